#include "clean_stretch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "language/keep_whole.h"

namespace plugcc {
namespace {

// The engine's own append, joined if touching; memory running out ends the command.
void add_kept(std::vector<Span>& kept, size_t begin, size_t end) {
  if (begin < end && !append_span(kept, Span{begin, end})) throw std::bad_alloc();
}

// The bytes of `text` that `kept` names, as a string the caller frees.
bool gather(std::string_view text, const std::vector<Span>& kept, TBYTESTRING& out) {
  size_t len = 0;
  for (const Span& s : kept) len += s.end - s.begin;
  out = TBYTESTRING{};
  if (len == 0) return true;
  char* bytes = static_cast<char*>(std::malloc(len + 1));
  if (bytes == nullptr) return false;
  char* at = bytes;
  for (const Span& s : kept) {
    std::memcpy(at, text.data() + s.begin, s.end - s.begin);
    at += s.end - s.begin;
  }
  *at = '\0';
  out.PDATA = bytes;
  out.ILENGTH = static_cast<int64_t>(len);
  out.ICAPACITY = static_cast<int64_t>(len + 1);
  return true;
}

// `out`, the bytes of `text` that the first `same` stretches of `kept` and others since
// replaced name, made the bytes `kept` names: those of the first `same` stay where they are.
// A long text's repair is most often near its end, so most of it is kept in place.
bool gather_after(std::string_view text, const std::vector<Span>& kept, size_t same,
                  TBYTESTRING& out) {
  size_t at = 0;
  for (size_t i = 0; i < same; ++i) at += kept[i].end - kept[i].begin;
  size_t len = at;
  for (size_t i = same; i < kept.size(); ++i) len += kept[i].end - kept[i].begin;
  if (len == 0) return true;  // nothing was there either: the stretches only grow
  char* bytes = out.PDATA;
  if (out.ICAPACITY < 0 || static_cast<size_t>(out.ICAPACITY) < len + 1) {
    bytes = static_cast<char*>(std::realloc(out.PDATA, len + 1));  // a long one moves its pages
    if (bytes == nullptr) return false;
    out.PDATA = bytes;
    out.ICAPACITY = static_cast<int64_t>(len + 1);
  }
  for (size_t i = same; i < kept.size(); ++i) {
    std::memcpy(bytes + at, text.data() + kept[i].begin, kept[i].end - kept[i].begin);
    at += kept[i].end - kept[i].begin;
  }
  bytes[at] = '\0';
  out.ILENGTH = static_cast<int64_t>(len);
  return true;
}

}  // namespace

Cleaned clean_stretch(std::string_view text, size_t begin, size_t end,
                      LiteralMap* middle_map) {
  Cleaned out;
  const bool whole = begin == 0 && end == text.size();
  const Span part = whole ? Span{begin, end} : language::uncut_part(text, begin, end);
  std::vector<Span> part_kept;
  CutResult cut{CutStatus::ok, TBYTESTRING{}};
  if (part.begin < part.end) {
    cut = cut_comments_traced(text.data() + part.begin, part.end - part.begin, part_kept,
                              middle_map);
    if (cut.status != CutStatus::ok) {
      out.status = cut.status;
      return out;
    }
  }
  // The whole text's stretches, so that the language reads them in their context.
  std::vector<Span> kept;
  if (whole) {
    kept = std::move(part_kept);
  } else {
    kept.reserve(part_kept.size() + 2);
    add_kept(kept, 0, part.begin < part.end ? part.begin : text.size());
    for (const Span& s : part_kept) add_kept(kept, part.begin + s.begin, part.begin + s.end);
    if (part.begin < part.end) add_kept(kept, part.end, text.size());
  }
  size_t same = 0;
  const bool changed =
      language::keep_code_whole(text, kept, nullptr, language::comparing_threads(), &same);
  if (whole) {  // the engine's own result, made again only past what the check left
    if (changed && !gather_after(text, kept, same, cut.text)) {
      std::free(cut.text.PDATA);
      out.status = CutStatus::out_of_memory;
      return out;
    }
    out.kept = std::move(kept);
    out.text = cut.text;
    return out;
  }
  std::free(cut.text.PDATA);
  for (const Span& s : kept) {
    if (s.end > begin && s.begin < end) {
      add_kept(out.kept, std::max(s.begin, begin) - begin, std::min(s.end, end) - begin);
    }
  }
  if (!gather(text.substr(begin, end - begin), out.kept, out.text)) {
    out.kept.clear();
    out.status = CutStatus::out_of_memory;
  }
  return out;
}

}  // namespace plugcc
