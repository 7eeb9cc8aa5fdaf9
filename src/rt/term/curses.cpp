/*
 * Connects the Terminal interface to one ncurses screen. Opening settles the locale, signal
 * handlers, streams and colour pairs in that order. After that, draw sends cells that differ from
 * the copy in shown_, while readKey bypasses curses input: it polls the descriptor and the signal
 * pipe, and passes bytes through the decoder into a key queue. A resize is noticed inside the key
 * wait, which discards the copy and redraws.
 */
#include "rt/term/curses.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rt/term/exit.h"

namespace rt::term {
namespace {

// The open terminal, at most one. The exit hook is registered once per process and reaches the
// current terminal through this pointer, so it does nothing after the destructor has cleared it.
CursesTerminal* g_active = nullptr;
bool g_hook_set = false;

bool utf8Locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// PC colour numbers to curses colour numbers.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

Result<std::unique_ptr<CursesTerminal>> CursesTerminal::open(const CursesOptions& o) {
  if (g_active) return Status::Invalid("a terminal is already open");
  // Wide characters need a UTF-8 locale; C.UTF-8 is always there on Debian.
  setlocale(LC_CTYPE, "");
  if (!utf8Locale() && !setlocale(LC_CTYPE, "C.UTF-8") && !setlocale(LC_CTYPE, "en_US.UTF-8"))
    return Status::Unsupported("no UTF-8 locale (C.UTF-8) for the terminal");
  if (!utf8Locale()) return Status::Unsupported("no UTF-8 locale (C.UTF-8) for the terminal");
  // Our handlers go in before ncurses looks, so that it leaves them alone.
  if (o.catch_signals) RT_TRY(catchSignals());

  // From here an early return runs the destructor, which copes with members still null.
  std::unique_ptr<CursesTerminal> t(new CursesTerminal());
  t->in_fd_ = o.in_fd;
  t->out_fd_ = o.out_fd;
  // The streams get duplicates, so fclose in the destructor leaves the caller's descriptors open.
  // Polling, reading and the size query use the originals.
  int in_dup = dup(o.in_fd), out_dup = dup(o.out_fd);
  FILE* in = in_dup >= 0 ? fdopen(in_dup, "r") : nullptr;
  FILE* out = out_dup >= 0 ? fdopen(out_dup, "w") : nullptr;
  // A stream that opened owns its descriptor and is closed with fclose; a duplicate that got no
  // stream is closed directly.
  if (!in || !out) {
    if (in)
      fclose(in);
    else if (in_dup >= 0)
      close(in_dup);
    if (out)
      fclose(out);
    else if (out_dup >= 0)
      close(out_dup);
    return Status::Io(std::string("terminal: ") + std::strerror(errno));
  }
  t->in_file_ = in;
  t->out_file_ = out;
  std::string type = o.term_type;
  if (type.empty()) {
    const char* env = std::getenv("TERM");
    type = env && *env ? env : "xterm";
  }
  // Unlike initscr, newterm returns null for an unknown type instead of ending the process, so the
  // caller gets a Status.
  t->scr_ = newterm(type.c_str(), out, in);
  if (!t->scr_)
    return Status::Unsupported("terminal type \"" + type + "\" is not known to ncurses");
  set_term(t->scr_);
  raw();  // Ctrl+C, Ctrl+S, Ctrl+Z are keys of the screens, not signals
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Escape sequences are left whole for KeyDecoder.
  keypad(stdscr, FALSE);
  typeahead(-1);  // finish a redraw even when keys wait: they stay queued
  leaveok(stdscr, FALSE);
  curs_set(0);
  t->setupColors();

  if (o.esc_ms >= 0) {
    t->esc_ms_ = o.esc_ms;
  } else if (const char* ms = std::getenv("SKLAD_ESC_MS"); ms && *ms) {
    // Text that is no number counts as 0 and becomes 5 ms. A value given in the options is not
    // clamped.
    t->esc_ms_ = std::clamp(std::atoi(ms), 5, 5000);
  } else {
    t->esc_ms_ = type == "linux" ? 400 : 50;
  }

  // Set only once setup has succeeded, so a failed open does not block a later try.
  g_active = t.get();
  if (!g_hook_set) {
    g_hook_set = true;
    onExit([] {
      if (g_active) g_active->restore();
    });
  }
  t->checkSize();
  return t;
}

// The order matters: restore needs the screen and its stream, and delscreen comes before the
// streams are closed.
CursesTerminal::~CursesTerminal() {
  restore();
  if (scr_) delscreen(scr_);
  if (in_file_) fclose(static_cast<FILE*>(in_file_));
  if (out_file_) fclose(static_cast<FILE*>(out_file_));
  if (g_active == this) g_active = nullptr;
}

// Called by both the exit hook and the destructor. The flag also stops later draws from writing to
// a terminal already handed back.
void CursesTerminal::restore() {
  if (restored_ || !scr_) return;
  restored_ = true;
  set_term(scr_);
  curs_set(1);
  endwin();
  fflush(static_cast<FILE*>(out_file_));
}

void CursesTerminal::setupColors() {
  if (!has_colors()) return;
  start_color();
  // Pair 0 must be white on black: the 8-colour scheme below relies on it.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  // 16 by 16 combinations plus the reserved pair 0 make 257. Foreground 14 on 1 is pair 1 + 14 +
  // 16 = 31, and the last is 256.
  if (COLORS >= 16 && COLOR_PAIRS >= 257) {
    color_mode_ = ColorMode::k16;
    for (int bg = 0; bg < 16; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + fg + bg * 16),
                  static_cast<short>(kCursesColor[fg & 7] + (fg & 8)),
                  static_cast<short>(kCursesColor[bg & 7] + (bg & 8)));
  } else if (COLOR_PAIRS >= 64) {
    color_mode_ = ColorMode::k8;
    // Pair number bg*8 + (7 - fg) puts white on black at pair 0.
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        int pair = bg * 8 + (7 - fg);
        if (pair) init_pair(static_cast<short>(pair), kCursesColor[fg], kCursesColor[bg]);
      }
  }
}

