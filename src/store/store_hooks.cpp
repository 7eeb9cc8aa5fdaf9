/*
 * Routes the store's messages and parameter-text rewrites through one process-wide set of
 * replaceable functions, falling back on the shell's own routines where a member is empty.
 */
#include "store/store_hooks.h"

#include "shell/base/dialogs.h"
#include "shell/base/params.h"
#include "shell/base/session.h"
#include "store/output_copy.h"

namespace store {

StoreHooks& storeHooks() {
  static StoreHooks hooks;
  return hooks;
}

void showMessage(shell::Session& s, std::string_view text, double seconds) {
  // Comes before the hook test, so a replaced message window still leaves its copy.
  copyLine(s, text);
  if (storeHooks().message) return storeHooks().message(s, text, seconds);
  if (seconds < 0)
    (void)shell::u_OKNO_(s, text, "...");
  else
    (void)shell::u_OKNO_(s, text, seconds);
}

bool writeParameterText(shell::Session& s) {
  if (storeHooks().write_parameter_text) return storeHooks().write_parameter_text(s);
  return shell::ZAPISZ_PARAMETR_TXT(s);
}

}  // namespace store
