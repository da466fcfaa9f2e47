/*
 * Copies the built library under a new name for each load, opens the copy and looks up its three
 * entry procedures. The counter and the directory are shared by all loads of the program. A
 * failure returns with `error` filled in and at least one procedure pointer still null, which is
 * what makes ok() false.
 */
#include "loaded_plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// One directory per program for the copies; removed at exit, after the last test.
class CopyDirectory {
 public:
  ~CopyDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() {
    if (path_.empty()) {
      // mkdtemp() writes the chosen name over the X's, so it needs a writable string of this
      // function's own.
      std::string pattern = (std::filesystem::temp_directory_path() / "plugcc-frame-XXXXXX");
      if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    return path_;
  }

 private:
  std::filesystem::path path_;
};

CopyDirectory copies;
int loads = 0;

template <class F>
F symbol(void* handle, const char* name) {
  return reinterpret_cast<F>(dlsym(handle, name));
}

}  // namespace

LoadedPlugin load_fresh_plugin(std::string& error) {
  LoadedPlugin plugin;
  const char* built = std::getenv("PLUGCC_LIBRARY");
  if (built == nullptr) {
    error = "PLUGCC_LIBRARY is not set";
    return plugin;
  }
  if (copies.path().empty()) {
    error = "cannot make a directory for the copies";
    return plugin;
  }
  // A new file name is a new library to the loader, with its own module state.
  plugin.path = copies.path() / ("libplug_cut_comments." + std::to_string(++loads) + ".so");
  std::error_code copy_error;
  std::filesystem::copy_file(built, plugin.path, copy_error);
  if (copy_error) {
    error = std::string(built) + ": " + copy_error.message();
    return plugin;
  }
  // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not in the
  // middle of a test; RTLD_LOCAL keeps each copy's symbols out of the search for later ones.
  plugin.handle = dlopen(plugin.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin.handle == nullptr) {
    error = dlerror();
    return plugin;
  }
  plugin.init = symbol<decltype(plugin.init)>(plugin.handle, "INITPLUGINPROC");
  plugin.item_callback =
      symbol<decltype(plugin.item_callback)>(plugin.handle, "ITEM_CUT_COMMENTS_CALLBACK");
  plugin.cut_comments = symbol<decltype(plugin.cut_comments)>(plugin.handle, "CUTCOMMENTSPROC");
  if (!plugin.ok()) error = "an entry procedure is missing";
  return plugin;
}
