// Running another program by its argument vector and waiting for it: the
// mail program, the print spooler's commands. No command interpreter ever
// sees the arguments, so an address or a file name typed by the operator
// stays one argument whatever it holds.
#pragma once

#include <string>
#include <vector>

#include "rt/core/status.h"

namespace rt::io {

struct SpawnResult {
  int exit_code = -1;  // the program's exit code; -1 when killed by a signal
  std::string output;  // what it wrote on stdout and stderr, cut at 64 KiB
};

struct SpawnOptions {
  std::string stdin_text;        // given on its standard input
  std::vector<std::string> env;  // "NAME=value" added to this process's environment
  double timeout_seconds = 120;  // killed after this long (0: no limit)
};

// Runs argv[0] (looked up in PATH when it has no slash) with argv. A
// program that cannot be started is a failed Status; one that ran gives
// its exit code, whatever it is.
Result<SpawnResult> spawnAndWait(const std::vector<std::string>& argv,
                                 const SpawnOptions& opt = {});

}  // namespace rt::io
