/*
 * Spells an amount in Polish words by turning it into whole grosze and cutting the units into
 * groups of three digits. Each group goes through the same digit tables, and the group's number
 * picks the grammatical form of the word for thousands or millions. SLOWNIE leaves the cents in
 * digits; u_SLOWNIE calls it once for the units and once for the cents when these are to be words
 * as well. The sign is kept out of the arithmetic and appears only as a prefix.
 */
#include "documents/slownie.h"

#include <cmath>

#include "shell/base/globals.h"

namespace documents {
namespace {

// Indexed by digit, with an empty text for zero. The words carry their own trailing blank, so they
// can be joined as they are. The escape \x08 ends at the mark because ' and , are not hex digits;
// a letter from a to f directly after it would be read as part of the escape.
constexpr const char* kHundreds[] = {"",
                                     "sto ",
                                     "dwies\x08'cie ",
                                     "trzysta ",
                                     "czterysta ",
                                     "pie\x08,c\x08'set ",
                                     "szes\x08'c\x08'set ",
                                     "siedemset ",
                                     "osiemset ",
                                     "dziewie\x08,c\x08'set "};
// The entry for 1 is empty because group() takes 10 to 19 from kTeens.
constexpr const char* kTens[] = {"",
                                 "",
                                 "dwadzies\x08'cia ",
                                 "trzydzies\x08'ci ",
                                 "czterdzies\x08'ci ",
                                 "pie\x08,c\x08'dziesia\x08,t ",
                                 "szes\x08'c\x08'dziesia\x08,t ",
                                 "siedemdziesia\x08,t ",
                                 "osiemdziesia\x08,t ",
                                 "dziewie\x08,c\x08'dziesia\x08,t "};
// Indexed by the unit digit: 15 is kTeens[5], and 10 is kTeens[0].
constexpr const char* kTeens[] = {
    "dziesie\x08,c\x08' ", "jedenas\x08'cie ",         "dwanas\x08'cie ",  "trzynas\x08'cie ",
    "czternas\x08'cie ",   "pie\x08,tnas\x08'cie ",    "szesnas\x08'cie ", "siedemnas\x08'cie ",
    "osiemnas\x08'cie ",   "dziewie\x08,tnas\x08'cie "};
constexpr const char* kUnits[] = {"",
                                  "jeden ",
                                  "dwa ",
                                  "trzy ",
                                  "cztery ",
                                  "pie\x08,c\x08' ",
                                  "szes\x08'c\x08' ",
                                  "siedem ",
                                  "osiem ",
                                  "dziewie\x08,c\x08' "};

// n must lie in 0 to 999, or the hundreds digit runs past its table. 0 gives an empty text.
std::string group(int n) {
  const int h = n / 100, t = n / 10 % 10, u = n % 10;
  std::string w = kHundreds[h];
  if (t == 1) return w + kTeens[u];
  return w + kTens[t] + kUnits[u];
}

// The values index the kWord arrays in SLOWNIE, so both must keep the same order.
enum class Form { kOne, kFew, kMany };

// Only a lone unit 1 takes the singular ("jeden milion"); "sto jeden"
// takes the genitive plural like "dwadziescia jeden" does, for millions as
// for thousands.
Form formOf(int n) {
  const int h = n / 100, t = n / 10 % 10, u = n % 10;
  // Tested before the unit digit: 12 ends in 2 but takes the plural of "dwanascie tysiecy", as
  // does 112.
  if (t == 1) return Form::kMany;
  if (u == 1 && h == 0 && t == 0) return Form::kOne;
  if (u >= 2 && u <= 4) return Form::kFew;
  return Form::kMany;
}

// Whole grosze of the amount, rounded as every money amount is.
long long grosze(double amount) {
  // The second rounding matters because the product by 100 may fall just below a whole number, and
  // cutting it off would lose a grosz.
  return std::llround(shell::NEWROUND(std::fabs(amount), 2) * 100.0);
}

}  // namespace

std::string SLOWNIE(double amount) {
  const long long all = grosze(amount);
  const long long whole = all / 100;
  const int cents = static_cast<int>(all % 100);
  // An amount such as -0.004 rounds to nothing and gets no prefix.
  const std::string prefix = amount < 0 && all != 0 ? "KWOTA DO ZWROTU " : "";
  const std::string suffix = cents != 0 ? " " + std::to_string(cents) + "/100" : "";
  // Three groups reach 999 999 999. Returning here also keeps the group numbers below within the
  // range group() accepts.
  if (whole > 999999999) return prefix + std::to_string(whole) + " " + suffix;
  const int millions = static_cast<int>(whole / 1000000);
  const int thousands = static_cast<int>(whole / 1000 % 1000);
  const int units = static_cast<int>(whole % 1000);
  std::string w;
  if (millions != 0) {
    static constexpr const char* kWord[] = {"milion ", "miliony ", "miliono\x08'w "};
    w += group(millions) + kWord[static_cast<int>(formOf(millions))];
  }
  if (thousands != 0) {
    static constexpr const char* kWord[] = {"tysia\x08,c ", "tysia\x08,ce ", "tysie\x08,cy "};
    w += group(thousands) + kWord[static_cast<int>(formOf(thousands))];
  }
  if (units != 0) w += group(units);
  return prefix + w + suffix;
}

std::string u_SLOWNIE(double amount) { return SLOWNIE(amount); }

std::string u_SLOWNIE(double amount, std::string_view currency) {
  const long long all = grosze(amount);
  const long long whole = all / 100;
  const int cents = static_cast<int>(all % 100);
  // Blanks alone count as an empty currency.
  if (cents == 0 || currency.find_first_not_of(' ') != std::string_view::npos)
    return SLOWNIE(amount);
  // The refund prefix once, before the units or, without units, the cents.
  const std::string prefix = amount < 0 ? "KWOTA DO ZWROTU " : "";
  // The cents go through SLOWNIE as if they were whole units: 46 gives the words for forty-six and
  // no "/100".
  if (whole == 0) return prefix + SLOWNIE(cents) + "gr.";
  return prefix + SLOWNIE(static_cast<double>(whole)) + "zl\x08/. i " + SLOWNIE(cents) + "gr.";
}

}  // namespace documents
