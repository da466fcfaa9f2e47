// The module state made at load, and the message box when memory for it runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_switch.h"
#include "case_name.h"
#include "declarations/declarations.h"
#include "plugins/plug_cut_comments/exported_procedures.h"
#include "toolkit_calls.h"

namespace {

// Filled by IupMessage, which can run before main: plain constant-initialized storage.
struct Shown {
  // Only the pointers are kept, so the strings must still exist when a test compares them, after
  // the call that passed them has returned.
  const char* title;
  const char* text;
};
constexpr size_t kMaxShown = 8;
Shown shown[kMaxShown];
size_t shown_count = 0;

}  // namespace

// Defined here under the toolkit's C name, so a warning is recorded and no window opens. Calls
// past the eighth are dropped, which keeps shown_count a valid bound for reading the array.
extern "C" void IupMessage(const char* title, const char* msg) {
  if (shown_count < kMaxShown) shown[shown_count++] = Shown{title, msg};
}

namespace {

void expect_empty_queue(const TQUEUE* queue) {
  // A failed ASSERT leaves only this helper: it protects the two reads below, while the caller
  // carries on.
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->ICOUNT, 0);
  EXPECT_EQ(queue->PFIRST, nullptr);
}

void expect_load_state() {
  expect_empty_queue(TRECENTPROJECTINFO);
  expect_empty_queue(TRECENTFINDINFO);

  ASSERT_NE(TDIMINFOSIDELIST.data, nullptr);
  EXPECT_EQ(TDIMINFOSIDELIST.lower, 0);
  EXPECT_EQ(TDIMINFOSIDELIST.upper, 10);
  // Both bounds belong to the array: 10 - 0 + 1 = 11 records.
  EXPECT_EQ(TDIMINFOSIDELIST.count(), 11);
  for (int64_t i = 0; i <= 10; ++i) {
    const T_DIMINFOSIDELIST& r = TDIMINFOSIDELIST[i];
    const void* pointers[] = {r.PFIELD1, r.PFIELD2, r.PFIELD3, r.PFIELD4, r.PFIELD5, r.PFIELD6};
    for (const void* p : pointers) EXPECT_EQ(p, nullptr) << "record " << i;
    EXPECT_EQ(r.IFIELD7, 0) << "record " << i;
    EXPECT_EQ(r.IFIELD8, 0) << "record " << i;
    // The one field that does not start at zero, so zero-filled memory alone would not pass.
    EXPECT_EQ(r.IFIELD9, -1) << "record " << i;
  }

  ASSERT_NE(PARRAYTHELPLIST.data, nullptr);
  EXPECT_EQ(PARRAYTHELPLIST.lower, 1);
  EXPECT_EQ(PARRAYTHELPLIST.upper, 100);
  EXPECT_FALSE(PARRAYTHELPLIST.holds(0));
  EXPECT_TRUE(PARRAYTHELPLIST.holds(100));
  for (int64_t i = 1; i <= 100; ++i) {
    EXPECT_EQ(PARRAYTHELPLIST[i].PFIRST, nullptr) << "list " << i;
    EXPECT_EQ(PARRAYTHELPLIST[i].PLAST, nullptr) << "list " << i;
  }

  // An empty map still has a readable entry 0, with both positions zero; filled() does not count
  // it.
  const plugcc::LiteralMapView map(IARRAYINDEXQUOTES);
  EXPECT_EQ(map.last_index(), 0);
  EXPECT_EQ(map.filled(), 0u);
  EXPECT_EQ(map.at(0).ISTARTPOS, 0);
  EXPECT_EQ(map.at(0).IENDPOS, 0);
}

// Nothing in the library releases the module state; a test that makes it again does.
void release_module_state() {
  // Some of these are null after a failed allocation, which free accepts. Clearing the globals
  // afterwards lets this run twice in a row without freeing a block again.
  std::free(TRECENTPROJECTINFO);
  std::free(TRECENTFINDINFO);
  std::free(TDIMINFOSIDELIST.data);
  std::free(PARRAYTHELPLIST.data);
  TRECENTPROJECTINFO = TRECENTFINDINFO = nullptr;
  TDIMINFOSIDELIST = {};
  PARRAYTHELPLIST = {};
}

