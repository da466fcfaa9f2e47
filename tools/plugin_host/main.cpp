// plugin-host: a headless host. Builds the host's window from the toolkit stand-in, loads
// the plug-in with the dynamic loader, lets it hang its item, chooses the item and prints
// the document.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "host_world.h"

namespace {

constexpr const char* kUsage =
    "usage: plugin-host [--plugin PATH] [--select A:B] [--log] FILE\n"
    "       plugin-host [--plugin PATH] [--log] --menu [FILE]\n"
    "Loads the cut-comments plug-in into a headless host, opens FILE in the first of two\n"
    "tabs, chooses the plug-in's menu item and prints the document. FILE may be left out\n"
    "with --menu.\n"
    "  --plugin PATH  the plug-in to load (default: libplug_cut_comments.so next to this\n"
    "                 program)\n"
    "  --select A:B   select bytes A to B (0-based, end excluded, A <= B <= the file's\n"
    "                 length) first, so that only they are stripped; without it (or with\n"
    "                 A = B) the whole document is\n"
    "  --menu         print the menu bar after the plug-in hung its item, and stop\n"
    "  --log          print the toolkit calls the plug-in made to stderr\n"
    "  --help         print this text\n";

// After parsing, both positions lie in 0 to INT_MAX, but their order and the file's length are
// checked only in main(), once the document has been read.
struct Options {
  std::string plugin;
  std::string file;
  bool select = false;
  long select_from = 0;
  long select_to = 0;
  bool menu = false;
  bool log = false;
};

// std::exit() does not unwind the stack, so locals of the callers, such as a mapped FileText, are
// left for the system to release.
[[noreturn]] void fail(int code, const std::string& message) {
  std::fprintf(stderr, "plugin-host: %s\n", message.c_str());
  std::exit(code);
}

// `what` and the reason errno gives, read before anything else can change it.
std::string system_error(const char* what) {
  const int code = errno;
  return std::string(what) + ": " + std::strerror(code);
}

// Everything written to stdout must have reached it for the run to succeed.
int finish_output(int status) {
  // The flush brings out errors of bytes still buffered; ferror() catches a write that failed
  // earlier, which is why the callers ignore what fputs() and fwrite() return.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    fail(2, system_error("cannot write the output"));
  }
  return status;
}

// from_chars() skips no blanks and takes no plus sign, but it does take a minus, hence the test
// for a negative. Comparing `end` refuses trailing characters: "12x" stops after 12 and fails, as
// does an empty text.
bool parse_position(std::string_view text, long& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= 0 &&
         out <= INT_MAX;
}

// Splits at the first colon: "3:9" gives 3 and 9, while "1:2:3" fails because "2:3" is no number.
// `from` may already be set when the answer is false.
bool parse_range(const std::string& text, long& from, long& to) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string_view all(text);
  return parse_position(all.substr(0, colon), from) && parse_position(all.substr(colon + 1), to);
}

std::string next_to_this_program(const char* name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // Without a readable link the bare name is returned, which dlopen() looks for along its own
  // search path.
  if (n <= 0) return name;
  // readlink() writes no terminating zero, so the length has to come from `n`.
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + name;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Captures `i` by reference and moves it on, so the loop does not read the value as an
    // argument again. The value is taken as it stands, even with a leading dash.
    const auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) fail(2, arg + " wants " + what + " (try --help)");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(finish_output(0));
    } else if (arg == "--plugin") {
      o.plugin = value("a path");
    } else if (arg == "--select") {
      const std::string range = value("A:B");
      if (!parse_range(range, o.select_from, o.select_to)) {
        fail(2, "--select " + range + ": wants A:B, two byte positions");
      }
      o.select = true;
    } else if (arg == "--menu") {
      o.menu = true;
    } else if (arg == "--log") {
      // A lone "-" is too short to count as an option and becomes the file name.
      o.log = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      fail(2, "unknown option " + arg + " (try --help)");
    } else if (!o.file.empty()) {
      fail(2, "one FILE only (try --help)");
    } else {
      o.file = arg;
    }
  }
  if (o.file.empty() && !o.menu) fail(2, "no FILE given (try --help)");
  if (o.plugin.empty()) o.plugin = next_to_this_program("libplug_cut_comments.so");
  return o;
}

