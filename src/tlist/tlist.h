#pragma once
// TLIST: an ordered list of entries holding two texts each, doubly linked and addressed by
// 0-based position. It keeps no count and no last pointer, so the host's record is one word.
#include <cstddef>
#include <cstdint>

#include "plugcc_export.h"

// One entry. Callers read the texts straight from the record that GETNODE returns.
struct NODETLIST {
  char* PSZTEXT1;  // owned by the entry; null allowed
  char* PSZTEXT2;  // owned by the entry; null allowed
  NODETLIST* PNEXT;
  NODETLIST* PPREV;
};
// The host reads entries in place.
static_assert(sizeof(NODETLIST) == 32 && offsetof(NODETLIST, PSZTEXT2) == 8 &&
              offsetof(NODETLIST, PNEXT) == 16 && offsetof(NODETLIST, PPREV) == 24);

// No constructor: a zero-filled record is an empty list.
struct TLIST {
  NODETLIST* PFIRST;

  // Number of entries; 0 for an empty list.
  PLUGCC_EXPORT int32_t COUNT() noexcept;
  // The entry at `index`, or the address with all 64 bits set (not null) when `index` lies
  // outside 0 to count-1.
  PLUGCC_EXPORT NODETLIST* GETNODE(int index) noexcept;
  // Links in an entry holding the two pointers, which the list then owns (they must come
  // from malloc). On an empty list any `index` gives the only entry; otherwise 0 goes in
  // front, count or more at the end, else before the entry at `index`. A negative index on
  // a non-empty list, or no memory for the entry, leaves the list and the texts untouched.
  PLUGCC_EXPORT void INSERT(long index, char* text1, char* text2) noexcept;
  // Unlinks the entry at `index` and frees it with its texts: 0; -1 when there is none.
  PLUGCC_EXPORT int64_t DEL(long index) noexcept;
  // Frees every entry with its texts and leaves an empty list that can be filled again.
  PLUGCC_EXPORT void DELALL() noexcept;
  // Relinks the entry at `from` so that it stands at `to`, others keeping their order; no
  // entry changes its address. 0 when moved; -1 when `from` equals `to` or either lies
  // outside 0 to count-1, and the list is unchanged.
  PLUGCC_EXPORT int64_t MOVE(int from, int to) noexcept;
};
// The host lays out its own TLIST records.
static_assert(sizeof(TLIST) == 8);
