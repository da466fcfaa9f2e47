// The toolkit stand-in holds to the real toolkit's behaviour that the frame tests rely on:
// a stand-in kinder than the toolkit would let a faulty plug-in pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "control_cases.h"
#include "in_pieces.h"
#include "toolkit_standin.h"

namespace {

class Standin : public ::testing::Test {
 protected:
  void SetUp() override { standin::reset(); }
  void TearDown() override { standin::reset(); }
};

TEST_F(Standin, NullAndUnknownHandlesAreHarmless) {
  EXPECT_EQ(IupGetParent(nullptr), nullptr);
  EXPECT_EQ(IupGetChild(nullptr, 0), nullptr);
  EXPECT_EQ(IupGetChildCount(nullptr), -1);
  EXPECT_EQ(IupGetAttribute(nullptr, "TITLE"), nullptr);
  EXPECT_EQ(IupConfigGetVariableStr(nullptr, "g", "k"), nullptr);
  EXPECT_EQ(IupAppend(nullptr, nullptr), nullptr);
  EXPECT_EQ(IupMap(nullptr), IUP_ERROR);
  IupSetAttribute(nullptr, "TITLE", "x");
  IupSetStrf(nullptr, "SELECTIONPOS", "%d:%d", 0, 1);
  int not_an_element = 0;
  // A pointer that is not null but belongs to no element gets the same answer as null.
  EXPECT_EQ(IupGetChildCount(reinterpret_cast<Ihandle*>(&not_an_element)), -1);
  // Calls on bad handles are recorded as well: seven up to IupMap, the two setters, then the last
  // IupGetChildCount.
  EXPECT_EQ(standin::calls().size(), 10u);
}

TEST_F(Standin, ChildrenEndAtTheLastAndTheMenuBarHangsFromItsDialog) {
  Ihandle* bar = standin::create("menu");
  Ihandle* entry = standin::create("submenu");
  Ihandle* menu = standin::create("menu");
  ASSERT_TRUE(standin::add(bar, entry));
  ASSERT_TRUE(standin::add(entry, menu));
  EXPECT_FALSE(standin::add(entry, standin::create("menu")));  // a submenu opens one menu
  EXPECT_EQ(IupGetChild(entry, 0), menu);
  EXPECT_EQ(IupGetChild(entry, 1), nullptr);
  EXPECT_EQ(IupGetChild(entry, -1), nullptr);
  // A menu bar has no parent until show() hangs it from a dialog; the last check then climbs menu,
  // entry, bar, dialog.
  EXPECT_EQ(IupGetParent(bar), nullptr);
  Ihandle* dialog = standin::create("dialog");
  standin::show(dialog, bar);
  EXPECT_EQ(IupGetParent(bar), dialog);
  EXPECT_EQ(IupGetParent(IupGetParent(IupGetParent(menu))), dialog);
}

// A pointer from IupGetAttribute is good only until the next toolkit call ends. Overwriting the
// text, here four characters with four '#', makes a caller that kept the pointer too long fail
// visibly.
TEST_F(Standin, ReturnedTextIsSpoiledWhenTheNextCallEnds) {
  Ihandle* item = standin::create("item");
  standin::set(item, "TITLE", "Open");
  const char* title = IupGetAttribute(item, "TITLE");
  ASSERT_STREQ(title, "Open");
  // Any toolkit call would do here; its answer is not used.
  IupGetChildCount(item);
  EXPECT_STREQ(title, "####");
  // A returned text passed straight on is still whole inside that next call.
  Ihandle* copy = IupItem(IupGetAttribute(item, "TITLE"), nullptr);
  EXPECT_EQ(standin::get(copy, "TITLE"), "Open");
}

// A long one is not written over but closed: whoever holds on to it faults.
TEST_F(Standin, ALongReturnedTextCannotBeReadOnceSpoiled) {
  const int size = 3 << 20;
  Ihandle* ed = standin::create_editor(std::string(static_cast<size_t>(size), 'x'));
  IupSetStrf(ed, "SELECTIONPOS", "%d:%d", 0, size);
  const char* text = IupGetAttribute(ed, "SELECTEDTEXT");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text[size - 1], 'x');
  IupGetInt(ed, "COUNT");
  EXPECT_DEATH(
      {
        const volatile char* at = text;
        std::printf("%c\n", at[0]);
      },
      "");
}

