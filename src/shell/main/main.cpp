/*
 * Takes the program from its command-line argument to its exit code. MAIN prepares the terminal
 * and the routines, settles the period and the parameters, takes a station, opens the tables and
 * enters mainLoop(); exitSequence() then gives the station back. The steps pass their results
 * through the session's variables: WWW carries the argument or the typed period, K_GLOWNE the
 * highlighted menu entry, INDEKSOWAC the choice between two ways to open the tables. Work that
 * belongs to other parts is reached through StartupHooks. The order counts, since several values
 * are forced only after the parameters have been read or saved.
 */
#include "shell/main/main.h"

#include <ctime>

#include "documents/documents.h"
#include "documents/finish.h"
#include "documents/mydow.h"
#include "documents/post.h"
#include "documents/pricing_session.h"
#include "documents/print/services.h"
#include "documents/wydruk.h"
#include "fiscal/routines.h"
#include "ksef/queue_screen.h"
#include "maintenance/copy.h"
#include "master/items.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/expr/expr.h"
#include "rt/term/color.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "settlements/matching.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/kalk.h"
#include "shell/base/markers.h"
#include "shell/base/params.h"
#include "shell/base/session.h"
#include "shell/main/menus.h"
#include "shell/main/startup_hooks.h"
#include "shell/params/parametry.h"
#include "store/names.h"
#include "store/net.h"
#include "store/routines.h"
#include "store/station.h"
#include "tax/jpk_screen.h"

namespace shell {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void say(Session& s, int row, int col, std::string_view text, std::string_view color) {
  s.term().say(row, col, text, rt::term::attrOr(color, s.term().colors().standard));
}

// The vendor banner: two variants, by the parity of the second.
void banner(Session& s) {
  rt::term::Screen& scr = s.term().screen();
  scr.clearAll(rt::term::Attr{7, 0});
  const bool even = s.clock().now() % 2 == 0;
  // Both variants need the same number of lines, blank ones included: the loop chooses between the
  // arrays with ?:, and they stay arrays only if their types are equal.
  const char* lines_even[] = {"SKLAD - program handlowo-magazynowy", "", "Zespol Sklad",
                              "obsluga: sklad@localhost"};
  const char* lines_odd[] = {"SKLAD", "program handlowo-magazynowy dla malych firm", "",
                             "Zespol Sklad - sklad@localhost"};
  int row = 9;
  // Lines are centred on column 40: "SKLAD" has 5 characters, so it starts at 40 - 2 = 38.
  for (const char* line : even ? lines_even : lines_odd)
    say(s, row++, 40 - static_cast<int>(std::string_view(line).size()) / 2, line, "W+/N");
  s.term().refresh();
}

// The VAT step comes before the write, so a J_VAT it changes goes into the file too.
bool saveParams(Session& s) {
  startupHooks(s).VAT_DOMYSLNY(s, true);
  return ZAPISZ_PARAMETRY(s);
}

// Keeps J_DAT_OPE / J_TIM_OPE on the operator log's date and time.
void stampOperatorLog(Session& s) {
  // A missing log is created first, so that the listing below can find it. When that fails the old
  // stamps stay.
  const std::string path = s.path("operator.txt");
  if (!s.fs().exists(path)) {
    auto f = s.fs().open(path, rt::io::Open::kCreate);
    if (!f.ok()) {
      u_OKNO_(s, "Nie moge utworzyc operator.txt: " + f.status().message(), 2);
      return;
    }
  }
  auto list = s.fs().list(s.paths().root());
  if (!list.ok()) return;
  for (const auto& e : *list) {
    // The listing supplies the modification time; names are compared in lower case, so
    // OPERATOR.TXT on the disk matches as well.
    if (rt::lowerAscii(e.name) != "operator.txt") continue;
    const std::time_t t = static_cast<std::time_t>(e.mtime);
    s.vars().set(J_DAT_OPE, rt::localDate(t).dtoc());
    s.vars().set(J_TIM_OPE, rt::localTime(t));
    ZAPISZ_PARAMETRY(s);
    return;
  }
}

void registerRoutines(Session& s) {
  using Args = std::span<const rt::Value>;
  // A missing argument, or one that is not a number, counts as 0.
  auto num = [](Args a, size_t i) { return a.size() > i && a[i].isNum() ? a[i].num() : 0.0; };
  Routines& r = s.routines();
  r.add("NEWROUND", [num](Session&, Args a) {
    return rt::Value(NEWROUND(num(a, 0), static_cast<int>(num(a, 1))));
  });
  r.add("MOJMAX", [num](Session& s, Args a) {
    return rt::Value(MOJMAX(s, num(a, 0), num(a, 1), num(a, 2)));
  });
  r.add("POMIN_RD", [](Session& s, Args) { return rt::Value(POMIN_RD(s)); });
  r.add("BANKBOLD", [](Session& s, Args) { return rt::Value(BANKBOLD(s)); });
  r.add("CZYT_TXT", [](Session& s, Args a) {
    return rt::Value(CZYT_TXT(s, a.empty() || !a[0].isText() ? "" : a[0].text()));
  });
  r.add("SLOWNIK", [](Session& s, Args) { return rt::Value(SLOWNIK(s)); });

  // Report and index expressions round through the same rule.
  rt::expr::FunctionDef def;
  // Stricter than the routine above: a wrong type is an error here, not a 0. The count of decimals
  // may be left out and is then 0.
  def.fn = [](std::span<const rt::Value> a) -> rt::Result<rt::Value> {
    if (a.empty() || !a[0].isNum() || (a.size() > 1 && !a[1].isNum()))
      return rt::Status::Invalid("NEWROUND: a number and a count of decimals expected");
    return rt::Value(NEWROUND(a[0].num(), a.size() > 1 ? static_cast<int>(a[1].num()) : 0));
  };
  def.min_args = 1;
  def.max_args = 2;
  def.pure = true;
  // The registry is not the session's, so each session that starts registers the same definition
  // again.
  rt::expr::Registry::builtins().registerFunction("NEWROUND", def);
}

}  // namespace

