/*
 * Sends each message or parameter rewrite to the session's hook if one is set, otherwise to the
 * shell.
 */
#include "store/store_hooks.h"

#include "shell/base/dialogs.h"
#include "shell/base/params.h"
#include "shell/base/session.h"
#include "store/output_copy.h"

namespace store {

// The line is copied before the hook is looked up, so a replaced window still leaves its copy; 0
// seconds takes the timed form, -1 the "..." one.
void showMessage(shell::Session& s, std::string_view text, double seconds) {
  copyLine(s, text);
  if (const StoreHooks& h = storeHooks(s); h.message) return h.message(s, text, seconds);
  if (seconds < 0)
    (void)shell::u_OKNO_(s, text, "...");
  else
    (void)shell::u_OKNO_(s, text, seconds);
}

bool writeParameterText(shell::Session& s) {
  if (const StoreHooks& h = storeHooks(s); h.write_parameter_text) return h.write_parameter_text(s);
  return shell::ZAPISZ_PARAMETR_TXT(s);
}

}  // namespace store
