/*
 * Runs the registers of parties (customers, suppliers, employees, other firms, notes): the list
 * with its form, searching and filtering, printing, a picker, and two batch jobs. DBU_ZO checks
 * the rights, opens the register and hands it to Screen, whose key table sends each key to a
 * method or to a routine called by name. List, form, filter and helpers share one work area and
 * its record pointer, so a scan over the register has to put the pointer back. Changes to accounts
 * go through store::Edit, which can fail on another station's lock. ZO_HELP runs the same source
 * as a picker and leaves its choice in the session's M_ variables.
 */
#include "master/parties.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "documents/print/send.h"
#include "documents/print/view.h"
#include "master/fields.h"
#include "master/lists.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "rt/text/glyphs.h"
#include "rt/text/picture.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/progress.h"
#include "shell/base/register.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/periods.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace master {

namespace {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;

using rt::pl;

// Number, table, work area, party letter, title and name heading of each register. The letter is
// what M_KTO holds and what settlement items begin their key with. Lookups go by number or letter,
// so the order of the rows does not matter to them.
constexpr PartyRegister kRegisters[] = {
    {1, "zo", store::areaOf("zo"), 'O', "         ROZRACHUNKI Z ODBIORCAMI", "Nazwa odbiorcy"},
    {2, "zd", store::areaOf("zd"), 'D', "         ROZRACHUNKI Z DOSTAWCAMI", "Nazwa dostawcy"},
    {3, "zp", store::areaOf("zp"), 'P', "         ROZRACHUNKI Z PRACOWNIKAMI",
     "Nazwisko pracownika "},
    {4, "zf", store::areaOf("zf"), 'F', "         POZOSTAŁE ROZRACHUNKI", "Nazwa firmy"},
    {5, "zn", store::areaOf("zn"), 'N', "         NOTES", "Nazwa firmy"},
};

// An account leaves the register marked for the exchange between branches.
rt::Status deleteAccount(Session& s, WorkArea& a, uint32_t rec, double wait) {
  store::Edit e(s, wait);
  // The mark and the removal belong to one edit, so the record does not go without its "S".
  auto& p = e.record(a, rec).set("NR_INI", Value("S")).remove();
  if (has(a, "DATA_INI")) p.set("DATA_INI", Value(s.today()));
  return e.write();
}

void say(Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}

// An empty needle is found in every text, which matters to callers that look up a first letter or
// a ban word.
bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}
std::string upperText(std::string_view t) { return rt::upperPolish(t); }

// A register open in its area for the time of a screen: start-up keeps
// the registers open, a test or a single call may not have.
class OpenRegister {
 public:
  // Leaves a register that is already open alone. Otherwise it opens the table, attaches the
  // indexes and sets order 1, telling the user about the first failure. Callers must test ok()
  // before touching the area.
  OpenRegister(Session& s, std::string_view table, int area) : s_(s), area_(area), table_(table) {
    WorkArea& a = s.areas().area(area);
    // Remembered before anything is selected, because the destructor returns to this area on every
    // path.
    before_ = s.areas().selected();
    if (a.used()) {
      ok_ = true;
      return;
    }
    const store::TableEntry* e = store::findTable(table);
    const std::string path = store::tablePath(s, table);
    if (!e || !s.fs().exists(s.path(path + ".dbf"))) {
      say(s, "Brak pliku " + path + ".dbf", 3);
      return;
    }
    (void)s.areas().select(area);
    rt::Status why;
    if (!store::NET_USE(s, path, e->alias, false, 5, &why)) {
      say(s, why.message(), 3);
      (void)s.areas().select(before_);
      return;
    }
    // Set before the indexes are attached: if that fails, the destructor still closes the table.
    opened_ = true;
    if (Status st = store::attachIndexes(s, table); !st.ok()) {
      say(s, st.message(), 3);
      return;
    }
    (void)a.setOrder(1);
    ok_ = true;
  }
  // Closes only what this object opened; a register opened elsewhere stays open for its owner.
  ~OpenRegister() {
    if (opened_) store::logFailure(s_, s_.areas().area(area_).close(), table_);
    (void)s_.areas().select(before_);
  }
  bool ok() const { return ok_; }

 private:
  Session& s_;
  int area_;
  std::string table_;
  int before_ = 0;
  bool opened_ = false;
  bool ok_ = false;
};

// The register in its order, showing only the accounts a predicate lets
// through (all when it is empty).
class PartySource : public rt::ui::BrowseSource {
 public:
  explicit PartySource(WorkArea& a) : a_(a) {}
  // Takes no argument because it reads the record the area stands on. The source therefore has to
  // move the area to a record before asking about it.
  std::function<bool()> pass;

  // Going to the top may land on a hidden record, so forward() moves on to the first one that
  // passes.
  Status goTop() override {
    RT_TRY(a_.goTop());
    bof_ = false;
    return forward();
  }
  // Walks backwards from the last record to one that passes.
  Status goBottom() override {
    RT_TRY(a_.goBottom());
    while (!a_.eof() && !ok()) {
      RT_TRY(a_.skip(-1));
      // At the start of the file there is nothing further back: if the record there fails too, no
      // account passes and the list counts as empty.
      if (a_.bof()) {
        if (!ok()) eof_ = true;
        return Status::Ok();
      }
    }
    eof_ = a_.eof();
    return Status::Ok();
  }
  // Moves by n visible records and returns how many it managed, negative when going up. With n = 3
  // and two visible records ahead, it returns 2 and stands on the second of them.
  rt::Result<long> skip(long n) override {
    if (eof_) return 0L;
    long moved = 0;
    uint32_t last = a_.recno();
    bof_ = false;
    while (moved != n) {
      RT_TRY(a_.skip(n > 0 ? 1 : -1));
      if (n > 0 ? a_.eof() : a_.bof()) {
        // The scan ran off the table while passing hidden records, so it returns to the last
        // visible one; the smaller count tells the caller that the list ended.
        RT_TRY(a_.goTo(last));
        if (n < 0) bof_ = true;
        break;
      }
      // A hidden record is stepped over without being counted.
      if (!ok()) continue;
      last = a_.recno();
      moved += n > 0 ? 1 : -1;
    }
    return moved;
  }
  bool eof() const override { return eof_; }
  bool bof() const override { return bof_; }
  // Zero stands for "no record"; bookmark() carries it on and restore() takes it as a request for
  // the top.
  uint64_t recno() const override { return eof_ ? 0 : a_.recno(); }
  rt::ui::Bookmark bookmark() const override { return {recno(), {}}; }
  // True when the very same account is shown again, false when the list had to settle on another
  // one.
  rt::Result<bool> restore(const rt::ui::Bookmark& b) override {
    if (b.recno == 0) {
      RT_TRY(goTop());
      return false;
    }
    RT_TRY(a_.goTo(static_cast<uint32_t>(b.recno)));
    // An account can be deleted by another station, or stop passing the filter, after the bookmark
    // was taken.
    if (!a_.eof() && !a_.deleted() && ok()) {
      eof_ = false;
      return true;
    }
    // Gone: the one after it in order, else the last one.
    RT_TRY(forward());
    if (eof_) RT_TRY(goBottom());
    return false;
  }
  // Without an active order there is no key to seek, so typed codes are declined in the list.
  bool canSeek() const override { return a_.order() > 0; }
  rt::Result<bool> seek(std::string_view key, bool soft) override {
    RT_TRY(a_.seek(Value(std::string(key)), soft));
    const bool found = a_.found();
    // The key lies beyond the last account: the list stands on the last visible one instead of an
    // empty place.
    if (a_.eof()) {
      RT_TRY(goBottom());
      return false;
    }
    RT_TRY(forward());
    return found && !eof_;
  }
  // Stands on the first passing record from here on.
  Status forward() {
    while (!a_.eof() && !ok()) RT_TRY(a_.skip(1));
    eof_ = a_.eof();
    return Status::Ok();
  }

 private:
  bool ok() const { return !pass || pass(); }
  WorkArea& a_;
  bool eof_ = false, bof_ = false;
};

// The options of the lists of these screens: a highlighted row in the
// terminal's colours.
// A row of keys and what they do, the key names standing out: "F4-Edycja",
// "Enter - wybor".
void sayKeys(k::Terminal& t, int row, std::string_view line) {
  // The whole row goes down in the plain colour first; the loop then paints the key names over it.
  t.say(row, 0, line, t.colors().standard);
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    const size_t end = std::min(line.find(' ', i), line.size());
    const std::string_view word = line.substr(i, end - i);
    // In "F4-Edycja" the dash is at 2, so "F4" stands out. In "Enter - wybor" the word has no dash
    // but is followed by " - ", so the whole word does. The lone "-" has its dash at 0 and stays
    // plain.
    const size_t dash = word.find('-');
    size_t name = 0;
    if (dash != std::string_view::npos)
      name = dash;
    else if (line.substr(end, 3) == " - ")
      name = word.size();
    if (name > 0) t.say(row, static_cast<int>(i), word.substr(0, name), t.colors().enhanced);
    i = end;
  }
}

// One place of the account form: the prompt and the field after it.
struct Slot {
  // The label's place; frow and fcol give the place of the field itself, which may have no label.
  int row, col;
  std::string label;  // CP852
  std::string field;
  int frow, fcol;
  std::string picture;
  // Set on the fields of terms and discounts that readForm leaves out for the other registers.
  bool customers_only = false;
  bool right1 = false;  // editable with right 1, else only shown
  bool permit = false;  // editable on a new account or with right 1
};

// The count must not be negative: converted to size_t it would ask for an enormous text. centred()
// clamps its counts for this reason.
std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// The text in the middle of `width` characters of `fill`.
std::string centred(std::string_view text, int width, char fill) {
  // The odd character goes to the right: a text of 5 in a width of 10 gets 2 before and 3 after. A
  // text wider than the width comes back whole.
  const int left = std::max(0, (width - static_cast<int>(text.size())) / 2);
  std::string out = rep(fill, left) + std::string(text);
  return out + rep(fill, std::max(0, width - static_cast<int>(out.size())));
}

