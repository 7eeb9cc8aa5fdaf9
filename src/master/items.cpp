// The item browse: the list of rows 15-23 under the item form, with the
// orders, the typing search, scanner mode and the keys of the register.
#include "master/items.h"

#include <cmath>
#include <memory>
#include <vector>

#include "master/items_internal.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/term/color.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/kalk.h"
#include "shell/base/markers.h"
#include "shell/base/register.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/store_hooks.h"

namespace master {

namespace items {

// Returns true when the key has been used up as search text, also when nothing begins with the
// longer text; *missed tells the two apart. The text grows only after a successful seek, so it
// always names something that was found, apart from the warehouse prefix put in below. False
// leaves the key to the caller.
bool typeSearch(Session& s, rt::ui::Browser& br, const Orders& o, int order, std::string& text,
                int key, bool* missed) {
  *missed = false;
  // A space is 32 and so is refused here, which ends a running search in the register's key
  // handler. Key codes above 255 do not fit the one-byte character tests below.
  if (key < 33 || key > 255) return false;
  shell::Vars& v = s.vars();
  // A character set given in the variables takes the place of the built-in one.
  std::string chars = v[shell::ZNAKI];
  if (chars.empty()) chars = shell::nameCharacters();
  if (chars.find(static_cast<char>(key)) == std::string::npos) return false;
  size_t limit = 30;
  if (order == o.code) {
    // One character of warehouse and eight of code. When both variables begin with "T", an empty
    // search starts from the first character of J_MAG_GLOW: with "1" there, typing A seeks "1A".
    // That prefix stays in the text even if the seek misses.
    limit = 9;
    if (text.empty() && rt::beginsEq(v[shell::J_SD_Z1MAG], "T") &&
        rt::beginsEq(v[shell::J_DOW1_MAG], "T"))
      text = rt::trimAll(v[shell::J_MAG_GLOW]).substr(0, 1);
  } else if (order == o.barcode) {
    // In barcode order the text may be as long as the field of this site.
    limit = static_cast<size_t>(width(area(s), "KOD13"));
  } else if (order == o.group) {
    limit = 17;
  }
  // A full text swallows further characters: they count as used, are not sought and do not report
  // a miss.
  if (text.size() >= limit) return true;
  // Codes and names are kept in upper case (their masks say "!").
  std::string next = text + static_cast<char>(rt::upperPicture(static_cast<unsigned char>(key)));
  // In barcode order the key is sought in its descend() form. Order 0 is excluded because a
  // missing barcode order is also 0 and would compare equal.
  auto found = br.seek(order == o.barcode && order ? descend(next) : next, false);
  // A failed seek call counts as a miss, just like a key that is not there.
  if (found.ok() && *found)
    text = next;
  else
    *missed = true;
  return true;
}

namespace {

namespace k = rt::term;

// The stock list print (its parameter screen first) and the price list
// editor of sites with HLP\RABAT.DBF.
constexpr const char* kStockList = "DRUK_AS";
constexpr const char* kPriceList = "DBU_RABAT";

// The routines of the keys whose work is done elsewhere (the movement
// menu, the stock-taking sheets, the batch changes, the ordering reports).
struct LaterKey {
  int key;
  const char* name;
};
// Bound in one loop by keys(), with no right or condition of their own. SZUKAJ_KOD13 is the one
// name here that registerItems() below also registers.
const LaterKey kLaterKeys[] = {
    {k::K_F2, "RUCH_AS"},
    {k::altF(3), "AKTUALIZUJ_AS"},
    {k::ctrlF(8), "KASUJ_ZBEDNE_AS"},
    {k::K_F10, "DRUK_INW"},
    {k::K_F11, "DRUK_AS_KLUCZ"},
    {k::altF(2), "SPRAWDZ_KOD13"},
    {k::altF(6), "ZMIANA_VAT_AS"},
    {k::altKey('M'), "METKA"},
    {k::altKey('Q'), "AKWIZYTOR"},
    {k::altKey('W'), "WERYFIKATOR"},
    {k::K_F12, "ZAMOW_LIMIT"},
    {k::ctrlF(12), "ZAMOW_AUTOMAT"},
    {k::altF(12), "ZBEDNY_TOWAR"},
    {k::shiftF(12), "NAJLEPSZY_TOWAR"},
    {'@', "METKI_ETYKIETY"},
    {k::ctrlF(3), "SZUKAJ_KOD13"},
};
constexpr const char* kCopyOut = "KOPIUJ_AS";
constexpr const char* kRecover = "ODZYSKAJ_DANE";
constexpr const char* kCena3 = "CENA3_KURS";
constexpr const char* kSwwCheck = "SPRAWDZ_SWW";
// Indexed by the menu choice minus 2 in settlementMenu(), so the order must follow the prompts
// there: choice 2 takes the first name, choice 4 the last.
constexpr const char* kSettlementEntries[] = {"STAN_ROZR_AS", "STAN_ROZR_AS_DOW", "GDZIE_TOWAR"};

// The program-wide switch of Alt-V, created on first use and kept for the run.
constexpr const char* kPriceDisplay = "CENY_ZAKUPU";

bool priceDisplay(Session& s) {
  if (!s.vars().has(kPriceDisplay)) s.vars().assign(kPriceDisplay, Value(true));
  return s.vars().get(kPriceDisplay).logic();
}

// The key is padded to ten characters in front of its text, so a longer key name would not fit the
// layout of help().
struct HelpLine {
  const char* key;
  const char* text;
};

// The help list.
constexpr HelpLine kHelp[] = {
    {"Tab", "przelacznik ustawienia kartotek (mag+indeks, nazwa, kod kreskowy)"},
    {"F1", "pomoc"},
    {"F2", "ruch na kartotece w biezacym miesiacu"},
    {"F3", "skopiowanie np. na dyskietke kartotek magazynowych"},
    {"Alt-F3", "aktualizacja cen sprzedazy na podstawie pliku z nowymi cenami"},
    {"F4", "edycja kartoteki"},
    {"F5", "dopisywanie nowych kartotek"},
    {"F6", "filtrowanie kartotek"},
    {"F7", "szukanie kartoteki"},
    {"F8", "kasowanie kartoteki"},
    {"Ctrl-F8", "kasowanie kartotek na magazynie (pustych i nierotujacych)"},
    {"F9", "druk kartotek magazynowych"},
    {"F10", "druk kartotek do inwentaryzacji"},
    {"F11", "druk kartotek wg. wybranego klucza"},
    {"Alt-B", "buble na magazynie"},
    {"Alt-G", "graficznie przedstawiona rotacja kartoteki"},
    {"Alt-H", "rotacja graficznie grupy lub edycja cennika"},
    {"Alt-K", "wywolanie kalkulatora"},
    {"Alt-M", "wydruk metki na zwyklej drukarce"},
    {"Alt-P", "konwersja polskich znakow w nazwach"},
    {"Alt-Q", "utworzenie danych dla akwizytorow (palmptopow)"},
    {"Alt-W", "odswiezenie bazy weryfikatora cen"},
    {"F12", "uzupelnienie stanow magazynowych do ustalonych limitow"},
    {"Ctrl-F12", "super-automat do zamowien !!!"},
    {"Alt-F12", "zbedny towar"},
    {"Shift-F12", "najlepszy towar"},
    {"Alt-F1", "przelacznik do edycji kodow kreskowych"},
    {"Alt-F2", "sprawdzenie poprawnosci kodow kreskowych lub nazw w dla kas Tango"},
    {"Ctrl-F2", "automatyczne wypelnienie kartotek kodami kreskowymi (4 cyfrowymi)"},
    {"Ctrl-F3", "szukanie kartoteki, po kodzie kreskowym, we wcześniejszych miesiącach"},
    {"Alt-F6", "zmiana stawki VAT na grupie kartotek"},
    {"Alt-U", "odzyskanie utraconych danych w wyniku awarii"},
    {"Alt-V", "wlaczanie / wylaczanie cen zakupu i marzy"},
    {"@", "drukowanie metek na drukarce etykiet !!!"},
    {"$", "przeliczanie ceny3 po podanym kursie"},
};

// In a past period the line leaves out F4, F5 and F8, whose methods return at once then.
std::string keyLine(bool past) {
  if (past)
    return "                            F6-Filtr    F7-Szukanie                      F9-Druk";
  return "F4-Edycja    F5-Dopisanie    F6-Filtr    F7-Szukanie    F8-Kasowanie     F9-Druk";
}

// One run of the item browse. setup() finds orders and colours, columns() needs those colours and
// creates br_, start() places the record, and only then may the key methods run, since they use
// br_. The work area is shared with the called routines, so methods select kAsArea again after
// such calls. Members are initialised in the order declared: a_ must stay ahead of src_, which is
// built from it, and src_ ahead of br_.
class Register {
 public:
  explicit Register(Session& s) : s_(s), t_(s.term()), v_(s.vars()), a_(area(s)), src_(a_) {}
  bool run();