TEST_F(Standin, FormattedValuesReadAsPrintfWritesThem) {
  Ihandle* item = standin::create("item");
  const std::string long_text(100, 'x');
  const auto title = [&] { return standin::get(item, "TITLE").value_or("<none>"); };
  IupSetStrf(item, "TITLE", "%d,%d", -12, 2147483647);
  EXPECT_EQ(title(), "-12,2147483647");
  IupSetStrf(item, "TITLE", "%lld:%zu|%u", -9000000000LL, size_t{18}, 4294967295u);
  EXPECT_EQ(title(), "-9000000000:18|4294967295");
  IupSetStrf(item, "TITLE", "%5d%%%s", 7, "s");  // widths and texts: as printf has them
  EXPECT_EQ(title(), "    7%s");
  IupSetStrf(item, "TITLE", "%s%d", long_text.c_str(), 1);  // longer than a line
  EXPECT_EQ(title(), long_text + "1");
  IupSetStrf(item, "TITLE", "%d%d%d%d%d%d%d", 1234567890, 1234567890, 1234567890, 1234567890,
             1234567890, 1234567890, 1234567890);
  EXPECT_EQ(title(), "1234567890123456789012345678901234567890123456789012345678901234567890");
}

TEST_F(Standin, MappingNeedsAShownParent) {
  Ihandle* bar = standin::create("menu");
  standin::show(standin::create("dialog"), bar);
  Ihandle* item = IupItem("x", nullptr);
  // The item has no parent yet, so it cannot be mapped.
  EXPECT_EQ(IupMap(item), IUP_ERROR);
  Ihandle* menu = IupMenu(item, nullptr);
  Ihandle* submenu = IupSubmenu("s", menu);
  ASSERT_EQ(IupAppend(bar, submenu), bar);
  EXPECT_EQ(IupAppend(bar, submenu), nullptr);  // it has a parent already
  EXPECT_EQ(IupMap(submenu), IUP_NOERROR);
  // Only the submenu was passed to IupMap, yet the item two levels below it is mapped too.
  EXPECT_TRUE(standin::is_mapped(item));
}

// Starts from ten digits, so each character of the text is its own offset and an expected
// selection can be read straight off its positions.
class Editor : public Standin {
 protected:
  void SetUp() override {
    Standin::SetUp();
    ed_ = standin::create_editor("0123456789");
  }
  // Copies the text at once, before a later call can spoil it, and turns null into a marker, so
  // that no selection differs from an empty text.
  std::string selected() {
    const char* text = IupGetAttribute(ed_, "SELECTEDTEXT");
    return text != nullptr ? text : "<null>";
  }
  Ihandle* ed_ = nullptr;
};

TEST_F(Editor, SelectionIsNormalisedAndClamped) {
  EXPECT_EQ(selected(), "<null>");
  EXPECT_EQ(IupGetAttribute(ed_, "SELECTIONPOS"), nullptr);
  IupSetStrf(ed_, "SELECTIONPOS", "%d:%d", 7, 2);
  // The ends come back in ascending order and the second is exclusive: 2:7 covers offsets 2 to 6.
  EXPECT_STREQ(IupGetAttribute(ed_, "SELECTIONPOS"), "2:7");
  EXPECT_EQ(selected(), "23456");
  // Ends outside the text are pulled in to 0 and 10, which selects everything.
  IupSetAttribute(ed_, "SELECTIONPOS", "-4:99");
  EXPECT_EQ(selected(), "0123456789");
  // Equal ends clear the selection.
  IupSetAttribute(ed_, "SELECTIONPOS", "3:3");
  EXPECT_EQ(selected(), "<null>");
  EXPECT_EQ(IupGetInt(ed_, "COUNT"), 10);
}

