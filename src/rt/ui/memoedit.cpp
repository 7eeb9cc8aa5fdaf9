/*
 * Edits multi-line text inside a rectangle of the screen, holding the text as lines_ and the
 * cursor as a line (ln_) and a column (cl_) of that text. setText() splits and wraps the text on
 * the way in, run() loops over clamping, drawing, reading a key and acting on it, and text() joins
 * the lines again. Edits that can lengthen a line finish with wrap(), which holds lines to the
 * line length and carries the cursor along with moved text. Once a text is set at least one line
 * remains, as the editing code relies on a current line.
 */
#include "rt/ui/memoedit.h"

#include <algorithm>

#include "rt/core/xtext.h"
#include "rt/text/printer_text.h"

namespace rt::ui {

using namespace rt::term;

MemoEditor::MemoEditor(Terminal& t, int top, int left, int bottom, int right, MemoOptions o)
    : term_(t),
      top_(top),
      left_(left),
      bottom_(std::max(bottom, top)),
      right_(std::max(right, left)),
      opt_(o),
      colors_(t.colors()) {
  // With a length of 0 wrap() would move the whole line down for ever, and a tab size of 0 would
  // divide by zero in key().
  opt_.line_length = std::max(opt_.line_length, 1);
  opt_.tab_size = std::max(opt_.tab_size, 1);
}

void MemoEditor::setText(std::string_view text) {
  while (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  lines_.clear();
  size_t start = 0;
  // Runs one step past the end so that a last line without a line break is taken too. "a\r\nb\r\n"
  // gives two lines, not a third empty one, while an empty text still gives one empty line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      std::string_view l = text.substr(start, i - start);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      if (i < text.size() || !l.empty() || lines_.empty()) lines_.emplace_back(l);
      start = i + 1;
    }
  }
  // Lines longer than the editor takes are wrapped on the way in.
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) wrap(i);
  // Reset after the wrapping, since wrap() may move the cursor when it splits the line the cursor
  // is on.
  ln_ = cl_ = first_ = hscroll_ = 0;
}

// Breaks go only between lines, so a final line break given to setText() is not returned, and
// breaks made by wrap() become real ones.
std::string MemoEditor::text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += "\r\n";
    out += lines_[i];
  }
  return out;
}

void MemoEditor::draw() {
  const int h = bottom_ - top_ + 1, w = right_ - left_ + 1;
  // Scrolls just far enough to show the cursor: with 5 rows, first_ 0 and ln_ 7, first_ becomes 3
  // and the cursor is in the bottom row.
  if (ln_ < first_) first_ = ln_;
  if (ln_ >= first_ + h) first_ = ln_ - h + 1;
  if (cl_ < hscroll_) hscroll_ = cl_;
  if (cl_ >= hscroll_ + w) hscroll_ = cl_ - w + 1;
  Screen& s = term_.screen();
  // Text columns as the screen shows them: print files hide their control
  // sequences, so a column of the text need not be a column of the screen.
  auto shownOf = [&](const std::string& l) {
    if (opt_.hide_printer_controls) return showPrinterLine(l);
    ShownLine out{l, {}};
    out.col.resize(l.size() + 1);
    for (size_t k = 0; k <= l.size(); ++k) out.col[k] = static_cast<int>(k);
    return out;
  };
  // The cursor may stand past the end of the text; there each further column counts as one. With
  // col {0,1,2,3} column 5 gives 3 + 5 - 4 + 1 = 5.
  auto at = [](const ShownLine& sl, int c) {
    return c < static_cast<int>(sl.col.size()) ? sl.col[static_cast<size_t>(c)]
                                               : sl.col.back() + c - static_cast<int>(sl.col.size()) + 1;
  };
  int cursor_col = cl_ - hscroll_;
  for (int r = 0; r < h; ++r) {
    const int i = first_ + r;
    std::string shown;
    if (i < static_cast<int>(lines_.size())) {
      const ShownLine sl = shownOf(lines_[static_cast<size_t>(i)]);
      const size_t from = static_cast<size_t>(at(sl, hscroll_));
      if (from < sl.text.size()) shown = sl.text.substr(from);
      // Both columns are mapped before subtracting, so control sequences hidden between them do
      // not push the cursor to the right.
      if (i == ln_) cursor_col = at(sl, cl_) - at(sl, hscroll_);
    }
    s.put(top_ + r, left_, padRight(shown, static_cast<size_t>(w)), colors_.standard);
  }
  s.setCursor(top_ + ln_ - first_, left_ + cursor_col);
  s.setCursorVisible(true);
  s.setCursorShape(term_.settings().insert ? CursorShape::kInsert : CursorShape::kNormal);
}

