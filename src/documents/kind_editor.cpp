/*
 * Lets an operator browse and maintain the table of document kinds, with the current record drawn
 * above the list. One Editor works on a single shared work area, whose record position links the
 * browser, the record pane and the key actions. Editing and adding both pass through the same form
 * and the same keyword rules before saving; deleting and bulk marking write through a store edit
 * instead. Actions that move the record position must put it back or tell the browser to follow,
 * and the screen and the selected area are restored on leaving.
 */
#include "documents/kind_editor.h"

#include <string>

#include "documents/kinds.h"
#include "documents/parking.h"
#include "master/operators.h"
#include "master/record_form.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/medit.h"
#include "shell/base/register.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

namespace k = rt::term;
namespace slow = store::slow;
using rt::Value;
using rt::table::WorkArea;

// Rows 0 to 12 belong to the record pane and the form, row 13 to the title, 14 to 23 to the list
// and 24 to the footer. The clears in drawRecord() and form() rely on that split.
constexpr int kTitleRow = 13, kTop = 14, kBottom = 23;
constexpr const char* kFooter =
    "F4-Edycja    F5-Dopisanie                               F8-Kasowanie     F9-Druk";

// Used both to load the form and to copy a kind. Each use asks has() first, so a table lacking one
// of these columns still works.
const char* const kAllFields[] = {"RD",      "OPIS", "R_P",   "S_Z",    "CUV",      "KTO",
                                  "MAG",     "NB",   "NRD",   "POZIOM", "UZGODNIC", "WN",
                                  "MA",      "N_WN", "N_MA",  "V_WN",   "V_MA",     "N_RR_WN",
                                  "N_RR_MA", "KOMU", "GRUPA", "BANK"};

// Holds references to the session, its terminal and the work area, so it must not outlive them.
// Each action checks for an empty table itself, because the keys stay active when there is no
// record.
class Editor {
 public:
  explicit Editor(shell::Session& s) : s_(s), t_(s.term()), a_(s.areas().area(store::kSlowArea)) {}
  bool run();

 private:
  void drawRecord();
  // The form over the current kind (or a new one); false when left with Esc.
  bool form(master::RecordForm& e, bool code_editable);
  void edit();
  void add(bool copy);
  void remove();
  void reconcile();
  void texts();
  void say(std::string_view text, double seconds = 1) { store::showMessage(s_, text, seconds); }

  shell::Session& s_;
  k::Terminal& t_;
  WorkArea& a_;
  // Points at the browser local to run() and is null outside it, hence the tests before use.
  rt::ui::Browser* br_ = nullptr;
};

std::string field(const WorkArea& a, std::string_view f) { return rt::table::text(a, f); }

void Editor::drawRecord() {
  k::Screen& sc = t_.screen();
  const k::Attr at = t_.colors().standard;
  // Clearing comes before the end-of-file test so that an empty table leaves a blank pane, not the
  // last kind shown.
  sc.clear(0, 0, 12, 79, at);
  if (a_.eof()) return;
  const Kind kd = readKind(a_);
  const bool sz = kd.sale() || kd.purchase();
  sc.put(0, 0, "Rodzaj dowodu   : " + kd.RD, at);
  sc.put(1, 0, "Opis            : " + rt::trimRight(kd.OPIS), at);
  sc.put(2, 0, "Co robic       ? " + rt::padRight(kd.R_P, 1), at);
  sc.put(2, 26, "Co z VATem itp.? " + rt::padRight(kd.S_Z, 1), at);
  sc.put(2, 52, "Jakie ceny     ? " + rt::padRight(kd.CUV, 1), at);
  sc.put(3, 0, "Z kim kojarzyc ? " + rt::padRight(kd.KTO, 1), at);
  sc.put(3, 26, "Proponowany mag: " + rt::padRight(kd.MAG, 1), at);
  sc.put(3, 52, "Netto/Brutto [N/B]: " + rt::padRight(kd.NB, 1), at);
  sc.put(4, 0, "Nr dowodu: " + rt::strNum(kd.NRD, 8, 0), at);
  sc.put(4, 52, "Uzgodnic: " + rt::padRight(kd.UZGODNIC, 1), at);
  // For sales and purchases the first account pair takes the gross amount and the rows below split
  // it up; for other kinds the same pair takes the net amount and those rows are left out.
  sc.put(5, 0, std::string(sz ? "Brutto  Wn" : "Netto   Wn") + ": " + field(a_, slow::WN), at);
  sc.put(5, 40, std::string(sz ? "Brutto  Ma" : "Netto   Ma") + ": " + field(a_, slow::MA), at);
  if (sz) {
    sc.put(6, 0, "Netto   Wn: " + field(a_, slow::N_WN), at);
    sc.put(6, 40, "Netto   Ma: " + field(a_, slow::N_MA), at);
    sc.put(7, 0, "VAT     Wn: " + field(a_, slow::V_WN), at);
    sc.put(7, 40, "VAT     Ma: " + field(a_, slow::V_MA), at);
    sc.put(8, 0, "Rolnik  Wn: " + field(a_, slow::N_RR_WN), at);
    sc.put(8, 40, "Rolnik  Ma: " + field(a_, slow::N_RR_MA), at);
  }
  sc.put(9, 0, "Opiekun : " + kd.KOMU, at);
  sc.put(9, 26, "Grupa   : " + kd.GRUPA, at);
  sc.put(9, 52, "Banki   : " + kd.BANK, at);
}

