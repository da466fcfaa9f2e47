#pragma once
// What a rewrite puts back of its original: the comments the user keeps (--keep REGEX,
// --keep-header) and the carriage returns line comments took. Each is an edit of the list
// of kept stretches, so the result stays a subsequence of the original.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"

namespace cutcomments {

// The comments to keep whole: those whose text (after the marker, before a closer) matches
// one of the patterns (PCRE2 syntax), and with `header` those before the first line of code.
class KeepRules {
 public:

  // False with `error` naming the pattern when it does not compile.
  bool add_pattern(const std::string& pattern, std::string& error);
  void keep_header() { header_ = true; }
  bool any() const { return header_ || !patterns_.empty(); }

  // Adds to `kept` (the engine's stretches of `original`, in order, none touching) every
  // comment of `original` the rules keep, with what the engine took for it alone (the line
  // feed before a first-column comment, the carriage return of its line), so that the
  // layout clean-up after it sees the comment as code and every other comment goes as in
  // a plain run. False with `error` when a pattern gave up on a comment (its match limit);
  // `kept` is then as it was.
  bool apply(std::string_view original, std::vector<plugcc::Span>& kept,
             std::string& error) const;

 private:
  struct Pattern;
  bool matches(std::string_view text, bool& matched, std::string& error) const;

  std::vector<std::shared_ptr<const Pattern>> patterns_;  // copies share the compiled ones
  bool header_ = false;
};

// Puts back the carriage return of a CRLF line whose line comment took it, so that each line
// keeps its own line end: the carriage return right before a kept line feed that follows a
// removed stretch, when the line the text before that stretch stood on ended in CRLF. A long
// list of stretches is first looked through on up to `threads` threads.
void restore_carriage_returns(std::string_view original, std::vector<plugcc::Span>& kept,
                              size_t threads = 1);

// The union of two lists of stretches (each in order by start; `added` may overlap), as a
// list in order with none empty and none touching.
std::vector<plugcc::Span> merge_stretches(const std::vector<plugcc::Span>& kept,
                                          const std::vector<plugcc::Span>& added);

}  // namespace cutcomments
