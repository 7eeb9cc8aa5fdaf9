// What one line of a posted document does to its stock item: the quantity
// fields of each kind family (issue, transfer, receipt), the reservation
// the line releases, the purchase prices (the average, the last one), the
// receipt and sale statistics, and the item created from a line when the
// register lacks it. Works on an item's values read under its lock; the
// posting writes the result.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "documents/document.h"
#include "documents/kinds.h"
#include "rt/core/date.h"
#include "rt/core/value.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

struct ItemState {
  bool exists = false;
  std::string MAG, INDEKS, NAZWA, JM, PKWIU, PODATEK0, KOD13, ODB, PODGRUPA, S_Z_PZ, RD_PZ, NRD_PZ;
  double ILOSC = 0, B_P_I = 0, B_R_I = 0, B_R_I_SD = 0, REZERWA0 = 0, CENA0 = 0, CENA_PZ = 0,
         CENA = 0, CENA2 = 0, ILOSC_SD = 0, ILOSC_PZ = 0, TEZ_PZ = 0;
  rt::Date DATA_PZ, DATA_SD, DATA_BO;
};

// An item before the document and after the lines applied so far.
struct ItemChange {
  ItemState before, after;
};

// Whether a posted transfer line receives its goods in the target
// warehouse (the first character of the party code). A correction takes
// them out of the target only then: undoing what was never received would
// lower the target's stock by every corrected transfer.
inline constexpr bool kTransferReceivesInTarget = false;

// The fields that count up and down (stock and period totals): another
// station's change to them between two writes of this item adds up.
bool countingField(std::string_view field);

struct StockParams {
  bool odch = false;      // J_ODCH "T": book prices, averages are not kept
  bool zle_uzgo = false;  // J_ZLE_UZGO "T"
  bool fvzmieni = true;   // J_FVZMIENI not "N": sales move stock
  double k = 1;           // the rate of a purchase in a foreign currency
  bool foreign = false;
};
StockParams stockParams(shell::Session& s, const Document& d);

struct LineContext {
  const Kind* kind = nullptr;
  Mode mode = Mode::kNew;
  StockParams params;
  rt::Date date;
  std::string rd, nrd, spz, remarks;
  double tez = 0;
  double rate = 1;
};

struct LineInput {
  double q = 0, p = 0, cena0 = 0, rate = 0;
  double held = 0;  // the reservation the line holds on the item
  std::string odb, dost;
};

ItemState readItemState(const rt::table::WorkArea& as);

// Applies the line to the item; returns the line's purchase price CENA0
// as it is stored. `line` holds the working-table fields (an item created
// from the line takes its name, unit and codes).
double applyLine(const LineContext& c, ItemChange& item, const LineInput& in,
                 const std::map<std::string, rt::Value, std::less<>>& line);

// The fields to write: those that changed, every one for a new item.
std::map<std::string, rt::Value, std::less<>> itemFields(const ItemChange& item);

}  // namespace documents
