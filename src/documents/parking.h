// Parked documents: unfinished working tables kept under a name in the
// directory ROB0 (with KELNER.TXT, one subdirectory per operator) and
// recalled with the kind "!!". Every name built from data goes through the
// one whitelist of file-name characters and stays inside that directory. A
// parked table is removed only once its document is stored or parked again
// (a recall leaves it), and a park that fails keeps the lines on screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// The characters a name built from data may hold; any other becomes "_".
inline constexpr std::string_view kNameChars = "1234567890-QWERTYUIOPASDFGHJKLZXCVBNM";
// A name from data for a file of the system: its first `width` characters
// through the whitelist, upper case. Never empty, never a path.
std::string safeName(std::string_view text, size_t width = 8);

// The parking directory as a system name ("ROB0", "ROB0\3").
std::string parkingDir(shell::Session& s);
// The parked tables, names upper case without ".DBF", in name order.
rt::Result<std::vector<std::string>> parkedNames(shell::Session& s);
// The name a new document of party stem `stem` (7 characters) is parked
// under; kOverflow when every suffix is taken.
rt::Result<std::string> nextParkingName(shell::Session& s, std::string_view stem);

// Parks the document's working table; `name` given by the caller stands
// for a document without a party. The name it was parked under, or why
// not (told to the operator).
rt::Result<std::string> ZAP_STOLARSKI(shell::Session& s, Document& d, std::string_view name = {});
// "!!": the list of parked tables; Enter loads the chosen one. False when
// nothing was recalled.
bool recallParked(shell::Session& s, Document& d);
// Loads the parked table `name` into the working table and takes the
// header from its first line.
bool recallTable(shell::Session& s, Document& d, const std::string& name);
// After the document is stored: its parked table goes.
rt::Status forgetParked(shell::Session& s, Document& d);

}  // namespace documents
