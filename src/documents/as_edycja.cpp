/*
 * Edits the item and the purchase values of a document line on one form, and stores both when the
 * operator confirms. The free functions at the top hold the price and VAT arithmetic and the
 * checks on a receipt; they keep no state. ItemForm loads its values from the item record and the
 * current line, and its field rules call those functions so that price, margin, VAT and totals
 * stay in step while the operator moves about. Saving goes in a fixed order: refusal, warnings,
 * question, item record, then the line.
 */
#include "documents/as_edycja.h"

#include <algorithm>
#include <cmath>

#include "documents/pricing_session.h"
#include "master/record_form.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/screen.h"
#include "rt/text/glyphs.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using shell::NEWROUND;
using shell::Session;

// The net value is rounded before the rate is applied, so the VAT agrees with the net value shown.
// For 1 x 0.1065 at 23 % the net is 0.11 and the VAT 0.03; from the unrounded value it would be
// 0.02.
double purchaseVat(double qty, double price, double rate) {
  return NEWROUND(NEWROUND(qty * price, 2) * rate / 100, 2);
}

// The dates are tested from the latest back, so the first match wins: 31 December 2010 gives " 6".
// The leading space keeps the rate two characters wide, like the rate field.
std::string farmerRate(rt::Date d) {
  if (d >= rt::Date::fromYmd(2011, 1, 1)) return " 7";
  if (d >= rt::Date::fromYmd(2008, 5, 1)) return " 6";
  return " 5";
}

// Kept to four decimals, as the purchase price field shows: 19.99 less 10 % is 17.991.
double purchaseDiscount(double price, double p) { return stored(price - price * p / 100, 4); }

namespace {

// Without a purchase price there is no margin to show; one beyond what the
// margin field holds is shown at its edge, so that the field can still be
// left (a value the mask cannot show would keep the cursor in it).
double margin(double purchase, double net) {
  if (purchase <= 0) return 0;
  // For a purchase price of 80 and a net price of 100 this gives 25.0; the tiny addend vanishes in
  // the rounding to one decimal.
  const double m = NEWROUND((net - purchase) / (purchase + 1e-6) * 100, 1);
  return std::clamp(m, -99.9, 999.9);
}

}  // namespace

// The margin is returned as given, not worked out again from the rounded net. With a purchase
// price of 0.10 and 33 %, the net is 0.13, which alone would read back as 30 %.
SalePrice fromMargin(double purchase, double m, double rate) {
  SalePrice p;
  p.net = NEWROUND(purchase * (1 + m / 100), 2);
  p.gross = NEWROUND(p.net + p.net * rate / 100, 2);
  p.margin = m;
  return p;
}

SalePrice fromNet(double purchase, double net, double rate) {
  SalePrice p;
  p.net = net;
  p.gross = NEWROUND(net + net * rate / 100, 2);
  p.margin = margin(purchase, net);
  return p;
}

// The gross stays as typed and only the net is derived. At 23 % a gross of 0.03 gives a net of
// 0.02, whose own gross would be 0.02, so recomputing it would change what the operator entered.
SalePrice fromGross(double purchase, double gross, double rate) {
  SalePrice p;
  p.gross = gross;
  p.net = NEWROUND(gross / (1 + rate / 100), 2);
  p.margin = margin(purchase, p.net);
  return p;
}

// A margin of 0 means none was set, and the minimum is then 1 % above the purchase price.
SalePrice minimumPrice(double purchase, double m, double rate, const SalePrice& sale) {
  SalePrice p = m != 0 ? fromMargin(purchase, m, rate)
                       : fromNet(purchase, NEWROUND(purchase * 1.01, 2), rate);
  // The minimum may not exceed the sale price. With a purchase price of 100, a margin of 20 and a
  // sale net of 115, the 120 is cut to 115 and the margin returned is 15.0.
  if (p.net > sale.net) p = fromNet(purchase, sale.net, rate);
  return p;
}

std::optional<std::string> receiptRefusal(const ReceiptValues& v) {
  // An agreed price of 0 means there is none. Paying exactly the agreed price is accepted.
  if (v.CENA_UZ > 0 && v.CENA > v.CENA_UZ)
    return "Cena uzgodniona=" + rt::trimAll(rt::strNum(v.CENA_UZ, 12, 2));
  return std::nullopt;
}

