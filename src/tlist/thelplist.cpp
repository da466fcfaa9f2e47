/*
 * Appends at PLAST without walking the list and frees from PFIRST onward; both pointers are null
 * together when the list is empty.
 */
#include "tlist/thelplist.h"

#include <cstdlib>

#include "tlist/stored_text.h"

void THELPLIST::DELALL() noexcept {
  NODETHELPLIST* node = PFIRST;
  while (node != nullptr) {
    NODETHELPLIST* next = node->PNEXT;  // read before the node is gone
    if (node->PSZTEXT != nullptr) std::free(node->PSZTEXT);
    std::free(node);
    node = next;
  }
  // Left set, PFIRST would send the next ADDLAST to write through PLAST into a freed node.
  PFIRST = nullptr;
  PLAST = nullptr;
}

void THELPLIST::ADDLAST(TBYTESTRING& text) noexcept {
  const size_t length = plugcc::stored_length(text);
  if (length == 0) return;
  auto* node = plugcc::new_text_node<NODETHELPLIST>(text.PDATA, length);
  if (node == nullptr) return;
  if (PFIRST == nullptr) {
    PFIRST = node;
  } else {
    PLAST->PNEXT = node;
  }
  PLAST = node;
}
