#include "shell/base/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/term/headless.h"
#include "rt/text/glyphs.h"

namespace shell {
namespace {

std::string times(int n, const char* glyph) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

// Each step shows the percentage and the bar as they stand after it; the
// blanks after a trimmed number must wipe a longer one shown before.
TEST(ShellProgress, PercentageAndBarAfterEachStep) {
  struct Step {
    uint32_t done;
    const char* percent;
    int blocks;
  };
  struct Case {
    uint32_t total;
    char shade;
    ProgressBar::Percent look;
    std::vector<Step> steps;
  };
  using P = ProgressBar::Percent;
  const Case cases[] = {
      {200, 0, P::kTrimmed, {{1, "0%  ", 0}, {100, "50% ", 15}, {200, "100%", 31}}},
      {3, rt::kMediumShade, P::kTrimmed, {{1, "33% ", 10}, {2, "66% ", 20}, {3, "100%", 31}}},
      // STR() rounds half away where the trimmed form cuts.
      {3, rt::kMediumShade, P::kStr3, {{1, " 33%", 10}, {2, " 67%", 20}, {3, "100%", 31}}},
      {0, 0, P::kTrimmed, {{0, "100%", 31}}},
      {1000, rt::kMediumShade, P::kTrimmed, {{999, "99% ", 30}, {5, "0%  ", 0}}},
  };
  for (const Case& c : cases) {
    rt::term::HeadlessTerminal t;
    ProgressBar bar(t, 12, 25, 31, c.total, c.shade, c.look);
    const char* rest = c.shade ? "▒" : " ";
    EXPECT_EQ(t.text(13, 25, 31), times(31, rest)) << c.total;
    for (const Step& s : c.steps) {
      bar.show(s.done);
      EXPECT_EQ(t.text(12, 25, 4), s.percent) << c.total << " " << s.done;
      if (c.shade) {
        EXPECT_EQ(t.text(13, 25, 31), times(s.blocks, "█") + times(31 - s.blocks, rest))
            << c.total << " " << s.done;
      } else {
        EXPECT_EQ(t.text(13, 25, s.blocks + 1), times(s.blocks, "█") + " ")
            << c.total << " " << s.done;
      }
    }
  }
}

}  // namespace
}  // namespace shell