// The form of a register; fields the table lacks are left out and every
// field is as wide as the table's.
std::vector<Slot> formSlots(Session& s, const PartyRegister& r, const WorkArea& a, int* rows) {
  const bool customers = r.kto == 'O';
  // Sites with this marker keep names in mixed case, so the name lines take any letter; elsewhere
  // "!" turns them into capitals.
  const bool mixed = shell::marker(s, shell::Marker::kLiteryM);
  const bool miejsce2 = has(a, "MIEJSCE2") && has(a, "MIEJSCE");
  // The row of the first name line, from which the rest of the form is counted. With b = 2 the
  // second delivery place would fall on 2 + 11 = 13, which the test below prevents.
  int b = has(a, "NODB2") ? 1 : 2;
  // The form keeps above the list: without a third name line the second
  // delivery place would reach row 13.
  if (b + 11 > 12 && miejsce2) b = 1;
  std::vector<Slot> v;
  // Returns null when the table lacks the field, hence the tests at the calls that set flags. The
  // pointer goes into the vector, so it may be used only until the next add().
  auto add = [&](int row, int col, std::string label, std::string f, int frow, int fcol,
                 std::string pic) -> Slot* {
    if (!has(a, f)) return nullptr;
    const int len = a.field(a.fieldIndex(f)).len;
    // Only a picture made of one repeated character can be shortened: fifty "!" on a field of 30
    // become thirty. "!!-!!!" and pictures starting with "@" have a structure and stay whole.
    if (!pic.empty() && pic[0] != '@' && pic.find_first_not_of(pic[0]) == std::string::npos &&
        static_cast<int>(pic.size()) > len)
      pic = pic.substr(0, static_cast<size_t>(len));
    v.push_back({row, col, std::move(label), std::move(f), frow, fcol, std::move(pic)});
    return &v.back();
  };
  add(0, 0, "Kod kontrahenta   :", "ODB", 0, 20, rep('!', 8));
  add(b, 0, customers ? "NABYWCA           :" : "Nazwa kontrahenta :", "NODB", b, 20,
      rep(mixed ? 'X' : '!', 50));
  add(b + 1, 0, "", "NODB1", b + 1, 20, rep(mixed ? 'X' : '!', 50));
  add(b + 2, 0, "", "NODB2", b + 2, 20, rep(mixed ? 'X' : '!', 50));
  add(b + 3, 0, "Kod i miejscowosc :", "KODB", b + 3, 20, "!!-!!!");
  add(b + 3, 0, "", "MODB", b + 3, 29, rep('!', 20));
  add(b + 4, 0, "Ulica             :", "UODB", b + 4, 20, rep('!', 25));
  add(b + 5, 0, "Nr identyfikacyjny:", "NIP_KRAJ", b + 5, 20, "!!");
  add(b + 5, 0, "", "REGON", b + 5, 23, rep('!', 13));
  add(b + 5, 37, "G:", "NIP1", b + 5, 40, "!");
  add(b + 5, 42, "Grupa:", "TRASA", b + 5, 49, rep('!', 8));
  add(b + 6, 0, "Nazwa banku:", "BODB", b + 6, 13, rep('!', 30));
  // "@S38" shows 38 columns and scrolls within them, so the 40 characters of the account number
  // fit.
  add(b + 7, 0, "Nr rachunku:", "NRBO", b + 7, 13, "@S38 " + rep('!', 40));
  add(b + 8, 0, "Nr tel.:", "TEL", b + 8, 9, rep('X', 25));
  add(b + 8, 30, "Kier.:", "KIER", b + 8, 37, "!!!");
  add(b + 1, 71, "i.kopii", "KOPIE", b + 1, 79, "9");
  add(b + 3, 58, "Stopka do FV:", "STOPA", b + 3, 72, rep('!', 8));
  add(b + 4, 58, "Kod opiekuna:", "KOMU", b + 4, 72, rep('!', 8));
  add(b + 5, 58, "Kraj / Export [K/E]:", "K_E", b + 5, 79, "!");
  // add() gives null for a table without the field, so the right is attached only when there is a
  // slot.
  if (Slot* x = add(b + 6, 51, "Karencja:", "KARENCJA", b + 6, 61, "999")) x->right1 = true;
  if (Slot* x = add(b + 6, 66, "Poziom cen :", "POZIOM", b + 6, 79, "9")) x->right1 = true;
  if (customers) {
    if (Slot* x = add(b + 7, 66, "Kredyt:", "KREDYT", b + 7, 74, "999999")) x->right1 = true;
    // A second discount stands above the first, under one label.
    const bool two = has(a, "RABAT2");
    // One label serves both discounts: with RABAT2 in the table it reads "RABATy:", and RABAT2
    // gets the row above without a label.
    if (Slot* x = add(b + 8, 51, two ? "RABATy:" : "Rabat:", "RABAT", b + 8, 58, "999.99"))
      x->right1 = true;
    if (Slot* x = add(b + 7, 51, "", "RABAT2", b + 7, 58, "999.99")) x->right1 = true;
    if (Slot* x = add(b + 8, 66, "Spz:", "SPZ", b + 8, 71, "!")) x->right1 = true;
    if (Slot* x = add(b + 8, 73, "Tez", "TEZ", b + 8, 77, "999")) x->right1 = true;
    // Done after all the slots are in place, because the vector no longer grows past this point
    // and no slot pointer is kept.
    for (Slot& x : v)
      if (x.field == "KREDYT" || x.field == "RABAT" || x.field == "RABAT2" || x.field == "SPZ" ||
          x.field == "TEZ")
        x.customers_only = true;
  }
  add(b + 9, 0, "Uwagi  :", "NOTES", b + 9, 9, rep('X', 60));
  add(b + 10, 0, "ODBIORCA m.dostawy:", "MIEJSCE", b + 10, 20, rep('!', 60));
  if (miejsce2) add(b + 11, 0, "", "MIEJSCE2", b + 11, 20, rep('!', 60));
  // Sites selling goods that need a trade permit keep its expiry dates
  // between the code and the change mark; they are read last.
  if (shell::marker(s, shell::Marker::kKoncesja)) {
    if (Slot* x = add(0, 30, "Koncesje:", "DATA_KON", 0, 40, "")) x->permit = true;
    if (Slot* x = add(0, 30, "", "DATA_KO2", 0, 51, "")) x->permit = true;
  }
  int last = 0;
  for (const Slot& x : v) last = std::max(last, x.frow);
  // The row after the last field, not the number of fields: with b = 1 and a second delivery place
  // on row 12 it is 13, and layout() puts the title there.
  if (rows) *rows = last + 1;
  return v;
}

using Values = std::map<std::string, Value>;

// The record's values of every field, texts as wide as their fields.
Values load(const WorkArea& a) {
  // The map gets an entry for each field of the table even at end of file, where nothing is read
  // and blank values stand in. Blank forms rely on that for the fields and their widths.
  Values out;
  for (int i = 0; i < a.fieldCount(); ++i) {
    const rt::table::FieldDef& f = a.field(i);
    Value v;
    if (!a.eof()) {
      auto r = a.get(i);
      if (r.ok()) v = *r;
    }
    if (v.isNil()) v = blankValue(f);
    // Full width keeps the form fields at their proper size and lets a later comparison see the
    // text as the table holds it.
    if (v.isText()) v = Value(rt::padRight(v.text(), static_cast<size_t>(f.len)));
    out[f.name] = v;
  }
  return out;
}

// A number is not empty here, not even zero; the one caller skips numeric fields before asking.
bool emptyValue(const Value& v) {
  if (v.isText()) return rt::trimAll(v.text()).empty();
  if (v.isDate()) return v.date().empty();
  return v.isNil();
}

// The register screen.
class Screen {
 public:
  // Keeps references to the register's entry and its work area, so both must outlive the screen.
  // The table must be open already.
  Screen(Session& s, const PartyRegister& r) : s_(s), r_(r), a_(s.areas().area(r.area)), src_(a_) {}

  bool run();

 private:
  void layout();
  void drawFrame();
  void drawForm(const Values& vals);
  void drawPrefix();
  // The heading and footing lines meet the column lines.
  void drawJoints();
  bool before(rt::ui::Browser& br, int key);
  shell::KeyTable keys(rt::ui::Browser& br);
  bool typed(rt::ui::Browser& br, int key);
  // Edits vals in the form until stored or abandoned; true when stored.
  bool edit(Values& vals, bool adding);
  bool readForm(Values& vals, bool adding, bool query);
  // False sends edit() back to the form. Both maps may come back changed: a refused value is put
  // back, or another station's values are taken in.
  bool store(Values& vals, Values& start, bool adding);
  void add(rt::ui::Browser& br, bool copy);
  void remove(rt::ui::Browser& br);
  std::function<bool()> query(const Values& q);
  void search(rt::ui::Browser& br, bool filter);
  void help();
  // Alt-F7: the accounts of one tax number, or of the numbers used twice.
  void taxNumbers(rt::ui::Browser& br);
  void envelope();
  void paymentList();
  void findInvoice(rt::ui::Browser& br);
  void whatBought(bool issues);
  // Ctrl-F1: the returnable packages the party holds from this period.
  void packaging();
  // Hands every line of this period's documents of the party to `take`;
  // false (and said) when the lines cannot be read to their end.
  bool partyLines(const std::function<void(const WorkArea&)>& take);
  // Running totals of one item; the positions in v follow the number columns passed to showLines.
  struct LineSum {
    std::string name;
    std::vector<double> v;
  };
  using LineSums = std::map<std::string, LineSum>;  // by warehouse + item
  // A list of the party's items: warehouse, item, name and the numbers.
  void showLines(std::string_view title, const LineSums& sums,
                 const std::vector<std::pair<std::string, std::string>>& numbers);
  // `except` is the record allowed to carry the code, normally the one being edited; 0 excludes
  // none.
  bool codeTaken(std::string_view code, uint32_t except);
  void byName(rt::ui::Browser& br, std::string_view name, std::vector<Value> args = {});

  Session& s_;
  const PartyRegister& r_;
  // Must stand before src_, which is constructed from it.
  WorkArea& a_;
  PartySource src_;
  std::vector<Slot> slots_;
  int form_rows_ = 12, title_row_ = 12;
  // The beginning of a code typed so far, at most 8 characters. It grows only while some account
  // visible in the list starts with it.
  std::string prefix_;
  // Goes together with src_.pass: whoever sets or clears one must do the same to the other, or Esc
  // and the "Filtr" sign disagree with the list.
  bool filtered_ = false;
  uint32_t rec_ = 0;  // the account the form edits
  // F2: the open items of the highlighted party instead of its form.
  bool unsettled_ = false;
  // Copies of the list's bounds, needed to paint the highlighted row from outside the browser.
  int list_bottom_ = 21, list_left_ = 0, list_right_ = 79;
  // Points to a local of run() and is valid only while the loop runs; the Esc handler uses it to
  // leave.
  shell::RegisterLoop* loop_ = nullptr;
};

void Screen::layout() {
  slots_ = formSlots(s_, r_, a_, &form_rows_);
  // The title stands on row 12 at the least, so short forms do not move the list up.
  title_row_ = std::max(12, form_rows_);
  // Customers with e-mail keep the title a row lower, however their form runs.
  if (r_.kto == 'O' && has(a_, "E_MAIL")) title_row_ = std::max(title_row_, 13);
}

void Screen::drawFrame() {
  k::Terminal& t = s_.term();
  // Clears the whole screen, so the form must be drawn after the frame.
  t.screen().clearAll(t.colors().standard);
  // The title is padded to 72 columns, and the eight characters of "F1-pomoc" fill the row to 80.
  t.say(title_row_, 0, rt::padRight(pl(r_.title), 72) + "F1-pomoc", t.colors().enhanced);
  if (unsettled_)
    t.say(23, 0, "Rozliczanie faktur   ", t.colors().standard);
  else if (r_.kto != 'N')
    sayKeys(t, 23,
            "F2-Faktury nierozliczone  F3-Ewidencja KP,KW,PP  F10-Druk faktur nierozliczonych");
  sayKeys(t, 24,
          "F4-Edycja    F5-Dopisanie    F6-Filtr    F7-Szukanie    F8-Kasowanie     F9-Druk");
  // Column 32 is where the word "Filtr" of "F6-Filtr" stands in the key row, so an active filter
  // lights up that word.
  if (filtered_) t.say(24, 32, "Filtr", t.colors().enhanced);
}

void Screen::drawForm(const Values& vals) {
  k::Terminal& t = s_.term();
  t.screen().clear(0, 0, title_row_ - 1, 79, t.colors().standard);
  for (const Slot& x : slots_) {
    if (!x.label.empty()) t.say(x.row, x.col, x.label);
    auto it = vals.find(x.field);
    // A field without a value shows its label only; an empty map therefore draws a blank form when
    // the list has no account.
    if (it == vals.end()) continue;
    t.say(x.frow, x.fcol, rt::transform(it->second, x.picture), t.colors().unselected);
  }
  // The change mark ends exactly at the right edge: from column 63, five characters, a date of
  // ten, a blank and the letter in column 79.
  if (has(a_, "DATA_INI")) {
    auto d = vals.find("DATA_INI");
    auto m = vals.find("NR_INI");
    t.say(0, 63,
          "ini. " + (d != vals.end() ? d->second.date().dtoc() : std::string(10, ' ')) + " " +
              (m != vals.end() ? m->second.text() : std::string(" ")));
  }
  // The picture 999.99 is six wide, so the percent sign goes right behind it.
  for (const Slot& x : slots_)
    if (x.field == "RABAT" || x.field == "RABAT2") t.say(x.frow, x.fcol + 6, "%");
}

void Screen::drawJoints() {
  k::Terminal& t = s_.term();
  k::Screen& sc = t.screen();
  const int heading = title_row_ + 1;
  sc.hline(22, 0, 79, 0xC4, t.colors().standard);
  // The column lines are found by reading the heading row back from the screen, so this works only
  // after the browser has drawn it.
  for (int c = 0; c < 80; ++c)
    if (sc.at(heading, c).ch == 0xB3) {
      sc.put(heading + 1, c, "\xC2", t.colors().standard);
      sc.put(22, c, "\xC1", t.colors().standard);
    }
}

void Screen::drawPrefix() {
  k::Terminal& t = s_.term();
  // The key row stays in sight until something is typed.
  if (prefix_.empty()) return;
  // Typing takes over the whole key row, so the filter sign has to be drawn again below.
  t.screen().clear(24, 0, 24, 79, t.colors().standard);
  t.say(24, 0, prefix_);
  t.say(24, static_cast<int>(prefix_.size()), "_", {15, 0, true});
  if (filtered_) t.say(24, 32, "Filtr", t.colors().enhanced);
}