// The pair formulas must match those in setupColors. With 8 colours, 14 on 1 gives pair 8 + (7 -
// 6) = 9, and bold stands for the bright bit.
int CursesTerminal::attrFor(Attr a, short* pair) {
  int attrs = a.blink ? A_BLINK : 0;
  switch (color_mode_) {
    case ColorMode::k16:
      *pair = static_cast<short>(1 + (a.fg & 15) + (a.bg & 15) * 16);
      break;
    case ColorMode::k8:
      *pair = static_cast<short>((a.bg & 7) * 8 + (7 - (a.fg & 7)));
      if (a.fg & 8) attrs |= A_BOLD;
      if (a.bg & 8) attrs |= A_BLINK;  // the console shows it as a bright background
      break;
    case ColorMode::kMono:
      *pair = 0;
      // Backgrounds 0 and 1 both count as dark, so 7 on 1 stays plain while 0 on 7 is reversed.
      if ((a.bg & 7) != 0 && (a.bg & 7) != 1) attrs |= A_REVERSE;
      if (a.fg & 8) attrs |= A_BOLD;
      if (a.fg == 1 && a.bg == 0) attrs |= A_UNDERLINE;
      break;
  }
  return attrs;
}

// A failed or zero size query leaves the size ncurses already has.
void CursesTerminal::checkSize() {
  struct winsize ws;
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != LINES || ws.ws_col != COLS) resize_term(ws.ws_row, ws.ws_col);
  }
  rows_ = LINES;
  cols_ = COLS;
  // Keys are dropped only on the change from too small to large enough, so keys typed before the
  // first call survive it.
  const bool was_small = too_small_;
  too_small_ = rows_ < screen().rows() || cols_ < screen().cols();
  if (was_small && !too_small_) {
    // Keys typed while nothing could be seen are dropped, also those the
    // terminal has not handed over yet.
    keys_.clear();
    decoder_ = KeyDecoder();
    pollfd p{in_fd_, POLLIN, 0};
    char buf[256];
    // The zero time-out empties what has arrived without waiting for more.
    while (poll(&p, 1, 0) > 0 && read(in_fd_, buf, sizeof buf) > 0) {
    }
  }
  shown_.reset();  // the device's contents are unknown now
  invalidate();
  if (too_small_) showTooSmall();
}