// These notices never block the receipt; the caller shows them and still asks for confirmation.
// More than one can apply at once. A rise from 10 to 11.50 is reported as 15.0 %.
std::vector<Notice> receiptWarnings(const Pricing& pr, const ReceiptValues& v, bool new_item,
                                    std::string_view mag) {
  std::vector<Notice> out;
  if (!new_item && v.last_purchase > 0 && v.CENA > v.last_purchase) {
    const double up = NEWROUND((v.CENA - v.last_purchase) / v.last_purchase * 100, 1);
    out.push_back({"Wzrost ceny zakupu " + rt::trimAll(rt::strNum(v.last_purchase, 14, 4)) +
                       " -> " + rt::trimAll(rt::strNum(v.CENA, 14, 4)) + " (" +
                       rt::trimAll(rt::strNum(up, 8, 1)) + " %)",
                   3});
  }
  // Fires when the gap is larger than the purchase price itself: at 10.00 a sale price of 20.00
  // passes and 20.01 is reported.
  if (v.CENA > 0 && std::fabs(v.CENA_S - v.CENA) > v.CENA) out.push_back({"DZIWNA ROZNICA CEN", 3});
  const Params& p = pr.params();
  // A blank mag counts as neither service nor costs, so the warning about selling too cheaply
  // still applies to it.
  const bool service = rt::beginsEq(mag, rt::trimAll(p.J_MAG_U)) && !rt::trimAll(mag).empty();
  const bool costs = rt::beginsEq(mag, rt::trimAll(p.J_MAG_K)) && !rt::trimAll(mag).empty();
  if (v.CENA_S < v.CENA && !pr.currency() && !service && !costs)
    out.push_back({"TANIO SPRZEDAJESZ !!!", 3});
  return out;
}

namespace {

// The form's state: the item record's fields through the record form, the
// line's purchase values as plain values, and the rules binding them.
class ItemForm {
 public:
  ItemForm(Session& s, rt::table::WorkArea& as, bool new_item, const Pricing& pr)
      : s_(s), as_(as), rf_(s, as, new_item), new_item_(new_item), pr_(pr) {
    // Fields the item table lacks are passed over here; num() and text() then give 0 or an empty
    // string for them and set() does nothing. This has to come first, as the rest of the
    // constructor reads through those helpers.
    for (const char* f :
         {"MAG", "INDEKS", "NAZWA", "JM", "SWW", "PKWIU", "T_W_O_K", "PODATEK0", "CENA0", "CENA_PZ",
          "CENA", "CENA2", "CENA3", "CENAM", "CENA2M", "CENA_UZ", "OP", "WAGA", "ATEST"})
      if (rf_.has(f)) rf_.take(f);
    if (new_item) {
      set("MAG", Value(rt::padRight(s.vars()[shell::M_MAG], 1)));
      set("INDEKS", Value(rt::padRight(s.vars()[shell::M_INDEKS], 8)));
    }
    const rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
    qty_ = Value(rt::table::number(dd, store::field("dd", "ILOSC")));
    price_ = Value(rt::table::number(dd, store::field("dd", "CENA")));
    // A line without a price starts from the item's last purchase price; a new item has none to
    // offer.
    if (price_.num() == 0 && !new_item) price_ = Value(num("CENA_PZ"));
    std::string rate = rt::table::text(dd, store::field("dd", "PODATEK0"));
    if (rt::trimAll(rate).empty()) rate = text("PODATEK0");
    // For a kRolnik document the rate follows from the date alone and replaces both the line's and
    // the item's.
    if (pr.kind().kw.has(store::Keyword::kRolnik)) rate = farmerRate(s.vars()[shell::M_DATA]);
    rate_ = Value(rt::padRight(rate, 2));
    vat_ = Value(rt::table::number(dd, store::field("dd", "PODATEK")));
    // A stored amount that differs from the computed one is taken as the operator's own: for 10.00
    // at 23 %, 2.30 is recomputed later and 2.31 is kept. This must be settled before recompute(),
    // which may overwrite vat_.
    vat_kept_ = vat_.num() != purchaseVat(qty_.num(), price_.num(), vatRate(rate_.text()));
    recompute();
    const double sale_rate = vatRate(text("PODATEK0"));
    // Only the margins are derived on opening; the stored sale prices stay untouched until a field
    // rule changes them.
    margin_ = Value(num("CENA") != 0 ? fromNet(price_.num(), num("CENA"), sale_rate).margin : 0.0);
    margin_min_ = Value(num("CENAM") != 0 ? margin(price_.num(), num("CENAM")) : 0.0);
    margin_uz_ = Value(num("CENA_UZ") != 0 ? margin(price_.num(), num("CENA_UZ")) : 0.0);
  }

  bool run();

