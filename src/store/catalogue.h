// The catalogue of the system's tables and of their indexes, as data: where
// each table lives, the work area and alias it stays open under, its fields
// in their exact order with the marker files that switch optional fields on
// and the widths that markers choose, and the index files with their key
// texts in order. The data itself is in tables.def and indexes.def; this
// module answers questions about it for the current installation (markers
// present now, the structure a table has on disk) and creates, rebuilds,
// indexes and attaches tables from it.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace store {

// The directory a table lives in: the working directory, the period
// directory HH ("14\03"), the station directory "rob\" (or "C:\ROB" with the
// marker "C:\ROB.TXT" for the working table), or a fixed one of its own
// ("fv_zam\", "hlp\", "C:\VAT_ROB").
enum class Home { kWorking, kPeriod, kRob, kOther };

struct TableEntry {
  std::string_view name;   // catalogue name: "as", "zo", "fa_n", "dd", "fv_zam\dow", ...
  std::string_view alias;  // "as", "fa_N", "dd", "cBieg", ...
  int area;                // fixed work area (0: none)
  Home home;
};

// The entry of a table by its catalogue name or its alias, case ignored
// ("as", "zo", "fa_N", "dd", "rob_wal", "nn", "dowodzam"); null when the
// catalogue has no such table.
const TableEntry* findTable(std::string_view name);
// Every table of the catalogue, in catalogue order.
const std::vector<TableEntry>& catalogueTables();

// The system path without extension for the current HH and station:
// "14\03\as", "rob\d01", "rob\fa_n01", "firma", "fv_zam\dow", "WZ_14_03";
// "" for an unknown name.
std::string tablePath(shell::Session& s, std::string_view name);
// The file of a catalogue table: the one open in its area, else the file
// of tablePath. A list reads it with an open of its own and leaves the
// area's record and order alone.
std::string tableFile(shell::Session& s, std::string_view name);

// The field list ("MAG,C,1,0,INDEKS,C,8,0,...") of a table with the marker
// files present now and the width switches; `existing` (the structure on
// disk, or null) keeps the fields whose rule is "when the existing table
// already has it". "" for an unknown name.
std::string catalogueFields(shell::Session& s, std::string_view name,
                            const rt::table::Structure* existing = nullptr);

// Station positions the station string holds: 30, or 99 with "ST99.TXT".
int stationWidth(shell::Session& s);

// The structure text of `firma` with a station string `st_width` wide.
std::string firmaStructure(int st_width);

// Creates the table empty with its catalogue structure (TWORZ of tablePath +
// "," + fields), making its directory when missing; a table already on disk
// lends its structure as `existing`. False on any failure. `where` names
// the caller in "DOWOD.LOG".
bool createTable(shell::Session& s, std::string_view name,
                 std::source_location where = std::source_location::current());

// Whether one of the table's rebuild triggers holds for the table open in
// `area` (the start argument "3", which rebuilds everything, not counted).
bool rebuildWanted(shell::Session& s, std::string_view name, const rt::table::WorkArea& area);

// Rebuilds the table open exclusively in the current work area with the
// catalogue structure, keeping its records (deleted ones are left behind,
// except in `dowod`, which keeps them deleted; `dow` drops them). The new
// table is written beside the old one and takes its place only when every
// record is in it, so a failure leaves the old table as it was (and says so
// in the message window). With the start argument "3" the period's "_2"
// table of the same name is merged too and renamed to ".DB_". Fields the
// rebuild adds are filled where blank would be wrong: the stock table's
// DATA_INI with today, the packaging mark X with "X", the foreign names'
// JEZYK "A" and MAG "1". When `slow` gains BANK, the old table is first
// saved as "slow_" in the working directory. A width switch never narrows
// a field the table already has. Leaves the table open exclusively again in
// the same area under the same alias, with no index attached.
// `where` names the caller in "DOWOD.LOG".
rt::Status upgradeTable(shell::Session& s, std::string_view name,
                        std::source_location where = std::source_location::current());

struct IndexEntry {
  std::string file;  // system path without extension: "14\03\as2", "rob\d01"
  std::string key;   // key text as given to the table engine
};

// The index files of a table in order (order 1 first) for the structure of
// the table open in `area` and the markers and parameters present now.
// `raw_material_order` receives the order of the stock table's raw-material
// index (I_SUR), 0 when there is none.
std::vector<IndexEntry> catalogueIndexes(shell::Session& s, std::string_view name,
                                         const rt::table::WorkArea& area,
                                         int* raw_material_order = nullptr);

// Builds every index of the table open in the current area from nothing and
// attaches them in order (order 1 selected, except the working table, which
// stays in natural order).
rt::Status buildIndexes(shell::Session& s, std::string_view name);
// Attaches the existing index files of the table open in the current area
// in catalogue order, stopping at the first missing one; kNotFound names it.
rt::Status attachIndexes(shell::Session& s, std::string_view name);

// Appends every record of the table `file` (system name without ".dbf") to
// the table of the current area, fields matched by name and type. "! Brak
// pliku " + name + ".dbf" (twice) and false when the source is missing.
bool APPEND_FROM(shell::Session& s, std::string_view file);

// Faults found in the catalogue's own data (tests).
const std::vector<std::string>& catalogueErrors();

}  // namespace store
