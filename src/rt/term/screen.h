// The screen model: a grid of cells (one CP852 byte and one colour
// attribute), 80×25 unless asked otherwise, with the operations the screens
// are drawn with: text at a place (clipped at the edges), boxes, clearing,
// scrolling and colouring a region, saving a region (or the whole screen)
// as a value and putting it back, and the cursor. Backends draw from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/term/color.h"

namespace rt::term {

struct Cell {
  uint8_t ch = ' ';
  Attr attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Frames as the classic box strings: top-left, top, top-right, right,
// bottom-right, bottom, bottom-left, left (CP852 box bytes).
inline constexpr std::string_view kBoxSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kBoxDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

enum class CursorShape { kNormal, kInsert };

// A saved rectangle of cells (SAVESCREEN): keeps its place so that it can
// be put back where it came from, or elsewhere.
struct Region {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
  int rows() const { return bottom - top + 1; }
  int cols() const { return right - left + 1; }
  bool empty() const { return cells.empty(); }
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  explicit Screen(int rows = kRows, int cols = kCols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Outside the grid: a blank cell.
  const Cell& at(int row, int col) const;

  // Writes CP852 text from (row, col); what falls outside is cut off.
  // Returns the column after the text (the classic COL() after a SAY).
  int put(int row, int col, std::string_view text, Attr a);
  void putChar(int row, int col, uint8_t ch, Attr a);
  // Rectangles are inclusive and clipped to the grid.
  void fill(int top, int left, int bottom, int right, uint8_t ch, Attr a);
  void clear(int top, int left, int bottom, int right, Attr a) {
    fill(top, left, bottom, right, ' ', a);
  }
  void clearAll(Attr a = {}) { fill(0, 0, rows_ - 1, cols_ - 1, ' ', a); }
  // Colours a rectangle, keeping its characters.
  void paint(int top, int left, int bottom, int right, Attr a);
  // Moves the rectangle's contents up by `lines` (down when negative); the
  // rows that open are blank in `a`. 0 or more lines than it has clears it.
  void scroll(int top, int left, int bottom, int right, int lines, Attr a);
  // A frame of 8 box bytes (kBoxSingle, kBoxDouble, or the screens' own,
  // e.g. with a half-block top); a 9th byte fills the inside.
  void box(int top, int left, int bottom, int right, std::string_view frame, Attr a);
  void hline(int row, int left, int right, uint8_t ch, Attr a) {
    fill(row, left, row, right, ch, a);
  }
  void vline(int col, int top, int bottom, uint8_t ch, Attr a) {
    fill(top, col, bottom, col, ch, a);
  }

  Region save(int top, int left, int bottom, int right) const;
  Region saveAll() const { return save(0, 0, rows_ - 1, cols_ - 1); }
  void restore(const Region& r) { restore(r, r.top, r.left); }
  void restore(const Region& r, int top, int left);

  void setCursor(int row, int col);
  int cursorRow() const { return cursor_row_; }
  int cursorCol() const { return cursor_col_; }
  void setCursorVisible(bool on);
  bool cursorVisible() const { return cursor_visible_; }
  void setCursorShape(CursorShape s);
  CursorShape cursorShape() const { return cursor_shape_; }

  // The row's bytes (CP852) and its text as UTF-8 with the DOS glyphs of
  // control bytes (arrows, triangles), as a terminal shows them.
  std::string rowBytes(int row) const;
  std::string rowText(int row) const;
  // Incremented by every change of cells or cursor: a backend with nothing
  // new to draw can skip the work.
  uint64_t version() const { return version_; }
  // Marks everything changed (after a resize the backend redraws it all).
  void touch() { ++version_; }

 private:
  Cell* cell(int row, int col) { return &cells_[static_cast<size_t>(row * cols_ + col)]; }
  bool clip(int& top, int& left, int& bottom, int& right) const;

  int rows_, cols_;
  std::vector<Cell> cells_;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::kNormal;
  uint64_t version_ = 0;
};

// The character a screen cell shows: CP852 letters and box bytes as their
// Unicode characters, control bytes as the DOS glyphs (0x18 an up arrow).
char32_t screenGlyph(uint8_t byte);

}  // namespace rt::term
