#pragma once
// The two comment passes, each one forward walk over its text with `scan`. Both hand the
// stretches of the text they keep, in order, to a sink with keep(begin, end) (0-based,
// half-open), so the same walk serves the plain result and the traced one. The scanner knows
// the literals (from the map built before, or from its own masks, which agree on every text)
// and answers only apostrophes outside them: one inside a literal is never a marker, and the
// literal stays whole with the code around it.
#include <algorithm>
#include <cstddef>

#include "byte_scanner.h"
#include "comment_syntax.h"
#include "literal_map.h"

namespace plugcc {

// How far a search for a closing marker goes before what it passed is copied: well inside
// the second-level cache.
inline size_t search_limit(size_t from, size_t len) {
  constexpr size_t kSpan = size_t{256} << 10;
  return len - from > kSpan ? from + kSpan : len;
}

// Block comments go whole, markers included. An apostrophe that is not the apostrophe of an
// opening marker and lies in no literal starts a line comment: this pass keeps that comment,
// but an opening marker inside it is comment text, not a marker, so no code after it is lost.
// The walk can pause whenever its sink holds enough, so that a pass behind it can take what
// it has kept while that is still in cache.
template <class Sink>
class BlockCommentWalk {
 public:
  BlockCommentWalk(const unsigned char* text, ByteScanner& scan, Sink& sink)
      : text_(text), scan_(scan), sink_(sink) {}

  // Walks on until the sink holds at least `enough` bytes or the text has ended; true at the
  // end, when everything kept has been handed to the sink.
  bool walk(size_t enough) {
    // One forward walk: every question to the scanner starts at or past the last answer.
    // Between two steps, all the walk has passed since the last comment stays.
    while (sink_.size() + (pos_ - segment_) < enough) {
      if (!step()) {
        sink_.keep(segment_, scan_.length());
        return true;
      }
    }
    sink_.keep(segment_, pos_);
    segment_ = pos_;
    return false;
  }

  // Whether the walk ended inside a block comment it never found closed.
  bool ended_open() const { return ended_open_; }
  // Whether the walk ended inside a line comment, its line running on past the text.
  bool ended_in_line_comment() const { return ended_in_line_comment_; }

 private:
  // Goes on to the next comment and past it, or a search's span further; false when the
  // text ends first. A span without a comment stays whole, so the walk can pause after it.
  bool step() {
    const size_t span_end = search_limit(pos_, scan_.length());
    if (in_line_comment_) {  // nothing on the rest of its line is a marker
      const size_t lf = scan_.next_line_feed_before(pos_, span_end);
      if (lf == scan_.length()) return ended_in_line_comment(true);  // runs to the end
      in_line_comment_ = lf == span_end;
      pos_ = lf;
      return true;
    }
    // The next opening marker or line comment: everything before it stays.
    const size_t at = scan_.next_marker_before(pos_, span_end);
    if (at == span_end) {
      if (span_end == scan_.length()) return false;        // end of text: keep the rest
      pos_ = span_end;
      return true;
    }
    size_t probe = at;  // the opening marker's slash
    if (text_[at] != kSlash) {
      // A line comment. Up to the next opening marker, or to the end of the window, another
      // line comment matters only when it holds that marker, as comment text.
      const size_t bound = std::min(span_end, scan_.window_end_from(at));
      probe = scan_.next_opener_before(at, bound);
      const size_t lf = scan_.last_line_feed_in(at, probe);
      const bool commented =
          lf == probe || scan_.next_code_apostrophe_before(lf + 1, probe) < probe;
      if (probe == bound || commented) {
        if (probe == bound && bound == scan_.length()) {
          return ended_in_line_comment(commented);         // all the rest stays
        }
        in_line_comment_ = commented;
        pos_ = probe == bound ? bound : probe + 1;
        return true;
      }
    }
    const size_t a = probe + 1;                            // the marker's apostrophe
    // The closing "'/" may reuse the opening marker's apostrophe: "/'/" is a whole comment.
    size_t limit = search_limit(a, scan_.length());
    size_t close = scan_.next_close(a, limit);
    if (close == limit && limit < scan_.length()) {
      // A long search. What follows the marker stays only if the comment never closes: it
      // is copied a span at a time while the walk has it in cache, and taken back as soon
      // as the closing marker turns up, instead of copied from memory after the walk.
      sink_.keep(segment_, probe);
      const auto before_marker = sink_.mark();
      segment_ = probe;
      do {
        sink_.keep(segment_, limit);
        segment_ = limit;
        limit = search_limit(limit, scan_.length());
        close = scan_.next_close(segment_, limit);
      } while (close == limit && limit < scan_.length());
      if (close == scan_.length()) return left_open();     // unclosed: the copy is the rest
      sink_.rollback(before_marker);
      segment_ = pos_ = close + 2;  // the slash of "'/'" is looked for from here: it opens nothing
      return true;
    }
    if (close == scan_.length()) return left_open();       // unclosed: marker and rest stay
    sink_.keep(segment_, probe);
    segment_ = pos_ = close + 2;
    return true;
  }

