// Texts no one writes on purpose, and memory that runs out: the engine still gives the
// model's result exactly, or reports a failure and owns nothing, never half a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_name.h"
#include "differential.h"
#include "failing_alloc.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "plugins/plug_cut_comments/exported_procedures.h"
#include "reference_model.h"

namespace {

std::string repeat(const std::string& piece, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += piece;
  return s;
}

constexpr size_t kMiB = 1 << 20;

struct BadText {
  const char* name;
  std::string text;
  friend void PrintTo(const BadText& c, std::ostream* os) { *os << c.name; }
};

class BadTextTest : public ::testing::TestWithParam<BadText> {};

TEST_P(BadTextTest, EngineMatchesModel) {
  const std::string why = refmodel::compare_with_engine(GetParam().text);
  EXPECT_TRUE(why.empty()) << why;
}

// A few literals only on the long lines: the model walks to the line's end for each one.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadTextTest,
    ::testing::Values(
        BadText{"megabyte_line", "s = \"it's /' x\" " + repeat("a = b /' c d '/ + e ", kMiB) +
                                     "t = \"/'\" ' end /' x '/"},
        BadText{"cr_only_line_ends",
                "s = \"it's\"\r" + repeat("a = b /' c\r d '/ + e\r", kMiB) + "' tail\rx = 1\r"},
        BadText{"only_opening_markers", repeat("/'", kMiB)},
        BadText{"only_closing_markers", repeat("'/", kMiB)},
        BadText{"only_shared_markers", repeat("/'/", kMiB)},
        BadText{"only_apostrophes", repeat("'", kMiB)},
        BadText{"only_quotes_one_line", repeat("\"", 6000)},
        BadText{"only_quotes_short_lines", repeat(std::string(63, '"') + "\n", kMiB)},
        BadText{"only_line_feeds", repeat("\n", kMiB)},
        BadText{"only_bytes_over_0x7f", repeat("\xff\x80\xc3\xa9", 4096)},
        // Block comments whose closing marker lies far behind the opening one, where the
        // search copies what it passes and takes the copy back: past several spans, and
        // with the closing apostrophe just before, at and just after the first span's end
        // (256 KiB behind the opening apostrophe, which stands at index 1).
        BadText{"comment_closing_after_spans",
                "s = \"it's\" /' " + repeat("note ' x\n", kMiB) + "'/ t = 2 ' end\n\"a' b\""},
        BadText{"comment_closing_before_span_end",
                "/'" + std::string((256 << 10) - 2, 'x') + "'/ a ' b\n/' c '/ d"},
        BadText{"comment_closing_at_span_end",
                "/'" + std::string((256 << 10) - 1, 'x') + "'/ a ' b\n/' c '/ d"},
        BadText{"comment_closing_after_span_end",
                "/'" + std::string(256 << 10, 'x') + "'/ a ' b\n/' c '/ d"},
        BadText{"long_unclosed_comment",
                "x = \"/'\" ' c\n/' " + repeat("open ' x\n/' y\n", kMiB) + "'\"tail"}),
    CaseName());

// ---- Memory that runs out ----

std::string literals_and_comments(size_t literals) {
  std::string s = "/' head \" '/\n";
  for (size_t i = 0; i < literals; ++i) {
    s += (i % 7 == 0) ? "x = \"it's /' no\" ' c\n" : "y = \"a\" + \"b\" /' c '/ ";
  }
  return s + "' last";
}

// Blocks left allocated by a run, apart from what the caller now owns (`result`, the storage
// of `kept`) and the literal map's own storage, which lives as long as the library.
std::vector<void*> leaked(const std::vector<void*>& live, const void* result,
                          const void* kept = nullptr) {
  std::vector<void*> out;
  const void* map = plugcc::LiteralMapView(IARRAYINDEXQUOTES).begin();
  for (void* block : live) {
    if (block != result && block != kept && block != map) {
      out.push_back(block);
    }
  }
  return out;
}

struct FailureMode {
  const char* name;
  bool persistent;  // every allocation after the failing one fails too
  friend void PrintTo(const FailureMode& m, std::ostream* os) { *os << m.name; }
};

class AllocationFailureTest : public ::testing::TestWithParam<FailureMode> {};

