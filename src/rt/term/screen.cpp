/*
 * Keeps a grid of character cells, stored row by row in one vector, and draws into it. Writers cut
 * their target to the grid first, rectangles through clip() and single cells by their own checks,
 * because cell() indexes unchecked. Lines, frames and the rows a scroll opens are built on fill().
 * Changes raise version_, which Terminal::refresh() compares to decide whether to draw.
 */
#include "rt/term/screen.h"

#include <algorithm>

#include "rt/text/codepage.h"

namespace rt::term {

// rows_ and cols_ are declared before cells_, so they are set when the vector is sized from them.
// The minimum of 1 also keeps the upper bounds in setCursor() from falling below 0.
Screen::Screen(int rows, int cols)
    : rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      cells_(static_cast<size_t>(rows_ * cols_)) {}

const Cell& Screen::at(int row, int col) const {
  // Static, so the returned reference outlives the call.
  static const Cell kBlank;
  if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return kBlank;
  return cells_[static_cast<size_t>(row * cols_ + col)];
}

// Narrows the caller's variables in place. False means that no cell is left, which also covers
// edges given in reverse.
bool Screen::clip(int& top, int& left, int& bottom, int& right) const {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, cols_ - 1);
  return top <= bottom && left <= right;
}

int Screen::put(int row, int col, std::string_view text, Attr a) {
  // Counted from the whole text before anything is cut.
  const int end = col + static_cast<int>(text.size());
  if (row < 0 || row >= rows_) return end;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 0) continue;
    if (c >= cols_) break;
    *cell(row, c) = Cell{static_cast<uint8_t>(text[i]), a};
  }
  ++version_;
  return end;
}

void Screen::putChar(int row, int col, uint8_t ch, Attr a) {
  if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return;
  *cell(row, col) = Cell{ch, a};
  ++version_;
}

void Screen::fill(int top, int left, int bottom, int right, uint8_t ch, Attr a) {
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) *cell(r, c) = Cell{ch, a};
  ++version_;
}

void Screen::paint(int top, int left, int bottom, int right, Attr a) {
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cell(r, c)->attr = a;
  ++version_;
}

void Screen::scroll(int top, int left, int bottom, int right, int lines, Attr a) {
  if (!clip(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  // Past this test the shift is 1 to height - 1 rows either way, so at least one row is kept. The
  // height is that of the clipped rectangle.
  if (lines == 0 || lines >= height || -lines >= height) {
    fill(top, left, bottom, right, ' ', a);
    return;
  }
  const size_t width = static_cast<size_t>(right - left + 1);
  if (lines > 0) {
    for (int r = top; r + lines <= bottom; ++r)
      std::copy_n(cell(r + lines, left), width, cell(r, left));
    fill(bottom - lines + 1, left, bottom, right, ' ', a);
  } else {
    // The order is reversed for the same reason. For rows 0 to 4 and lines -2, row 2 goes to 4
    // first, and the last row blanked is 0 + 2 - 1 = 1.
    for (int r = bottom; r + lines >= top; --r)
      std::copy_n(cell(r + lines, left), width, cell(r, left));
    fill(top, left, top - lines - 1, right, ' ', a);
  }
  ++version_;
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame, Attr a) {
  // Reversed edges must stop here: fill() would drop them, but putChar() would still draw the
  // corners.
  if (frame.size() < 8 || bottom < top || right < left) return;
  auto b = [&](int i) { return static_cast<uint8_t>(frame[static_cast<size_t>(i)]); };
  if (frame.size() > 8 && bottom - top > 1 && right - left > 1)
    fill(top + 1, left + 1, bottom - 1, right - 1, b(8), a);
  // Edges are passed on unclipped and each part is clipped by itself, so no side is drawn along
  // the grid's edge in place of one that lies outside.
  hline(top, left + 1, right - 1, b(1), a);
  hline(bottom, left + 1, right - 1, b(5), a);
  vline(left, top + 1, bottom - 1, b(7), a);
  vline(right, top + 1, bottom - 1, b(3), a);
  putChar(top, left, b(0), a);
  putChar(top, right, b(2), a);
  putChar(bottom, right, b(4), a);
  putChar(bottom, left, b(6), a);
}

Region Screen::save(int top, int left, int bottom, int right) const {
  Region r;
  if (!clip(top, left, bottom, right)) return r;
  // The clipped edges are stored, so that rows() * cols() equals the number of cells, as the
  // indexing in restore() needs.
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  r.cells.reserve(static_cast<size_t>((bottom - top + 1) * (right - left + 1)));
  for (int row = top; row <= bottom; ++row)
    for (int c = left; c <= right; ++c) r.cells.push_back(at(row, c));
  return r;
}

void Screen::restore(const Region& r, int top, int left) {
  if (r.empty()) return;
  const int w = r.cols();
  for (int i = 0; i < r.rows(); ++i) {
    int row = top + i;
    if (row < 0 || row >= rows_) continue;
    for (int j = 0; j < w; ++j) {
      int c = left + j;
      // Skipped cells still count in i * w + j, so the rest keep their places.
      if (c < 0 || c >= cols_) continue;
      *cell(row, c) = r.cells[static_cast<size_t>(i * w + j)];
    }
  }
  ++version_;
}

void Screen::setCursor(int row, int col) {
  cursor_row_ = std::clamp(row, 0, rows_ - 1);
  cursor_col_ = std::clamp(col, 0, cols_ - 1);
  ++version_;
}

void Screen::setCursorVisible(bool on) {
  cursor_visible_ = on;
  ++version_;
}

void Screen::setCursorShape(CursorShape s) {
  cursor_shape_ = s;
  ++version_;
}

std::string Screen::rowBytes(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) s += static_cast<char>(at(row, c).ch);
  return s;
}

std::string Screen::rowText(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) appendUtf8(s, screenGlyph(at(row, c).ch));
  return s;
}

char32_t screenGlyph(uint8_t byte) {
  static const char16_t kLow[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  };
  // toUnicode() returns bytes below 0x80 unchanged, so control bytes need their glyphs from here.
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return 0x2302;
  char32_t cp = toUnicode(byte);
  return cp ? cp : U'?';
}

}  // namespace rt::term
