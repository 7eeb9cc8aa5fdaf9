// The two places where the store shows a message and rewrites the
// parameter text file, as services of a session. By default they are the
// shell's message window (_OKNO_) and parameter writer; a test replaces
// them to see what the operator would have been told without waiting out
// the window's seconds.
#pragma once

#include <functional>
#include <string_view>

#include "shell/base/session.h"

namespace store {

struct StoreHooks {
  // A message window shown for `seconds` or until a key (the system's
  // _OKNO_); a negative time leaves it standing (the "..." form).
  std::function<void(shell::Session&, std::string_view text, double seconds)> message;
  // Deletes and rewrites "parametr.txt" with every J_ variable.
  std::function<bool(shell::Session&)> write_parameter_text;
};

// The session's hooks; empty members fall back on the defaults.
inline StoreHooks& storeHooks(shell::Session& s) { return s.services<StoreHooks>(); }

// Call the hooks or their defaults.
void showMessage(shell::Session& s, std::string_view text, double seconds);
bool writeParameterText(shell::Session& s);

}  // namespace store
