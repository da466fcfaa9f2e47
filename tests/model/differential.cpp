#include "differential.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"
#include "plugins/plug_cut_comments/engine/engine_testing.h"
#include "plugins/plug_cut_comments/exported_procedures.h"
#include "reference_model.h"

namespace refmodel {
namespace {

// Escaped, so that control bytes and bytes over 0x7F stay readable in a report.
std::string shown(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

// An engine result, read in place and freed with this: each input's runs make dozens of
// results, and copying each one out cost more than comparing it. malformed() checks the
// byte-string rules: empty is null data with length and capacity 0, anything else is
// zero-terminated within its capacity.
class Result {
 public:
  explicit Result(TBYTESTRING s) : s_(s) {}
  Result(Result&& other) noexcept : s_(other.s_) { other.s_ = TBYTESTRING{}; }
  Result& operator=(Result&& other) noexcept {
    std::swap(s_, other.s_);
    return *this;
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { std::free(s_.PDATA); }

  // Null when the result keeps the rules, else what it breaks.
  const char* malformed() const {
    if (s_.PDATA == nullptr) {
      return s_.ILENGTH != 0 || s_.ICAPACITY != 0 ? "empty result with a length or capacity"
                                                  : nullptr;
    }
    if (s_.ILENGTH <= 0 || s_.ICAPACITY < s_.ILENGTH + 1 || s_.PDATA[s_.ILENGTH] != '\0') {
      return "malformed byte string";
    }
    return nullptr;
  }
  // The result's bytes; only for a result that keeps the rules.
  std::string_view bytes() const {
    if (s_.PDATA == nullptr) return {};
    return {s_.PDATA, static_cast<size_t>(s_.ILENGTH)};
  }

 private:
  TBYTESTRING s_;
};

std::string differs(const char* what, std::string_view engine, std::string_view model) {
  size_t at = 0;
  while (at < engine.size() && at < model.size() && engine[at] == model[at]) ++at;
  std::ostringstream os;
  // Around the first difference only: results can be megabytes long.
  const size_t from = at > 64 ? at - 64 : 0;
  os << what << ": engine and model part at byte " << at << "; from byte " << from
     << "\n  engine (" << engine.size() << " bytes): " << shown(engine.substr(from, 192))
     << "\n  model  (" << model.size() << " bytes): " << shown(model.substr(from, 192));
  return os.str();
}

// The parts of a report, formatted only when there is one: the fuzz target compares the
// maps twice per input.
template <class... Parts>
std::string report(const Parts&... parts) {
  std::ostringstream os;
  (os << ... << parts);
  return os.str();
}

std::string compare_map(const char* what, const Map& model) {
  const plugcc::LiteralMapView map(IARRAYINDEXQUOTES);
  const auto model_last = static_cast<int64_t>(model.entries.size()) - 1;
  if (map.failed()) return report(what, ": the build failed");
  if (map.last_index() != model_last) {
    return report(what, ": last index ", map.last_index(), ", model ", model_last);
  }
  size_t model_filled = 0;
  while (model_filled < model.entries.size() && model.entries[model_filled].start > 0) {
    ++model_filled;
  }
  if (map.filled() != model_filled) {
    return report(what, ": ", map.filled(), " filled entries, model ", model_filled);
  }
  const auto entry_differs = [&](int64_t i) -> std::string {
    const TQUOTEPOSITIONS e = map.at(i);
    const Entry m = model.entries[static_cast<size_t>(i)];
    if (e.ISTARTPOS == m.start && e.IENDPOS == m.end) return {};
    return report(what, ": entry ", i, " is (", e.ISTARTPOS, ", ", e.IENDPOS, "), model (",
                  m.start, ", ", m.end, ")");
  };
  // The filled entries, then the first and the last of the empty ones behind them: every
  // visible entry past the filled ones reads alike.
  const auto filled = static_cast<int64_t>(model_filled);
  for (int64_t i = 0; i <= filled && i <= model_last; ++i) {
    if (std::string m = entry_differs(i); !m.empty()) return m;
  }
  return model_last > filled ? entry_differs(model_last) : std::string();
}

// The walk with each kernel this processor runs (the portable one everywhere), then with
// the kernel the engine chose for itself again.
const std::vector<std::string>& kernels_to_run() {
  static const std::vector<std::string> run = [] {
    std::vector<std::string> available;
    for (const plugcc::KernelName& k : plugcc::walk_kernels()) {
      if (k.available) available.push_back(k.name);
    }
    return available;
  }();
  return run;
}
const std::string own_kernel = plugcc::walk_kernel_name();  // taken before a test chooses
void restore_kernel() { plugcc::choose_kernel(own_kernel); }

// The finest pieces: as small as the text allows, a seam at nearly every place the cutting
// rules take, up to a few hundred of them: a long text in pieces of a byte takes minutes.
size_t finest_pieces(size_t len) { return std::max<size_t>(1, len / 256); }

// Both exported passes on the zero-terminated text at `buffer`, with each kernel, each in one
// walk, in one walk on one thread (which finds the text's end as it goes) and in the finest
// pieces (inside lines too), against `model` (the block and the line pass's results) or where
// that is null, against the first of these runs. Neither pass changes the map: the line pass
// finds it as the block pass left it.
struct PassResults {
  std::string_view block;
  std::string_view line;
};
std::string compare_passes(const char* buffer, const PassResults* model) {
  Result first_block{TBYTESTRING{}};
  Result first_line{TBYTESTRING{}};
  PassResults want;
  if (model != nullptr) want = *model;
  bool have_want = model != nullptr;
  const size_t finest = finest_pieces(std::strlen(buffer));
  for (const std::string& kernel : kernels_to_run()) {
    struct Way {
      const char* name;
      size_t pieces;  // 0: one walk
      size_t threads;
    };
    for (const Way& way : {Way{"", 0, 0}, Way{"on one thread, ", 0, 1},
                           Way{"in pieces, ", finest, 1}}) {
      plugcc::choose_kernel(kernel);
      plugcc::choose_pieces(way.pieces, way.threads);
      Result block(DELETEMULTILINECOMMENTSPROC(buffer));
      Result line{TBYTESTRING{}};
      if (block.malformed() == nullptr) line = Result(DELETESINGLELINECOMMENTSPROC(buffer));
      plugcc::choose_pieces(0, 0);
      restore_kernel();
      const auto in = [&] { return kernel + " kernel, " + way.name; };
      if (const char* why = block.malformed()) return in() + "block pass: " + why;
      if (const char* why = line.malformed()) return in() + "line pass: " + why;
      if (!have_want) {
        first_block = std::move(block);
        first_line = std::move(line);
        want = PassResults{first_block.bytes(), first_line.bytes()};
        have_want = true;
        continue;
      }
      if (block.bytes() != want.block) {
        return differs((in() + "block pass").c_str(), block.bytes(), want.block);
      }
      if (line.bytes() != want.line) {
        return differs((in() + "line pass").c_str(), line.bytes(), want.line);
      }
    }
  }
  return {};
}

// The exported procedures see the text up to its first zero byte, as a C string would.
// `stages` are the model's, of the whole text: the same text when it holds no zero byte.
std::string compare_exported(std::string_view text, const Stages& stages) {
  const std::string_view c_text = text.substr(0, std::min(text.find('\0'), text.size()));
  // A heap copy of exactly the text and its terminator, so an overread is caught.
  std::unique_ptr<char[]> buffer(new char[c_text.size() + 1]);
  std::memcpy(buffer.get(), c_text.data(), c_text.size());
  buffer[c_text.size()] = '\0';
  Map own_map;
  std::string own_block;
  const bool whole = c_text.size() == text.size();
  if (!whole) {
    own_map = build_map(c_text);
    own_block = remove_block_comments(c_text, own_map);
  }
  const Map& model_map = whole ? stages.first_map : own_map;
  const std::string& model_block = whole ? stages.middle : own_block;

  // In the finest pieces (the map's may start at any byte), then in one read.
  plugcc::choose_pieces(finest_pieces(c_text.size()), 1);
  FILLVALUESQUOTESPOSITIONSPROC(buffer.get());
  plugcc::choose_pieces(0, 0);
  if (std::string m = compare_map("map in pieces", model_map); !m.empty()) return m;
  FILLVALUESQUOTESPOSITIONSPROC(buffer.get());
  if (std::string m = compare_map("map", model_map); !m.empty()) return m;
  const std::string model_line = remove_line_comments(c_text, model_map);
  const PassResults model{model_block, model_line};
  if (std::string m = compare_passes(buffer.get(), &model); !m.empty()) return m;
  // The map of another text (this one after a quote), whose literals cross this one's line
  // feeds: the passes read it as it stands, in pieces as in one walk. (The model reads only a
  // text's own map.)
  std::string other;
  other.reserve(c_text.size() + 1);
  other.append(1, '"').append(c_text);
  FILLVALUESQUOTESPOSITIONSPROC(other.c_str());
  if (std::string m = compare_passes(buffer.get(), nullptr); !m.empty()) return m;
  // The map of a shorter text: the passes find this one longer than the map's.
  other.assign(c_text.substr(0, c_text.size() / 2));
  FILLVALUESQUOTESPOSITIONSPROC(other.c_str());
  if (std::string m = compare_passes(buffer.get(), nullptr); !m.empty()) {
    return "map of its first half: " + m;
  }
  return {};
}

// Whether the stretches `kept` of `text`, put together, fail to give `want`: they must be in
// order, none empty, none touching the next, all inside the text.
std::string rebuilt_differs(const char* what, std::string_view text,
                            const std::vector<plugcc::Span>& kept, std::string_view want) {
  std::string rebuilt;
  rebuilt.reserve(text.size());
  size_t last_end = 0;
  for (const plugcc::Span& s : kept) {
    if (s.begin >= s.end || s.end > text.size() || (!rebuilt.empty() && s.begin <= last_end)) {
      return std::string(what) + ": stretches out of order, empty, touching or out of the text";
    }
    rebuilt.append(text.substr(s.begin, s.end - s.begin));
    last_end = s.end;
  }
  if (rebuilt != want) return differs(what, rebuilt, want);
  return {};
}

// The same answer, read in place where the stretches are right (each input's runs check a
// dozen lists); a fault found is told by rebuilt_differs.
std::string stretches_differ(const char* what, std::string_view text,
                             const std::vector<plugcc::Span>& kept, std::string_view want) {
  size_t at = 0;
  size_t last_end = 0;
  for (const plugcc::Span& s : kept) {
    const bool in_order =
        s.begin < s.end && s.end <= text.size() && (at == 0 || s.begin > last_end);
    const size_t n = s.end - s.begin;
    if (!in_order || want.size() - at < n || text.substr(s.begin, n) != want.substr(at, n)) {
      return rebuilt_differs(what, text, kept, want);
    }
    at += n;
    last_end = s.end;
  }
  return at == want.size() ? std::string() : rebuilt_differs(what, text, kept, want);
}

// The pipeline in each of its forms on `text`, which `buffer` holds (exactly the text, no
// terminator, so that a read past it is caught), against the model's `stages`. `kept` is
// room for the stretches, kept from run to run.
std::string compare_one_walk(std::string_view text, const char* buffer, const Stages& stages,
                             std::vector<plugcc::Span>& kept) {
  const Map& model_middle = stages.middle_map;
  const std::string& want = stages.result;

  plugcc::CutResult r = plugcc::cut_comments(buffer, text.size(), &IARRAYINDEXQUOTES);
  if (r.status != plugcc::CutStatus::ok) return "pipeline: the run failed";
  {
    const Result got(r.text);
    if (const char* why = got.malformed()) return std::string("pipeline: ") + why;
    if (got.bytes() != want) return differs("pipeline", got.bytes(), want);
  }
  if (std::string m = compare_map("map after the pipeline", model_middle); !m.empty()) return m;

  r = plugcc::cut_comments_traced(buffer, text.size(), kept, &IARRAYINDEXQUOTES);
  if (r.status != plugcc::CutStatus::ok) return "traced pipeline: the run failed";
  {
    const Result got(r.text);
    if (const char* why = got.malformed()) return std::string("traced pipeline: ") + why;
    if (got.bytes() != want) return differs("traced pipeline", got.bytes(), want);
  }
  if (std::string m = compare_map("map after the traced pipeline", model_middle); !m.empty()) {
    return m;
  }
  if (std::string m = stretches_differ("trace", text, kept, want); !m.empty()) return m;

  // The stretches alone, without the result text, give the same result.
  if (plugcc::trace_comments(buffer, text.size(), kept) != plugcc::CutStatus::ok) {
    return "stretches alone: the run failed";
  }
  if (std::string m = stretches_differ("stretches alone", text, kept, want); !m.empty()) {
    return m;
  }
  return compare_map("map after the stretches alone", model_middle);  // left as it was
}

// The pipeline with each kernel, in each of its forms, in one walk and in pieces as small as
// the text allows (a seam after nearly every line; on a text of one line, at nearly every
// byte). The threads are the one-walk test's.
std::string compare_pipeline(std::string_view text, const Stages& stages) {
  std::unique_ptr<char[]> buffer(new char[text.size()]);  // exactly the text, no terminator
  std::memcpy(buffer.get(), text.data(), text.size());
  std::vector<plugcc::Span> kept;
  for (const std::string& kernel : kernels_to_run()) {
    for (const bool pieces : {false, true}) {
      plugcc::choose_kernel(kernel);
      if (pieces) plugcc::choose_pieces(1, 1);
      std::string why = compare_one_walk(text, buffer.get(), stages, kept);
      restore_kernel();
      plugcc::choose_pieces(0, 0);
      if (!why.empty()) {
        return kernel + " kernel, " + (pieces ? "in pieces, " : "") + why;
      }
    }
  }
  return {};
}

}  // namespace

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string compare_with_engine(std::string_view text) {
  const Stages stages = cut_comments_stages(text);
  std::string why = compare_exported(text, stages);
  if (why.empty()) why = compare_pipeline(text, stages);
  if (why.empty()) return why;
  constexpr size_t kShown = 16384;  // a megabyte of hex helps nobody
  const std::string head = text.size() > kShown ? " bytes, hex of the first 16384): "
                                                : " bytes, hex): ";
  return why + "\n  input (" + std::to_string(text.size()) + head + hex(text.substr(0, kShown));
}

}  // namespace refmodel
