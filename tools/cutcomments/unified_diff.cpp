#include "unified_diff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <vector>

namespace cutcomments {
namespace {

constexpr size_t kContext = 3;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    const size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

enum class Op : char { keep = ' ', remove = '-', add = '+' };

struct Edit {
  Op op;
  std::string_view line;
};

// The shortest edit script, from the library's O(NP) comparison.
std::vector<Edit> edit_script(std::string_view before, std::string_view after) {
  dtl::Diff<std::string_view> diff(split_lines(before), split_lines(after));
  diff.compose();
  std::vector<Edit> edits;
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    const Op op = info.type == dtl::SES_ADD      ? Op::add
                  : info.type == dtl::SES_DELETE ? Op::remove
                                                 : Op::keep;
    edits.push_back(Edit{op, line});
  }
  return edits;
}

void append_line(std::string& out, Op op, std::string_view line) {
  out.push_back(static_cast<char>(op));
  out.append(line);
  if (line.empty() || line.back() != '\n') out.append("\n\\ No newline at end of file\n");
}

// "start,count" of one side; a side with no line names the line before the hunk.
std::string range(size_t before_hunk, size_t count) {
  const size_t start = count == 0 ? before_hunk : before_hunk + 1;
  return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

// Prints edits[begin, end); `old_line` and `new_line` count the lines before it. Within a
// run of changes the removed lines come first, as diff(1) prints them.
void append_hunk(std::string& out, const std::vector<Edit>& edits, size_t begin, size_t end,
                 size_t old_line, size_t new_line) {
  size_t old_count = 0;
  size_t new_count = 0;
  for (size_t i = begin; i < end; ++i) {
    old_count += edits[i].op != Op::add;
    new_count += edits[i].op != Op::remove;
  }
  out += "@@ -" + range(old_line, old_count) + " +" + range(new_line, new_count) + " @@\n";
  for (size_t i = begin; i < end;) {
    if (edits[i].op == Op::keep) {
      append_line(out, Op::keep, edits[i++].line);
      continue;
    }
    size_t run_end = i;
    while (run_end < end && edits[run_end].op != Op::keep) ++run_end;
    for (Op op : {Op::remove, Op::add}) {
      for (size_t j = i; j < run_end; ++j) {
        if (edits[j].op == op) append_line(out, op, edits[j].line);
      }
    }
    i = run_end;
  }
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after,
                         const std::string& path) {
  if (before == after) return {};
  const std::vector<Edit> edits = edit_script(before, after);
  std::string out = "--- " + path + "\n+++ " + path + "\n";
  const auto is_change = [](const Edit& e) { return e.op != Op::keep; };
  size_t old_line = 0;  // lines of each side before edits[done]
  size_t new_line = 0;
  size_t done = 0;
  auto change = std::find_if(edits.begin(), edits.end(), is_change);
  while (change != edits.end()) {
    const auto first = static_cast<size_t>(change - edits.begin());
    const size_t begin = std::max(done, first > kContext ? first - kContext : 0);
    // Changes closer than twice the context share one hunk.
    size_t last = first;
    for (;;) {
      auto next = std::find_if(edits.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                               edits.end(), is_change);
      if (next == edits.end()) {
        change = next;
        break;
      }
      const auto at = static_cast<size_t>(next - edits.begin());
      if (at - last - 1 > 2 * kContext) {
        change = next;
        break;
      }
      last = at;
    }
    const size_t end = std::min(edits.size(), last + 1 + kContext);
    for (size_t i = done; i < begin; ++i) {
      old_line += edits[i].op != Op::add;
      new_line += edits[i].op != Op::remove;
    }
    append_hunk(out, edits, begin, end, old_line, new_line);
    for (size_t i = begin; i < end; ++i) {
      old_line += edits[i].op != Op::add;
      new_line += edits[i].op != Op::remove;
    }
    done = end;
  }
  return out;
}

}  // namespace cutcomments
