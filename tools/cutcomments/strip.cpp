#include "strip.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "plugins/plug_cut_comments/engine.h"
#include "tidy.h"

namespace cutcomments {

bool strip_comments(const std::string& text, bool tidy, std::string& result,
                    std::string& error) {
  std::vector<plugcc::Span> kept;
  const plugcc::CutResult cut = tidy ? plugcc::cut_comments_traced(text.data(), text.size(), kept)
                                     : plugcc::cut_comments(text.data(), text.size());
  switch (cut.status) {
    case plugcc::CutStatus::ok:
      break;
    case plugcc::CutStatus::too_long:
      error = "too long for the engine";
      return false;
    case plugcc::CutStatus::out_of_memory:
      error = "out of memory";
      return false;
  }
  std::unique_ptr<char, decltype(&std::free)> owned(cut.text.PDATA, &std::free);
  if (tidy) {
    owned.reset();  // the trace says all tidy needs; the text would only raise the peak
    result = tidy_layout(text.data(), text.size(), kept);
  } else {
    result.assign(owned ? owned.get() : "", static_cast<size_t>(cut.text.ILENGTH));
  }
  return true;
}

}  // namespace cutcomments