// Searches the whole register, hidden accounts included, and puts the record pointer back, since
// the list stands on the same area.
bool Screen::codeTaken(std::string_view code, uint32_t except) {
  const uint32_t at = a_.recno();
  bool taken = false;
  if (a_.order() > 0) {
    if (a_.seek(Value(std::string(code))).ok() && a_.found())
      for (; !a_.eof() && rt::exactEq(text(a_, "ODB"), code); (void)a_.skip(1))
        if (a_.recno() != except) {
          taken = true;
          break;
        }
  } else {
    // Without an active order there is nothing to seek in, so the table is read through.
    for (Status st = a_.goTop(); st.ok() && !a_.eof(); st = a_.skip(1))
      if (a_.recno() != except && rt::exactEq(text(a_, "ODB"), code)) {
        taken = true;
        break;
      }
  }
  (void)a_.goTo(at);
  return taken;
}

// Serves editing, adding and searching. With `query` set, the checks and rights are left out
// because nothing will be stored. False means the user gave up.
bool Screen::readForm(Values& vals, bool adding, bool query) {
  k::Terminal& t = s_.term();
  const bool customers = r_.kto == 'O';
  const bool right1 = PRAWA(s_, 1);
  // Settlement items find their party by its code. On an existing account the code opens only when
  // it is blank, or when J_ZM_INDEK is "T" and no items refer to it.
  const std::string old_code = vals["ODB"].text();
  // A new account's code was asked for before the form.
  const bool code_free =
      query || (!adding && (rt::trimAll(old_code).empty() ||
                            (rt::beginsEq(s_.vars().get("J_ZM_INDEK").text(), "T") &&
                             !hasSettlementItems(s_, r_.kto, rt::trimRight(old_code)))));
  // No record has the number 0, so for a new account any holder of the code counts as a clash.
  const uint32_t self = adding ? 0 : a_.recno();
  drawForm(vals);
  rt::ui::Form f(t);
  for (const Slot& x : slots_) {
    if (!x.label.empty()) f.say(x.row, x.col, x.label);
    if (x.customers_only && !customers) continue;
    if (x.permit && query) continue;
    // The form edits the value inside the map. A std::map keeps its elements in place when others
    // are added, so the references handed out earlier in this loop stay good.
    rt::ui::Field& fl = f.get(x.frow, x.fcol, vals[x.field], x.picture);
    if (x.field == "ODB") {
      fl.when([code_free] { return code_free; });
      if (!query)
        fl.valid([this, old_code, self](Value& v) {
          // Codes are kept left-aligned and 8 wide, so " AB" typed becomes "AB" and six blanks
          // before it is compared.
          const std::string code = rt::padRight(rt::trimLeft(v.text()), 8);
          v = Value(code);
          if (!rt::exactEq(code, old_code) && !rt::trimAll(code).empty() && codeTaken(code, self)) {
            s_.term().bell();
            say(s_, "MASZ JUZ TAKI KOD");
            // A taken code is replaced by the old one and the field is accepted, so the user is
            // not held in it.
            v = Value(old_code);
          }
          return true;
        });
    } else if (x.right1 && !query) {
      fl.when([right1] { return right1; });
    } else if (x.permit) {
      // Permit dates can be entered by anyone on a new account; later they need right 1, which the
      // save tests again.
      fl.when([right1, adding] { return adding || right1; });
    }
    if (query) continue;
    if (x.field == "SPZ")
      fl.valid([](Value& v) { return contains(" PGTKHF*.:", v.text().substr(0, 1)); });
    if (x.field == "TEZ") fl.valid([](Value& v) { return v.num() >= 0; });
    if (x.field == "NIP1") fl.valid([](Value& v) { return v.text() == " " || v.text() == "G"; });
  }
  f.read();
  return !f.abandoned();
}

bool Screen::store(Values& vals, Values& start, bool adding) {
  const rt::Date today = s_.today();
  // A tax number too short to be one is not kept.
  if (rt::trimAll(vals["REGON"].text()).size() < 6) vals["REGON"] = Value(std::string(13, ' '));
  // TEZ has a meaning only with one of these SPZ letters; with another it is stored as zero.
  if (vals.count("TEZ") && vals.count("SPZ") && !contains("PTHF*", vals["SPZ"].text().substr(0, 1)))
    vals["TEZ"] = Value(0);
  (void)s_.areas().select(r_.area);
  if (!adding) {
    const std::string shown = start.at("REGON").text();
    // Only digits are compared, so adding or dropping dashes is not a change. A stored number of
    // up to 9 characters may be replaced freely; a longer one needs right 7.
    if (rt::trimAll(shown).size() > 9 && CYFRY(vals["REGON"].text()) != CYFRY(shown)) {
      if (PRAWA(s_, 7)) {
        say(s_, "UWAGA - zmieniony NIP !");
        say(s_, "UWAGA - zmieniony NIP !");
      } else {
        say(s_, "Nie przyjmuje zmiany NIPu !");
        say(s_, "Nie przyjmuje zmiany NIPu !");
        // The rest of the form is still saved, with the old number back in place.
        vals["REGON"] = Value(shown);
      }
    }
  }
  // Taken after the corrections above and compared again after the write.
  const std::string code = vals["ODB"].text();
  // The change mark for the exchange of accounts between branches.
  static const char* const kWatched[] = {"ODB",   "NODB", "NODB1",    "NODB2", "UODB",
                                         "KODB",  "MODB", "BODB",     "NRBO",  "TEL",
                                         "REGON", "KIER", "NIP_KRAJ", "E_MAIL"};
  // Balances belong to posting; a copy starts from none.
  static const char* const kAmounts[] = {"BOWN", "BOMA", "OBNAWN", "OBNAMA",
                                         "OBWN", "OBMA", "POWN",   "POMA"};
  store::Edit e(s_, adding ? 15 : store::kEditWait);
  // The part belongs to the edit and is asked for its record number after the write, so the edit
  // must live on until then.
  store::Edit::Part& p = adding ? e.append(a_) : e.record(a_, rec_);
  if (adding) {
    vals["NR_INI"] = Value("N");
    vals["DATA_INI"] = Value(today);
  }
  for (const auto& [f, v] : vals) {
    bool amount = false;
    for (const char* x : kAmounts) amount |= f == x;
    // Amounts are left out altogether, so the form cannot overwrite a posting made while it was
    // open.
    if (amount) continue;
    // The form does not open these without right 1; on an existing account they are also kept out
    // of the write.
    if ((f == "DATA_KON" || f == "DATA_KO2") && !adding && !PRAWA(s_, 1)) continue;
    if (a_.fieldIndex(f) < 0) continue;
    // On an existing account the mark is worked out further down from the stored record, not taken
    // from the form.
    if (!adding && (f == "NR_INI" || f == "DATA_INI")) continue;
    // A new record takes the values as they are. An existing one gets the starting value as well,
    // so that fields changed by another station can be recognised.
    if (adding)
      p.set(f, v);
    else
      p.change(f, start.count(f) ? start.at(f) : v, v);
  }
  if (!adding && vals.count("NR_INI")) {
    bool changed = false;
    for (const char* f : kWatched) {
      if (!vals.count(f) || !start.count(f)) continue;
      // The tax number counts as changed only when its digits differ; the other watched fields are
      // compared in their stored form.
      if (std::string_view(f) == "REGON" ? CYFRY(vals[f].text()) != CYFRY(start.at(f).text())
                                         : !store::sameStored(vals[f], start.at(f)))
        changed = true;
    }
    if (changed)
      p.derive([today](store::EditFields& f) {
        // Judged by the stored record, not by the form. An account added today stays "N" when
        // edited again today; edited tomorrow it becomes "A" with tomorrow's date.
        const bool new_today =
            rt::beginsEq(f.stored("NR_INI").text(), "N") && f.stored("DATA_INI").date() == today;
        if (new_today) return;
        f.set("NR_INI", Value("A"));
        f.set("DATA_INI", Value(today));
      });
  }
  const rt::Status st = e.write();
  // The edit was not written: after the message the form opens again, and a second save starts
  // from the values offered here.
  if (!st.ok()) {
    store::showEditFailure(s_, st);
    // What the other station wrote is offered in the form.
    for (const auto& [f, v] : e.offered()) start[f] = vals[f] = v;
    return false;
  }
  // The save went through, but some fields had been changed by another station meanwhile; the user
  // is told about them.
  if (!e.changedElsewhere().empty()) say(s_, store::keptMessage(e.changedElsewhere()), 3);
  const uint32_t rec = p.recno();
  // Another station may have added the same code meanwhile.
  if (!rt::exactEq(code, adding ? std::string() : start.at("ODB").text()) && codeTaken(code, rec)) {
    s_.term().bell();
    say(s_, "MASZ JUZ TAKI KOD");
    // The write is undone by a second edit: a new account is removed, an existing one gets its old
    // code back.
    store::Edit back(s_, 15);
    if (adding)
      back.record(a_, rec).remove();
    else
      back.record(a_, rec).set("ODB", start.at("ODB"));
    const rt::Status undone = back.write();
    // The undo can fail on a lock as well; then the duplicate code stays, and the user has to
    // know.
    if (!undone.ok()) say(s_, store::editMessage(undone), 3);
    (void)a_.goTo(rec);
    if (!adding) vals["ODB"] = start.at("ODB");
    return false;
  }
  (void)a_.goTo(rec);
  return true;
}

// Repeats form and save until the account is stored or the user gives up, so a refused save does
// not lose what was typed.
bool Screen::edit(Values& vals, bool adding) {
  // What the form started from: a save compares the stored record with it.
  Values start = vals;
  // Fixed before the form opens; the save goes to this record wherever the area stands by then.
  rec_ = adding ? 0 : a_.recno();
  for (;;) {
    if (!readForm(vals, adding, false)) return false;
    // A new account without a name is dropped without a question.
    if (adding && rt::trimAll(vals["NODB"].text()).empty()) return false;
    // With J_BLOKUJ_N set to "T", a new customer may not repeat a tax number. Only a full 13
    // characters are checked, the length of ten digits with three dashes, as in 123-456-78-90.
    if (adding && r_.kto == 'O' && a_.orderCount() >= 2 &&
        rt::beginsEq(s_.vars().get("J_BLOKUJ_N").text(), "T") &&
        rt::trimRight(vals["REGON"].text()).size() == 13) {
      // The number is sought in order 2, so the order and the record are kept here and restored
      // whether or not it is found.
      const int order = a_.order();
      const uint32_t at = a_.recno();
      (void)a_.setOrder(2);
      const bool used = a_.seek(vals["REGON"]).ok() && a_.found();
      (void)a_.setOrder(order);
      (void)a_.goTo(at);
      if (used) {
        say(s_, "Masz juz taki NIP");
        return false;
      }
    }
    if (store(vals, start, adding)) return true;
    if (a_.deleted()) return false;  // the code went to another station's account
  }
}

void Screen::add(rt::ui::Browser& br, bool copy) {
  // A plain addition also loads the current record, but only for its fields and widths; the lambda
  // then blanks each value.
  Values vals = copy && !src_.eof() ? load(a_) : [&] {
    Values v = load(a_);
    for (auto& [f, x] : v) {
      if (x.isText()) x = Value(std::string(x.text().size(), ' '));
      if (x.isNum()) x = Value(0);
      if (x.isDate()) x = Value(rt::Date());
    }
    return v;
  }();
  // A copied account starts without the discounts of the account it came from.
  for (const char* f : {"RABAT", "RABAT2"})
    if (vals.count(f)) vals[f] = Value(0);
  if (vals.count("DATA_INI")) vals["DATA_INI"] = Value(s_.today());
  vals["ODB"] = Value(std::string(8, ' '));
  drawForm(vals);
  rt::ui::Form f(s_.term());
  f.say(0, 0, "Kod kontrahenta   :");
  f.get(0, 20, vals["ODB"], rep('!', 8));
  // The code is asked for alone, before the rest of the form, so an existing account is noticed
  // before anything else is typed.
  f.read();
  const std::string code = rt::padRight(rt::trimLeft(vals["ODB"].text()), 8);
  if (f.abandoned() || rt::trimAll(code).empty()) return;
  vals["ODB"] = Value(code);
  // The code exists already: instead of adding, the list moves to that account.
  if (codeTaken(code, 0)) {
    (void)br.seek(code, true);
    return;
  }
  if (edit(vals, true)) {
    (void)br.jump({a_.recno(), {}});
  }
}

