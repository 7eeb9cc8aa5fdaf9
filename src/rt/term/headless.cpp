#include "rt/term/headless.h"

#include <cstdio>
#include <cstdlib>

#include "rt/text/codepage.h"

namespace rt::term {

HeadlessTerminal::HeadlessTerminal(int rows, int cols) : Terminal(rows, cols) {}

void HeadlessTerminal::pushKeys(std::initializer_list<int> keys) {
  for (int k : keys) script_.push_back(k);
}

void HeadlessTerminal::pushKeys(const std::vector<int>& keys) {
  for (int k : keys) script_.push_back(k);
}

void HeadlessTerminal::pushText(std::string_view utf8) {
  for (char c : fromUtf8(utf8)) script_.push_back(static_cast<int>(static_cast<unsigned char>(c)));
}

void HeadlessTerminal::pushWait(double seconds) { script_.push_back(Wait{seconds}); }

void HeadlessTerminal::pushBytes(std::string_view raw) {
  decoder_.feed(raw);
  while (int k = decoder_.next(false)) script_.push_back(k);
  // The script has no gaps between bytes: what is left is a lone prefix
  // that the time-out would decide.
  while (int k = decoder_.next(true)) script_.push_back(k);
}

void HeadlessTerminal::pushAction(std::function<void()> fn) { script_.push_back(std::move(fn)); }

int HeadlessTerminal::readKey(double seconds) {
  for (;;) {
    if (script_.empty()) {
      if (seconds >= 0) {
        clock_ += seconds;
        return 0;
      }
      exhausted_ = true;
      // A screen that ignores Esc would spin here for ever; stop the test.
      if (++exhausted_reads_ > 10000) {
        std::fprintf(stderr, "headless terminal: key script exhausted; screen:\n%s\n",
                     screenText().c_str());
        std::abort();
      }
      return K_ESC;
    }
    Step& step = script_.front();
    if (auto* w = std::get_if<Wait>(&step)) {
      // A program polling in a loop does work between polls: let each poll
      // take a little of the scripted time so that the loop moves on.
      if (seconds == 0) seconds = 0.01;
      if (seconds > 0 && w->seconds > seconds) {
        w->seconds -= seconds;
        clock_ += seconds;
        return 0;
      }
      clock_ += w->seconds;
      script_.pop_front();
      continue;
    }
    if (auto* fn = std::get_if<std::function<void()>>(&step)) {
      auto f = std::move(*fn);
      script_.pop_front();
      f();
      continue;
    }
    int k = std::get<int>(step);
    script_.pop_front();
    return k;
  }
}

std::string HeadlessTerminal::text(int row, int col, int len) const {
  std::string s;
  for (int c = col; c < col + len; ++c) appendUtf8(s, screenGlyph(screen().at(row, c).ch));
  return s;
}

std::string HeadlessTerminal::screenText() const {
  std::string all;
  for (int r = 0; r < screen().rows(); ++r) {
    std::string row = rowText(r);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    all += row;
    all += '\n';
  }
  return all;
}

HeadlessTerminal::Pos HeadlessTerminal::find(std::string_view utf8) const {
  std::u32string needle;
  for (size_t pos = 0; pos < utf8.size();) needle += nextUtf8(utf8, pos);
  if (needle.empty()) return {};
  const int cols = screen().cols();
  for (int r = 0; r < screen().rows(); ++r) {
    std::u32string row;
    for (int c = 0; c < cols; ++c) row += screenGlyph(screen().at(r, c).ch);
    size_t at = row.find(needle);
    if (at != std::u32string::npos) return Pos{r, static_cast<int>(at)};
  }
  return {};
}

}  // namespace rt::term