// A line longer than the line length loses its last word(s) to a new
// line below; a word longer than the whole line is cut at the length.
void MemoEditor::wrap(int ln) {
  const size_t len = static_cast<size_t>(opt_.line_length);
  while (lines_[static_cast<size_t>(ln)].size() > len) {
    std::string& l = lines_[static_cast<size_t>(ln)];
    // With length 10, "hello world foo" has its last usable space at 5: "hello" stays, "world foo"
    // moves down and the space itself is dropped. A space at column 0 is not used, as it would
    // leave an empty line.
    size_t cut = l.rfind(' ', len);
    size_t tail_start;
    if (cut != std::string::npos && cut > 0) {
      tail_start = cut + 1;
    } else {
      cut = len;
      tail_start = len;
    }
    std::string tail = l.substr(tail_start);
    l.resize(cut);
    lines_.insert(lines_.begin() + ln + 1, tail);
    // ln_ now names the new line, so if that one is split as well, the next round moves the cursor
    // again.
    if (ln_ == ln && cl_ >= static_cast<int>(tail_start)) {
      ln_ = ln + 1;
      cl_ -= static_cast<int>(tail_start);
    }
    ++ln;
  }
}

// The limit is the line length, not the end of the text, so the cursor can stand in empty space to
// the right.
void MemoEditor::clampCol() { cl_ = std::clamp(cl_, 0, opt_.line_length); }

void MemoEditor::typeChar(unsigned char c) {
  std::string& l = cur();
  // Fills the gap up to the cursor: "ab" with an x typed at column 5 becomes "ab   x".
  if (static_cast<int>(l.size()) < cl_) l.resize(static_cast<size_t>(cl_), ' ');
  if (term_.settings().insert || cl_ >= static_cast<int>(l.size()))
    l.insert(static_cast<size_t>(cl_), 1, static_cast<char>(c));
  else
    l[static_cast<size_t>(cl_)] = static_cast<char>(c);
  ++cl_;
  const int ln = ln_;
  wrap(ln);
  // The cursor ran past the length at the end of a word that did not move.
  if (cl_ > opt_.line_length) {
    if (ln_ + 1 >= static_cast<int>(lines_.size())) lines_.emplace_back();
    ++ln_;
    cl_ = 0;
  }
}

// Only insert mode splits the line at the cursor; overwrite mode goes to the start of the next
// line, adding one after the last.
void MemoEditor::newLine() {
  if (term_.settings().insert) {
    std::string& l = cur();
    std::string tail = cl_ < static_cast<int>(l.size()) ? l.substr(static_cast<size_t>(cl_)) : "";
    if (cl_ < static_cast<int>(l.size())) l.resize(static_cast<size_t>(cl_));
    lines_.insert(lines_.begin() + ln_ + 1, tail);
  } else if (ln_ + 1 >= static_cast<int>(lines_.size())) {
    lines_.emplace_back();
  }
  ++ln_;
  cl_ = 0;
}

void MemoEditor::backspace() {
  if (cl_ > 0) {
    --cl_;
    if (cl_ < static_cast<int>(cur().size())) cur().erase(static_cast<size_t>(cl_), 1);
    return;
  }
  if (ln_ == 0) return;
  std::string moved = cur();
  lines_.erase(lines_.begin() + ln_);
  --ln_;
  // Taken before the join, so the cursor lands where the two lines meet.
  cl_ = static_cast<int>(cur().size());
  cur() += moved;
  wrap(ln_);
}

void MemoEditor::del() {
  std::string& l = cur();
  if (cl_ < static_cast<int>(l.size())) {
    l.erase(static_cast<size_t>(cl_), 1);
    return;
  }
  if (ln_ + 1 >= static_cast<int>(lines_.size())) return;
  // Pads up to the cursor, so that the next line is joined at the cursor and not at the end of the
  // text.
  l.resize(static_cast<size_t>(cl_), ' ');
  l += lines_[static_cast<size_t>(ln_ + 1)];
  lines_.erase(lines_.begin() + ln_ + 1);
  wrap(ln_);
}

