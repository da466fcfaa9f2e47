#include "shapes.h"

#include <cstdint>

namespace bench {
namespace {

// splitmix64: small, fast and the same on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  bool percent(size_t p) { return below(100) < p; }

 private:
  uint64_t state_;
};

constexpr std::string_view kWords[] = {
    "count", "total", "item",  "price",  "index", "buffer", "name",  "width",
    "left",  "right", "value", "result", "line",  "file",   "table", "report",
    "stock", "order", "limit", "offset", "size",  "flag",   "next",  "first"};

// Pieces of text that shapes put together; each appends to `out`.
class Writer {
 public:
  Writer(std::string& out, uint64_t seed) : out_(out), random_(seed) {}

  Random& random() { return random_; }
  void put(std::string_view s) { out_ += s; }
  void word() { put(kWords[random_.below(std::size(kWords))]); }
  void words(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) put(" ");
      word();
    }
  }
  void number() { put(std::to_string(random_.below(1000))); }
  void indent(size_t depth) { out_.append(4 * depth, ' '); }

  // A closed literal; `odd` puts an apostrophe or an opening marker inside.
  void literal(bool odd) {
    put("\"");
    word();
    if (odd) {
      switch (random_.below(4)) {
        case 0: put("'s "); break;
        case 1: put(" /' not a comment "); break;
        case 2: put(" can't /' "); break;
        default: put(" ' "); break;
      }
      word();
    } else {
      put(": ");
    }
    put("\"");
  }

 private:
  std::string& out_;
  Random random_;
};

// Realistic source: indented statements, literals some holding apostrophes or markers,
// trailing comments, first-column comment lines, block comments some spanning lines.
// About a quarter of the bytes are comments.
void typical_line(Writer& w) {
  Random& r = w.random();
  const size_t depth = 1 + r.below(3);
  switch (r.below(21)) {
    case 0:  // first-column comment line
      w.put("' ");
      w.words(3 + r.below(5));
      w.put("\n");
      break;
    case 1:  // block comment spanning lines
      w.put("/' ");
      w.words(4);
      w.put("\n   ");
      w.words(5);
      w.put("\n   ");
      w.words(3);
      w.put(" '/\n");
      break;
    case 2:  // inline block comment
      w.indent(depth);
      w.word();
      w.put(" = ");
      w.number();
      w.put(" /' ");
      w.words(2);
      w.put(" '/ + ");
      w.word();
      w.put("\n");
      break;
    case 3:
    case 4:  // statement with a trailing comment
      w.indent(depth);
      w.word();
      w.put(" = ");
      w.word();
      w.put(" + ");
      w.number();
      w.put("   ' ");
      w.words(2 + r.below(3));
      w.put("\n");
      break;
    case 5:
    case 6:  // print with literals
      w.indent(depth);
      w.put("Print ");
      w.literal(r.percent(50));
      w.put("; ");
      w.word();
      if (r.percent(40)) {
        w.put(" ' ");
        w.words(2);
      }
      w.put("\n");
      break;
    case 7:
      w.indent(depth);
      w.put("Dim ");
      w.word();
      w.put(" As Integer = ");
      w.number();
      w.put("\n");
      break;
    case 8:
      w.indent(depth - 1);
      w.put("If ");
      w.word();
      w.put(" > ");
      w.number();
      w.put(" Then\n");
      break;
    case 9:
      w.indent(depth - 1);
      w.put("End If\n");
      break;
    case 10:
      w.indent(depth - 1);
      w.put("For i As Integer = 1 To ");
      w.word();
      w.put("\n");
      break;
    case 11:
      w.indent(depth - 1);
      w.put("Next\n");
      break;
    case 12:  // assignment of a literal
      w.indent(depth);
      w.word();
      w.put(" = ");
      w.literal(r.percent(50));
      w.put(" & ");
      w.word();
      w.put("\n");
      break;
    case 13:
      w.put("\n");
      break;
    default:
      w.indent(depth);
      w.word();
      w.put("(");
      w.word();
      w.put(", ");
      w.number();
      w.put(")\n");
      break;
  }
}

// Several literals holding apostrophes and opening markers on every line.
void quoted_line(Writer& w) {
  Random& r = w.random();
  w.indent(1);
  w.word();
  w.put(" = ");
  const size_t n = 3 + r.below(3);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) w.put(" & ");
    w.literal(true);
  }
  if (r.percent(30)) w.put(" ' joined");
  w.put("\n");
}

// Many short block comments.
void blocks_line(Writer& w) {
  Random& r = w.random();
  w.indent(1);
  w.word();
  w.put(" = ");
  w.number();
  const size_t n = 1 + r.below(3);
  for (size_t i = 0; i < n; ++i) {
    w.put(" /' ");
    w.word();
    w.put(" '/ + ");
    w.number();
  }
  w.put("\n");
}

// Mostly first-column comment lines.
void lines_line(Writer& w) {
  Random& r = w.random();
  if (r.percent(85)) {
    w.put("' ");
    w.words(3 + r.below(6));
  } else {
    w.indent(1);
    w.word();
    w.put(" = ");
    w.number();
  }
  w.put("\n");
}

// A literal left open on every line; its apostrophes never close a block comment, so the
// opening marker near the start stays unclosed to the end.
void unclosed_line(Writer& w) {
  Random& r = w.random();
  w.indent(1);
  w.word();
  w.put(" = \"");
  w.words(2);
  w.put(r.percent(50) ? " it's /' " : " ' ");
  w.words(2);
  w.put("\n");
}

// One line: short closed literals with apostrophes and opening markers, code between them,
// one comment at the very end.
std::string oneline_text(size_t size, Writer& w, std::string& out) {
  const std::string_view tail = " ' the one comment";
  while (out.size() + tail.size() < size) {
    w.word();
    w.put(" = ");
    w.literal(true);
    w.put(" + ");
    w.number();
    w.put(": ");
  }
  out.resize(size > tail.size() ? size - tail.size() : 0);
  out += tail;
  out.resize(size);
  return out;
}

}  // namespace

std::string make_text(std::string_view shape, size_t size) {
  std::string out;
  out.reserve(size + 256);
  Writer w(out, 0x5EED0000u + size);
  void (*line)(Writer&) = nullptr;
  if (shape == "typical") line = typical_line;
  if (shape == "quoted") line = quoted_line;
  if (shape == "blocks") line = blocks_line;
  if (shape == "lines") line = lines_line;
  if (shape == "unclosed") line = unclosed_line;
  if (shape == "oneline") return oneline_text(size, w, out);
  if (line == nullptr) return out;
  if (shape == "unclosed") w.put("Sub Main()\n    total = 0 /' left open on purpose\n");
  while (out.size() < size) line(w);
  out.resize(size);
  return out;
}

}  // namespace bench
