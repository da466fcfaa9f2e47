// The pipeline walks the text once, the block pass a step ahead of the line pass. On texts
// long enough for many steps it must give what the four exported calls give one after the
// other, the map it leaves included, in each of its forms, in one walk and in pieces on
// threads, with each kernel this processor runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "engine.h"
#include "engine_testing.h"
#include "plugins/plug_cut_comments/exported_procedures.h"

namespace {

struct MapCopy {
  std::vector<TQUOTEPOSITIONS> entries;  // the filled ones
  int64_t last_index;
};

MapCopy copy_of_map() {
  const plugcc::LiteralMapView map(IARRAYINDEXQUOTES);
  MapCopy m{{map.begin(), map.end()}, map.last_index()};
  return m;
}

bool same_map(const MapCopy& a, const MapCopy& b) {
  if (a.last_index != b.last_index || a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].ISTARTPOS != b.entries[i].ISTARTPOS) return false;
    if (a.entries[i].IENDPOS != b.entries[i].IENDPOS) return false;
  }
  return true;
}

std::string taken(TBYTESTRING s) {
  std::string out(s.PDATA == nullptr ? "" : s.PDATA, static_cast<size_t>(s.ILENGTH));
  std::free(s.PDATA);
  return out;
}

// The four calls a host's other plug-in makes; leaves the map of the text between them.
std::string four_calls(const std::string& text, MapCopy& map) {
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  const std::string middle = taken(DELETEMULTILINECOMMENTSPROC(text.c_str()));
  FILLVALUESQUOTESPOSITIONSPROC(middle.c_str());
  map = copy_of_map();
  return taken(DELETESINGLELINECOMMENTSPROC(middle.c_str()));
}

// Random pieces of the comment syntax; `spread` stretches of filler carry markers into later
// steps of the walk and make comments and literals that span them.
std::string generated(uint64_t seed, size_t size, size_t spread) {
  static const char* const pieces[] = {
      "/'", "'/", "\"", "'", "\n", "\r\n", "x = 1 ", "/'/", " ", "\n'", "\"it's /' x\n",
      "' c \"q\"\n", "\n' first column\n", "'$include: 'a.bi'\n", "\"a\" + \"b\" ", "/' c '/",
      "Print \"can't\"\n' gone\n", "\t"};
  std::mt19937_64 rng(seed);
  std::string s;
  while (s.size() < size) {
    if (rng() % 50 == 0) {
      s.append(1 + rng() % spread, 'a');
    } else {
      s += pieces[rng() % std::size(pieces)];
    }
  }
  return s;
}

// Comments, metacommands among them, each longer than the scanner's window and each in the
// first column after a line of code or a literal left open: what decides them lies behind
// the window by the time the walk reaches their ends.
std::string first_column_comments() {
  const std::string long_text(5000, 'c');
  std::string s;
  for (int i = 0; s.size() < (6u << 20); ++i) {
    s += i % 3 == 0 ? "x = \"it's\n" : "x = 1\n";
    s += i % 5 == 0 ? "'$ " : "' ";
    s += long_text + "\n";
  }
  return s;
}

// One line of megabytes, so the exported passes cut it inside the line: code with literals
// and block comments, then a metacommand to its end; or the random pieces without line feeds,
// where a line comment soon runs on over all the seams after it.
std::string one_line_of_code() {
  std::string s;
  while (s.size() < (3u << 20)) s += "a = \"it's /' x\" + /' c '/ 1: ";
  return s + "' $ stays";
}
std::string one_line_generated() {
  std::string s = generated(6, 3 << 20, 200);
  std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; });
  return s;
}

std::string filler() { return std::string(300 << 10, 'a'); }  // longer than a step and a search

// Each text is made in its own test only: every test of this program runs in a process of
// its own, and megabytes made for all of them at start-up would slow every one.
struct LongCase {
  const char* name;
  std::string (*make)();
  friend void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }
};

const LongCase kLongCases[] = {
    {"pieces", [] { return generated(1, 3 << 20, 200); }},
    {"pieces_far_apart", [] { return generated(2, 3 << 20, 90000); }},
    {"comment_longer_than_a_search",
     [] { return "a /' " + filler() + " '/ b ' c\n" + generated(3, 1 << 20, 200); }},
    {"unclosed_comment_to_the_end",
     [] { return "a ' x\n/' " + filler() + generated(4, 1 << 20, 200); }},
    {"literal_left_open_on_a_long_line", [] { return "x = \"it's " + filler() + "\n' c\ny\n"; }},
    {"line_comment_longer_than_a_step",
     [] { return "x ' " + filler() + "\n" + generated(5, 1 << 20, 200); }},
    {"first_column_comments_longer_than_a_window", first_column_comments},
    {"one_line_of_code", one_line_of_code},
    {"one_line_generated", one_line_generated},
};

