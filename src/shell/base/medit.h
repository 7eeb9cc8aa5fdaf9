// The full-screen editor of text files (print files, footers, notes):
// lines up to 160 characters, line and column shown at the bottom, F5
// prints through the print channel, Esc always saves.
#pragma once

#include <string_view>

namespace shell {

class Session;

// Edits the text file `file` (a system name; created with an empty line and
// the end-of-file mark when missing). True, unless the file could be neither
// read nor written: then the message window says why and the result is false.
bool MEDIT(Session& s, std::string_view file);

}  // namespace shell