void CursesTerminal::showTooSmall() {
  set_term(scr_);
  erase();
  char line1[96], line2[96];
  std::snprintf(line1, sizeof line1, "Okno terminala jest za male: %dx%d.", cols_, rows_);
  std::snprintf(line2, sizeof line2, "Potrzeba co najmniej %dx%d - powieksz okno.", screen().cols(),
                screen().rows());
  attrset(A_NORMAL);
  mvaddnstr(0, 0, line1, cols_);
  if (rows_ > 1) mvaddnstr(1, 0, line2, cols_);
  curs_set(0);
  wrefresh(stdscr);  // ncurses' refresh, not Terminal::refresh
}

void CursesTerminal::draw(const Screen& s, bool full) {
  if (too_small_ || restored_) return;
  set_term(scr_);
  // The new copy is blank and could equal cells of s by chance, so full is set to skip the
  // comparison. clearok makes ncurses repaint the whole device.
  if (full || !shown_) {
    shown_ = std::make_unique<Screen>(s.rows(), s.cols());
    clearok(curscr, TRUE);
    full = true;
  }
  for (int r = 0; r < s.rows(); ++r) {
    for (int c = 0; c < s.cols(); ++c) {
      const Cell& cell = s.at(r, c);
      if (!full && shown_->at(r, c) == cell) continue;
      short pair = 0;
      int attrs = attrFor(cell.attr, &pair);
      wchar_t wc[2] = {static_cast<wchar_t>(screenGlyph(cell.ch)), 0};
      cchar_t cc;
      setcchar(&cc, wc, static_cast<attr_t>(attrs), pair, nullptr);
      mvadd_wch(r, c, &cc);
      shown_->putChar(r, c, cell.ch, cell.attr);
    }
  }
  // Writing cells moves the curses cursor, so it is placed after them.
  if (s.cursorVisible()) {
    move(s.cursorRow(), s.cursorCol());
    curs_set(s.cursorShape() == CursorShape::kInsert ? 2 : 1);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
}

void CursesTerminal::ring() {
  set_term(scr_);
  beep();
}

// Monotonic time keeps key time-outs right when the system clock is changed.
double CursesTerminal::clock() const {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void CursesTerminal::handleSignals() {
  bool resized = false;
  // A termination signal goes before a resize and does not return: SIGTERM, 15, exits with 143.
  if (int sig = takeSignals(&resized)) exitProgram(128 + sig);
  if (resized) {
    checkSize();
    refresh();
  }
}

// Returns a key, or 0 when the time is up; negative seconds wait without limit. The time left is
// worked out again from start on each round, so a signal or a partial sequence does not begin the
// wait anew.
int CursesTerminal::readKey(double seconds) {
  const double start = clock();
  for (;;) {
    handleSignals();
    if (!keys_.empty()) {
      int k = keys_.front();
      keys_.pop_front();
      if (!too_small_) return k;
      continue;  // typed blind into a window too small to show anything
    }
    // Only complete keys come out here. An unfinished sequence stays in the decoder and makes
    // pending() true.
    if (int k = decoder_.next(false)) {
      keys_.push_back(k);
      continue;
    }
    const bool esc_wait = decoder_.pending();
    int wait_ms;
    if (esc_wait) {
      // A started sequence gets its full time even when less is left: with seconds 0 and a lone
      // Esc the call still waits esc_ms_.
      wait_ms = esc_ms_;
    } else if (seconds < 0) {
      wait_ms = -1;
    } else {
      double left = seconds - (clock() - start);
      // Rounded up, so 0.4 ms left waits 1 ms and does not end early.
      wait_ms = left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000));
    }
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {signalFd(), POLLIN, 0}};
    int n = poll(fds, signalFd() >= 0 ? 2 : 1, wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A poll error other than an interruption is treated as a hangup and exits with 129.
      exitProgram(128 + SIGHUP);
    }
    if (n > 0 && fds[0].revents) {
      char buf[256];
      ssize_t got = read(in_fd_, buf, sizeof buf);
      if (got > 0) {
        decoder_.feed(std::string_view(buf, static_cast<size_t>(got)));
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      exitProgram(128 + SIGHUP);  // the terminal went away
    }
    if (n > 0) continue;  // a signal: handled at the top
    // Silence after a partial sequence settles it: next(true) gives out what the bytes mean on
    // their own, and the loop returns the first key.
    if (esc_wait) {
      while (int k = decoder_.next(true)) keys_.push_back(k);
      continue;
    }
    return 0;
  }
}

}  // namespace rt::term
