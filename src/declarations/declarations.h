#pragma once
// The module state of the host's shared declarations that the library creates when it is
// loaded and never releases. Only the literal map (IARRAYINDEXQUOTES, in
// plugins/plug_cut_comments/exported_procedures.h) is used afterwards; the rest exists
// because the host's declarations define it.
#include <cstddef>
#include <cstdint>

#include "tlist/thelplist.h"
#include "tlist/tqueue.h"

// A record of the host's declarations that nothing in this library reads or writes; only
// its layout and its start values are fixed.
struct T_DIMINFOSIDELIST {
  void* PFIELD1 = nullptr;
  void* PFIELD2 = nullptr;
  void* PFIELD3 = nullptr;
  void* PFIELD4 = nullptr;
  void* PFIELD5 = nullptr;
  void* PFIELD6 = nullptr;
  int16_t IFIELD7 = 0;
  int32_t IFIELD8 = 0;
  int32_t IFIELD9 = -1;
};
// The host's declarations lay the record out so.
static_assert(sizeof(T_DIMINFOSIDELIST) == 64 && offsetof(T_DIMINFOSIDELIST, IFIELD7) == 48 &&
              offsetof(T_DIMINFOSIDELIST, IFIELD8) == 52 &&
              offsetof(T_DIMINFOSIDELIST, IFIELD9) == 56);

// A module array with the explicit index bounds the host's declarations give it. Empty
// (no element, upper below lower) until it is created, and when its memory was not obtained.
template <typename T>
struct BoundedArray {
  int64_t lower = 0;
  int64_t upper = -1;
  T* data = nullptr;  // from malloc, element `lower` first

  int64_t count() const { return data == nullptr ? 0 : upper - lower + 1; }
  bool holds(int64_t index) const { return data != nullptr && lower <= index && index <= upper; }
  T& operator[](int64_t index) const { return data[index - lower]; }
};

extern TQUEUE* TRECENTPROJECTINFO;                        // null when no memory was obtained for it
extern TQUEUE* TRECENTFINDINFO;                           // the same
extern BoundedArray<T_DIMINFOSIDELIST> TDIMINFOSIDELIST;  // indices 0 to 10
extern BoundedArray<THELPLIST> PARRAYTHELPLIST;           // indices 1 to 100

namespace plugcc {

// The load-time steps, in their order: the two queues, the record table, the help lists and
// the literal map's one empty entry. A queue or array without memory stays null or empty,
// the message box "Warning!" / "Error allocated memory!" says so, and loading goes on. Runs
// once at load; tests run it again with a failing allocator.
void create_module_state();

}  // namespace plugcc
