/*
 * Turns program text and numbers into what may stand inside a printer frame. Item names are
 * transliterated and then reduced to a fixed set of characters, while free texts lose only their
 * control bytes. The receipt name builds on both and lays its parts out in fixed columns, and the
 * number functions differ only in width, decimals and trimming. No state is kept, so calls may
 * come in any order.
 */
#include "fiscal/frame_text.h"

#include <cmath>

#include "rt/core/xtext.h"

namespace fiscal {

namespace {

// Zero means no replacement, and transliterate then keeps the byte. Small Polish letters become
// capitals too, without which itemName would drop them.
char plainLetter(unsigned char b) {
  switch (b) {
    case 0xA5:
    case 0xA4:
      return 'A';
    case 0x8F:
    case 0x86:
    case 0x95:
    case 0x8D:
      return 'C';
    case 0x90:
    case 0x91:
    case 0xA8:
    case 0xA9:
      return 'E';
    case 0x9C:
    case 0x92:
    case 0x9D:
    case 0x88:
      return 'L';
    case 0xE3:
    case 0xE4:
      return 'N';
    case 0xA3:
    case 0xA2:
    case 0xE0:
      return 'O';
    case 0x98:
    case 0x9E:
    case 0x97:
      return 'S';
    case 0xA1:
    case 0xA7:
    case 0xBD:
    case 0xBE:
    case 0xA0:
    case 0xA6:
    case 0xAB:
      return 'Z';
    default:
      return 0;
  }
}

constexpr std::string_view kNameChars = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM.,-+*();:<>$%!x ";

std::string padRight(std::string s, size_t w) {
  if (s.size() < w) s.append(w - s.size(), ' ');
  return s;
}

}  // namespace

std::string transliterate(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const char p = plainLetter(c);
    out += p ? p : static_cast<char>(c);
  }
  return out;
}

std::string frameText(std::string_view text, bool emphasis) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Both switch bytes lie below 0x20, so this test must come before the one that drops control
    // bytes.
    if (emphasis && (c == 0x0E || c == 0x14)) {
      out += static_cast<char>(c);
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == 0xFF) continue;
    out += static_cast<char>(c);
  }
  return out;
}

std::string itemName(std::string_view name) {
  std::string out;
  for (char c : transliterate(name)) {
    if (c == '/') c = 'x';
    if (kNameChars.find(c) != std::string_view::npos) out += c;
  }
  return out;
}

std::string receiptName(std::string_view nazwa, char ptu, const NameLayout& how) {
  std::string name = rt::trimRight(itemName(nazwa));
  if (how.fe_kind) name = "(" + name;
  if (name.size() > 22) {
    if (how.short_names) {
      name = rt::trimLeft(name).substr(0, 22);
      // Twenty characters, a blank and the letter fill the 22 places again.
      if (how.since_2011) name = name.substr(0, 20) + " " + ptu;
    } else if (how.since_2011) {
      name = padRight(name.substr(0, 28), 28) + " " + ptu;
    }
  } else if (how.since_2011) {
    name = padRight(name, 28) + " " + ptu;
  }
  if (how.fisk_jm) {
    const std::string jm = rt::trimAll(itemName(how.unit));
    name = name.substr(0, name.size() >= 2 ? name.size() - 2 : 0) + " " + jm;
  }
  // Up to 24 characters of name, a blank and at most four of the batch fill 29 places, so the
  // letter lands in the 30th.
  if (how.zdrojowa) {
    const std::string batch = rt::trimAll(frameText(how.batch));
    if (!batch.empty()) name = padRight(name.substr(0, 24), 24) + " " + batch;
    name = padRight(name.substr(0, 29), 29) + ptu;
  }
  return name;
}

std::string quantityField(double qty, std::string_view j_i3) {
  if (qty == std::floor(qty)) return rt::strNum(qty, 11, 0);
  return rt::strNum(qty, 11, rt::trimAll(j_i3) == "3" ? 3 : 2);
}

std::string money10(double x) { return rt::strNum(x, 10, 2); }
std::string moneyTrim(double x) { return rt::trimLeft(rt::strNum(x, 16, 2)); }
std::string moneyTransform(double x) { return rt::trimLeft(rt::strNum(x, 10, 2)); }
// Rounded before formatting, since x * 100 may fall a hair off a whole grosz; 12.30 gives 1230
// right-aligned in 12 places.
std::string grosze(double x) { return rt::strNum(rt::roundHalfAway(x * 100, 0), 12, 0); }
std::string posnetQuantity(double qty) { return rt::strNum(qty, 11, 3); }

}  // namespace fiscal
