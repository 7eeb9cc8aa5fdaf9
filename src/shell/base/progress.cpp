/*
 * Turns a count of finished records into a percentage text and a number of full blocks, and draws
 * them only when one of the two differs from what was last drawn. The constructor lays just the
 * shade; show() computes the new pair, compares it with the remembered one, draws, remembers and
 * refreshes the terminal.
 */
#include "shell/base/progress.h"

#include <algorithm>
#include <string>
#include <utility>

#include "rt/core/xtext.h"
#include "rt/term/terminal.h"
#include "rt/text/glyphs.h"

namespace shell {

ProgressBar::ProgressBar(rt::term::Terminal& t, int row, int col, int width, uint32_t total,
                         char shade, Percent percent)
    : t_(t), row_(row), col_(col), width_(width), total_(total), shade_(shade), percent_(percent) {
  if (shade_) t_.say(row_ + 1, col_, std::string(static_cast<size_t>(width_), shade_));
}

void ProgressBar::show(uint32_t done) {
  // A count past the total is cut to it, so the bar cannot outgrow its width. The divisor falls
  // back to 1 for a total of 0, and 64 bits keep part * 100 from overflowing.
  const uint64_t part = std::min<uint64_t>(done, total_), whole = total_ ? total_ : 1;
  // Division cuts down: 2 of 3 over a width of 31 gives 62 / 3 = 20 cells, and the full 31 come
  // only at the end.
  const int cells =
      total_ ? static_cast<int>(part * static_cast<uint64_t>(width_) / whole) : width_;
  std::string text;
  if (percent_ == Percent::kStr3) {
    text = rt::strNum(total_ ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100,
                      3, 0) +
           "%";
  } else {
    const uint64_t pct = total_ ? part * 100 / whole : 100;
    // Blanks after the number wipe the digits of a longer one before it.
    text = rt::padRight(std::to_string(pct) + "%", 4);
  }
  if (text == shown_text_ && cells == shown_cells_) return;
  t_.say(row_, col_, text);
  // The shade goes down before the blocks, so a bar that gets shorter shows shade again where
  // blocks stood.
  if (shade_) t_.say(row_ + 1, col_, std::string(static_cast<size_t>(width_), shade_));
  t_.say(row_ + 1, col_, std::string(static_cast<size_t>(cells), rt::kFullBlock));
  shown_text_ = std::move(text);
  shown_cells_ = cells;
  t_.refresh();
}

}  // namespace shell
