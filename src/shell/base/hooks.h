// Named places where the routines of the shell call functions that other
// parts of the program provide when they are built (operators' rights, the
// print channel, PDF files, the invoice footers) or that a test replaces
// (setting the computer's clock). Each hook has a documented default, so a
// routine works, or says clearly what is missing, before its provider
// exists. They are process-wide: set them once at start-up; a test that
// replaces one puts the old one back.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "rt/core/status.h"

namespace shell {

class Session;

namespace hooks {

// PRAWA(n): whether the logged-in operator holds right n. Until operators
// and their rights exist every right is held.
inline std::function<bool(Session&, int)> PRAWA = [](Session&, int) { return true; };

// HASLO(password [, title]): asks for a password and tells whether the
// typed text matches `stored` (a hash, or a clear text from an older
// parameter file); an empty stored password passes without asking. The
// default asks once, showing stars, in the message window's place.
bool hasloDefault(Session& s, std::string_view stored, std::string_view title);
inline std::function<bool(Session&, std::string_view stored, std::string_view title)> HASLO =
    hasloDefault;

// Sends a text file to the printer after the destination was confirmed.
// Empty until the print channel exists: callers then say so to the operator.
inline std::function<rt::Status(Session&, const std::string& path)> printFile;

// Turns a text file into a PDF document. Empty until the print channel exists.
inline std::function<rt::Status(Session&, const std::string& path)> makePdf;

// Creates the default invoice-footer files in the footer directory (the
// file list reads the directory again afterwards). Empty: nothing is created.
inline std::function<void(Session&)> defaultFooters;

// ISCOLOR(): whether the display shows colours. Every terminal the program
// runs on today does.
inline std::function<bool(Session&)> isColor = [](Session&) { return true; };

// Sets the computer's date and time (local time t). The default sets a
// substitute clock given to the session (tests, demonstrations) and
// otherwise the system clock with clock_settime, which only a privileged
// process may do: a refusal comes back as kIo with a message for the operator.
rt::Status setSystemClockDefault(Session& s, std::time_t t);
inline std::function<rt::Status(Session&, std::time_t)> setClock = setSystemClockDefault;

}  // namespace hooks
}  // namespace shell