// A check of the form: the value is kept as left, and `ok` says whether
// the cursor may leave the field.
template <class Pred>
void check(master::RecordForm& e, rt::ui::Field* g, std::string_view name, Pred ok) {
  // The lambda keeps the raw pointer f, so the record form must live until the form has been read.
  // A field that was not placed has nothing to check.
  if (!g) return;
  master::RecordForm::Field* f = e.find(name);
  g->valid([f, ok](Value& v) {
    f->left = v;
    return ok(v.isText() ? v.text() : std::string());
  });
}

// Only the first character decides, so "P " passes for "RPMK", while an empty or blank value is
// refused.
bool oneOf(std::string_view allowed, const std::string& v) {
  return v.size() >= 1 && v[0] != ' ' && allowed.find(v[0]) != std::string_view::npos;
}

// Places the fields over the record pane, reads them and reports whether the operator finished.
// Nothing is written here: the values stay in `e` and the caller decides on saving.
bool Editor::form(master::RecordForm& e, bool code_editable) {
  for (const char* f : kAllFields)
    if (e.has(f)) e.take(f);
  // Reads the working value, and gives an empty string for a field that is absent or not text, so
  // callers can compare without further tests.
  auto value = [&e](std::string_view n) {
    master::RecordForm::Field* f = e.find(n);
    return f && f->work.isText() ? f->work.text() : std::string();
  };
  // The form changes the terminal colours, so the old set is kept and put back after the read,
  // whether or not it was abandoned.
  const k::Colors colors = t_.colors();
  (void)t_.setColor("W/N,N/W,,,W+/N");
  t_.screen().clear(0, 0, 12, 79, t_.colors().standard);
  rt::ui::Form fm(t_);
  if (code_editable) {
    e.place(fm, 0, 0, "Rodzaj dowodu   :", "RD", "!!!");
  } else {
    fm.say(0, 0, "Rodzaj dowodu   : " + value("RD"));
  }
  // The whole description is edited, never the part the screen shows.
  e.place(fm, 1, 0, "Opis            :", "OPIS", "@S60 " + std::string(63, 'X'));
  check(e, e.place(fm, 2, 0, "Co robic       ?", "R_P", "!"), "R_P",
        [](const std::string& v) { return oneOf("RPMK", v); });
  check(e, e.place(fm, 2, 26, "Co z VATem itp.?", "S_Z", "!"), "S_Z",
        [](const std::string& v) { return oneOf("SZDXY", v); });
  check(e, e.place(fm, 2, 52, "Jakie ceny     ?", "CUV", "!"), "CUV",
        [](const std::string& v) { return oneOf("CUV", v); });
  check(e, e.place(fm, 3, 0, "Z kim kojarzyc ?", "KTO", "!"), "KTO",
        [](const std::string& v) { return oneOf("ODPF", v); });
  // Any warehouse character is accepted except a blank and "0"; there is no fixed list to test
  // against.
  check(e, e.place(fm, 3, 26, "Proponowany mag:", "MAG", "!"), "MAG",
        [](const std::string& v) { return !v.empty() && v[0] != ' ' && v[0] != '0'; });
  // The net or gross choice is enforced for sales only: with S_Z other than "S" any value, even a
  // blank, lets the cursor go on.
  check(e, e.place(fm, 3, 52, "Netto/Brutto [N/B]:", "NB", "!"), "NB",
        [value](const std::string& v) { return value("S_Z") != "S" || oneOf("NB", v); });
  e.place(fm, 4, 0, "Nr dowodu:", "NRD", "99999999");
  if (e.has("POZIOM")) e.place(fm, 4, 26, "Poziom cen:", "POZIOM", "9");
  // Worked out once before reading, so the labels of the first account pair follow the S_Z the
  // form opened with and do not change as it is typed over.
  const bool sz = value("S_Z") == "S" || value("S_Z") == "Z";
  const std::string a16(16, 'X');
  e.place(fm, 5, 0, sz ? "Brutto  Wn:" : "Netto   Wn:", "WN", a16);
  e.place(fm, 5, 40, sz ? "Brutto  Ma:" : "Netto   Ma:", "MA", a16);
  e.place(fm, 6, 0, "Netto   Wn:", "N_WN", a16);
  e.place(fm, 6, 40, "Netto   Ma:", "N_MA", a16);
  e.place(fm, 7, 0, "VAT     Wn:", "V_WN", a16);
  e.place(fm, 7, 40, "VAT     Ma:", "V_MA", a16);
  e.place(fm, 8, 0, "Rolnik  Wn:", "N_RR_WN", a16);
  e.place(fm, 8, 40, "Rolnik  Ma:", "N_RR_MA", a16);
  e.place(fm, 9, 0, "Opiekun :", "KOMU", std::string(8, '!'));
  e.place(fm, 9, 26, "Grupa   :", "GRUPA", std::string(8, '!'));
  e.place(fm, 9, 52, "Banki   :", "BANK", std::string(8, '9'));
  fm.read();
  t_.setColors(colors);
  return !fm.abandoned();
}