 private:
  double num(const char* f) {
    master::RecordForm::Field* x = rf_.find(f);
    return x && x->work.isNum() ? x->work.num() : 0;
  }
  std::string text(const char* f) {
    master::RecordForm::Field* x = rf_.find(f);
    return x && x->work.isText() ? x->work.text() : std::string();
  }
  void set(const char* f, Value v) {
    if (master::RecordForm::Field* x = rf_.find(f)) x->work = x->left = std::move(v);
  }
  double saleRate() { return vatRate(text("PODATEK0")); }
  // The VAT follows the value unless the operator kept an amount of his own.
  void recompute() {
    value_ = Value(NEWROUND(qty_.num() * price_.num(), 2));
    // A zero amount is recomputed even when vat_kept_ is set. The discount and purchase rate
    // fields rely on this: they set vat_ to 0 to force a new amount.
    if (!vat_kept_ || vat_.num() == 0)
      vat_ = Value(purchaseVat(qty_.num(), price_.num(), vatRate(rate_.text())));
    gross_ = Value(value_.num() + vat_.num());
  }
  // CENA has to be set before minimums() runs, because that caps the minimum price at the current
  // CENA.
  void salePrices(const SalePrice& p) {
    set("CENA", Value(p.net));
    set("CENA2", Value(p.gross));
    margin_ = Value(p.margin);
    minimums();
  }
  void minimums() {
    // At this level the form has no minimum price fields, so the stored minimums are left alone.
    if (pr_.params().J_POZIOM <= 1) return;
    const SalePrice sale = fromNet(price_.num(), num("CENA"), saleRate());
    const SalePrice m = minimumPrice(price_.num(), margin_min_.num(), saleRate(), sale);
    set("CENAM", Value(m.net));
    set("CENA2M", Value(m.gross));
  }
  // Adds a field of the item record and returns null if the record form places none, so callers
  // must test the result before chaining. The accepted value is noted in left before the extra
  // rule runs. That rule is captured by copy, as it is called long after this function returns.
  rt::ui::Field* place(rt::ui::Form& f, int row, int col, const char* label, const char* name,
                       std::string picture, std::function<bool(Value&)> then = {}) {
    rt::ui::Field* g = rf_.place(f, row, col, label, name, picture);
    if (!g) return nullptr;
    master::RecordForm::Field* x = rf_.find(name);
    g->valid([x, then](Value& v) {
      x->left = v;
      return then ? then(v) : true;
    });
    return g;
  }
  void draw();
  void layout(rt::ui::Form& f);
  bool confirm();

