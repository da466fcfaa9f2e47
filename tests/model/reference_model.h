#pragma once
// A slow, byte-at-a-time reference of the comment-stripping engine, written from the rules
// of the comment syntax alone. It shares no code with the engine, so the two can only agree
// by both being right. Positions are 1-based and every search walks byte by byte.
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

}  // namespace refmodel
