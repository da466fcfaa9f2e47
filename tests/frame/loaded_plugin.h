#pragma once
// The plug-in as a host gets it: the built library, loaded with the dynamic loader from a
// fresh copy, so that every load starts from the state right after the library's load.
#include <cstdint>
#include <string>

#include "toolkit_calls.h"

struct LoadedPlugin {
  std::string path;  // the copy that was loaded
  void* handle = nullptr;
  int64_t (*init)(void* host, void*, void*, void*) = nullptr;
  int64_t (*item_callback)(Ihandle* item) = nullptr;
  void (*cut_comments)() = nullptr;
  bool ok() const { return init != nullptr && item_callback != nullptr && cut_comments != nullptr; }
};

// Loads a new copy of the library named by PLUGCC_LIBRARY. On failure `ok()` is false and
// `error` says why. The copies are removed when the program ends; they stay loaded.
LoadedPlugin load_fresh_plugin(std::string& error);
