// THELPLIST and TQUEUE: the texts they keep, in what order, and what they do without memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "alloc_switch.h"
#include "case_name.h"
#include "tlist/thelplist.h"
#include "tlist/tqueue.h"

namespace {

// A byte string over the bytes of `text` (zero bytes included); PDATA null for kNull.
const std::string kNull = "<null>";
// The member order matters: `bytes` is built before `s` is pointed into it. Both live in one
// object, so the byte string is valid only as long as its Text.
struct Text {
  std::string bytes;
  TBYTESTRING s;
  explicit Text(const std::string& text) : bytes(text) {
    // The null case keeps a length of 3, so code that looks only at the length would read through
    // a null pointer. Otherwise the capacity has room for the terminating zero: "ab" gives length
    // 2 and capacity 3.
    s = TBYTESTRING{text == kNull ? nullptr : bytes.data(),
                    text == kNull ? 3 : static_cast<int64_t>(bytes.size()),
                    static_cast<int64_t>(bytes.size() + 1)};
  }
  // A copied `s` would still point into the bytes of the object it was copied from.
  Text(const Text&) = delete;
  TBYTESTRING& ref() { return s; }  // usable on a temporary, as the call's argument
};

std::vector<std::string> texts_of(const THELPLIST& list) {
  std::vector<std::string> out;
  const NODETHELPLIST* last = nullptr;
  for (const NODETHELPLIST* node = list.PFIRST; node != nullptr; node = node->PNEXT) {
    out.emplace_back(node->PSZTEXT);
    last = node;
  }
  // For an empty list `last` is still null, so PLAST must be null too.
  EXPECT_EQ(list.PLAST, last);
  return out;
}

std::vector<std::string> texts_of(const TQUEUE& queue) {
  std::vector<std::string> out;
  for (const TQUEUELIST* node = queue.PFIRST; node != nullptr; node = node->PNEXT) {
    out.emplace_back(node->PSZTEXT);
  }
  // Each walk also checks the stored count against the nodes really linked.
  EXPECT_EQ(static_cast<int32_t>(out.size()), queue.ICOUNT);
  return out;
}

// Collects node addresses without their order, so two snapshots are equal when the same nodes are
// linked in a different sequence.
std::set<const TQUEUELIST*> nodes_of(const TQUEUE& queue) {
  std::set<const TQUEUELIST*> out;
  for (const TQUEUELIST* node = queue.PFIRST; node != nullptr; node = node->PNEXT) out.insert(node);
  return out;
}

void release(TQUEUE& queue) {
  for (TQUEUELIST* node = queue.PFIRST; node != nullptr;) {
    // The link has to be read before its node is freed. Text and node are separate blocks, and the
    // text goes first because its pointer is in the node.
    TQUEUELIST* next = node->PNEXT;
    std::free(node->PSZTEXT);
    std::free(node);
    node = next;
  }
  // Clears the head and the count so that nothing refers to the freed nodes.
  queue = TQUEUE{};
}

// --- THELPLIST ---------------------------------------------------------------------------

struct HelpCase {
  const char* name;
  friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }
  std::vector<std::string> added;
  std::vector<std::string> expected;
};

class HelpListAddlast : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpListAddlast, KeepsOrderAndDuplicates) {
  const HelpCase& c = GetParam();
  THELPLIST list;
  // The temporary Text dies at the end of this statement, so the later comparison works only if
  // the list made its own copy.
  for (const std::string& text : c.added) list.ADDLAST(Text(text).ref());
  EXPECT_EQ(texts_of(list), c.expected);
  if (c.expected.size() == 1) {
    EXPECT_EQ(list.PFIRST, list.PLAST);
  }
  list.DELALL();
}

// The strings with a zero byte are built with an explicit length, since a plain literal would be
// cut at that byte. "\0x" has length 2 but starts with a zero and counts as empty, while "ab\0c"
// has length 4 and is stored as "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpListAddlast,
    ::testing::Values(HelpCase{"order", {"A", "B", "C"}, {"A", "B", "C"}},
                      HelpCase{"duplicates_stay", {"A", "B", "A"}, {"A", "B", "A"}},
                      HelpCase{"first_is_first_and_last", {"only"}, {"only"}},
                      // Empty texts are never stored
                      HelpCase{"empty", {""}, {}},
                      HelpCase{"empty_between", {"A", "", "B"}, {"A", "B"}},
                      HelpCase{"zero_first_byte", {std::string("\0x", 2)}, {}},
                      HelpCase{"null_data", {kNull}, {}},
                      // A zero byte ends the stored copy
                      HelpCase{"zero_inside", {std::string("ab\0c", 4)}, {"ab"}},
                      HelpCase{"high_bytes", {"\xff\x80"}, {"\xff\x80"}}),
    CaseName());