// What a saved kind's keywords decide: a kind read from files is never
// reconciled, a consignment or margin sale kind proposes the consignment
// warehouse.
void keywordRules(shell::Session& s, store::EditFields& f) {
  // Runs inside the save on the fields about to be written, so its settings override what the
  // operator typed in UZGODNIC and MAG.
  const store::KindKeywords kw(f.text(slow::OPIS));
  if (kw.has(store::Keyword::kDysk) || kw.has(store::Keyword::kDisk))
    f.set(slow::UZGODNIC, Value("N"));
  if (rt::trimAll(f.text(slow::S_Z)) == "S" &&
      (kw.has(store::Keyword::kKomis) || kw.has(store::Keyword::kVatMarza))) {
    const std::string komis = s.vars()[shell::J_MAG_KOMI];
    // Only the first character of the parameter is a warehouse code. When the parameter is empty
    // or starts with a blank, MAG keeps the entered value.
    if (!komis.empty() && komis[0] != ' ') f.set(slow::MAG, Value(komis.substr(0, 1)));
  }
}

void Editor::edit() {
  if (a_.eof()) return;
  master::RecordForm e(s_, a_);
  if (!form(e, false)) return;
  const rt::Status st =
      e.save(store::kEditWait, [this](store::EditFields& f) { keywordRules(s_, f); });
  if (!st.ok()) store::showEditFailure(s_, st);
}

