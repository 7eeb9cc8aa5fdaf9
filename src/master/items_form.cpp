// The item form: one builder lays out every field of rows 0-13 for showing
// the highlighted item and for editing or adding one, so the two never
// drift apart. Values are edited in a draft; only the fields the operator
// changed are written, under the record's lock, so that what another
// station changed meanwhile in other fields stays.
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "master/items.h"
#include "master/items_internal.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/store_hooks.h"

namespace master::items {

namespace {

namespace k = rt::term;
using shell::NEWROUND;

enum class Stage { kShow, kKey, kRest };

bool ownWarehouse(Session& s, std::string_view mag) {
  const std::string mine = rt::trimAll(s.vars()[shell::M_NR_MAG]);
  return mine.empty() || (mag.size() == 1 && mine.find(mag[0]) != std::string::npos);
}

std::string bang(int n) { return std::string(static_cast<size_t>(std::max(n, 1)), '!'); }

class ItemForm {
 public:
  ItemForm(Session& s, FormMode mode, bool prices)
      : s_(s), t_(s.term()), a_(area(s)), mode_(mode), prices_(prices) {}

  bool run();

 private:
  Value& d(const std::string& name) { return draft_[name]; }
  double n(const std::string& name) { return d(name).num(); }
  std::string str(const std::string& name) {
    return d(name).isText() ? d(name).text() : std::string();
  }
  bool right(int r) const { return master::PRAWA(s_, r); }

  void load(bool blank);
  void build(rt::ui::Form& f);
  void field(rt::ui::Form& f, int row, int col, std::string_view label, const std::string& name,
             std::string picture, std::function<bool()> editable = {},
             std::function<bool(Value&)> valid = {});
  void drawStatic();
  void lastReceipt();
  bool filled(const Value& x, const std::string& name, std::string_view message);
  bool complete();

  double rate() { return vatRate(str("PODATEK0")); }
  double base() { return shell::MOJMAX(s_, n("CENA0"), n("CENA_PZ")); }
  void margins();
  void level(const PriceLevel& p, int lvl);
  bool fits(const std::string& name, double v);
  bool fitsLevel(const PriceLevel& p, int lvl);
  bool priced(Value& x, const std::string& name, const PriceLevel& p, int lvl);
  bool storable();

  bool keyStage();
  bool write();
  bool formOwns(const std::string& name) const;
  void grossFollows(store::EditFields& f);
  void describe(store::Edit::Part& p, bool adding);
  bool keyChanged();
  bool giveBarcode();
  void afterWrite();