TEST_F(Editor, WritingTheSelectionReplacesItOnly) {
  IupSetAttribute(ed_, "SELECTEDTEXT", "x");  // nothing selected: nothing happens
  EXPECT_EQ(standin::text(ed_), "0123456789");
  standin::select(ed_, 2, 5);
  IupSetAttribute(ed_, "SELECTEDTEXT", nullptr);  // null: nothing happens either
  EXPECT_EQ(standin::text(ed_), "0123456789");
  IupSetAttribute(ed_, "SELECTEDTEXT", "ab");
  EXPECT_EQ(standin::text(ed_), "01ab56789");
  // The caret lands behind the inserted text: start 2 plus its 2 bytes.
  EXPECT_EQ(standin::caret(ed_), 4u);
  EXPECT_EQ(standin::selection(ed_), std::nullopt);
  standin::select(ed_, 0, 2);
  // An empty string deletes the selected bytes, unlike null, which leaves them alone.
  IupSetAttribute(ed_, "SELECTEDTEXT", "");
  EXPECT_EQ(standin::text(ed_), "ab56789");
}

TEST_F(Editor, ZeroBytesAreHandedOutAsSpaces) {
  // The explicit length 3 is needed, since a plain literal would end at the zero byte.
  standin::load(ed_, std::string("a\0b", 3));
  standin::select(ed_, 0, 3);
  // The attribute is a C string, which a zero byte would cut off after "a"; the space keeps the
  // length at 3.
  EXPECT_EQ(selected(), "a b");
}

TEST_F(Editor, UndoGroupsMakeOneStepAndEmptyGroupsNone) {
  IupSetAttribute(ed_, "UNDOACTION", "BEGIN");
  IupSetAttribute(ed_, "UNDOACTION", "END");
  EXPECT_EQ(standin::undo_steps(ed_), 0u);
  IupSetAttribute(ed_, "UNDOACTION", "BEGIN");
  IupSetAttribute(ed_, "UNDOACTION", "BEGIN");  // nested: the outer pair counts
  standin::select(ed_, 0, 1);
  IupSetAttribute(ed_, "SELECTEDTEXT", "a");
  // This END closes only the inner group, so the write of "b" still joins the same step.
  IupSetAttribute(ed_, "UNDOACTION", "END");
  standin::select(ed_, 1, 2);
  IupSetAttribute(ed_, "SELECTEDTEXT", "b");
  IupSetAttribute(ed_, "UNDOACTION", "END");
  EXPECT_EQ(standin::text(ed_), "ab23456789");
  EXPECT_EQ(standin::undo_steps(ed_), 1u);
  standin::select(ed_, 9, 10);
  IupSetAttribute(ed_, "SELECTEDTEXT", "z");  // outside a group: a step of its own
  EXPECT_EQ(standin::undo_steps(ed_), 2u);
  // The first undo takes back "z" alone, the second both "a" and "b" together, and a third finds
  // nothing left.
  ASSERT_TRUE(standin::undo(ed_));
  ASSERT_TRUE(standin::undo(ed_));
  EXPECT_EQ(standin::text(ed_), "0123456789");
  EXPECT_FALSE(standin::undo(ed_));
}

TEST_F(Editor, FocusKeepsTheSelectionAndOtherAttributesAreText) {
  standin::select(ed_, 1, 3);
  // IupSetFocus returns the element that had the focus before, and after the reset there was none.
  EXPECT_EQ(IupSetFocus(ed_), nullptr);
  EXPECT_EQ(standin::focus(), ed_);
  EXPECT_EQ(selected(), "12");
  IupSetAttribute(ed_, "ISCHANGES", "YES");
  EXPECT_STREQ(IupGetAttribute(ed_, "ISCHANGES"), "YES");
  // IupGetInt reads the text YES as 1.
  EXPECT_EQ(IupGetInt(ed_, "ISCHANGES"), 1);
}