void Screen::remove(rt::ui::Browser& br) {
  if (src_.eof()) return;
  // Asked before the confirmation, so the user is not invited to delete an account that must stay.
  if (!deletable(s_, r_, a_)) {
    say(s_, "NIE MASZ PRAWA");
    return;
  }
  if (!shell::OKNO(s_, "CHCESZ  SKASOWAC  POZYCJE  ?", "T")) return;
  (void)s_.areas().select(r_.area);
  const rt::Status st = deleteAccount(s_, a_, a_.recno(), 15);
  if (!st.ok()) store::showEditFailure(s_, st, "nie skasowana");
  (void)br.refreshAll();
}

// Turns a filled-in form into a test of the current record. Blank fields set no condition, so an
// empty form lets each account through.
std::function<bool()> Screen::query(const Values& q) {
  struct Cond {
    std::string field, want;
    char how;  // c contains, e equals, n tax digits, u upper-case contains, p price level
  };
  std::vector<Cond> conds;
  for (const auto& [f, v] : q) {
    // The only numeric field that can be searched; 0 means it was left blank.
    if (f == "POZIOM") {
      if (v.isNum() && v.num() != 0) conds.push_back({f, rt::strNum(v.num(), 1, 0), 'p'});
      continue;
    }
    if (!v.isText() || rt::trimAll(v.text()).empty()) continue;
    const std::string want = rt::trimAll(v.text());
    static const char* const kContains[] = {"ODB",  "NODB", "UODB",    "KODB",    "MODB",
                                            "BODB", "NRBO", "MIEJSCE", "MIEJSCE2"};
    static const char* const kEquals[] = {"NIP_KRAJ", "NIP1",  "TRASA", "KOMU",
                                          "REGION",   "STOPA", "KIER",  "SPZ"};
    // Stays 0 for a field in neither list, which is then ignored even when something was typed
    // into it.
    char how = 0;
    for (const char* x : kContains) how = f == x ? 'c' : how;
    for (const char* x : kEquals) how = f == x ? 'e' : how;
    if (f == "REGON") how = 'n';
    if (f == "NOTES") how = 'u';
    if (how)
      conds.push_back({f, how == 'n' ? CYFRY(want) : how == 'u' ? upperText(want) : want, how});
  }
  WorkArea* a = &a_;
  // The conditions are captured by copy because the test outlives this call as the list's filter.
  // They must all hold, and the first that fails ends the test.
  return [a, conds] {
    for (const Cond& c : conds) {
      const std::string v = text(*a, c.field);
      switch (c.how) {
        case 'c':
          if (!contains(v, c.want)) return false;
          break;
        case 'e':
          if (!rt::exactEq(rt::trimAll(v), c.want)) return false;
          break;
        case 'n':
          // Digits against digits: "123-45" finds an account stored as 1234567890.
          if (!contains(CYFRY(v), c.want)) return false;
          break;
        case 'u':
          if (!contains(upperText(v), c.want)) return false;
          break;
        case 'p':
          if (rt::strNum(number(*a, c.field), 1, 0) != c.want) return false;
          break;
      }
    }
    return true;
  };
}

// F6 and F7 share this: F6 keeps the test as the list's filter, F7 uses it once to find the first
// matching account.
void Screen::search(rt::ui::Browser& br, bool filter) {
  Values q = load(a_);
  for (auto& [f, x] : q) {
    if (x.isText()) x = Value(std::string(x.text().size(), ' '));
    if (x.isNum()) x = Value(0);
    if (x.isDate()) x = Value(rt::Date());
  }
  // An earlier filter is dropped before the form opens, so it is gone even when the form is
  // abandoned.
  src_.pass = nullptr;
  filtered_ = false;
  if (!readForm(q, false, true)) {
    (void)br.refreshAll();
    return;
  }
  std::function<bool()> cond = query(q);
  if (filter) {
    src_.pass = cond;
    filtered_ = true;
    (void)br.goTop();
    return;
  }
  // The search starts at the top of the register, not at the cursor, so repeating it with the same
  // form finds the same account.
  const rt::ui::Bookmark was = src_.bookmark();
  (void)a_.goTop();
  while (!a_.eof() && !cond()) (void)a_.skip(1);
  if (a_.eof()) {
    say(s_, pl("NIE ZNALAZŁEM"));
    (void)br.jump(was);
    return;
  }
  (void)br.jump({a_.recno(), {}});
}

void Screen::taxNumbers(rt::ui::Browser& br) {
  k::Terminal& t = s_.term();
  k::Screen& sc = t.screen();
  // The menu and the number entry lie over the list; the saved screen is put back before the
  // result is shown.
  const k::Region saved = sc.saveAll();
  sc.clear(9, 20, 12, 58, t.colors().standard);
  sc.box(9, 20, 12, 58, k::kBoxSingle, t.colors().standard);
  rt::ui::Menu m(t);
  m.prompt(10, 21, "1. Szukanie klientow o podanym NIPie");
  m.prompt(11, 21, "2. Szukanie powtorzonych NIPow      ");
  const int choice = m.run(1);
  WorkArea* a = &a_;
  std::function<bool()> cond;
  if (choice == 1) {
    sc.clear(10, 21, 11, 57, t.colors().standard);
    Value nip(std::string(13, ' '));
    rt::ui::Form f(t);
    f.sayGet(10, 22, "NIP:", nip, rep('X', 13));
    f.read();
    // Compared by digits, so the number may be typed with or without dashes.
    const std::string want = CYFRY(nip.text());
    if (!f.abandoned() && !want.empty())
      cond = [a, want] { return CYFRY(text(*a, "REGON")) == want; };
  } else if (choice == 2) {
    // Counted in one pass over the register, then reduced to the numbers met more than once.
    // Accounts without digits in the field are left out, or they would count as repeats of each
    // other.
    std::map<std::string, int> uses;
    const uint32_t at = a_.recno();
    for (Status st = a_.goTop(); st.ok() && !a_.eof(); st = a_.skip(1))
      if (const std::string d = CYFRY(text(a_, "REGON")); !d.empty()) ++uses[d];
    (void)a_.goTo(at);
    std::set<std::string> twice;
    for (const auto& [d, n] : uses)
      if (n > 1) twice.insert(d);
    cond = [a, twice] { return twice.count(CYFRY(text(*a, "REGON"))) > 0; };
  }
  sc.restore(saved);
  // Esc in the menu, or no digits typed, leaves the list and its present filter as they were.
  if (!cond) return;
  // Shown as a filter: the same keys take it away.
  const rt::ui::Bookmark was = src_.bookmark();
  src_.pass = cond;
  filtered_ = true;
  // When something passes, the filter stays; otherwise it is removed again and the cursor returns
  // to its account.
  if (br.goTop().ok() && !src_.eof()) return;
  src_.pass = nullptr;
  filtered_ = false;
  say(s_, pl("NIE ZNALAZŁEM"));
  (void)br.jump(was);
}

void Screen::help() {
  struct Line {
    const char* key;
    const char* text;
  };
  static constexpr Line kHelp[] = {
      {"F1", "pomoc"},
      {"Alt-F1", "zestawienie operacji z kontrahentem (Enter - podglad faktury) !!!"},
      {"F2", "faktury nierozliczone"},
      {"Alt-F2", "potwierdzenie salda"},
      {"F2 F2 F9", "wydruk kompensaty (zrobionej w biezacym miesiacu)"},
      {"Shift-F2", "szukanie faktury nierozliczonej"},
      {"Ctrl-F1", "raport o stanie rozrachunkow opakowaniami"},
      {"Ctrl-F2", "zamkniecie rozrachunkow - rozliczenie saldem do dnia ..."},
      {"F3", "ewidencja KP, KW, PP, NO, BDW"},
      {"F4", "edycja kartoteki"},
      {"F5", "dopisywanie nowych kartotek"},
      {"F6", "filtrowanie kartotek"},
      {"F7", "szukanie kartoteki"},
      {"Alt-F7", "szukanie klienta o podanym NIPie, powtorzone NIPy"},
      {"F8", "kasowanie kartoteki"},
      {"Alt-F8", "kasowanie parowan w biezacym miesiacu, kasowanie kompensat dla wybranego odb"},
      {"Ctrl-F8", "kasowanie zbednych kartotek (nierotujacych)"},
      {"F9", "druk kartotek kontrahentow"},
      {"Alt-F9", "adresowanie koperty"},
      {"F10", "wydruk nierozliczonych operacji"},
      {"Alt-F10", "faktury nierozliczone przy podanym sposobie zaplaty"},
      {"F11", "przeterminowane naleznosci (analiza, przedzialy)"},
      {"F12", "co sprzedano kontrahentowi w biezacym miesiacu"},
      {"Ctrl-F12", "co wydano na WZ i nie rozliczono"},
      {"Alt-F4", "kartoteki adresowe dla PBI, podglad przelewow dla PBI/BSK"},
      {"Alt-B", "lista z wyplatami dla BPH"},
      {"Alt-H", "cennik (Alt_F - zmiana bazy z cennikiem)"},
      {"Alt-K", "wywolanie kalkulatora"},
      {"Alt-P", "konwersja polskich znakow w nazwach"},
      {"Alt-T", "terminarz platnosci !!!"},
      {"Alt-U", ""},
      {"Alt-O", ""},
  };
  // A text too long for the box goes on under itself.
  constexpr size_t kWidth = 68;
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Line& l : kHelp) {
    std::string_view rest = l.text;
    std::string key = l.key;
    // The loop runs at least once, so a key with an empty description still gets its row.
    do {
      size_t cut = rest.size();
      // Cuts at the last blank at or before position 68, so no word is split; the blank itself is
      // dropped at the start of the next row.
      if (cut > kWidth) cut = rest.rfind(' ', kWidth);
      rows.emplace_back(std::move(key), std::string(rest.substr(0, cut)));
      // Only the first row of a description names the key; the continuation rows have an empty key
      // column.
      key.clear();
      rest = rest.substr(std::min(rest.size(), cut + 1));
    } while (!rest.empty());
  }
  k::Terminal& t = s_.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.saveAll();
  constexpr size_t kPerPage = 20;
  // Twenty rows to a page; a key turns the page and Esc leaves the help early.
  for (size_t from = 0; from < rows.size(); from += kPerPage) {
    sc.clear(0, 0, 23, 79, t.colors().standard);
    sc.box(0, 0, 23, 79, k::kBoxSingle, t.colors().standard);
    for (size_t i = from; i < rows.size() && i < from + kPerPage; ++i) {
      const int row = 1 + static_cast<int>(i - from);
      t.say(row, 1, rows[i].first, t.colors().enhanced);
      t.say(row, 10, rows[i].second, t.colors().standard);
    }
    if (from + kPerPage >= rows.size())
      t.say(22, 1,
            "Uwaga: w opcji \"DOWODY - Edycja\" pomoc jest pod Alt_F1 przy podswietlonej poz.");
    if (t.inkey(0.0) == k::K_ESC) break;
  }
  sc.restore(saved);
}

// Printers whose model begins with PACKARD get PCL commands; the others get the matrix printer
// codes.
bool laser(Session& s) { return rt::beginsEq(upperText(s.vars()[shell::M_DRUKARKA]), "PACKARD"); }

// Hands the print file on: straight to the printer, or into the viewer.
void deliver(Session& s, const std::string& file, bool direct) {
  if (direct || rt::beginsEq(s.vars().get("J_BEZ_VIEW").text(), "T")) {
    print::FILETOPRINTER(s, file);
    return;
  }
  print::VIEW_DRUK(s, "", file);
}

// Creates the print directory when needed and replaces the file atomically, so a reader does not
// meet half of it. A failure is told here, so callers only have to stop.
bool writePrint(Session& s, const std::string& file, const std::string& body) {
  const std::string path = s.path(file);
  Status st = s.fs().makeDirs(path.substr(0, path.find_last_of('/')));
  if (st.ok()) st = rt::io::writeFileAtomic(s.fs(), path, body);
  if (!st.ok()) {
    say(s, st.message(), 3);
    return false;
  }
  return true;
}

