// The installation parameters on screen: the user's three pages
// (PARAMETRY_PROGRAMU), the administrator's screen (INST_HURT), the page
// lengths per printer and report (STRONY), the normalisation of the VAT
// rates, the checks the fields run, and the cash counters of the company
// record that the first page shows. The menus call the screens as plain
// functions; registerParams makes them callable by name as well.
#pragma once

#include <string>
#include <string_view>

namespace shell {

class Session;
class Routines;

// The values set before the parameter file is read, so that they stand
// for every parameter an older file lacks.
bool PARAMETRY_DOMYSLNE(Session& s);

// The user-parameter screen, three pages; always ends by saving. True.
bool PARAMETRY_PROGRAMU(Session& s, int flag = 1);
// The administrator-parameter screen. True.
bool INST_HURT(Session& s);
// The lines per page of `report` on the current printer, asked when
// `lines` is null or the stored value is not above 0; `lines` is the
// default of a new entry and receives the stored value. True.
bool STRONY(Session& s, std::string_view report, double* lines = nullptr);

// Normalises J_VAT and the fiscal rates A to D; without `only_normalise`
// the result is also shown in the field's place on page 1.
bool VAT_DOMYSLNY(Session& s, bool only_normalise = true);
// A two-character VAT rate of the fiscal printer in its stored form.
bool SPR_PTU(std::string& rate);
// Whether the kind table (area 9) holds the document kind, or is empty.
bool JEST_RD(Session& s, std::string_view code);
// A minimum margin changed from `before` stands only after the boss
// password; otherwise `before` is put back. True.
bool HASLO_MIN(Session& s, double before);

// The cash-document counters of the company record (area 1) into JF_* and
// back, each under the record's lock; false when the lock or the write
// failed (said in the message window).
bool CZYT_KP_KW(Session& s);
bool PISZ_KP_KW(Session& s);

// PARAMETRY_PROGRAMU, INST_HURT, STRONY, VAT_DOMYSLNY, JEST_RD, SPR_PTU,
// HASLO_MIN, CZYT_KP_KW, PISZ_KP_KW, GETCFGVALUE, SETCFGVALUE by name.
void registerParams(Routines& r);

}  // namespace shell
