/*
 * Turns VAT codes into percentage rates, derives net, VAT, gross and margin from one another, and
 * checks 13-digit bar codes. A margin is first made into a rounded net price and then takes the
 * same path as a typed net. The helpers at the end read the stock record the area stands on.
 */
#include <cctype>
#include <cstdlib>

#include "master/items.h"
#include "master/items_internal.h"
#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "store/store_hooks.h"

namespace master {

using shell::NEWROUND;

double vatRate(std::string_view code) {
  const std::string c = rt::upperAscii(rt::trimAll(code));
  if (c == "ZW" || c == "NP") return 0;
  std::string n = c;
  for (char& ch : n)
    if (ch == ',') ch = '.';
  return std::atof(n.c_str());
}

std::string checkVat(Session& s, std::string_view typed, int width) {
  std::string c = rt::upperAscii(rt::trimAll(typed));
  if (c.empty()) return {};
  if (c == "ZW" || c == "NP") return rt::padRight(c, static_cast<size_t>(width));
  double rate = vatRate(c);
  // Without the marker, zero, a negative or text such as "ABC" becomes 23 and the operator is
  // told; with it they end as 0.
  if (rate <= 0 && !shell::marker(s, shell::Marker::kVat0)) {
    store::showMessage(s, items::pl("Zmieniam stawkę podatku !"), 3);
    rate = 23;
  }
  if (rate < 0) rate = 0;
  if (rate > 23) rate = 23;
  return width >= 4 ? rt::strNum(rate, width, 1) : rt::strNum(rate, width, 0);
}

double marginOf(double net, double cost_base) {
  // The tiny addend keeps a zero cost base from dividing by zero.
  return NEWROUND((net - cost_base) / (cost_base + 0.000001) * 100, 1);
}

PriceLevel fromNet(double net, double rate) {
  PriceLevel p;
  p.net = net;
  p.vat = NEWROUND(net * rate / 100, 2);
  p.gross = NEWROUND(net + p.vat, 2);
  return p;
}

PriceLevel fromGross(double gross, double rate) {
  PriceLevel p;
  p.gross = gross;
  // VAT is the remainder after rounding net, so the given gross stays intact: 10.00 at 23 % gives
  // 8.13 and 1.87.
  p.net = NEWROUND(gross / (1 + rate / 100), 2);
  p.vat = NEWROUND(gross - p.net, 2);
  return p;
}

PriceLevel fromMargin(double margin, double cost_base, double rate) {
  return fromNet(NEWROUND(cost_base * (1 + margin / 100), 2), rate);
}

bool VALID_13(std::string_view code) {
  if (code.size() < 13) return false;
  int sum = 0;
  for (size_t i = 0; i < 13; ++i)
    if (!std::isdigit(static_cast<unsigned char>(code[i]))) return false;
  for (size_t i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // For 5901234123457 the sum is 83, giving 7; the outer % 10 turns 10 into 0.
  return (10 - sum % 10) % 10 == code[12] - '0';
}

namespace items {

WorkArea& area(Session& s) { return s.areas().area(kAsArea); }

double num(const WorkArea& a, std::string_view field) { return number(a, field); }

bool moved(const WorkArea& a) {
  return num(a, "B_BO_I") != 0 || num(a, "B_P_I") != 0 || num(a, "B_R_I") != 0 ||
         num(a, "ILOSC") != 0;
}

double costBase(Session& s, const WorkArea& a) {
  return shell::MOJMAX(s, num(a, "CENA0"), num(a, "CENA_PZ"));
}

std::string descend(std::string_view s) {
  std::string r(s);
  // Byte 0 stays 0; others are mirrored, 65 becoming 191, so ascending keys run backwards.
  for (char& c : r) c = static_cast<char>((256 - static_cast<unsigned char>(c)) % 256);
  return r;
}

}  // namespace items
}  // namespace master
