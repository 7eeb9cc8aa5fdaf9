// The real terminal: the screen model drawn with ncurses in UTF-8 (CP852
// letters and box bytes as Unicode), 16 colours where the terminal has
// them (8 colours with bold for bright on the Linux console), only the cells
// that changed; keys read raw and decoded by KeyDecoder. A window smaller
// than 80×25 shows a message and waits for a resize; the terminal is put
// back on every exit path (an exit hook, see exit.h).
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "rt/core/status.h"
#include "rt/term/keydecoder.h"
#include "rt/term/terminal.h"

struct screen;  // ncurses SCREEN

namespace rt::term {

struct CursesOptions {
  int in_fd = 0;
  int out_fd = 1;
  std::string term_type;  // empty: $TERM
  // How long a lone Esc waits for the rest of a sequence. -1: $SKLAD_ESC_MS,
  // else 400 ms on the Linux console (where the Esc fallbacks are needed)
  // and 50 ms elsewhere.
  int esc_ms = -1;
  // Leave the signals alone (a benchmark or a test that draws into a file).
  bool catch_signals = true;
};

class CursesTerminal : public Terminal {
 public:
  static Result<std::unique_ptr<CursesTerminal>> open(const CursesOptions& options = {});
  ~CursesTerminal() override;

  // Puts the terminal back (cursor visible, normal mode). Idempotent.
  void restore();
  int escTimeoutMs() const { return esc_ms_; }
  bool tooSmall() const { return too_small_; }

 protected:
  void draw(const Screen& s, bool full) override;
  int readKey(double seconds) override;
  void ring() override;
  double clock() const override;

 private:
  CursesTerminal() = default;
  void setupColors();
  int attrFor(Attr a, short* pair);
  void handleSignals();
  void checkSize();
  void showTooSmall();

  struct screen* scr_ = nullptr;
  void* in_file_ = nullptr;   // FILE*
  void* out_file_ = nullptr;  // FILE*
  int in_fd_ = 0, out_fd_ = 1;
  int esc_ms_ = 50;
  enum class ColorMode { kMono, k8, k16 } color_mode_ = ColorMode::kMono;
  std::unique_ptr<Screen> shown_;  // what the device shows
  KeyDecoder decoder_;
  std::deque<int> keys_;
  bool too_small_ = false;
  bool restored_ = false;
  int rows_ = 0, cols_ = 0;
};

}  // namespace rt::term
