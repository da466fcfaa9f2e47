#pragma once
// A plain, byte-at-a-time reference of the comment-stripping engine, written from the rules
// of the comment syntax alone. It shares no code with the engine, so the two can only agree
// by both being right. Positions are 1-based and every search walks byte by byte; the passes
// ask the map forward only, so the model is linear in the text and can be fuzzed fast.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace refmodel {

struct Entry {
  int32_t start;  // opening double quote; 0 in an empty entry
  int32_t end;    // closing quote, else the line feed ending its line, else length + 1
  bool operator==(const Entry&) const = default;
};

// The whole visible array: indices 0 to entries.size() - 1, empty entries included.
struct Map {
  std::vector<Entry> entries;
};

// The map right after the library was loaded: one empty entry at index 0.
Map load_state_map();

// Builds the map of `text`, growing the array by 10 entries as the literals fill it.
Map build_map(std::string_view text);

// IENDPOS of the entry with start < p < end, found by walking from index 0; 0 when the walk
// meets an entry with start <= 0 first.
int32_t containing_literal_end(const Map& map, int64_t p);

// The same answers for positions asked in increasing order, from one walk over the map: an
// entry that ends at or before a position holds no later one, so the walk never goes back.
// Gives what containing_literal_end gives on any map a build made (its literals are in
// order and apart).
class LiteralLookup {
 public:
  explicit LiteralLookup(const Map& map) : map_(map) {}
  // `p` must not be smaller than in the call before.
  int32_t containing_end(int64_t p);

 private:
  const Map& map_;
  size_t next_ = 0;  // no entry before this one holds p or any later position
};

// The block pass over `text`, read against `map`. An apostrophe outside every literal that
// is not the apostrophe of an opening marker starts a line comment, inside which an opening
// marker is comment text.
std::string remove_block_comments(std::string_view text, const Map& map);

// The line pass over `text`, read against `map`. A comment whose text, after blanks and
// tabs, begins with '$' is a metacommand and stays whole, with the line feed before it.
std::string remove_line_comments(std::string_view text, const Map& map);

// Map, block pass, map of that result, line pass. `middle_map`, when given, receives the
// map of the intermediate text, the one the engine leaves behind.
std::string cut_comments(std::string_view text, Map* middle_map = nullptr);

// The same, with every stage kept for a caller that compares each one.
struct Stages {
  Map first_map;      // of the text
  std::string middle;  // the text without its block comments
  Map middle_map;     // of `middle`
  std::string result;  // `middle` without its line comments
};
Stages cut_comments_stages(std::string_view text);

}  // namespace refmodel
