// The toolkit functions the plug-in calls, and the test face that builds and inspects what
// they work on. Every toolkit function logs itself, ignores handles it does not know, and
// lets a text it returned live only until the end of the next toolkit call.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "big_memory.h"
#include "editor.h"
#include "toolkit_calls.h"
#include "toolkit_standin.h"

// One element of the tree. The `parent` and `children` links are plain pointers that own nothing;
// `World::elements` holds the ownership. The maps compare with `std::less<>` so that a lookup can
// take a `std::string_view` directly, without building a key string first.
struct Ihandle_ {
  std::string class_name;
  Ihandle_* parent = nullptr;
  std::vector<Ihandle_*> children;
  std::map<std::string, std::string, std::less<>> attributes;
  std::map<std::string, Icallback, std::less<>> callbacks;
  std::map<std::string, std::string, std::less<>> config;  // "group\nkey" -> text
  // Set by `map_tree`. `IupMap` requires it of the parent before it maps a child.
  bool mapped = false;
  std::unique_ptr<standin::Editor> editor;  // for "scintilla" only
};

namespace standin {
namespace {

// Texts the toolkit handed out. When the call after the one that returned a text ends, the
// text is overwritten with '#' (its length kept) and, some calls later, released, so a
// caller that holds on to one reads garbage, or trips the address sanitizer. A long text is
// released at once, without writing it over: its pages are closed to reading until they
// serve another long text (big_memory.h), so a caller that holds on faults.
class ReturnedTexts {
 public:
  ~ReturnedTexts() { clear(); }
  char* hand_out(std::string_view text) {
    return hand_out(text.size(), [&](char* out) { std::memcpy(out, text.data(), text.size()); });
  }
  // A text of `size` bytes that `fill` writes.
  template <class Fill>
  char* hand_out(size_t size, Fill fill) {
    // Exact, so that overreads show; a long text in huge pages (big_memory.h).
    auto* copy = static_cast<char*>(allocate_big(size + 1));
    if (copy == nullptr) return nullptr;
    fill(copy);
    copy[size] = '\0';
    try {
      fresh_.push_back({copy, size});
    } catch (const std::bad_alloc&) {
      release_big(copy, size + 1);
      return nullptr;
    }
    return copy;
  }
  void end_of_call(size_t fresh_before) {
    for (size_t i = 0; i < fresh_before; ++i) {
      if (fresh_[i].size + 1 >= kBigBlock) {
        release(fresh_[i]);
        continue;
      }
      std::memset(fresh_[i].bytes, '#', fresh_[i].size);
      spoiled_.push_back(fresh_[i]);
    }
    fresh_.erase(fresh_.begin(), fresh_.begin() + static_cast<std::ptrdiff_t>(fresh_before));
    while (spoiled_.size() > kSpoiledKept) {
      release(spoiled_.front());
      spoiled_.pop_front();
    }
  }
  size_t fresh() const { return fresh_.size(); }
  void clear() {
    for (const Text& t : fresh_) release(t);
    for (const Text& t : spoiled_) release(t);
    fresh_.clear();
    spoiled_.clear();
  }

 private:
  struct Text {
    char* bytes;
    size_t size;
  };
  static void release(const Text& t) { release_big(t.bytes, t.size + 1); }
  static constexpr size_t kSpoiledKept = 8;
  std::deque<Text> fresh_;
  std::deque<Text> spoiled_;
};

struct World {
  std::vector<std::unique_ptr<Ihandle_>> elements;
  std::set<const Ihandle_*> alive;
  Ihandle_* focus = nullptr;
  std::vector<Call> calls;
  bool log_calls = true;
  Faults faults;
  ReturnedTexts texts;
};

// Made on first use and never destroyed, so that a plug-in's call from a static destructor
// still finds it; one pointer to read on every call after that, in the call itself.
[[gnu::always_inline]] inline World& world() {
  static World* const w = new World;
  return *w;
}

// Elements live until reset(), so the element found last stays alive until then: a run of
// calls on one editor looks it up once, without a call.
Ihandle_* last_alive = nullptr;

Ihandle_* look_up(Ihandle* ih) {
  if (world().alive.count(ih) == 0) return nullptr;
  last_alive = ih;
  return ih;
}

[[gnu::always_inline]] inline Ihandle_* alive(Ihandle* ih) {
  return ih != nullptr && ih == last_alive ? ih : look_up(ih);
}

// One toolkit call: logs it on entry and, when it ends, spoils the texts that earlier
// calls returned. The toolkit is C: no exception may leave it, so a log entry that cannot
// be stored is dropped.
class ToolkitCall {
 public:
  // A message box is logged whether calls are or not: a user would see it.
  enum class Logged { when_asked, always };
  [[gnu::always_inline]] ToolkitCall(const char* function, Ihandle* element,
                                     const char* name = nullptr, const char* value = nullptr,
                                     Ihandle* other = nullptr,
                                     Logged logged = Logged::when_asked)
      : fresh_before_(world().texts.fresh()) {
    if (world().log_calls || logged == Logged::always) log(function, element, name, value, other);
  }
  ~ToolkitCall() {
    if (fresh_before_ != 0) world().texts.end_of_call(fresh_before_);
  }
  ToolkitCall(const ToolkitCall&) = delete;
  ToolkitCall& operator=(const ToolkitCall&) = delete;