void Screen::envelope() {
  if (src_.eof()) return;
  std::vector<std::string> lines;
  for (const char* f : {"NODB", "NODB1", "NODB2"})
    if (!rt::trimAll(text(a_, f)).empty()) lines.push_back(rt::trimAll(text(a_, f)));
  lines.push_back("ul. " + rt::trimAll(text(a_, "UODB")));
  lines.push_back(rt::trimAll(text(a_, "KODB")) + " " + rt::trimAll(text(a_, "MODB")));
  // The address starts at column 50, or further left when the first name line needs room: a name
  // of 40 characters starts at 80 - 40 = 40. The line below keeps the indent from going negative.
  const int col = std::min(50, 80 - static_cast<int>(rt::trimAll(text(a_, "NODB")).size()));
  const std::string pad(static_cast<size_t>(std::max(0, col)), ' ');
  const bool pcl = laser(s_);
  // The escape byte stands in a literal of its own because "E" and "3" are hexadecimal digits:
  // written together, "\x1BE" would be read as one longer number.
  std::string out = pcl ? "\x1B"
                          "E\x1B(s10H\x1B(s12V"
                        : "\x1B"
                          "3#\x1B!\x01";
  if (pcl)
    for (int i = 0; i < 12; ++i) out += "\r\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    // On the laser an extra line end doubles the spacing between the address lines.
    if (pcl && i > 0) out += "\r\n";
    out += pad + lines[i] + "\r\n";
  }
  if (pcl) out += "\f";
  const std::string file = shell::printFile(s_);
  // Only the laser version goes through the viewer; for the others the file goes straight to the
  // printer.
  if (writePrint(s_, file, out)) deliver(s_, file, !pcl);
}

