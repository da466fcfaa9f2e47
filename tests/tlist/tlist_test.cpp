// TLIST: positions, the PPREV chain after every change, and entries keeping their records.
#include "tlist/tlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "alloc_switch.h"
#include "case_name.h"

namespace {

// One entry per letter of `letters`; each text1 is the letter, each text2 its lower case.
struct Letters {
  // The list owns the texts of every entry it accepts, so they must come from malloc or strdup and
  // must not be freed again by the test.
  TLIST list{};

  explicit Letters(const std::string& letters) {
    for (char letter : letters) {
      // Adds the distance between the cases, so 'A' (65) becomes 'a' (97). This works for the
      // letters A to Z only.
      const char lower[] = {static_cast<char>(letter + ('a' - 'A')), '\0'};
      // An index past the end appends, so 1000 keeps the order of the letters as long as a test
      // uses fewer entries. strdup is needed because the list takes the pointers over, while the
      // temporary string and `lower` are gone after this step.
      list.INSERT(1000, strdup(std::string(1, letter).c_str()), strdup(lower));
    }
  }
  // Also runs after tests that have already called DELALL, so a repeated call must do nothing.
  ~Letters() { list.DELALL(); }

  // The letters along PNEXT, after checking that PPREV walks the same entries backwards.
  std::string walk() const {
    std::string forward;
    const NODETLIST* last = nullptr;
    for (const NODETLIST* node = list.PFIRST; node != nullptr; node = node->PNEXT) {
      // A null text is shown as "-", so an entry without text1 still takes up one place in the
      // result.
      forward += node->PSZTEXT1 != nullptr ? node->PSZTEXT1 : "-";
      last = node;
    }
    std::string backward;
    for (const NODETLIST* node = last; node != nullptr; node = node->PPREV) {
      // Inserting at the front turns the backward walk round, so both strings must match. If the
      // middle entry of ABC lost its PPREV, this walk would give only "BC".
      backward.insert(0, node->PSZTEXT1 != nullptr ? node->PSZTEXT1 : "-");
      if (node->PPREV == nullptr) {
        // The walk must end at the head of the list. An entry with a null PPREV anywhere else
        // would cut the chain.
        EXPECT_EQ(node, list.PFIRST) << "PPREV chain ends early";
      }
    }
    EXPECT_EQ(backward, forward) << "PPREV chain";
    return forward;
  }

  // Maps each letter to the address of its node. The letters must differ, since a repeated one
  // would replace the earlier address, and text1 must not be null, since a std::string key is made
  // from it.
  std::map<std::string, const NODETLIST*> records() const {
    std::map<std::string, const NODETLIST*> out;
    for (const NODETLIST* node = list.PFIRST; node != nullptr; node = node->PNEXT) {
      out[node->PSZTEXT1] = node;
    }
    return out;
  }
};

// GETNODE reports a miss with this pointer, which has all bits set, and not with null. A null
// check does not catch it, so compare with this value before using a result.
NODETLIST* const kNone = reinterpret_cast<NODETLIST*>(~uintptr_t{0});

// --- INSERT ------------------------------------------------------------------------------

struct InsertCase {
  const char* name;
  friend void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }
  std::string start;
  long index;
  std::string expected;
  bool taken;  // whether the list took the texts over
};

class TlistInsert : public ::testing::TestWithParam<InsertCase> {};

TEST_P(TlistInsert, LinksAtPosition) {
  const InsertCase& c = GetParam();
  // The destructor of Letters releases "X" when the list took it over, which is why the test frees
  // the texts only when it did not.
  Letters l(c.start);
  char* text1 = strdup("X");
  char* text2 = strdup("x");
  l.list.INSERT(c.index, text1, text2);
  EXPECT_EQ(l.walk(), c.expected);
  if (!c.taken) {  // still the caller's: releasing them here must be the only release
    std::free(text1);
    std::free(text2);
  }
}

