// Copying a month's tables from the program: the copy dialog ARC_DBF (the
// menu copy and the unattended backup at exit), the built-in copy ZIP_DBF,
// and the partial copies for field staff. Drive letters are directories
// configured per letter; a drive is ready when its directory exists and
// can be written. A copy runs only while this station holds the company
// table alone, so no archive ever holds a document half posted.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "maintenance/archive.h"
#include "shell/base/session.h"

namespace maintenance {

// Maps each drive letter X set in the environment as SKLAD_DRIVE_X=DIR.
void mapDrives(shell::Session& s);
// The directory of a drive letter and whether it is ready.
std::string driveDir(shell::Session& s, char drive);
bool driveReady(shell::Session& s, char drive);
// Where a drive's copies go: on A its root (or the folder), elsewhere the
// folder VAT under the root (or under the folder); `vat` forces VAT.
std::string copyDir(shell::Session& s, char drive, std::string_view folder, bool vat = false);
// The same in the system's form, for the operator ("D:\KOPIE\VAT\").
std::string copyPlace(char drive, std::string_view folder, bool vat = false);

// The company table held by this station alone in area 1. An exclusive
// hold already there is kept (and `taken` left false); otherwise it is
// reopened exclusively, retrying for `wait` seconds; false when another
// station works: "Wszyscy musza wyjsc z programu !" is shown and the table
// opened shared again.
bool holdAlone(shell::Session& s, double wait, bool* taken);
// Opens the company table shared again after holdAlone took it.
void shareAgain(shell::Session& s);

// Every archive of period `p` written to the drive's place: period
// archives to `dir`, the template archive to `vat_dir`. `shown(text)` is
// told each archive and member as it is written. Stops at the first
// archive that fails, with its reason; archives written before stay.
rt::Status copyPeriod(shell::Session& s, const Period& p, const std::string& dir,
                      const std::string& vat_dir,
                      const std::function<void(const std::string&)>& shown = {},
                      std::vector<std::string>* written = nullptr, bool stamp = false);

// The copy dialog; `mode` "1" is the unattended backup at program end
// (the caller holds the company table alone and says "Zrobiono kopie").
bool ARC_DBF(shell::Session& s, std::string_view mode);
// The built-in copy of period `p` to `drive` (the folder J_KATALOG).
bool ZIP_DBF(shell::Session& s, char drive, const Period& p);
// The partial copies: the operator's warehouses (stock and document
// lines), respectively the customers of an account manager with their
// documents and settlements.
bool ARC_DBF_AKWIZ(shell::Session& s, std::string_view warehouses);
bool ARC_AKW(shell::Session& s, std::string_view code);

// The routines of backup and restore by their names: ARC_DBF, UNARC_DBF,
// ARC_DBF_AKWIZ, ARC_AKW, IN_ARC, and A_FORMAT, which says why it is not
// there.
void registerMaintenance(shell::Routines& r);

}  // namespace maintenance
