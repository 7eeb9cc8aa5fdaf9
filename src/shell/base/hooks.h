// The shell's services: the places where its routines call functions that
// other parts of the program provide (operators' rights, the print
// channel, PDF files, the invoice footers) or that a test replaces
// (setting the computer's clock, the stop on an unknown configuration
// name). Each has a documented default, so a routine works, or says
// clearly what is missing, before its provider exists. A session holds its
// own (`hooks(s)`); the top floor fills them at start-up.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace shell {

bool hasloDefault(Session& s, std::string_view stored, std::string_view title);
rt::Status setSystemClockDefault(Session& s, std::time_t t);

struct Hooks {
  // PRAWA(n): whether the logged-in operator holds right n. Until operators
  // and their rights exist every right is held.
  std::function<bool(Session&, int)> PRAWA = [](Session&, int) { return true; };

  // HASLO(password [, title]): asks for a password and tells whether the
  // typed text matches `stored` (a hash, or a clear text from an older
  // parameter file); an empty stored password passes without asking. The
  // default asks once, showing stars, in the message window's place.
  std::function<bool(Session&, std::string_view stored, std::string_view title)> HASLO =
      hasloDefault;

  // Sends a text file to the printer after the destination was confirmed.
  // The print channel fills it at start-up; empty (a test's session), the
  // callers say that printing is not available.
  std::function<rt::Status(Session&, const std::string& path)> printFile;

  // Turns a text file into a PDF document ("PDF\" + its name + ".pdf").
  // The print channel fills it at start-up; empty, callers say so.
  std::function<rt::Status(Session&, const std::string& path)> makePdf;

  // Creates the default invoice-footer files in the footer directory (the
  // file list reads the directory again afterwards). Empty: nothing is created.
  std::function<void(Session&)> defaultFooters;

  // ISCOLOR(): whether the display shows colours. Every terminal the program
  // runs on today does.
  std::function<bool(Session&)> isColor = [](Session&) { return true; };

  // Sets the computer's date and time (local time t). The default sets a
  // substitute clock given to the session (tests, demonstrations) and
  // otherwise the system clock with clock_settime, which only a privileged
  // process may do: a refusal comes back as kIo with a message for the operator.
  std::function<rt::Status(Session&, std::time_t)> setClock = setSystemClockDefault;

  // How the program stops on an unknown configuration name (GETCFGVALUE),
  // after the message and a key. Empty: it ends the process.
  std::function<void(Session&)> cfgStop;
  // Ends the program from the operator window once its station is
  // released and its tables closed. Empty: the process exits with `code`.
  std::function<void(Session&, int code)> endProgram;
};

inline Hooks& hooks(Session& s) { return s.services<Hooks>(); }

}  // namespace shell