// The parameter is the number of the allocation that fails in ADDLAST: 1 is the node, 2 the text.
class HelpListNoMemory : public ::testing::TestWithParam<long> {};

TEST_P(HelpListNoMemory, LeavesListUnchangedAndLeaksNothing) {
  THELPLIST list;
  list.ADDLAST(Text("A").ref());
  alloc_switch::arm({GetParam()});
  list.ADDLAST(Text("B").ref());
  alloc_switch::disarm();
  // The blocks of "A" date from before arming and are not counted. When allocation 2 fails, the
  // node from allocation 1 already exists, so a result of 0 means ADDLAST gave it back.
  EXPECT_EQ(alloc_switch::live_blocks(), 0u);
  EXPECT_EQ(texts_of(list), std::vector<std::string>{"A"});
  list.DELALL();
}

INSTANTIATE_TEST_SUITE_P(NodeThenText, HelpListNoMemory, ::testing::Values(1L, 2L));

TEST(HelpList, DelallLeavesReusableEmptyList) {
  THELPLIST list;
  // DELALL must also cope with a list that never held anything.
  list.DELALL();
  EXPECT_EQ(list.PFIRST, nullptr);
  list.ADDLAST(Text("A").ref());
  list.ADDLAST(Text("B").ref());
  list.DELALL();
  EXPECT_EQ(list.PFIRST, nullptr);
  EXPECT_EQ(list.PLAST, nullptr);
  list.ADDLAST(Text("C").ref());
  EXPECT_EQ(texts_of(list), std::vector<std::string>{"C"});
  list.DELALL();
}

// --- TQUEUE: ADDQUEUE and MOVE -----------------------------------------------------------

// One step of a script: add `text`, or, when `move` is set, call MOVE(move) and expect `moved`.
struct Step {
  std::string text;
  int move = 0;
  int32_t moved = 0;
};
Step add(std::string text) { return Step{std::move(text)}; }
Step move(int index, int32_t result) { return Step{"", index, result}; }

std::string numbered_text(int i) { return std::string("T").append(std::to_string(i)); }

// Both ends are included and the numbers rise, so the text numbered `last` is the newest in the
// queue.
std::vector<Step> add_numbered(int first, int last) {
  std::vector<Step> out;
  for (int i = first; i <= last; ++i) out.push_back(add(numbered_text(i)));
  return out;
}

// Counts downwards because a queue is read newest first: numbered(11, 2) is T11 to T2, the ten
// texts left after adding T1 to T11.
std::vector<std::string> numbered(int from, int down_to) {
  std::vector<std::string> out;
  for (int i = from; i >= down_to; --i) out.push_back(numbered_text(i));
  return out;
}

// Joins step lists of any number into one. The fold over the comma operator runs from left to
// right, so the steps keep the order of the arguments.
template <typename... Parts>
std::vector<Step> script(Parts... parts) {
  std::vector<Step> out;
  (out.insert(out.end(), parts.begin(), parts.end()), ...);
  return out;
}

struct QueueCase {
  const char* name;
  friend void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }
  std::vector<Step> steps;
  std::vector<std::string> expected;  // newest first
};

class QueueScript : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueueScript, KeepsDistinctNewestFirst) {
  const QueueCase& c = GetParam();
  TQUEUE queue;
  for (const Step& step : c.steps) {
    if (step.move == 0) {
      queue.ADDQUEUE(Text(step.text).ref());
      continue;
    }
    // Comparing node addresses before and after shows that MOVE relinks the existing nodes.
    // Reordering by replacing nodes could give the right texts and still fail here.
    const auto before = nodes_of(queue);
    // Arming with no numbers makes nothing fail and just counts allocations, and disarm returns
    // that count.
    alloc_switch::arm({});
    EXPECT_EQ(queue.MOVE(step.move), step.moved) << "MOVE(" << step.move << ")";
    EXPECT_EQ(alloc_switch::disarm(), 0) << "MOVE must not allocate";
    EXPECT_EQ(nodes_of(queue), before) << "MOVE must keep every node";
  }
  EXPECT_EQ(texts_of(queue), c.expected);
  release(queue);
}

