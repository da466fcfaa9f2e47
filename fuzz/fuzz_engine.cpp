// The engine against the reference model: any text, byte-identical map, passes and
// pipeline, or the input is reported in hex and the run stops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "differential.h"

namespace {
// Over a hundred of the scanner's blocks and room for the map to grow; longer inputs only
// repeat what these find, more slowly.
constexpr size_t kMaxInput = 8192;

// fuzz_engine_long stretches every input: each 0x01 becomes a run of filler longer than
// the scanner's window, so that short inputs reach what only long texts do (comments,
// literals and lines across windows, a zero-terminated text read a step at a time). Its
// runs cost more, so fuzz_engine keeps the short texts fast. The stretched text stays within
// a few steps.
#ifdef PLUGCC_FUZZ_STRETCH
constexpr bool kStretched = true;
#else
constexpr bool kStretched = false;
#endif
constexpr char kStretch = '\x01';
constexpr size_t kRun = 5000;               // the window is 4 KiB
constexpr size_t kMaxStretched = 96 << 10;  // a zero-terminated text is read 64 KiB at a time

std::string stretched(std::string_view input) {
  std::string text;
  for (const char c : input) {
    if (c == kStretch && text.size() + kRun <= kMaxStretched) {
      text.append(kRun, 'a');
    } else {
      text.push_back(c);
    }
  }
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string long_text;
  if (kStretched) {
    long_text = stretched(text);
    text = long_text;
  }
  const std::string why = refmodel::compare_with_engine(text);
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  return 0;
}
