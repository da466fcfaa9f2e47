// Carriage returns put back where a line comment took them, in a list of stretches long
// enough to be looked through on several threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keep_rules.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "strip.h"

namespace {

// Many LF lines with comments, then CRLF ones from line `crlf_from` on: each CRLF line gets
// its carriage return back, wherever the first one lies among the parts looked through.
TEST(CarriageReturns, PutBackAfterALongStretchOfLfLines) {
  for (const size_t crlf_from : {0u, 1000u, 150000u, 199999u}) {
    std::string text;
    std::string expected;
    for (size_t i = 0; i < 200000; ++i) {
      const char* end = i >= crlf_from ? "\r\n" : "\n";
      text += std::string("x = 1 ' c") + end;
      expected += std::string("x = 1 ") + end;
    }
    for (const size_t threads : {1u, 4u}) {
      cutcomments::Rewrite rewrite;
      rewrite.original = text;
      ASSERT_EQ(plugcc::trace_comments(text.data(), text.size(), rewrite.kept),
                plugcc::CutStatus::ok);
      cutcomments::restore_carriage_returns(text, rewrite.kept, threads);
      EXPECT_EQ(rewrite.text(), expected) << "CRLF from line " << crlf_from << ", "
                                           << threads << " threads";
    }
  }
}

}  // namespace