// The editor's lines and markers, kept up to date through its split vectors and the step it
// holds back, against a model that counts the lines afresh after every edit and moves the
// markers by the control's rules: a line that goes gives its markers to the line where the
// edit starts, and new lines at a line's start push that line's markers down.
class LineModel {
 public:
  explicit LineModel(std::string text) : text_(std::move(text)), markers_(starts().size()) {}
  const std::string& text() const { return text_; }
  std::vector<size_t> starts() const {
    std::vector<size_t> out{0};
    for (size_t p = 1; p <= text_.size(); ++p) {
      const char before = text_[p - 1];
      if (before == '\n' || (before == '\r' && (p == text_.size() || text_[p] != '\n'))) {
        out.push_back(p);
      }
    }
    return out;
  }
  static size_t line_of(const std::vector<size_t>& starts, size_t pos) {
    size_t line = 0;
    while (line + 1 < starts.size() && starts[line + 1] <= pos) ++line;
    return line;
  }
  uint32_t markers(size_t line) const { return markers_[line]; }
  void add_marker(size_t line, int marker) { markers_[line] |= uint32_t{1} << marker; }
  void erase(size_t at, size_t len) {
    if (len == 0) return;
    if (at == 0 && len == text_.size()) {
      text_.clear();
      markers_.assign(1, 0);
      return;
    }
    const size_t before = starts().size();
    text_.erase(at, len);
    const std::vector<size_t> now = starts();
    const size_t into = line_of(now, at);
    for (size_t i = 1; i <= before - now.size(); ++i) markers_[into] |= markers_[into + i];
    markers_.erase(markers_.begin() + static_cast<std::ptrdiff_t>(into + 1),
                   markers_.begin() + static_cast<std::ptrdiff_t>(into + 1 + before - now.size()));
  }
  void insert(size_t at, const std::string& bytes) {
    const std::vector<size_t> before = starts();
    const size_t line = line_of(before, at);
    text_.insert(at, bytes);
    const size_t added = starts().size() - before.size();
    const size_t slot = before[line] == at ? line : line + 1;
    markers_.insert(markers_.begin() + static_cast<std::ptrdiff_t>(slot), added, 0);
  }

 private:
  std::string text_;
  std::vector<uint32_t> markers_;
};

TEST_F(Standin, LinesAndMarkersFollowEveryEditAsACountAfreshSaysTheyShould) {
  std::mt19937 random(24);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const auto bytes = [&](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "ab\n\r\r\n"[pick(6)];
    return out;
  };
  for (int round = 0; round < 100; ++round) {
    LineModel model(bytes(pick(120)));
    Ihandle* ed = standin::create_editor(model.text());
    for (int step = 0; step < 60; ++step) {
      const size_t size = model.text().size();
      const size_t at = pick(size + 1);
      const size_t len = pick(size - at + 1);
      switch (pick(4)) {
        case 0: {
          const size_t line = pick(model.starts().size());
          const int marker = static_cast<int>(pick(32));
          IupSetStrf(ed, ("MARKERADD" + std::to_string(line)).c_str(), "%d", marker);
          model.add_marker(line, marker);
          break;
        }
        case 1:
          IupSetStrf(ed, "DELETERANGE", "%zu,%zu", at, len);
          if (len > 0) model.erase(at, len);
          break;
        default: {  // a selection replaced: its deletion, then its insertion
          const std::string with = bytes(pick(12));
          standin::select(ed, static_cast<long>(at), static_cast<long>(at + len));
          IupSetAttribute(ed, "SELECTEDTEXT", with.c_str());
          if (len == 0) break;  // nothing selected: nothing replaced
          model.erase(at, len);
          model.insert(at, with);
          break;
        }
      }
      ASSERT_EQ(standin::text(ed), model.text()) << "round " << round << " step " << step;
      const std::vector<size_t> starts = model.starts();
      ASSERT_EQ(IupGetInt(ed, "LINECOUNT"), static_cast<int>(starts.size()));
      for (size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(standin::markers(ed, static_cast<long>(line)), model.markers(line))
            << "round " << round << " step " << step << " line " << line;
      }
      const size_t pos = pick(model.text().size() + 1);
      IupSetStrf(ed, "CARETPOS", "%zu", pos);
      const size_t line = LineModel::line_of(starts, pos);
      ASSERT_STREQ(IupGetAttribute(ed, "CARET"),
                   (std::to_string(line) + "," + std::to_string(pos - starts[line])).c_str());
    }
  }
}