// A file's bytes: a regular file mapped, its pages filled in at once (the editor copies
// them anyway); anything else read into a buffer of its own as it comes.
class FileText {
 public:
  FileText() = default;
  // A copy would unmap the same pages a second time.
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
  }
  // The view points into the mapping or the buffer, so it holds only while this object lives and
  // the buffer is not changed.
  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_)
                              : std::string_view(read_);
  }
  bool map(int fd, size_t size) {
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // Nothing is stored on failure, so read_file() can fall back to reading the same descriptor.
    if (at == MAP_FAILED) return false;
    mapped_ = at;
    size_ = size;
    return true;
  }
  std::string& read_buffer() { return read_; }

 private:
  void* mapped_ = nullptr;
  size_t size_ = 0;
  std::string read_;
};

// The whole file, zero bytes included, into `text`; one line naming the file and what
// failed otherwise.
void read_file(const std::string& path, FileText& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail(2, path + ": " + system_error("cannot open"));
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(2, path + ": " + system_error("cannot read"));
  if (S_ISDIR(st.st_mode)) fail(2, path + ": is a directory");
  // A size of 0 goes to the read loop: mmap() refuses an empty length, and some files, such as
  // those in /proc, report 0 yet have content. The mapping stays valid after the descriptor is
  // closed.
  if (S_ISREG(st.st_mode) && st.st_size > 0 && text.map(fd, static_cast<size_t>(st.st_size))) {
    ::close(fd);
    return;
  }
  std::string& bytes = text.read_buffer();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read before any byte arrives is no error; the read is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(2, path + ": " + system_error("cannot read"));
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
}

void print_messages_and_log(bool log) {
  for (const standin::Call& call : standin::calls()) {
    if (call.function == "IupMessage") {  // the load-time message box, shown as a line
      std::fprintf(stderr, "plugin-host: message box \"%s\": %s\n", call.name.c_str(),
                   call.value.value_or("").c_str());
    } else if (log) {
      std::fprintf(stderr, "%s\n", standin::describe(call).c_str());
    }
  }
  // Emptied so that the next stage prints only its own calls.
  standin::clear_calls();
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  FileText file;
  if (!o.file.empty()) read_file(o.file, file);
  const std::string_view document = file.view();
  if (o.select) {
    const std::string range =
        "--select " + std::to_string(o.select_from) + ":" + std::to_string(o.select_to) + ": ";
    if (o.select_from > o.select_to) fail(2, range + "the start lies after the end");
    // The cast cannot wrap, since parse_position() refuses negatives. With --menu and no FILE the
    // document is empty, so only 0:0 passes.
    if (static_cast<size_t>(o.select_to) > document.size()) {
      fail(2, range + o.file + " has " + std::to_string(document.size()) + " bytes");
    }
  }

  // The host builds its window first, then loads its plug-ins.
  HostWorld world = make_host_world({std::string(), std::string()});
  standin::load(world.editors.front(), document);
  // RTLD_NOW makes a missing function show up here instead of at its first call. The handle is
  // never closed, so the plug-in's code is still there when its item is chosen.
  void* plugin = dlopen(o.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) fail(2, std::string("cannot load the plug-in: ") + dlerror());
  using InitPlugin = int64_t (*)(void*, void*, void*, void*);
  auto init = reinterpret_cast<InitPlugin>(dlsym(plugin, "INITPLUGINPROC"));
  if (init == nullptr) fail(2, o.plugin + ": no INITPLUGINPROC");
  // Calls made while the library was loading are printed before its entry point runs.
  print_messages_and_log(o.log);

  const int64_t hung = init(world.record.get(), nullptr, nullptr, nullptr);
  print_messages_and_log(o.log);
  // The menu is printed even when the plug-in answered something other than 1; the exit status
  // tells the two apart.
  if (o.menu) {
    std::fputs(menu_tree(world.menu_bar).c_str(), stdout);
    return finish_output(hung == 1 ? 0 : 1);
  }
  if (hung != 1) fail(1, "INITPLUGINPROC answered " + std::to_string(hung));
  Ihandle* item = find_plugin_item(world);
  if (item == nullptr) fail(1, "the plug-in's item is not in the menu");

  Ihandle* editor = world.editors.front();
  if (o.select) standin::select(editor, o.select_from, o.select_to);
  standin::log_calls(o.log);  // a command may make a call for each comment
  standin::choose(item);
  print_messages_and_log(o.log);

  // The editor's text comes as two stretches, written one right after the other. fwrite() goes by
  // length, so zero bytes in the document are printed too.
  const auto [before_gap, after_gap] = standin::text_in_place(editor);
  std::fwrite(before_gap.data(), 1, before_gap.size(), stdout);
  std::fwrite(after_gap.data(), 1, after_gap.size(), stdout);
  return finish_output(0);
}
