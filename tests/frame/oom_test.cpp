// The command never puts a result it could not compute whole in place of the user's text:
// each allocation of the plug-in, failed in turn, leaves the document exactly as it was,
// with no undo step and no change mark.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <string>

#include "failing_alloc.h"
#include "host_world.h"
#include "loaded_plugin.h"
#include "toolkit_standin.h"

namespace {

struct CodeRange {
  const char* path;
  uintptr_t begin = UINTPTR_MAX;
  uintptr_t end = 0;
};

// The loaded plug-in's executable segments.
CodeRange code_of(const std::string& path) {
  CodeRange range{path.c_str()};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* r = static_cast<CodeRange*>(data);
        if (info->dlpi_name == nullptr || std::string(info->dlpi_name) != r->path) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
          const uintptr_t at = info->dlpi_addr + ph.p_vaddr;
          r->begin = std::min(r->begin, at);
          r->end = std::max(r->end, at + ph.p_memsz);
        }
        return 1;
      },
      &range);
  return range;
}

// Over 512 literals, so that the literal map grows as well as being made.
std::string document() {
  std::string text = "/' header\n   of the file '/\n";
  for (int i = 0; i < 600; ++i) text += "s = \"it's /' no '/\" ' note " + std::to_string(i) + "\n";
  return text;
}

TEST(FrameOutOfMemory, EveryFailedAllocationLeavesTheDocumentAsItWas) {
  std::string error;
  const LoadedPlugin plugin = load_fresh_plugin(error);
  ASSERT_TRUE(plugin.ok()) << error;
  const CodeRange code = code_of(plugin.path);
  ASSERT_LT(code.begin, code.end);
  failing_alloc_watch(reinterpret_cast<const void*>(code.begin),
                      reinterpret_cast<const void*>(code.end));

  const std::string original = document();
  // One choice on a fresh window, the plug-in's allocation `nth` failing (none for -1).
  // Answers whether that allocation was reached.
  const auto choose_failing = [&](long nth, Ihandle*& ed) {
    standin::reset();
    HostWorld world = make_host_world({original, ""});
    EXPECT_EQ(plugin.init(world.record.get(), nullptr, nullptr, nullptr), 1);
    Ihandle* item = find_plugin_item(world);
    standin::clear_calls();
    ed = world.editors.front();
    for (long line = 0; line < 40; line += 3) standin::add_marker(ed, line, 2);  // to keep
    failing_alloc_arm(nth);
    standin::choose(item);
    return failing_alloc_disarm() != 0;
  };

  Ihandle* ed = nullptr;
  ASSERT_FALSE(choose_failing(-1, ed));
  const std::string stripped = standin::text(ed);
  ASSERT_NE(stripped, original);

  // A failure the engine gets round may still give the whole result; any other leaves no trace.
  long untouched = 0;
  for (long nth = 0; choose_failing(nth, ed); ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " failed");
    const std::string now = standin::text(ed);
    if (now == stripped) {
      EXPECT_EQ(standin::undo_steps(ed), 1u);
      EXPECT_EQ(standin::get(ed, "ISCHANGES"), "YES");
      continue;
    }
    ++untouched;
    EXPECT_TRUE(now == original) << "the document holds neither the text nor the whole result";
    EXPECT_EQ(standin::undo_steps(ed), 0u);
    EXPECT_EQ(standin::get(ed, "ISCHANGES"), std::nullopt);
    for (const standin::Call& call : standin::calls()) {
      EXPECT_NE(call.name, "UNDOACTION");
      EXPECT_FALSE(call.function == "IupSetAttribute" && call.name == "SELECTEDTEXT");
    }
  }
  EXPECT_GE(untouched, 1);  // the engine gave up at least once, and the command with it
  standin::reset();
}

}  // namespace
