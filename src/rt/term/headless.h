// The headless terminal: the screen kept in memory, keys taken from a
// script with optional time steps, a clock that only the script moves. Every
// screen test of the system runs on it, so reading the screen back is made
// short: rowText(5), find("Tekst"), attrAt(r, c).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rt/term/keydecoder.h"
#include "rt/term/terminal.h"

namespace rt::term {

class HeadlessTerminal : public Terminal {
 public:
  explicit HeadlessTerminal(int rows = Screen::kRows, int cols = Screen::kCols);

  // The script, consumed by key waits in order.
  void pushKeys(std::initializer_list<int> keys);
  void pushKeys(const std::vector<int>& keys);
  void pushKey(int key) { pushKeys({key}); }
  // UTF-8 text typed key by key as CP852 bytes ("Zażółć").
  void pushText(std::string_view utf8);
  // Time passes before the next key: a wait shorter than this times out.
  void pushWait(double seconds);
  // Bytes as a terminal would send them, through the key decoder.
  void pushBytes(std::string_view raw);
  // Runs a step of the test at this point of the script (between keys).
  void pushAction(std::function<void()> fn);
  size_t scriptLeft() const { return script_.size(); }
  // A wait for ever found the script empty; it was answered with Esc so
  // that a screen under test ends instead of hanging.
  bool exhausted() const { return exhausted_; }

  // The screen as a terminal would show it (UTF-8, DOS glyphs).
  std::string rowText(int row) const { return screen().rowText(row); }
  // `len` cells from (row, col).
  std::string text(int row, int col, int len) const;
  // All rows, trailing blanks cut, joined by newlines (for failure messages).
  std::string screenText() const;
  struct Pos {
    int row = -1, col = -1;
    explicit operator bool() const { return row >= 0; }
  };
  // First place the UTF-8 text appears (row by row), or an empty Pos.
  Pos find(std::string_view utf8) const;
  bool contains(std::string_view utf8) const { return static_cast<bool>(find(utf8)); }
  Attr attrAt(int row, int col) const { return screen().at(row, col).attr; }
  uint8_t byteAt(int row, int col) const { return screen().at(row, col).ch; }

  int bells() const { return bells_; }
  int draws() const { return draws_; }
  // Moves the clock without a key.
  void advance(double seconds) { clock_ += seconds; }

 protected:
  void draw(const Screen&, bool) override { ++draws_; }
  int readKey(double seconds) override;
  void ring() override { ++bells_; }
  double clock() const override { return clock_; }

 private:
  struct Wait {
    double seconds;
  };
  using Step = std::variant<int, Wait, std::function<void()>>;
  std::deque<Step> script_;
  KeyDecoder decoder_;
  double clock_ = 0;
  int bells_ = 0;
  int draws_ = 0;
  bool exhausted_ = false;
  int exhausted_reads_ = 0;
};

}  // namespace rt::term