// The tests are independent and several may hold at once. "105" gives main_entry 4 and
// first_menu_entry 5; "10.14" gives main_entry 4 and no first_menu_entry, because its third
// character is a point.
StartArgument parseArgument(std::optional<std::string_view> arg) {
  StartArgument a;
  // An empty argument counts as none: given stays false and MAIN shows the period prompt.
  if (!arg || arg->empty()) return a;
  const std::string_view t = *arg;
  a.given = true;
  a.www = std::string(t);
  a.no_reindex = t.starts_with("cd") || t.starts_with("CD");
  // "cdrom" is stored as "CD", while "CDROM" sets the same flag but keeps its own text.
  if (t.starts_with("cd")) a.www = "CD";
  a.rescue = t.starts_with("999");
  a.rebuild = t.starts_with("3");
  a.period = isMonthPeriod(t);
  a.keep_century = t.starts_with("0");
  a.driver = rt::upperAscii(t).starts_with("KIEROWCA");
  // Leading blanks are skipped for the main entry only. " 105" highlights entry 4 but sets no
  // first_menu_entry, since the test after it looks at the untrimmed text.
  const std::string lead = rt::trimLeft(t);
  if (!lead.empty() && (lead[0] == '1' || lead[0] == '2')) a.main_entry = lead[0] == '1' ? 4 : 5;
  // The length is tested before the digits are read. "210" gives 1 * 10 + 0 = 10; anything after
  // the third character is ignored.
  if ((t[0] == '1' || t[0] == '2') && t.size() >= 3 && isDigit(t[1]) && isDigit(t[2]))
    a.first_menu_entry = (t[1] - '0') * 10 + (t[2] - '0');
  return a;
}

// Needs nothing but a built session, so tests can call it alone. It has to come before code that
// calls routines by name, since the register calls are what fill the session's table of them.
void applyEnvironment(Session& s) {
  rt::term::InputSettings& in = s.term().settings();
  in.confirm = true;
  in.insert = true;
  in.wrap = true;
  in.bell = false;
  s.areas().setShowDeleted(false);
  s.term().screen().setCursorVisible(false);
  installKalkHotKey(s);
  registerDialogs(s.routines());
  store::registerStore(s.routines());
  print::registerPrint(s.routines());
  documents::registerInvoicePrint(s);
  master::registerItems(s.routines());
  master::registerParties(s.routines());
  documents::registerPricing(s.routines());
  documents::registerDocuments(s.routines());
  documents::registerLineEntry(s.routines());
  documents::registerPosting(s.routines());
  documents::registerFinishing(s.routines());
  registerParams(s.routines());
  fiscal::registerFiscal(s.routines());
  maintenance::registerMaintenance(s.routines());
  tax::registerTax(s.routines());
  settlements::registerSettlements(s.routines());
  ksef::registerKsef(s.routines());
  registerMenus(s);
  registerRoutines(s);
}

