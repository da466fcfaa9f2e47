#include "declarations/declarations.h"

#include <cstdlib>
#include <new>

#include "plugins/plug_cut_comments/exported_procedures.h"
#include "toolkit_calls.h"

// Constant-initialized, so no initializer of this library can run after the load-time
// constructor and overwrite what it made.
constinit TQUEUE* TRECENTPROJECTINFO = nullptr;
constinit TQUEUE* TRECENTFINDINFO = nullptr;
constinit BoundedArray<T_DIMINFOSIDELIST> TDIMINFOSIDELIST;
constinit BoundedArray<THELPLIST> PARRAYTHELPLIST;

namespace {

// The only message the library ever shows; modal, so loading waits until it is closed.
void warn_out_of_memory() { IupMessage("Warning!", "Error allocated memory!"); }

TQUEUE* new_queue() {
  void* memory = std::malloc(sizeof(TQUEUE));
  if (memory == nullptr) {
    warn_out_of_memory();
    return nullptr;
  }
  return new (memory) TQUEUE;
}

// Constructs each element in index order. Without memory the array stays empty: nothing in
// the library reads these arrays, so the library goes on working, and the user is told the
// same way as for a queue.
template <typename T>
BoundedArray<T> new_array(int64_t lower, int64_t upper) {
  const auto count = static_cast<size_t>(upper - lower + 1);
  void* memory = std::malloc(count * sizeof(T));
  if (memory == nullptr) {
    warn_out_of_memory();
    return BoundedArray<T>{};
  }
  T* data = static_cast<T*>(memory);
  for (size_t i = 0; i < count; ++i) new (data + i) T;
  return BoundedArray<T>{lower, upper, data};
}

// Runs when the dynamic loader loads the library, before the host can call anything in it.
__attribute__((constructor)) void create_module_state_at_load() { plugcc::create_module_state(); }

}  // namespace

namespace plugcc {

void create_module_state() {
  TRECENTPROJECTINFO = new_queue();
  TRECENTFINDINFO = new_queue();
  TDIMINFOSIDELIST = new_array<T_DIMINFOSIDELIST>(0, 10);
  PARRAYTHELPLIST = new_array<THELPLIST>(1, 100);
  reset_module_map();
}

}  // namespace plugcc