// A position pair is two decimal numbers, each after any blanks and with a sign if any; the
// rest of what could be written is ignored, a number too long for a position too.
TEST_F(Standin, DeletedRangesAreReadAsDecimalNumbers) {
  const struct {
    const char* value;
    int count_after;
  } cases[] = {{"2,3", 7},     {" 2,\t3", 7},  {"+2,+3", 7},  {"-0,3", 7},
               {"2,3 ", 10},   {"2 ,3", 10},   {"2,3x", 10},  {"+-2,3", 10},
               {"2,", 10},     {",3", 10},     {"99999999999999999999,1", 10},
               {"9223372036854775807,1", 10}, {"0,-9223372036854775808", 10}};
  for (const auto& c : cases) {
    Ihandle* ed = standin::create_editor("0123456789");
    IupSetAttribute(ed, "DELETERANGE", c.value);
    EXPECT_EQ(IupGetInt(ed, "COUNT"), c.count_after) << c.value;
  }
}

// The pieces a long text is cut into cover it once, in order, no more of them than there
// is room for, each starting on a word, whatever its length.
TEST(StandinPieces, CoverTheTextOnceInWholeWords) {
  for (const size_t n : {size_t{0}, size_t{1}, size_t{511} << 10, size_t{512} << 10,
                         (size_t{512} << 10) + 7, size_t{8} << 20, (size_t{8} << 20) + 1,
                         (size_t{8} << 20) + 63, (size_t{8} << 20) - 1, size_t{3000001},
                         size_t{64} << 20}) {
    const standin::Pieces pieces = standin::pieces_of(n);
    ASSERT_GE(pieces.count, 1u) << n;
    ASSERT_LE(pieces.count, standin::kMostPieces) << n;
    size_t at = 0;
    for (size_t k = 0; k < pieces.count; ++k) {
      ASSERT_EQ(pieces[k].begin, at) << n << " piece " << k;
      ASSERT_EQ(pieces[k].begin % 64, 0u) << n << " piece " << k;
      ASSERT_TRUE(pieces[k].end > at || n == 0) << n << " piece " << k;
      at = pieces[k].end;
    }
    EXPECT_EQ(at, n);
  }
}

// The threads kept for the pieces run each piece of every round once, and all of them
// before the round returns, whether a round needs more of them than any before, fewer, or
// none; two callers at once each get all their pieces run (one of them on its own thread).
TEST(StandinPieces, EachRoundRunsEveryPieceOnce) {
  const auto rounds = [](const std::vector<size_t>& counts) {
    for (const size_t count : counts) {
      std::vector<std::atomic<int>> runs(count);
      standin::for_each_piece(count, [&](size_t k) { runs[k]++; });
      for (size_t k = 0; k < count; ++k) ASSERT_EQ(runs[k].load(), 1) << count << " piece " << k;
    }
  };
  rounds({2, 8, 3, 1, 8, 5, 2, 8, 8});
  std::vector<size_t> many(200);
  for (size_t i = 0; i < many.size(); ++i) many[i] = 2 + i % 7;
  std::thread other(rounds, many);
  rounds(many);
  other.join();
}

