/*
 * Shows the files of one directory in a pick list and passes keys to the caller's handler together
 * with the path of the current file. The handler's answer decides whether the list stays, is read
 * again or closes; nothing here edits, prints or deletes. `files` and the list's rows must be
 * refilled together, since a row number is turned into a path through `files`. The last part of
 * the directory name selects the title and, for the footers, the creation of default files.
 */
#include "shell/base/norton.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/ui/menu.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"

namespace shell {

namespace {

// The directory's own name, upper case: "set\" and "C:\VAT\SET" are SET.
std::string lastName(std::string_view dir) {
  std::string d = rt::upperAscii(rt::trimAll(dir));
  while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  // The colon counts as a separator too, so "C:SET" also gives SET.
  const size_t p = d.find_last_of("\\/:");
  return p == std::string::npos ? d : d.substr(p + 1);
}

std::string row(const rt::io::DirEntry& e) {
  std::tm tm{};
  const std::time_t t = static_cast<std::time_t>(e.mtime);
  localtime_r(&t, &tm);
  char date[16], time[16];
  // The remainders hold each field to its width, so the texts always fit their buffers.
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", tm.tm_mday % 100, (tm.tm_mon + 1) % 100,
                (tm.tm_year + 1900) % 10000);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100,
                tm.tm_sec % 100);
  // The widths follow the headings NORTON() draws: with the list starting in column 11, name,
  // size, date and time begin in columns 12, 27, 38 and 49.
  return " " + rt::padRight(e.name, 14) + " " + rt::padLeft(std::to_string(e.size), 10) + " " +
         date + " " + time;
}

}  // namespace

rt::Result<std::vector<rt::io::DirEntry>> nortonFiles(Session& s, const std::string& dir,
                                                      std::string_view mask) {
  auto list = s.fs().list(dir);
  if (!list.ok()) return list.status();
  const std::string m = rt::upperAscii(rt::trimAll(mask));
  // "*.*" also takes names without an extension, as DOS did.
  const bool all = m == "*.*" || m == "*";
  std::vector<rt::io::DirEntry> out;
  // Mask and name are both in upper case by now, so the exact comparison ignores case in effect.
  for (auto& e : *list)
    if (!e.is_dir && (all || rt::wildcardMatch(m, rt::upperAscii(e.name), rt::LetterCase::kExact)))
      out.push_back(std::move(e));
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return rt::upperAscii(a.name) < rt::upperAscii(b.name);
  });
  return out;
}

void NORTON(Session& s, std::string_view directory, std::string_view mask, std::string_view mode,
            NortonHandler handler) {
  auto& t = s.term();
  auto& sc = t.screen();
  const std::string dir = s.path(directory);
  const std::string kind = lastName(directory);
  auto read = [&] {
    auto r = nortonFiles(s, dir, mask);
    // A directory that cannot be listed counts as empty and leads to the same message.
    return r.ok() ? std::move(*r) : std::vector<rt::io::DirEntry>{};
  };
  std::vector<rt::io::DirEntry> files = read();
  if (files.empty()) {
    t.bell();
    t.bell();
    // Only the footer directory can fill itself; it is read again because the hook returns
    // nothing.
    if (kind == "STOPA" && hooks(s).defaultFooters) {
      hooks(s).defaultFooters(s);
      files = read();
    }
    if (files.empty()) {
      u_OKNO_(s, "BRAK PLIKOW " + std::string(mask));
      return;
    }
  }

  const rt::term::Region saved = sc.saveAll();
  const rt::term::Colors colors = t.colors();
  const char* title = "         Pliki                 ";
  if (kind == "SET")
    title = "       Pliki SETa              ";
  else if (kind == "ZAM")
    title = "     Pliki zamowien            ";
  else if (kind == "KANT" || kind == "OPERATOR")
    title = "   Kombinacje operatorow       ";
  else if (kind == "STOPA")
    title = "   Edycja stopek do faktur     ";
  t.say(3, 27, title);
  const rt::term::Attr cyan = rt::term::attrOr("N/BG");
  sc.clear(5, 10, 20, 70, cyan);
  sc.box(5, 10, 20, 70, rt::term::kBoxDouble, cyan);
  sc.put(6, 12, "Nazwa", cyan);
  sc.put(6, 27, "Rozmiar", cyan);
  sc.put(6, 38, "Data", cyan);
  sc.put(6, 49, "Czas", cyan);
  if (kind == "ZAM") t.say(21, 15, "                Enter - Poprawa                    ");
  t.say(23, 27, "\x18 \x19 PgUp PgDn HOME END - zmiana");
  // The mode changes just this line of help; what the keys do is up to the handler.
  t.say(24, 15,
        mode.empty() ? "F4-Edycja    F5-Druk    F8-Kasowanie    Esc-wyjscie"
                     : "Enter-podglad                           Esc-wyjscie");

  rt::ui::PickList list(t, 7, 11, 19, 69);
  rt::term::Colors lc = colors;
  lc.standard = cyan;
  lc.enhanced = rt::term::attrOr("W+/N");
  list.setColors(lc);
  auto fill = [&] {
    std::vector<std::string> items;
    for (const auto& e : files) items.push_back(row(e));
    list.setItems(std::move(items));
  };
  fill();
  auto pathOf = [&](int i) {
    // The list counts from 1 and the vector from 0; a position outside the list gives an empty
    // path.
    return i >= 1 && i <= static_cast<int>(files.size())
               ? dir + "/" + files[static_cast<size_t>(i - 1)].name
               : std::string();
  };
  auto act = [&](int key, int cur) {
    if (!handler) return rt::ui::PickAction::kContinue;
    switch (handler(s, key, pathOf(cur))) {
      case NortonAction::kLeave:
        return rt::ui::PickAction::kAbort;
      case NortonAction::kReread:
        files = read();
        // When the last file is gone the list closes, without the message shown for a directory
        // empty from the start.
        if (files.empty()) return rt::ui::PickAction::kAbort;
        fill();
        return rt::ui::PickAction::kRedraw;
      case NortonAction::kStay:
        break;
    }
    return rt::ui::PickAction::kContinue;
  };
  list.setHandler([&](rt::ui::PickMode m, int cur, int) {
    if (m != rt::ui::PickMode::kException) return rt::ui::PickAction::kContinue;
    // Esc is dealt with before act(), so the handler never receives it and cannot keep the list
    // open.
    if (t.lastKey() == rt::term::K_ESC) return rt::ui::PickAction::kAbort;
    return act(t.lastKey(), cur);
  });
  list.run(1);
  sc.restore(saved);
  t.setColors(colors);
}

}  // namespace shell
