// The container members as the host reaches them: looked up by name in the built library and
// called on records laid out here, from the binary interface alone.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Field order and widths are the binary interface here, so they must match the library's own
// record. The capacity includes the byte for the closing zero: "first" has length 5 and capacity
// 6.
struct ByteString {
  char* data;
  int64_t length;
  int64_t capacity;
};
// Linked both ways; the first node's prev is null, which the test checks again after a deletion at
// the front.
struct PairNode {
  char* text1;
  char* text2;
  PairNode* next;
  PairNode* prev;
};
struct PairList {
  PairNode* first;
};
struct RangeNode {
  int32_t start;
  int32_t end;
  RangeNode* next;
};
struct RangeList {
  RangeNode* first;
  RangeNode* last;
  int32_t count;
};
struct HelpNode {
  char* text;
  HelpNode* next;
};
struct HelpList {
  HelpNode* first;
  HelpNode* last;
};
struct QueueNode {
  char* text;
  QueueNode* next;
};
struct Queue {
  int32_t count;
  QueueNode* first;
};

// Each member under the name the host links against, with its mangled form.
struct Member {
  const char* demangled;
  const char* mangled;
};
// A mangled name carries the class, the member and the parameter types, but not the return type of
// such a member. A changed result would therefore still resolve by name, and only the calls in the
// tests below can show it.
constexpr Member kMembers[] = {
    {"TLIST::COUNT()", "_ZN5TLIST5COUNTEv"},
    {"TLIST::GETNODE(int)", "_ZN5TLIST7GETNODEEi"},
    {"TLIST::INSERT(long, char*, char*)", "_ZN5TLIST6INSERTElPcS0_"},
    {"TLIST::DEL(long)", "_ZN5TLIST3DELEl"},
    {"TLIST::DELALL()", "_ZN5TLIST6DELALLEv"},
    {"TLIST::MOVE(int, int)", "_ZN5TLIST4MOVEEii"},
    {"TMULTICOMMENTSLINEPOSITIONS::DELALL()", "_ZN27TMULTICOMMENTSLINEPOSITIONS6DELALLEv"},
    {"TMULTICOMMENTSLINEPOSITIONS::ADDLAST(int, int)",
     "_ZN27TMULTICOMMENTSLINEPOSITIONS7ADDLASTEii"},
    {"TMULTICOMMENTSLINEPOSITIONS::ISIN(int)", "_ZN27TMULTICOMMENTSLINEPOSITIONS4ISINEi"},
    {"THELPLIST::DELALL()", "_ZN9THELPLIST6DELALLEv"},
    {"THELPLIST::ADDLAST(TBYTESTRING&)", "_ZN9THELPLIST7ADDLASTER11TBYTESTRING"},
    {"TQUEUE::ADDQUEUE(TBYTESTRING&)", "_ZN6TQUEUE8ADDQUEUEER11TBYTESTRING"},
    {"TQUEUE::MOVE(int)", "_ZN6TQUEUE4MOVEEi"},
    {"TQUEUE::GETNAME(char*)", "_ZN6TQUEUE7GETNAMEEPc"},
};

class ExportedMembers : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share a single loaded library.
  static void SetUpTestSuite() {
    const char* path = std::getenv("PLUGCC_LIBRARY");
    ASSERT_NE(path, nullptr) << "PLUGCC_LIBRARY names the built library";
    // Lazy binding: the toolkit functions stay unresolved, and nothing here calls them.
    library = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
  }

  // A member called as the host calls it: `this` as the first argument (after the hidden
  // result pointer of a returned record).
  template <typename Function>
  static Function member(const char* mangled) {
    void* address = dlsym(library, mangled);
    // EXPECT_NE, because the ASSERT macros work only in functions that return void.
    EXPECT_NE(address, nullptr) << mangled;
    return reinterpret_cast<Function>(address);
  }

  static void* library;
};
void* ExportedMembers::library = nullptr;

TEST_F(ExportedMembers, EveryNameResolves) {
  for (const Member& m : kMembers) {
    int status = -1;
    // With no buffer given, the demangler allocates the name itself, so it is freed below. On
    // failure the name is null, hence the fatal check of the status first.
    char* name = abi::__cxa_demangle(m.mangled, nullptr, nullptr, &status);
    ASSERT_EQ(status, 0) << m.mangled;
    EXPECT_STREQ(name, m.demangled);
    std::free(name);
    EXPECT_NE(dlsym(library, m.mangled), nullptr) << m.demangled;
  }
}

