/*
 * Finds a routine by name and calls it, turning both a missing name and a failed call into a
 * message window and an empty result, so callers have one failure to handle.
 */
#include "shell/base/byname.h"

#include <string>

#include "shell/base/dialogs.h"
#include "shell/base/session.h"

namespace shell {

void notAvailable(Session& s, std::string_view name) {
  u_OKNO_(s, std::string(name) + " - funkcja jeszcze niedostepna", 2);
}

std::optional<rt::Value> callByName(Session& s, std::string_view name,
                                    std::span<const rt::Value> args) {
  if (!s.routines().has(name)) {
    notAvailable(s, name);
    return std::nullopt;
  }
  auto r = s.routines().call(s, name, args);
  if (!r.ok()) {
    u_OKNO_(s, r.status().message(), 2);
    return std::nullopt;
  }
  return *r;
}

}  // namespace shell