bool periodPrompt(Session& s) {
  rt::term::Terminal& t = s.term();
  Vars& v = s.vars();
  t.screen().setCursorVisible(true);
  t.say(24, 0, "Wybierz miesiac.rok  [mm.rr] : .....");
  // Waits two seconds at most. No key, or one not handled below, lets the start go on with WWW as
  // it was.
  const int key = t.inkey(2.0);
  bool go_on = true;
  if (key == rt::term::K_ESC) {
    u_OKNO_(s, "Esc - KONIEC");
    go_on = false;
  } else if (key == rt::term::K_F6 && !marker(s, Marker::kF6)) {
    // The field opens on the current month: March 2014 is offered as "03.14".
    const rt::Date today = s.today();
    char mmrr[8];
    std::snprintf(mmrr, sizeof mmrr, "%02d.%02d", today.month(), today.year() % 100);
    rt::Value typed{std::string(mmrr)};
    t.say(24, 40, "Enter");
    rt::ui::Form form(t);
    form.get(24, 31, typed, "!!.!!");
    form.read();
    // MM_RR takes the field's content even when the form was left with Esc; WWW changes only after
    // Enter.
    v.set(MM_RR, typed);
    if (form.lastKey() == rt::term::K_ENTER) {
      // "10.14" is looked for as 14\10\AS.DBF, year first. The month check runs before the substr
      // calls, so they see only text of the mm.rr form.
      const std::string& p = typed.text();
      // Only a real month may become a path of the data tree.
      if (isMonthPeriod(p) &&
          s.paths().exists(p.substr(3, 2) + "\\" + p.substr(0, 2) + "\\AS.DBF")) {
        v.set(WWW, p);
      } else {
        u_OKNO_(s, p + " - to jakas pomylka!!!");
        u_OKNO_(s, p + " - to jakas pomylka!!!");
      }
    }
  }
  // An accepted period, a mistake and Esc all pass here, so the prompt's row and the cursor are
  // put back each time.
  t.screen().clear(24, 0, 24, 79, t.colors().standard);
  t.screen().setCursorVisible(false);
  return go_on;
}

// Whether a value set here reaches the file depends on its place: those set before a saveParams()
// can be written, those at the end hold in memory only. Moving a line across a save changes what
// the next start reads.
void loadParameters(Session& s, const StartArgument& a) {
  Vars& v = s.vars();
  StartupHooks& h = startupHooks(s);
  if (s.paths().exists(kParamFile)) {
    // A damaged file was read from its copy: writing it again mends it.
    // With the copy damaged too the defaults are in force: they are written
    // back, or the same message would greet every start.
    const ParamsRead read = CZYTAJ_PARAMETRY(s);
    if (read == ParamsRead::kFromText || read == ParamsRead::kMissing) saveParams(s);
    v.set(J_PKWIU, "T");
    // This has to be a copy. v[J_VAT] refers to the variable itself, which the VAT step may
    // change, and a reference would then compare equal to itself.
    const std::string vat = v[J_VAT];
    h.VAT_DOMYSLNY(s, true);
    if (!rt::exactEq(vat, v[J_VAT])) saveParams(s);
    // With a J_DF_NAZWA that begins with ORHMET, J_I3 keeps its value even under the argument "3".
    if (a.rebuild && !rt::beginsEq(v[J_DF_NAZWA], "ORHMET")) {
      v.set(J_I3, "3");
      saveParams(s);
    }
  } else {
    v.set(J_PKWIU, "T");
    saveParams(s);
  }
  v.set(J_PKWIU, "T");
  ZAPISZ_PARAMETR_TXT(s);
  const std::string ptua = rt::trimAll(v[J_PTUA]);
  // J_PTUA alone decides. "22" there replaces the whole set of rates, whatever the others hold;
  // "18" there keeps them all, even a "22" in J_PTUB.
  if (ptua.empty() || ptua == "--" || ptua == "22") {
    const std::pair<Var<'C'>, const char*> rates[] = {
        {J_PTUA, "23"}, {J_PTUB, " 8"}, {J_PTUC, " 0"}, {J_PTUD, " 5"},
        {J_PTUE, " 0"}, {J_PTUF, " 0"}, {J_PTUZ, "ZW"}};
    for (const auto& [var, rate] : rates) v.set(var, rate);
    saveParams(s);
  }
  // Set after the last save in this function, so the file keeps what it had for these.
  v.set(J_RABAT_ZB, "N");
  v.set(J_ZAOKRAGL, "N");
  v.set(J_NODB1, "N");
  v.set(J_ZAKUPU, "T");
  v.set(PODSTAWA_CENA0, true);
  v.set(DOW_BLOKUJ, false);
}