  // The value the call logged, for calls that format it first.
  void set_value(std::string_view value) {
    if (world().calls.empty() || !world().log_calls) return;
    Call& call = world().calls.back();
    call.value_length = value.size();
    call.value = value.substr(0, kLoggedValueBytes);
  }

 private:
  static void log(const char* function, Ihandle* element, const char* name, const char* value,
                  Ihandle* other) {
    try {
      Call call;
      call.function = function;
      call.element = element;
      call.other = other;
      if (name != nullptr) call.name = name;
      if (value != nullptr) {
        call.value_length = std::strlen(value);
        call.value = std::string(value, std::min(call.value_length, kLoggedValueBytes));
      }
      world().calls.push_back(std::move(call));
    } catch (const std::bad_alloc&) {
    }
  }

  size_t fresh_before_;
};

// Keeps "no value" apart from an empty one: the first becomes null, the second a pointer to an
// empty string.
char* hand_out(const std::optional<std::string>& text) {
  return text ? world().texts.hand_out(*text) : nullptr;
}

Ihandle_* make(std::string_view class_name) {
  auto element = std::make_unique<Ihandle_>();
  element->class_name = class_name;
  if (class_name == "scintilla") element->editor = std::make_unique<Editor>();
  // Taken before the move below, which leaves `element` empty.
  Ihandle_* ih = element.get();
  world().elements.push_back(std::move(element));
  world().alive.insert(ih);
  return ih;
}

// Classes not named here, such as "item" and "scintilla", take no children.
bool holds_children(const Ihandle_* ih) {
  const std::string& c = ih->class_name;
  if (c == "submenu") return ih->children.empty();  // a submenu opens one menu
  return c == "dialog" || c == "menu" || c == "tabs" || c == "vbox";
}

// Links both directions or changes nothing. Null is accepted and refused with false, so callers
// can pass the result of `alive` unchecked. A child that already has a parent is refused, not
// moved.
bool place(Ihandle_* parent, Ihandle_* child) {
  if (parent == nullptr || child == nullptr || child->parent != nullptr || parent == child) {
    return false;
  }
  if (!holds_children(parent)) return false;
  parent->children.push_back(child);
  child->parent = parent;
  return true;
}

// Marks the element and everything below it. It follows `children` alone, so an element linked
// only through its `parent` pointer has to be mapped separately, as `show` does for the menu bar.
void map_tree(Ihandle_* ih) {
  ih->mapped = true;
  for (Ihandle_* child : ih->children) map_tree(child);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Equal sizes make it valid to index both views with the same `i` below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // `std::toupper` is undefined for negative values other than EOF, hence the cast for bytes
    // above 127.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// `name` is `want`, compared a byte at a time up to the first that differs: asked once for
// each of a run of deletions, where a call of strcmp costs a third of the toolkit call.
template <size_t N>
bool named(const char* name, const char (&want)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (name[i] != want[i]) return false;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer from `value` on, blanks before it allowed, a '+' or '-' before its
// digits; where it ends, or null when there is none or it does not fit a long. Read for
// every one of a run of deletions: no measuring of the text first.
const char* parse_number(const char* value, long& out) {
  while (is_blank(*value)) ++value;
  if (*value == '+' && value[1] != '-') ++value;
  const bool negative = *value == '-';
  if (negative) ++value;
  if (!is_digit(*value)) return nullptr;
  constexpr auto kMost = static_cast<unsigned long>(LONG_MAX);
  const unsigned long limit = negative ? kMost + 1 : kMost;
  unsigned long magnitude = 0;
  for (; is_digit(*value); ++value) {
    const auto digit = static_cast<unsigned long>(*value - '0');
    if (magnitude > (limit - digit) / 10) return nullptr;
    magnitude = magnitude * 10 + digit;
  }
  out = negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
  return value;
}

// "a<separator>b" with two decimal integers; false for anything else. Read for every one
// of a run of deletions, so no scanf.
bool parse_two(const char* value, char separator, long& a, long& b) {
  const char* middle = parse_number(value, a);
  if (middle == nullptr || *middle != separator) return false;
  const char* end = parse_number(middle + 1, b);
  return end != nullptr && *end == '\0';
}

bool parse_range(const char* value, long& a, long& b) { return parse_two(value, ':', a, b); }
bool parse_pair(const char* value, long& a, long& b) { return parse_two(value, ',', a, b); }

// `name` is `base` followed by a decimal id ("MARKERGET12"), the toolkit's way of naming an
// attribute of one line; the id goes to `id`.
bool with_id(std::string_view name, std::string_view base, long& id) {
  // The name must be longer than `base`, so "MARKERGET" without a digit is no match.
  if (name.size() <= base.size() || name.substr(0, base.size()) != base) return false;
  id = 0;
  for (const char c : name.substr(base.size())) {
    // The limit is tested before the multiplication, so `id` never exceeds 1000000009 and fits a
    // 32-bit `long`. On false, `id` may hold the digits read so far.
    if (c < '0' || c > '9' || id > 100000000) return false;
    id = id * 10 + (c - '0');
  }
  return true;
}

std::string line_and_column(const Editor& ed, size_t pos) {
  const size_t line = ed.line_of(pos);
  return std::to_string(line) + "," + std::to_string(pos - ed.line_start(line));
}

std::optional<std::string> read_editor(const Editor& ed, std::string_view name) {
  if (name == "SELECTEDTEXT") {
    if (!ed.has_selection()) return std::nullopt;
    return ed.selected_text();
  }
  if (name == "SELECTIONPOS" || name == "SELECTION") {
    if (!ed.has_selection()) return std::nullopt;
    if (name == "SELECTION") {
      return line_and_column(ed, ed.selection_begin()) + ":" +
             line_and_column(ed, ed.selection_end());
    }
    return std::to_string(ed.selection_begin()) + ":" + std::to_string(ed.selection_end());
  }
  if (name == "VALUE") return ed.value();
  if (name == "COUNT") return std::to_string(ed.size());
  if (name == "CARETPOS") return std::to_string(ed.caret());
  if (name == "CARET") return line_and_column(ed, ed.caret());
  if (name == "LINECOUNT") return std::to_string(ed.line_count());
  if (name == "FIRSTVISIBLELINE") return std::to_string(ed.first_visible_line());
  if (name == "UNDO") return std::string(ed.can_undo() ? "YES" : "NO");
  if (name == "LASTMARKERFOUND") return std::to_string(ed.last_marker_found());
  long line = 0;
  if (with_id(name, "MARKERGET", line)) return std::to_string(ed.markers(line));  // unsigned
  return std::nullopt;
}

std::optional<std::string> read_attribute(Ihandle_* ih, std::string_view name) {
  if (ih->editor) {
    if (std::optional<std::string> value = read_editor(*ih->editor, name)) return value;
    if (name == "SELECTEDTEXT" || name == "SELECTIONPOS" || name == "SELECTION") {
      return std::nullopt;  // nothing selected: not a stored attribute either
    }
  }
  const auto found = ih->attributes.find(name);
  if (found == ih->attributes.end()) return std::nullopt;
  return found->second;
}

// The editor's own attributes; false for a name it leaves to the element's stored ones.
bool write_editor(Editor& ed, std::string_view name, const char* value) {
  long a = 0;
  long b = 0;
  if (name == "SELECTEDTEXT") {
    if (value != nullptr) ed.replace_selection(value);
  } else if (name == "SELECTIONPOS") {
    if (value != nullptr && parse_range(value, a, b)) ed.select(a, b);
  } else if (name == "DELETERANGE") {
    if (value != nullptr && parse_pair(value, a, b)) ed.delete_range(a, b);
  } else if (name == "CARETPOS") {
    if (value != nullptr && std::sscanf(value, "%ld", &a) == 1) ed.go_to(a);
  } else if (name == "FIRSTVISIBLELINE") {
    if (value != nullptr && std::sscanf(value, "%ld", &a) == 1) ed.set_first_visible_line(a);
  } else if (name == "UNDOACTION") {
    if (value != nullptr && equals_ignoring_case(value, "BEGIN")) ed.begin_undo_group();
    if (value != nullptr && equals_ignoring_case(value, "END")) ed.end_undo_group();
  } else if (name == "UNDO") {  // "YES" undoes one step, "NO" forgets them all
    if (value != nullptr && equals_ignoring_case(value, "YES")) ed.undo();
    if (value != nullptr && equals_ignoring_case(value, "NO")) ed.forget_undo();
  } else if (with_id(name, "MARKERADD", a)) {
    if (value != nullptr && std::sscanf(value, "%ld", &b) == 1) ed.add_marker(a, b);
  } else if (with_id(name, "MARKERDELETE", a)) {  // a marker number, -1 for all of them
    if (value != nullptr && std::sscanf(value, "%ld", &b) == 1) ed.delete_marker(a, b);
  } else if (with_id(name, "MARKERNEXT", a)) {  // the mask, as a signed number: -1 is all
    if (value != nullptr && std::sscanf(value, "%ld", &b) == 1) {
      ed.find_marker(a, static_cast<uint32_t>(b));
    }
  } else {
    return false;
  }
  return true;
}

void write_attribute(Ihandle_* ih, std::string_view name, const char* value) {
  if (ih->editor && write_editor(*ih->editor, name, value)) return;
  // Null removes the stored attribute, while an empty string is stored as a value.
  if (value == nullptr) {
    const auto found = ih->attributes.find(name);
    if (found != ih->attributes.end()) ih->attributes.erase(found);
    return;
  }
  ih->attributes.insert_or_assign(std::string(name), std::string(value));
}

// An integer conversion's value.
struct Integer {
  bool negative;
  unsigned long long magnitude;
};

// The integer conversion that starts just after a '%' at `f` ("d", "ld", "lld", "zu", "u",
// ...), its value read from `args`; `f` is then left on its last character. False for any
// other conversion, one with flags or a width too.
bool take_integer(const char*& f, va_list* args, Integer& out) {
  int longs = 0;
  bool size_t_wide = false;
  for (; *f == 'l'; ++f) ++longs;
  if (*f == 'z') {
    size_t_wide = true;
    ++f;
  }
  if ((*f == 'd' || *f == 'i') && !size_t_wide) {
    const long long v = longs == 0   ? va_arg(*args, int)
                        : longs == 1 ? va_arg(*args, long)
                                     : va_arg(*args, long long);
    const auto magnitude = static_cast<unsigned long long>(v);
    out = Integer{v < 0, v < 0 ? 0 - magnitude : magnitude};
    return true;
  }
  if (*f == 'u') {
    out = Integer{false, size_t_wide   ? va_arg(*args, size_t)
                         : longs == 0 ? va_arg(*args, unsigned)
                         : longs == 1 ? va_arg(*args, unsigned long)
                                      : va_arg(*args, unsigned long long)};
    return true;
  }
  return false;
}

// `format` with `args` into `out` (`size` bytes), as vsnprintf writes it, for a format of
// plain text and integer conversions without flags or widths ("%d,%d", "%lld"): the run of
// deletions a command makes is formatted without printf. -1 for any other format, or when
// the text does not fit.
int format_integers(const char* format, va_list args, char* out, size_t size) {
  va_list own;
  va_copy(own, args);
  char* at = out;
  char* const end = out + size - 1;
  int length = -1;
  for (const char* f = format;; ++f) {
    if (*f == '\0') {
      *at = '\0';
      length = static_cast<int>(at - out);
      break;
    }
    if (*f != '%') {
      if (at == end) break;
      *at++ = *f;
      continue;
    }
    Integer v{};
    if (!take_integer(++f, &own, v)) break;
    if (v.negative) {
      if (at == end) break;
      *at++ = '-';
    }
    const std::to_chars_result written = std::to_chars(at, end, v.magnitude);
    if (written.ec != std::errc()) break;
    at = written.ptr;
  }
  va_end(own);
  return length;
}

// A long of the same value, where there is one.
bool as_long(const Integer& v, long& out) {
  constexpr auto kMost = static_cast<unsigned long long>(LONG_MAX);
  if (v.magnitude > (v.negative ? kMost + 1 : kMost)) return false;
  out = v.negative ? static_cast<long>(0 - v.magnitude) : static_cast<long>(v.magnitude);
  return true;
}

// For a format of two integer conversions around `separator` and nothing else ("%d,%d",
// "%zu,%zu"), the two values, as the text it writes would be read back (parse_two): false
// for any other format, or a value that no long holds.
bool two_integers(const char* format, char separator, va_list args, long& a, long& b) {
  va_list own;
  va_copy(own, args);
  const char* f = format;
  if (f[0] == '%' && f[1] == 'd' && f[2] == separator && f[3] == '%' && f[4] == 'd' &&
      f[5] == '\0') {  // the command's own "%d,%d", read without the general walk
    a = va_arg(own, int);
    b = va_arg(own, int);
    va_end(own);
    return true;
  }
  Integer first{};
  Integer second{};
  const bool two = *f == '%' && take_integer(++f, &own, first) && *++f == separator &&
                   *++f == '%' && take_integer(++f, &own, second) && *++f == '\0';
  va_end(own);
  return two && as_long(first, a) && as_long(second, b);
}

// The line break keeps group "a" with key "bc" apart from group "ab" with key "c". A null group
// counts as an empty one; `key` must not be null. `set_config` builds the same form itself, so the
// two must change together.
std::string config_key(const char* group, const char* key) {
  return std::string(group != nullptr ? group : "") + "\n" + key;
}

// The toolkit keeps every callback as an Icallback and calls it so, whatever the function
// really returns; the checker of function types would flag that deliberately loose call.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int call_action(Icallback action, Ihandle* item) {
  return action(item);
}

}  // namespace
}  // namespace standin

using standin::alive;
using standin::ToolkitCall;

// --- Toolkit functions -------------------------------------------------------------------
// All of them are C entry points: a failing allocation ends in a null answer, never in an
// exception. STANDIN_API exports them from a library otherwise built hidden.

STANDIN_API Ihandle* IupGetParent(Ihandle* ih) {
  // Logged before the handle is checked, so a call with an unknown handle also appears in
  // `calls()`. The toolkit functions below start the same way.
  ToolkitCall call("IupGetParent", ih);
  Ihandle_* e = alive(ih);
  return e != nullptr ? e->parent : nullptr;
}

STANDIN_API Ihandle* IupGetChild(Ihandle* ih, int pos) {
  ToolkitCall call("IupGetChild", ih, std::to_string(pos).c_str());
  Ihandle_* e = alive(ih);
  // The negative test comes first because the cast would turn -1 into a huge index.
  if (e == nullptr || pos < 0 || static_cast<size_t>(pos) >= e->children.size()) return nullptr;
  return e->children[static_cast<size_t>(pos)];
}

STANDIN_API int IupGetChildCount(Ihandle* ih) {
  ToolkitCall call("IupGetChildCount", ih);
  Ihandle_* e = alive(ih);
  // -1 marks an unknown handle; a known element without children gives 0.
  return e != nullptr ? static_cast<int>(e->children.size()) : -1;
}

STANDIN_API const char* IupConfigGetVariableStr(Ihandle* ih, const char* group, const char* key) {
  // The key is logged as the call's name and the group as its value.
  ToolkitCall call("IupConfigGetVariableStr", ih, key, group);
  Ihandle_* e = alive(ih);
  if (e == nullptr || key == nullptr) return nullptr;
  try {
    const auto found = e->config.find(standin::config_key(group, key));
    if (found == e->config.end()) return nullptr;
    return standin::hand_out(found->second);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

STANDIN_API Ihandle* IupItem(const char* title, const char* action) {
  ToolkitCall call("IupItem", nullptr, title, action);
  // The fault is tested after logging, so a creation made to fail still shows in the log. It stays
  // on until the test or `reset` turns it off.
  if (standin::faults().create) return nullptr;
  try {
    Ihandle_* item = standin::make("item");
    if (title != nullptr) item->attributes["TITLE"] = title;
    // Stored as an attribute only. `choose` looks among the callbacks, so the item does nothing
    // until `IupSetCallback` registers a function under "ACTION".
    if (action != nullptr) item->attributes["ACTION"] = action;
    return item;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

STANDIN_API Icallback IupSetCallback(Ihandle* ih, const char* name, Icallback func) {
  ToolkitCall call("IupSetCallback", ih, name);
  Ihandle_* e = alive(ih);
  if (e == nullptr || name == nullptr) return nullptr;
  try {
    Icallback before = nullptr;
    const auto found = e->callbacks.find(name);
    if (found != e->callbacks.end()) {
      before = found->second;
      e->callbacks.erase(found);
    }
    // `emplace` would keep an existing entry, so the old one has to be erased first. A null `func`
    // therefore just removes the callback.
    if (func != nullptr) e->callbacks.emplace(name, func);
    return before;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

STANDIN_API Ihandle* IupMenu(Ihandle* child, ...) {
  ToolkitCall call("IupMenu", nullptr, nullptr, nullptr, child);
  if (standin::faults().create) return nullptr;
  try {
    Ihandle_* menu = standin::make("menu");
    va_list more;
    va_start(more, child);
    // The list ends at the first null, which may be `child` itself; that gives an empty menu.
    for (Ihandle* c = child; c != nullptr; c = va_arg(more, Ihandle*)) {
      // A child that is unknown or already has a parent is skipped, and the menu is still
      // returned.
      standin::place(menu, alive(c));
    }
    va_end(more);
    return menu;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

STANDIN_API Ihandle* IupSubmenu(const char* title, Ihandle* child) {
  ToolkitCall call("IupSubmenu", nullptr, title, nullptr, child);
  if (standin::faults().create) return nullptr;
  try {
    Ihandle_* submenu = standin::make("submenu");
    if (title != nullptr) submenu->attributes["TITLE"] = title;
    standin::place(submenu, alive(child));
    return submenu;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

STANDIN_API Ihandle* IupAppend(Ihandle* ih, Ihandle* child) {
  ToolkitCall call("IupAppend", ih, nullptr, nullptr, child);
  if (standin::faults().append) return nullptr;
  try {
    // Only links the child: even below a mapped parent it stays unmapped until `IupMap`, unlike
    // with the test face's `add`.
    return standin::place(alive(ih), alive(child)) ? ih : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

STANDIN_API int IupMap(Ihandle* ih) {
  ToolkitCall call("IupMap", ih);
  Ihandle_* e = alive(ih);
  if (e == nullptr) return IUP_ERROR;
  // Tested before the parent, so a dialog that `show` mapped succeeds although it has no parent.
  if (e->mapped) return IUP_NOERROR;
  // A native widget needs its parent's: an element outside a shown tree stays unmapped.
  if (e->parent == nullptr || !e->parent->mapped) return IUP_ERROR;
  standin::map_tree(e);
  return IUP_NOERROR;
}

STANDIN_API char* IupGetAttribute(Ihandle* ih, const char* name) {
  ToolkitCall call("IupGetAttribute", ih, name);
  Ihandle_* e = alive(ih);
  if (e == nullptr || name == nullptr) return nullptr;
  try {
    if (e->editor && std::strcmp(name, "SELECTEDTEXT") == 0) {  // the longest: no copy between
      const standin::Editor& ed = *e->editor;
      if (!ed.has_selection()) return nullptr;
      return standin::world().texts.hand_out(ed.selection_end() - ed.selection_begin(),
                                             [&](char* out) { ed.copy_selected_text(out); });
    }
    return standin::hand_out(standin::read_attribute(e, name));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

STANDIN_API void IupSetAttribute(Ihandle* ih, const char* name, const char* value) {
  ToolkitCall call("IupSetAttribute", ih, name, value);
  Ihandle_* e = alive(ih);
  if (e == nullptr || name == nullptr) return;
  try {
    // `value` may be a text that the previous toolkit call returned: it is spoiled only when this
    // call ends, after the write has copied it.
    standin::write_attribute(e, name, value);
  } catch (const std::bad_alloc&) {
  }
}

namespace standin {
namespace {

// IupSetStrf's value formatted, logged and written (a deletion's two numbers `a` and `b`
// given as read); apart, so that an unlogged deletion's call keeps a small frame.
[[gnu::noinline]] void write_formatted(ToolkitCall& call, Ihandle_* e, const char* name,
                                       const char* format, va_list args, bool deletion, long a,
                                       long b) {
  char small[64];  // the values the plug-in formats fit: one formatting each
  int size = format_integers(format, args, small, sizeof small);
  if (size < 0) {
    va_list again;
    va_copy(again, args);
    size = std::vsnprintf(small, sizeof small, format, again);
    va_end(again);
  }
  if (size < 0) return;
  std::string large;
  const char* value = small;
  if (static_cast<size_t>(size) >= sizeof small) {
    large.resize(static_cast<size_t>(size));
    va_list again;
    va_copy(again, args);
    std::vsnprintf(large.data(), large.size() + 1, format, again);
    va_end(again);
    value = large.c_str();
  }
  call.set_value(std::string_view(value, static_cast<size_t>(size)));
  if (deletion) {
    e->editor->delete_range(a, b);
  } else {
    write_attribute(e, name, value);
  }
}

}  // namespace
}  // namespace standin

STANDIN_API void IupSetStrf(Ihandle* ih, const char* name, const char* format, ...) {
  ToolkitCall call("IupSetStrf", ih, name);
  Ihandle_* e = alive(ih);
  if (e == nullptr || name == nullptr || format == nullptr) return;
  va_list args;
  va_start(args, format);
  try {
    // A deletion's two numbers reach the editor as they are, not through a text that would
    // be read back into the same two: a command makes one call for each comment.
    long a = 0;
    long b = 0;
    const bool deletion = e->editor && standin::named(name, "DELETERANGE") &&
                          standin::two_integers(format, ',', args, a, b);
    if (deletion && !standin::world().log_calls) {
      e->editor->delete_range(a, b);
    } else {
      standin::write_formatted(call, e, name, format, args, deletion, a, b);
    }
  } catch (const std::bad_alloc&) {
  }
  va_end(args);
}

STANDIN_API int IupGetInt(Ihandle* ih, const char* name) {
  ToolkitCall call("IupGetInt", ih, name);
  Ihandle_* e = alive(ih);
  if (e == nullptr || name == nullptr) return 0;
  try {
    const std::optional<std::string> value = standin::read_attribute(e, name);
    if (!value) return 0;
    int number = 0;
    // Takes a leading number and ignores what follows, so a CARET of "12,3" gives the line, 12.
    if (std::sscanf(value->c_str(), "%d", &number) == 1) return number;
    return standin::equals_ignoring_case(*value, "YES") ||
                   standin::equals_ignoring_case(*value, "ON")
               ? 1
               : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

STANDIN_API Ihandle* IupSetFocus(Ihandle* ih) {
  ToolkitCall call("IupSetFocus", ih);
  // Read before the change and returned even when `ih` is unknown, in which case the focus stays
  // where it was.
  Ihandle_* before = standin::world().focus;
  if (Ihandle_* e = alive(ih)) standin::world().focus = e;  // the selection stays as it is
  return before;
}

STANDIN_API void IupMessage(const char* title, const char* msg) {
  ToolkitCall call("IupMessage", nullptr, title, msg, nullptr,  // modal on a screen; here,
                   ToolkitCall::Logged::always);                  // logged
}

// --- Test face ---------------------------------------------------------------------------

namespace standin {

void reset() {
  World& w = world();
  w.elements.clear();
  w.alive.clear();
  last_alive = nullptr;
  w.focus = nullptr;
  w.calls.clear();
  w.log_calls = true;
  w.faults = Faults{};
  w.texts.clear();
}

// The test face builds without a log entry and regardless of `faults().create`.
Ihandle* create(std::string_view class_name) { return make(class_name); }

Ihandle* create_editor(std::string_view text) {
  Ihandle_* ed = make("scintilla");
  ed->editor->load(text);
  return ed;
}

bool add(Ihandle* parent, Ihandle* child) {
  Ihandle_* p = alive(parent);
  Ihandle_* c = alive(child);
  if (!place(p, c)) return false;
  // A successful `place` means that both pointers are set, so they can be followed here.
  if (p->mapped) map_tree(c);
  return true;
}

void show(Ihandle* dialog, Ihandle* menu_bar) {
  Ihandle_* d = alive(dialog);
  Ihandle_* bar = alive(menu_bar);
  if (d == nullptr) return;
  // The bar gets a parent but is not added to `children`, so `IupGetParent` finds the dialog while
  // `IupGetChildCount` does not count the bar.
  if (bar != nullptr && bar->parent == nullptr) bar->parent = d;  // the dialog's MENU
  map_tree(d);
  if (bar != nullptr) map_tree(bar);
}

// Writes the stored attributes directly, past the editor. For a name the editor answers itself,
// such as CARETPOS, `get` still returns the editor's value.
void set(Ihandle* ih, std::string_view name, std::string_view value) {
  if (Ihandle_* e = alive(ih))
    e->attributes.insert_or_assign(std::string(name), std::string(value));
}

// Reads as `IupGetAttribute` does, but logs nothing and returns a string the caller owns, which
// later calls do not spoil.
std::optional<std::string> get(Ihandle* ih, std::string_view name) {
  Ihandle_* e = alive(ih);
  if (e == nullptr) return std::nullopt;
  return read_attribute(e, name);
}

void set_config(Ihandle* config, std::string_view group, std::string_view key,
                std::string_view value) {
  if (Ihandle_* e = alive(config)) {
    e->config.insert_or_assign(std::string(group) + "\n" + std::string(key), std::string(value));
  }
}

std::string class_of(Ihandle* ih) {
  Ihandle_* e = alive(ih);
  return e != nullptr ? e->class_name : std::string();
}

// A snapshot: later changes to the tree do not show in it.
std::vector<Ihandle*> children(Ihandle* ih) {
  Ihandle_* e = alive(ih);
  if (e == nullptr) return {};
  return std::vector<Ihandle*>(e->children.begin(), e->children.end());
}

bool is_mapped(Ihandle* ih) {
  Ihandle_* e = alive(ih);
  return e != nullptr && e->mapped;
}

Icallback callback(Ihandle* ih, std::string_view name) {
  Ihandle_* e = alive(ih);
  if (e == nullptr) return nullptr;
  const auto found = e->callbacks.find(name);
  return found != e->callbacks.end() ? found->second : nullptr;
}

// Runs the callback directly and returns its answer. The choice itself is not logged, only the
// toolkit calls the callback makes.
int choose(Ihandle* item) {
  Icallback action = callback(item, "ACTION");
  return action != nullptr ? call_action(action, item) : IUP_DEFAULT;
}

Ihandle* focus() { return world().focus; }

namespace {
// Null for an unknown handle and for an element that is no editor; the functions below turn that
// into an empty, zero or false answer, or do nothing.
Editor* editor_of(Ihandle* ih) {
  Ihandle_* e = alive(ih);
  return e != nullptr ? e->editor.get() : nullptr;
}
}  // namespace

std::string text(Ihandle* editor) {
  Editor* ed = editor_of(editor);
  return ed != nullptr ? ed->text() : std::string();
}

std::pair<std::string_view, std::string_view> text_in_place(Ihandle* editor) {
  Editor* ed = editor_of(editor);
  if (ed == nullptr) return {};
  return {ed->first_part(), ed->second_part()};
}

// Also drops the markers, the undo steps and an open undo group, and puts caret and view back at
// the start.
void load(Ihandle* editor, std::string_view text) {
  if (Editor* ed = editor_of(editor)) ed->load(text);
}

void select(Ihandle* editor, long a, long b) {
  if (Editor* ed = editor_of(editor)) ed->select(a, b);
}

// The smaller position comes first, whichever end the caret is at.
std::optional<std::pair<size_t, size_t>> selection(Ihandle* editor) {
  Editor* ed = editor_of(editor);
  if (ed == nullptr || !ed->has_selection()) return std::nullopt;
  return std::make_pair(ed->selection_begin(), ed->selection_end());
}

size_t caret(Ihandle* editor) {
  Editor* ed = editor_of(editor);
  return ed != nullptr ? ed->caret() : 0;
}

size_t first_visible_line(Ihandle* editor) {
  Editor* ed = editor_of(editor);
  return ed != nullptr ? ed->first_visible_line() : 0;
}

// Moves the view without the caret; a line outside the text is clamped to the first or last one.
void scroll_to(Ihandle* editor, long line) {
  if (Editor* ed = editor_of(editor)) ed->set_first_visible_line(line);
}

// `marker` is a bit number from 0 to 31; other numbers and lines outside the text are ignored.
void add_marker(Ihandle* editor, long line, int marker) {
  if (Editor* ed = editor_of(editor)) ed->add_marker(line, marker);
}

uint32_t markers(Ihandle* editor, long line) {
  Editor* ed = editor_of(editor);
  return ed != nullptr ? ed->markers(line) : 0;
}

bool undo(Ihandle* editor) {
  Editor* ed = editor_of(editor);
  return ed != nullptr && ed->undo();
}

size_t undo_steps(Ihandle* editor) {
  Editor* ed = editor_of(editor);
  return ed != nullptr ? ed->undo_steps() : 0;
}

// The live log, not a copy: further toolkit calls add to it and may move its entries, so
// references to an entry do not outlast the next call.
const std::vector<Call>& calls() { return world().calls; }

void clear_calls() { world().calls.clear(); }

void log_calls(bool on) { world().log_calls = on; }

size_t count(std::string_view function) {
  size_t n = 0;
  for (const Call& call : world().calls) n += call.function == function ? 1 : 0;
  return n;
}

std::string describe(const Call& call) {
  char handles[64];
  std::snprintf(handles, sizeof handles, "%p", static_cast<void*>(call.element));
  std::string out = call.function + "(" + handles;
  if (call.other != nullptr) {
    std::snprintf(handles, sizeof handles, ", %p", static_cast<void*>(call.other));
    out += handles;
  }
  if (!call.name.empty()) out += ", \"" + call.name + "\"";
  if (call.value) {
    out += ", \"" + *call.value + (call.value_length > call.value->size() ? "...\"" : "\"");
  } else if (call.function == "IupSetAttribute") {
    // Shows a null value, which removes a stored attribute, apart from a call that has no value to
    // log.
    out += ", NULL";
  }
  return out + ")";
}

// The reference stays valid across `reset`, which assigns fresh defaults to the same object.
Faults& faults() { return world().faults; }

}  // namespace standin
