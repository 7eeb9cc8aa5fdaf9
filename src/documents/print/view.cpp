/*
 * Runs a print routine into a file and then takes that file to the printer, to the viewer, or
 * leaves it where it is. A routine given by name is checked against the session's routines and
 * wrapped as a function, so both forms share one path: INITDRUK, the routine, CLOSEDRUK, and the
 * file is used further only when both statuses are good. Direct printing asks about the printer
 * first; the other two ways check the file name and choose a target that can be written. The
 * chosen target may differ from the name asked for, so later steps work with the target.
 */
#include "documents/print/view.h"

#include "documents/print/channel.h"
#include "documents/print/send.h"
#include "documents/print/viewer.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/ui/menu.h"
#include "shell/base/byname.h"
#include "shell/base/cfg.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"

namespace print {

namespace k = rt::term;

namespace {

// Runs the routine with the printer output in `file`; false (told) when
// the file could not be made or written whole.
bool printInto(Session& s, const PrintRoutine& routine, const std::string& file) {
  if (rt::Status st = INITDRUK(s, file); !st.ok()) {
    store::showMessage(s, "Nie moge zalozyc pliku " + file + ": " + st.message(), 3);
    return false;
  }
  routine(s);
  if (rt::Status st = CLOSEDRUK(s); !st.ok()) {
    store::showMessage(s, "Wydruk nie zapisany w pliku " + file + ": " + st.message(), 3);
    return false;
  }
  return true;
}

// The name and the arguments are copied into the closure, which therefore does not depend on the
// caller's views staying alive.
PrintRoutine byName(std::string_view routine, shell::Args args) {
  std::string name = rt::trimAll(routine);
  std::vector<rt::Value> copy(args.begin(), args.end());
  return [name, copy](Session& s) {
    auto r = s.routines().call(s, name, copy);
    if (!r.ok()) store::showMessage(s, r.status().message(), 2);
  };
}

// A print routine not built yet is said by its name; nothing is printed.
bool known(Session& s, std::string_view routine) {
  if (s.routines().has(rt::trimAll(routine))) return true;
  shell::notAvailable(s, rt::trimAll(routine));
  return false;
}

// Works the destination out anew on each call, so a port just chosen or a printer just switched on
// is taken into account; on failure the reason is left in `why`.
bool printerReady(Session& s, std::string* why) {
  auto d = resolveDestination(s, shell::GETCFGVALUE(s, "PRINTERNAME").text(), MOJSET_LPT(s));
  if (!d.ok()) {
    *why = d.status().message();
    return false;
  }
  return destinationReady(*d, why);
}

}  // namespace

bool DRUKOWAC(Session& s) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved =
      sc.save(shell::kOknoTop, shell::kOknoLeft, shell::kOknoSaveBottom, shell::kOknoRight);
  auto frame = [&] {
    sc.clear(shell::kOknoTop, shell::kOknoLeft, shell::kOknoBottom, shell::kOknoRight,
             t.colors().standard);
    sc.box(shell::kOknoTop, shell::kOknoLeft, shell::kOknoBottom, shell::kOknoRight, k::kBoxDouble,
           t.colors().standard);
  };
  frame();
  t.say(16, 31, "    PRZYGOTUJ  DRUKARKE");
  t.say(18, 31, "  Wcisnij dowolny klawisz");
  int key = 0;
  // A Space reported by either call skips the wait; key then stays 0, so neither the Esc nor the
  // Tab branch is taken.
  if (t.lastKey() != k::K_SPACE && t.nextKey() != k::K_SPACE) key = t.inkey(0);
  if (key == k::K_ESC) {
    sc.restore(saved);
    return false;
  }
  if (key == k::K_TAB && shell::marker(s, shell::Marker::kLpt)) {
    frame();
    rt::ui::Menu m(t);
    m.prompt(16, 40, "1. LPT1");
    m.prompt(17, 40, "2. LPT2");
    // The menu opens on the port now set, so " lpt2 " starts on 2 and other values on 1; leaving
    // it without a choice keeps the port.
    const bool two = rt::upperAscii(rt::trimAll(s.vars()[shell::M_LPT])) == "LPT2";
    const int choice = m.run(two ? 2 : 1);
    if (choice == 1 || choice == 2)
      s.vars().set(shell::M_LPT, rt::Value(choice == 1 ? "LPT1" : "LPT2"));
  }
  // Read after the menu, so that a port just chosen there is the one tested below.
  const std::string port = MOJSET_LPT(s);
  std::string why;
  bool ready = printerReady(s, &why);
  if (!ready && port != "LPT2" && !shell::marker(s, shell::Marker::kDrukuj)) {
    frame();
    t.say(16, 31, "DRUKARKA NIE JEST GOTOWA ");
    // Padding and then cutting gives exactly 40 columns, whatever the length of the reason.
    t.say(18, 31, rt::padRight(why, 40).substr(0, 40));
    t.bell();
    if (t.inkey(0) == k::K_ESC) {
      sc.restore(saved);
      return false;
    }
    // One more try after the key press; if it fails too, the reason is shown and the print is
    // given up.
    ready = printerReady(s, &why);
    if (!ready) store::showMessage(s, why, 3);
  }
  sc.restore(saved);
  return ready;
}

