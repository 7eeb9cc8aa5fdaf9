// The advance register ZALICZKI\DOWOD (with the marker "ZALICZKI.TXT"):
// an advance invoice "FZ " recorded when it is stored, a number used twice
// taking the earlier records out; a final invoice naming its advance
// ("FZ " and the number in its remarks) recording what it settles and
// marking the advance settled once it is paid in full.
#pragma once

#include <string>

#include "documents/document.h"
#include "documents/post.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

struct SideTable;
// The register's table, its fields and index.
const SideTable& advanceRegister();

// FUN_FZ_NRD: the advance a final invoice names, "FZ " and its number at
// the head of the first remarks line or else the second; blank when none.
std::string FUN_FZ_NRD(const Header& h);

// DOD_ZALICZKI for the document just stored as `p`: mode "0" the advance
// itself, "1" the final invoice's settlement of it. False when refused
// (not a new document, the register cannot be opened), as the operator
// was told.
bool DOD_ZALICZKI(shell::Session& s, const Document& d, const Posted& p, std::string_view mode);

// Which mode the stored document asks for: "0", "1" or none ("").
std::string advanceMode(shell::Session& s, const Document& d, const Kind& k);

}  // namespace documents
