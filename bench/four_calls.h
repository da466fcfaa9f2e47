#pragma once
// What a host's other plug-in does with the exported procedures: map, block pass, map of
// that result, line pass, results released. The benchmarks time it as one.
#include <cstdlib>
#include <string>

#include "plugins/plug_cut_comments/exported_procedures.h"

namespace bench {

// Answers the result's first byte (0 when nothing is left), for the caller to keep.
inline char four_calls(const std::string& text) {
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  TBYTESTRING middle = DELETEMULTILINECOMMENTSPROC(text.c_str());
  FILLVALUESQUOTESPOSITIONSPROC(middle.PDATA);
  TBYTESTRING result = DELETESINGLELINECOMMENTSPROC(middle.PDATA);
  const char first = result.PDATA == nullptr ? '\0' : result.PDATA[0];
  std::free(middle.PDATA);
  std::free(result.PDATA);
  return first;
}

}  // namespace bench
