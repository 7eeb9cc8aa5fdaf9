// The documents' routines called by name from the menus and keys of other
// parts: the kind editor, the kind list and the file-name filter.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/session.h"

namespace documents {

// TYLKO_ZN_: the text with every character not in `allowed` (letters
// compared without case) replaced by "_".
std::string TYLKO_ZN_(std::string_view text, std::string_view allowed);

void registerDocuments(shell::Routines& r);

}  // namespace documents