// Asks for the code, then opens the form blank or filled from the current kind, saves, and moves
// the list to the new record. Each way out after the form returns to the record the operator
// started from.
void Editor::add(bool copy) {
  // Taken before the code is looked up, since later steps move the record position: `from` tells
  // whether there is a kind to copy and `here` is the way back.
  const Kind from = a_.eof() ? Kind() : readKind(a_);
  const uint32_t here = a_.recno();
  // The code first: a reserved one is refused, one that exists is shown.
  Value code(std::string(3, ' '));
  {
    // Only row 0 is borrowed for the question, and it is restored before the Esc test so that both
    // outcomes leave the pane as it was.
    const k::Region saved = t_.screen().save(0, 0, 0, 79);
    t_.screen().clear(0, 0, 0, 79, t_.colors().standard);
    rt::ui::Form fc(t_);
    fc.sayGet(0, 0, "Rodzaj dowodu   :", code, "!!!");
    fc.read();
    t_.screen().restore(saved);
    if (fc.abandoned()) return;
  }
  const std::string rd = kindCode(code.text());
  if (rt::trimAll(rd).empty()) return;
  if (reservedCode(rd)) {
    say(rt::trimRight(rd) + " zarezerwowane dla innych celow", 2);
    return;
  }
  // No second kind with the same code is made; the list moves to the one that exists and the form
  // is not opened.
  if (auto existing = findKind(s_, rd)) {
    (void)a_.goTo(existing->recno);
    if (br_) (void)br_->follow();
    return;
  }
  master::RecordForm e(s_, a_, true);
  for (const char* f : kAllFields)
    if (e.has(f)) e.take(f);
  auto preset = [&e](std::string_view n, const Value& v) {
    // Both values are set because the form works on one while the check of the description below
    // reads the other; a field the cursor never visits must agree in both.
    if (master::RecordForm::Field* f = e.find(n)) f->work = f->left = v;
  };
  preset("RD", Value(rd));
  // The copied values are read from the current row, so the area has to stand on the source record
  // again first.
  if (copy && from.known()) {
    (void)a_.goTo(here);
    for (const char* f : kAllFields) {
      const std::string_view n(f);
      // The code was just typed and the number must not carry over: a copy of a kind at number 250
      // starts from 0, set after the loop.
      if (n == "RD" || n == "NRD" || !e.has(n)) continue;
      auto v = a_.get(n);
      if (v.ok()) preset(n, *v);
    }
  }
  preset("NRD", Value(0.0));
  if (!form(e, false)) {
    (void)a_.goTo(here);
    return;
  }
  // A kind without a description is dropped quietly, as if the form had been left with Esc.
  const master::RecordForm::Field* opis = e.find("OPIS");
  if (!opis || rt::trimAll(opis->left.isText() ? opis->left.text() : "").empty()) {
    (void)a_.goTo(here);
    return;
  }
  const rt::Status st =
      e.save(store::kEditWait, [this](store::EditFields& f) { keywordRules(s_, f); });
  if (!st.ok()) {
    store::showEditFailure(s_, st);
    (void)a_.goTo(here);
    return;
  }
  // The record is looked up by its code to place the area on it, and only then can the browser
  // follow.
  if (auto k = findKind(s_, rd)) (void)a_.goTo(k->recno);
  if (br_) (void)br_->follow();
}

// The question defaults to "N", so a stray Enter deletes nothing. A failed write is reported and
// leaves the position alone.
void Editor::remove() {
  if (a_.eof()) return;
  if (!shell::OKNO(s_, "CHCESZ  SKASOWAC  POZYCJE  ?", "N")) return;
  store::Edit e(s_);
  e.record(a_, a_.recno()).remove();
  const rt::Status st = e.write();
  if (!st.ok()) return store::showEditFailure(s_, st, "nie skasowana");
  (void)a_.skip(0);
  // Deleting the last row can leave the area past the end, so the list restarts from the top; with
  // an empty table it stays at the end.
  if (a_.eof()) (void)a_.goTop();
}

void Editor::reconcile() {
  Value mark(std::string(" "));
  {
    const k::Region saved = t_.screen().save(12, 0, 12, 79);
    rt::ui::Form f(t_);
    f.sayGet(12, 0, "Uzgodnic [+/-]:", mark, "X");
    f.read();
    t_.screen().restore(saved);
    if (f.abandoned()) return;
  }
  const std::string m = mark.text();
  // Only the two signs act: "+" writes "T" and "-" writes "N" to every kind. Anything else, a
  // blank included, leaves the table untouched.
  if (m != "+" && m != "-") return;
  const Value to(m == "+" ? "T" : "N");
  // Every kind at once: all locks first, so the marks never end half set.
  store::Edit e(s_);
  // The loop walks the whole area to gather the records, so the operator's place is noted first
  // and restored before a failure is shown.
  const uint32_t here = a_.recno();
  for (rt::Status st = a_.goTop(); st.ok() && !a_.eof(); st = a_.skip(1))
    e.record(a_, a_.recno()).set(slow::UZGODNIC, to);
  const rt::Status st = e.write();
  (void)a_.goTo(here);
  if (!st.ok()) store::showEditFailure(s_, st);
}

// The header and footer texts a kind's description names ("FV_NAG.TXT",
// "FV_STOPA.TXT"): the file name is made from the code through the
// whitelist, so it stays a plain name in the working directory.
void Editor::texts() {
  if (a_.eof()) return;
  const Kind kd = readKind(a_);
  // Two letters of the code make the name, so "FV" gives "FV_NAG.TXT". The editor opens only if
  // the description contains that name in the same letter case.
  const std::string xx = safeName(rt::trimRight(kd.RD).substr(0, 2), 2);
  for (const char* tail : {"_NAG.TXT", "_STOPA.TXT"}) {
    const std::string name = xx + tail;
    if (kd.OPIS.find(name) != std::string::npos) (void)shell::MEDIT(s_, name);
  }
}

