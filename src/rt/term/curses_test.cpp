// The ncurses backend on a pseudo-terminal: what it sends and what it reads.
#include "rt/term/curses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "rt/text/codepage.h"

namespace rt::term {
namespace {

// A pty whose output is drained all the time, so that a full redraw never
// blocks on a full buffer.
struct Pty {
  int master = -1, slave = -1;
  std::mutex mu;
  std::string out;
  std::atomic<bool> stop{false};
  std::thread reader;

  Pty() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
    reader = std::thread([this] {
      char buf[4096];
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> l(mu);
        out.append(buf, static_cast<size_t>(n));
      }
    });
  }
  ~Pty() {
    stop = true;
    if (reader.joinable()) reader.join();
    close(master);
    close(slave);
  }
  std::string take() {
    usleep(50000);
    std::lock_guard<std::mutex> l(mu);
    return std::exchange(out, {});
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

std::unique_ptr<CursesTerminal> openOn(Pty& p) {
  CursesOptions o;
  o.in_fd = p.slave;
  o.out_fd = p.slave;
  o.term_type = "xterm-256color";
  o.esc_ms = 30;
  o.catch_signals = false;
  auto t = CursesTerminal::open(o);
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t.ok() ? std::move(*t) : nullptr;
}

TEST(Curses, SendsOnlyWhatChangedInUtf8) {
  Pty p;
  auto t = openOn(p);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->tooSmall());
  for (int r = 0; r < 25; ++r) t->say(r, 0, std::string(80, 'x'), Attr{14, 1});
  t->refresh();
  const std::string full = p.take();
  EXPECT_GT(full.size(), 2000u);
  t->say(10, 40, fromUtf8("ż"), Attr{14, 1});
  t->refresh();
  const std::string one = p.take();  // one cell: less than a row would take
  EXPECT_NE(one.find("\xc5\xbc"), std::string::npos);
  EXPECT_LT(one.size(), 80u) << testing::PrintToString(one);
  t->refresh();  // nothing changed: nothing sent
  EXPECT_EQ(p.take(), "");
  t->screen().box(0, 0, 2, 2, kBoxDouble, Attr{15, 0});
  t->refresh();
  EXPECT_NE(p.take().find("╔"), std::string::npos);
  t->restore();
  EXPECT_NE(p.take().find("\x1b[?25h"), std::string::npos);  // the cursor comes back
}

TEST(Curses, ReadsKeysThroughTheDecoderAndKeepsThemAcrossRedraws) {
  Pty p;
  auto t = openOn(p);
  ASSERT_TRUE(t);
  p.type("\x1b[15;5~\xc4\x85\x1b[A");
  usleep(20000);
  // A full redraw while the keys wait: none is lost.
  for (int r = 0; r < 25; ++r) t->say(r, 0, std::string(80, static_cast<char>('a' + r % 26)));
  t->refresh();
  EXPECT_EQ(t->inkey(1), ctrlF(5));
  EXPECT_EQ(t->inkey(1), 0xA5);  // ą in CP852
  EXPECT_EQ(t->inkey(1), K_UP);
  p.type("\x1b");
  EXPECT_EQ(t->inkey(1), K_ESC);  // decided by the time-out
  EXPECT_EQ(t->inkey(0.05), 0);
  t->restore();
}

}  // namespace
}  // namespace rt::term
