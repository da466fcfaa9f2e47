#pragma once
// THELPLIST: a singly linked list of texts that grows at its end and keeps them in the order
// they were added, duplicates included.
#include <cstddef>

#include "declarations/tbytestring.h"
#include "plugcc_export.h"

struct NODETHELPLIST {
  char* PSZTEXT = nullptr;  // zero-terminated, never empty, from calloc; owned by the node
  NODETHELPLIST* PNEXT = nullptr;
};
// The host reads nodes in place.
static_assert(sizeof(NODETHELPLIST) == 16 && offsetof(NODETHELPLIST, PNEXT) == 8);

struct THELPLIST {
  NODETHELPLIST* PFIRST = nullptr;
  NODETHELPLIST* PLAST = nullptr;

  // Frees every node with its text and leaves an empty list that can be filled again.
  PLUGCC_EXPORT void DELALL() noexcept;
  // Appends a copy of `text` up to its first zero byte. An empty text (null PDATA, length 0
  // or a zero first byte) or no memory for the node or its text leaves the list unchanged.
  PLUGCC_EXPORT void ADDLAST(TBYTESTRING& text) noexcept;
};
// The host lays out its own lists, and an array of them is module state.
static_assert(sizeof(THELPLIST) == 16 && offsetof(THELPLIST, PLAST) == 8);