using V = std::vector<Step>;
// MOVE positions start at 1 with the newest entry. After T1 to T10 the tenth is T1, so MOVE(10)
// brings it to the front, while MOVE(1) returns 0 because that entry is there already. In
// "full_moves_then_drops" the queue holds T2 to T11; adding T2 again moves it to the front and
// keeps the count at 10, so T12 then pushes out T3, by now the oldest.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueScript,
    ::testing::Values(
        QueueCase{"newest_first", V{add("A"), add("B"), add("C")}, {"C", "B", "A"}},
        // An entry already there moves to the front
        QueueCase{"again_moves_front", V{add("A"), add("B"), add("C"), add("B")}, {"B", "C", "A"}},
        QueueCase{"again_oldest", V{add("A"), add("B"), add("C"), add("A")}, {"A", "C", "B"}},
        QueueCase{"again_in_front", V{add("A"), add("B"), add("C"), add("C")}, {"C", "B", "A"}},
        QueueCase{"letter_case_counts", V{add("a"), add("A")}, {"A", "a"}},
        QueueCase{"prefix_is_distinct", V{add("ab"), add("a"), add("abc")}, {"abc", "a", "ab"}},
        // Empty texts are never stored
        QueueCase{"empty", V{add("A"), add(""), add(std::string("\0B", 2)), add(kNull)}, {"A"}},
        // A zero byte ends the text, also for the comparison
        QueueCase{"zero_inside", V{add("ab"), add("x"), add(std::string("ab\0c", 4))}, {"ab", "x"}},
        // The cap of 10
        QueueCase{"eleven", add_numbered(1, 11), numbered(11, 2)},
        QueueCase{"twelve", add_numbered(1, 12), numbered(12, 3)},
        QueueCase{"full_again_drops_nothing",
                  script(add_numbered(2, 11), V{add("T5")}),
                  {"T5", "T11", "T10", "T9", "T8", "T7", "T6", "T4", "T3", "T2"}},
        QueueCase{"full_moves_then_drops",
                  script(add_numbered(2, 11), V{add("T2"), add("T12")}),
                  {"T12", "T2", "T11", "T10", "T9", "T8", "T7", "T6", "T5", "T4"}},
        // MOVE
        QueueCase{"move_last", V{add("A"), add("B"), add("C"), move(3, 1)}, {"A", "C", "B"}},
        QueueCase{"move_second", V{add("A"), add("B"), add("C"), move(2, 1)}, {"B", "C", "A"}},
        QueueCase{"move_tenth",
                  script(add_numbered(1, 10), V{move(10, 1)}),
                  {"T1", "T10", "T9", "T8", "T7", "T6", "T5", "T4", "T3", "T2"}},
        QueueCase{"move_out_of_range",
                  V{add("A"), add("B"), add("C"), move(1, 0), move(0, 0), move(-1, 0), move(4, 0)},
                  {"C", "B", "A"}},
        QueueCase{"move_one_entry", V{add("A"), move(2, 0)}, {"A"}},
        QueueCase{"move_empty", V{move(2, 0)}, {}}),
    CaseName());

class QueueNoMemory : public ::testing::TestWithParam<long> {};

TEST_P(QueueNoMemory, LeavesQueueUnchangedAndLeaksNothing) {
  TQUEUE queue;
  // Filling the queue to its cap of 10 means the next new text would normally push out T1. A
  // failed add must leave T1 in place, so the oldest entry may go only once the new one has its
  // memory.
  for (const Step& step : add_numbered(1, 10)) queue.ADDQUEUE(Text(step.text).ref());
  alloc_switch::arm({GetParam()});
  queue.ADDQUEUE(Text("new").ref());
  alloc_switch::disarm();
  // For the second parameter value the node is allocated before its text fails, so it has to be
  // released again.
  EXPECT_EQ(alloc_switch::live_blocks(), 0u);
  EXPECT_EQ(texts_of(queue), numbered(10, 1)) << "a full queue must not drop its oldest entry";
  release(queue);
}

