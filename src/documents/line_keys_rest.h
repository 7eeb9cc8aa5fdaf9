// The line screen's remaining keys: the group discount (Shift-F2), the
// delivery address (Shift-F4), currency and rate (Alt-E, Alt-T), the penny
// discount (Alt-G), the switches of Alt-I, Alt-P and Alt-U, the print
// language (Alt-J), price labels (Alt-M), pack bar codes and the rate
// table (Ctrl-F1), the waiter's bill (F12) and the keys that open other
// parts' screens by name (Shift-F1, Ctrl-F3, Alt-F3). bindMoreKeys binds
// them through bindRestKeys.
#pragma once

#include <optional>
#include <string>

#include "documents/document.h"
#include "documents/line_keys_more.h"
#include "shell/base/register.h"
#include "shell/base/session.h"

namespace documents {

// Alt-E, Alt-T: "Waluta:" and "Kurs:" of the document in a box; false when
// left with Esc. "PLN" or blank is no currency (its rate 0).
bool currencyAndRate(shell::Session& s, Document& d);

// The penny discount proposed by "RABAT.GR": its first character's value
// / 100; 0 without the file.
double pennyDiscountDefault(shell::Session& s);

// Alt-J: "Jezyk wydruku:" sets the print language M_JEZYK; the lines'
// foreign names are then read in it (REP_NAZWA_EX). False when left.
bool printLanguageKey(shell::Session& s);

// Shift-F2: the discount of one group of the document's lines, "Grupa
// (MAG+INDEKS):" a warehouse and item-code prefix and "Rabat %:"; the
// number of lines changed, nothing when left.
std::optional<int> groupDiscount(shell::Session& s);

void bindRestKeys(shell::Session& s, Document& d, shell::KeyTable& keys,
                  const LineScreenHooks& hooks);

}  // namespace documents