// Expects the main screen to be drawn already, because the picture saved at the top is what later
// turns put back. Each turn resets the working variables, builds the menu the rights allow,
// translates the chosen entry into a routine, runs it and tidies up after it. With K_GLOWNE at 0
// on entry nothing runs.
void mainLoop(Session& s) {
  Vars& v = s.vars();
  StartupHooks& h = startupHooks(s);
  rt::term::Terminal& t = s.term();
  rt::term::Region main_screen = t.screen().saveAll();
  // What the main screen shows of the company and the period: a routine
  // that changes either (the company editor, a change of period) gets the
  // screen drawn anew instead of the saved one.
  auto shown = [&s, &v] {
    rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
    // The text joins HH and the fields with bars. A closed table or an unreadable field counts as
    // empty, so opening the company table also shows as a change.
    std::string now = v[HH];
    for (const char* f : {"NODB", "NODB1", "BMR"}) {
      auto val = firma.used() ? firma.get(f) : rt::Result<rt::Value>(rt::Status::NotFound(f));
      now += '|' + (val.ok() ? val->text() : std::string());
    }
    return now;
  };
  std::string main_shows = shown();
  while (v[K_GLOWNE] != 0) {
    // Set again on every turn, so what a routine left in these variables does not reach the next
    // one.
    v.set(PLIK_PEN, v[J_NAPED] + ":\\pen.txt");
    v.set(KLUCZ, 0);
    h.VAT_DOMYSLNY(s, true);
    v.set(M_PODATEK0, "  ");
    v.set(POMOC, 0);
    say(s, 0, 72, s.clock().time(), "W+/N,N/W");
    MONITOR(s);

    rt::ui::Menu menu(t);
    const char* kDowody = " DOWODY                 ";
    const char* kMagazyn = " MAGAZYN                           ";
    const char* kRaporty = " RAPORTY                                  ";
    // The first right that holds shapes the menu, and the entries are numbered in the order they
    // are added. DOWODY is therefore entry 1 in a restricted menu and entry 3 in the full one.
    if (h.PRAWA1(s, 1)) {
      menu.prompt(2, 26, kDowody);
    } else if (h.PRAWA1(s, 2)) {
      menu.prompt(4, 1, kMagazyn);
    } else if (h.PRAWA1(s, 5)) {
      menu.prompt(2, 26, kDowody);
      menu.prompt(1, 34, kRaporty);
    } else {
      menu.prompt(4, 1, v[TOJESTKASA] ? " MAGAZYN KOSZTOW                   " : kMagazyn);
      menu.prompt(3, 13, " ROZRACHUNKI                ");
      menu.prompt(2, 26, kDowody);
      menu.prompt(1, 34, kRaporty);
      menu.prompt(0, 43, " FUNKCJE SPECJALNE                   ");
    }
    int start = static_cast<int>(v[K_GLOWNE]);
    // The remembered entry may not exist in a shortened menu: 3 in a menu of two becomes 1.
    if (start < 1 || start > static_cast<int>(menu.size())) start = 1;
    const int entry = menu.run(start);
    // Stored before the test, so after leaving the menu K_GLOWNE is 0 for the caller as well.
    v.set(K_GLOWNE, entry);
    if (entry == 0) break;

    // The routine starts with the stock table selected, in its first order and at the top,
    // wherever the last one left it.
    rt::table::WorkArea& stock = s.areas().area(store::kAsArea);
    if (stock.used()) {
      (void)s.areas().select(store::kAsArea);
      if (stock.orderCount() > 0) (void)stock.setOrder(1);
      (void)stock.goTop();
    }
    // Entry numbers become routine numbers here. Under right 5 entry 1 is DOWODY (3) and entry 2
    // is RAPORTY (4). Right 6 shows the full menu, but entry 2 leads to ASORTYMENT and entries 4
    // and 5 to DOWODY. Whoever changes the prompts above must change this mapping with them.
    int routine = entry;
    if (h.PRAWA1(s, 5)) {
      routine = entry == 1 ? 3 : entry == 2 ? 4 : entry;
    } else if (h.PRAWA1(s, 6)) {
      routine = entry == 2 ? 1 : (entry == 4 || entry == 5) ? 3 : entry;
    } else if (h.PRAWA1(s, 1)) {
      routine = 3;
    } else if (h.PRAWA1(s, 2)) {
      routine = 1;
    }
    switch (routine) {
      case 1:
        h.ASORTYMENT(s);
        break;
      case 2:
        h.KONTRAHENCI(s);
        break;
      case 3:
        h.DOWODY(s);
        break;
      case 4:
        h.RAPORTY(s);
        break;
      case 5:
        h.SPECJALNE(s);
        break;
      default:
        break;
    }
    // Lines of a document left half-entered never outlive a return here.
    rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
    if (dd.used() && dd.lastRec() > 0) h.NOWE_DD(s);
    if (std::string now = shown(); now != main_shows) {
      main_shows = now;
      h.EKRAN_GLOWNY(s);
      // The picture has to be taken again, or the next turn without a change would bring back the
      // old company or period.
      main_screen = t.screen().saveAll();
    } else {
      t.screen().restore(main_screen);
    }
  }
}

