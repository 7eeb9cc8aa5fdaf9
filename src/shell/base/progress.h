// The progress display of the long passes (re-indexing, the updating
// routines, taking data over from another month): the percentage done and,
// on the row below, a bar of full blocks. It owns no window; the caller
// draws the frame around it.
#pragma once

#include <cstdint>
#include <string>

namespace rt::term {
class Terminal;
}

namespace shell {

class ProgressBar {
 public:
  // How the percentage reads: whole percent done, trimmed ("5%"), or
  // STR(100 * done / total, 3) as the party register writes it ("  5%").
  enum class Percent { kTrimmed, kStr3 };

  // The percentage at (row, col), the bar of up to `width` blocks at
  // (row + 1, col) over `width` cells of `shade` (0: over what is there).
  // The shade is laid at once; the percentage waits for the first show().
  ProgressBar(rt::term::Terminal& t, int row, int col, int width, uint32_t total, char shade = 0,
              Percent percent = Percent::kTrimmed);

  // Redrawn only when the percentage or the bar moves, so that a pass over a
  // million records does not spend its time drawing. A total of 0 reads
  // as complete.
  void show(uint32_t done);

 private:
  rt::term::Terminal& t_;
  int row_, col_, width_;
  uint32_t total_;
  char shade_;
  Percent percent_;
  std::string shown_text_;
  int shown_cells_ = -1;
};

}  // namespace shell