// A deletion formatted with IupSetStrf deletes what the text it formats would, whether the
// calls are logged or not (unlogged, its numbers are not written out and read back).
TEST_F(Standin, FormattedDeletionsDeleteWhatTheirTextSays) {
  const auto count_after = [](bool logged, auto... format_and_values) {
    standin::reset();
    standin::log_calls(logged);
    Ihandle* ed = standin::create_editor("0123456789");
    IupSetStrf(ed, "DELETERANGE", format_and_values...);
    return IupGetInt(ed, "COUNT");
  };
  for (const bool logged : {true, false}) {
    EXPECT_EQ(count_after(logged, "%d,%d", 2, 3), 7) << logged;
    EXPECT_EQ(count_after(logged, "%zu,%zu", size_t{2}, size_t{3}), 7) << logged;
    EXPECT_EQ(count_after(logged, "%lld,%ld", 2LL, 3L), 7) << logged;
    EXPECT_EQ(count_after(logged, "%d, %d", 2, 3), 7) << logged;  // a blank: read as text
    EXPECT_EQ(count_after(logged, "%d:%d", 2, 3), 10) << logged;
    EXPECT_EQ(count_after(logged, "%d,%d,", 2, 3), 10) << logged;
    EXPECT_EQ(count_after(logged, "%d,%d", -1, 3), 10) << logged;
    EXPECT_EQ(count_after(logged, "%zu,%zu", size_t{1} << 63, size_t{3}), 10) << logged;
    EXPECT_EQ(count_after(logged, "%u,%u", 9u, 1u), 9) << logged;
  }
  EXPECT_EQ(standin::count("IupSetStrf"), 0u);  // the last ones unlogged
}

// A text of megabytes is loaded, handed out, inserted and kept for undo in pieces on
// threads: a CR ending one piece and its LF starting the next, and a zero byte at a piece's
// edge, read as in a short text.
TEST_F(Standin, LongTextsReadAsShortOnesDo) {
  std::mt19937 random(7);
  std::string text(size_t{3} << 20, 'x');
  for (char& c : text) c = "ab\n\r\r\n x"[random() % 8];
  for (size_t edge = size_t{256} << 10; edge < text.size(); edge += size_t{128} << 10) {
    text[edge - 1] = '\r';  // wherever the pieces are cut, some cut a CRLF in two
    text[edge] = '\n';
    text[edge + 64] = '\0';
  }
  const LineModel model(text);
  const std::vector<size_t> starts = model.starts();
  Ihandle* ed = standin::create_editor(text);
  ASSERT_EQ(IupGetInt(ed, "LINECOUNT"), static_cast<int>(starts.size()));
  const auto caret_at = [&](size_t pos) {
    IupSetStrf(ed, "CARETPOS", "%zu", pos);
    return std::string(IupGetAttribute(ed, "CARET"));
  };
  for (size_t line = 0; line < starts.size(); line += 997) {
    ASSERT_EQ(caret_at(starts[line]), std::to_string(line) + ",0");
  }

  IupSetStrf(ed, "SELECTIONPOS", "%d:%zu", 0, text.size());
  std::string spaced = text;
  for (char& c : spaced) c = c == '\0' ? ' ' : c;
  const char* selected = IupGetAttribute(ed, "SELECTEDTEXT");
  ASSERT_NE(selected, nullptr);
  EXPECT_TRUE(std::string(selected) == spaced);

  // The text replaced by itself, shifted by a byte (so that the pieces' seams fall
  // elsewhere), and undone.
  const std::string shifted = "\n" + spaced;
  IupSetAttribute(ed, "SELECTEDTEXT", shifted.c_str());
  ASSERT_TRUE(standin::text(ed) == shifted);
  const std::vector<size_t> shifted_starts = LineModel(shifted).starts();
  ASSERT_EQ(IupGetInt(ed, "LINECOUNT"), static_cast<int>(shifted_starts.size()));
  for (size_t line = 0; line < shifted_starts.size(); line += 991) {
    ASSERT_EQ(caret_at(shifted_starts[line]), std::to_string(line) + ",0");
  }
  ASSERT_TRUE(standin::undo(ed));
  EXPECT_TRUE(standin::text(ed) == text);
  EXPECT_EQ(IupGetInt(ed, "LINECOUNT"), static_cast<int>(starts.size()));
}