  Session& s_;
  k::Terminal& t_;
  WorkArea& a_;
  FormMode mode_;
  bool prices_;
  Stage stage_ = Stage::kShow;
  std::map<std::string, Value> draft_, original_;
  std::set<std::string> fields_;                 // the table's fields the form holds
  std::map<std::string, std::string> pictures_;  // of the number fields
  std::map<std::string, Value> entered_;         // a field's value when entered
  uint32_t recno_ = 0;
  double margin_left_ = 0;  // the margin when its field was entered
  // The site lists items by group: an item needs one.
  bool group_ordered_ = false;
  rt::ui::Form* form_ = nullptr;
};

void ItemForm::load(bool blank) {
  for (int i = 0; i < a_.fieldCount(); ++i) {
    const rt::table::FieldDef& fd = a_.field(i);
    const std::string name(fd.name);
    Value v;
    if (!blank && !a_.eof()) {
      auto r = a_.get(i);
      if (r.ok()) v = *r;
    }
    if (v.isNil() || blank) v = blankValue(fd);
    draft_[name] = v;
    fields_.insert(name);
  }
  original_ = draft_;
  recno_ = a_.eof() ? 0 : a_.recno();
  d("#VAT") = Value(NEWROUND(n("CENA2") - n("CENA"), 2));
  d("#VAT2") = Value(NEWROUND(n("CENA2M") - n("CENAM"), 2));
  margins();
}

void ItemForm::margins() {
  const double b = base();
  const double m = marginOf(n("CENA"), b);
  // A margin beyond what its field can show (a zero cost base, no price
  // yet) would hold the cursor in the field for ever.
  d("#MARZA") = Value(m >= -99.9 && m <= 999.9 ? m : 0.0);
  auto row = [](double v) {
    return v > -10 && v < 100 ? rt::transform(Value(v), "99.9") : std::string(4, ' ');
  };
  d("#M1") = Value(prices_ ? row(m) : std::string(4, ' '));
  d("#M2") = Value(prices_ ? row(marginOf(n("CENAM"), b)) : std::string(4, ' '));
}

void ItemForm::level(const PriceLevel& p, int lvl) {
  d(lvl == 1 ? "CENA" : "CENAM") = Value(p.net);
  d(lvl == 1 ? "CENA2" : "CENA2M") = Value(p.gross);
  d(lvl == 1 ? "#VAT" : "#VAT2") = Value(p.vat);
  margins();
  if (form_) form_->display();
}

// A number its field cannot show would come back from the screen as stars,
// which the form cannot read: the cursor would stay in the field for ever.
// So the operator hears what the field holds, and the value stays out.
bool ItemForm::fits(const std::string& name, double v) {
  auto p = pictures_.find(name);
  if (p == pictures_.end()) return true;
  if (rt::transform(Value(v), p->second).find('*') == std::string::npos) return true;
  // The largest value is the mask's digits without its function and blanks.
  const std::string& pic = p->second;
  std::string most;
  for (char c : pic.starts_with("@") ? pic.substr(pic.find(' ') + 1) : pic)
    if (c == '9' || c == '.') most += c;
  store::showMessage(s_, "Cena za duza - najwyzej " + most, 2);
  return false;
}

bool ItemForm::fitsLevel(const PriceLevel& p, int lvl) {
  return fits(lvl == 1 ? "CENA" : "CENAM", p.net) && fits(lvl == 1 ? "#VAT" : "#VAT2", p.vat) &&
         fits(lvl == 1 ? "CENA2" : "CENA2M", p.gross);
}

// A typed price whose level does not fit is refused: the field gets back
// the value it had when entered, for the operator to correct.
bool ItemForm::priced(Value& x, const std::string& name, const PriceLevel& p, int lvl) {
  // The cleared field of a price too large is left only with a new price.
  auto was = entered_.find(name);
  if (was != entered_.end() && was->second.isNum() && x.num() == 0 &&
      !fits(name, was->second.num()))
    return false;
  if (!fitsLevel(p, lvl)) {
    x = entered_.count(name) ? entered_[name] : original_[name];
    d(name) = x;
    return false;
  }
  level(p, lvl);
  return true;
}

// What the table field cannot hold is never written.
bool ItemForm::storable() {
  for (const std::string& name : fields_) {
    const int i = a_.fieldIndex(name);
    const Value& v = draft_[name];
    if (i < 0 || !v.isNum() || a_.field(i).type != rt::Type::kNum) continue;
    const rt::table::FieldDef& fd = a_.field(i);
    if (rt::strNum(v.num(), fd.len, fd.dec).find('*') == std::string::npos) continue;
    store::showMessage(s_, "Za duza wartosc w polu " + name, 3);
    return false;
  }
  return true;
}

void ItemForm::field(rt::ui::Form& f, int row, int col, std::string_view label,
                     const std::string& name, std::string picture, std::function<bool()> editable,
                     std::function<bool(Value&)> valid) {
  if (name.front() != '#' && !fields_.count(name)) return;
  if (!label.empty()) {
    f.say(row, col, label);
    // Labels ending in a blank or a sign run straight into their value.
    const char last = label.back();
    col += static_cast<int>(label.size()) + (last == ' ' || last == '+' || last == '-' ? 0 : 1);
  }
  rt::ui::Field& fl = f.get(row, col,
                            rt::ui::Binding{[this, name] { return draft_[name]; },
                                            [this, name](const Value& v) { draft_[name] = v; }},
                            picture);
  const Stage* stage = &stage_;
  const bool key = name == "MAG" || name == "INDEKS";
  if (picture.find('9') != std::string::npos) pictures_[name] = picture;
  fl.when([this, stage, key, editable, name] {
    if (*stage == Stage::kShow) return false;
    if ((*stage == Stage::kKey) != key) return false;
    if (!editable || !editable()) return false;
    entered_[name] = draft_[name];
    // A value stored too large for the screen is said on entering, and the
    // field starts from zero for the new value: stars cannot be read back.
    if (draft_[name].isNum() && !fits(name, draft_[name].num())) draft_[name] = Value(0.0);
    return true;
  });
  if (valid) fl.valid(std::move(valid));
}

void ItemForm::build(rt::ui::Form& f) {
  shell::Vars& v = s_.vars();
  const bool i3 = rt::beginsEq(v[shell::J_I3], "3");
  const std::string qty = i3 ? "99 999 999.999" : "999 999 999.99";
  const bool edit_rest = right(7) || right(8);
  const bool r11 = right(11);
  auto rest = [edit_rest] { return edit_rest; };
  auto with = [edit_rest](bool r) { return [r, edit_rest] { return edit_rest && r; }; };

  // The key: editable while empty or while the item has not moved.
  const bool key_free =
      mode_ != FormMode::kEdit || rt::trimAll(str("MAG") + str("INDEKS")).empty() || !moved(a_);
  field(
      f, 0, 0, "Magazyn           :", "MAG", "!", [key_free] { return key_free; },
      [](Value& x) {
        const std::string m = x.isText() ? x.text() : "";
        return m.empty() || (m != " " && m != "0");
      });
  field(f, 0, 33, "Indeks :", "INDEKS", bang(width(a_, "INDEKS")), [key_free] { return key_free; });

  const bool export_names = rt::upperAscii(v[shell::J_NAZWA]).find("EXPORT") != std::string::npos;
  const int wn = width(a_, "NAZWA");
  field(f, 1, 0, "Nazwa             :", "NAZWA",
        std::string(static_cast<size_t>(wn), export_names ? 'X' : '!'), rest);
  if (has(a_, "NAZWA1")) {
    const int w1 = width(a_, "NAZWA1");
    field(f, 2, 20, "", "NAZWA1", "@S30 " + bang(w1), rest);
  }
  auto unit = [this](Value& x) { return filled(x, "JM", "Podaj jednostkę miary"); };
  if (has(a_, "SWW") && rt::upperAscii(v[shell::M_DRUKARKA]).find("SWW") != std::string::npos) {
    field(f, 3, 0, "JM", "JM", bang(width(a_, "JM")), rest, unit);
    field(f, 3, 7, "sww", "SWW", bang(width(a_, "SWW")), rest);
  } else {
    field(f, 3, 0, "Jednostka miary", "JM", bang(width(a_, "JM")), rest, unit);
  }
  field(f, 3, 20, "PKWiU:", "PKWIU", bang(width(a_, "PKWIU")), rest);
  if (prices_) {
    const int wv = width(a_, "PODATEK0");
    field(f, 3, 44, "VAT", "PODATEK0", bang(wv), with(r11), [this, wv](Value& x) {
      const std::string c = checkVat(s_, x.isText() ? x.text() : "", wv);
      if (c.empty()) return false;
      const double r = vatRate(c);
      const PriceLevel p1 = fromNet(n("CENA"), r), p2 = fromNet(n("CENAM"), r);
      const Value was = entered_.count("PODATEK0") ? entered_["PODATEK0"] : original_["PODATEK0"];
      // A rate left as it was recomputes nothing, so a price stored too
      // large waits for its own field.
      if (was.isText() && rt::exactEq(was.text(), c)) {
        x = Value(c);
        return true;
      }
      if (!fitsLevel(p1, 1) || !fitsLevel(p2, 2)) {
        x = was;
        d("PODATEK0") = x;
        return false;
      }
      x = Value(c);
      d("PODATEK0") = x;
      level(p1, 1);
      level(p2, 2);
      return true;
    });
    const bool odch = rt::beginsEq(v[shell::J_ODCH], "T");
    const bool cena0_free = num(a_, "ILOSC") == 0 && (!odch || !moved(a_));
    // The price follows its colon directly: with a blank it would reach
    // the group's label.
    if (has(a_, "CENA0")) f.say(4, 0, odch ? "Cena ewidencyjna  :" : "Cena sredniowazona:");
    field(f, 4, 19, "", "CENA0", odch ? "9999 999.99" : "9999 999.9999",
          with(cena0_free || mode_ != FormMode::kEdit), [this](Value&) {
            margins();
            if (form_) form_->display();
            return true;
          });
    field(f, 4, 33, "Gr", "T_W_O_K", bang(width(a_, "T_W_O_K")), rest, [this](Value& x) {
      // The group leads the key of the group order: kept left-aligned.
      x = Value(rt::padRight(rt::trimAll(x.isText() ? x.text() : ""),
                             static_cast<size_t>(width(a_, "T_W_O_K"))));
      d("T_W_O_K") = x;
      return !group_ordered_ || filled(x, "T_W_O_K", "Podaj grupę towaru");
    });
    field(f, 5, 0, "Cena zakupu (PZ)  :", "CENA_PZ", "9999 999.9999", with(r11), [this](Value&) {
      margins();
      if (form_) form_->display();
      return true;
    });
    auto enter_margin = [this, r11, edit_rest] {
      margin_left_ = n("#MARZA");
      return edit_rest && r11;
    };
    field(f, 5, 36, "Marza % ", "#MARZA", "999.9", enter_margin, [this](Value& x) {
      if (NEWROUND(x.num(), 1) != NEWROUND(margin_left_, 1))
        return priced(x, "#MARZA", fromMargin(x.num(), base(), rate()), 1);
      return true;
    });
  }
  if (rt::beginsEq(v[shell::J_ATEST], "T")) field(f, 6, 0, "Atest:", "ATEST", bang(23), rest);
  field(f, 6, 36, "W opak.", "OP", "999.99", with(r11));
  if (has(a_, "WAGA")) field(f, 7, 0, "Waga :", "WAGA", "9999.999", rest);

  const bool r7_11 = right(7) && r11;
  const bool net_free = r7_11 && !rt::beginsEq(v[shell::J_PZ], "T");
  field(f, 10, 0, "", "#M1", "XXXX");
  field(f, 10, 5, "", "CENA", "999 999.99", with(net_free),
        [this](Value& x) { return priced(x, "CENA", fromNet(x.num(), rate()), 1); });
  field(f, 10, 21, "", "#VAT", "999 999.99");
  field(f, 10, 38, "", "CENA2", "999 999.99", with(r7_11),
        [this](Value& x) { return priced(x, "CENA2", fromGross(x.num(), rate()), 1); });
  if (v[shell::J_POZIOM] > 1) {
    field(f, 11, 0, "", "#M2", "XXXX");
    field(f, 11, 5, "", "CENAM", "999 999.99", with(r7_11),
          [this](Value& x) { return priced(x, "CENAM", fromNet(x.num(), rate()), 2); });
    field(f, 11, 21, "", "#VAT2", "999 999.99");
    field(f, 11, 38, "", "CENA2M", "999 999.99", with(r7_11),
          [this](Value& x) { return priced(x, "CENA2M", fromGross(x.num(), rate()), 2); });
  }
  if (has(a_, "CENA3")) field(f, 3, 53, "Cena3     : ", "CENA3", "999999.99", with(r7_11));
  if (shell::marker(s_, shell::Marker::kCenaUz) && (right(6) || right(9) || right(1)))
    field(f, 12, 33, "CenaUZ", "CENA_UZ", "9999999.99", with(right(6)));

  field(f, 0, 53, "BO roku   :  ", "N_BO_I", qty);
  field(f, 1, 53, "Przyjeto  : +", "N_P_I", qty);
  field(f, 2, 52, " Wydano    : -", "N_R_I", qty);
  field(f, 4, 53, "BO okresu :  ", "B_BO_I", qty);
  field(f, 5, 53, "Przyjeto  : +", "B_P_I", qty);
  field(f, 6, 52, " Wydano    : -", "B_R_I", qty);
  field(f, 8, 53, "Na stanie :  ", "ILOSC", qty);
  field(f, 10, 53, "Dostawca  :", "ODB", bang(width(a_, "ODB")), with(right(8)));
  if (has(a_, "KOD13")) {
    const int wk = width(a_, "KOD13");
    field(f, 11, 53, "Kod13     : ", "KOD13", (wk > 15 ? "@S15 " : "") + bang(wk));
  }
  if (rt::beginsEq(v[shell::J_MIN_MAX], "T")) {
    field(f, 12, 53, "", "PMIN", "@Z 999 999", rest);
    field(f, 12, 61, "", "PMAX", "@Z 999 999", rest);
    field(f, 12, 69, "", "PZAM", "@Z 999 999", rest);
  } else if (has(a_, "KOD13DISP")) {
    const int wk = width(a_, "KOD13DISP");
    field(f, 12, 53, "Kod13DISP : ", "KOD13DISP", (wk > 15 ? "@S15 " : "") + bang(wk), rest);
  }
  field(f, 13, 53, "Rabat_SD  : ", "RABAT_SD", "@Z 999.99", rest,
        [this](Value& x) { return x.num() == 0 || x.num() < n("CENA2"); });
}

// A new item must have the value; an item that had it may not lose it, but
// an old one stored without it is not held up by the rule.
bool ItemForm::filled(const Value& x, const std::string& name, std::string_view message) {
  if (!rt::trimAll(x.isText() ? x.text() : "").empty()) return true;
  if (mode_ != FormMode::kAdd && rt::trimAll(original_[name].text()).empty()) return true;
  store::showMessage(s_, pl(message), 2);
  return false;
}

// The checks of the fields again, for those PgDn passed over.
bool ItemForm::complete() {
  if (!right(7) && !right(8)) return true;
  if (fields_.count("JM") && !filled(d("JM"), "JM", "Podaj jednostkę miary")) return false;
  if (prices_ && group_ordered_ && fields_.count("T_W_O_K") &&
      !filled(d("T_W_O_K"), "T_W_O_K", "Podaj grupę towaru"))
    return false;
  return true;
}

void ItemForm::drawStatic() {
  k::Screen& sc = t_.screen();
  const k::Attr a = t_.colors().standard;
  sc.clear(0, 0, 13, 79, a);
  sc.put(7, 0, pl("──────────────────┬──────────────┬─────────────────"), a);
  sc.put(8, 0, pl(" %   Cena netto   │         VAT  │   Cena brutto   "), a);
  sc.put(9, 0, pl("──────────────────┼──────────────┼─────────────────"), a);
  lastReceipt();
}

void ItemForm::lastReceipt() {
  if (!has(a_, "DATA_PZ") || !has(a_, "RD_PZ")) return;
  if (d("DATA_PZ").date().empty() && rt::trimAll(str("RD_PZ")).empty()) return;
  const bool i3 = rt::beginsEq(s_.vars()[shell::J_I3], "3");
  std::string line = str("S_Z_PZ") + " " + d("DATA_PZ").date().dtoc() + " " + str("RD_PZ") + "-" +
                     str("NRD_PZ") + " " +
                     rt::transform(d("ILOSC_PZ"), i3 ? "9999999.999" : "99999999.99");
  if (has(a_, "ILOSC_SD"))
    line += " " + rt::transform(d("ILOSC_SD"), i3 ? "9999999.999" : "99999999.99") + " SD";
  t_.screen().put(13, 0, line.substr(0, 52), t_.colors().standard);
}

bool ItemForm::keyStage() {
  rt::ui::Form f(t_);
  form_ = &f;
  build(f);
  stage_ = Stage::kKey;
  const std::string mag0 = str("MAG"), ind0 = str("INDEKS");
  (void)f.read();
  form_ = nullptr;
  if (f.abandoned()) return false;
  d("INDEKS") = Value(rt::padRight(rt::trimLeft(str("INDEKS")), width(a_, "INDEKS")));
  const std::string mag = str("MAG"), indeks = str("INDEKS");
  if (mode_ == FormMode::kEdit) {
    if (mag == mag0 && indeks == ind0) return true;
    if (rt::trimAll(mag).empty() || rt::trimAll(indeks).empty() ||
        findKey(s_, mag, indeks, recno_)) {
      t_.bell();
      store::showMessage(s_, "MASZ JUZ TAKI INDEKS", 1);
      d("MAG") = Value(mag0);
      d("INDEKS") = Value(ind0);
    }
    return true;
  }
  if (rt::trimAll(mag).empty() || rt::trimAll(indeks).empty()) return false;
  if (const uint32_t rec = findKey(s_, mag, indeks)) {
    (void)a_.goTo(rec);
    return false;
  }
  return true;
}

// The movement counters belong to posting, never to this form.
bool ItemForm::formOwns(const std::string& name) const {
  static const std::set<std::string> kMovement = {"ILOSC",    "N_BO_I",   "N_P_I",   "N_R_I",
                                                  "B_BO_I",   "B_P_I",    "B_R_I",   "REZERWA",
                                                  "REZERWA0", "REZERWA9", "B_R_I_SD"};
  return !kMovement.count(name);
}

// Gross prices follow the stored net price and rate when either was
// changed on another station while this form was open.
void ItemForm::grossFollows(store::EditFields& f) {
  const auto moved = [&](const char* name) {
    return f.has(name) && !store::sameStored(f.stored(name), original_[name]);
  };
  const bool rate_moved = moved("PODATEK0");
  const double r = vatRate(f.text("PODATEK0"));
  for (auto [net, gross] : {std::pair{"CENA", "CENA2"}, std::pair{"CENAM", "CENA2M"}}) {
    if (!f.has(net) || !f.has(gross)) continue;
    if (rate_moved || moved(net) || moved(gross)) f.set(gross, Value(fromNet(f.num(net), r).gross));
  }
}

void ItemForm::describe(store::Edit::Part& p, bool adding) {
  const bool name_locked =
      !adding && !right(1) && !original_["NAZWA"].text().empty() &&
      std::string_view("*+-^#@").find(original_["NAZWA"].text()[0]) != std::string_view::npos;
  for (const std::string& name : fields_) {
    if (name == "NAZWA" && name_locked) continue;
    if (!adding && !formOwns(name)) continue;
    if (name == "CENA2" || name == "CENA2M")
      p.derived(name, original_[name], draft_[name]);
    else
      p.change(name, original_[name], draft_[name]);
  }
  if (!adding) p.derive([this](store::EditFields& f) { grossFollows(f); });
  if (!adding && keyChanged() && has(a_, "OFERTA")) p.set("OFERTA", Value("."));
  if (has(a_, "DATA_INI"))
    p.derive([this](store::EditFields& f) {
      if (f.get("DATA_INI").isDate() && f.get("DATA_INI").date().empty())
        f.set("DATA_INI", Value(s_.today()));
    });
}

bool ItemForm::keyChanged() {
  return str("MAG") != original_["MAG"].text() || str("INDEKS") != original_["INDEKS"].text();
}

// Every item gets a bar code of its own once it has its key; the lock is
// taken only when the form holds none.
bool ItemForm::giveBarcode() {
  if (!has(a_, "KOD13") || !rt::trimAll(str("KOD13")).empty()) return true;
  store::Edit e(s_);
  e.record(a_, recno_).derive([this](store::EditFields& f) {
    if (!rt::trimAll(f.text("KOD13")).empty()) return;
    const std::string code = freeBarcode(s_);
    if (!code.empty()) f.set("KOD13", Value(code));
  });
  const rt::Status st = e.write();
  if (!st.ok()) store::showEditFailure(s_, st);
  return st.ok();
}

bool ItemForm::write() {
  (void)s_.areas().select(kAsArea);
  if (!storable()) return false;
  const std::string mag = str("MAG");
  if (!ownWarehouse(s_, mag)) {
    store::showMessage(s_, "To nie jest twoj magazyn", 2);
    return false;
  }
  if (mode_ == FormMode::kEdit) {
    const bool key_changed = keyChanged();
    store::Edit e(s_);
    auto& p = e.record(a_, recno_);
    describe(p, false);
    // The key may have been taken while the form was open.
    bool key_taken = false;
    p.check([&](store::EditFields&) {
      key_taken = key_changed && findKey(s_, str("MAG"), str("INDEKS"), recno_) != 0;
      return key_taken ? rt::Status::Invalid("MASZ JUZ TAKI INDEKS") : rt::Status::Ok();
    });
    const rt::Status st = e.write();
    if (key_taken) {
      t_.bell();
      store::showMessage(s_, "MASZ JUZ TAKI INDEKS", 1);
      d("MAG") = original_["MAG"];
      d("INDEKS") = original_["INDEKS"];
      return false;
    }
    if (!st.ok()) {
      store::showEditFailure(s_, st);
      // What the other station wrote is offered; the form stays.
      for (const auto& [name, v] : e.offered()) original_[name] = draft_[name] = v;
      return false;
    }
    if (!e.changedElsewhere().empty())
      store::showMessage(s_, store::keptMessage(e.changedElsewhere()), 3);
    return giveBarcode();
  }
  store::Edit e(s_, 15);
  auto& p = e.append(a_);
  describe(p, true);
  const rt::Status st = e.write();
  if (!st.ok()) {
    store::showEditFailure(s_, st);
    return false;
  }
  recno_ = p.recno();
  // Another station may have added the same key since it was checked.
  if (withdrawnAsDouble(s_, str("MAG"), str("INDEKS"), recno_)) return false;
  const bool coded = giveBarcode();
  (void)a_.goTo(recno_);
  return coded;
}

void ItemForm::afterWrite() {
  const double b = costBase(s_, a_);
  const double net = num(a_, "CENA");
  if (b > 0 && net > 0 && std::fabs(net - b) / b * 100 > 200)
    store::showMessage(s_, "DZIWNA ROZNICA CEN", 1);
  if (net > 0 && net < b &&
      rt::upperAscii(s_.vars()[shell::J_NAZWA]).find("PROD") == std::string::npos) {
    t_.bell();
    store::showMessage(s_, "TO BEDZIE STRATA", 1);
  }
}

bool ItemForm::run() {
  const rt::term::Colors saved = t_.colors();
  group_ordered_ = findOrders(a_).group != 0;
  load(mode_ == FormMode::kAdd);
  if (mode_ == FormMode::kCopy) {
    // A copy is a new item: it has no key, no movement and no bar code of
    // its own yet (a copied code would be carried by two items).
    for (const char* f : {"MAG", "INDEKS", "KOD13", "KOD13DISP"})
      if (fields_.count(f)) d(f) = Value(std::string(static_cast<size_t>(width(a_, f)), ' '));
    for (const char* f : {"ILOSC", "N_BO_I", "N_P_I", "N_R_I", "B_BO_I", "B_P_I", "B_R_I",
                          "REZERWA", "REZERWA0", "REZERWA9", "B_R_I_SD"})
      if (fields_.count(f)) d(f) = Value(0.0);
    if (fields_.count("DATA_INI")) d("DATA_INI") = Value(s_.today());
    recno_ = 0;
  } else if (mode_ == FormMode::kAdd) {
    if (fields_.count("PODATEK0"))
      d("PODATEK0") = Value(rt::padLeft(rt::trimAll(s_.vars()[shell::J_VAT]),
                                        static_cast<size_t>(width(a_, "PODATEK0"))));
  }
  drawStatic();
  if (mode_ == FormMode::kShow) {
    rt::ui::Form f(t_);
    build(f);
    f.display();
    return false;
  }
  const bool adding = mode_ != FormMode::kEdit;
  if (adding) mode_ = FormMode::kAdd;
  if (!keyStage()) return false;
  if (adding && rt::exactEq(str("MAG"), "U") &&
      rt::exactEq(rt::trimAll(str("INDEKS")), "KOREKTA")) {
    d("NAZWA") = Value(rt::padRight("KOREKTA.TXT", static_cast<size_t>(width(a_, "NAZWA"))));
    d("JM") = Value("---");
    d("PODATEK0") = Value(rt::padLeft("23", static_cast<size_t>(width(a_, "PODATEK0"))));
    const bool ok = write();
    t_.setColors(saved);
    return ok;
  }
  for (;;) {
    rt::ui::Form f(t_);
    form_ = &f;
    drawStatic();
    build(f);
    stage_ = Stage::kRest;
    (void)f.read();
    form_ = nullptr;
    if (f.abandoned()) break;
    if (adding && rt::trimAll(str("NAZWA")).empty()) break;
    if (!complete()) continue;
    if (write()) {
      afterWrite();
      t_.setColors(saved);
      return true;
    }
    // Nothing was written: the form stays for another try or Esc.
    if (adding && findKey(s_, str("MAG"), str("INDEKS"))) break;
  }
  t_.setColors(saved);
  return false;
}

}  // namespace

bool itemForm(Session& s, FormMode mode, bool prices_shown) {
  ItemForm f(s, mode, prices_shown);
  return f.run();
}

}  // namespace master::items
