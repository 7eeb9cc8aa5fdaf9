// What the fiscal printers accept as text and numbers inside a frame: the
// transliteration of Polish letters to plain ASCII, the characters an item
// name may keep, the removal of control bytes (a text must never end a
// frame or start a command), the layout of a receipt line's name and the
// fixed-width number fields of both protocols. Pure functions, no port.
#pragma once

#include <string>
#include <string_view>

namespace fiscal {

// Polish letters of CP852 and Mazovia to their plain capitals (the table
// decides where the two pages collide); other bytes stay.
std::string transliterate(std::string_view text);
// A text that goes inside a frame: control bytes and 0xFF dropped (every
// delimiter of both protocols is one of them); `emphasis` keeps the two
// bytes that switch wide print on and off in header lines (0x0E, 0x14).
std::string frameText(std::string_view text, bool emphasis = false);
// An item name: transliterated, "/" made "x", then only the printer's
// characters kept ("1234567890QWERTYUIOPASDFGHJKLZXCVBNM.,-+*();:<>$%!x ").
std::string itemName(std::string_view name);

// How a receipt line's name is laid out on this printer and document.
struct NameLayout {
  bool short_names = false;  // printer name contains "W": 22 characters
  bool since_2011 = true;    // the period is 2011 or later: name, blank, PTU letter
  bool fe_kind = false;      // kind "FE": "(" before the name
  bool fisk_jm = false;      // marker FISK.JM: the unit in the last two places
  std::string unit;          // JM
  bool zdrojowa = false;     // marker ZDROJOWA.TXT: the batch after the 24th character
  std::string batch;         // PARTIA
};
std::string receiptName(std::string_view nazwa, char ptu, const NameLayout& how);

// STR(qty,11) for a whole number, else STR(qty,11,3) when J_I3 is "3",
// else STR(qty,11,2).
std::string quantityField(double qty, std::string_view j_i3);
// STR(x,10,2).
std::string money10(double x);
// LTRIM(STR(x,16,2)).
std::string moneyTrim(double x);
// LTRIM(TRANSFORM(x, "9999999.99")).
std::string moneyTransform(double x);
// POSNET amounts in grosze: STR(x*100,12).
std::string grosze(double x);
// POSNET quantities: STR(qty,11,3).
std::string posnetQuantity(double qty);

}  // namespace fiscal