// Returns 0, or 2 when a wanted backup failed. A backup is tried only if J_FF2 is blank,
// J_KOPIOWAC begins with T, and right 1, right 12 or the marker is present.
int exitSequence(Session& s) {
  Vars& v = s.vars();
  StartupHooks& h = startupHooks(s);
  const bool backup = rt::trimAll(v[J_FF2]).empty() && rt::beginsEq(v[J_KOPIOWAC], "T") &&
                      (hooks(s).PRAWA(s, 1) || hooks(s).PRAWA(s, 12) || marker(s, Marker::kVvXxx));
  if (backup) {
    // The station and the company table are given up first, so that this copy's own hold does not
    // stand in the way of the opening below.
    store::OUT_NET(s);
    store::closeLogged(s, s.areas().area(store::kFirmaArea));
    (void)s.areas().select(store::kFirmaArea);
    // Only a copy alone on the data may copy it; another station at work
    // means no backup this time, without a word.
    if (store::NET_USE(s, "firma", "firma", true, 1)) {
      // With ARC_DBF_built false the step still runs, but its result is dropped and the exit code
      // stays 0.
      if (!h.ARC_DBF_built) {
        (void)h.ARC_DBF(s, "1");
      } else if (h.ARC_DBF(s, "1")) {
        u_OKNO_(s, "Zrobiono kopie", 2);
      } else {
        s.term().screen().clearAll();
        u_OKNO_(s, "Nie zrobiono kopii !!!", 2);
        // This return skips the common ending below, so it releases and closes by itself.
        store::OUT_NET(s);
        s.areas().closeAll();
        return 2;
      }
    }
  }
  // After a backup OUT_NET has already been called once, so it must bear being called again.
  store::OUT_NET(s);
  s.areas().closeAll();
  (void)s.areas().select(store::kFirmaArea);
  u_OKNO_(s, "KONIEC PRACY PROGRAMU");
  s.term().screen().clearAll();
  s.term().refresh();
  return 0;
}