  bool left_open() {
    ended_open_ = true;
    return false;
  }
  bool ended_in_line_comment(bool in_comment) {
    ended_in_line_comment_ = in_comment;
    return false;
  }

  const unsigned char* text_;
  ByteScanner& scan_;
  Sink& sink_;
  bool ended_open_ = false;
  bool ended_in_line_comment_ = false;
  size_t segment_ = 0;  // start of the stretch not yet handed to the sink
  size_t pos_ = 0;
  bool in_line_comment_ = false;
};

template <class Sink>
void remove_block_comments(const unsigned char* text, ByteScanner& scan, Sink& sink) {
  BlockCommentWalk<Sink>(text, scan, sink).walk(~size_t{0});
}

// Line comments go from their apostrophe to the end of the line, the line feed kept; a
// comment in the first column of any line but the first also takes the line feed before it.
// A metacommand stays whole, and so does the line feed before it.
//
// The line feed before a first-column comment stays when it ends a literal left open that
// holds an apostrophe: the walk stops in such a literal and keeps it through its end, line
// feed included. A literal inside the comment or metacommand before is never stopped in.
// Answers whether the text ended inside a comment or a metacommand, its line running on past
// the text.
template <class Literals, class Sink>
bool remove_line_comments(const unsigned char* text, ByteScanner& scan, Literals& literals,
                          Sink& sink) {
  size_t segment = 0;
  size_t pos = 0;
  size_t passed = ~size_t{0};  // the line feed the last comment ran to; none yet
  for (;;) {
    const size_t q = scan.next_code_apostrophe(pos);
    if (q == scan.length()) {                              // end of text: keep the rest
      sink.keep(segment, q);
      return false;
    }
    // All that is asked around the apostrophe is asked before the walk goes on to the line's
    // end, which may take it windows further: the scanner only looks back one block, and a
    // feed may have dropped the bytes behind the window by then.
    const bool meta = is_metacommand(text, q, [&](size_t at) { return scan.readable(at); });
    const bool first_column = !meta && q > 0 && text[q - 1] == kLineFeed &&
                              (passed == q - 1 || !literals.guards(text, q - 1));
    const size_t lf = scan.next_line_feed(q);
    if (meta) {  // stays in the segment, to the end of the text too
      if (lf == scan.length()) {
        sink.keep(segment, lf);
        return true;
      }
      pos = passed = lf;
      continue;
    }
    const size_t cut = first_column ? q - 1 : q;
    if (cut > segment) sink.keep(segment, cut);
    if (lf == scan.length()) return true;                  // the comment ends the text
    segment = pos = passed = lf;                           // its line feed stays
  }
}

}  // namespace plugcc
