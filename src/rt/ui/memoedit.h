// The memo editor (MEMOEDIT): text of lines up to a given length edited in
// a region of the screen, scrolling both ways, with word wrap at the line
// length, Ctrl+N / Ctrl+Y to insert and delete a line, Ctrl+W to keep the
// text and Esc to abandon it (or to keep it, as the text file editor
// wants). A key handler sees every key first (F5 to print …), a status
// callback gets the line and column after every key.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/term/terminal.h"

namespace rt::ui {

struct MemoOptions {
  int line_length = 78;  // longest line; typing past it wraps the last word
  int tab_size = 4;
  bool esc_saves = false;
  bool read_only = false;
  // Printer control sequences take no place on the screen (print files).
  bool hide_printer_controls = false;
};

enum class MemoAction {
  kDefault,  // the editor handles the key
  kIgnore,   // the handler did everything; the key is dropped
  kSave,     // end, keeping the text
  kAbort,    // end, dropping the changes
};

class MemoEditor {
 public:
  using KeyHandler = std::function<MemoAction(int key, int line, int col)>;
  using StatusFn = std::function<void(int line, int col)>;

  MemoEditor(term::Terminal& t, int top, int left, int bottom, int right, MemoOptions o = {});

  // CP852 text; lines end with CR LF or LF; a final Ctrl+Z is dropped.
  void setText(std::string_view text);
  // The lines joined with CR LF.
  std::string text() const;
  const std::vector<std::string>& lines() const { return lines_; }
  void setKeyHandler(KeyHandler h) { handler_ = std::move(h); }
  void setStatus(StatusFn f) { status_ = std::move(f); }
  void setColors(const term::Colors& c) { colors_ = c; }

  // Edits until saved (true) or abandoned (false: the text is as given).
  bool run();
  int lastKey() const { return last_key_; }
  // The cursor, 1-based, as the status line shows it.
  int line() const { return ln_ + 1; }
  int col() const { return cl_ + 1; }

 private:
  void draw();
  void key(int k);
  void typeChar(unsigned char c);
  void wrap(int ln);
  void newLine();
  void backspace();
  void del();
  void deleteWordRight();
  void clampCol();
  std::string& cur() { return lines_[static_cast<size_t>(ln_)]; }

  term::Terminal& term_;
  int top_, left_, bottom_, right_;
  MemoOptions opt_;
  term::Colors colors_;
  std::vector<std::string> lines_{""};
  KeyHandler handler_;
  StatusFn status_;
  int ln_ = 0, cl_ = 0;          // cursor: line and column in the text
  int first_ = 0, hscroll_ = 0;  // text line and column at the window's top left
  int last_key_ = 0;
};

}  // namespace rt::ui
