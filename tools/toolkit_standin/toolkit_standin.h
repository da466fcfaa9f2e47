#pragma once
// The toolkit stand-in's test face. The library defines the toolkit functions of
// toolkit_calls.h, behaving as the real toolkit does (null handles are harmless, returned
// texts are short-lived, the editor keeps bytes, a selection and an undo history), and this
// small API for building a host's elements, looking at them and at the calls made.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit_calls.h"

#define STANDIN_API __attribute__((visibility("default")))

namespace standin {

// Drops every element, the focus, the call log and the faults.
STANDIN_API void reset();

// --- Elements --------------------------------------------------------------------------
// A new element of class "dialog", "menu", "submenu", "item", "separator", "tabs",
// "scintilla", "config" or "vbox" (not logged). Each is alive until reset().
STANDIN_API Ihandle* create(std::string_view class_name);
STANDIN_API Ihandle* create_editor(std::string_view text);
// Places `child` after the last child of `parent`, as the host does when it builds its
// window (not logged), mapped when the parent is. False when either is null, the child
// already has a parent, or the parent holds no (more) children.
STANDIN_API bool add(Ihandle* parent, Ihandle* child);
// Shows `dialog` with `menu_bar`: the menu bar's parent becomes the dialog and both, with
// everything below them, are mapped.
STANDIN_API void show(Ihandle* dialog, Ihandle* menu_bar);

STANDIN_API void set(Ihandle* ih, std::string_view name, std::string_view value);
STANDIN_API std::optional<std::string> get(Ihandle* ih, std::string_view name);
STANDIN_API void set_config(Ihandle* config, std::string_view group, std::string_view key,
                            std::string_view value);
STANDIN_API std::string class_of(Ihandle* ih);
STANDIN_API std::vector<Ihandle*> children(Ihandle* ih);
STANDIN_API bool is_mapped(Ihandle* ih);
STANDIN_API Icallback callback(Ihandle* ih, std::string_view name);
// What the toolkit does when the user chooses `item`: calls its "ACTION" callback with the
// item and answers its result, read as the toolkit reads it (an int); IUP_DEFAULT without one.
STANDIN_API int choose(Ihandle* item);
STANDIN_API Ihandle* focus();

// --- Editor ----------------------------------------------------------------------------
STANDIN_API std::string text(Ihandle* editor);
// The text where it lies, without a copy: its two parts, in order, valid until the next edit.
STANDIN_API std::pair<std::string_view, std::string_view> text_in_place(Ihandle* editor);
// A new document: the text, nothing selected, the caret at 0, no undo history.
STANDIN_API void load(Ihandle* editor, std::string_view text);
// Selects from `anchor` to `caret`, as "SELECTIONPOS" does (clamped to the text; read back
// in order); the view scrolls to the caret.
STANDIN_API void select(Ihandle* editor, long anchor, long caret);
STANDIN_API std::optional<std::pair<size_t, size_t>> selection(Ihandle* editor);
STANDIN_API size_t caret(Ihandle* editor);
// The view: its first line, as "FIRSTVISIBLELINE" reads and writes it.
STANDIN_API size_t first_visible_line(Ihandle* editor);
STANDIN_API void scroll_to(Ihandle* editor, long line);
// Line markers, as "MARKERADD<line>" adds marker number `marker` and "MARKERGET<line>" reads
// the line's bit mask.
STANDIN_API void add_marker(Ihandle* editor, long line, int marker);
STANDIN_API uint32_t markers(Ihandle* editor, long line);
// Reverts the last undo step; false when there is none.
STANDIN_API bool undo(Ihandle* editor);
STANDIN_API size_t undo_steps(Ihandle* editor);

// --- Calls -----------------------------------------------------------------------------
struct Call {
  std::string function;              // "IupSetAttribute"
  Ihandle* element = nullptr;        // the first handle argument
  Ihandle* other = nullptr;          // a second handle (IupAppend's child, IupSubmenu's menu)
  std::string name;                  // attribute, callback or key name; title of a new entry
  std::optional<std::string> value;  // the value given, cut at kLoggedValueBytes; none for null
  size_t value_length = 0;           // the whole value's length
};
inline constexpr size_t kLoggedValueBytes = 256;

STANDIN_API const std::vector<Call>& calls();
STANDIN_API void clear_calls();
// With `on` false, calls are no longer logged (only IupMessage, which a user would see), so
// that a long run of them costs no memory; on again after reset().
STANDIN_API void log_calls(bool on);
STANDIN_API size_t count(std::string_view function);
STANDIN_API std::string describe(const Call& call);

// Failure switches, as when the toolkit runs out of memory.
struct Faults {
  bool create = false;  // IupItem, IupMenu and IupSubmenu answer null
  bool append = false;  // IupAppend answers null and places nothing
};
STANDIN_API Faults& faults();

}  // namespace standin
