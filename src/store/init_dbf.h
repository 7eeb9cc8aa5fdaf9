// Opening the tables of a period (INIT_DBF) and recreating the station's
// working table (NOWE_DD). INIT_DBF puts every table of the period into its
// fixed work area with its indexes, upgrades the party registers when no
// other station runs, and sets the flags that say which optional fields the
// tables have (JEST_*, LEN_KOD13, I_AS_GRUPA). A new installation's first
// period gets its tables empty from the catalogue.
#pragma once

#include <functional>
#include <source_location>
#include <string_view>

#include "shell/base/session.h"

namespace store {

// Opens every table of the period `period` ("rr\mm"; empty: the period of
// the company record's BMR) in its area with its indexes. False after a
// message when a table cannot be opened; when even the company table
// cannot be had ("Musisz zaczekac", "Mam problemy z wejsciem") the station
// is released and all tables are closed as well, and the caller ends.
// `from` names the caller in "DOWOD.LOG".
bool INIT_DBF(shell::Session& s, std::string_view period = "",
              std::source_location from = std::source_location::current());

// Recreates this station's working table empty, opens it exclusively in
// area 4 under alias DD with its index attached but not selected, and sets
// the relation to the stock table on "mag+indeks" (cleared instead with
// `clear_relation`). The caller's selected area is kept.
bool NOWE_DD(shell::Session& s, bool clear_relation = false);

// A period directory without a stock table (a new installation) receives
// every period table, and the working directory the address book, empty
// with its indexes. True when nothing was missing or all was created.
bool preparePeriod(shell::Session& s, std::source_location from = std::source_location::current());

// The steps of INIT_DBF that other parts of the program provide. Each empty
// member has the default documented beside it.
struct InitDbfHooks {
  // The excise initialisation of "AKCYZANR.TXT". Empty: nothing.
  std::function<void(shell::Session&)> excise;
  // The monthly rate routine: fills the station rate table (area 132) from
  // `wal` (area 32). Empty: the station table stays empty.
  std::function<void(shell::Session&)> monthlyRates;
  // Shows the station rate table's records through the report viewer.
  // Empty: nothing is shown.
  std::function<void(shell::Session&)> showRates;
  // Reconciles the settlements with the exchange rates. Empty: nothing.
  std::function<void(shell::Session&)> reconcileRates;
  // The promotion leaflet of "GAZETKA1.TXT". Empty: nothing.
  std::function<void(shell::Session&)> leaflet;
  // The whole re-indexing, run instead when the stock table has lost its
  // first index or its bar code must grow. Empty: store::INIT_NTX.
  std::function<bool(shell::Session&)> reindex;
  // Called before the station's working table is recreated, while its old
  // lines are still on disk: gives back the stock they hold reserved.
  // Empty: nothing.
  std::function<void(shell::Session&)> beforeNewDd;
  // Completes a document posting this station left cut short, after the
  // write journal is mended. Empty: nothing.
  std::function<bool(shell::Session&)> postingRepair;
};

// The session's hooks.
inline InitDbfHooks& initDbfHooks(shell::Session& s) { return s.services<InitDbfHooks>(); }

}  // namespace store
