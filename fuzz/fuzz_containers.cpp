// The four container classes against plain standard-library models: the input is a
// sequence of operations, and after each one every invariant of every container is checked
// and its contents compared with the model's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tlist/thelplist.h"
#include "tlist/tlist.h"
#include "tlist/tmulticommentslinepositions.h"
#include "tlist/tqueue.h"

namespace {

// Aborting is what makes the fuzzer count a run as a failure and keep its input. The step number,
// starting at 1, says how many operations led up to the mismatch.
[[noreturn]] void fail(const char* what, size_t step) {
  std::fprintf(stderr, "containers: %s (after operation %zu)\n", what, step);
  std::abort();
}

// Reads operations and arguments from the input; past its end every read gives zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  // Reading past the end is harmless, so an operation whose arguments are cut off still runs, with
  // zeros for the rest.
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Mostly small values around the valid positions, sometimes any 32-bit value.
  int32_t number() {
    const uint8_t b = byte();
    // 224 is 8 times 28, so the values -4 to 23 come out equally often: byte 0 gives -4, byte 31
    // gives -1. The remaining 32 byte values take four more bytes, highest first, as a full 32-bit
    // number.
    if (b < 224) return static_cast<int32_t>(b % 28) - 4;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return static_cast<int32_t>(v);
  }
  long wide_number() {
    const uint8_t b = byte();
    // The two extremes catch index arithmetic that would overflow. Any other first byte is used up
    // only for this choice, and number() then reads bytes of its own.
    if (b == 255) return INT64_MAX;
    if (b == 254) return INT64_MIN;
    return number();
  }
  // A short text, zero bytes and slashes likely.
  std::string text() {
    static const char alphabet[] = {'a', 'b', '/', '\0', 'A', 'c'};
    std::string s;
    // At most five characters from six letters, so equal texts turn up often enough to exercise
    // the queue's handling of duplicates.
    const size_t n = byte() % 6;
    for (size_t i = 0; i < n; ++i) s.push_back(alphabet[byte() % sizeof alphabet]);
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// TLIST releases its texts itself, so they must come from malloc. The copy takes in zero bytes
// inside the text as well as the terminator.
char* heap_text(const std::string& s) {
  auto* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p == nullptr) std::abort();
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// The part a C string reader would see: "ab", zero, "c" gives "ab". Without a zero byte find
// returns npos and the whole text is kept.
std::string up_to_zero(const std::string& s) { return s.substr(0, s.find('\0')); }

// ---- TLIST ----

struct ListEntry {
  char* text1;
  char* text2;
  NODETLIST* node;  // the entry's record, which no later operation may move
};

// Compares addresses, not contents, so an entry that was copied to a new record or given a
// duplicated text fails even if it reads the same.
void check_list(TLIST& list, const std::vector<ListEntry>& model, size_t step) {
  NODETLIST* prev = nullptr;
  size_t i = 0;
  for (NODETLIST* n = list.PFIRST; n != nullptr; n = n->PNEXT, ++i) {
    // Testing the bound before the model is indexed also ends the walk if the chain has become a
    // loop.
    if (i >= model.size()) fail("TLIST holds more entries than the model", step);
    if (n->PPREV != prev) fail("TLIST PPREV does not lead back", step);
    if (n != model[i].node) fail("TLIST entry moved in memory or out of order", step);
    if (n->PSZTEXT1 != model[i].text1 || n->PSZTEXT2 != model[i].text2) {
      fail("TLIST entry holds other texts", step);
    }
    prev = n;
  }
  if (i != model.size()) fail("TLIST holds fewer entries than the model", step);
  if (list.COUNT() != static_cast<int32_t>(model.size())) fail("TLIST COUNT is wrong", step);
  // Here i starts at the entry count and is one past the current entry, hence model[i - 1];
  // reaching 0 with a node still in hand means the chain runs on before the first entry.
  for (NODETLIST* n = prev; n != nullptr; n = n->PPREV, --i) {
    if (i == 0 || n != model[i - 1].node) fail("TLIST backward walk differs", step);
  }
  // A pointer with all bits set, not null, is the answer GETNODE must give for an index outside
  // the list.
  auto* none = reinterpret_cast<NODETLIST*>(~uintptr_t{0});
  const auto count = static_cast<int>(model.size());
  if (list.GETNODE(-1) != none || list.GETNODE(count) != none) fail("TLIST GETNODE bound", step);
  if (count > 0 && list.GETNODE(count - 1) != model.back().node) fail("TLIST GETNODE last", step);
}

void list_step(Reader& in, TLIST& list, std::vector<ListEntry>& model, size_t step) {
  const auto count = static_cast<long>(model.size());
  switch (in.byte() % 5) {
    case 0: {  // INSERT
      const long index = in.wide_number();
      char* t1 = in.byte() % 4 == 0 ? nullptr : heap_text(in.text());
      char* t2 = in.byte() % 4 == 0 ? nullptr : heap_text(in.text());
      long at;
      // An empty list takes the entry at any index, even a negative one. Otherwise a negative
      // index is refused and one past the end appends: with 3 entries, index 9 lands at 3.
      if (count == 0) {
        at = 0;
      } else if (index < 0) {
        at = -1;
      } else {
        at = index >= count ? count : index;
      }
      list.INSERT(index, t1, t2);
      if (at < 0) {  // nothing linked in: the texts are still ours
        std::free(t1);
        std::free(t2);
        return;
      }
      // The new record's address can only be learned from the list. check_list confirms it right
      // after this step by walking the chain, so a wrong GETNODE answer does not slip into the
      // model.
      NODETLIST* node = list.GETNODE(static_cast<int>(at));
      model.insert(model.begin() + at, ListEntry{t1, t2, node});
      return;
    }
    case 1: {  // DEL
      const long index = in.wide_number();
      const bool valid = index >= 0 && index < count;
      if (list.DEL(index) != (valid ? 0 : -1)) fail("TLIST DEL result", step);
      if (valid) model.erase(model.begin() + index);  // the list freed the texts
      return;
    }
    case 2: {  // MOVE
      const int from = in.number();
      const int to = in.number();
      const bool valid = from != to && from >= 0 && to >= 0 && from < count && to < count;
      if (list.MOVE(from, to) != (valid ? 0 : -1)) fail("TLIST MOVE result", step);
      if (valid) {
        const ListEntry moving = model[static_cast<size_t>(from)];
        model.erase(model.begin() + from);
        // The target is the entry's final position, counted after its removal: moving 0 to 2 in A
        // B C D gives B C A D.
        model.insert(model.begin() + to, moving);
      }
      return;
    }
    case 3: {  // GETNODE anywhere
      const int index = in.number();
      NODETLIST* want = index >= 0 && index < count ? model[static_cast<size_t>(index)].node
                                                    : reinterpret_cast<NODETLIST*>(~uintptr_t{0});
      if (list.GETNODE(index) != want) fail("TLIST GETNODE", step);
      return;
    }
    default:
      if (in.byte() % 8 == 0) {  // DELALL, rarely, so lists grow
        list.DELALL();
        model.clear();
        if (list.PFIRST != nullptr) fail("TLIST not empty after DELALL", step);
      }
      return;
  }
}

// ---- TQUEUE ----

void check_queue(const TQUEUE& queue, const std::deque<std::string>& model, size_t step) {
  // The count has to match the model and also stay within the capacity, which the model keeps by
  // dropping its last entry.
  if (queue.ICOUNT != static_cast<int32_t>(model.size()) || queue.ICOUNT > TQUEUE::kCapacity) {
    fail("TQUEUE ICOUNT", step);
  }
  size_t i = 0;
  for (const TQUEUELIST* n = queue.PFIRST; n != nullptr; n = n->PNEXT, ++i) {
    if (i >= model.size()) fail("TQUEUE chain longer than ICOUNT", step);
    if (n->PSZTEXT == nullptr || model[i] != n->PSZTEXT) fail("TQUEUE entry differs", step);
  }
  if (i != model.size()) fail("TQUEUE chain shorter than ICOUNT", step);
}

void queue_step(Reader& in, TQUEUE& queue, std::deque<std::string>& model, size_t step) {
  switch (in.byte() % 3) {
    case 0: {  // ADDQUEUE
      const std::string bytes = in.text();
      std::string buffer = bytes;  // a byte string of exactly these bytes, zeros included
      // A null pointer is tried only with an empty text, and the extra byte is read only then. The
      // capacity counts the terminator that std::string keeps behind its data.
      TBYTESTRING s{bytes.empty() && in.byte() % 2 ? nullptr : buffer.data(),
                    static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size() + 1)};
      queue.ADDQUEUE(s);
      const std::string stored = up_to_zero(bytes);
      // A text that is empty or starts with a zero byte must leave the queue as it was.
      if (stored.empty()) return;
      // A text already queued moves to the front instead of being added twice, so the count stays
      // the same and nothing is pushed out.
      for (size_t i = 0; i < model.size(); ++i) {
        if (model[i] == stored) {
          model.erase(model.begin() + static_cast<long>(i));
          model.push_front(stored);
          return;
        }
      }
      model.push_front(stored);
      // The newest entry is at the front, so the one dropped when the queue is over capacity is
      // the one longest unused.
      if (model.size() > static_cast<size_t>(TQUEUE::kCapacity)) model.pop_back();
      return;
    }
    case 1: {  // MOVE
      const int index = in.number();
      const auto count = static_cast<int>(model.size());
      // Positions count from 1 here, unlike in TLIST. Position 1 is already the front and is
      // refused with 0; in x y z, moving 3 gives z x y.
      const bool valid = count >= 2 && index >= 2 && index <= count;
      if (queue.MOVE(index) != (valid ? 1 : 0)) fail("TQUEUE MOVE result", step);
      if (valid) {
        const std::string moving = model[static_cast<size_t>(index - 1)];
        model.erase(model.begin() + (index - 1));
        model.push_front(moving);
      }
      return;
    }
    default: {  // GETNAME
      const std::string path = up_to_zero(in.text());
      const bool null_path = in.byte() % 8 == 0;
      std::string copy = path;
      TBYTESTRING name = queue.GETNAME(null_path ? nullptr : copy.data());
      const size_t slash = path.rfind('/');
      // The name is what follows the last slash: "a/bc" gives "bc". A null path, a path without a
      // slash and one ending in a slash all give an empty result, which must own no memory.
      const std::string want = null_path || slash == std::string::npos ? "" : path.substr(slash + 1);
      if (want.empty()) {
        if (name.PDATA != nullptr || name.ILENGTH != 0 || name.ICAPACITY != 0) {
          fail("TQUEUE GETNAME empty result malformed", step);
        }
        return;
      }
      // The capacity must leave room for the terminator: a name of 2 characters needs at least 3.
      if (name.PDATA == nullptr || name.ILENGTH != static_cast<int64_t>(want.size()) ||
          name.ICAPACITY < name.ILENGTH + 1 || name.PDATA[name.ILENGTH] != '\0' ||
          want != std::string(name.PDATA, static_cast<size_t>(name.ILENGTH))) {
        fail("TQUEUE GETNAME", step);
      }
      // The returned name belongs to the caller, so each non-empty one is released here.
      std::free(name.PDATA);
      return;
    }
  }
}

// ---- THELPLIST ----

void check_help(const THELPLIST& help, const std::vector<std::string>& model, size_t step) {
  size_t i = 0;
  const NODETHELPLIST* last = nullptr;
  for (const NODETHELPLIST* n = help.PFIRST; n != nullptr; n = n->PNEXT, ++i) {
    if (i >= model.size() || n->PSZTEXT == nullptr || model[i] != n->PSZTEXT) {
      fail("THELPLIST entry differs", step);
    }
    last = n;
  }
  if (i != model.size()) fail("THELPLIST shorter than the model", step);
  // For an empty list last is still null, so this also requires DELALL to reset PLAST; a stale one
  // would make the next ADDLAST write through freed memory.
  if (help.PLAST != last) fail("THELPLIST PLAST is not the last node", step);
}

void help_step(Reader& in, THELPLIST& help, std::vector<std::string>& model, size_t step) {
  if (in.byte() % 16 == 0) {
    help.DELALL();
    model.clear();
    return;
  }
  std::string buffer = in.text();
  TBYTESTRING s{buffer.empty() && in.byte() % 2 ? nullptr : buffer.data(),
                static_cast<int64_t>(buffer.size()), static_cast<int64_t>(buffer.size() + 1)};
  help.ADDLAST(s);
  // Unlike the queue, this list keeps duplicates and has no limit; only texts that are empty up to
  // their first zero byte are left out.
  if (!up_to_zero(buffer).empty()) model.push_back(up_to_zero(buffer));
  (void)step;
}

// ---- TMULTICOMMENTSLINEPOSITIONS ----

struct Range {
  int32_t start;
  int32_t end;
};

int32_t model_isin(const std::vector<Range>& model, int32_t line) {
  for (const Range& r : model) {
    // Both ends belong to a range, so 3 to 6 holds 3 and 6. A range with equal ends holds no line
    // at all, not even its own, and one whose start is above its end matches nothing.
    if (r.start != r.end && r.start <= line && line <= r.end) return 1;
  }
  return 0;
}

void check_ranges(TMULTICOMMENTSLINEPOSITIONS& ranges, const std::vector<Range>& model,
                  size_t step) {
  if (ranges.ICOUNT != static_cast<int32_t>(model.size())) fail("ICOUNT of the ranges", step);
  size_t i = 0;
  const NODETMULTICOMMENTSLINEPOSITIONS* last = nullptr;
  for (const auto* n = ranges.PFIRST; n != nullptr; n = n->PNEXT, ++i) {
    // Ranges are kept exactly as given and in the order added, including negative, reversed and
    // overlapping ones.
    if (i >= model.size() || n->ISTARTLINE != model[i].start || n->IENDLINE != model[i].end) {
      fail("range differs", step);
    }
    last = n;
  }
  if (i != model.size()) fail("fewer ranges than the model", step);
  if (ranges.PLAST != last) fail("PLAST of the ranges is not the last node", step);
}

void ranges_step(Reader& in, TMULTICOMMENTSLINEPOSITIONS& ranges, std::vector<Range>& model,
                 size_t step) {
  switch (in.byte() % 3) {
    case 0: {
      // Braces evaluate their items from left to right, so the start is always read before the end
      // and an input replays the same way everywhere.
      const Range r{in.number(), in.number()};
      ranges.ADDLAST(r.start, r.end);
      model.push_back(r);
      return;
    }
    case 1: {
      const int32_t line = in.number();
      if (ranges.ISIN(line) != model_isin(model, line)) fail("ISIN", step);
      return;
    }
    default:
      if (in.byte() % 8 == 0) {
        ranges.DELALL();
        model.clear();
      }
      return;
  }
}

// The queue has no operation that empties it; its nodes are released as its owner would.
void release_queue(TQUEUE& queue) {
  for (TQUEUELIST* n = queue.PFIRST; n != nullptr;) {
    // The link is read before its node is freed.
    TQUEUELIST* next = n->PNEXT;
    std::free(n->PSZTEXT);
    std::free(n);
    n = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Reader in(data, size);
  TLIST list{};  // zero-filled records are empty lists
  TMULTICOMMENTSLINEPOSITIONS ranges{};
  THELPLIST help;
  TQUEUE queue;
  std::vector<ListEntry> list_model;
  std::deque<std::string> queue_model;
  std::vector<std::string> help_model;
  std::vector<Range> ranges_model;
  // Each pass reads at least the byte that picks the container, so the loop ends with the input.
  // All four containers are checked each time, which also shows an operation on one disturbing
  // another.
  for (size_t step = 1; !in.done(); ++step) {
    switch (in.byte() % 4) {
      case 0: list_step(in, list, list_model, step); break;
      case 1: queue_step(in, queue, queue_model, step); break;
      case 2: help_step(in, help, help_model, step); break;
      default: ranges_step(in, ranges, ranges_model, step); break;
    }
    check_list(list, list_model, step);
    check_queue(queue, queue_model, step);
    check_help(help, help_model, step);
    check_ranges(ranges, ranges_model, step);
  }
  // Everything is released at the end, so a leak checker reports only memory that the containers
  // lost track of.
  list.DELALL();
  help.DELALL();
  ranges.DELALL();
  release_queue(queue);
  return 0;
}