TEST_F(ExportedMembers, StringPairList) {
  auto count = member<int32_t (*)(PairList*)>("_ZN5TLIST5COUNTEv");
  auto getnode = member<PairNode* (*)(PairList*, int)>("_ZN5TLIST7GETNODEEi");
  auto insert = member<void (*)(PairList*, long, char*, char*)>("_ZN5TLIST6INSERTElPcS0_");
  auto del = member<int64_t (*)(PairList*, long)>("_ZN5TLIST3DELEl");
  auto delall = member<void (*)(PairList*)>("_ZN5TLIST6DELALLEv");
  auto move = member<int64_t (*)(PairList*, int, int)>("_ZN5TLIST4MOVEEii");

  PairList list{};
  // The texts are heap copies that the test never frees itself; DEL and DELALL are left to deal
  // with them.
  insert(&list, 0, strdup("A"), strdup("a"));
  insert(&list, 1, strdup("B"), nullptr);
  insert(&list, 2, strdup("C"), nullptr);
  EXPECT_EQ(count(&list), 3);
  PairNode* a = getnode(&list, 0);
  EXPECT_STREQ(a->text2, "a");
  // Moving index 0 to index 2 turns A, B, C into B, C, A. The same node must turn up at its new
  // place, so pointers to it stay valid, and its prev must follow the new order.
  EXPECT_EQ(move(&list, 0, 2), 0);
  EXPECT_EQ(getnode(&list, 2), a);
  EXPECT_EQ(a->prev, getnode(&list, 1));
  // An index past the end answers a pointer with all bits set, not null, so a caller that tests
  // only for null would miss it.
  EXPECT_EQ(getnode(&list, 3), reinterpret_cast<PairNode*>(~uintptr_t{0}));
  // Removes B, which the move had brought to the front, and leaves C as the first node.
  EXPECT_EQ(del(&list, 0), 0);
  EXPECT_STREQ(list.first->text1, "C");
  EXPECT_EQ(list.first->prev, nullptr);
  EXPECT_EQ(del(&list, 5), -1);
  delall(&list);
  EXPECT_EQ(list.first, nullptr);
}

TEST_F(ExportedMembers, LineRanges) {
  auto addlast =
      member<void (*)(RangeList*, int, int)>("_ZN27TMULTICOMMENTSLINEPOSITIONS7ADDLASTEii");
  auto isin = member<int32_t (*)(RangeList*, int)>("_ZN27TMULTICOMMENTSLINEPOSITIONS4ISINEi");
  auto delall = member<void (*)(RangeList*)>("_ZN27TMULTICOMMENTSLINEPOSITIONS6DELALLEv");

  RangeList list{};
  addlast(&list, 10, 12);
  addlast(&list, 5, 5);
  EXPECT_EQ(list.count, 2);
  // Ranges stay in the order they were added and are not sorted: 5 comes last although it is
  // smaller than 10.
  EXPECT_EQ(list.last->start, 5);
  EXPECT_EQ(isin(&list, 11), 1);
  // The range from 5 to 5 does not hold its own end, while 11 is found between 10 and 12 above.
  EXPECT_EQ(isin(&list, 5), 0);
  delall(&list);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.count, 0);
}

TEST_F(ExportedMembers, HelpList) {
  auto addlast = member<void (*)(HelpList*, ByteString&)>("_ZN9THELPLIST7ADDLASTER11TBYTESTRING");
  auto delall = member<void (*)(HelpList*)>("_ZN9THELPLIST6DELALLEv");

  HelpList list{};
  char bytes[] = "first";
  ByteString text{bytes, 5, 6};
  addlast(&list, text);
  // The same text again makes a second node; the list does not drop duplicates.
  addlast(&list, text);
  ASSERT_NE(list.first, nullptr);
  EXPECT_STREQ(list.first->text, "first");
  // The node must hold a copy of its own, as the caller's buffer may change or go away after the
  // call.
  EXPECT_NE(list.first->text, bytes);
  EXPECT_EQ(list.first->next, list.last);
  delall(&list);
  EXPECT_EQ(list.first, nullptr);
}

TEST_F(ExportedMembers, RecentItemsQueue) {
  auto addqueue = member<void (*)(Queue*, ByteString&)>("_ZN6TQUEUE8ADDQUEUEER11TBYTESTRING");
  auto move = member<int32_t (*)(Queue*, int)>("_ZN6TQUEUE4MOVEEi");
  auto getname = member<ByteString (*)(Queue*, char*)>("_ZN6TQUEUE7GETNAMEEPc");

  Queue queue{};
  char a[] = "A", b[] = "B";
  ByteString ta{a, 1, 2}, tb{b, 1, 2};
  addqueue(&queue, ta);
  addqueue(&queue, tb);
  EXPECT_EQ(queue.count, 2);
  // The newest entry goes to the front, so adding A and then B gives B, A.
  EXPECT_STREQ(queue.first->text, "B");
  // Positions count from 1 here, unlike the indices of TLIST: 2 names A, which moves to the front.
  EXPECT_EQ(move(&queue, 2), 1);
  EXPECT_STREQ(queue.first->text, "A");

  char path[] = "/usr/src/demo.txt";
  // The record is larger than two registers and comes back through the hidden result pointer. Its
  // data is the part after the last slash in a new block that the caller frees, with room for a
  // closing zero.
  ByteString name = getname(&queue, path);
  ASSERT_NE(name.data, nullptr);
  EXPECT_EQ(std::string(name.data, static_cast<size_t>(name.length)), "demo.txt");
  EXPECT_GE(name.capacity, name.length + 1);
  std::free(name.data);
  // A null path gives an empty record without a block, so there is nothing to free.
  ByteString none = getname(&queue, nullptr);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.length, 0);

  for (QueueNode* node = queue.first; node != nullptr;) {  // the class has no release
    // Read before the node is freed, since the link lies inside it.
    QueueNode* next = node->next;
    std::free(node->text);
    std::free(node);
    node = next;
  }
}

}  // namespace