bool DRUKUJ(Session& s, const PrintRoutine& routine) {
  if (!DRUKOWAC(s)) return false;
  const std::string file = directFile(s);
  bool sent = false;
  if (printInto(s, routine, file)) {
    sent = FILETOPRINTER(s, file);
    if (sent)
      if (rt::Status st = s.fs().remove(s.path(file)); !st.ok())
        store::showMessage(s, st.message(), 2);
  }
  s.term().clearKeys();
  return sent;
}

bool DRUKUJ(Session& s, std::string_view routine, shell::Args args) {
  if (!known(s, routine)) return false;
  return DRUKUJ(s, byName(routine, args));
}

// With station "01" and n = 51, "rob\lista.txt" gives "rob\lista01_51.txt", while a stem already
// ending in "01" does not get the digits twice. An extension is recognised only as a dot and three
// characters with something before them.
std::string fallbackName(Session& s, std::string_view file, int n) {
  std::string f = rt::trimAll(file);
  std::string ext;
  if (f.size() > 4 && f[f.size() - 4] == '.') {
    ext = f.substr(f.size() - 4);
    f.resize(f.size() - 4);
  }
  const std::string st = stationDigits(s);
  if (f.size() < 2 || f.compare(f.size() - 2, 2, st) != 0) f += st;
  return f + "_" + std::to_string(n) + ext;
}

std::string printTarget(Session& s, std::string_view file) {
  const std::string name = rt::trimAll(file);
  // Testing a name also erases the file that has it, so call this only for a name about to be
  // written.
  auto usable = [&](const std::string& n) {
    const std::string p = s.path(n);
    return !s.fs().exists(p) || s.fs().remove(p).ok();
  };
  if (usable(name)) return name;
  for (int n = 51; n <= 99; ++n)
    if (const std::string alt = fallbackName(s, name, n); usable(alt)) return alt;
  return name;
}

bool VIEW_DRUK(Session& s, const PrintRoutine& routine, std::string_view file) {
  std::string target = rt::trimAll(file);
  // Must come before printTarget, which erases files by name; it also applies when the file is
  // only viewed.
  if (rt::Status st = checkPrintName(target); !st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  if (shell::marker(s, shell::Marker::kKopia)) store::showMessage(s, "PRACUJESZ NA KOPII", 1);
  // An empty function means there is nothing to run: the existing file is shown as it is.
  if (routine) {
    store::showMessage(s, "PROSZE CZEKAC ...", -1);
    target = printTarget(s, target);
    if (!printInto(s, routine, target)) return false;
  }
  if (!s.paths().exists(target)) {
    store::showMessage(s, "Brak pliku " + target, 2);
    return false;
  }
  READTEXT(s, target);
  if (shell::marker(s, shell::Marker::kPdf)) convertHandOver(s, target);
  return true;
}

bool VIEW_DRUK(Session& s, std::string_view routine, std::string_view file, shell::Args args) {
  if (rt::trimAll(routine).empty()) return VIEW_DRUK(s, PrintRoutine{}, file);
  if (!known(s, routine)) return false;
  return VIEW_DRUK(s, byName(routine, args), file);
}

// "DRUK_PLIK" at station "01" gives "rob\drukpl01.prn": the underscore is dropped and the stem
// stops at six characters. A name without letters or digits falls back to "wydruk".
std::string NAZWA_PLIK(Session& s, std::string_view routine) {
  std::string stem;
  for (char c : rt::trimAll(routine)) {
    const char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) && stem.size() < 6) stem += l;
  }
  if (stem.empty()) stem = "wydruk";
  return "rob\\" + stem + stationDigits(s) + ".prn";
}

bool VIEW_PLIK(Session& s, std::string_view routine, std::string_view file, shell::Args args) {
  std::string target = rt::trimAll(file);
  if (target.empty()) target = NAZWA_PLIK(s, routine);
  if (rt::Status st = checkPrintName(target); !st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  // Asked before printTarget runs, so an unknown routine does not cost the user the earlier print
  // in that file.
  if (!known(s, routine)) return false;
  return printInto(s, byName(routine, args), printTarget(s, target));
}

}  // namespace print
