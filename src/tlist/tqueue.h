#pragma once
// TQUEUE: at most 10 distinct texts, newest first. Adding a text puts it in front, or moves
// the equal entry there; when full, the oldest entry drops off the end.
#include <cstddef>
#include <cstdint>

#include "declarations/tbytestring.h"
#include "plugcc_export.h"

struct TQUEUELIST {
  char* PSZTEXT = nullptr;      // zero-terminated, never empty, from calloc; owned by the node
  TQUEUELIST* PNEXT = nullptr;  // the next older entry
};
// The host reads nodes in place.
static_assert(sizeof(TQUEUELIST) == 16 && offsetof(TQUEUELIST, PNEXT) == 8);

struct TQUEUE {
  static constexpr int32_t kCapacity = 10;

  int32_t ICOUNT = 0;            // nodes in the chain from PFIRST, 0 to kCapacity
  TQUEUELIST* PFIRST = nullptr;  // position 1, the newest entry

  // Puts a copy of `text` (up to its first zero byte) in front, dropping the oldest entry
  // when the queue is full; an entry equal byte for byte is moved to the front instead. An
  // empty text (null PDATA, length 0 or a zero first byte) or no memory changes nothing.
  PLUGCC_EXPORT void ADDQUEUE(TBYTESTRING& text) noexcept;
  // Relinks the entry at 1-based `index` to position 1, the entries before it moving back by
  // one: 1. 0 and no change when the queue has fewer than 2 entries or `index` lies outside
  // 2 to ICOUNT. Allocates nothing, and every node keeps its address.
  PLUGCC_EXPORT int32_t MOVE(int index) noexcept;
  // A new byte string holding what follows the last "/" of `path`; empty when `path` is
  // null, has no "/" or ends with one, or when there is no memory. Reads nothing of the queue.
  PLUGCC_EXPORT TBYTESTRING GETNAME(char* path) noexcept;
};
// The host lays out its own queues, and two of them are module state.
static_assert(sizeof(TQUEUE) == 16 && offsetof(TQUEUE, PFIRST) == 8);
