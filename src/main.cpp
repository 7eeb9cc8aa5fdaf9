// sklad: the interactive program in the current directory as its data
// root; `sklad db …` for administrators; `sklad demo` for the screen that
// exercises the terminal layer.
#include "shell/main.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "rt/term/curses.h"
#include "shell/base/session.h"
#include "tools/db_command.h"
#include "tools/demo.h"

namespace {

int runProgram(int argc, char** argv) {
  if (!isatty(0) || !isatty(1)) {
    std::fprintf(stderr, "sklad: the program needs a terminal (see `sklad db` for commands)\n");
    return 1;
  }
  auto term = rt::term::CursesTerminal::open();
  if (!term.ok()) {
    std::fprintf(stderr, "sklad: %s\n", term.status().message().c_str());
    return 1;
  }
  int code;
  {
    shell::Session s({".", term->get()});
    std::optional<std::string_view> arg;
    if (argc >= 2) arg = argv[1];
    code = shell::MAIN(s, arg);
  }
  (*term)->restore();
  if (code == 0) std::printf("KONIEC PRACY PROGRAMU\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "db") == 0) return tools::dbCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) return tools::demo(argc - 1, argv + 1);
  return runProgram(argc, argv);
}
