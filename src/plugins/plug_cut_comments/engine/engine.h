#pragma once
// The comment-stripping engine's public face: bytes in, comment-free bytes out. It knows
// nothing of the toolkit, nor of the module's literal map: each call takes the map it reads
// and gives back the map it builds. What tests and benchmarks alone use is in
// engine_testing.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "declarations/tbytestring.h"

// One literal, in 1-based byte positions of the text the map was built from.
struct TQUOTEPOSITIONS {
  int32_t ISTARTPOS;  // the opening double quote; 0 in an empty entry
  int32_t IENDPOS;    // closing quote, else the line feed ending its line, else length + 1
};
static_assert(sizeof(TQUOTEPOSITIONS) == 8);  // the host's declarations lay it out so

namespace plugcc {

// Longest text whose positions (up to length + 2) fit a signed 32-bit integer.
inline constexpr size_t kMaxTextLength = 2147483645;  // 2^31 - 3

enum class CutStatus { ok, out_of_memory, too_long };

struct CutResult {
  CutStatus status;
  TBYTESTRING text;  // the comment-free text when ok (empty when nothing is left), else empty
};

// The cores this process may run on (its affinity mask), at least one.
size_t usable_cores();

// The engine's crew for a caller's own work: `work(i)` for every i below `count`, handed out
// in order, on up to `threads` threads, the caller's among them (fewer when the system gives
// no more). The threads it starts have every signal blocked, so that the process's signals
// go to the threads that handle them; what an item throws is thrown from here once every
// thread is done.
void for_each_on_crew(size_t threads, size_t count, const std::function<void(size_t)>& work);

// Offers huge pages for the whole ones inside `size` bytes at `block` (null: none), for a
// buffer written from end to end right away, where faulting it in 4 KiB at a time costs more
// than the pass (the engine's results and lists, and a caller's own long list of stretches);
// a kernel without them just says no. Small buffers are not worth it.
void offer_huge_pages(void* block, size_t size);

// A stretch of the input, 0-based and half-open.
struct Span {
  size_t begin;
  size_t end;
};

// Appends `span` to a full `spans`. False when the vector could not grow: no exception
// leaves the engine.
[[gnu::noinline]] inline bool grow_and_append(std::vector<Span>& spans, Span span) {
  try {
    spans.push_back(span);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Appends `span` to `spans`, joined with the last one when they touch. False when memory ran
// out. Called for every stretch a walk keeps: while there is room, nothing but the store is
// done.
inline bool append_span(std::vector<Span>& spans, Span span) {
  if (!spans.empty() && spans.back().end == span.begin) {
    spans.back().end = span.end;
    return true;
  }
  if (spans.size() == spans.capacity()) return grow_and_append(spans, span);
  spans.push_back(span);
  return true;
}

// The string-literal map of one text (engine/literal_map.h): where its double-quoted literals
// lie. Its visible bounds are those the host's declarations give the module's map.
class LiteralMap;

// A read-only view of a map, as it stands each time it is read.
class LiteralMapView {
 public:
  explicit LiteralMapView(const LiteralMap& map) : map_(&map) {}
  // The last visible index and the entry at `index` (0 to last_index()), all zero past the
  // filled entries.
  int64_t last_index() const;
  TQUOTEPOSITIONS at(int64_t index) const;
  // The filled entries, in text order.
  size_t filled() const;
  const TQUOTEPOSITIONS* begin() const;
  const TQUOTEPOSITIONS* end() const;
  // The length of the text the map was last built from, and whether that build failed.
  size_t text_length() const;
  bool failed() const;

 private:
  const LiteralMap* map_;
};

// Builds into `map` the map of the zero-terminated `text` (null is the empty text). A text
// too long for 32-bit positions, or memory running out, leaves a map that holds nothing and
// says it failed; the passes below then answer empty.
void map_literals(const char* text, LiteralMap& map);

// `text` (zero-terminated, null the empty text) without its block comments, read against
// `map`, built from this same text. An unclosed opening marker and everything after it stay.
// Empty: no text left, or no result could be made (memory, a text over kMaxTextLength bytes,
// a map whose build failed). The caller frees a result's PDATA.
TBYTESTRING cut_block_comments(const char* text, const LiteralMap& map);

// `text` without its line comments, read against `map` built from this same text; a comment
// at the end of the text takes everything to the end. Empty as above.
TBYTESTRING cut_line_comments(const char* text, const LiteralMap& map);

// The whole pipeline on `len` bytes of `text`: map, block comments, map of that result, line
// comments, with the result the four calls above give, in one forward walk (the block pass a
// cache-sized step ahead of the line pass). The map of the text between the passes goes to
// `middle_map` unless it is null. A failed run says why and owns nothing; the caller frees
// an ok result's PDATA.
CutResult cut_comments(const char* text, size_t len, LiteralMap* middle_map = nullptr);

// The same, also listing the stretches of the input the result is made of, in order.
CutResult cut_comments_traced(const char* text, size_t len, std::vector<Span>& kept,
                              LiteralMap* middle_map = nullptr);

// Only the stretches of the input that cut_comments() keeps, in order, apart from each other
// (none empty, none touching the next): their concatenation is its result. No result text
// is made, and the text between the passes is held a few steps at a time (all of it only
// after a block comment left open). A long text is walked in pieces on up to `threads`
// threads (0: as many as the pipeline takes; 1: on the caller's alone, for a caller that
// runs several texts at once). A failed run leaves `kept` empty.
CutStatus trace_comments(const char* text, size_t len, std::vector<Span>& kept,
                         size_t threads = 0);

}  // namespace plugcc