// Exit codes: 0 for a normal end or Esc at the period prompt, 1 for a refused rescue, no station
// or tables that did not open, 2 for a failed backup.
int MAIN(Session& s, std::optional<std::string_view> arg) {
  Vars& v = s.vars();
  StartupHooks& h = startupHooks(s);
  rt::term::Terminal& t = s.term();

  applyEnvironment(s);
  deriveGlobals(s);
  h.PARAMETRY_DOMYSLNE(s);
  banner(s);

  const StartArgument a = parseArgument(arg);
  // Set before the prompt, which may replace it with the typed period.
  v.set(WWW, a.www);
  v.set(INDEKSOWAC, false);
  v.set(KOREKTA__AS, false);
  v.set(HH_OLD, "");

  if (a.given && a.rescue) {
    v.set(STACJA, 1);
    if (!h.RATUNEK(s)) {
      s.areas().closeAll();
      return 1;
    }
    // After a rescue the tables it left open are closed, apart from areas 1 and 149.
    for (int n = 2; n <= 250; ++n)
      if (n != 149 && s.areas().area(n).used()) store::closeLogged(s, s.areas().area(n));
  }

  if (!a.given && !periodPrompt(s)) return 0;

  v.set(PLIK, defaultPrintFile(s));
  SLOWNIK(s);
  for (Var<'N'> k :
       {K_GLOWNE, K_ASORTYMENT, K_KONTRAHENCI, K_OBROTY, K_RAPORTY, K_SPECJALNE, LK_OPCJA})
    v.set(k, 1);
  // Must follow the loop above, which sets every one of these to 1. "105" puts 5 into K_RAPORTY,
  // "210" puts 10 into K_SPECJALNE.
  if (a.first_menu_entry > 0)
    v.set(a.main_entry == 4 ? K_RAPORTY : K_SPECJALNE, a.first_menu_entry);

  loadParameters(s, a);
  v.set(M_DATA_RR, DATA_RR(s));
  u_OKNO_(s, "Indeksowanie - prosze czekac ...", "...");

  const int station = store::IN_NET(s, a.given ? 1 : 0);
  if (station == 0) return 1;
  v.set(STACJA, station);
  // A local declared once the station is held: it goes out of scope on each return below, and not
  // on those above.
  store::ReleaseAtExit release(s);

  v.set(KOREKTA__AS, false);
  // INDEKSOWAC was cleared near the start, so true here means that a step in between asked for it.
  const bool tables = v[INDEKSOWAC] ? h.INIT_NTX(s) : h.INIT_DBF(s);
  if (!tables) {
    store::OUT_NET(s);
    s.areas().closeAll();
    return 1;
  }

  if (station == 1) {
    (void)CZYTAJ_PARAMETRY(s);
    if (!rt::beginsEq(v[J_KANTY], "N")) stampOperatorLog(s);
  }
  // These follow the reading of the parameters, which may have brought back the file's values.
  if (rt::beginsEq(v[J_WALUTA], "N")) v.set(JEST_WALUTA, "N");
  v.set(J_PTUZ, "ZW");
  // A J_MAG_GLOW of "1" gives nine characters, the digit and eight blanks.
  v.set(L_MAG_INDEKS, v[J_MAG_GLOW] + std::string(8, ' '));

  h.IMPORT_REFA(s);

  v.set(K_GLOWNE, a.given ? a.main_entry : 3);
  h.EKRAN_GLOWNY(s);
  h.CZYT_KP_KW(s);
  t.clearKeys();

  rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
  // Only a blank NODB that could be read opens the company editor; a closed table or a failed read
  // skips it.
  auto nodb =
      firma.used() ? firma.get("NODB") : rt::Result<rt::Value>(rt::Status::NotFound("firma"));
  if (nodb.ok() && nodb->isText() && rt::trimAll(nodb->text()).empty()) {
    h.ED_FIRMY(s);
    h.EKRAN_GLOWNY(s);
  }

  h.ZMIANAOPERATORA(s);

  h.EKRAN_GLOWNY(s);
  v.set(M_SPZ, v[J_SPZ]);
  // The queued Enter answers the main menu at once, so the start goes straight into the
  // highlighted entry: in the full menu DOWODY without an argument, RAPORTY with "10.14".
  t.keyboard({rt::term::K_ENTER});
  if (v[STACJA] == 1 && marker(s, Marker::kCzytrob0)) {
    h.CZYTROB0(s);
    for (const char* name : {"czytrob0.txt", "small.txt"})
      if (s.paths().exists(name)) store::logFailure(s, s.fs().remove(s.path(name)), name);
    t.keyboard({rt::term::K_ENTER});
  }

  mainLoop(s);
  return exitSequence(s);
}

}  // namespace shell
