// Leaving the program cleanly on every path: a list of exit hooks (the
// shell releases its station, the terminal restores itself) run once, from
// normal context, on exit() and on the termination signals. The signal
// handlers only note the signal and wake a self-pipe; the key wait sees it
// and ends the process with 128 + signal after the hooks.
#pragma once

#include <functional>

#include "rt/core/status.h"

namespace rt::term {

// Hooks run last-registered first, once, from exitProgram(), exit() or a
// termination signal. A hook must not call exit().
void onExit(std::function<void()> fn);
// Runs the hooks now (later calls do nothing).
void runExitHooks();
[[noreturn]] void exitProgram(int code);

// Installs the handlers for SIGTERM, SIGHUP, SIGINT and SIGWINCH (once).
Status catchSignals();
// Readable when a signal has come; -1 before catchSignals().
int signalFd();
// Empties the self-pipe. Returns a termination signal that came (0 none)
// and sets *resized when the window size changed.
int takeSignals(bool* resized);
// Ends the program (hooks, then exit 128 + signal) when a termination
// signal came; a long job without key waits can call it between steps.
void checkTermination();

}  // namespace rt::term
