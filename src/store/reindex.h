// Re-indexing of a period and the upkeep that needs the data to itself:
// INIT_NTX rebuilds every index of the current period from nothing and on
// the way normalises keys, prunes output, takes over tables brought from a
// portable computer, resets the month before a reconciliation and rebuilds
// party balances from settlement items; the reorganisation, the rescue
// start (RATUNEK), the rebuilding of a directory's tables (ODSWIEZ) and the
// merging of duplicate parties (TOT_ZODPF) and stock records
// (AS_DUBLOWANE).
//
// All of it deletes and rewrites files other stations would read, so it
// runs only while this copy holds the company table exclusively: no other
// station is working then, and none can start.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "shell/base/session.h"
#include "store/korekta_as.h"

namespace store {

// Re-indexes the period of BMR. `mode` is "", "BEZ_INIT_DBF" (month
// closing: tables left closed for the caller) or "z korekta As" (the
// reorganisation). False when a table cannot be had, or when another
// station works ("Wszyscy musza wyjsc z programu", nothing touched); the
// reason was shown.
// `from` names the caller in "DOWOD.LOG", as in the other routines below.
bool INIT_NTX(shell::Session& s, std::string_view mode = "",
              std::source_location from = std::source_location::current());

// The rescue start: every table of the period rebuilt from its own
// structure, then a full re-indexing. False when refused.
bool RATUNEK(shell::Session& s, std::source_location from = std::source_location::current());

// The special function "Reorganizacja zbiorow /uzgodnienia/": asks
// "Czy masz na to czas ?", takes the company table exclusively and
// re-indexes with the stock reconciliation. False when refused or failed.
bool REORGANIZACJA(shell::Session& s, std::source_location from = std::source_location::current());

// Rebuilds every table of a directory ("14\03") from its own structure,
// keeping the records not marked deleted. Each table is copied to "xxx",
// recreated beside the old file and renamed over it once the records are
// back in, so an interruption leaves either table whole.
bool ODSWIEZ(shell::Session& s, std::string_view dir,
             std::source_location from = std::source_location::current());

// Merges the records of a party register ("zo", "zd", "zp", "zf", open
// exclusively in its area) that share a code: the balance fields summed,
// the rest from the first. False when the register cannot be reopened.
bool TOT_ZODPF(shell::Session& s, std::string_view name);

// Merges stock records (area 2) with the same warehouse and code into the
// first of them: quantities summed, CENA_01 averaged by opening quantity.
// Only for a stock table with bar codes (KOD13).
bool AS_DUBLOWANE(shell::Session& s);

// The parts of re-indexing that other parts of the program provide. Each
// empty member has the default documented beside it.
struct ReindexHooks {
  // The stock reconciliation KOREKTA_AS (kinds, skip). Emptied (a test),
  // the reorganisation leaves stock and document totals as they are
  // instead of resetting figures nothing would recompute.
  std::function<bool(shell::Session&, std::optional<std::string> kinds, bool skip)> KOREKTA_AS =
      store::KOREKTA_AS;
  // Restores a table ("as", "zo", "zd", "zp", "zf", "fa_n", open in its
  // area) from an interrupted month closing. Empty: nothing to restore.
  std::function<bool(shell::Session&, std::string_view table)> restoreFromClosing;
  // The label tables of "CMR.TXT" and "ZEBRA.TXT". Empty: none.
  std::function<void(shell::Session&)> labelTables;
  // The excise tables of "AKCYZANR.TXT". Empty: none.
  std::function<void(shell::Session&)> exciseTables;
  // Shows a print file in the report viewer. Empty: the file is left for
  // the operator and its name shown.
  std::function<void(shell::Session&, const std::string& file)> showReport;
  // The boss password M_BOSS0 from the first operator record's stored
  // HASLO. Empty: the stored form as it is, which the log-in compares.
  std::function<std::string(shell::Session&, const std::string& stored)> bossPassword;
  // Opens the tables of the period after re-indexing. Empty: INIT_DBF.
  std::function<bool(shell::Session&)> INIT_DBF;
  // Recreates the station's working table. Empty: NOWE_DD.
  std::function<bool(shell::Session&)> NOWE_DD;
};

// The session's hooks.
inline ReindexHooks& reindexHooks(shell::Session& s) { return s.services<ReindexHooks>(); }

}  // namespace store
