/*
 * Keeps line ranges in a singly linked chain of nodes from malloc. PLAST lets a range be appended
 * without a walk, and a lookup goes from PFIRST to the first range that matches.
 */
#include "tlist/tmulticommentslinepositions.h"

#include <cstdlib>
#include <new>

void TMULTICOMMENTSLINEPOSITIONS::DELALL() noexcept {
  NODETMULTICOMMENTSLINEPOSITIONS* node = PFIRST;
  while (node != nullptr) {
    NODETMULTICOMMENTSLINEPOSITIONS* next = node->PNEXT;  // read before the node is gone
    std::free(node);
    node = next;
  }
  PFIRST = nullptr;
  PLAST = nullptr;
  ICOUNT = 0;
}

void TMULTICOMMENTSLINEPOSITIONS::ADDLAST(int start, int end) noexcept {
  void* memory = std::malloc(sizeof(NODETMULTICOMMENTSLINEPOSITIONS));
  if (memory == nullptr) return;
  auto* node = new (memory) NODETMULTICOMMENTSLINEPOSITIONS;
  node->ISTARTLINE = start;
  node->IENDLINE = end;
  if (PFIRST == nullptr) {
    PFIRST = node;
  } else {
    PLAST->PNEXT = node;
  }
  PLAST = node;
  ++ICOUNT;
}

int32_t TMULTICOMMENTSLINEPOSITIONS::ISIN(int line) noexcept {
  for (const auto* node = PFIRST; node != nullptr; node = node->PNEXT) {
    if (node->ISTARTLINE == node->IENDLINE) continue;
    if (node->ISTARTLINE <= line && line <= node->IENDLINE) return 1;
  }
  return 0;
}
