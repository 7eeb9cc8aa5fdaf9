// Redrawing the screen after a change: the ncurses backend writing into
// /dev/null (the diff against what the device shows plus building the
// output) and the headless backend, for a whole new screen, one changed row
// and a menu-like highlight move; and the screen model's own operations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "rt/term/curses.h"
#include "rt/term/headless.h"
#include "rt/text/codepage.h"

using namespace rt::term;

namespace {

std::unique_ptr<CursesTerminal> devNullTerminal() {
  static int fd = open("/dev/null", O_RDWR);
  // Without a window to ask, ncurses takes the size from these.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  CursesOptions o;
  o.in_fd = fd;
  o.out_fd = fd;
  o.term_type = "xterm-256color";
  o.catch_signals = false;
  auto t = CursesTerminal::open(o);
  if (!t.ok()) return nullptr;
  return std::move(*t);
}

// Two full screens of Polish text in several colours, drawn in turn.
void fillScreen(Terminal& t, int variant) {
  static const std::string line = rt::fromUtf8("Zażółć gęślą jaźń 0123456789 ŁÓDŹ Kraków ");
  for (int r = 0; r < 25; ++r) {
    Attr a{static_cast<uint8_t>((r + variant) % 16), static_cast<uint8_t>((r / 3 + variant) % 8)};
    t.say(r, 0, (line + line).substr(static_cast<size_t>(variant % 7), 80), a);
  }
}

template <class Make>
void fullScreen(benchmark::State& state, Make make) {
  auto t = make();
  if (!t) {
    state.SkipWithError("no terminal");
    return;
  }
  int v = 0;
  for (auto _ : state) {
    fillScreen(*t, ++v & 1);
    t->refresh();
  }
  state.SetItemsProcessed(state.iterations() * 25 * 80);
}

template <class Make>
void oneRow(benchmark::State& state, Make make) {
  auto t = make();
  if (!t) {
    state.SkipWithError("no terminal");
    return;
  }
  fillScreen(*t, 0);
  t->refresh();
  int v = 0;
  for (auto _ : state) {
    t->say(24, 0,
           (++v & 1) ? rt::fromUtf8("F4-Edycja  F5-Dopisanie  F6-Filtr")
                     : "F7-Szukanie  F8-Kasowanie  F9-Druk",
           Attr{0, 7});
    t->refresh();
  }
}

// A light bar moving down a 10-entry menu: two rows recoloured per step.
template <class Make>
void menuStep(benchmark::State& state, Make make) {
  auto t = make();
  if (!t) {
    state.SkipWithError("no terminal");
    return;
  }
  fillScreen(*t, 0);
  t->refresh();
  int cur = 0;
  for (auto _ : state) {
    t->screen().paint(3 + cur, 2, 3 + cur, 30, Attr{7, 0});
    cur = (cur + 1) % 10;
    t->screen().paint(3 + cur, 2, 3 + cur, 30, Attr{0, 7});
    t->refresh();
  }
}

auto curses = [] { return devNullTerminal(); };
auto headless = [] { return std::make_unique<HeadlessTerminal>(); };

void BM_CursesFullScreen(benchmark::State& s) { fullScreen(s, curses); }
void BM_CursesOneRow(benchmark::State& s) { oneRow(s, curses); }
void BM_CursesMenuStep(benchmark::State& s) { menuStep(s, curses); }
void BM_HeadlessFullScreen(benchmark::State& s) { fullScreen(s, headless); }
void BM_HeadlessOneRow(benchmark::State& s) { oneRow(s, headless); }

void BM_SaveRestoreWholeScreen(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    Region r = s.saveAll();
    s.box(5, 10, 15, 60, kBoxDouble, Attr{15, 1});
    s.restore(r);
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace

BENCHMARK(BM_CursesFullScreen);
BENCHMARK(BM_CursesOneRow);
BENCHMARK(BM_CursesMenuStep);
BENCHMARK(BM_HeadlessFullScreen);
BENCHMARK(BM_HeadlessOneRow);
BENCHMARK(BM_SaveRestoreWholeScreen);
