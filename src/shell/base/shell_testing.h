// A session on a temporary data directory with a headless terminal and a
// fixed clock, for the shell's tests.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "rt/io/clock.h"
#include "rt/io/file.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"

namespace shell::testing {

struct TempSession {
  std::filesystem::path dir;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
  rt::term::HeadlessTerminal term;
  // Passes every call through until a test sets a fault.
  rt::io::FaultFs fault{rt::io::Fs::real()};
  std::unique_ptr<Session> s;

  TempSession() {
    char tmpl[] = "/tmp/sklad-shell-XXXXXX";
    dir = mkdtemp(tmpl);
    reset();
  }
  ~TempSession() {
    s.reset();
    std::filesystem::remove_all(dir);
  }
  // A fresh session on the same directory (a new start of the program).
  void reset() {
    s.reset();
    s = std::make_unique<Session>(SessionOptions{dir.string(), &term, &fault, &clock});
  }
  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

// name -> "type<TAB>value" as an independent MEM reader (Python) sees the
// file; empty when it cannot read it.
inline std::map<std::string, std::string> readMemIndependently(const std::filesystem::path& file) {
  const std::string cmd = "/usr/bin/python3 " SKLAD_SOURCE_DIR "/tests/compat/mem_read.py '" +
                          file.string() + "' 2>/dev/null";
  std::map<std::string, std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    const size_t tab = l.find('\t');
    if (tab != std::string::npos) out[l.substr(0, tab)] = l.substr(tab + 1);
  }
  if (pclose(p) != 0) out.clear();
  return out;
}

}  // namespace shell::testing
