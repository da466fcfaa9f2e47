#pragma once
// TMULTICOMMENTSLINEPOSITIONS: the line ranges of block comments in the order they were
// added, and whether a line lies inside one that spans several lines.
#include <cstddef>
#include <cstdint>

#include "plugcc_export.h"

struct NODETMULTICOMMENTSLINEPOSITIONS {
  int32_t ISTARTLINE = -1;
  int32_t IENDLINE = -1;
  NODETMULTICOMMENTSLINEPOSITIONS* PNEXT = nullptr;
};
// The host reads ranges in place.
static_assert(sizeof(NODETMULTICOMMENTSLINEPOSITIONS) == 16 &&
              offsetof(NODETMULTICOMMENTSLINEPOSITIONS, IENDLINE) == 4 &&
              offsetof(NODETMULTICOMMENTSLINEPOSITIONS, PNEXT) == 8);

// No constructor: a zero-filled record is an empty list.
struct TMULTICOMMENTSLINEPOSITIONS {
  NODETMULTICOMMENTSLINEPOSITIONS* PFIRST;
  NODETMULTICOMMENTSLINEPOSITIONS* PLAST;
  int32_t ICOUNT;  // ranges added, one-line ranges included

  // Frees every range and leaves an empty list that can be filled again.
  PLUGCC_EXPORT void DELALL() noexcept;
  // Appends the range `start` to `end` as given, unchecked, and counts it. Without memory
  // for the range the list stays as it was.
  PLUGCC_EXPORT void ADDLAST(int start, int end) noexcept;
  // 1 when start <= line <= end for a stored range whose start and end differ, else 0: a
  // comment that opens and closes on one line never counts.
  PLUGCC_EXPORT int32_t ISIN(int line) noexcept;
};
// The host lays out its own records.
static_assert(sizeof(TMULTICOMMENTSLINEPOSITIONS) == 24 &&
              offsetof(TMULTICOMMENTSLINEPOSITIONS, PLAST) == 8 &&
              offsetof(TMULTICOMMENTSLINEPOSITIONS, ICOUNT) == 16);
