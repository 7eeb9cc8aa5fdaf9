// Operators: the operator table `prawa`, the operator window where they log
// in, log out and are managed, the rights of the logged-in operator held in
// the M_ variables, the rights tests every screen uses, and the password
// prompts. Passwords are kept as salted hashes in HASLO_HASH; the old
// scrambled HASLO field holds a value no typed password matches, so an
// older copy of the program sharing the data refuses rather than lets in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace shell {
class Session;
class Routines;
}  // namespace shell

namespace master {

using shell::Session;

// PRAWA(n): true unless position n of M_PRAWA is "N" (a blank or missing
// position grants the right).
bool PRAWA(Session& s, int n);
// PRAWA1(n): true only when position n of M_PRAWA1 is "T".
bool PRAWA1(Session& s, int n);

// The password scramble of the HASLO field; both directions are the same
// operation. Always 10 characters.
std::string MOJ_ENCODE(std::string_view text);
std::string MOJ_DECODE(std::string_view text);

// Masked entry of up to 10 characters, letters in upper case; the result
// is padded with blanks to 10. Esc ends it as Enter does.
std::string GET_HHHHH(Session& s, int row = 19, int col = 50);

// The password prompt: true at once for an empty password, else two tries.
// `password` may be a hash made by hashPassword, or a plain password.
bool HASLO(Session& s, std::string_view password, std::string_view title = {});
// The same box as a plain masked prompt (the classic HASLO("HAS")): the text typed.
std::string HASLO_TEXT(Session& s, std::string_view title = {});

// The emergency password asked before the emergency operations of other
// parts of the program; false without asking when the installation has
// switched it off.
bool HASLO_AWARYJNE(Session& s, std::string_view title = {});
// The password of collective invoicing (SKLAD_INVOICING_PASSWORD; unset:
// the emergency password; set but empty: none).
std::string invoicingPassword();

// Runs the operator window until somebody is logged in, then prepares the
// program for him (printer model, station string, cash-only mode). Leaving
// the window with nobody logged in offers to end the program.
bool ZMIANAOPERATORA(Session& s);
// Opens `prawa` (creating it on a new installation, upgrading an older
// layout), runs the operator window, copies the operator's device
// settings into the variables and closes the table. False when the table
// cannot be opened.
bool TB_PRAWA(Session& s);

// The boss password of the first operator record as the consent prompts
// compare it (a hash, a legacy password decoded, or "" for none); "KLON"
// when the table cannot be read. Also refreshes M_BOSS0.
std::string bossPassword(Session& s);

// The structure text of `prawa` this program creates (from the catalogue).
std::string prawaStructure(Session& s);
// Creates `prawa` with operator "0" holding every right and no password.
bool createPrawa(Session& s);

// What the operator window's log-in compares: the stored password fields
// of one operator. Exposed for the tests of the hash and legacy forms.
struct StoredPassword {
  std::string haslo;  // the HASLO field as stored (scrambled)
  std::string hash;   // the HASLO_HASH field ("" when absent or empty)
};
// Whether no password is set (nothing is asked at log-in).
bool passwordBlank(const StoredPassword& p);
// Whether `typed` (10 characters as entered) is the operator's password.
bool passwordMatches(const StoredPassword& p, std::string_view typed);

// Registers PRAWA, PRAWA1, HASLO, GET_HHHHH, MOJ_ENCODE, MOJ_DECODE,
// ZMIANAOPERATORA and TB_PRAWA by their names.
void registerOperators(shell::Routines& r);

}  // namespace master
