#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/term/exit.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"

namespace rt::term {
namespace {

TEST(Terminal, TypeaheadComesBeforeTypedKeysAndKeyboardReplacesIt) {
  HeadlessTerminal t;
  t.pushKeys({'x', 'y'});
  t.stuffKeys({'a', 'b'});
  EXPECT_EQ(t.nextKey(), 'a');  // left in the buffer
  EXPECT_EQ(t.inkey(0), 'a');
  t.keyboard({'c'});  // KEYBOARD drops what the program had placed
  EXPECT_EQ(t.inkey(0), 'c');
  EXPECT_EQ(t.inkey(0), 'x');
  EXPECT_EQ(t.lastKey(), 'x');
  t.stuffKeys({'d'});
  t.clearKeys();  // drops both the placed and the typed keys
  EXPECT_EQ(t.inkey(), 0);
  EXPECT_EQ(t.scriptLeft(), 0u);
}

TEST(Terminal, WaitsTimeOutOnTheTerminalsClock) {
  HeadlessTerminal t;
  t.pushWait(2.0);
  t.pushKey('k');
  EXPECT_EQ(t.inkey(), 0);     // no wait: nothing yet
  EXPECT_EQ(t.inkey(0.5), 0);  // the key comes later than half a second
  EXPECT_NEAR(t.now(), 0.5 + 0.01, 1e-9);
  EXPECT_EQ(t.pause(5), 'k');  // a pause ends on the key and takes it
  EXPECT_NEAR(t.now(), 2.0, 1e-9);
  EXPECT_EQ(t.inkey(), 0);
  EXPECT_EQ(t.pause(3), 0);  // nothing comes: the full time passes
  EXPECT_NEAR(t.now(), 5.0, 1e-9);
  t.pushWait(1);
  t.pushKey(K_ENTER);
  EXPECT_EQ(t.inkey(0), K_ENTER);  // INKEY(0) waits for ever
}

TEST(Terminal, HotKeyRunsInsideAnyWaitAndIsNotReturned) {
  HeadlessTerminal t;
  int runs = 0;
  int inner_key = 0;
  t.setHotKey(K_ALT_K, [&] {
    ++runs;
    t.say(0, 0, "KALKULATOR");
    inner_key = t.inkey(0);  // its own key is ordinary inside the routine
  });
  t.pushKeys({'a', K_ALT_K, K_ALT_K, 'b'});
  EXPECT_EQ(t.inkey(0), 'a');
  EXPECT_EQ(t.inkey(0), 'b');
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(inner_key, K_ALT_K);
  EXPECT_TRUE(t.contains("KALKULATOR"));
  EXPECT_EQ(t.lastKey(), 'b');
  t.setHotKey(K_ALT_K, nullptr);
  t.pushKey(K_ALT_K);
  EXPECT_EQ(t.inkey(0), K_ALT_K);
}

TEST(Terminal, KeysArrivingWhileTheScreenIsBusyAreKept) {
  HeadlessTerminal t;
  // The key comes while a routine draws (between two waits): nothing drops it.
  t.pushKey('1');
  t.pushAction([&] { t.pushKey('2'); });
  EXPECT_EQ(t.inkey(0), '1');
  for (int r = 0; r < 25; ++r) t.say(r, 0, std::string(80, '#'));
  t.refresh();
  EXPECT_EQ(t.inkey(0), '2');
}

TEST(Headless, ScriptTextAndScreenReading) {
  HeadlessTerminal t;
  t.pushText("Zażółć");
  std::string got;
  for (int i = 0; i < 6; ++i) got += static_cast<char>(t.inkey(0));
  EXPECT_EQ(got, "Za\xBE\xA2\x88\x86");  // CP852 bytes
  ASSERT_TRUE(t.setColor("GR+/B,N/W").ok());
  EXPECT_FALSE(t.setColor("W/Q").ok());
  t.say(3, 10, got);
  t.say(4, 0, "\x18\x19 PgUp");
  auto at = t.find("żółć");
  ASSERT_TRUE(at);
  EXPECT_EQ(at.row, 3);
  EXPECT_EQ(at.col, 12);
  EXPECT_EQ(t.find("↑↓ PgUp").row, 4);
  EXPECT_FALSE(t.contains("nie ma"));
  EXPECT_EQ(t.text(3, 10, 6), "Zażółć");
  EXPECT_EQ(t.attrAt(3, 10), (Attr{14, 1}));
  EXPECT_EQ(t.byteAt(3, 12), 0xBE);
  t.bell();
  EXPECT_EQ(t.bells(), 1);
  t.pushBytes("\x1b[1;5P\x1bk");
  EXPECT_EQ(t.inkey(0), -20);
  EXPECT_EQ(t.inkey(0), K_ALT_K);
}

TEST(Headless, AnExhaustedScriptAnswersEscInsteadOfHanging) {
  HeadlessTerminal t;
  EXPECT_FALSE(t.exhausted());
  EXPECT_EQ(t.inkey(0), K_ESC);
  EXPECT_TRUE(t.exhausted());
  EXPECT_EQ(t.inkey(1), 0);  // a timed wait simply times out
}

TEST(Headless, RefreshDrawsOnlyWhenSomethingChanged) {
  HeadlessTerminal t;
  t.refresh();
  const int first = t.draws();
  t.refresh();
  EXPECT_EQ(t.draws(), first);
  t.say(0, 0, "x");
  t.refresh();
  EXPECT_EQ(t.draws(), first + 1);
  t.screen().setCursorVisible(true);
  t.refresh();
  EXPECT_EQ(t.draws(), first + 2);
}

// Runs `body` in a child process whose exit hooks write into a pipe;
// returns the child's wait status and what the hooks wrote.
std::pair<int, std::string> runChild(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int w = fds[1];
    onExit([w] { (void)!write(w, "A", 1); });
    onExit([w] { (void)!write(w, "B", 1); });
    body();
    _exit(99);  // the body was meant to end the process itself
  }
  close(fds[1]);
  std::string got;
  char buf[16];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return {st, got};
}

TEST(Exit, HooksRunOnceLastFirstOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int code;
  };
  const Case cases[] = {
      {"exitProgram", [] { exitProgram(3); }, 3},
      {"exit", [] { std::exit(4); }, 4},
      {"hooks then exit",
       [] {
         runExitHooks();
         runExitHooks();
         std::exit(5);
       },
       5},
      {"SIGTERM",
       [] {
         (void)catchSignals();
         raise(SIGTERM);
         checkTermination();
       },
       128 + SIGTERM},
      {"SIGHUP in a key wait",
       [] {
         (void)catchSignals();
         raise(SIGHUP);
         bool resized = true;
         if (int sig = takeSignals(&resized); sig && !resized) exitProgram(128 + sig);
       },
       128 + SIGHUP},
  };
  for (const Case& c : cases) {
    auto [st, got] = runChild(c.body);
    ASSERT_TRUE(WIFEXITED(st)) << c.name;
    EXPECT_EQ(WEXITSTATUS(st), c.code) << c.name;
    EXPECT_EQ(got, "BA") << c.name;
  }
}

}  // namespace
}  // namespace rt::term