// 1L << 40 has 32 zero low bits, so an index cut to 32 bits would become 0 and give XABC. ABCX
// shows that the full width is compared. A negative index is not clamped to the front: the list
// stays as it was and the texts remain with the caller.
INSTANTIATE_TEST_SUITE_P(Cases, TlistInsert,
                         ::testing::Values(
                             // Empty list: the index is not looked at
                             InsertCase{"empty_at_5", "", 5, "X", true},
                             InsertCase{"empty_at_minus_3", "", -3, "X", true},
                             // Each position class on A B C
                             InsertCase{"front", "ABC", 0, "XABC", true},
                             InsertCase{"second", "ABC", 1, "AXBC", true},
                             InsertCase{"before_last", "ABC", 2, "ABXC", true},
                             InsertCase{"at_count", "ABC", 3, "ABCX", true},
                             InsertCase{"past_count", "ABC", 100, "ABCX", true},
                             InsertCase{"past_32_bits", "ABC", 1L << 40, "ABCX", true},
                             InsertCase{"one_entry_front", "A", 0, "XA", true},
                             InsertCase{"one_entry_end", "A", 1, "AX", true},
                             // A negative index matches nothing
                             InsertCase{"negative", "ABC", -1, "ABC", false},
                             InsertCase{"most_negative", "A", INT64_MIN, "A", false}),
                         CaseName());

TEST(TlistInsertFailure, NoMemoryLeavesListAndTexts) {
  Letters l("AB");
  char* text1 = strdup("X");
  // Armed after the entries and text1 exist, so the failing allocation is the one INSERT makes for
  // its node.
  alloc_switch::arm({1});
  l.list.INSERT(1, text1, nullptr);
  alloc_switch::disarm();
  EXPECT_EQ(l.walk(), "AB");
  std::free(text1);  // not taken over
}

TEST(TlistInsert, StoresPointersWithoutCopying) {
  TLIST list{};
  char* text1 = strdup("one");
  list.INSERT(0, text1, nullptr);
  ASSERT_NE(list.PFIRST, nullptr);
  // Compares addresses and not characters, because the list must hold the very block it was given
  // and later free it.
  EXPECT_EQ(list.PFIRST->PSZTEXT1, text1);
  EXPECT_EQ(list.PFIRST->PSZTEXT2, nullptr);
  list.DELALL();
}

// --- DEL ---------------------------------------------------------------------------------

struct DelCase {
  const char* name;
  friend void PrintTo(const DelCase& c, std::ostream* os) { *os << c.name; }
  std::string start;
  long index;
  // 0 when an entry was removed, -1 when the index matched none.
  int64_t result;
  std::string expected;
};

class TlistDel : public ::testing::TestWithParam<DelCase> {};

TEST_P(TlistDel, UnlinksAndReleases) {
  const DelCase& c = GetParam();
  Letters l(c.start);
  EXPECT_EQ(l.list.DEL(c.index), c.result);
  EXPECT_EQ(l.walk(), c.expected);
  // Each entry is one letter, so the length of the expected string is also the expected count.
  EXPECT_EQ(l.list.COUNT(), static_cast<int32_t>(c.expected.size()));
  if (c.expected.empty()) {
    EXPECT_EQ(l.list.PFIRST, nullptr);
  }
}

// 1L << 32 cut to 32 bits would be 0 and remove A, so the result -1 shows that the index is
// compared in full. Removing index 1 of ABC has to join A and C in both directions, which walk()
// checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlistDel,
    ::testing::Values(DelCase{"first", "ABC", 0, 0, "BC"}, DelCase{"inside", "ABC", 1, 0, "AC"},
                      DelCase{"last", "ABC", 2, 0, "AB"}, DelCase{"only", "A", 0, 0, ""},
                      // Nothing there
                      DelCase{"at_count", "ABC", 3, -1, "ABC"},
                      DelCase{"negative", "ABC", -1, -1, "ABC"}, DelCase{"empty", "", 0, -1, ""},
                      DelCase{"past_32_bits", "ABC", 1L << 32, -1, "ABC"}),
    CaseName());

// --- MOVE --------------------------------------------------------------------------------

struct MoveCase {
  const char* name;
  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
  std::string start;
  int from;
  int to;
  int64_t result;
  std::string expected;
};

class TlistMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TlistMove, RelinksKeepingRecords) {
  const MoveCase& c = GetParam();
  Letters l(c.start);
  const auto before = l.records();
  // Fetched before the move to identify the entry later. For an index that is out of range this is
  // the miss value, which is harmless because it is compared only when the move succeeds.
  NODETLIST* moving = c.start.empty() ? nullptr : l.list.GETNODE(c.from);
  alloc_switch::arm({});
  EXPECT_EQ(l.list.MOVE(c.from, c.to), c.result);
  EXPECT_EQ(alloc_switch::disarm(), 0) << "MOVE must not allocate";
  EXPECT_EQ(l.walk(), c.expected);
  // Swapping the texts between nodes would give the right letters but fail here, since each letter
  // must stay in its own node. Pointers held to an entry therefore remain correct after a move.
  EXPECT_EQ(l.records(), before) << "an entry changed its record";
  if (c.result == 0) {
    // `to` is the position the entry has after the move, not a gap counted before it was taken
    // out.
    EXPECT_EQ(l.list.GETNODE(c.to), moving);
  }
}