  Session& s_;
  rt::table::WorkArea& as_;
  master::RecordForm rf_;
  bool new_item_;
  const Pricing& pr_;
  Value qty_, price_, rate_, vat_, value_, gross_, discount_{0.0}, margin_, margin_min_, margin_uz_;
  bool vat_kept_ = false;
  double entered_ = 0;  // the value of the price field being edited, on entry
};

void ItemForm::draw() {
  rt::term::Screen& sc = s_.term().screen();
  const rt::term::Attr a = s_.term().colors().standard;
  sc.clear(1, 2, 21, 77, a);
  const std::string block(8, rt::kFullBlock);
  sc.box(1, 2, 21, 77, block, a);
}

// The fields are bound to members and their rules hold references to f and this, so the form must
// not outlive either. Rules that change other fields end with f.display() to bring those up to
// date on screen.
void ItemForm::layout(rt::ui::Form& f) {
  // Both masks are 12 characters wide; the setting only trades one whole digit for a third
  // decimal.
  const bool i3 = rt::beginsEq(s_.vars()[shell::J_I3], "3");
  auto again = [this, &f] {
    recompute();
    f.display();
    return true;
  };
  // Name and unit are required: the cursor stays until they are given.
  auto filled = [](Value& v) { return !rt::trimAll(v.text()).empty(); };
  place(f, 2, 4, "Nazwa", "NAZWA", std::string(30, 'X'), filled);
  place(f, 2, 44, "JM", "JM", "XXX", filled);
  place(f, 3, 4, "SWW", "SWW", "");
  place(f, 3, 24, "PKWiU", "PKWIU", "");
  place(f, 3, 44, "Grupa", "T_W_O_K", "");
  place(f, 4, 4, "VAT sprz.", "PODATEK0", "XX", [this, &f](Value& v) {
    v = Value(normalizeVat(v.text(), pr_.params().norwegia));
    // A new sale rate keeps the margin and derives the net and gross from it again.
    salePrices(fromMargin(price_.num(), margin_.num(), saleRate()));
    f.display();
    return true;
  });
  f.sayGet(6, 4, "Ilosc", qty_, i3 ? "99999999.999" : "999999999.99").valid([again](Value&) {
    return again();
  });
  // A new purchase price keeps the sale prices: the margin follows it.
  f.sayGet(7, 4, "Cena netto", price_, "999999.9999").valid([this, again](Value&) {
    margin_ = Value(margin(price_.num(), num("CENA")));
    minimums();
    return again();
  });
  f.sayGet(7, 44, "Rabat %", discount_, "99.9").valid([this, again](Value& v) {
    if (v.num() != 0) price_ = Value(purchaseDiscount(price_.num(), v.num()));
    // The discount is worked into the price and then cleared, so passing over the field again
    // can't apply it twice: 10 % on 50.00 leaves 45.00 and a discount of 0.
    v = Value(0.0);
    vat_ = Value(0.0);
    return again();
  });
  f.sayGet(8, 4, "Wartosc netto", value_, "9999999999.99").when([] { return false; });
  f.sayGet(9, 4, "VAT zakupu", rate_, "XX").valid([this, again](Value& v) {
    v = Value(normalizeVat(v.text(), pr_.params().norwegia));
    vat_ = Value(0.0);
    return again();
  });
  f.sayGet(9, 24, "Kwota VAT", vat_, "9999999.99").valid([this, again](Value& v) {
    const double rate = vatRate(rate_.text());
    const double computed = purchaseVat(qty_.num(), price_.num(), rate);
    if (v.num() != 0 && rate == 0) return false;  // no VAT on "ZW", "NP", " 0"
    // The kept mark is dropped first and set again only if the operator declines the computed
    // amount. With 100.00 at 23 %, typing 22.99 brings the question about 23.00. Typing 0 asks
    // nothing and takes the computed amount through recompute().
    vat_kept_ = false;
    if (v.num() != 0 && v.num() != computed) {
      if (shell::OKNO(s_, "Zmienic VAT na " + rt::trimAll(rt::strNum(computed, 12, 2)) + " ?", "T"))
        v = Value(computed);
      else
        vat_kept_ = true;
    }
    return again();
  });
  f.sayGet(10, 4, "Wartosc brutto", gross_, "9999999999.99").when([] { return false; });
  // Each of the three prices the others only when it was changed: passing
  // over a field leaves the prices as they stand.
  f.sayGet(12, 4, "Marza %", margin_, "999.9")
      .when([this] {
        // The margin and price fields share entered_, so each one's when rule must store its own
        // value there before its valid rule compares.
        entered_ = margin_.num();
        return true;
      })
      .valid([this, &f](Value& v) {
        if (v.num() != entered_) salePrices(fromMargin(price_.num(), v.num(), saleRate()));
        f.display();
        return true;
      });
  if (rt::ui::Field* g = place(f, 12, 24, "Netto", "CENA", "9999999.99", [this, &f](Value& v) {
        if (v.num() != entered_) salePrices(fromNet(price_.num(), v.num(), saleRate()));
        f.display();
        return true;
      }))
    g->when([this] {
      entered_ = num("CENA");
      return true;
    });
  if (rt::ui::Field* g = place(f, 12, 46, "Brutto", "CENA2", "99999999.99", [this, &f](Value& v) {
        if (v.num() != entered_) salePrices(fromGross(price_.num(), v.num(), saleRate()));
        f.display();
        return true;
      }))
    g->when([this] {
      entered_ = num("CENA2");
      return true;
    });
  if (pr_.kind().kw.has(store::Keyword::kCena3)) place(f, 13, 4, "Cena 3", "CENA3", "9999999.99");
  if (pr_.params().J_POZIOM > 1) {
    place(f, 14, 4, "Cena min.", "CENAM", "9999999.99", [this, &f](Value& v) {
      // The typed price is turned into a margin of one decimal and minimums() derives the price
      // back from it. With a purchase price of 300, typing 350.00 gives 16.7 % and the field then
      // shows 350.10, unless the sale price caps it.
      margin_min_ = Value(margin(price_.num(), v.num()));
      minimums();
      f.display();
      return true;
    });
    f.sayGet(14, 30, "min.1 %", margin_min_, "999.9")
        .when([this] {
          entered_ = margin_min_.num();
          return true;
        })
        .valid([this, &f](Value& v) {
          if (v.num() != entered_) minimums();
          f.display();
          return true;
        });
  }
  place(f, 15, 4, "Cena uzg.", "CENA_UZ", "9999999.99", [this, &f](Value& v) {
    // An agreed price of 0 stands for none, so its margin shows as 0 rather than as a loss. The
    // margin field below mirrors this: changing it to 0 clears the agreed price.
    margin_uz_ = Value(v.num() != 0 ? margin(price_.num(), v.num()) : 0.0);
    f.display();
    return true;
  });
  f.sayGet(15, 30, "min.2 %", margin_uz_, "999.9")
      .when([this] {
        entered_ = margin_uz_.num();
        return true;
      })
      .valid([this, &f](Value& v) {
        if (v.num() != entered_)
          set("CENA_UZ",
              Value(v.num() != 0 ? fromMargin(price_.num(), v.num(), saleRate()).net : 0.0));
        f.display();
        return true;
      });
  place(f, 17, 4, "W opak.", "OP", "999.99");
  place(f, 17, 24, "Waga", "WAGA", "9999.999");
  place(f, 18, 4, "Atest", "ATEST", "");
}

// Returns false both for a refused price and for a "no" to the question; run() then opens the form
// again with the values as typed.
bool ItemForm::confirm() {
  ReceiptValues v;
  v.ILOSC = qty_.num();
  v.CENA = price_.num();
  v.VAT_ZAK = rate_.text();
  v.VAT = vat_.num();
  v.CENA_S = num("CENA");
  v.CENA2_S = num("CENA2");
  v.CENAM = num("CENAM");
  v.CENA_UZ = num("CENA_UZ");
  // CENA_PZ has no field on this form, so it still holds the purchase price loaded with the item.
  // For a new item 0 switches off the price rise warning.
  v.last_purchase = new_item_ ? 0 : num("CENA_PZ");
  if (std::optional<std::string> no = receiptRefusal(v)) {
    store::showMessage(s_, *no, 3);
    return false;
  }
  for (const Notice& n : receiptWarnings(pr_, v, new_item_, text("MAG")))
    store::showMessage(s_, n.text, n.seconds);
  return shell::OKNO(s_, "CZY DANE SA POPRAWNE ?", "T");
}

// Each round builds a fresh form over the same members, so nothing typed is lost when the operator
// is sent back. Every way out is a break, which brings control to the restore of the saved screen
// area.
bool ItemForm::run() {
  rt::term::Screen& sc = s_.term().screen();
  const rt::term::Region saved = sc.save(1, 2, 21, 77);
  bool done = false;
  for (;;) {
    draw();
    rt::ui::Form f(s_.term());
    layout(f);
    f.display();
    f.read();
    if (f.abandoned()) break;
    recompute();
    if (!confirm()) continue;
    // A new item takes its first purchase price as CENA0; for an existing item that field is left
    // as it was.
    if (new_item_) set("CENA0", price_);
    const rt::Status st = rf_.save();
    if (!st.ok()) {
      store::showEditFailure(s_, st);
      // If the record was changed meanwhile, the operator gets the form back; any other failure
      // ends the edit.
      if (st.code() == rt::Code::kChanged) continue;
      break;
    }
    // The line is written only once the item is saved. Each step runs only if the one before
    // succeeded, and a failure makes the result false even though the item is already stored.
    rt::table::WorkArea& dd = s_.areas().area(store::kDdArea);
    Line l = readLine(dd);
    l.ILOSC = qty_.num();
    l.CENA = price_.num();
    l.CENA0 = price_.num();
    l.PODATEK0 = rate_.text();
    l.PODATEK = vat_.num();
    // The same rounding as in recompute(), so the stored line matches the totals shown on the
    // form.
    l.WARTOSC = NEWROUND(qty_.num() * price_.num(), 2);
    l.BRUTTO = l.WARTOSC + l.PODATEK;
    rt::Status put = dd.put(store::field("dd", "ILOSC"), Value(l.ILOSC));
    if (put.ok()) put = writeLine(dd, l);
    if (put.ok()) put = dd.commit();
    if (!put.ok()) {
      store::showEditFailure(s_, put);
      break;
    }
    done = true;
    break;
  }
  sc.restore(saved);
  return done;
}

}  // namespace

// Returns true only when both the item and the line were stored. A mode beginning with "NOWY", in
// either case of letters, starts a new item; otherwise the item area must stand on a record.
bool AS_EDYCJA(Session& s, std::string_view mode) {
  rt::Result<Pricing> pr = sessionPricing(s);
  if (!pr.ok()) {
    store::showMessage(s, pr.status().message(), 3);
    return false;
  }
  rt::table::WorkArea& as = s.areas().area(store::kAsArea);
  if (!as.used()) return false;
  const bool new_item = rt::beginsEq(rt::upperAscii(mode), "NOWY");
  if (!new_item && as.eof()) return false;
  ItemForm form(s, as, new_item, *pr);
  return form.run();
}

}  // namespace documents
