// sklad: the interactive program in the current directory as its data
// root; `sklad db …` for administrators; `sklad demo` for the screen that
// exercises the terminal layer.
#include "shell/main/main.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "documents/numbering.h"
#include "documents/print/print_command.h"
#include "fiscal/sim_command.h"
#include "ksef/ksef_command.h"
#include "maintenance/backup_command.h"
#include "rt/term/curses.h"
#include "settlements/replay.h"
#include "shell/base/session.h"
#include "shell/main/startup_hooks.h"
#include "store/close_command.h"
#include "store/closing.h"
#include "tax/jpk_command.h"
#include "tools/db_command.h"
#include "tools/demo.h"

namespace {

// SKLAD_VERSION has to be a string literal or another C string, as it is printed with %s.
constexpr const char* kVersion = SKLAD_VERSION;

// One string joined from adjacent literals, so each line needs its own newline. It is written with
// fputs, which leaves percent signs alone. The commands listed here are matched by hand in main,
// so a change to one needs a change to the other.
constexpr const char* kUsage =
    "Usage: sklad [ARGUMENT]          the program, in the current directory as its data tree\n"
    "       sklad db COMMAND ...      inspect and repair tables and indexes\n"
    "       sklad close --period MM.RR\n"
    "                                 close the month unattended (the data held alone)\n"
    "       sklad print FILE [--pdf OUT.pdf | --queue NAME [--raw]]\n"
    "                                 render a print file to PDF or send it to a CUPS queue\n"
    "       sklad backup --period MM.RR [--to DIR] [--stamp] [--keep N]\n"
    "                                 archive a period (the data held alone)\n"
    "       sklad restore ARCHIVE     bring an archive back (the data held alone)\n"
    "       sklad jpk --period MM.RR [--out FILE] [--surplus N] [--correction]\n"
    "                                 the month's JPK tax file, checked against its schema\n"
    "       sklad ksef send|list|add|token|fetch\n"
    "                                 the KSeF invoice queue (see sklad ksef --help)\n"
    "       sklad demo                the terminal check screen\n"
    "       sklad fiscal-sim [...]    a fiscal printer simulator (ESC P and POSNET) on a\n"
    "                                 pseudo-terminal or a TCP port of 127.0.0.1\n"
    "       sklad --help | --version\n"
    "\n"
    "ARGUMENT (optional; any argument skips the period prompt):\n"
    "  mm.rr        switch the current period to that month\n"
    "  cd           start without re-indexing unless a station ended uncleanly\n"
    "  1[nn] 2[nn]  start on Reports / Special functions (menu entry nn)\n"
    "  3            rebuild with three decimals of quantity\n"
    "  999          rescue start: rebuild the period's tables and indexes\n"
    "\n"
    "Settings (environment):\n"
    "  SKLAD_GUARD_DIR            where the one-copy-per-machine guard lives\n"
    "  SKLAD_ESC_MS               how long a lone Esc waits for a key sequence\n"
    "  SKLAD_COMPUTER             this computer's section of vat.ini\n"
    "  SKLAD_EMERGENCY_PASSWORD   the emergency password (default TOPIEL; empty: off)\n"
    "  SKLAD_BOSS_CODE            operator 0's service code root (default KLON; empty: off)\n"
    "  SKLAD_BOSS_FILE            a file that lets operator 0 in without a password\n"
    "  SKLAD_CLOCK_PASSWORD       the fiscal printer clock's password (default KLON; empty: off)\n"
    "  SKLAD_SORT_MB              memory of one index build in MB (default 64)\n"
    "  SKLAD_CACHE_MB             memory of the table and index caches in MB (default 64)\n"
    "  SKLAD_DRIVE_X              the directory drive letter X stands for (copies)\n"
    "\n"
    "Exit code 0 only when the work fully succeeded; messages go to stderr.\n";

// Runs the interactive program and returns its exit code. The terminal is opened first and
// outlives the session, then is restored before anything is printed.
int runProgram(int argc, char** argv) {
  // Both input and output must be a terminal. With either one redirected the program stops here,
  // before curses touches the screen.
  if (!isatty(0) || !isatty(1)) {
    std::fprintf(stderr, "sklad: the program needs a terminal (see `sklad db` for commands)\n");
    return 1;
  }
  auto term = rt::term::CursesTerminal::open();
  if (!term.ok()) {
    std::fprintf(stderr, "sklad: %s\n", term.status().message().c_str());
    return 1;
  }
  // Declared outside the block because the block's end destroys the session, which must be gone
  // before the terminal is restored, while the code is still needed afterwards.
  int code;
  {
    // The session gets a plain pointer and term stays the owner. The dot makes the current
    // directory the data root.
    shell::Session s({".", term->get()});
    shell::fillServices(s);
    // Optional, so that no argument differs from an empty one: any argument, even an empty text,
    // skips the period prompt. Only the first is passed on.
    std::optional<std::string_view> arg;
    if (argc >= 2) arg = argv[1];
    code = shell::MAIN(s, arg);
  }
  (*term)->restore();
  // Printed after the restore, so the line lands on the ordinary screen; a failed run ends without
  // it.
  if (code == 0) std::printf("KONIEC PRACY PROGRAMU\n");
  return code;
}

}  // namespace

// Picks the command by an exact, case-sensitive match of the first argument. Whatever matches
// nothing goes to the interactive program, which is how a period such as 01.27 or the word cd
// reaches it.
int main(int argc, char** argv) {
  // Help and version are answered before any command and need neither a terminal nor a data tree.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("sklad %s\n", kVersion);
    return 0;
  }
  // The command gets only what follows its name: with sklad db X Y, argc is 4 and dbCommand
  // receives 2 and a pointer to X.
  if (argc >= 2 && std::strcmp(argv[1], "db") == 0) return tools::dbCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "close") == 0)
    return store::closeCommand(argc - 2, argv + 2, [](shell::Session& s) {
      // The month's closing also needs steps from settlements and documents. They are put into the
      // session here, so the store command does not have to name those modules itself.
      store::closingHooks(s).ZO_FN_KOR = settlements::ZO_FN_KOR;
      documents::fillClosing(s);
    });
  if (argc >= 2 && std::strcmp(argv[1], "print") == 0)
    return print::printCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "backup") == 0)
    return maintenance::backupCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "restore") == 0)
    return maintenance::restoreCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "jpk") == 0) return tax::jpkCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "ksef") == 0) return ksef::ksefCommand(argc - 2, argv + 2);
  // Here the command's own name is passed along as argument 0, as a main function expects, so the
  // count drops by one and not by two; fiscal-sim below does the same.
  if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) return tools::demo(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "fiscal-sim") == 0)
    return fiscal::fiscalSimCommand(argc - 1, argv + 1);
  return runProgram(argc, argv);
}