// Fails the 1st, 2nd, ... allocation of a pipeline run in turn, until a run needs fewer.
TEST_P(AllocationFailureTest, PipelineIsExactOrFailsCleanly) {
  enum class Run { plain, traced, stretches_alone };
  for (const Run run : {Run::plain, Run::traced, Run::stretches_alone}) {
    for (size_t literals : {3u, 700u}) {  // 700 also grows the map's storage
      const std::string text = literals_and_comments(literals);
      const std::string want = refmodel::cut_comments(text);
      long failures = 0;
      std::vector<plugcc::Span> kept;
      kept.reserve(4096);  // the caller's vector: its own growth is not the engine's
      for (long nth = 1;; ++nth) {
        ASSERT_LT(nth, 10000) << "no end to the allocations";
        failing_alloc::arm(nth, GetParam().persistent);
        plugcc::CutResult r{plugcc::CutStatus::ok, TBYTESTRING{nullptr, 0, 0}};
        if (run == Run::plain) r = plugcc::cut_comments(text.data(), text.size());
        if (run == Run::traced) r = plugcc::cut_comments_traced(text.data(), text.size(), kept);
        if (run == Run::stretches_alone) {
          r.status = plugcc::trace_comments(text.data(), text.size(), kept);
        }
        const long asked = failing_alloc::disarm();
        const std::vector<void*> left = leaked(failing_alloc::still_live(), r.text.PDATA, kept.data());
        EXPECT_TRUE(left.empty()) << "allocation " << nth << ": " << left.size()
                                  << " blocks leaked";
        if (r.status == plugcc::CutStatus::ok && run == Run::stretches_alone) {
          std::string rebuilt;
          for (const plugcc::Span& k : kept) rebuilt.append(text, k.begin, k.end - k.begin);
          EXPECT_TRUE(rebuilt == want)
              << "allocation " << nth << " failed and the stretches are not exact";
        } else if (r.status == plugcc::CutStatus::ok) {
          ASSERT_NE(r.text.PDATA, nullptr);
          EXPECT_TRUE(std::string(r.text.PDATA, static_cast<size_t>(r.text.ILENGTH)) == want)
              << "allocation " << nth << " failed and the result is not exact";
        } else {
          EXPECT_EQ(r.status, plugcc::CutStatus::out_of_memory);
          EXPECT_EQ(r.text.PDATA, nullptr);
          EXPECT_EQ(r.text.ILENGTH, 0);
          EXPECT_TRUE(kept.empty() || run == Run::plain);
          ++failures;
        }
        std::free(r.text.PDATA);
        if (asked < nth) {  // nothing failed in this run
          EXPECT_EQ(r.status, plugcc::CutStatus::ok);
          break;
        }
      }
      EXPECT_GT(failures, 0) << "no failure was ever reported";
    }
  }
}

// The exported procedures have no failure value: a result they cannot make is empty.
TEST_P(AllocationFailureTest, ExportedPassesAreExactOrEmpty) {
  const std::string text = literals_and_comments(700);
  const refmodel::Map map = refmodel::build_map(text);
  const std::string want[] = {refmodel::remove_block_comments(text, map),
                              refmodel::remove_line_comments(text, map)};
  for (int pass = 0; pass < 2; ++pass) {
    for (long nth = 1;; ++nth) {
      ASSERT_LT(nth, 1000);
      failing_alloc::arm(nth, GetParam().persistent);
      FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
      const TBYTESTRING got = pass == 0 ? DELETEMULTILINECOMMENTSPROC(text.c_str())
                                        : DELETESINGLELINECOMMENTSPROC(text.c_str());
      const long asked = failing_alloc::disarm();
      EXPECT_TRUE(leaked(failing_alloc::still_live(), got.PDATA).empty()) << nth;
      if (got.PDATA == nullptr) {
        EXPECT_EQ(got.ILENGTH, 0);
        EXPECT_EQ(got.ICAPACITY, 0);
      } else {
        EXPECT_TRUE(std::string(got.PDATA, static_cast<size_t>(got.ILENGTH)) == want[pass])
            << "pass " << pass << ", allocation " << nth << " failed: result not exact";
      }
      const bool made = got.PDATA != nullptr;
      std::free(got.PDATA);
      if (asked < nth) {  // nothing failed in this run
        EXPECT_TRUE(made);
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailureTest,
                         ::testing::Values(FailureMode{"one_allocation", false},
                                           FailureMode{"all_from_then_on", true}),
    CaseName());

}  // namespace
