#pragma once
// Files that begin with a byte-order mark. A UTF-16 or UTF-32 file is decoded to UTF-8, goes
// through the same rewrite as any text, and is written back in its own encoding: every kept
// stretch of the UTF-8 text is a run of whole characters, so it maps back to the stretch of
// the file's own bytes that held them, which is copied as it was. A UTF-8 mark is set aside
// the same way, so that the first line reads as its text and not as code.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "language/verify.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "strip.h"

namespace cutcomments {

enum class Encoding {
  none,  // no mark: bytes as they are
  utf8,
  utf16le,
  utf16be,
  utf32le,
  utf32be,
};

// The encoding `text`'s mark names (FF FE 00 00 is read as UTF-32LE), and the mark's size.
Encoding encoding_of(std::string_view text, size_t& mark_size);

// Whether a text that begins with `start` holds zero bytes as a matter of course (its mark
// says UTF-16 or UTF-32): true or false once `start` has 4 bytes, or is the whole text
// (`whole`); `known` says whether it is known yet.
bool holds_wide_characters(std::string_view start, bool whole, bool& known);

// "UTF-16LE" and so on.
const char* encoding_name(Encoding encoding);

// A file's text as the rewrite reads it, and the way back to the file's own bytes.
class EncodedText {
 public:
  // Reads `file`: false with a one-line `error` naming the byte offset where its bytes are no
  // text of its encoding (an unpaired surrogate, a last unit cut short, a value past
  // U+10FFFF, a zero character). `file` must outlive this.
  bool decode(std::string_view file, std::string& error);

  Encoding encoding() const { return encoding_; }
  // Whether the text is the file's own bytes decoded to UTF-8 (UTF-16 and UTF-32).
  bool transcoded() const { return encoding_ != Encoding::none && encoding_ != Encoding::utf8; }
  // The text after the mark, in UTF-8: a part of the file, or the decoded copy.
  std::string_view text() const { return text_; }

  // The stretches `kept` of text() as stretches of the file's bytes, the mark first. False
  // when a stretch would begin or end inside a character (no rewrite makes such a cut).
  bool to_file(const std::vector<plugcc::Span>& kept, std::vector<plugcc::Span>& file_kept) const;

 private:
  template <bool utf32, bool big_endian>
  bool decode_units(std::string& error);

  std::string_view file_;
  Encoding encoding_ = Encoding::none;
  size_t mark_size_ = 0;
  std::unique_ptr<char[]> decoded_;  // room for the longest text the file may give, touched
                                     // only as far as it gives
  std::string_view text_;
};

// A file's rewrite: its text read through its mark, the rewrite every mode makes of that text
// (make_rewrite), and the same stretches of the file's own bytes.
struct FileRewrite {
  EncodedText text;
  Rewrite of_text;  // of text.text(), for a file with a mark
  Rewrite of_file;  // of the file's bytes: what is written, printed and counted
  // What --diff shows: the file's lines, or for a UTF-16 or UTF-32 file those of its text
  // in UTF-8 (a diff in such an encoding is one no diff tool reads).
  const Rewrite& shown() const { return text.transcoded() ? of_text : of_file; }
};

// make_rewrite for the bytes of a file, `file`, which must outlive `rewrite`: a file without
// a mark as it is; one with a mark decoded, rewritten, and mapped back (see EncodedText).
// False with `error` when the file is no valid text of its encoding or the rewrite could
// not be made; a refused `verdict` leaves of_file empty.
bool make_file_rewrite(std::string_view file, const RewriteOptions& options,
                       FileRewrite& rewrite, language::Verdict& verdict, std::string& error);

}  // namespace cutcomments
