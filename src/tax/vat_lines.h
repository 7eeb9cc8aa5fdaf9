// The one reading of a document line for VAT that the registers, the tax
// files and the later exports share: the line's value and VAT as entered
// in the register (WARTOSC_FE, PODATEK_FE), the rate slot its rate code
// falls in for the period, and the sums by slot kept at the four levels of
// a register (document, kind, kind group, whole register).
#pragma once

#include <string>
#include <string_view>

#include "rt/core/date.h"

namespace tax {

// The rate slots of the registers, in the order the register prints them.
enum Slot : int { k22, k07, k00, kZW, kNP, k12, k03, kSlots };

// Whether a slot carries VAT (0 %, exempt and not subject have none).
constexpr bool slotHasVat(int slot) {
  return slot == k22 || slot == k07 || slot == k12 || slot == k03;
}

// The slot of a rate code (`PODATEK0`) in the period of `period` (any day
// of it): " 7" is the reduced rate before 2011 and the second reduced one
// from 2011 on; an unknown code is "other".
int slotOf(std::string_view rate_code, rt::Date period);

// The percentage a rate code states (" 8" -> 8); 0 for "ZW", "NP" and text.
double ratePercent(std::string_view rate_code);

// The fractions of gross that are VAT for a slot, as the one-day receipts
// are recomputed: 23/123, 8/108, 6/106 and 5/105 from 2011, 22/122, 7/107,
// 12/112 and 3/103 before; 0 for the slots without VAT.
double grossVatFraction(int slot, rt::Date period);

// What the value and VAT of one line depend on: the stored line, its
// header and its kind, and the markers that keep the stored values.
struct VatLine {
  std::string r_p, s_z, rd, nb, rate;  // R_P, S_Z, RD, NB, PODATEK0
  double ilosc = 0, cena0 = 0, wartosc = 0, podatek = 0, dolar_i = 0;
  std::string odbiorca, waluta;         // header ODBIORCA, WALUTA
  double kurs = 0, kurs_1 = 0;          // header KURS, KURS_1
  bool half = false;                    // " 50/50 " / "50\50" in the kind or the header text
  bool wewn = false, odwrotne = false;  // kind keywords
  bool stored_values = false;           // RRR.TXT, CONFIGFE.TXT or WALUTA.PLN
  bool no_half = false;                 // 50_50.---
};

struct LineVat {
  double value = 0, vat = 0;
  bool converted = false;  // a sale in a currency, turned into zloty at the header's rate
};

// The value and the VAT of the line as the register enters it.
LineVat lineVat(const VatLine& l);
inline double WARTOSC_FE(const VatLine& l) { return lineVat(l).value; }
inline double PODATEK_FE(const VatLine& l) { return lineVat(l).vat; }

// Whether the line's value is gross. A blank NB reads as net, except on
// the retail receipts of kind "SD", which are priced gross: the stored
// line is never rewritten to say so.
bool grossLine(const VatLine& l);

// Net and VAT sums by slot with their gross.
struct Sums {
  double net[kSlots] = {};
  double vat[kSlots] = {};
  double gross = 0;

  // A net line adds its value to the slot's net; a gross line adds its
  // value to gross and value - VAT to the slot's net.
  void add(int slot, const LineVat& v, bool gross_line);
  void add(const Sums& o);
  // Every slot to two decimals; gross = net + VAT of the slots.
  void round2();
  double netTotal() const;
  double vatTotal() const;
  bool empty() const;
  // Each VAT slot halved (rounded), the other half moved to its net.
  void halveVat();
  // The VAT of each slot recomputed from its gross, as the fiscal printer
  // computes a day's receipts; net = gross - VAT.
  void vatFromGross(rt::Date period);
};

// The rate columns of the extended register: "22", "23", " 7", " 8", " 3",
// " 5" with their VAT, " 0", "ZW" and "NP" net only, and every other code
// in "??" with its VAT.
enum RateColumn : int { c22, c23, c07, c08, c03, c05, c00, cZW, cNP, cOther, kRateColumns };
int rateColumnOf(std::string_view rate_code);
constexpr bool columnHasVat(int c) { return c <= c05 || c == cOther; }

struct ColumnSums {
  double net[kRateColumns] = {};
  double vat[kRateColumns] = {};
  double gross = 0;
  void add(int column, const LineVat& v, bool gross_line);
  void add(const ColumnSums& o);
  void round2();
  double vatTotal() const;
  double netTotal() const;
  // The one-day receipts: VAT of 23 %, 8 % and 5 % (22, 7 and 3 before
  // 2011) recomputed from their gross.
  void vatFromGross(rt::Date period);
};

// The four levels of a register summed at once: the document (0), the
// kind (1), the kind group (2) and the whole register (3).
struct Levels {
  Sums level[4];
  void add(int slot, const LineVat& v, bool gross_line);
  // At a change of document levels 0-2 are brought to two decimals.
  void roundLower();
  void reset(int lvl) { level[lvl] = Sums(); }
};

}  // namespace tax
