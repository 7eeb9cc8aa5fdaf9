// The entry of the interactive program: the start-up sequence in its fixed
// order (environment, variables, argument, period prompt, parameters,
// station, tables, company record, log-in), the main menu loop, and the
// exit sequence that frees the station and may make a backup. Steps that
// other parts of the program provide go through startup_hooks.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Session;

// What the one command-line argument asks for. Several rows may apply to
// one argument ("10.14" is a period and starts on the reports).
struct StartArgument {
  bool given = false;
  std::string www;            // the argument as WWW holds it ("cd…" becomes "CD")
  bool rescue = false;        // "999…": RATUNEK before anything else
  bool no_reindex = false;    // "cd…"/"CD…": no re-indexing, no upgrades
  bool rebuild = false;       // "3…": full rebuild, J_I3 "3"
  bool period = false;        // "mm.rr" naming a real month (01-12)
  int main_entry = 3;         // main menu entry highlighted first
  int first_menu_entry = 0;   // entry of the reports / special menu ("105": 5)
  bool driver = false;        // "KIEROWCA…" in any case
  bool keep_century = false;  // "0…": old documents not converted
};
StartArgument parseArgument(std::optional<std::string_view> arg);

// Runs the program; the exit code of the process. `arg` is the command
// line's argument, if any.
int MAIN(Session& s, std::optional<std::string_view> arg);

// The steps MAIN is made of, for tests that run one at a time.
// Step 1: run-time settings of the terminal and the tables.
void applyEnvironment(Session& s);
// Step 7: the period prompt. False when the operator pressed Esc.
bool periodPrompt(Session& s);
// Step 9: the parameters restored, normalised and saved.
void loadParameters(Session& s, const StartArgument& a);
// The main loop until Esc on the main menu.
void mainLoop(Session& s);
// The exit sequence; the exit code.
int exitSequence(Session& s);

}  // namespace shell
