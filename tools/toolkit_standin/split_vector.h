#pragma once
// A vector with a gap where the last change was, as editor controls keep their text and
// their per-line data: a change next to the one before costs what it inserts or removes,
// plus moving the gap over what lies between the two, never a copy of the whole tail.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace standin {

template <class T>
class SplitVector {
  static_assert(std::is_trivially_copyable_v<T>, "the gap is moved with memmove");

 public:
  size_t size() const { return capacity_ - gap_length_; }
  bool empty() const { return size() == 0; }

  T operator[](size_t i) const { return body_[i < gap_ ? i : i + gap_length_]; }
  T& operator[](size_t i) { return body_[i < gap_ ? i : i + gap_length_]; }

  void clear() {
    body_.reset();
    capacity_ = gap_ = gap_length_ = 0;
  }

  // `n` values from `values` before element `at`.
  void insert(size_t at, const T* values, size_t n) {
    if (n == 0) return;
    open_gap(at, n);
    std::memcpy(body_.get() + gap_, values, n * sizeof(T));
    gap_ += n;
    gap_length_ -= n;
  }
  // `n` copies of `value` before element `at`.
  void insert(size_t at, size_t n, T value) {
    if (n == 0) return;
    open_gap(at, n);
    std::fill_n(body_.get() + gap_, n, value);
    gap_ += n;
    gap_length_ -= n;
  }
  // Removes elements [at, at + n).
  void erase(size_t at, size_t n) {
    if (n == 0) return;
    move_gap(at);
    gap_length_ += n;
  }

  // Copies elements [from, from + n) to `out`.
  void copy(size_t from, size_t n, T* out) const {
    const size_t before = from < gap_ ? std::min(n, gap_ - from) : 0;
    if (before > 0) std::memcpy(out, body_.get() + from, before * sizeof(T));
    if (n > before) {
      std::memcpy(out + before, body_.get() + from + before + gap_length_,
                  (n - before) * sizeof(T));
    }
  }
  // The elements before the gap and after it, in order.
  const T* first_part() const { return body_.get(); }
  size_t first_length() const { return gap_; }
  const T* second_part() const { return body_.get() + gap_ + gap_length_; }
  size_t second_length() const { return capacity_ - gap_ - gap_length_; }

 private:
  // The gap before element `at`, at least `n` long.
  void open_gap(size_t at, size_t n) {
    if (gap_length_ < n) {
      // Grow by half again at least, so that a run of insertions costs a copy in all.
      const size_t length = size();
      const size_t capacity = std::max(length + n, length + length / 2 + 64);
      std::unique_ptr<T[]> grown(new T[capacity]);  // left unset: every byte is written first
      copy(0, at, grown.get());
      copy(at, length - at, grown.get() + capacity - (length - at));
      body_ = std::move(grown);
      capacity_ = capacity;
      gap_ = at;
      gap_length_ = capacity - length;
      return;
    }
    move_gap(at);
  }
  void move_gap(size_t to) {
    T* data = body_.get();
    if (to < gap_) {
      std::memmove(data + to + gap_length_, data + to, (gap_ - to) * sizeof(T));
    } else if (to > gap_) {
      std::memmove(data + gap_, data + gap_ + gap_length_, (to - gap_) * sizeof(T));
    }
    gap_ = to;
  }

  std::unique_ptr<T[]> body_;
  size_t capacity_ = 0;
  size_t gap_ = 0;  // where the gap starts
  size_t gap_length_ = 0;
};

}  // namespace standin
