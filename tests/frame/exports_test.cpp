// The built library's dynamic symbol table is the binary interface, nothing more: the host
// finds these names, and the toolkit's functions come from the host process.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Names are compared as nm -C prints them: C functions bare, C++ members with their parameter
// types. Changing DEL(long) to DEL(int) would thus report one name missing and one extra, while a
// changed return type would not show.
const std::set<std::string> kExported = {
    "INITPLUGINPROC",
    "ITEM_CUT_COMMENTS_CALLBACK",
    "CUTCOMMENTSPROC",
    "FILLVALUESQUOTESPOSITIONSPROC",
    "DELETEMULTILINECOMMENTSPROC",
    "DELETESINGLELINECOMMENTSPROC",
    "TLIST::COUNT()",
    "TLIST::GETNODE(int)",
    "TLIST::INSERT(long, char*, char*)",
    "TLIST::DEL(long)",
    "TLIST::DELALL()",
    "TLIST::MOVE(int, int)",
    "TMULTICOMMENTSLINEPOSITIONS::DELALL()",
    "TMULTICOMMENTSLINEPOSITIONS::ADDLAST(int, int)",
    "TMULTICOMMENTSLINEPOSITIONS::ISIN(int)",
    "THELPLIST::DELALL()",
    "THELPLIST::ADDLAST(TBYTESTRING&)",
    "TQUEUE::ADDQUEUE(TBYTESTRING&)",
    "TQUEUE::MOVE(int)",
    "TQUEUE::GETNAME(char*)",
};

// An upper bound: a name here that the library doesn't use is no failure, but a new toolkit call
// in the plug-in needs its name added.
const std::set<std::string> kToolkit = {
    "IupGetParent", "IupGetChild",     "IupGetChildCount", "IupConfigGetVariableStr",
    "IupItem",      "IupSetCallback",  "IupMenu",          "IupSubmenu",
    "IupAppend",    "IupMap",          "IupGetAttribute",  "IupSetAttribute",
    "IupSetStrf",   "IupGetInt",       "IupSetFocus",      "IupMessage",
};

std::string library() {
  // Unset gives an empty string, which each test checks for before it runs a command.
  const char* path = std::getenv("PLUGCC_LIBRARY");
  return path != nullptr ? path : "";
}

std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> lines;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string line;
  // An int, so that a byte 0xFF stays distinct from EOF.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  // A command that exits with an error fails the test here, yet the lines read so far are still
  // returned.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

// "address type name" as nm prints it, the address blank for an undefined symbol; the
// demangled name may hold spaces.
struct Symbol {
  char type;
  std::string name;
};

std::vector<Symbol> symbols(const std::string& options) {
  std::vector<Symbol> out;
  for (const std::string& line : output_lines("nm " + options + " '" + library() + "'")) {
    // In "0000000000001139 T NAME" the first space is at 16, so the type is at 17 and the name
    // starts at 19; with a blank address the type is the first non-space.
    const size_t type_at =
        line.empty() || line[0] == ' ' ? line.find_first_not_of(' ') : line.find(' ') + 1;
    // npos must be tested first, since npos + 3 wraps round to 2.
    if (type_at == std::string::npos || line.size() < type_at + 3) continue;
    out.push_back(Symbol{line[type_at], line.substr(type_at + 2)});
  }
  return out;
}

std::string listed(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "\n  " + n;
  return out;
}

TEST(Exports, ExactlyTheBinaryInterface) {
  ASSERT_FALSE(library().empty()) << "PLUGCC_LIBRARY is not set";
  std::set<std::string> extra;
  std::set<std::string> missing = kExported;
  for (const Symbol& s : symbols("-D --defined-only -C")) {
    // Each name found is struck off, so a second symbol with the same demangled name counts as
    // extra.
    if (missing.erase(s.name) == 0) extra.insert(s.name + " (" + s.type + ")");
    // A weak function shows as W and fails too, even under a listed name.
    EXPECT_EQ(s.type, 'T') << s.name << " is exported, but not as a function";
  }
  EXPECT_TRUE(missing.empty()) << "missing:" << listed(missing);
  EXPECT_TRUE(extra.empty()) << "exported beyond the interface:" << listed(extra);
}

TEST(Exports, ToolkitFunctionsComeFromTheHost) {
  ASSERT_FALSE(library().empty()) << "PLUGCC_LIBRARY is not set";
  std::set<std::string> unknown;
  for (const Symbol& s : symbols("-D --undefined-only")) {
    // rfind from position 0 matches only at the start, so this is a prefix test.
    if (s.name.rfind("Iup", 0) == 0 && kToolkit.count(s.name) == 0) unknown.insert(s.name);
  }
  EXPECT_TRUE(unknown.empty()) << "toolkit functions the host may not provide:" << listed(unknown);
  for (const std::string& line : output_lines("readelf -d '" + library() + "'")) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    std::string lower;
    // tolower is undefined for negative values, hence the cast.
    for (char c : line) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("iup"), std::string::npos) << line;
    EXPECT_EQ(lower.find("toolkit"), std::string::npos) << line;
  }
}

}  // namespace
