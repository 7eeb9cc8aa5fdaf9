/*
 * Drives the clock dialog with scripted keys on a headless terminal and a fixed clock, then
 * compares the result, the clock, M_TERMIN and the whole screen with what each case expects. The
 * last test leaves the fixed clock out and checks how the machine's own clock refuses a user
 * without the rights.
 */
#include "shell/base/ustaw_czas.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"

namespace shell {
namespace {

namespace k = rt::term;
using rt::io::FixedClock;

// The terminal and the clock are declared before the session, which keeps pointers to both. Each
// row is filled with its own letter, "a" for row 0 to "y" for row 24, so a cell the dialog fails
// to restore shows up. M_TERMIN starts empty, so a date found there later was put there by the
// dialog.
struct Station {
  k::HeadlessTerminal t;
  FixedClock clock{FixedClock::at(2026, 12, 15, 12, 0, 0)};
  Session s{SessionOptions{.root = "/nonexistent", .term = &t, .clock = &clock}};
  Station() {
    for (int r = 0; r < 25; ++r) t.say(r, 0, std::string(80, static_cast<char>('a' + r)));
    s.vars().set(M_TERMIN, rt::Value(rt::Date()));
  }
};

// The Enter in the queue must still be unread afterwards: one step left in the script shows that
// the dialog returned without waiting for a key.
TEST(ShellUstawCzas, WithoutTheRightNothingIsShown) {
  Station st;
  int asked = 0;
  hooks(st.s).PRAWA = [&](Session&, int n) {
    asked = n;
    return false;
  };
  const std::string before = st.t.screenText();
  st.t.pushKey(k::K_ENTER);
  EXPECT_FALSE(USTAW_CZAS(st.s));
  EXPECT_EQ(asked, 14);
  EXPECT_EQ(st.t.screenText(), before);
  EXPECT_EQ(st.t.scriptLeft(), 1u);
  EXPECT_EQ(st.clock.now(), FixedClock::at(2026, 12, 15, 12, 0, 0));
}

// In most cases the first Enter accepts the date as shown and the digits then go into the time:
// 083015 typed over 12:00:00 reads 08:30:15. The hour 25 fails the field's check, so the Enter
// after it does not close the form and Esc is needed. Esc still gives true, since only a failed
// setting of the clock gives false.
TEST(ShellUstawCzas, SetsTheClockFromTheForm) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // after the layout check
    bool refused;
    bool result;
    std::time_t clock_after;
    rt::Date termin;
  };
  const rt::Date today = rt::Date::fromYmd(2026, 12, 15);
  const std::vector<Case> cases = {
      {"time typed over",
       {k::K_ENTER, '0', '8', '3', '0', '1', '5', k::K_ENTER},
       false,
       true,
       FixedClock::at(2026, 12, 15, 8, 30, 15),
       today},
      {"date typed over",
       {'0', '1', '0', '2', '2', '0', '2', '7', k::K_ENTER, k::K_ENTER},
       false,
       true,
       FixedClock::at(2027, 2, 1, 12, 0, 0),
       rt::Date::fromYmd(2027, 2, 1)},
      {"Esc leaves the clock",
       {k::K_ENTER, '0', '9', k::K_ESC},
       false,
       true,
       FixedClock::at(2026, 12, 15, 12, 0, 0),
       today},
      // An hour that does not exist keeps the cursor in the field.
      {"impossible hour",
       {k::K_ENTER, '2', '5', '0', '0', '0', '0', k::K_ENTER, k::K_ESC},
       false,
       true,
       FixedClock::at(2026, 12, 15, 12, 0, 0),
       today},
      {"refused by the system",
       {k::K_ENTER, '0', '8', '0', '0', '0', '0', k::K_ENTER},
       true,
       false,
       FixedClock::at(2026, 12, 15, 12, 0, 0),
       today},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    // Refuses without touching the clock, which must then still read noon. The other cases use the
    // hooks as they come, and PRAWA is not replaced in any of them.
    if (c.refused)
      hooks(st.s).setClock = [](Session&, std::time_t) {
        return rt::Status::Io("Brak uprawnien do zmiany zegara komputera");
      };
    // With insert off, typed digits replace the ones shown instead of pushing them along.
    st.t.settings().insert = false;
    const std::string before = st.t.screenText();
    // Queued ahead of the keys, so it sees the form drawn but not yet changed. Columns 37 and 75
    // of row 9 are cleared, while column 76 lies outside the dialog and keeps the "j" of its row.
    st.t.pushAction([&] {
      EXPECT_EQ(st.t.text(7, 40, 32), " USTAWIENIE ZEGARA W KOMPUTERZE ");
      EXPECT_EQ(st.t.text(10, 40, 33), "Ustaw date /dd.mm.rr/: 15.12.2026");
      EXPECT_EQ(st.t.text(12, 40, 31), "Ustaw czas /gg:mm:ss/: 12:00:00");
      EXPECT_EQ(st.t.text(5, 38, 1), "┌");
      EXPECT_EQ(st.t.text(13, 74, 1), "┘");
      EXPECT_EQ(st.t.text(9, 37, 1), " ");
      EXPECT_EQ(st.t.text(9, 75, 1), " ");
      EXPECT_EQ(st.t.text(9, 76, 1), "j");
    });
    st.t.pushKeys(c.keys);
    std::string message;
    if (c.refused) {
      // The message has to be read while its window is up, as the screen is back to its old state
      // once the dialog returns.
      st.t.pushAction([&] { message = rt::trimAll(st.t.text(17, 31, 41)); });
      st.t.pushWait(1);
    }
    EXPECT_EQ(USTAW_CZAS(st.s), c.result);
    EXPECT_EQ(st.clock.now(), c.clock_after);
    EXPECT_EQ(st.s.vars()[M_TERMIN], c.termin);
    EXPECT_EQ(st.t.screenText(), before);
    EXPECT_EQ(st.t.scriptLeft(), 0u);
    if (c.refused) {
      EXPECT_EQ(message, "Brak uprawnien do zmiany zegara komputera");
    }
  }
}

// The real clock of the machine refuses an ordinary user with a clear
// message. Under root the check runs in a child process that first gives
// up its rights, so the machine's clock is never really set.
TEST(ShellUstawCzas, TheSystemClockRefusesAnOrdinaryUser) {
  // No clock is given to this session, so the call goes past the fixed-clock branch to the system.
  // It asks for one hour ahead, and both the code and the exact text must match.
  auto check = [] {
    k::HeadlessTerminal t;
    Session s({.root = "/nonexistent", .term = &t});
    const rt::Status st = setSystemClockDefault(s, std::time(nullptr) + 3600);
    return st.code() == rt::Code::kIo &&
           st.message() == "Brak uprawnien do zmiany zegara komputera";
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child must end with _exit: returning from here would let a second copy of the test program
  // run on. 0 means refused as expected, 1 any other outcome.
  if (pid == 0) {
    // The group is changed first, because once the user is no longer root the process may not
    // change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root in the child";
}

}  // namespace
}  // namespace shell
