/*
 * Lets the operator change a text file in a memo editor laid over the saved screen. MEDIT()
 * creates the file if needed, reads it whole, and writes it back when the editor ends; F5 saves
 * and prints in between without leaving. Printing and PDF making receive a path and not the text,
 * so each has to follow a successful save.
 */
#include "shell/base/medit.h"

#include <cstdio>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/term/keys.h"
#include "rt/ui/memoedit.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/session.h"

namespace shell {

namespace {

constexpr int kMaxLine = 160;

std::string number4(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%-4d", n);
  return std::string(buf).substr(0, 4);
}

rt::Status save(Session& s, const std::string& path, const rt::ui::MemoEditor& ed) {
  // The atomic write keeps the old file when saving fails. The line end is added here, so F5 and
  // the final save store the text alike.
  return rt::io::writeFileAtomic(s.fs(), path, ed.text() + "\r\n");
}

void drawScreen(rt::term::Terminal& t) {
  auto& sc = t.screen();
  const rt::term::Attr std_attr = t.colors().standard;
  auto bright = rt::term::parseAttr("W+", std_attr);
  const rt::term::Attr hi = bright.ok() ? *bright : std_attr;
  sc.clearAll(std_attr);
  sc.box(0, 0, 23, 79, rt::term::kBoxSingle, std_attr);
  sc.put(24, 0, "L ", std_attr);
  sc.put(24, 8, "K ", std_attr);
  sc.put(24, 18, "^N/^Y-wstaw/skasuj wiersz ", std_attr);
  sc.put(24, 50, "F5 - Druk", std_attr);
  sc.put(24, 67, "Esc - Wyjscie", std_attr);
  // The key names are written a second time, brighter, over the labels already in place.
  sc.put(24, 18, "^N", hi);
  sc.put(24, 21, "^Y", hi);
  sc.put(24, 50, "F5", hi);
  sc.put(24, 67, "Esc", hi);
}

}  // namespace

bool MEDIT(Session& s, std::string_view file) {
  const std::string path = s.path(file);
  if (!s.fs().exists(path)) {
    // Creating and reading come before any drawing, so a failure here can return with no screen to
    // put back.
    if (auto st = rt::io::writeFileAtomic(s.fs(), path, "\r\n\x1A"); !st.ok()) {
      u_OKNO_(s, "Nie moge utworzyc pliku " + rt::trimAll(file), 3.0);
      return false;
    }
  }
  auto text = rt::io::readWholeFile(s.fs(), path);
  if (!text.ok()) {
    u_OKNO_(s, "Nie moge odczytac pliku " + rt::trimAll(file), 3.0);
    return false;
  }
  auto& t = s.term();
  auto& sc = t.screen();
  const rt::term::Region saved = sc.saveAll();
  drawScreen(t);
  auto bright = rt::term::parseAttr("W+", t.colors().standard);
  const rt::term::Attr hi = bright.ok() ? *bright : t.colors().standard;

  rt::ui::MemoOptions opt;
  opt.line_length = kMaxLine;
  opt.esc_saves = true;
  // Print files carry the printer's control sequences; they are not text.
  opt.hide_printer_controls = true;
  rt::ui::MemoEditor ed(t, 1, 1, 22, 78, opt);
  ed.setText(*text);
  ed.setStatus([&](int line, int col) {
    sc.put(24, 2, number4(line), hi);
    sc.put(24, 10, number4(col), hi);
  });
  sc.put(24, 2, number4(1), hi);
  sc.put(24, 10, number4(1), hi);
  bool pdf = false;
  bool ok = true;
  ed.setKeyHandler([&](int key, int, int) {
    if (key == rt::term::K_F5) {
      const rt::Status st = save(s, path, ed);
      if (!st.ok()) {
        u_OKNO_(s, "Blad zapisu pliku " + rt::trimAll(file), 3.0);
      } else if (!hooks(s).printFile) {
        u_OKNO_(s, "Drukowanie jeszcze niedostepne", 3.0);
      } else if (rt::Status p = hooks(s).printFile(s, path); !p.ok()) {
        u_OKNO_(s, p.message(), 3.0);
      }
      // F5 is used up here whatever the outcome, and editing goes on.
      return rt::ui::MemoAction::kIgnore;
    }
    // Without the marker file Alt+P falls through to the editor's own handling.
    if (key == rt::term::altKey('p') && marker(s, Marker::kPdf)) {
      // Only noted for now: the PDF is made from the file, which gets its final text after run().
      pdf = true;
      return rt::ui::MemoAction::kSave;
    }
    return rt::ui::MemoAction::kDefault;
  });
  ed.run();
  if (rt::Status st = save(s, path, ed); !st.ok()) {
    u_OKNO_(s, "Blad zapisu pliku " + rt::trimAll(file), 3.0);
    ok = false;
  }
  sc.restore(saved);
  sc.setCursorVisible(false);
  // After a failed save the file still holds the old text, so no PDF is made. A PDF that fails
  // shows a message but leaves the result true, since the text is stored.
  if (ok && pdf) {
    if (!hooks(s).makePdf)
      u_OKNO_(s, "Tworzenie PDF jeszcze niedostepne", 3.0);
    else if (rt::Status p = hooks(s).makePdf(s, path); !p.ok())
      u_OKNO_(s, p.message(), 3.0);
  }
  return ok;
}

}  // namespace shell
