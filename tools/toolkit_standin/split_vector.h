#pragma once
// A vector with a gap where the last change was, as editor controls keep their text and
// their per-line data: a change next to the one before costs what it inserts or removes,
// plus moving the gap over what lies between the two, never a copy of the whole tail.
// Appended to at its end, it is a growing array.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "big_memory.h"

namespace standin {

template <class T>
class SplitVector {
  static_assert(std::is_trivially_copyable_v<T>, "the gap is moved with memmove");

 public:
  SplitVector() = default;
  SplitVector(SplitVector&& other) noexcept { swap(other); }
  SplitVector& operator=(SplitVector&& other) noexcept {
    SplitVector gone(std::move(other));
    swap(gone);
    return *this;
  }
  SplitVector(const SplitVector&) = delete;
  SplitVector& operator=(const SplitVector&) = delete;
  ~SplitVector() { release_big(body_, capacity_ * sizeof(T)); }

  size_t size() const { return capacity_ - gap_length_; }
  bool empty() const { return size() == 0; }

  T operator[](size_t i) const { return body_[i < gap_ ? i : i + gap_length_]; }
  T& operator[](size_t i) { return body_[i < gap_ ? i : i + gap_length_]; }

  void clear() {
    SplitVector gone;
    swap(gone);
  }

  // `n` values from `values` before element `at`.
  void insert(size_t at, const T* values, size_t n) {
    insert_filled(at, n, [&](T* out) { std::memcpy(out, values, n * sizeof(T)); });
  }
  // `n` copies of `value` before element `at`.
  void insert(size_t at, size_t n, T value) {
    insert_filled(at, n, [&](T* out) { std::fill_n(out, n, value); });
  }
  // `n` elements before element `at`, which `fill(T* out)` writes.
  template <class Fill>
  void insert_filled(size_t at, size_t n, Fill fill) {
    if (n == 0) return;
    open_gap(at, n);
    fill(body_ + gap_);
    gap_ += n;
    gap_length_ -= n;
  }
  // Room for `n` more elements where the gap is, so that insertions there of that many in all
  // copy nothing more.
  void reserve(size_t n) {
    if (gap_length_ < n) grow(gap_, n);
  }
  // Room for `n` elements in fresh memory (allocate_fresh), for a vector that has none yet,
  // to be filled on this thread. False, nothing changed, where there is none.
  bool reserve_fresh(size_t n) {
    if (body_ != nullptr) return false;
    T* fresh = static_cast<T*>(allocate_fresh(n * sizeof(T)));
    if (fresh == nullptr) return false;
    body_ = fresh;
    capacity_ = n;
    gap_ = 0;
    gap_length_ = n;
    return true;
  }
  // Removes elements [at, at + n): the gap is moved to their near end and takes them in
  // where they lie, so that they are never moved themselves.
  void erase(size_t at, size_t n) {
    if (n == 0) return;
    if (at + n <= gap_) {
      move_gap(at + n);
    } else if (at > gap_) {
      move_gap(at);
    }
    gap_ = at;
    gap_length_ += n;
  }

  // The gap moved before element `to`, as a plain move does, with `crossing` added to each
  // element it puts from before the gap to after it and taken off each it puts back: for
  // values the elements after the gap hold less something that is owed them all (integers,
  // modulo their range).
  void move_gap_adding(size_t to, T crossing) {
    static_assert(std::is_unsigned_v<T>, "the values wrap");
    if (crossing == 0) {
      move_gap(to);
      return;
    }
    // One pass, each element moved and changed at once: from the top down when the gap goes
    // down, the other way when it goes up, so that none is written before it was read.
    T* const after = body_ + gap_length_;
    for (size_t i = gap_; i > to; --i) after[i - 1] = body_[i - 1] + crossing;
    for (size_t i = gap_; i < to; ++i) body_[i] = after[i] - crossing;
    gap_ = to;
  }
  // The gap moved to the end, so that every element lies in the first part.
  void close_gap() { move_gap(size()); }
  // Copies elements [from, from + n) to `out`.
  void copy(size_t from, size_t n, T* out) const {
    const size_t before = from < gap_ ? std::min(n, gap_ - from) : 0;
    if (before > 0) std::memcpy(out, body_ + from, before * sizeof(T));
    if (n > before) {
      std::memcpy(out + before, body_ + from + before + gap_length_, (n - before) * sizeof(T));
    }
  }
  // The elements before the gap and after it, in order.
  const T* first_part() const { return body_; }
  size_t first_length() const { return gap_; }
  const T* second_part() const { return body_ + gap_ + gap_length_; }
  size_t second_length() const { return capacity_ - gap_ - gap_length_; }

 private:
  void swap(SplitVector& other) noexcept {
    std::swap(body_, other.body_);
    std::swap(capacity_, other.capacity_);
    std::swap(gap_, other.gap_);
    std::swap(gap_length_, other.gap_length_);
  }
  // The gap before element `at`, at least `n` long.
  void open_gap(size_t at, size_t n) {
    if (gap_length_ < n) {
      grow(at, n);
      return;
    }
    move_gap(at);
  }
  // A larger body with the gap before element `at`, at least `n` long. Grown by half again at
  // least, so that a run of insertions costs a copy in all; the body grows where it lies
  // (grow_big), so that a long one is not copied and its pages are not faulted in afresh.
  void grow(size_t at, size_t n) {
    const size_t length = size();
    const size_t capacity = std::max(length + n, length + length / 2 + 64);
    const size_t second = second_length();
    T* grown = static_cast<T*>(grow_big(body_, capacity_ * sizeof(T), capacity * sizeof(T)));
    if (grown == nullptr) throw std::bad_alloc();
    std::memmove(grown + capacity - second, grown + gap_ + gap_length_, second * sizeof(T));
    body_ = grown;
    capacity_ = capacity;
    gap_length_ = capacity - length;
    move_gap(at);
  }
  void move_gap(size_t to) {
    if (to == gap_) return;  // most edits come at the gap; nothing stored, nothing moved
    if (to < gap_) {
      std::memmove(body_ + to + gap_length_, body_ + to, (gap_ - to) * sizeof(T));
    } else if (to > gap_) {
      std::memmove(body_ + gap_, body_ + gap_ + gap_length_, (to - gap_) * sizeof(T));
    }
    gap_ = to;
  }

  T* body_ = nullptr;  // left unset where the gap is: every element is written first
  size_t capacity_ = 0;
  size_t gap_ = 0;  // where the gap starts
  size_t gap_length_ = 0;
};

}  // namespace standin
