#include "tlist/tlist.h"

#include <cstdlib>

namespace {

// GETNODE's answer when there is no entry: every bit set, so it is not null.
NODETLIST* const kNoNode = reinterpret_cast<NODETLIST*>(~uintptr_t{0});

NODETLIST* node_at(NODETLIST* first, int64_t index) {
  NODETLIST* node = first;
  for (int64_t i = 0; i < index; ++i) node = node->PNEXT;
  return node;
}

void release(NODETLIST* node) {
  if (node->PSZTEXT1 != nullptr) std::free(node->PSZTEXT1);
  if (node->PSZTEXT2 != nullptr) std::free(node->PSZTEXT2);
  std::free(node);
}

void unlink(TLIST& list, NODETLIST* node) {
  if (node->PPREV != nullptr) {
    node->PPREV->PNEXT = node->PNEXT;
  } else {
    list.PFIRST = node->PNEXT;
  }
  if (node->PNEXT != nullptr) node->PNEXT->PPREV = node->PPREV;
}

void link_before(TLIST& list, NODETLIST* node, NODETLIST* target) {
  node->PNEXT = target;
  node->PPREV = target->PPREV;
  if (target->PPREV != nullptr) {
    target->PPREV->PNEXT = node;
  } else {
    list.PFIRST = node;
  }
  target->PPREV = node;
}

void link_after(NODETLIST* node, NODETLIST* target) {
  node->PPREV = target;
  node->PNEXT = target->PNEXT;
  if (target->PNEXT != nullptr) target->PNEXT->PPREV = node;
  target->PNEXT = node;
}

}  // namespace

int32_t TLIST::COUNT() noexcept {
  int32_t count = 0;
  for (NODETLIST* node = PFIRST; node != nullptr; node = node->PNEXT) ++count;
  return count;
}

NODETLIST* TLIST::GETNODE(int index) noexcept {
  if (PFIRST == nullptr || index < 0 || index >= COUNT()) return kNoNode;
  return node_at(PFIRST, index);
}

void TLIST::INSERT(long index, char* text1, char* text2) noexcept {
  NODETLIST* last = nullptr;
  NODETLIST* at = nullptr;  // the entry the new one goes before; null when it is appended
  if (PFIRST != nullptr) {
    if (index < 0) return;  // matches no position: the texts stay the caller's
    const int64_t count = COUNT();
    if (index < count) {
      at = node_at(PFIRST, index);
    } else {
      last = node_at(PFIRST, count - 1);
    }
  }
  auto* node = static_cast<NODETLIST*>(std::malloc(sizeof(NODETLIST)));
  if (node == nullptr) return;  // not linked in, so the texts are not taken over
  *node = NODETLIST{text1, text2, nullptr, nullptr};
  if (PFIRST == nullptr) {
    PFIRST = node;
  } else if (at != nullptr) {
    link_before(*this, node, at);
  } else {
    link_after(node, last);
  }
}

int64_t TLIST::DEL(long index) noexcept {
  if (PFIRST == nullptr || index < 0 || index >= COUNT()) return -1;
  NODETLIST* node = node_at(PFIRST, index);
  unlink(*this, node);
  release(node);
  return 0;
}

void TLIST::DELALL() noexcept {
  NODETLIST* node = PFIRST;
  while (node != nullptr) {
    NODETLIST* next = node->PNEXT;  // read before the entry is gone
    release(node);
    node = next;
  }
  PFIRST = nullptr;
}

int64_t TLIST::MOVE(int from, int to) noexcept {
  if (from == to || PFIRST == nullptr) return -1;
  const int32_t count = COUNT();
  if (from < 0 || to < 0 || from >= count || to >= count) return -1;
  NODETLIST* moving = nullptr;
  NODETLIST* target = nullptr;
  NODETLIST* node = PFIRST;
  for (int i = 0; moving == nullptr || target == nullptr; ++i, node = node->PNEXT) {
    if (i == from) moving = node;
    if (i == to) target = node;
  }
  // Taking the moving entry out leaves the target's links valid, since the two differ;
  // linking it on the far side of the target puts it exactly at `to`.
  unlink(*this, moving);
  if (from < to) {
    link_after(moving, target);
  } else {
    link_before(*this, moving, target);
  }
  return 0;
}
