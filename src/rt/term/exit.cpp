/*
 * Runs cleanup hooks once at exit and turns signals into events for normal code. The handler sets
 * a flag and writes a byte to a pipe; a waiting loop polls signalFd, then takeSignals empties the
 * pipe and reports the flags. Termination goes through exitProgram, which runs the hooks before
 * std::exit.
 */
#include "rt/term/exit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rt::term {
namespace {

// Leaked on purpose: hooks may run from atexit, after static destructors.
std::vector<std::function<void()>>& hooks() {
  static auto* h = new std::vector<std::function<void()>>;
  return *h;
}
bool g_hooks_ran = false;
bool g_atexit_set = false;

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_term_signal = 0;
volatile sig_atomic_t g_resized = 0;

// Only flags and write are used, as a handler may interrupt anything. The first termination signal
// is kept, and errno is put back for the interrupted code.
void onSignal(int sig) {
  int saved = errno;
  if (sig == SIGWINCH)
    g_resized = 1;
  else if (!g_term_signal)
    g_term_signal = sig;
  if (g_pipe[1] >= 0) {
    char b = static_cast<char>(sig);
    ssize_t ignored = write(g_pipe[1], &b, 1);
    (void)ignored;
  }
  errno = saved;
}

void atExit() { runExitHooks(); }

}  // namespace

void onExit(std::function<void()> fn) {
  if (!g_atexit_set) {
    std::atexit(atExit);
    g_atexit_set = true;
  }
  hooks().push_back(std::move(fn));
}

void runExitHooks() {
  if (g_hooks_ran) return;
  // Set before the loop, so the atexit call that follows exitProgram finds the work done.
  g_hooks_ran = true;
  auto& h = hooks();
  for (auto it = h.rbegin(); it != h.rend(); ++it) (*it)();
}

void exitProgram(int code) {
  runExitHooks();
  std::exit(code);
}

Status catchSignals() {
  if (g_pipe[0] >= 0) return Status::Ok();
  if (pipe(g_pipe) != 0) return Status::Io(std::string("signal pipe: ") + std::strerror(errno));
  for (int fd : g_pipe) {
    // Non-blocking lets the drain loop end and keeps the handler from hanging on a full pipe.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH})
    if (sigaction(sig, &sa, nullptr) != 0)
      return Status::Io(std::string("sigaction: ") + std::strerror(errno));
  return Status::Ok();
}

int signalFd() { return g_pipe[0]; }

int takeSignals(bool* resized) {
  // Drained before the flags are read: a signal arriving afterwards leaves its byte to wake the
  // next poll.
  if (g_pipe[0] >= 0) {
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  if (resized) {
    *resized = g_resized != 0;
    g_resized = 0;
  }
  return g_term_signal;
}

void checkTermination() {
  if (int sig = g_term_signal) exitProgram(128 + sig);
}

}  // namespace rt::term