// For "inside_forward", taking B from index 1 of ABCDE leaves ACDE, and putting it at index 3
// gives ACDBE. The valid positions are 0 to 4, so 5 is refused with -1 where INSERT would append.
// Moving an entry to its own place also returns -1, so -1 means that nothing changed and not
// necessarily that an index was bad.
INSTANTIATE_TEST_SUITE_P(Cases, TlistMove,
                         ::testing::Values(
                             // The relinking cases: last/first/inside as moving entry and as target
                             MoveCase{"last_to_first", "ABCDE", 4, 0, 0, "EABCD"},
                             MoveCase{"first_to_last", "ABCDE", 0, 4, 0, "BCDEA"},
                             MoveCase{"last_to_inside", "ABCDE", 4, 2, 0, "ABECD"},
                             MoveCase{"first_to_inside", "ABCDE", 0, 2, 0, "BCADE"},
                             MoveCase{"inside_to_last", "ABCDE", 2, 4, 0, "ABDEC"},
                             MoveCase{"inside_to_first", "ABCDE", 2, 0, 0, "CABDE"},
                             MoveCase{"inside_forward", "ABCDE", 1, 3, 0, "ACDBE"},
                             MoveCase{"inside_backward", "ABCDE", 3, 1, 0, "ADBCE"},
                             MoveCase{"neighbours_forward", "ABCDE", 1, 2, 0, "ACBDE"},
                             MoveCase{"neighbours_backward", "ABCDE", 2, 1, 0, "ACBDE"},
                             MoveCase{"two_forward", "AB", 0, 1, 0, "BA"},
                             MoveCase{"two_backward", "AB", 1, 0, 0, "BA"},
                             // Nothing done
                             MoveCase{"same", "ABCDE", 2, 2, -1, "ABCDE"},
                             MoveCase{"to_count", "ABCDE", 0, 5, -1, "ABCDE"},
                             MoveCase{"from_count", "ABCDE", 5, 0, -1, "ABCDE"},
                             MoveCase{"negative_to", "ABCDE", 1, -1, -1, "ABCDE"},
                             MoveCase{"negative_from", "ABCDE", -1, 1, -1, "ABCDE"},
                             MoveCase{"empty", "", 0, 1, -1, ""}),
                         CaseName());

// --- COUNT, GETNODE, DELALL --------------------------------------------------------------

TEST(TlistGetnode, PositionsAndMisses) {
  Letters empty("");
  EXPECT_EQ(empty.list.COUNT(), 0);
  EXPECT_EQ(empty.list.GETNODE(0), kNone);

  Letters l("ABC");
  EXPECT_EQ(l.list.COUNT(), 3);
  EXPECT_STREQ(l.list.GETNODE(0)->PSZTEXT1, "A");
  EXPECT_STREQ(l.list.GETNODE(2)->PSZTEXT1, "C");
  EXPECT_STREQ(l.list.GETNODE(2)->PSZTEXT2, "c");
  // The count itself is already a miss: three entries have the positions 0 to 2.
  EXPECT_EQ(l.list.GETNODE(3), kNone);
  EXPECT_EQ(l.list.GETNODE(-1), kNone);
}

TEST(TlistDelall, LeavesReusableEmptyList) {
  Letters l("ABC");
  l.list.DELALL();
  EXPECT_EQ(l.list.PFIRST, nullptr);
  EXPECT_EQ(l.list.COUNT(), 0);
  // Index 7 is accepted because the list is empty again, and the null second text must be
  // tolerated by the DELALL that follows.
  l.list.INSERT(7, strdup("Z"), nullptr);
  EXPECT_EQ(l.walk(), "Z");
  l.list.DELALL();
  l.list.DELALL();  // on an empty list: nothing to do
  EXPECT_EQ(l.list.PFIRST, nullptr);
}

}  // namespace