// Sets up the list over the work area, ties the keys to the actions and loops until the operator
// leaves. Returns false without touching the screen when the table is not in use.
bool Editor::run() {
  if (!a_.used()) return false;
  // Remembered so that the caller gets its own work area back as the selected one at the end.
  const int before = s_.areas().selected();
  (void)s_.areas().select(store::kSlowArea);
  if (a_.orderCount() > 0) (void)a_.setOrder(1);
  k::Screen& sc = t_.screen();
  const k::Region saved = sc.saveAll();
  sc.clearAll(t_.colors().standard);
  rt::ui::WorkAreaSource src(a_);
  rt::ui::BrowseOptions o;
  o.top = kTop;
  o.left = 0;
  o.bottom = kBottom;
  o.right = 79;
  o.row_bar = true;
  rt::ui::Browser br(src, o);
  br_ = &br;
  // Builds a column reader that fetches the field from the current record each time it is called.
  // The name is held as a view, so it must refer to text that outlives the browser.
  auto text = [this](std::string_view f, size_t w) {
    return [this, f, w]() -> rt::Result<Value> {
      return Value(rt::padRight(rt::table::text(a_, f), w));
    };
  };
  br.addColumn({"Rd", text(slow::RD, 3)});
  br.addColumn({"Opis", text(slow::OPIS, 45)});
  br.addColumn({"RPMK", text(slow::R_P, 4)});
  br.addColumn({"SZD", text(slow::S_Z, 3)});
  br.addColumn({"CUV", text(slow::CUV, 3)});
  br.addColumn({"ODPF", text(slow::KTO, 4)});
  br.addColumn({"Nr dowodu", [this]() -> rt::Result<Value> {
                  return Value(rt::strNum(store::get(a_, slow::NRD), 9, 0));
                }});
  br.setBackdrop([this](k::Screen&) { drawRecord(); });
  br.setFrame([this](k::Screen& scr) {
    scr.put(kTitleRow, 0, rt::padRight("    PARAMETRYZACJA DOWODOW", 80), t_.colors().standard);
    scr.put(24, 0, kFooter, t_.colors().standard);
  });
  (void)a_.goTop();
  (void)br.refreshAll();
  shell::KeyTable keys([this](int n) { return master::PRAWA(s_, n); });
  // Each action may draw over the pane or change records, so the list is refreshed afterwards even
  // if the operator cancelled. The action is copied into the wrapper, while the browser is held by
  // reference and must outlive the key table's use.
  auto redraw = [&br](std::function<void()> fn) {
    return [&br, fn] {
      fn();
      (void)br.refreshAll();
    };
  };
  keys.on(k::K_F4, redraw([this] { edit(); }));
  keys.on(k::K_F5, redraw([this] { add(false); }));
  keys.on(k::altF(5), redraw([this] { add(true); }));
  keys.on(k::K_F8, redraw([this] { remove(); }));
  keys.on(k::altF(4), redraw([this] { reconcile(); }));
  keys.routine(k::K_F9, "DRUK_RD");
  keys.on(k::K_F12, redraw([this] { texts(); }));
  shell::RegisterLoop loop(s_, br, keys);
  // An action may leave another area selected, so this one is selected again ahead of the next
  // key.
  loop.before_key = [this](int) { (void)s_.areas().select(store::kSlowArea); };
  // A letter jumps to the first kind beginning with it.
  loop.typed = [this, &br](int key) {
    // Accepts A to Z and a to z, shutting out the few characters that lie between "Z" and "a" in
    // ASCII. The letter is raised to upper case before the search.
    if (key < 'A' || key > 'z' || (key > 'Z' && key < 'a')) return false;
    const std::string letter(1, static_cast<char>(rt::upperAscii(std::string(1, char(key)))[0]));
    // A search that finds nothing moves the position, so the old record is restored and the list
    // stays where it was.
    const uint32_t here = a_.recno();
    if (a_.seek(Value(letter), true).ok() && !a_.eof())
      (void)br.follow();
    else
      (void)a_.goTo(here);
    return true;
  };
  (void)loop.run();
  // Cleared before the local browser goes out of scope, so no dangling pointer remains in the
  // editor.
  br_ = nullptr;
  sc.restore(saved);
  (void)s_.areas().select(before);
  return true;
}

}  // namespace

bool DBU_RD(shell::Session& s) { return Editor(s).run(); }

}  // namespace documents