void Screen::findInvoice(rt::ui::Browser& br) {
  // A separate opening of the open items, so the record pointer of the copy used by other screens
  // does not move.
  WorkArea items(s_.fs());
  const std::string path = store::tableFile(s_, "fa_n");
  if (Status st = items.open(path); !st.ok()) {
    say(s_, st.message(), 3);
    return;
  }
  // Items without a warehouse cannot be told from each other by number.
  if (!has(items, "MAG")) return;
  k::Terminal& t = s_.term();
  const k::Region saved = t.screen().saveAll();
  t.screen().box(7, 19, 11, 50, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ", t.colors().standard);
  t.say(8, 21, "Szukam faktury nierozliczonej");
  Value rd("FV "), nrd(std::string(8, ' '));
  rt::ui::Form f(t);
  f.say(10, 21, "Rd:");
  f.get(10, 25, rd, "!!!").valid([](Value& v) { return !rt::trimAll(v.text()).empty(); });
  f.say(10, 30, "Nrd:");
  f.get(10, 35, nrd, rep('!', 8)).valid([](Value& v) { return !rt::trimAll(v.text()).empty(); });
  // The cursor starts on the number: the kind is usually the one proposed.
  t.keyboard({k::K_DOWN});
  f.read();
  t.screen().restore(saved);
  if (f.abandoned() || rt::trimAll(nrd.text()).empty()) return;
  // Three characters, as the field is compared below.
  const std::string kind = rt::padRight(rd.text(), 3);
  const std::string nr =
      kind == "F. " ? rt::padRight(nrd.text(), 8) : rt::padLeft(rt::trimAll(nrd.text()), 8);
  // The items of that document, in party and date order.
  std::vector<rt::ui::MemorySource::Row> rows;
  for (Status st = items.goTop(); st.ok() && !items.eof(); st = items.skip(1)) {
    // Compares kind and number exactly; every item of the document is collected, whichever party
    // it belongs to.
    if (!rt::exactEq(text(items, "RD"), kind) || !rt::exactEq(text(items, "NRD"), nr)) continue;
    auto d = items.get("DATA");
    const rt::Date date = d.ok() ? d->date() : rt::Date();
    const double amount = std::abs(number(items, "OBWN") - number(items, "OBMA"));
    const std::string odb = rt::padRight(text(items, "ODB"), 8);
    // The key sorts by party, then by date as year, month and day; the record number keeps items
    // of the same day in table order.
    rows.push_back({odb + date.dtos() + rt::strNum(items.recno(), 8, 0),
                    {Value(kind + " " + nr), Value(odb), Value(date), Value(amount),
                     Value(text(items, "TRESC")), Value(text(items, "KTO"))},
                    items.recno()});
  }
  if (rows.empty()) {
    say(s_, pl("NIE znalazłem ") + kind + nr, 4);
    return;
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  rt::ui::MemorySource list(rows);
  const std::string here = src_.eof() ? "" : rt::padRight(text(a_, "ODB"), 8);
  // A soft seek puts the cursor on the current party's first item, or on the next party's when it
  // has none.
  if (!here.empty()) (void)list.seek(here, true);
  t.screen().clear(0, 11, 24, 69, t.colors().standard);
  t.screen().box(0, 11, 24, 69, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", t.colors().standard);
  t.say(0, 13, "DOWODY: " + kind + nr);
  rt::ui::Browser lb(list, listOptions(t, 1, 23, 12, 68));
  auto cell = [&list](size_t i) { return cellOf(list, i); };
  // The rows of the party the register stands on stand out.
  auto mine = [&list, here](const Value&, bool lit) {
    // Own rows are shown inverted, and the cursor inverts whatever it stands on, so it stays
    // visible among own rows too.
    const bool own = list.current() && list.current()->values[1].text() == here;
    return own != lit ? k::Attr{0, 7} : k::Attr{7, 0};
  };
  lb.addColumn({"Rd      Nrd", cell(0), "", 12, mine});
  lb.addColumn({"ODB", cell(1), "", 8, mine});
  lb.addColumn({"DATA", cell(2), "", 10, mine});
  lb.addColumn({"    KWOTA   ", cell(3), "999999999.99", 12, mine});
  lb.addColumn({"TRESC", cell(4), "", 12, mine});
  std::optional<std::pair<std::string, std::string>> chosen;
  lb.setHandler([&](rt::ui::Browser&, int key) {
    if (key == k::K_ENTER && list.current()) {
      // Cells 5 and 1 hold the party letter and code; the first column cells follow the order in
      // which the row was built.
      chosen = {{list.current()->values[5].text(), list.current()->values[1].text()}};
      return rt::ui::BrowseAction::kExit;
    }
    return rt::ui::BrowseAction::kDefault;
  });
  (void)lb.follow();
  auto res = lb.run(t);
  t.screen().restore(saved);
  if (!res.ok()) say(s_, res.status().message(), 3);
  // A party of another register leaves the register where it was.
  if (chosen && chosen->first == std::string(1, r_.kto)) {
    const rt::ui::Bookmark was = src_.bookmark();
    auto found = br.seek(rt::trimRight(chosen->second), false);
    // The party may be missing from the register or hidden by a filter; then the list returns to
    // where it stood.
    if (!found.ok() || !*found) (void)br.jump(was);
  }
}

bool Screen::partyLines(const std::function<void(const WorkArea&)>& take) {
  const std::string code = rt::padRight(text(a_, "ODB"), 8);
  const std::string kto(1, r_.kto);
  const std::string path = store::tableFile(s_, "dow");
  WorkArea lines(s_.fs());
  // A period without a table of lines is not an error: nothing is handed over and the result is
  // true.
  Status st = s_.fs().exists(path) ? lines.open(path) : Status::Ok();
  if (st.ok() && lines.used()) st = lines.goTop();
  for (; st.ok() && lines.used() && !lines.eof(); st = lines.skip(1))
    if (rt::exactEq(text(lines, "KTO"), kto) &&
        rt::exactEq(rt::padRight(text(lines, "ODB"), 8), code))
      take(lines);
  // Half a month's lines would read as the party's whole month.
  if (!st.ok()) say(s_, st.message(), 3);
  return st.ok();
}

void Screen::showLines(std::string_view title, const LineSums& sums,
                       const std::vector<std::pair<std::string, std::string>>& numbers) {
  std::vector<rt::ui::MemorySource::Row> rows;
  uint64_t id = 0;
  // The map is ordered by its key, so the list comes out by warehouse and then by item. The first
  // character is the warehouse, the rest the item code.
  for (const auto& [key, x] : sums) {
    std::vector<Value> cells;
    cells.reserve(3 + x.v.size());
    cells.emplace_back(key.substr(0, 1));
    cells.emplace_back(key.substr(1));
    cells.emplace_back(x.name);
    // Rounded only for display; the sums themselves were kept unrounded by the callers.
    for (double v : x.v) cells.emplace_back(shell::NEWROUND(v, 2));
    rows.push_back({key, std::move(cells), ++id});
  }
  rt::ui::MemorySource list(rows);
  k::Terminal& t = s_.term();
  const k::Region saved = t.screen().saveAll();
  t.screen().clearAll(t.colors().standard);
  t.say(0, 0,
        rt::padRight(
            std::string(title) + "  " + rt::padRight(text(a_, "ODB"), 8) + " " + text(a_, "NODB"),
            80),
        t.colors().enhanced);
  t.say(24, 0, "Esc - powrot");
  rt::ui::Browser lb(list, listOptions(t, 1, 23));
  auto cell = [&list](size_t i) { return cellOf(list, i); };
  lb.addColumn({"M", cell(0), "", 1});
  lb.addColumn({"Indeks", cell(1), "", 8});
  lb.addColumn({"Nazwa", cell(2), "", 24});
  // The number columns follow the three text cells, and each is as wide as its picture.
  for (size_t i = 0; i < numbers.size(); ++i)
    lb.addColumn({numbers[i].first, cell(3 + i), numbers[i].second,
                  static_cast<int>(numbers[i].second.size())});
  auto res = lb.run(t);
  if (!res.ok()) say(s_, res.status().message(), 3);
  t.screen().restore(saved);
}

// With `issues` it lists goods issued on WZ, otherwise the sales of the period. Both come from one
// pass over the document lines.
void Screen::whatBought(bool issues) {
  if (src_.eof()) return;
  say(s_, (issues ? "Wz dla " : "Sprzedaz dla ") + rt::padRight(text(a_, "ODB"), 8));
  LineSums sums;
  const bool read = partyLines([&](const WorkArea& lines) {
    const std::string sz = text(lines, "S_Z");
    const bool take = issues ? rt::exactEq(sz, "D")
                             : rt::exactEq(sz, "S") || rt::exactEq(text(lines, "RD"), "WT ");
    if (!take) return;
    LineSum& x = sums[text(lines, "MAG") + text(lines, "INDEKS")];
    x.name = text(lines, "NAZWA");
    // Makes four zeros on the item's first line and changes nothing on later ones.
    x.v.resize(4);
    const double q = number(lines, "ILOSC");
    x.v[0] += q;
    x.v[1] += number(lines, "WARTOSC");
    x.v[2] += number(lines, "PODATEK");
    // The cost is rounded line by line before it is added: 3 pieces at 1.333 count as 4.00.
    x.v[3] += shell::NEWROUND(q * number(lines, "CENA0"), 2);
  });
  // An incomplete read was already reported, and no partial sums are shown.
  if (!read) return;
  showLines("CO KUPUJE DANY ODBIORCA ?", sums,
            {{"     Ilosc", "9999999.99"},
             {"     Netto", "9999999.99"},
             {"      VAT", "999999.99"},
             {" Wart.zak.", "9999999.99"}});
}

void Screen::packaging() {
  if (src_.eof()) return;
  const std::string mark = rt::trimAll(s_.vars().get("J_OPA").text());
  // Without J_OPA there is no way to tell packages from goods, so the key does nothing.
  if (mark.empty()) return;
  LineSums sums;
  // Packages go out on issues and come back on receipts; a negative
  // quantity (a correction) moves the other way by itself.
  const bool read = partyLines([&](const WorkArea& lines) {
    if (!rt::beginsEq(text(lines, "INDEKS"), mark)) return;
    const std::string rp = text(lines, "R_P");
    if (!rt::exactEq(rp, "R") && !rt::exactEq(rp, "P")) return;
    LineSum& x = sums[text(lines, "MAG") + text(lines, "INDEKS")];
    x.name = text(lines, "NAZWA");
    x.v.resize(3);
    // Issued in the first sum, returned in the second. With 10 issued, a correction of -2 and 3
    // returned, the sums are 8 and 3, leaving 5 to come back.
    x.v[rp == "R" ? 0 : 1] += number(lines, "ILOSC");
    x.v[2] = x.v[0] - x.v[1];
  });
  if (!read) return;
  showLines(
      "STAN ROZRACHUNKOW OPAKOWANIAMI", sums,
      {{"    Wydano", "9999999.99"}, {"  Zwrocono", "9999999.99"}, {" Do zwrotu", "9999999.99"}});
}

void Screen::paymentList() {
  std::string out;
  double total = 0;
  const uint32_t at = a_.recno();
  Status st = a_.goTop();
  for (; st.ok() && !a_.eof(); st = a_.skip(1)) {
    // The amount is read from the first 15 characters of the notes: "1500 zaliczka" counts as
    // 1500.00, and a note that does not begin with a number as 0.
    const std::string lead = rt::trimLeft(text(a_, "NOTES").substr(0, 15));
    const double amount = std::strtod(lead.c_str(), nullptr);
    // Written as a negation so that a value that is not a number, which strtod can return, is
    // skipped as well.
    if (!(amount > 0)) continue;
    total += amount;
    out += text(a_, "NRBO").substr(0, 7) + " " + rt::transform(Value(amount), "999999.99") + " " +
           text(a_, "NODB") + "\r\n";
  }
  (void)a_.goTo(at);
  if (!st.ok()) {
    say(s_, st.message(), 3);
    return;
  }
  out += "Razem   " + rt::transform(Value(total), "999999.99") + "\r\n";
  const std::string file = shell::printFile(s_);
  if (!writePrint(s_, file, out)) return;
  deliver(s_, file, false);
  std::string bmr;
  if (WorkArea& f = s_.areas().area(1); f.used() && f.goTop().ok()) bmr = text(f, "BMR");
  if (bmr.size() < 5) {
    // The period stands as year, separator, month: "14\03" gives "03.14", and the file on the
    // diskette is then named 0314.LP.
    const std::string hh = s_.vars()[shell::HH];
    if (hh.size() >= 5) bmr = hh.substr(3, 2) + "." + hh.substr(0, 2);
  }
  if (bmr.size() < 5) return;
  const std::string target = "a:\\" + bmr.substr(0, 2) + bmr.substr(3, 2) + ".LP";
  if (!shell::OKNO(s_, "Skopiowac do pliku " + target, " ")) return;
  const std::string to = s_.path(target);
  st = s_.fs().makeDirs(to.substr(0, to.find_last_of('/')));
  auto body = rt::io::readWholeFile(s_.fs(), s_.path(file));
  // The copy is made only when the directory is there; otherwise the first failure is kept and
  // told below.
  if (st.ok()) st = body.ok() ? rt::io::writeFileAtomic(s_.fs(), to, *body) : body.status();
  if (!st.ok()) say(s_, st.message(), 3);
}

// Collects a typed code and moves the list along with it. True means the key was used up here,
// even when it was refused with a bell.
bool Screen::typed(rt::ui::Browser& br, int key) {
  if (key == k::K_BS) {
    // With nothing typed, Backspace is left to the table of keys.
    if (prefix_.empty()) return false;
    prefix_.pop_back();
    if (!prefix_.empty()) (void)br.seek(prefix_, true);
    return true;
  }
  if (key < 32 || key > 255) return false;
  // A star that starts nothing is the customers' dormant-account key.
  if (key == '*' && prefix_.empty() && r_.kto == 'O') return false;
  const unsigned char c = rt::upperPicture(static_cast<unsigned char>(key));
  // Digits and Latin letters count, plus the site's own characters from ZNAKI, which are compared
  // as typed, before the change to capitals.
  const bool sign = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                    contains(s_.vars()[shell::ZNAKI], std::string(1, static_cast<char>(key)));
  if (!sign || prefix_.size() >= 8 || !src_.canSeek()) return false;
  const std::string want = prefix_ + static_cast<char>(c);
  // The move is tried first and taken back if no account begins with the longer text. With "KO"
  // typed and no code starting "KOX", the bell sounds and "KO" stays.
  const rt::ui::Bookmark was = src_.bookmark();
  auto found = br.seek(want, true);
  if (found.ok() && !src_.eof() && rt::beginsEq(text(a_, "ODB"), want)) {
    prefix_ = want;
  } else {
    s_.term().bell();
    (void)br.jump(was);
  }
  return true;
}

// Before the table: the typed code, and the open items' own keys.
bool Screen::before(rt::ui::Browser& br, int key) {
  if (typed(br, key)) return true;
  // Moving up or down keeps the typed code in force; any other key that gets this far ends it.
  if (key != k::K_UP && key != k::K_DOWN) prefix_.clear();
  if (!unsettled_) return false;
  // Esc, F4, F5, F6 and F7 leave the open items for the account form;
  // Esc does nothing else.
  if (key == k::K_ESC) {
    unsettled_ = false;
    return true;
  }
  // Only the mode is switched off here; the key then goes on to its usual handler.
  if (key == k::K_F4 || key == k::K_F5 || key == k::K_F6 || key == k::K_F7) unsettled_ = false;
  // The first F2 is handled by the key table, which turns the open items on. Only the second one,
  // pressed while they are shown, gets here and starts the matching.
  if (key != k::K_F2) return false;
  if (!PRAWA(s_, 13))
    say(s_, "Brak praw");
  else {
    // The matching screen sits over the upper rows; the party it works on
    // stands out in the list below.
    const int row = list_bottom_ + 1 - br.dataRows() + br.rowPos();
    // The row is counted up from the bottom of the list: with the bottom at 21 and 7 data rows,
    // position 0 is screen row 15.
    s_.term().screen().paint(row, list_left_, row, list_right_, k::Attr{15, 1});
    byName(br, "FA_N_ROZLICZANIE");
  }
  return true;
}

shell::KeyTable Screen::keys(rt::ui::Browser& br) {
  using Fn = std::function<void()>;
  // The handlers hold references to the browser and to this screen, so the table must not outlive
  // run().
  shell::KeyTable k;
  // Most keys change what the rows show: they are read again after.
  const auto again = [&br](Fn fn) {
    return [&br, fn] {
      fn();
      (void)br.refreshAll();
    };
  };
  const auto unfilter = [this] {
    src_.pass = nullptr;
    filtered_ = false;
  };
  const auto call = [this, &br](std::string name, std::vector<Value> args = {}) {
    // Name and arguments are copied into the handler, because it runs long after this function has
    // returned.
    return [this, &br, name, args] { byName(br, name, args); };
  };
  const bool notes = r_.kto == 'N', customers = r_.kto == 'O';
  k.on(k::K_ESC, [this, &br, unfilter] {
    // With a filter on, Esc only removes it; the next Esc leaves the screen.
    if (!filtered_) return loop_->leave();
    unfilter();
    (void)br.refreshAll();
  });
  k.on(k::K_F1, [this] { help(); });
  k.on(k::K_F4, [this, &br] {
    if (src_.eof()) return;
    Values vals = load(a_);
    (void)edit(vals, false);
    (void)br.refreshAll();
  });
  // The filter goes first, since a new account might not pass it and the list could not move
  // there.
  k.on(k::K_F5, again([this, &br, unfilter] {
         unfilter();
         add(br, false);
       }));
  // As F5, but starting from the highlighted account; both ask for the code anew.
  k.on(k::altF(5), again([this, &br, unfilter] {
         unfilter();
         add(br, true);
       }));
  k.on(k::K_F6, again([this, &br] { search(br, true); }));
  k.on(k::K_F7, again([this, &br] { search(br, false); }));
  k.on(k::K_F8, again([this, &br, unfilter] {
         unfilter();
         remove(br);
       }));
  k.on(k::K_F9, [this] {
    // Prints with the filter that is in force, so the paper shows the accounts of the list.
    const std::string file = DRUK_ZO(s_, r_, src_.pass);
    if (!file.empty()) deliver(s_, file, false);
  });
  k.on(k::altF(7), again([this, &br] { taxNumbers(br); }));
  k.on(k::altF(9), [this] { envelope(); });
  k.on(k::altKey('u'), again([this] { (void)AKTUALIZUJ_ZO(s_); }));
  // The star arrives here because typed() passes it on for customers while no code has been
  // started.
  k.on({k::ctrlF(8), '*'}, again([this, unfilter] {
         unfilter();
         (void)KASUJ_ZBEDNE_ZO(s_);
       }))
      .when([customers] { return customers; });
  k.on(k::K_F12, [this] { whatBought(false); }).when([customers] { return customers; });
  k.on(k::ctrlF(12), [this] { whatBought(true); }).when([customers] { return customers; });
  k.on(k::ctrlF(1), [this] { packaging(); });
  k.on(k::shiftF(2), again([this, &br] { findInvoice(br); })).when([notes] { return !notes; });
  k.on(k::altKey('p'), again([this] { convertPolishNames(s_, a_, {"NODB", "NODB1", "NODB2"}); }));
  k.on(k::altKey('b'), [this] { paymentList(); });
  // Settlements, cash documents, bank files and analyses are routines of
  // their own, called by name; the notes have none.
  k.on(k::K_F2, [this] { unsettled_ = true; }).when([notes] { return !notes; });
  // Without right 13, or with "(R)" in the operator's name, the key does nothing and gives no
  // message.
  k.on(k::K_F3, [this, call] {
     if (PRAWA(s_, 13) && !contains(s_.vars()[shell::M_NAZWISKO], "(R)")) call("EW_NAL_ZOB")();
   }).when([notes] { return !notes; });
  // The code is read when the key is pressed. Passed straight to call(), it would be read now and
  // stay that of the first account.
  k.on(k::altF(8),
       [this, call] { call("USUN_PAROWANIA", {Value(rt::trimRight(text(a_, "ODB")))})(); });
  k.on(k::altKey('h'), call("DBU_RABAT")).when([this] {
    return shell::marker(s_, shell::Marker::kHlpRabatDbf);
  });
  // The due-date schedule for every carer, direction and group.
  k.on({k::altKey('t'), k::altKey('y')}, call("TERMINARZ", {Value(false)}));
  k.on(k::K_F10, call("ALT_D_DRUK")).when([notes] { return !notes; });
  k.on(k::altF(1), call("ZEST_OPERACJI"));
  k.on(k::altF(2), call("DRUK_FA"));
  k.on(k::ctrlF(2), call("FA_N_WAL"));
  k.on(k::altF(4), call("PLIKI_PBI"));
  k.on(k::altF(10), call("FV_SPZ")).when([customers] { return customers; });
  k.on(k::K_F11, call("PRZETERMINOWANE"));
  k.on(k::altKey('o'), call("FAKTURA_NA_TRASIE")).when([customers] { return customers; });
  return k;
}

// The party stays the current one for the routine (M_ODB, M_KTO), and the
// screen is drawn afresh after it.
void Screen::byName(rt::ui::Browser& br, std::string_view name, std::vector<Value> args) {
  // On an empty list M_ODB keeps its earlier value; only the letter of the register is set.
  if (!src_.eof()) s_.vars().set(shell::M_ODB, text(a_, "ODB"));
  s_.vars().set(shell::M_KTO, std::string(1, r_.kto));
  (void)shell::callByName(s_, name, args);
  (void)s_.areas().select(r_.area);
  (void)br.refreshAll();
}

bool Screen::run() {
  k::Terminal& t = s_.term();
  // Comes first because the list begins right below the title row worked out here.
  layout();
  rt::ui::BrowseOptions o = listOptions(t, title_row_ + 1, 21);
  o.column_sep = "\xB3";
  list_bottom_ = o.bottom;
  list_left_ = o.left;
  list_right_ = o.right;
  rt::ui::Browser br(src_, o);
  auto col = [this](std::string_view f) {
    // The field name is copied into a string of its own, since the browser calls this after the
    // argument is gone.
    return [this, f = std::string(f)]() -> rt::Result<Value> {
      if (src_.eof()) return Value(std::string());
      return a_.get(f);
    };
  };
  const bool dollar =
      shell::marker(s_, shell::Marker::kDolar) || shell::marker(s_, shell::Marker::kWalDbf);
  // Both pictures are ten characters wide and fit the same column; the dollar form gives up the
  // space between thousands for one more digit.
  const std::string money = dollar ? "@Z 9999999.99" : "@Z 999 999.99";
  br.addColumn({"Kod", col("ODB"), rep('!', 8), 8});
  br.addColumn({pl(r_.name_heading), col("NODB"),
                rep(shell::marker(s_, shell::Marker::kLiteryM) ? 'X' : '!', 49), 49});
  // The notes have no balances, and neither does a table without the balance fields.
  const bool balances = r_.kto != 'N' && has(a_, "BOWN");
  if (balances) {
    br.addColumn(
        {"  Saldo Wn",
         [this]() -> rt::Result<Value> { return src_.eof() ? Value(0) : Value(saldo(a_).wn); },
         money, 10});
    br.addColumn(
        {"  Saldo Ma",
         [this]() -> rt::Result<Value> { return src_.eof() ? Value(0) : Value(saldo(a_).ma); },
         money, 10});
  }
  (void)a_.setOrder(1);
  if (Status st = br.goTop(); !st.ok()) {
    say(s_, st.message(), 3);
    return false;
  }
  if (Status st = br.refreshAll(); !st.ok()) {
    say(s_, st.message(), 3);
    return false;
  }
  // Drawn under the list on a redraw, from the record the list stands on, so the form follows the
  // cursor. In the open items mode their listing takes its place.
  br.setBackdrop([this](k::Screen&) {
    drawFrame();
    if (unsettled_)
      (void)ZO_FA_N(s_, r_.kto, src_.eof() ? std::string() : rt::trimRight(text(a_, "ODB")));
    else
      drawForm(src_.eof() ? Values{} : load(a_));
  });
  // Runs over the drawn list because the joints are read off its column lines; the typed code then
  // covers the key row.
  br.setFrame([this](k::Screen&) {
    drawJoints();
    drawPrefix();
  });
  shell::KeyTable table = keys(br);
  shell::RegisterLoop loop(s_, br, table);
  loop_ = &loop;
  // Lets before() see a key ahead of the table, which is how typed letters and the keys of the
  // open items take precedence.
  loop.typed = [this, &br](int key) { return before(br, key); };
  auto ended = loop.run();
  // The loop is a local object, so the pointer is cleared before it goes.
  loop_ = nullptr;
  if (!ended.ok()) say(s_, ended.status().message(), 3);
  return true;
}

}  // namespace

const PartyRegister* partyRegister(int nr) {
  for (const PartyRegister& r : kRegisters)
    if (r.nr == nr) return &r;
  // Null for an unknown number; DBU_ZO falls back to the customers, and registerParties relies on
  // null to ignore an unknown letter.
  return nullptr;
}

const PartyRegister* partyRegisterOf(char kto) {
  for (const PartyRegister& r : kRegisters)
    if (r.kto == kto) return &r;
  return nullptr;
}

// Keeps the digits only, at most n of them when n is not negative: "123-456-78-90" gives
// 1234567890, and with n = 3 gives 123.
std::string CYFRY(std::string_view text, int n) {
  std::string out;
  for (char c : text) {
    if (n >= 0 && static_cast<int>(out.size()) >= n) break;
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

Saldo saldo(const WorkArea& a) {
  const double d = number(a, "BOWN") + number(a, "OBNAWN") + number(a, "OBWN");
  const double c = number(a, "BOMA") + number(a, "OBNAMA") + number(a, "OBMA");
  // Rounded to grosze before the sign is tested, so a remainder of binary arithmetic does not pass
  // for a balance.
  const double diff = shell::NEWROUND(d - c, 2);
  Saldo out;
  // At most one side is filled: 100 against 30 gives wn 70 and ma 0, while 30 against 100 gives ma
  // 70.
  if (diff >= 0)
    out.wn = diff;
  else
    out.ma = -diff;
  return out;
}

bool hasSettlementItems(Session& s, char kto, std::string_view odb) {
  // The key is the party letter and the code padded to 8, which is also how the table is compared
  // when read without an index.
  const std::string key = std::string(1, kto) + rt::padRight(odb, 8);
  WorkArea& f = s.areas().area(store::kFaNArea);
  // The open table is used only when it has a second order to seek in; its order and record are
  // put back afterwards, since a screen may be standing on it.
  if (f.used() && f.orderCount() >= 2 && f.fieldIndex("KTO") >= 0) {
    const int order = f.order();
    const uint32_t at = f.recno();
    Status st = f.setOrder(2);
    if (st.ok()) st = f.seek(Value(key));
    // A failed search counts as found, so an account is kept rather than deleted on an unread
    // index.
    const bool found = !st.ok() || f.found();
    (void)f.setOrder(order);
    (void)f.goTo(at);
    return found;
  }
  // Not open (a test, a tool): read the period's table itself. A period
  // without the table has no items; a table that cannot be read may have
  // some, and no account goes on a guess.
  const std::string path = s.path(store::tablePath(s, "fa_n") + ".dbf");
  if (!s.fs().exists(path)) return false;
  WorkArea scan(s.fs());
  Status st = scan.open(path);
  if (st.ok()) st = scan.goTop();
  for (; st.ok() && !scan.eof(); st = scan.skip(1))
    if (rt::exactEq(text(scan, "KTO") + rt::padRight(text(scan, "ODB"), 8), key)) return true;
  // Reached without a match: false when the table was read to its end, true when reading broke
  // off.
  return !st.ok();
}

bool deletable(Session& s, const PartyRegister& r, const WorkArea& a) {
  // Includes POWN and POMA, which saldo() leaves out, so an account can show a zero balance and
  // still not be deletable.
  const double d = number(a, "BOWN") + number(a, "OBNAWN") + number(a, "OBWN") + number(a, "POWN");
  const double c = number(a, "BOMA") + number(a, "OBNAMA") + number(a, "OBMA") + number(a, "POMA");
  if (shell::NEWROUND(d - c, 2) != 0) return false;
  // Equal turnover on both sides also keeps the account: 50 against 50 balances to zero, yet there
  // were postings.
  if (number(a, "OBWN") != 0 || number(a, "OBMA") != 0) return false;
  // Open items without turnover (an opening balance) keep the account too.
  return r.kto == 'N' || !hasSettlementItems(s, r.kto, rt::trimRight(text(a, "ODB")));
}

// The refusals come before anything is opened or drawn. Returns false when a right is missing, the
// table cannot be opened or the list cannot be started.
bool DBU_ZO(Session& s, int nr) {
  // Zero asks for the register chosen last in the session; a number without a register then falls
  // back to the customers.
  if (nr == 0) nr = static_cast<int>(s.vars()[shell::K_KONTRAHENCI]);
  const PartyRegister* r = partyRegister(nr);
  if (!r) r = partyRegister(1);
  const std::string& keywords = s.vars()[shell::M_PRAWA2];
  static const char* const kBans[] = {"", "-RO", "-RD", "-RP", "-RF", ""};
  // Register 5 has no ban word of its own. The test nr <= 4 keeps its empty entry away from
  // contains(), which finds an empty text everywhere and would refuse the notes to everybody.
  if ((r->nr <= 4 && contains(keywords, kBans[r->nr])) || contains(keywords, "-R*") ||
      contains(keywords, "-R?")) {
    say(s, "Brak praw -R");
    return false;
  }
  if (r->kto == 'D' && !PRAWA(s, 8)) {
    say(s, "Brak praw");
    return false;
  }
  k::Terminal& t = s.term();
  const k::Region saved = t.screen().saveAll();
  const bool cursor = t.screen().cursorVisible();
  const k::Colors colors = t.colors();
  // The colours of the registers: a cash desk's, a small site's, or blue.
  t.setColors(k::colorsOr(s.vars()[shell::TOJESTKASA]               ? "W+/GR"
                          : shell::marker(s, shell::Marker::kSmall) ? "W+/G"
                                                                    : "W+/B",
                          colors));
  // Routines called by name read the party letter from this variable.
  s.vars().set(shell::M_KTO, std::string(1, r->kto));
  bool ok = false;
  {
    // The inner block closes the register and returns to the earlier area before the colours and
    // the screen are put back.
    OpenRegister open(s, r->table, r->area);
    if (open.ok()) {
      (void)s.areas().select(r->area);
      Screen sc(s, *r);
      ok = sc.run();
    }
  }
  t.setColors(colors);
  t.screen().restore(saved);
  t.screen().setCursorVisible(cursor);
  return ok;
}

// A picker for other screens: Enter copies the party into the M_ variables and returns true. After
// Esc the variables still hold what the caller had.
bool ZO_HELP(Session& s, char kto) {
  const PartyRegister* r = partyRegisterOf(kto);
  // The notes are not a register to pick from, so their letter and any unknown one lead to the
  // customers.
  if (!r || kto == 'N') r = partyRegister(1);
  if (r->kto == 'D' && !PRAWA(s, 8)) {
    say(s, "Brak praw");
    return false;
  }
  k::Terminal& t = s.term();
  const k::Region saved = t.screen().saveAll();
  OpenRegister open(s, r->table, r->area);
  if (!open.ok()) return false;
  WorkArea& a = s.areas().area(r->area);
  // Kept so that leaving without a choice does not move a register that another screen has open.
  const uint32_t was = a.recno();
  (void)a.setOrder(1);
  PartySource src(a);
  rt::ui::Browser br(src, listOptions(t, 2, 23));
  auto col = [&a, &src](std::string_view f) {
    return [&a, &src, f = std::string(f)]() -> rt::Result<Value> {
      // A register that lacks the field shows an empty column instead of an error.
      if (src.eof() || a.fieldIndex(f) < 0) return Value(std::string());
      return a.get(f);
    };
  };
  br.addColumn({"Kod", col("ODB"), rep('!', 8), 8});
  br.addColumn({"Nazwa", col("NODB"), rep('X', 50), 50});
  if (has(a, "KIER"))
    br.addColumn({"Miejscowosc     kie",
                  [&a, &src]() -> rt::Result<Value> {
                    if (src.eof()) return Value(std::string());
                    return Value(rt::padRight(text(a, "MODB"), 16) + " " + text(a, "KIER"));
                  },
                  "", 20});
  else
    br.addColumn({"Miejscowosc", col("MODB"), rep('X', 20), 20});
  if (has(a, "K_E")) br.addColumn({".", col("K_E"), "!", 1});
  br.addColumn({"Notes", col("NOTES"), rep('X', 70), 70});
  std::string prefix;
  bool chosen = false;
  br.setHandler([&](rt::ui::Browser& b, int key) {
    using A = rt::ui::BrowseAction;
    if (key == k::K_ENTER) {
      // On an empty list Enter is ignored, since there is no record to copy.
      if (src.eof()) return A::kContinue;
      chosen = true;
      return A::kExit;
    }
    // Shows the account form for reading only, until a key is pressed, and then puts the list
    // back.
    if (key == k::K_F3 && !src.eof()) {
      const k::Region here = t.screen().saveAll();
      t.screen().clear(0, 0, 12, 79, t.colors().standard);
      int rows = 0;
      for (const Slot& x : formSlots(s, *r, a, &rows)) {
        if (!x.label.empty()) t.say(x.row, x.col, x.label);
        if (auto v = a.get(x.field); v.ok()) t.say(x.frow, x.fcol, rt::transform(*v, x.picture));
      }
      (void)t.inkey(0.0);
      t.screen().restore(here);
      return A::kContinue;
    }
    if (key == k::K_BS && !prefix.empty()) {
      // Shortens the typed code without moving the list; the next character searches from the
      // shorter text.
      prefix.pop_back();
      return A::kContinue;
    }
    if (key >= 32 && key <= 255 && prefix.size() < 8) {
      const std::string want =
          prefix + static_cast<char>(rt::upperPicture(static_cast<unsigned char>(key)));
      const rt::ui::Bookmark at = src.bookmark();
      auto f = b.seek(want, true);
      // The longer text is kept only if some account begins with it; otherwise the list goes back
      // to where it was.
      if (f.ok() && !src.eof() && rt::beginsEq(text(a, "ODB"), want))
        prefix = want;
      else
        (void)b.jump(at);
      return A::kContinue;
    }
    if (key != k::K_UP && key != k::K_DOWN) prefix.clear();
    return A::kDefault;
  });
  t.screen().clearAll(t.colors().standard);
  sayKeys(t, 24,
          "Enter - wybor                                                       ESC - powrot");
  (void)br.goTop();
  auto res = br.run(t);
  if (!res.ok()) say(s, res.status().message(), 3);
  shell::Vars& v = s.vars();
  // The area still stands on the chosen account here, so the values are read before the register
  // is closed on return.
  if (chosen) {
    v.set(shell::M_ODB, text(a, "ODB"));
    v.set(shell::M_NODB, text(a, "NODB"));
    v.set(shell::M_NODB1, text(a, "NODB1"));
    v.set(shell::M_NODB2, text(a, "NODB2"));
    v.set(shell::M_KODB, text(a, "KODB"));
    v.set(shell::M_MODB, text(a, "MODB"));
    v.set(shell::M_UODB, text(a, "UODB"));
    v.set(shell::M_REGON, text(a, "REGON"));
    v.set(shell::M_NIP_KRAJ, text(a, "NIP_KRAJ"));
    v.set(shell::M_RABAT, number(a, "RABAT"));
  } else if (was) {
    (void)a.goTo(was);
  }
  t.screen().restore(saved);
  return chosen;
}

// Writes the catalogue to the print file and returns the file's name, or an empty text after a
// failure that has already been told.
std::string DRUK_ZO(Session& s, const PartyRegister& r, const std::function<bool()>& pass) {
  WorkArea& a = s.areas().area(r.area);
  const bool pcl = laser(s);
  std::string out;
  if (pcl)
    out += rt::beginsEq(upperText(s.vars()[shell::M_DRUKARKA]), "PACKARDL") ? "\x1B(s20H\x1B(s6V"
                                                                            : "\x1B(s20H\x1B(s10V";
  else
    out +=
        "\x1B"
        "3\x1C\x1B!\x05";
  const std::string symbol = rt::trimAll(s.vars().get("J_FV_SYMBO").text());
  if (!symbol.empty()) out += "ODDz. : " + symbol + "\r\n-----------\r\n";
  WorkArea own(s.fs());
  WorkArea* firma = &s.areas().area(1);
  // Uses the company record that is already open, else a private opening in `own`, which is
  // declared outside so that it lasts as long as the pointer.
  if (!firma->used() && own.open(s.path("firma.dbf")).ok()) firma = &own;
  if (firma->used()) {
    if (firma->goTop().ok() && !firma->eof()) {
      out += text(*firma, "NODB") + "\r\n";
      for (const char* f : {"NODB1", "NODB2"})
        if (!rt::trimAll(text(*firma, f)).empty()) out += text(*firma, f) + "\r\n";
    }
  }
  const std::string rule = rep('-', 118) + "\r\n";
  out += "KATALOG KONTRAHENTOW" + rep(' ', 81) + "DATA : " + s.today().dtoc() + "\r\n";
  out += rule;
  out += "  LP|KOD     |NAZWA" + rep(' ', 45) +
         "|KOD p.|MIEJSCOWOSC         |ULICA                    \r\n";
  out += rule;
  // The register's own order and filter: the screen's source is the area.
  const uint32_t at = a.recno();
  int n = 0;
  Status st = a.goTop();
  for (; st.ok() && !a.eof(); st = a.skip(1)) {
    // The filter reads the current record of this same area, so the scan has to go over the area
    // itself and not over a second opening.
    if (pass && !pass()) continue;
    // The number counts printed accounts, so a filtered list is numbered without gaps.
    out += rt::strNum(++n, 4, 0) + " " + text(a, "ODB") + " " + text(a, "NODB") + " " +
           text(a, "KODB") + " " + text(a, "MODB") + " " + text(a, "UODB") + "\r\n";
    // The indent of 14 puts further name lines under the name: number 4, blank, code 8, blank.
    for (const char* f : {"NODB1", "NODB2"})
      if (!rt::trimAll(text(a, f)).empty()) out += rep(' ', 14) + text(a, f) + "\r\n";
    out += rep(' ', 14) + "NIP " + text(a, "REGON") + "    " + "tel. " + text(a, "TEL") + "   " +
           text(a, "BODB") + " " + text(a, "NRBO") + "\r\n";
  }
  (void)a.goTo(at);
  // A list that stops half-way must not pass for the register.
  if (!st.ok()) {
    say(s, st.message(), 3);
    return "";
  }
  out += rule;
  out += "\r\n\r\n\r\n\r\n\r\n";
  if (pcl) out += "\f\r\n";
  const std::string file = shell::printFile(s);
  return writePrint(s, file, out) ? file : "";
}

// Brings accounts over from the previous period: missing ones are added, and existing ones get
// only the fields still empty here. Returns false when it was declined or had no period to start
// from.
bool AKTUALIZUJ_ZO(Session& s) {
  if (!shell::OKNO(s, "Aktualizowac zo, zd, zp, zf ?", " ")) return false;
  const std::string prev = store::previousPeriodDir(s.vars()[shell::HH]);
  if (prev.empty()) return false;
  k::Terminal& t = s.term();
  const k::Region saved = t.screen().saveAll();
  int busy = 0;
  Status failed;
  for (const char* table : {"zo", "zd", "zp", "zf"}) {
    const std::string from = prev + "\\" + table;
    if (!s.fs().exists(s.path(from + ".dbf"))) {
      // Without the customers the previous period is taken as missing and the job ends; the other
      // registers may be absent and are passed over.
      if (std::string_view(table) == "zo") {
        say(s, "Brak pliku " + prev + "\\zo.dbf", 3);
        t.screen().restore(saved);
        return false;
      }
      continue;
    }
    const PartyRegister* r = nullptr;
    for (const PartyRegister& x : kRegisters)
      if (x.table == table) r = &x;
    // Opened anew for each table and released at the end of the round, also on the early
    // `continue`.
    OpenRegister open(s, table, r->area);
    if (!open.ok()) continue;
    WorkArea& cur = s.areas().area(r->area);
    const uint32_t at = cur.recno();
    // A work area apart from the registers, so the old and the current table can be open side by
    // side.
    constexpr int kScratch = 249;
    (void)s.areas().select(kScratch);
    if (rt::Status why; !store::NET_USE(s, from, "zo_old", false, 1, &why)) {
      say(s, why.message(), 3);
      continue;
    }
    WorkArea& old = s.areas().area(kScratch);
    // At least 1, so an empty table does not give the bar a total of zero.
    const uint32_t total = std::max<uint32_t>(1, old.lastRec());
    t.screen().box(11, 22, 14, 58, k::kBoxDouble, t.colors().standard);
    t.say(10, 23, centred(upperText(from) + ".DBF", 35, rt::kLineSingle));
    t.say(11, 23,
          centred(" Aktualizacja zbioru " + upperText(table) + ".DBF ", 35, rt::kLineDouble));
    shell::ProgressBar bar(t, 12, 25, 31, total, rt::kMediumShade,
                           shell::ProgressBar::Percent::kStr3);
    uint32_t done = 0;
    for (Status st = old.goTop(); st.ok() && !old.eof(); st = old.skip(1)) {
      bar.show(++done);
      const std::string code = text(old, "ODB");
      if (rt::trimAll(code).empty()) continue;
      (void)s.areas().select(r->area);
      // Decides between filling an account and adding one; the seek moves the current table, whose
      // place is restored after the loop.
      const bool there = cur.seek(Value(code)).ok() && cur.found();
      store::Edit e(s, 10);
      store::Edit::Part& p = there ? e.record(cur, cur.recno()) : e.append(cur);
      if (!there) p.set("ODB", Value(code));
      // Only what is still empty here is filled, judged by what is stored
      // under the lock: another station's entry is never overwritten.
      p.derive([&](store::EditFields& now) {
        for (int i = 0; i < old.fieldCount(); ++i) {
          const rt::table::FieldDef& f = old.field(i);
          const int j = cur.fieldIndex(f.name);
          // Numbers are not carried over, which keeps old balances out, nor are fields whose type
          // has changed. A phone number missing here is filled in; one already entered stays.
          if (f.type == rt::Type::kNum || j < 0 || cur.field(j).type != f.type) continue;
          auto nv = old.get(i);
          if (nv.ok() && emptyValue(now.get(f.name)) && !emptyValue(*nv)) now.set(f.name, *nv);
        }
      });
      // Accounts held by other stations are counted and the work goes on; of the other failures
      // the first is kept for the message.
      if (const Status st = e.write(); st.code() == rt::Code::kLocked)
        ++busy;
      else if (!st.ok() && failed.ok())
        failed = st;
    }
    // The scratch area must be free before the next table is opened in it.
    store::closeLogged(s, old);
    (void)cur.goTo(at);
  }
  t.screen().restore(saved);
  if (busy) say(s, "Zajete przez inne stanowiska, nie zaktualizowano: " + std::to_string(busy), 3);
  if (!failed.ok()) store::showEditFailure(s, failed);
  return true;
}

// Deletes customers without balances, without sales this year and without open items. Everything
// is read before the first deletion, so a failure or Esc while reading the sales leaves the
// register untouched. Returns the number deleted.
int KASUJ_ZBEDNE_ZO(Session& s) {
  if (!shell::OKNO(s, "Skasowac zbedne kartoteki ?", "N")) return 0;
  if (!HASLO(s, s.vars().get("J_BOSS").text())) return 0;
  // In an archived period nothing may be deleted.
  if (!s.vars()[shell::HH_ARC].empty()) {
    say(s, "Praca w archiwum - blokada");
    return 0;
  }
  const std::string hh = s.vars()[shell::HH];
  if (hh.size() < 5) return 0;
  const std::string rr = hh.substr(0, 2);
  // The period is year, separator, month: for "14\03" the document lines of months 1 to 3 of year
  // 14 are read.
  const int month = std::atoi(hh.substr(3, 2).c_str());
  k::Terminal& t = s.term();
  // Customers that bought this year, from the document lines of each
  // month up to the current one.
  std::set<std::string> buyers;
  for (int m = 1; m <= month; ++m) {
    const std::string path = s.path(rr + "\\" + shell::STR2(m) + "\\dow.dbf");
    // A month without a table has no sales to count and is passed over.
    if (!s.fs().exists(path)) continue;
    // A month that cannot be read could hide a sale: nobody is deleted.
    WorkArea dow(s.fs());
    Status st = dow.open(path);
    if (st.ok()) st = dow.goTop();
    long n = 0;
    for (; st.ok() && !dow.eof(); st = dow.skip(1)) {
      // The keyboard is asked once in a thousand lines, which keeps Esc working without slowing
      // the scan.
      if (++n % 1000 == 0 && t.inkey() == k::K_ESC) return 0;
      if (rt::exactEq(text(dow, "S_Z"), "S") && rt::exactEq(text(dow, "KTO"), "O"))
        buyers.insert(rt::padRight(text(dow, "ODB"), 8));
    }
    if (!st.ok()) {
      say(s, st.message(), 3);
      return 0;
    }
  }
  const PartyRegister& r = *partyRegister(1);
  OpenRegister open(s, r.table, r.area);
  if (!open.ok()) return 0;
  WorkArea& a = s.areas().area(r.area);
  (void)s.areas().select(r.area);
  int count = 0, busy = 0;
  rt::Status failure;
  for (Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
    bool zero = true;
    // Each of the six amounts must be zero on its own; equal debit and credit are not enough.
    for (const char* f : {"BOWN", "OBNAWN", "OBWN", "BOMA", "OBNAMA", "OBMA"})
      zero &= number(a, f) == 0;
    const std::string code = rt::padRight(text(a, "ODB"), 8);
    // The open items are looked up last, because that can mean a search through a whole table.
    if (!zero || buyers.count(code) || hasSettlementItems(s, 'O', rt::trimRight(code))) continue;
    const uint32_t at = a.recno();
    const rt::Status done = deleteAccount(s, a, at, 15);
    if (done.ok()) {
      ++count;
    } else {
      ++busy;
      failure = done;
    }
    // The pointer is set back on the deleted record, so the next step goes on from there; without
    // a position the loop stops.
    if (!a.goTo(at).ok()) break;
  }
  say(s, "Skasowalem" + rt::strNum(count, 5, 0) + " pozycji", 3);
  // Shows the last failure together with the number of accounts that could not be deleted.
  if (busy) say(s, store::editMessage(failure, "nie skasowane: " + std::to_string(busy)), 3);
  return count;
}

void registerParties(shell::Routines& r) {
  using Args = std::span<const Value>;
  r.add("DBU_ZO", [](Session& s, Args a) {
    // The register may be given by number or by letter. With neither, 0 lets DBU_ZO take the
    // register kept in the session.
    int nr = 0;
    if (!a.empty() && a[0].isNum()) nr = static_cast<int>(a[0].num());
    if (!a.empty() && a[0].isText() && !a[0].text().empty())
      if (const PartyRegister* x = partyRegisterOf(a[0].text()[0])) nr = x->nr;
    return Value(DBU_ZO(s, nr));
  });
  r.add("ZO_HELP", [](Session& s, Args a) {
    char kto = 'O';
    if (!a.empty() && a[0].isText() && !a[0].text().empty()) kto = a[0].text()[0];
    return Value(ZO_HELP(s, kto));
  });
  r.add("ZO_FA_N", [](Session& s, Args) {
    // Takes its party from the variables a register screen sets before calling a routine; with no
    // letter set, the customers are meant.
    const std::string kto = s.vars()[shell::M_KTO];
    return Value(ZO_FA_N(s, kto.empty() ? 'O' : kto[0], rt::trimRight(s.vars()[shell::M_ODB])));
  });
  r.add("CYFRY", [](Session&, Args a) {
    const std::string t = !a.empty() && a[0].isText() ? a[0].text() : "";
    // Without a second argument -1 is passed, which CYFRY takes as no limit.
    const int n = a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].num()) : -1;
    return Value(CYFRY(t, n));
  });
}

}  // namespace master
