// The fiscal printer's routines called by name (menus, keys, cash
// documents): DF_300, DF_WYDRUK, ZALATW_PARAGON, ANULUJ, BLEDY, DF_ENQ,
// RS_INIT, WYSWIETL, FUN_PTU, KP_DO_DF, DF_TXT, SD_FISK, the menu's
// operations, and the port routines COM_OPEN ... OUTBYTE.
#pragma once

#include "shell/base/session.h"

namespace fiscal {

void registerFiscal(shell::Routines& r);

}  // namespace fiscal