// Runs first in its program: the state the load-time constructor left before main.
TEST(ModuleState, AfterLoad) {
  expect_load_state();
  EXPECT_EQ(shown_count, 0u);
}

TEST(ModuleState, MadeAgainAfterTheMapWasBuilt) {
  const char text[] = "a = \"x\" ' c";
  FILLVALUESQUOTESPOSITIONSPROC(text);
  // Makes sure the map is not empty beforehand. The release leaves it alone, so the final check
  // shows that create_module_state itself resets it.
  ASSERT_EQ(plugcc::LiteralMapView(IARRAYINDEXQUOTES).filled(), 1u);
  release_module_state();
  plugcc::create_module_state();
  expect_load_state();
}

// Which allocation of the load-time steps fails: 1 and 2 are the queues, 3 the record
// table, 4 the help lists.
struct FailureCase {
  const char* name;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
  // At most four numbers, since the test copies them into an array of four.
  std::vector<long> failing;
  bool project_queue;
  bool find_queue;
  bool records;
  bool help_lists;
  size_t boxes;
};

class ModuleStateNoMemory : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    release_module_state();
    shown_count = 0;
  }
  void TearDown() override {
    // The case may have left part of the state missing; it is dropped and made again with nothing
    // failing, so later tests find it complete.
    release_module_state();
    plugcc::create_module_state();
    shown_count = 0;
  }
};

TEST_P(ModuleStateNoMemory, WarnsAndGoesOn) {
  const FailureCase& c = GetParam();
  // An initializer_list cannot be built from a vector, so the numbers go through a fixed array.
  // Allocations count from 1, so the padding zeros match none: {1, 2} becomes {1, 2, 0, 0}.
  long failing[4] = {0, 0, 0, 0};
  std::copy(c.failing.begin(), c.failing.end(), failing);
  alloc_switch::arm({failing[0], failing[1], failing[2], failing[3]});
  plugcc::create_module_state();
  // Refused requests count too, so the total is 4 even when all of them fail.
  EXPECT_EQ(alloc_switch::disarm(), 4);  // every step ran

  EXPECT_EQ(TRECENTPROJECTINFO != nullptr, c.project_queue);
  EXPECT_EQ(TRECENTFINDINFO != nullptr, c.find_queue);
  if (c.find_queue) expect_empty_queue(TRECENTFINDINFO);
  EXPECT_EQ(TDIMINFOSIDELIST.count(), c.records ? 11 : 0);
  EXPECT_EQ(PARRAYTHELPLIST.count(), c.help_lists ? 100 : 0);
  // holds(1) is asked only where the help lists failed; there even the first index must be out of
  // range.
  EXPECT_FALSE(!c.help_lists && PARRAYTHELPLIST.holds(1));
  EXPECT_EQ(plugcc::LiteralMapView(IARRAYINDEXQUOTES).last_index(), 0);

  ASSERT_EQ(shown_count, c.boxes);
  for (size_t i = 0; i < shown_count; ++i) {
    EXPECT_STREQ(shown[i].title, "Warning!");
    EXPECT_STREQ(shown[i].text, "Error allocated memory!");
  }
}

// The last number is the boxes expected, one for each failed allocation: {1, 2} loses both queues
// and warns twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleStateNoMemory,
    ::testing::Values(FailureCase{"project_queue", {1}, false, true, true, true, 1},
                      FailureCase{"find_queue", {2}, true, false, true, true, 1},
                      FailureCase{"both_queues", {1, 2}, false, false, true, true, 2},
                      FailureCase{"record_table", {3}, true, true, false, true, 1},
                      FailureCase{"help_lists", {4}, true, true, true, false, 1},
                      FailureCase{"everything", {1, 2, 3, 4}, false, false, false, false, 4}),
    CaseName());

}  // namespace
