// The company table `firma`: its creation with the width of its station
// string, and the test of whether an existing company table is older than
// the structure this program creates. Above the catalogue, which gives the
// structure (firmaStructure, stationWidth).
#pragma once

#include "rt/table/workarea.h"
#include "shell/base/session.h"
#include "store/catalogue.h"
#include "store/tworz.h"

namespace store {

// Creates `firma` in the working directory. `width` is the width of the
// station string; the marker "ST99.TXT" forces 99.
bool TWORZ_FIRMA(shell::Session& s, int width = 30);

// Whether the company table open in `area` is older than the structure
// this program creates (a field missing or too narrow) and must be rebuilt.
bool firmaOutdated(shell::Session& s, const rt::table::WorkArea& area);

// Rebuilds the company table open exclusively in the current work area
// with the current structure, keeping its records and the width of its
// station string, and leaves it open there exclusively again under the
// same alias (upgradeTable of "firma").
rt::Status rebuildFirma(shell::Session& s);

}  // namespace store
