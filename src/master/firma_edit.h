// The company record's editor: the firm's identity (name lines, address,
// tax number, bank accounts, register data, mail server) in the single
// record of `firma`, which every letterhead, invoice and register prints;
// and STR0, the zero-filled number text of the exports.
#pragma once

#include <string>

namespace shell {
class Session;
class Routines;
}  // namespace shell

namespace master {

// Edits the identity fields of the company record on one or two screens
// and stores them under the record lock; fields the table lacks are
// neither shown nor stored. Always true.
bool ED_FIRMY(shell::Session& s);

// STR(n, width) with every blank turned into "0": 5 in 3 gives "005".
std::string STR0(double n, int width);

// Registers ED_FIRMY and STR0 by their names.
void registerFirmaEdit(shell::Routines& r);

}  // namespace master