 private:
  void setup();
  void columns();
  void start();
  // Everything around the rows: the item's form, the heading, the key line.
  void frame();
  shell::KeyTable keys();
  void drawKeyLine();
  // An empty warehouse list allows every item. Otherwise the item's warehouse must be exactly one
  // character out of the list: with "12", items of "1" and "2" pass, an empty warehouse does not.
  bool mine(std::string_view mag) const {
    const std::string m = rt::trimAll(v_[shell::M_NR_MAG]);
    return m.empty() || (mag.size() == 1 && m.find(mag[0]) != std::string::npos);
  }
  // Purchase prices and margin need both right 9 and the Alt-V switch.
  bool prices() { return master::PRAWA(s_, 9) && priceDisplay(s_); }

  void cycleOrder();
  bool typed(int key);
  void scan(int key);
  void help();
  void byName(std::string_view name, std::vector<Value> args = {});
  void edit();
  void add(bool copy);
  void remove();
  void query(bool as_filter);
  void dropFilter();
  void offerMark();
  void settlementMenu();
  void drawJoints();
  void autoBarcodes();
  void polishNames();

  Session& s_;
  k::Terminal& t_;
  shell::Vars& v_;
  WorkArea& a_;
  rt::ui::WorkAreaSource src_;
  std::unique_ptr<rt::ui::Browser> br_;
  k::Colors colors_;
  Orders orders_;
  // Order numbers in the sequence Tab walks through them; orders the site lacks are left out, so
  // it can be empty.
  std::vector<int> cycle_;
  // A position in cycle_, not an order number; code that reads cycle_[at_] first checks for an
  // empty cycle or relies on a check made before.
  size_t at_ = 0;
  // filter_ is set while a query typed under F6 limits the list; own_filter_ tells that the
  // operator's warehouse filter was accepted in setup() and has to come back whenever the query
  // filter goes.
  bool past_ = false, scanner_ = false, filter_ = false, own_filter_ = false;
  // Text typed so far in the current order. It is cleared when the order changes, when a scan
  // begins and when a key that is not part of a search arrives.
  std::string search_;
};

void Register::setup() {
  past_ = pastPeriod(s_);
  orders_ = findOrders(a_);
  cycle_.clear();
  // The code order comes first because start() sets that order together with at_ = 0; another
  // order in front would make the heading and the search disagree with the list.
  if (orders_.code) cycle_.push_back(orders_.code);
  if (orders_.barcode) cycle_.push_back(orders_.barcode);
  if (orders_.name) cycle_.push_back(orders_.name);
  if (orders_.group) cycle_.push_back(orders_.group);
  // The cash desk test wins over the small-site marker when both hold.
  const char* scheme = v_[shell::TOJESTKASA]                      ? "W+/GR"
                       : shell::marker(s_, shell::Marker::kSmall) ? "W+/G"
                                                                  : "W+/B";
  colors_ = k::colorsOr(scheme, t_.colors());
  t_.setColors(colors_);
  const std::string own = rt::trimAll(v_[shell::M_NR_MAG]);
  // Without a warehouse list, or without the marker, the browse shows the items of all warehouses;
  // mine() still guards editing and deleting.
  if (!own.empty() && shell::marker(s_, shell::Marker::kAsFiltr)) {
    // The warehouse list goes in as a variable, never into the filter text.
    v_.assign("AS_FILTR", Value(own));
    // The $ operator asks whether the left text is contained in the right: with AS_FILTR "12",
    // items of warehouse 1 and 2 remain. If the filter is refused, own_filter_ stays false and
    // dropFilter() clears instead of restoring.
    own_filter_ = a_.setFilter("mag $ AS_FILTR").ok();
  }
}

void Register::columns() {
  rt::ui::BrowseOptions o;
  o.top = 15;
  o.bottom = 22;  // row 23 is the footing line
  o.left = 0;
  o.right = 79;
  // drawJoints() looks for this very character on the screen to find the column lines, so the two
  // must change together.
  o.column_sep = "\xB3";
  o.heading_sep = "\xC4";
  o.normal = colors_.standard;
  o.highlight = colors_.enhanced;
  o.heading = colors_.standard;
  br_ = std::make_unique<rt::ui::Browser>(src_, o);
  // The column keeps the bare pointer to the field name, so pass only string literals, which live
  // for the whole run. The value is read from the current record at each call.
  auto txt = [this](const char* f) {
    return [this, f] { return rt::Result<Value>(Value(text(a_, f))); };
  };
  auto nr = [this](const char* f) {
    return [this, f] { return rt::Result<Value>(Value(num(a_, f))); };
  };
  // Three decimals or two: both pictures are twelve characters wide, so the columns to the right
  // do not shift.
  const bool i3 = rt::beginsEq(v_[shell::J_I3], "3");
  br_->addColumn(rt::ui::BrowseColumn("M", txt("MAG"), "!", 1));
  br_->addColumn(rt::ui::BrowseColumn("Indeks", txt("INDEKS"), "!!!!!!!!", 8));
  br_->addColumn(rt::ui::BrowseColumn("Nazwa", txt("NAZWA"), std::string(30, '!'), 30));
  br_->addColumn(rt::ui::BrowseColumn("jm", txt("JM"), "!!!", 3));
  // A numeric heading stands right-aligned over its column, also while the
  // list has no row to tell the column's type.
  br_->addColumn(rt::ui::BrowseColumn(rt::padLeft("    Ilosc", 12), nr("ILOSC"),
                                      i3 ? "9999 999.999" : "9 999 999.99", 12));
  // Sites with currencies see the currency code and the net price, others the gross price. The
  // field is tested too, because the setting alone does not prove that the file has it.
  if (rt::beginsEq(v_[shell::JEST_WALUTA], "T") && has(a_, "WALUTA")) {
    br_->addColumn(rt::ui::BrowseColumn("Kod", txt("WALUTA"), "!!!", 3));
    br_->addColumn(rt::ui::BrowseColumn("     Cena netto", nr("CENA"), "@Z 9999 999 999.99", 15));
  } else {
    br_->addColumn(rt::ui::BrowseColumn("  Cena brutto", nr("CENA2"), "99 999 999.99", 13));
  }
  // Margin over the cost base: a price of 12 on a base of 10 gives (12 - 10) / 10 * 100 = 20. The
  // tiny addend keeps a base of zero from dividing by zero and does not show in whole percents.
  br_->addColumn(rt::ui::BrowseColumn(
      "    %",
      [this] {
        // The column stays in place with a zero when prices are hidden, so Alt-V needs only a
        // refresh and no new columns.
        if (!prices()) return rt::Result<Value>(Value(0.0));
        const double b = costBase(s_, a_);
        return rt::Result<Value>(Value((num(a_, "CENA") - b) / (b + 0.000001) * 100));
      },
      "99999", 5));
  // The aging mark is offered only where the file has both dates.
  if (has(a_, "DATA_SD") && has(a_, "DATA_PZ"))
    br_->addColumn(rt::ui::BrowseColumn(
        "D", [this] { return rt::Result<Value>(Value(agingMark(s_, a_))); }, "", 1));
}

void Register::start() {
  (void)s_.areas().select(kAsArea);
  // Must come before the seek below, which looks for a warehouse at the front of the code key.
  if (orders_.code) (void)a_.setOrder(orders_.code);
  at_ = 0;
  std::string first;
  const std::string own = rt::trimAll(v_[shell::M_NR_MAG]);
  // First place for the list: warehouse K at a cash desk, else the first of the operator's own
  // warehouses, else the main one from the variables.
  if (v_[shell::TOJESTKASA])
    first = "K";
  else if (!own.empty())
    first = own.substr(0, 1);
  else
    first = rt::trimAll(v_[shell::J_MAG_GLOW]);
  bool found = false;
  // With no code order, or no warehouse to look for, the seek is skipped and the list begins at
  // the top.
  if (!first.empty() && orders_.code) {
    auto r = a_.seek(Value(first));
    found = r.ok() && a_.found();
  }
  if (!found) (void)a_.goTop();
}

// Row 24 shows either the search being typed or the key names, never both.
void Register::drawKeyLine() {
  k::Screen& sc = t_.screen();
  sc.clear(24, 0, 24, 79, colors_.standard);
  if (!search_.empty()) {
    const int order = cycle_.empty() ? 0 : cycle_[at_];
    // The text stands under the columns it searches: warehouse at column 0, code from column 2.
    // For "1AB" that puts 1 at 0, AB at 2 and 3, and the cursor mark at 2 + 3 - 1 = 4.
    if (order == orders_.code) {
      sc.put(24, 0, search_.substr(0, 1), colors_.enhanced);
      sc.put(24, 2, search_.substr(1), colors_.enhanced);
      sc.put(24, 2 + static_cast<int>(search_.size()) - 1, "_", colors_.standard);
    } else {
      // Column 11 is where the name column starts: one for the warehouse, eight for the code and a
      // separator after each. Barcode and group searches are shown there as well.
      sc.put(24, 11, search_, colors_.enhanced);
      sc.put(24, 11 + static_cast<int>(search_.size()), "_", colors_.standard);
    }
    return;
  }
  // Below, an F counts as a key name only when a digit follows, which leaves the F of "Filtr"
  // plain. Two characters are enough, as no key above F9 stands in this line.
  const std::string line = keyLine(past_);
  sc.put(24, 0, line, colors_.standard);
  // The key names stand out from their descriptions.
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == 'F' && i + 1 < line.size() &&
        std::isdigit(static_cast<unsigned char>(line[i + 1])))
      sc.put(24, static_cast<int>(i), line.substr(i, 2), colors_.enhanced);
  if (filter_) sc.put(24, 32, "Filtr", colors_.enhanced);
}

// Installed by run() as the browser's frame routine, so the form in the upper rows is drawn for
// whichever item is current at that moment.
void Register::frame() {
  k::Screen& sc = t_.screen();
  (void)s_.areas().select(kAsArea);
  itemForm(s_, FormMode::kShow, prices());
  sc.clear(14, 0, 14, 79, colors_.standard);
  sc.put(14, 0, "           KARTOTEKA MAGAZYNOWA                                         F1-pomoc",
         colors_.standard);
  const int order = cycle_.empty() ? 0 : cycle_[at_];
  // Group orders are named by a short word, the rest by their own key expression. The order is
  // tested against 0 as well, since a site without a group order has 0 there too.
  std::string key;
  if (order == orders_.group && order)
    key = rt::lowerAscii(a_.orderFile(order)->def().key_expr).starts_with("t_w_o_k+nazwa")
              ? "grupa+nazwa"
              : "grupa";
  else if (order && a_.orderFile(order))
    key = a_.orderFile(order)->def().key_expr;
  // Thirty characters from column 33 end at 62, clear of the month at 65 and the scanner sign at
  // 66.
  sc.put(14, 33, key.substr(0, 30), colors_.standard);
  if (past_) {
    const std::string hh = rt::trimAll(v_[shell::HH]);
    // The two substr() calls need five characters: "14-03" gives MIESIAC("03", "14"). A shorter
    // text leaves the heading as it was.
    if (hh.size() >= 5) {
      sc.clear(14, 65, 14, 79, colors_.standard);
      sc.put(14, 65, rt::trimAll(shell::MIESIAC(hh.substr(3, 2), hh.substr(0, 2))),
             colors_.standard);
    }
  }
  if (scanner_) sc.put(14, 66, "scaner", colors_.enhanced);
  // Reads the column lines back from row 15 of the screen, so they must have been drawn before.
  drawJoints();
  drawKeyLine();
}

void Register::cycleOrder() {
  if (cycle_.size() < 2) return;
  // Wraps round: with three orders, position 2 is followed by 0.
  at_ = (at_ + 1) % cycle_.size();
  (void)a_.setOrder(cycle_[at_]);
  // The typed text belongs to the key of the old order and means nothing in the new one.
  search_.clear();
  (void)br_->follow();
}

// A miss is not reported to the operator: the key is used up and the search text simply stays as
// it was.
bool Register::typed(int key) {
  bool missed = false;
  return typeSearch(s_, *br_, orders_, cycle_.empty() ? 0 : cycle_[at_], search_, key, &missed);
}

// Reads a barcode into the form's field and gives it to the current item. A code already held by
// another item is never stored; a free number is offered instead.
void Register::scan(int key) {
  const int w = width(a_, "KOD13");
  const bool zn = rt::beginsEq(v_[shell::J_KOD13ZN], "T");
  Value code(std::string(static_cast<size_t>(w), ' '));
  {
    rt::ui::Form f(t_);
    // Digits only, or any character where the site allows letters in barcodes. A field wider than
    // 15 scrolls within 15 columns, since from column 65 only those are left on the screen.
    f.get(11, 65, code,
          (w > 15 ? "@S15 " : "") + std::string(static_cast<size_t>(w), zn ? '!' : '9'));
    // The key that opened this field is the first character of the scan; it is handed back so that
    // the form reads the whole code.
    t_.keyboard({key});
    (void)f.read();
    if (f.abandoned()) return;
  }
  const std::string c = normaliseScan(s_, code.text());
  // Codes of up to three characters are taken for stray input, and a code the item already has
  // needs no write.
  if (a_.eof() || c.size() <= 3 || c == rt::trimAll(text(a_, "KOD13"))) return;
  // Kept because looking up owners and free codes may move the record; the method returns to it at
  // the end.
  const uint32_t self = a_.recno();
  const uint32_t owner = barcodeOwner(s_, c, self);
  // Record number 0 means that no other item has the code.
  if (!owner) {
    storeBarcode(s_, self, c);
  } else {
    t_.bell();
    store::showMessage(s_, "MASZ JUZ TAKI KOD !", 2);
    if (shell::OKNO(s_, "Wyznaczyc inny wolny numer ?", "T")) {
      const std::string fresh = freeBarcode(s_);
      if (fresh.empty())
        store::showMessage(s_, pl("Nie znalazłem wolnego kodu kreskowego"), 3);
      else
        storeBarcode(s_, self, fresh);
    }
  }
  (void)a_.goTo(self);
  (void)br_->refreshAll();
}

// The help in pages inside its frame: a text too long for its line goes on
// under itself, never over the frame, and the last row says how to go on.
void Register::help() {
  k::Screen& sc = t_.screen();
  // Held until the loop ends and then put back, so the browse needs no redrawing.
  const k::Region saved = sc.saveAll();
  constexpr size_t kWidth = 76 - 12;  // columns 2-77, the key in the first 10
  std::vector<std::string> lines;
  // A text too long for its line goes on under itself, past the key.
  auto wrap = [&lines](const std::string& head, std::string_view text, size_t width) {
    // Continuation lines are indented by the length of the head: twelve blanks for a key line,
    // none for the closing note.
    const std::string indent(head.size(), ' ');
    bool first = true;
    for (std::string_view l : rt::wrapWords(text, width)) {
      lines.push_back((first ? head : indent) + std::string(l));
      first = false;
    }
  };
  for (const HelpLine& h : kHelp) wrap(rt::padRight(h.key, 10) + "  ", pl(h.text), kWidth);
  wrap("", "Uwaga: w opcji \"DOWODY - Edycja\" pomoc jest pod Alt_F1 przy podswietlonej poz.", 76);
  // Twenty lines fill rows 1 to 20; row 21 stays blank and the hint is on row 22.
  constexpr size_t kPerPage = 20;
  // Rounds up: 45 lines give (45 + 19) / 20 = 3 pages.
  const size_t pages = (lines.size() + kPerPage - 1) / kPerPage;
  size_t page = 0;
  for (;;) {
    sc.box(0, 0, 23, 79, k::kBoxDouble, colors_.standard);
    sc.clear(1, 1, 22, 78, colors_.standard);
    for (size_t i = page * kPerPage; i < lines.size() && i < (page + 1) * kPerPage; ++i)
      sc.put(1 + static_cast<int>(i - page * kPerPage), 2, lines[i], colors_.standard);
    std::string hint = "Strona " + std::to_string(page + 1) + "/" + std::to_string(pages) + "   ";
    if (page + 1 < pages) hint += "PgDn-dalej   ";
    if (page > 0) hint += "PgUp-wstecz   ";
    hint += "Esc-wyjscie";
    sc.put(22, 2, hint, colors_.enhanced);
    const int key = t_.inkey(0);
    if (key == k::K_ESC) break;
    // PgUp on the first page does nothing. Any key other than PgUp and Esc goes forward, and on
    // the last page it closes the help.
    if (key == k::K_PGUP) {
      if (page > 0) --page;
    } else if (page + 1 < pages) {
      ++page;
    } else {
      break;
    }
  }
  sc.restore(saved);
}

// The prints, charts and batch changes of the register are routines of
// their own, reached by name; until one is there the operator hears its
// name and stays here.
void Register::byName(std::string_view name, std::vector<Value> args) {
  (void)shell::callByName(s_, name, args);
  (void)s_.areas().select(kAsArea);
  // The called routine may have left other colours and another area behind.
  t_.setColors(colors_);
  (void)br_->refreshAll();
}

// Takes away only the query filter; the operator's warehouse filter is set again if there was one.
// Does nothing when no query filter is on.
void Register::dropFilter() {
  if (!filter_) return;
  filter_ = false;
  if (own_filter_)
    (void)a_.setFilter("mag $ AS_FILTR");
  else
    a_.clearFilter();
  (void)br_->refreshAll();
}

void Register::edit() {
  if (past_) return;
  // Before the test for end of file, so that the test is made on the full list and not on the
  // filtered one.
  dropFilter();
  if (a_.eof()) return;
  if (!mine(text(a_, "MAG"))) {
    store::showMessage(s_, "Baw sie czyms innym", 2);
    return;
  }
  t_.screen().put(24, 3, "Edycja", colors_.enhanced);
  (void)itemForm(s_, FormMode::kEdit, prices());
  (void)s_.areas().select(kAsArea);
  (void)br_->refreshAll();
}

void Register::add(bool copy) {
  if (past_) return;
  dropFilter();
  // Zero stands for no record to return to, as on an empty list.
  const uint32_t back = a_.eof() ? 0 : a_.recno();
  (void)itemForm(s_, copy && !a_.eof() ? FormMode::kCopy : FormMode::kAdd, prices());
  (void)s_.areas().select(kAsArea);
  // If the form leaves the area at its end, the list goes back to the item it came from; otherwise
  // it follows to wherever the form ended.
  if (a_.eof() && back) (void)a_.goTo(back);
  (void)br_->follow();
}

void Register::remove() {
  if (past_) return;
  dropFilter();
  if (a_.eof()) return;
  const std::string mag = text(a_, "MAG");
  if (!mine(mag)) {
    store::showMessage(s_, "Baw sie czyms innym", 2);
    return;
  }
  // Static, so the check below can use it inside its lambda without a capture.
  static constexpr const char* kHeld[] = {"B_BO_I", "B_P_I", "B_R_I", "ILOSC"};
  // Items of the blank warehouse and of warehouse 0 may be deleted even with stock on them.
  const bool guarded = mag != " " && mag != "0";
  double held = 0;
  // Absolute values, so that +5 in one field and -5 in another do not cancel out to an empty item.
  for (const char* f : kHeld) held += std::fabs(num(a_, f));
  if (held != 0 && guarded) {
    store::showMessage(s_, "NIE MASZ PRAWA", 2);
    return;
  }
  if (!shell::OKNO(s_, "CHCESZ  SKASOWAC  POZYCJE  ?", "T")) return;
  store::Edit e(s_, 15);
  // The test above used the row as it was before the question to the operator; this one repeats it
  // on the fields of the edit itself, and a nonzero field makes the write fail with its name.
  e.record(a_, a_.recno()).remove().check([guarded](store::EditFields& f) {
    // Stock that came in meanwhile on another station keeps the item.
    for (const char* name : kHeld)
      if (guarded && f.num(name) != 0) return rt::Status::Changed(name);
    return rt::Status::Ok();
  });
  if (const rt::Status st = e.write(); !st.ok()) {
    store::showEditFailure(s_, st, "nie skasowana");
    return;
  }
  (void)a_.skip(1);
  // After the last item the list starts again from the top.
  if (a_.eof()) (void)a_.goTop();
  (void)br_->follow();
}

// One form for two keys: F6 narrows the list to the matching items, F7 only moves to the first of
// them. The typed fields are joined with AND.
void Register::query(bool as_filter) {
  dropFilter();
  k::Screen& sc = t_.screen();
  sc.clear(0, 0, 13, 79, colors_.standard);
  struct Q {
    const char* label;
    const char* field;
    int row;
  };
  const Q qs[] = {{"Magazyn           :", "MAG", 0},     {"Indeks            :", "INDEKS", 1},
                  {"Nazwa             :", "NAZWA", 2},   {"Jednostka miary   :", "JM", 3},
                  {"PKWiU             :", "PKWIU", 4},   {"Dostawca          :", "ODB", 5},
                  {"Grupa             :", "T_W_O_K", 6}, {"Podgrupa          :", "PODGRUPA", 7}};
  std::vector<Value> vals;
  // The form writes its answers into these elements, so the vector must not move them as it grows.
  vals.reserve(std::size(qs));
  rt::ui::Form f(t_);
  for (const Q& q : qs) {
    const int w = width(a_, q.field);
    // An entry is added also for a field the file lacks, which is just not asked, so that vals[i]
    // always belongs to qs[i].
    vals.emplace_back(std::string(static_cast<size_t>(w), ' '));
    if (w) f.sayGet(q.row, 0, q.label, vals.back(), std::string(static_cast<size_t>(w), '!'));
  }
  (void)f.read();
  if (f.abandoned()) return;
  // The typed texts reach the condition as variables, never as its text.
  std::string cond;
  for (size_t i = 0; i < std::size(qs); ++i) {
    const std::string typed = rt::trimAll(vals[i].text());
    if (typed.empty() || !width(a_, qs[i].field)) continue;
    const std::string var = "AS_Q_" + std::string(qs[i].field);
    v_.assign(var, Value(typed));
    if (!cond.empty()) cond += " .AND. ";
    // The supplier must match exactly, the other fields need only contain the text: "MAS" finds
    // MASLO, while "HUR" does not find supplier HURT.
    cond += std::string(qs[i].field) == "ODB" ? "TRIM(odb) == " + var
                                              : var + " $ " + std::string(qs[i].field);
  }
  // Setting the query replaces the warehouse filter, so its test is carried along. With nothing
  // typed the condition is then that test alone.
  if (own_filter_) cond = cond.empty() ? "mag $ AS_FILTR" : cond + " .AND. mag $ AS_FILTR";
  if (cond.empty()) return;
  (void)s_.areas().select(kAsArea);
  const uint32_t back = a_.eof() ? 0 : a_.recno();
  if (as_filter) {
    if (!a_.setFilter(cond).ok()) return;
    (void)a_.goTop();
    if (a_.eof()) {
      store::showMessage(s_, pl("NIE ZNALAZŁEM"), 2);
      // Set only so that dropFilter(), which returns at once without it, takes the empty filter
      // off again.
      filter_ = true;
      dropFilter();
      if (back) (void)a_.goTo(back);
    } else {
      filter_ = true;
      // The filtered items go to the stock list, unless the site wants to
      // browse them.
      if (!shell::marker(s_, shell::Marker::kFiltr)) byName(kStockList);
      (void)a_.goTop();
    }
    (void)br_->follow();
    return;
  }
  auto e = rt::expr::Expr::compile(cond, s_.areas());
  bool hit = false;
  if (e.ok()) {
    // Goes from the top in the current order, so F7 always finds the first match, not the next
    // one. A record whose evaluation fails counts as no match.
    for ((void)a_.goTop(); !a_.eof(); (void)a_.skip(1)) {
      auto r = e->eval();
      if (r.ok() && r->logic()) {
        hit = true;
        break;
      }
    }
  }
  // Also reached when the condition did not compile; the list then stays on the item it was on.
  if (!hit) {
    store::showMessage(s_, pl("NIE ZNALAZŁEM"), 2);
    if (back) (void)a_.goTo(back);
  }
  (void)br_->follow();
}

// The heading and footing lines meet the column lines.
void Register::drawJoints() {
  k::Screen& sc = t_.screen();
  sc.hline(23, 0, 79, 0xC4, colors_.standard);
  // The rows are 16, the line under the headings, and 23, the footing; a cross goes into the first
  // and an upward joint into the second at each column line.
  for (int c = 0; c < 80; ++c)
    if (sc.at(15, c).ch == 0xB3) {
      sc.put(16, c, "\xC5", colors_.standard);
      sc.put(23, c, "\xC1", colors_.standard);
    }
}

void Register::settlementMenu() {
  if (a_.eof()) return;
  // Copied out before the menu, as the prompts and the routines come later.
  const std::string mag = text(a_, "MAG"), indeks = rt::trimRight(text(a_, "INDEKS"));
  k::Screen& sc = t_.screen();
  const k::Region saved = sc.saveAll();
  // Wide enough for the third entry with a code of eight characters.
  sc.clear(9, 20, 15, 65, colors_.standard);
  sc.box(9, 20, 15, 65, k::kBoxSingle, colors_.standard);
  sc.put(9, 31, "   ROZLICZENIE TOWARU  ", colors_.enhanced);
  rt::ui::Menu m(t_);
  m.setColors(colors_);
  m.prompt(10, 21, "1. Rotacja na " + mag + " + " + indeks);
  m.prompt(11, 21, "2. Stan rozrachunkow na " + indeks);
  // The longest prompt: 24 characters, up to eight of code and 11 more make 43, and the frame
  // leaves 44 between columns 21 and 64.
  m.prompt(12, 21, "3. Stan rozrachunkow na " + indeks + " z dowodami");
  m.prompt(13, 21, "4. Gdzie jest towar gr. " + mag);
  const int choice = m.run(1);
  // The screen is put back before the chosen routine starts. A choice below 1 runs nothing.
  sc.restore(saved);
  // The movement list of the item, in the order of document dates.
  if (choice == 1)
    byName("RAP_AS", {Value(1.0)});
  else if (choice > 1)
    byName(kSettlementEntries[choice - 2]);
}

void Register::offerMark() {
  if (past_ || a_.eof() || !has(a_, "OFERTA") || !shell::marker(s_, shell::Marker::kOfertaXxx))
    return;
  // The mark turns over what is stored, not what the row showed.
  store::Edit e(s_, 5);
  // A stored "O" becomes a blank and anything else becomes "O".
  e.record(a_, a_.recno()).derive([](store::EditFields& f) {
    f.set("OFERTA", Value(f.text("OFERTA") == "O" ? " " : "O"));
  });
  if (const rt::Status st = e.write(); !st.ok()) store::showEditFailure(s_, st);
  (void)br_->refreshCurrent();
}

void Register::autoBarcodes() {
  if (past_) return;
  if (!has(a_, "KOD13")) {
    byName(kSwwCheck);
    return;
  }
  const uint32_t back = a_.eof() ? 0 : a_.recno();
  // Record numbers are gathered first and the codes written afterwards, so the walk does not
  // depend on the record staying put while codes are looked up and stored.
  std::vector<uint32_t> empty;
  (void)a_.setOrder(0);
  for ((void)a_.goTop(); !a_.eof(); (void)a_.skip(1))
    if (rt::trimAll(text(a_, "KOD13")).empty()) empty.push_back(a_.recno());
  (void)a_.setOrder(cycle_.empty() ? 0 : cycle_[at_]);
  for (uint32_t rec : empty) {
    (void)a_.goTo(rec);
    // Asked anew for each item, after the previous code has been stored, so that codes just given
    // out count as taken.
    const std::string code = freeBarcode(s_);
    if (code.empty()) {
      t_.bell();
      t_.bell();
      store::showMessage(s_, pl("Nie znalazłem wolnego kodu kreskowego"), 3);
      break;
    }
    // A failed write ends the run; items done before it keep their new codes.
    if (!storeBarcode(s_, rec, code)) break;
  }
  if (back) (void)a_.goTo(back);
  (void)br_->refreshAll();
}

void Register::polishNames() {
  if (past_) return;
  convertPolishNames(s_, a_, {"NAZWA", "NAZWA1"});
  (void)br_->refreshAll();
}

// Binds keys to methods and to routines called by name. The table asks PRAWA for rights, and the
// handlers hold a pointer to this object, so the table must not outlive it.
shell::KeyTable Register::keys() {
  shell::KeyTable k([this](int n) { return master::PRAWA(s_, n); });
  k.afterRoutine([this] {
    (void)s_.areas().select(kAsArea);
    t_.setColors(colors_);
    (void)br_->refreshAll();
  });
  k.on({k::K_TAB, k::altKey('I')}, [this] { cycleOrder(); });
  k.on(k::K_F1, [this] { help(); });
  k.on(k::K_F4, [this] { edit(); });
  k.on(k::K_F5, [this] { add(false); });
  k.on(k::altF(5), [this] { add(true); });
  k.on(k::K_F6, [this] { query(true); });
  k.on(k::K_F7, [this] { query(false); });
  k.on(k::K_F8, [this] { remove(); });
  // A scanned code is stored on the item: not in a closed period.
  k.on(k::altF(1), [this] { scanner_ = !scanner_; }).when([this] {
    return has(a_, "KOD13") && !past_;
  });
  k.on(k::altKey('V'), [this] {
     v_.assign(kPriceDisplay, Value(!priceDisplay(s_)));
     (void)br_->refreshAll();
   }).right(9);
  k.on(k::altKey('O'), [this] { offerMark(); });
  k.on(k::ctrlF(2), [this] { autoBarcodes(); });
  k.on(k::altKey('P'), [this] { polishNames(); });
  k.on(k::K_ALT_K, [this] { shell::KALK(s_); });
  k.routine(k::K_F3, kCopyOut).right(8);
  // The password is asked only after the operator has said yes, and neither question comes in a
  // past period.
  k.on(k::altKey('U'), [this] {
    if (!past_ && shell::OKNO(s_, "Odzyskac utracone dane ?", "") && HASLO_AWARYJNE(s_))
      byName(kRecover);
  });
  k.routine('$', kCena3).when([this] { return has(a_, "CENA3"); });
  for (const LaterKey& l : kLaterKeys) k.routine(l.key, l.name);
  // F9 prints with the query filter taken off, whereas query() calls the same routine with the
  // filter still on.
  k.on(k::K_F9, [this] {
    dropFilter();
    byName(kStockList);
  });
  k.routine(k::altKey('B'), "BRAK__ROTACJI");
  k.routine(k::altKey('G'), "DRUK12").when([this] { return !a_.eof(); });
  // One key, two uses: the price list editor where the site has its file, otherwise the chart of
  // Alt-G with the argument 1, which needs a current item.
  k.on(k::altKey('H'), [this] {
    if (shell::marker(s_, shell::Marker::kHlpRabatDbf))
      byName(kPriceList);
    else if (!a_.eof())
      byName("DRUK12", {Value(1.0)});
  });
  k.on(k::altKey('R'), [this] { settlementMenu(); });
  return k;
}

// Returns false only when the item file is not open. Colours and the selected area are noted first
// and put back at the end, and the filters set here do not outlast the browse.
bool Register::run() {
  const k::Colors saved = t_.colors();
  const int before = s_.areas().selected();
  (void)s_.areas().select(kAsArea);
  if (!a_.used()) {
    store::showMessage(s_, pl("Kartoteka magazynowa nie jest otwarta"), 3);
    return false;
  }
  setup();
  columns();
  start();
  (void)br_->refreshAll();
  t_.screen().clearAll(colors_.standard);
  br_->setFrame([this](k::Screen&) { frame(); });
  const bool kod13 = has(a_, "KOD13");
  shell::KeyTable table = keys();
  shell::RegisterLoop loop(s_, *br_, table);
  // A routine run in between may have selected another area, so it is set right before each key.
  loop.before_key = [this](int) { (void)s_.areas().select(kAsArea); };
  // Tried in this order: shortening the search, a scan, the typing search. True means the key is
  // used up; a key none of them takes clears the search and is left to the loop.
  loop.typed = [this, kod13](int key) {
    if (key == k::K_BS && !search_.empty()) {
      // Only the text gets shorter; the list stays where it is, with no new seek.
      search_.pop_back();
      return true;
    }
    // The range test comes first because isdigit() is defined only for values that fit a byte. In
    // scanner mode a digit therefore opens the scan field and does not extend the search.
    if (scanner_ && kod13 && key > 0 && key < 256 &&
        (std::isdigit(key) || rt::beginsEq(v_[shell::J_KOD13ZN], "T"))) {
      search_.clear();
      scan(key);
      return true;
    }
    if (typed(key)) return true;
    search_.clear();
    return false;
  };
  if (auto ended = loop.run(); !ended.ok()) store::showMessage(s_, ended.status().message(), 3);
  filter_ = false;
  // Takes off the warehouse filter too, so other users of the area see all items.
  a_.clearFilter();
  if (orders_.code) (void)a_.setOrder(orders_.code);
  t_.setColors(saved);
  (void)s_.areas().select(before);
  return true;
}

}  // namespace
}  // namespace items