// A run of deletions in a long text, after a text handed out left a block kept, takes its
// undo step's room at its start and grows past it (more bytes removed than half the text,
// more changes than that room holds): the text, its lines and the one undo come out as the
// edits say.
TEST_F(Standin, ALongRunOfDeletionsUndoesPastTheRoomTakenAtItsStart) {
  std::mt19937 random(11);
  std::string text(size_t{3} << 21, 'x');  // 6 MiB: two bytes of every three go
  for (char& c : text) c = "ab\n\r x"[random() % 6];
  Ihandle* ed = standin::create_editor(text);
  IupSetStrf(ed, "SELECTIONPOS", "%d:%zu", 0, text.size());
  ASSERT_NE(IupGetAttribute(ed, "SELECTEDTEXT"), nullptr);  // kept once the next call ends
  IupSetStrf(ed, "CARETPOS", "%d", 0);
  IupSetAttribute(ed, "UNDOACTION", "BEGIN");
  for (size_t k = text.size() / 3; k-- > 0;) IupSetStrf(ed, "DELETERANGE", "%zu,%d", 3 * k, 2);
  IupSetAttribute(ed, "UNDOACTION", "END");
  std::string left;
  for (size_t k = 2; k < text.size(); k += 3) left += text[k];
  ASSERT_TRUE(standin::text(ed) == left);
  // Almost every line now lies after the lines' gap, owing the run's shift: each is read
  // where it starts, and its last byte on the line before.
  const std::vector<size_t> starts = LineModel(left).starts();
  EXPECT_EQ(IupGetInt(ed, "LINECOUNT"), static_cast<int>(starts.size()));
  for (size_t line = 1; line < starts.size(); line += 499) {
    IupSetStrf(ed, "CARETPOS", "%zu", starts[line]);
    ASSERT_STREQ(IupGetAttribute(ed, "CARET"), (std::to_string(line) + ",0").c_str());
    IupSetStrf(ed, "CARETPOS", "%zu", starts[line] - 1);
    ASSERT_STREQ(IupGetAttribute(ed, "CARET"),
                 (std::to_string(line - 1) + "," +
                  std::to_string(starts[line] - 1 - starts[line - 1]))
                     .c_str());
  }
  EXPECT_EQ(standin::undo_steps(ed), 1u);
  ASSERT_TRUE(standin::undo(ed));
  EXPECT_TRUE(standin::text(ed) == text);
  EXPECT_EQ(IupGetInt(ed, "LINECOUNT"), static_cast<int>(LineModel(text).starts().size()));
}

// The editor's attributes as the real control handles them (the same table runs there).
class Control : public Standin, public ::testing::WithParamInterface<ControlCase> {};

// Each row's writes are applied in their order before its first read, so a read sees the effect of
// them all. Null is compared as "<null>", which keeps it apart from an empty value.
TEST_P(Control, ReadsAsTheRealControlDoes) {
  Ihandle* ed = standin::create_editor(GetParam().text);
  for (const auto& [name, value] : GetParam().writes) IupSetAttribute(ed, name, value);
  for (const auto& [name, expected] : GetParam().reads) {
    const char* got = IupGetAttribute(ed, name);
    EXPECT_EQ(got != nullptr ? std::string(got) : "<null>",
              expected != nullptr ? std::string(expected) : "<null>")
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Control, ::testing::ValuesIn(control_cases()), CaseName());

}  // namespace
