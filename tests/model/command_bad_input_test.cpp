// The command in a headless host when memory runs out at any allocation the plug-in makes:
// the user's document is left exactly as it was, or it is fully processed, never half.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "failing_alloc.h"
#include "host_world.h"
#include "plugins/plug_cut_comments/frame.h"
#include "plugins/plug_cut_comments/exported_procedures.h"
#include "reference_model.h"
#include "toolkit_standin.h"

namespace {

std::string document(size_t literals) {
  std::string s = "/' head \" '/\r\n";
  for (size_t i = 0; i < literals; ++i) {
    s += (i % 5 == 0) ? "x = \"it's /' no\" ' c\r\n" : "y = \"a\" + \"b\" /' c '/ ";
  }
  return s + "\n' last";
}

struct Choice {
  const char* name;
  size_t literals;
  bool persistent;  // every allocation after the failing one fails too
  bool selection;   // a selection in the middle, else the whole document
  friend void PrintTo(const Choice& r, std::ostream* os) { *os << r.name; }
};

class CommandOutOfMemory : public ::testing::TestWithParam<Choice> {
 protected:
  void TearDown() override { standin::reset(); }
};

// Fails the 1st, 2nd, ... allocation of one choice of the item, until a choice needs fewer.
TEST_P(CommandOutOfMemory, DocumentIsUnchangedOrFullyProcessed) {
  const Choice& run = GetParam();
  const std::string text = document(run.literals);
  const size_t from = run.selection ? text.size() / 3 : 0;
  const size_t to = run.selection ? 2 * text.size() / 3 : text.size();
  // What a choice with memory to spare leaves: for a whole document, the engine's result (a
  // selection cut through comments keeps those whole).
  std::string processed;
  long failures = 0;
  for (long nth = 0;; ++nth) {
    ASSERT_LT(nth, 1000) << "no end to the allocations";
    standin::reset();
    HostWorld world = make_host_world({text, "other ' c\n"});
    ASSERT_EQ(INITPLUGINPROC(world.record.get(), nullptr, nullptr, nullptr), 1);
    Ihandle* item = find_plugin_item(world);
    ASSERT_NE(item, nullptr);
    Ihandle* editor = world.editors[0];
    if (run.selection) standin::select(editor, static_cast<long>(from), static_cast<long>(to));
    if (nth == 0) {
      standin::choose(item);
      processed = standin::text(editor);
      if (!run.selection) {
        ASSERT_EQ(processed, refmodel::cut_comments(text));
      }
      ASSERT_NE(processed, text);
      continue;
    }

    failing_alloc::arm(nth, run.persistent);
    standin::choose(item);
    const long asked = failing_alloc::disarm();

    for (void* block : failing_alloc::still_live()) {
      EXPECT_EQ(block, plugcc::LiteralMapView(IARRAYINDEXQUOTES).begin())
          << "allocation " << nth << ": a block leaked";
    }
    EXPECT_EQ(standin::text(world.editors[1]), "other ' c\n");
    const std::string after = standin::text(editor);
    if (after == text) {
      EXPECT_EQ(standin::undo_steps(editor), 0u) << nth;
      EXPECT_EQ(standin::get(editor, "ISCHANGES"), std::nullopt) << nth;
      ++failures;
    } else {
      ASSERT_TRUE(after == processed) << "allocation " << nth << " failed: document half done";
      EXPECT_EQ(standin::undo_steps(editor), 1u) << nth;
      EXPECT_EQ(standin::get(editor, "ISCHANGES"), std::optional<std::string>("YES")) << nth;
      ASSERT_TRUE(standin::undo(editor));
      EXPECT_TRUE(standin::text(editor) == text) << nth;
    }
    if (asked < nth) {  // nothing failed in this choice
      EXPECT_TRUE(after == processed);
      break;
    }
  }
  EXPECT_GT(failures, 0) << "no allocation failure ever reached the command";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandOutOfMemory,
    ::testing::Values(Choice{"whole_document", 12, false, false},
                      Choice{"whole_document_all_failing", 12, true, false},
                      Choice{"selection", 12, false, true},
                      Choice{"map_growing", 900, false, false},
                      Choice{"map_growing_all_failing", 900, true, true}),
    CaseName());

}  // namespace