// A new Register for each call: search, scanner mode and filters start afresh, while the Alt-V
// switch lives in the session's variables and carries over.
bool DBU_AS(Session& s) {
  items::Register r(s);
  return r.run();
}

// Makes these functions reachable by name, as callByName() needs. Arguments come unchecked, so the
// entries that use them test count and type first and answer false when they do not fit.
void registerItems(shell::Routines& r) {
  r.add("DBU_AS", [](Session& s, std::span<const rt::Value>) { return rt::Value(DBU_AS(s)); });
  r.add("AS_HELP", [](Session& s, std::span<const rt::Value>) {
    return rt::Value(AS_HELP(s, documentContext(s)));
  });
  r.add("HELP", [](Session& s, std::span<const rt::Value>) { return rt::Value(HELP(s)); });
  // The tests run left to right, so a[0] is touched only when there is an argument.
  r.add("VALID_13", [](Session&, std::span<const rt::Value> a) {
    return rt::Value(!a.empty() && a[0].isText() && VALID_13(a[0].text()));
  });
  r.add("ZROB_KOD13", [](Session& s, std::span<const rt::Value> a) {
    if (a.size() < 2 || !a[0].isText() || !a[1].isText()) return rt::Value(false);
    return rt::Value(ZROB_KOD13(s, a[0].text(), a[1].text()));
  });
  r.add("SZUKAJ_KOD13",
        [](Session& s, std::span<const rt::Value>) { return rt::Value(SZUKAJ_KOD13(s)); });
  // This name and the next share one function and differ only in its flag; the settlement menu
  // calls both, and GDZIE_TOWAR, by these exact names.
  r.add("STAN_ROZR_AS",
        [](Session& s, std::span<const rt::Value>) { return rt::Value(STAN_ROZR_AS(s, false)); });
  r.add("STAN_ROZR_AS_DOW",
        [](Session& s, std::span<const rt::Value>) { return rt::Value(STAN_ROZR_AS(s, true)); });
  r.add("GDZIE_TOWAR",
        [](Session& s, std::span<const rt::Value>) { return rt::Value(GDZIE_TOWAR(s)); });
}

}  // namespace master