INSTANTIATE_TEST_SUITE_P(NodeThenText, QueueNoMemory, ::testing::Values(1L, 2L));

TEST(Queue, StoredCopyIsExactlyTheText) {
  TQUEUE queue;
  // The length 9 covers "name", the zero byte and "tail", which puts bytes after the zero that
  // must not become part of the entry.
  Text text(std::string("name\0tail", 9));
  queue.ADDQUEUE(text.s);
  ASSERT_NE(queue.PFIRST, nullptr);
  EXPECT_NE(queue.PFIRST->PSZTEXT, text.s.PDATA) << "the queue keeps its own copy";
  EXPECT_STREQ(queue.PFIRST->PSZTEXT, "name");
  release(queue);
}

// --- TQUEUE: GETNAME ---------------------------------------------------------------------

struct NameCase {
  const char* name;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
  const char* path;
  // An empty string here stands for a result with null data, zero length and zero capacity, not
  // for an allocated empty text.
  std::string expected;
};

class QueueGetname : public ::testing::TestWithParam<NameCase> {};

TEST_P(QueueGetname, LastComponentAsNewByteString) {
  const NameCase& c = GetParam();
  TQUEUE queue;
  // A std::string must not be built from a null pointer, so the null case uses "" here and passes
  // nullptr to the call itself. The local copy also gives GETNAME a writable buffer.
  std::string path = c.path != nullptr ? c.path : "";
  TBYTESTRING got = queue.GETNAME(c.path != nullptr ? path.data() : nullptr);
  if (c.expected.empty()) {
    EXPECT_EQ(got.PDATA, nullptr);
    EXPECT_EQ(got.ILENGTH, 0);
    EXPECT_EQ(got.ICAPACITY, 0);
    // Nothing was allocated for an empty result, so there is nothing to free.
    return;
  }
  ASSERT_NE(got.PDATA, nullptr);
  // Builds the string from ILENGTH, so a wrong length is noticed even when the characters are
  // right.
  EXPECT_EQ(std::string(got.PDATA, static_cast<size_t>(got.ILENGTH)), c.expected);
  EXPECT_EQ(got.PDATA[got.ILENGTH], '\0');
  // The terminating zero is outside ILENGTH but inside ICAPACITY: "demo.txt" has length 8 and
  // needs a capacity of at least 9.
  EXPECT_GE(got.ICAPACITY, got.ILENGTH + 1);
  EXPECT_EQ(queue.ICOUNT, 0);
  // The result belongs to the caller, and the queue keeps no node for it.
  std::free(got.PDATA);
}

// The name is what follows the last forward slash. In "a/b\\c", where the doubled backslash is one
// character, the slash is at index 1 and "b\c" remains. A path without a forward slash gives an
// empty result and not the whole path.
INSTANTIATE_TEST_SUITE_P(Cases, QueueGetname,
                         ::testing::Values(NameCase{"path", "/usr/src/demo.txt", "demo.txt"},
                                           NameCase{"relative", "src/a.bas", "a.bas"},
                                           NameCase{"root_file", "/x", "x"},
                                           // Empty results
                                           NameCase{"trailing_slash", "dir/", ""},
                                           NameCase{"root", "/", ""},
                                           NameCase{"no_slash", "demo.txt", ""},
                                           NameCase{"empty", "", ""}, NameCase{"null", nullptr, ""},
                                           // Only the forward slash separates
                                           NameCase{"backslash", "C:\\dir\\demo.txt", ""},
                                           NameCase{"backslash_after_slash", "a/b\\c", "b\\c"}),
                         CaseName());

TEST(QueueGetname, NoMemoryGivesEmptyString) {
  TQUEUE queue;
  char path[] = "/a/b";
  // "/a/b" would normally give "b", so the empty result here comes from the failed allocation
  // alone.
  alloc_switch::arm({1});
  TBYTESTRING got = queue.GETNAME(path);
  alloc_switch::disarm();
  EXPECT_EQ(got.PDATA, nullptr);
  EXPECT_EQ(got.ILENGTH, 0);
  EXPECT_EQ(got.ICAPACITY, 0);
}

}  // namespace
