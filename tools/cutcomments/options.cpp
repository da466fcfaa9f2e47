#include "options.h"

#include <string_view>

namespace cutcomments {
namespace {

// ".bas,bi" -> {".bas", ".bi"}; false on an empty item.
bool parse_extensions(std::string_view list, std::vector<std::string>& extensions) {
  extensions.clear();
  for (;;) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (item.empty() || item == ".") return false;
    std::string extension = item.front() == '.' ? std::string() : std::string(".");
    extensions.push_back(extension.append(item));
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

bool set_mode(Options& options, Mode mode, std::string& error) {
  if (options.mode != Mode::filter && options.mode != mode) {
    error = "--in-place, --check and --diff exclude one another";
    return false;
  }
  options.mode = mode;
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
  bool extensions_given = false;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg == "-" || arg.empty() || arg.front() != '-') {
      options.paths.emplace_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--in-place") {
      if (!set_mode(options, Mode::in_place, error)) return false;
    } else if (arg == "--check") {
      if (!set_mode(options, Mode::check, error)) return false;
    } else if (arg == "--diff") {
      if (!set_mode(options, Mode::diff, error)) return false;
    } else if (arg == "--tidy") {
      options.tidy = true;
    } else if (arg == "-r" || arg == "--recursive") {
      options.walk.recursive = true;
    } else if (arg == "--ext" || arg.starts_with("--ext=")) {
      std::string_view list;
      if (arg == "--ext") {
        if (i + 1 == argc) {
          error = "--ext needs a list of extensions, such as --ext .bas,.bi";
          return false;
        }
        list = argv[++i];
      } else {
        list = arg.substr(6);
      }
      if (!parse_extensions(list, options.walk.extensions)) {
        error = "--ext takes extensions separated by commas, such as --ext .bas,.bi";
        return false;
      }
      extensions_given = true;
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  if (options.help || options.version) return true;
  if (options.mode == Mode::filter) {
    if (options.walk.recursive || extensions_given) {
      error = "-r and --ext go with --in-place, --check or --diff";
      return false;
    }
    if (options.paths.size() > 1) {
      error = "one file at a time to standard output; use --in-place for several";
      return false;
    }
    return true;
  }
  if (options.paths.empty()) {
    error = "no file named";
    return false;
  }
  return true;
}

const char* help_text() {
  return R"(NAME
    cutcomments - remove the comments of the host's language from source files

SYNOPSIS
    cutcomments [--tidy] [FILE]
    cutcomments --in-place [--tidy] [-r] [--ext LIST] PATH...
    cutcomments --check [--tidy] [-r] [--ext LIST] PATH...
    cutcomments --diff [--tidy] [-r] [--ext LIST] PATH...

DESCRIPTION
    Removes line comments (' to the end of the line) and block comments (/' to '/);
    double-quoted literals and everything else stay as they are. Without a mode, the
    comment-free text of FILE, or of standard input when FILE is - or missing, goes to
    standard output. Files holding a zero byte or more than 2147483645 bytes are refused.

MODES
    --in-place  Rewrite each file that holds comments: the new text goes to a temporary
                file in the same folder, which is flushed and renamed over the file, so
                the file is either as it was or wholly rewritten. Permissions are kept.
    --check     Write nothing; list each file holding comments with the number of bytes
                that would go.
    --diff      Write nothing; print a unified diff of what --in-place would change,
                for `patch -p0`.

OPTIONS
    --tidy      Also clean up what the removal leaves: lines that held only comments
                disappear, blanks before a comment at the end of a line go, and every line
                keeps its line ending (LF or CRLF). Untouched lines stay byte for byte.
    -r, --recursive
                Walk the folders named, without following symbolic links, taking the files
                whose names end in one of the extensions. Files named on the command line
                are taken whatever their names.
    --ext LIST  The extensions a walk takes, separated by commas (default: .bas,.bi).
    -h, --help  This text.
    --version   The version.

EXIT STATUS
    0  done; with --check: no file holds comments
    1  --check only: some file holds comments
    2  an error: a bad command line, or a file that could not be read, treated or written
       (it is named on standard error; the other files are still treated)

EXAMPLES
    cutcomments prog.bas > prog-clean.bas
    cutcomments --tidy < prog.bas
    cutcomments --diff --tidy src/*.bas | less
    cutcomments --check -r src || echo "comments left in src"
    cutcomments --in-place --tidy -r --ext .bas,.bi,.inc src
)";
}

}  // namespace cutcomments