// Removes the rest of the word and the spaces after it, so "foo  bar" at column 0 becomes "bar";
// on a space only the spaces go.
void MemoEditor::deleteWordRight() {
  std::string& l = cur();
  size_t p = static_cast<size_t>(cl_);
  if (p >= l.size()) return;
  size_t e = p;
  while (e < l.size() && l[e] != ' ') ++e;
  while (e < l.size() && l[e] == ' ') ++e;
  l.erase(p, e - p);
}

void MemoEditor::key(int k) {
  const int h = bottom_ - top_ + 1;
  const int last = static_cast<int>(lines_.size()) - 1;
  const bool ro = opt_.read_only;
  switch (k) {
    case K_UP:
      if (ln_ > 0) --ln_;
      return;
    case K_DOWN:
      if (ln_ < last) ++ln_;
      return;
    case K_LEFT:
      if (cl_ > 0)
        --cl_;
      else if (ln_ > 0)
        cl_ = static_cast<int>(lines_[static_cast<size_t>(--ln_)].size());
      return;
    case K_RIGHT:
      if (cl_ < opt_.line_length) ++cl_;
      return;
    case K_HOME:
      cl_ = 0;
      return;
    case K_END:
      cl_ = static_cast<int>(cur().size());
      return;
    case K_PGUP:
      ln_ = std::max(0, ln_ - h);
      first_ = std::max(0, first_ - h);
      return;
    case K_PGDN:
      ln_ = std::min(last, ln_ + h);
      // The window moves with the cursor, so the cursor keeps its row on the screen until the last
      // full page is reached.
      first_ = std::min(std::max(0, last - h + 1), first_ + h);
      return;
    case K_CTRL_PGUP:
    case K_CTRL_HOME:
      ln_ = 0;
      cl_ = 0;
      return;
    case K_CTRL_PGDN:
      ln_ = last;
      cl_ = static_cast<int>(cur().size());
      return;
    case K_INS:
      term_.settings().insert = !term_.settings().insert;
      return;
    default:
      break;
  }
  // Movement and Ins are handled above, so they work in a read-only text too.
  if (ro) return;
  switch (k) {
    case K_ENTER:
      newLine();
      return;
    case K_BS:
      backspace();
      return;
    case K_DEL:
      del();
      return;
    case K_CTRL_T:
      deleteWordRight();
      return;
    case K_CTRL_N:
      lines_.insert(lines_.begin() + ln_, std::string());
      cl_ = 0;
      return;
    case K_CTRL_Y:
      // The only line is emptied instead of removed, which keeps lines_ from becoming empty.
      if (lines_.size() == 1)
        lines_[0].clear();
      else
        lines_.erase(lines_.begin() + ln_);
      ln_ = std::min(ln_, static_cast<int>(lines_.size()) - 1);
      return;
    case K_TAB: {
      // Goes to the next tab stop: with size 4, column 5 leads to 8. The spaces are typed, so in
      // overwrite mode they replace text.
      const int to = std::min(opt_.line_length, (cl_ / opt_.tab_size + 1) * opt_.tab_size);
      while (cl_ < to) typeChar(' ');
      return;
    }
    default:
      if (k >= 32 && k <= 255 && k != 127) typeChar(static_cast<unsigned char>(k));
      return;
  }
}

bool MemoEditor::run() {
  // Kept so that an abort can put back the lines as they were when run() began.
  const std::vector<std::string> original = lines_;
  Screen& s = term_.screen();
  const bool cursor_was = s.cursorVisible();
  bool saved = false;
  for (;;) {
    clampCol();
    draw();
    if (status_) status_(line(), col());
    const int k = term_.inkey(0);
    last_key_ = k;
    // The handler sees each key first. Only kDefault lets the key through to the built-in meaning;
    // save and abort end the loop, and another answer drops the key.
    MemoAction a = handler_ ? handler_(k, line(), col()) : MemoAction::kDefault;
    if (a == MemoAction::kDefault) {
      if (k == K_CTRL_W)
        a = MemoAction::kSave;
      else if (k == K_ESC)
        a = opt_.esc_saves ? MemoAction::kSave : MemoAction::kAbort;
    }
    if (a == MemoAction::kSave) {
      saved = true;
      break;
    }
    if (a == MemoAction::kAbort) {
      lines_ = original;
      break;
    }
    if (a == MemoAction::kDefault) key(k);
  }
  s.setCursorVisible(cursor_was);
  return saved;
}

}  // namespace rt::ui
