/*
 * Keeps a short chain of texts with the latest in front. ADDQUEUE searches it first, then either
 * has MOVE relink the equal entry or links a new node in front and frees the one pushed past the
 * end. Both walk the chain by ICOUNT, so count and links must agree.
 */
#include "tlist/tqueue.h"

#include <cstdlib>
#include <cstring>

#include "tlist/stored_text.h"

namespace {

bool holds(const TQUEUELIST& node, const char* text, size_t length) {
  // Stored texts have no zero byte inside, so the zero must follow exactly `length` bytes.
  return std::strncmp(node.PSZTEXT, text, length) == 0 && node.PSZTEXT[length] == '\0';
}

void release(TQUEUELIST* node) {
  if (node->PSZTEXT != nullptr) std::free(node->PSZTEXT);
  std::free(node);
}

}  // namespace

void TQUEUE::ADDQUEUE(TBYTESTRING& text) noexcept {
  const size_t length = plugcc::stored_length(text);
  if (length == 0) return;
  TQUEUELIST* node = PFIRST;
  for (int32_t position = 1; position <= ICOUNT && node != nullptr; ++position) {
    if (holds(*node, text.PDATA, length)) {
      MOVE(position);  // does nothing at position 1: the entry is already in front
      return;
    }
    node = node->PNEXT;
  }

  auto* added = plugcc::new_text_node<TQUEUELIST>(text.PDATA, length);
  if (added == nullptr) return;
  added->PNEXT = PFIRST;
  PFIRST = added;
  if (ICOUNT < kCapacity) {
    ++ICOUNT;
    return;
  }
  // The count stays at 10 while the chain briefly holds 11 nodes: nine steps from the new node
  // reach the tenth, whose link is cut before the eleventh is freed.
  TQUEUELIST* tenth = PFIRST;
  for (int32_t position = 1; position < kCapacity; ++position) tenth = tenth->PNEXT;
  TQUEUELIST* oldest = tenth->PNEXT;
  tenth->PNEXT = nullptr;
  if (oldest != nullptr) release(oldest);
}

int32_t TQUEUE::MOVE(int index) noexcept {
  if (ICOUNT < 2 || index < 2 || index > ICOUNT) return 0;
  TQUEUELIST* before = PFIRST;
  // Stops at the node before the one to move: for index 4, two steps lead to position 3, from
  // which the fourth can be unlinked.
  for (int position = 1; position < index - 1; ++position) before = before->PNEXT;
  TQUEUELIST* moving = before->PNEXT;
  before->PNEXT = moving->PNEXT;
  moving->PNEXT = PFIRST;
  PFIRST = moving;
  return 1;
}

TBYTESTRING TQUEUE::GETNAME(char* path) noexcept {
  if (path == nullptr) return TBYTESTRING{nullptr, 0, 0};
  const char* slash = std::strrchr(path, '/');  // only the forward slash separates
  if (slash == nullptr || slash[1] == '\0') return TBYTESTRING{nullptr, 0, 0};
  const size_t length = std::strlen(slash + 1);
  auto* name = static_cast<char*>(std::malloc(length + 1));
  if (name == nullptr) return TBYTESTRING{nullptr, 0, 0};
  std::memcpy(name, slash + 1, length + 1);
  const auto stored = static_cast<int64_t>(length);
  return TBYTESTRING{name, stored, stored + 1};
}
