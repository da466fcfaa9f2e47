#pragma once
// The zero-terminated copies that THELPLIST and TQUEUE keep of the byte strings they are
// given. Internal to the containers.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "declarations/tbytestring.h"

namespace plugcc {

// Length of the text a byte string stands for: its bytes up to the first zero byte within
// ILENGTH. 0 for a null PDATA or a length of 0 or less, so an empty text is never stored.
size_t stored_length(const TBYTESTRING& text);

// A zero-filled buffer of `length` + 1 bytes from calloc holding the first `length` bytes of
// `text`; null when there is no memory.
char* copy_text(const char* text, size_t length);

// A node from malloc, constructed, owning a copy of the first `length` bytes of `text`; null,
// with nothing left allocated, when either allocation fails.
template <class Node>
Node* new_text_node(const char* text, size_t length) {
  void* memory = std::malloc(sizeof(Node));
  if (memory == nullptr) return nullptr;
  auto* node = new (memory) Node;
  node->PSZTEXT = copy_text(text, length);
  if (node->PSZTEXT == nullptr) {
    std::free(node);
    return nullptr;
  }
  return node;
}

}  // namespace plugcc