// The three forms of the pipeline on `text`, against the four calls' result and map.
void walks_alike(const std::string& text, const std::string& want, const MapCopy& want_map) {
  plugcc::CutResult r = plugcc::cut_comments(text.data(), text.size(), &IARRAYINDEXQUOTES);
  ASSERT_EQ(r.status, plugcc::CutStatus::ok);
  EXPECT_TRUE(taken(r.text) == want);  // a mismatch would print megabytes
  EXPECT_TRUE(same_map(copy_of_map(), want_map));

  std::vector<plugcc::Span> kept;
  r = plugcc::cut_comments_traced(text.data(), text.size(), kept, &IARRAYINDEXQUOTES);
  ASSERT_EQ(r.status, plugcc::CutStatus::ok);
  EXPECT_TRUE(taken(r.text) == want);
  EXPECT_TRUE(same_map(copy_of_map(), want_map));
  std::string rebuilt;
  for (const plugcc::Span& s : kept) rebuilt.append(text, s.begin, s.end - s.begin);
  EXPECT_TRUE(rebuilt == want);

  ASSERT_EQ(plugcc::trace_comments(text.data(), text.size(), kept), plugcc::CutStatus::ok);
  rebuilt.clear();
  for (const plugcc::Span& s : kept) rebuilt.append(text, s.begin, s.end - s.begin);
  EXPECT_TRUE(rebuilt == want);
}

class OneWalkTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(OneWalkTest, GivesWhatTheFourCallsGive) {
  const std::string text = GetParam().make();
  MapCopy want_map;
  const std::string want = four_calls(text, want_map);

  const std::string own = plugcc::walk_kernel_name();
  for (const plugcc::KernelName& kernel : plugcc::walk_kernels()) {
    if (!plugcc::choose_kernel(kernel.name)) continue;  // this processor cannot run it
    SCOPED_TRACE(std::string(kernel.name) + " kernel");
    MapCopy map_in_one_walk;
    EXPECT_TRUE(four_calls(text, map_in_one_walk) == want);
    EXPECT_TRUE(same_map(map_in_one_walk, want_map));
    walks_alike(text, want, want_map);
    // In pieces on threads, with seams all through the comments and literals that span steps.
    SCOPED_TRACE("in pieces of 64 KiB on 4 threads");
    plugcc::choose_pieces(size_t{64} << 10, 4);
    walks_alike(text, want, want_map);
    MapCopy map_in_pieces;
    EXPECT_TRUE(four_calls(text, map_in_pieces) == want);  // the exported calls too
    EXPECT_TRUE(same_map(map_in_pieces, want_map));
    // On one thread the exported passes find the text's end a step ahead of the walk.
    SCOPED_TRACE("in one walk on one thread");
    plugcc::choose_pieces(0, 1);
    MapCopy map_on_one_thread;
    EXPECT_TRUE(four_calls(text, map_on_one_thread) == want);
    EXPECT_TRUE(same_map(map_on_one_thread, want_map));
    plugcc::choose_pieces(0, 0);
  }
  plugcc::choose_kernel(own);
}

// The exported passes on one thread size their result by the text the map was built from,
// most likely the one they are given: with the map of a far longer text, or of a shorter one,
// they give what they give in pieces on threads.
TEST_P(OneWalkTest, ExportedPassesOnOneThreadTakeAnyMap) {
  const std::string text = GetParam().make();
  for (const std::string& mapped : {text + text + text, text.substr(0, text.size() / 2)}) {
    FILLVALUESQUOTESPOSITIONSPROC(mapped.c_str());
    plugcc::choose_pieces(size_t{64} << 10, 4);
    const std::string block = taken(DELETEMULTILINECOMMENTSPROC(text.c_str()));
    const std::string line = taken(DELETESINGLELINECOMMENTSPROC(text.c_str()));
    plugcc::choose_pieces(0, 1);
    EXPECT_TRUE(taken(DELETEMULTILINECOMMENTSPROC(text.c_str())) == block);
    EXPECT_TRUE(taken(DELETESINGLELINECOMMENTSPROC(text.c_str())) == line);
    plugcc::choose_pieces(0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, OneWalkTest, ::testing::ValuesIn(kLongCases), CaseName());

}  // namespace
