// cutcomments: the comment-stripping engine as a command-line filter.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugins/plug_cut_comments/engine.h"

int main(int argc, char** argv) {
  std::FILE* in = argc > 1 ? std::fopen(argv[1], "rb") : stdin;
  if (in == nullptr) {
    std::fprintf(stderr, "cutcomments: %s: cannot open\n", argv[1]);
    return 2;
  }
  std::string text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
  plugcc::CutResult r = plugcc::cut_comments(text.data(), text.size());
  if (r.status != plugcc::CutStatus::ok) return 2;
  std::fwrite(r.text.PDATA, 1, static_cast<size_t>(r.text.ILENGTH), stdout);
  std::free(r.text.PDATA);
  return 0;
}
