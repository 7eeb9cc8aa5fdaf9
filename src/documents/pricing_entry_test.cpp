// Price and discount entry with exact figures: the checks of a typed price,
// the discount and mark-up both ways with their floors, and the document
// discount over lines of each pricing.
#include "documents/pricing_entry.h"

#include <gtest/gtest.h>

#include <set>

namespace documents {
namespace {

// By default the kind is priced net; the tests pass "B" as nb for gross pricing. The text in opis
// is parsed into keywords, which is how the margin-VAT and export kinds are made.
Kind kind(std::string rd, std::string rp, std::string sz, std::string cuv, std::string nb = "N",
          std::string opis = "") {
  Kind k;
  k.RD = rd;
  k.R_P = rp;
  k.S_Z = sz;
  k.CUV = cuv;
  k.NB = nb;
  k.kw = store::KindKeywords(opis);
  return k;
}

// The lambda holds its own copy of the set, so the rights outlive this call. J_UPUST is set
// because discountApplies turns away a value beginning with "N".
Params withRights(std::set<int> rights) {
  Params p;
  p.J_UPUST = "T";
  p.right = [rights](int n) { return rights.count(n) > 0; };
  return p;
}

// The name begins with none of the marks that freeItem and discountAsked look for, so tests that
// need a marked item change NAZWA afterwards. VAT is 23 % throughout.
Item item(double cena, double cena2, double cena0 = 0) {
  Item it;
  it.INDEKS = "A";
  it.NAZWA = "TOWAR";
  it.PODATEK0 = "23";
  it.CENA = cena;
  it.CENA2 = cena2;
  it.CENA0 = cena0;
  return it;
}

// Lets USTAL_P set the price, so a test starts from the line as it would be proposed. A failed
// expectation here is recorded but the line is still returned. Warehouse "1" is what the selector
// test relies on.
Line lineOf(const Pricing& pr, const Item& it, double qty) {
  Line l;
  l.INDEKS = it.INDEKS;
  l.MAG = "1";
  l.ILOSC = qty;
  EXPECT_TRUE(USTAL_P(pr, it, l));
  return l;
}

// Keeps the texts only, so the display time of a notice is not compared by the tests that use it.
std::vector<std::string> texts(const std::vector<Notice>& n) {
  std::vector<std::string> out;
  for (const Notice& x : n) out.push_back(x.text);
  return out;
}

using Texts = std::vector<std::string>;

// The percentage is always given, so a run made here never falls back to the document's current
// discount.
DiscountRun run(double percent, std::string selector = "") {
  DiscountRun r;
  r.percent = percent;
  r.selector = selector;
  return r;
}

TEST(PriceEntry, TypedPricesAreChecked) {
  // With these figures the loss check takes the largest of CENA0 6 and CENAM 8, so prices under
  // 8.00 warn of a loss and those over 80.00 of a high margin. CENA_UZ of 9 matters only in the
  // cases with cena_min.
  Item it = item(10, 12.3, 6);
  it.CENAM = 8;
  it.CENA2M = 9.84;
  it.CENA_UZ = 9;
  struct Case {
    const char* what;
    std::set<int> rights;
    // Number put into J_POZIOM: 5 makes the minimum prices bind, 1 leaves them out.
    int levels;
    bool cena_min, wiele_w, from_wz;
    double typed;
    bool refused;
    double price;
    // Expected notices in the order IS_CENA adds them: floor messages first, then the loss or
    // margin warning.
    Texts told;
  } cases[] = {
      {"a price above every floor", {11}, 5, false, false, false, 9.5, false, 9.5, {}},
      {"below the minimum, right 1",
       {1, 11},
       5,
       false,
       false,
       false,
       7.5,
       false,
       7.5,
       {"Zbyt tanio !", "STRATA: cena zakupu > ceny sprzedazy"}},
      {"below the minimum, right 17",
       {17},
       5,
       false,
       false,
       false,
       7.5,
       false,
       7.5,
       {"Zbyt tanio !", "STRATA: cena zakupu > ceny sprzedazy"}},
      {"below the minimum, no right",
       {11},
       5,
       false,
       false,
       false,
       7.5,
       false,
       8,
       {"Zmieniam cene !!!"}},
      {"no price levels: no minimum",
       {11},
       1,
       false,
       false,
       false,
       7.5,
       false,
       7.5,
       {"STRATA: cena zakupu > ceny sprzedazy"}},
      {"agreed price with CENA.MIN",
       {11},
       1,
       true,
       false,
       false,
       8.5,
       false,
       9,
       {"Zmieniam cene !!!"}},
      {"agreed price, right 1", {1}, 1, true, false, false, 8.5, false, 8.5, {"Zbyt tanio !"}},
      {"a loss",
       {11},
       1,
       false,
       false,
       false,
       5,
       false,
       5,
       {"STRATA: cena zakupu > ceny sprzedazy"}},
      {"a high margin", {11}, 1, false, false, false, 80.01, false, 80.01, {"wysoka marza"}},
      {"an empty price takes the item's", {11}, 1, false, false, false, 0, false, 10, {}},
      {"a negative price", {11}, 1, false, false, false, -1, true, 10, {}},
      // 6.00 × 1.50 = 9.00 with J_MIN_MARZ 50.
      {"under the minimum margin",
       {11},
       1,
       false,
       false,
       false,
       8.5,
       false,
       9,
       {"Zmieniam cene w Fun_min_C()"}},
  };
  for (const Case& c : cases) {
    Params p = withRights(c.rights);
    p.J_POZIOM = c.levels;
    p.cena_min = c.cena_min;
    // The margin is switched on by the text of the case, so renaming that case means changing this
    // comparison as well.
    if (std::string(c.what) == "under the minimum margin") p.J_MIN_MARZ = 50;
    p.J_WIELE_W = c.wiele_w ? "T" : "N";
    Pricing pr(kind("FV ", "R", "S", "U"), p);
    // The line starts at the item's 10.00, which is also what a refused price must leave behind.
    Line l = lineOf(pr, it, 1);
    const Outcome o = IS_CENA(pr, it, l, c.typed, c.from_wz);
    EXPECT_EQ(o.refused, c.refused) << c.what;
    EXPECT_DOUBLE_EQ(l.CENA, c.price) << c.what;
    EXPECT_EQ(texts(o.notices), c.told) << c.what;
    // IS_CENA marks the line only when the price differs from the one it had, so the cases ending
    // at 10.00 are left out.
    if (!c.refused && c.price != 10) {
      EXPECT_EQ(l.CENNIK, "R") << c.what << ": changed against the list";
    }
  }

  // A sale correction may go below cost and below zero without a word.
  Params corr = withRights({11});
  corr.correction = true;
  // Levels and a minimum margin are both on, so the missing notices show that the correction
  // passes them by, not that they were switched off.
  corr.J_POZIOM = 5;
  corr.J_MIN_MARZ = 50;
  Pricing ks(kind("KS ", "K", "S", "U"), corr);
  Line back = lineOf(ks, it, -1);
  const Outcome ko = IS_CENA(ks, it, back, -2.5);
  EXPECT_FALSE(ko.refused);
  EXPECT_TRUE(ko.notices.empty());
  EXPECT_DOUBLE_EQ(back.CENA, -2.5);

  // A price of 0 where the item has none either.
  Item free = item(0, 0);
  struct Zero {
    const char* what;
    std::string wiele_w, indeks;
    bool from_wz, refused;
    double price;
  } zeros[] = {
      {"refused", "N", "A", false, true, 0},
      {"J_WIELE_W", "T", "A", false, false, 0},
      {"the packaging item", "N", "OPA", false, false, 0},
      {"an invoice from goods issue notes", "N", "A", true, false, 0.01},
  };
  for (const Zero& z : zeros) {
    Params p = withRights({11});
    p.J_WIELE_W = z.wiele_w;
    Pricing pr(kind("FV ", "R", "S", "U"), p);
    Line l = lineOf(pr, free, 1);
    // Changed only after the line is priced. The code is compared with J_OPA, which this test
    // leaves at its default, so the packaging case depends on that default.
    l.INDEKS = z.indeks;
    const Outcome o = IS_CENA(pr, free, l, 0, z.from_wz);
    EXPECT_EQ(o.refused, z.refused) << z.what;
    // The refused row's price column is not compared.
    if (!z.refused) {
      EXPECT_DOUBLE_EQ(l.CENA, z.price) << z.what;
    }
  }
}

TEST(PriceEntry, WhoMayTypeAPrice) {
  const Item priced = item(10, 12.3);
  Item note = priced;
  note.NAZWA = "*USLUGA";
  struct Case {
    const char* what;
    Kind k;
    std::set<int> rights;
    // A reference, so the items must be declared before the table and outlive it.
    const Item& it;
    bool editable;
  } cases[] = {
      {"right 11", kind("FV ", "R", "S", "U"), {11}, priced, true},
      {"no right", kind("FV ", "R", "S", "U"), {}, priced, false},
      {"a sale correction", kind("KS ", "K", "S", "U"), {}, priced, true},
      {"a named service", kind("FV ", "R", "S", "U"), {}, note, true},
      {"at purchase prices", kind("WZ ", "R", "D", "C"), {11}, priced, false},
  };
  for (const Case& c : cases) {
    Pricing pr(c.k, withRights(c.rights));
    // The line has no name of its own, so the "*" of the service comes from the item.
    Line l;
    l.ILOSC = 1;
    EXPECT_EQ(priceEditable(pr, c.it, l), c.editable) << c.what;
  }
  Pricing pr(kind("FV ", "R", "S", "U"), withRights({}));
  Line listed;
  // The price has to be non-zero, since priceKept refuses a price of 0 before it looks at anything
  // else.
  listed.CENA = 9;
  listed.CENNIK = "T";
  EXPECT_TRUE(priceKept(pr, listed, "P")) << "a price-list line without right 1";
  // Without the "T" only the customer's sign is left to decide, so ":" keeps the price and "G"
  // does not.
  listed.CENNIK = " ";
  EXPECT_TRUE(priceKept(pr, listed, ":"));
  EXPECT_FALSE(priceKept(pr, listed, "G"));

  // Gross prices typed on a net invoice go back to net.
  Params bru = withRights({11});
  bru.J_CENA_BRU = "T";
  Pricing net(kind("FV ", "R", "S", "U"), bru);
  Line l;
  l.CENA = 10;
  l.PODATEK0 = "23";
  EXPECT_DOUBLE_EQ(shownPrice(net, l), 12.3);
  // 12.35 / 1.23 = 10.0407, rounded to 10.04.
  EXPECT_DOUBLE_EQ(fromShown(net, l, 12.35), 10.04);
}

// A counter of 10 or 21 makes the next piece the 11th or 22nd, but a quantity of 2 loses the free
// line and gets the hint with 0 left. 3 + 7 and 9 + 1 both reach 10, and the text for one piece
// has no "!". Counters 0 and 11 stand at the start of a round and are silent.
TEST(PriceEntry, EveryEleventhPurchaseIsFree) {
  struct Case {
    double counter, qty;
    bool given, free;
    const char* told;  // nullptr: nothing
  } cases[] = {
      {10, 1, false, true, "AB SUPER RABAT!"},
      {21, 1, false, true, "AB SUPER RABAT!"},
      {10, 2, false, false, "AB kup 0"},
      {3, 7, false, false, "AB nastepny paragon z rabatem!"},
      {9, 1, false, false, "AB nastepny paragon z rabatem"},
      {3, 2, false, false, "AB kup 7"},
      {11, 1, false, false, nullptr},
      {0, 5, false, false, nullptr},
  };
  for (const Case& c : cases) {
    // The name is padded with blanks, as the expected texts need it trimmed.
    const Loyalty l = loyaltyRule(c.counter, c.qty, "AB      ", c.given);
    EXPECT_EQ(l.free, c.free) << c.counter << " " << c.qty;
    if (c.told) {
      // Stops the test here if there is no notice, because the next line reads through the
      // optional.
      ASSERT_TRUE(l.told) << c.counter << " " << c.qty;
      EXPECT_EQ(l.told->text, c.told);
    } else {
      EXPECT_FALSE(l.told) << c.counter << " " << c.qty;
    }
  }
  EXPECT_FALSE(loyaltyRule(10, 1, "AB", true).free) << "once per document";
}

TEST(Discount, BothWaysWithExactFigures) {
  struct Case {
    const char* what;
    std::string cuv;
    double base, price, percent;
  } cases[] = {
      {"discount 12.5 % on 10.00", "U", 10, 8.75, 12.5},
      {"mark-up 5 % on 10.00", "V", 10, 10.5, 5},
      {"discount 12.5 % on 100.00", "U", 100, 87.5, 12.5},
  };
  // The same three figures are run in both directions. This works only for percentages with one
  // decimal whose price is exact to 2 places; otherwise rounding would break one of the two.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(percentPrice(c.cuv, c.base, c.percent), c.price) << c.what;
    EXPECT_DOUBLE_EQ(derivedPercent(c.cuv, c.base, c.price), c.percent) << c.what;
  }
  EXPECT_EQ(derivedPercent("U", 0, 8.75), 0) << "no base price: no discount";
  EXPECT_EQ(derivedPercent("U", 10, 0.001), 0) << "99.99 % rounds to 100.0, outside the field";
  EXPECT_EQ(derivedPercent("V", 10, 25), 0) << "a mark-up of 150 % is outside the field";
}

TEST(Discount, LineDiscountTypedOrDerived) {
  const Item it = item(10, 12.3, 6);
  Pricing pr(kind("FV ", "R", "S", "U"), withRights({11}));
  Line typed = lineOf(pr, it, 2);
  // 12.5 % off 10.00 is 8.75, still above the purchase price of 6.00, so no loss is reported.
  EXPECT_TRUE(GET_UPUST(pr, it, typed, 12.5).notices.empty());
  EXPECT_DOUBLE_EQ(typed.CENA, 8.75);
  EXPECT_DOUBLE_EQ(typed.UPUST0, 12.5);

  Line by_hand = lineOf(pr, it, 2);
  // IS_CENA has to come first: it sets by_hand, and without that the 30 % below would be applied
  // and give 7.00.
  ASSERT_FALSE(IS_CENA(pr, it, by_hand, 8.75).refused);
  GET_UPUST(pr, it, by_hand, 30);  // a typed price wins over the percentage
  EXPECT_DOUBLE_EQ(by_hand.CENA, 8.75);
  EXPECT_DOUBLE_EQ(by_hand.UPUST0, 12.5);

  // No sale price: a typed price derives no discount.
  const Item unpriced = item(0, 0, 0);
  // USTAL_P is expected to succeed even for an item without prices; the line then simply starts at
  // 0.
  Line free = lineOf(pr, unpriced, 1);
  ASSERT_FALSE(IS_CENA(pr, unpriced, free, 4).refused);
  // The base is 0, so derivedPercent gives 0 and the typed 4.00 stays.
  GET_UPUST(pr, unpriced, free);
  EXPECT_EQ(free.UPUST0, 0);
  EXPECT_DOUBLE_EQ(free.CENA, 4);

  // Each row fails a different condition of discountApplies, while right 11 is given, so the
  // missing right cannot be the reason for the 0.
  struct Case {
    const char* what;
    Kind k;
    Params p;
    double qty;
  } none[] = {
      {"J_UPUST N", kind("FV ", "R", "S", "U"),
       [] {
         Params p = withRights({11});
         p.J_UPUST = "N";
         return p;
       }(),
       2},
      {"a negative quantity", kind("FV ", "R", "S", "U"), withRights({11}), -2},
      {"a transfer", kind("MM ", "M", "D", "U"), withRights({11}), 2},
      {"at purchase prices", kind("WZ ", "R", "D", "C"), withRights({11}), 2},
  };
  for (const Case& c : none) {
    Pricing npr(c.k, c.p);
    Line l = lineOf(npr, it, c.qty);
    // Read from the line, not written as a figure, because the kind at purchase prices need not
    // start at 10.00.
    const double before = l.CENA;
    GET_UPUST(npr, it, l, 10);
    EXPECT_EQ(l.UPUST0, 0) << c.what;
    EXPECT_DOUBLE_EQ(l.CENA, before) << c.what;
  }
  Pricing no_right(kind("FV ", "R", "S", "U"), withRights({}));
  Line l = lineOf(no_right, it, 1);
  // discountAsked says no, so the 10 is ignored and the line keeps its percentage of 0.
  GET_UPUST(no_right, it, l, 10);
  EXPECT_EQ(l.UPUST0, 0) << "only right 11 types a percentage";
}

// The cost is the largest of 6, 6.20 and CENAM 7, so 7.00 net and 8.61 gross. 40 % off 10.00 gives
// 6.00, which is raised to 7.00 and shown as 30 %; gross, 12.30 falls to 7.38 and is raised to
// 8.61, again 30 %.
TEST(Discount, FloorsOfADiscountedPrice) {
  Item it = item(10, 12.3, 6);
  it.CENA_PZ = 6.2;
  it.CENAM = 7;
  it.CENA2M = 8.61;
  struct Case {
    const char* what;
    Kind k;
    std::set<int> rights;
    int levels;
    // In the margin case 30 % gives exactly 7.00, which is not below the cost, so the margin
    // notice stands alone.
    double min_marz, typed;
    double price, percent;
    Texts told;
  } cases[] = {
      {"a loss, levels, no right 1",
       kind("FV ", "R", "S", "U"),
       {11},
       5,
       0,
       40,
       7,
       30,
       {"STRATA; cena zakupu > ceny sprzedazy"}},
      {"a loss, right 1 keeps it",
       kind("FV ", "R", "S", "U"),
       {1, 11},
       5,
       0,
       40,
       6,
       40,
       {"STRATA; cena zakupu > ceny sprzedazy"}},
      {"a gross loss",
       kind("FB ", "R", "S", "U", "B"),
       {11},
       5,
       0,
       40,
       8.61,
       30,
       {"STRATA, cena zakupu > ceny sprzedazy"}},
      // 6.20 × 1.25 = 7.75; 22.5 % off gives 7.75.
      {"minimum margin",
       kind("FV ", "R", "S", "U"),
       {11},
       1,
       25,
       30,
       7.75,
       22.5,
       {"Zmieniam cene w Fun_min_C()"}},
      {"retail receipt cap", kind("SD ", "R", "S", "U", "B"), {11}, 1, 0, 5, 12.05, 2, {}},
      {"retail receipt, right 17",
       kind("SD ", "R", "S", "U", "B"),
       {11, 17},
       1,
       0,
       5,
       11.69,
       5,
       {"Pojdziesz z torbami !!!"}},
  };
  for (const Case& c : cases) {
    // J_SD_RABAT is not set here; the capped receipt expects it to be 2 by default: 12.30 × 0.98 =
    // 12.054, so 12.05. With right 17 the 5 % stays and 11.685 becomes 11.69.
    Params p = withRights(c.rights);
    p.J_POZIOM = c.levels;
    p.J_MIN_MARZ = c.min_marz;
    Pricing pr(c.k, p);
    Line l = lineOf(pr, it, 1);
    const Outcome o = GET_UPUST(pr, it, l, c.typed);
    EXPECT_DOUBLE_EQ(l.CENA, c.price) << c.what;
    EXPECT_DOUBLE_EQ(l.UPUST0, c.percent) << c.what;
    EXPECT_EQ(texts(o.notices), c.told) << c.what;
  }
}

TEST(DocumentDiscount, RepricesEveryLine) {
  Item a = item(100, 123, 50);
  Item b = item(10, 12.3, 5);
  b.INDEKS = "B";
  Item note = item(20, 24.6);
  note.INDEKS = "N";
  note.NAZWA = ".NOTATKA";
  // Stands in for the item table. A code it does not know gives nullptr, and ZROB_RABAT skips such
  // a line.
  auto find = [&](const Line& l) -> const Item* {
    for (const Item* it : {&a, &b, &note})
      if (l.INDEKS == it->INDEKS) return it;
    return nullptr;
  };
  // A ×3 at 100.00 with 12.5 %: 87.50, 262.50, VAT 60.38.
  Pricing net(kind("FV ", "R", "S", "U"), withRights({11}));
  std::vector<Line> lines = {lineOf(net, a, 3), lineOf(net, note, 1), lineOf(net, b, 2)};
  // Set after lineOf, so that the line has its normal price and is passed over only for its mark.
  lines[2].CENNIK = "T";  // from the customer's price list
  double current = 0;
  {
    const DiscountResult r = ZROB_RABAT(net, lines, find, run(12.5), current);
    ASSERT_TRUE(r.done);
    // Three lines go in, but the note and the price-list line are skipped, so one is counted.
    EXPECT_EQ(r.changed, 1);
  }
  EXPECT_DOUBLE_EQ(lines[0].CENA, 87.5);
  EXPECT_DOUBLE_EQ(lines[0].WARTOSC, 262.5);
  EXPECT_DOUBLE_EQ(lines[0].PODATEK, 60.38);
  EXPECT_DOUBLE_EQ(lines[0].BRUTTO, 322.88);
  EXPECT_DOUBLE_EQ(lines[0].UPUST0, 12.5);
  EXPECT_EQ(lines[0].CENNIK, "R");
  EXPECT_DOUBLE_EQ(lines[1].CENA, 20) << "a note keeps its price";
  EXPECT_DOUBLE_EQ(lines[2].CENA, 10) << "a price-list line keeps its price";
  EXPECT_EQ(current, 12.5);
  EXPECT_FALSE(ZROB_RABAT(net, lines, find, run(12.5), current).done)
      << "the same discount again changes nothing";

  // Gross lines: the price is found from the discounted value.
  Pricing gross(kind("FB ", "R", "S", "U", "B"), withRights({1, 11}));
  std::vector<Line> g = {lineOf(gross, b, 3), lineOf(gross, b, 0)};
  double gcur = 0;
  const DiscountResult gr = ZROB_RABAT(gross, g, find, run(10), gcur);
  EXPECT_EQ(gr.changed, 1) << "a line without quantity has no unit price to find";
  EXPECT_DOUBLE_EQ(g[0].CENA, 11.07);
  EXPECT_DOUBLE_EQ(g[0].BRUTTO, 33.21);
  EXPECT_DOUBLE_EQ(g[0].PODATEK, 6.21);
  EXPECT_DOUBLE_EQ(g[0].UPUST0, 10);
  EXPECT_DOUBLE_EQ(g[1].CENA, 12.3);

  // A selector discounts only its warehouse and code prefix; PALIWO takes an amount.
  Item fuel = item(5, 6.15);
  fuel.INDEKS = "ON";
  fuel.T_W_O_K = "PALIWO";
  std::vector<Line> sel = {lineOf(net, a, 1), lineOf(net, b, 1), lineOf(net, fuel, 10)};
  // Adds the fuel to the items above and leaves the other codes to find.
  auto find2 = [&](const Line& l) -> const Item* { return l.INDEKS == "ON" ? &fuel : find(l); };
  double scur = 0;
  // All three lines are in warehouse 1, so it is the "B" of the selector that singles out the
  // second one.
  ZROB_RABAT(net, sel, find2, run(10, "1B"), scur);
  EXPECT_DOUBLE_EQ(sel[0].CENA, 100);
  EXPECT_DOUBLE_EQ(sel[1].CENA, 9);
  // A fresh discount of 0 for this run, so the amount cannot be compared with the 10 % left by the
  // run before.
  double fcur = 0;
  const DiscountResult fr = ZROB_RABAT(net, sel, find2, run(0.3, "PALIWO"), fcur);
  EXPECT_EQ(texts(fr.notices), Texts{"rabat dla PALIWA"});
  // 5.00 - 0.30 = 4.70 a unit, and 47.00 for 10 units.
  EXPECT_DOUBLE_EQ(sel[2].CENA, 4.7);
  EXPECT_DOUBLE_EQ(sel[2].WARTOSC, 47);
  EXPECT_DOUBLE_EQ(sel[0].CENA, 100);

  // Floors: the minimum price with levels, the minimum margin.
  Item m = item(100, 123, 80);
  m.CENAM = 90;
  Params lv = withRights({11});
  lv.J_POZIOM = 2;
  // Keeps the margin floor out, so that the 90.00 below can come only from CENAM: 20 % off would
  // be 80.00, and the raised price shows as 10 %.
  lv.J_MIN_MARZ = 0;
  Pricing levels(kind("FV ", "R", "S", "U"), lv);
  std::vector<Line> f = {lineOf(levels, m, 1)};
  auto findm = [&](const Line&) -> const Item* { return &m; };
  double mcur = 0;
  ZROB_RABAT(levels, f, findm, run(20), mcur);
  EXPECT_DOUBLE_EQ(f[0].CENA, 90);
  EXPECT_DOUBLE_EQ(f[0].UPUST0, 10);
  Params mm = withRights({11});
  mm.J_MIN_MARZ = 20;
  Pricing margin(kind("FV ", "R", "S", "U"), mm);
  std::vector<Line> f2 = {lineOf(margin, m, 1)};
  double m2 = 0;
  ZROB_RABAT(margin, f2, findm, run(50), m2);
  // 50 % off gives 50.00, which the margin floor lifts to 96.00.
  EXPECT_DOUBLE_EQ(f2[0].CENA, 96) << "80 × 1.2";

  // Gross lines keep the gross minimum for an operator without right 1, a
  // return as well as a sale.
  Item g2 = item(10, 12.3, 5);
  g2.CENAM = 8;
  g2.CENA2M = 9.84;
  Params glv = withRights({11});
  glv.J_POZIOM = 2;
  Pricing gfloor(kind("FB ", "R", "S", "U", "B"), glv);
  auto findg = [&](const Line&) -> const Item* { return &g2; };
  // 30 % off 12.30 is 8.61, raised to 9.84, which is 20 % off. For the return both value and
  // quantity are negative, so the unit price stays positive and meets the same floor.
  for (double qty : {2.0, -2.0}) {
    std::vector<Line> x = {lineOf(gfloor, g2, qty)};
    double c = 0;
    ZROB_RABAT(gfloor, x, findg, run(30), c);
    EXPECT_DOUBLE_EQ(x[0].CENA, 9.84) << qty;
    EXPECT_DOUBLE_EQ(x[0].BRUTTO, qty * 9.84) << qty;
    EXPECT_DOUBLE_EQ(x[0].UPUST0, 20) << qty;
  }

  // Combined kinds: X keeps VAT on the purchase value, Y takes it from the gross.
  struct Combined {
    const char* sz;
    double wartosc, podatek, brutto;
  } combined[] = {{"X", 22.14, 2.3, 22.14}, {"Y", 22.14, 4.14, 22.14}};
  // Both kinds reach 12.30 × 0.9 = 11.07 and a value of 22.14. They part at the VAT: 23 % of 10.00
  // is 2.30, while 22.14 × 23 / 123 is 4.14.
  for (const Combined& c : combined) {
    Pricing xy(kind("XY ", "R", c.sz, "U", " "), withRights({11}));
    std::vector<Line> x = {lineOf(xy, b, 2)};  // CENA0 5: purchase value 10.00
    double xc = 0;
    ZROB_RABAT(xy, x, find, run(10), xc);
    EXPECT_DOUBLE_EQ(x[0].CENA, 11.07) << c.sz;
    EXPECT_DOUBLE_EQ(x[0].WARTOSC, c.wartosc) << c.sz;
    EXPECT_DOUBLE_EQ(x[0].PODATEK, c.podatek) << c.sz;
    EXPECT_DOUBLE_EQ(x[0].BRUTTO, c.brutto) << c.sz;
  }

  // A retail receipt without a party: no more than J_SD_RABAT without right 11.
  Params sdp = withRights({});
  sdp.J_SD_RABAT = 2;
  Pricing sd(kind("SD ", "R", "S", "U", "B"), sdp);
  std::vector<Line> s = {lineOf(sd, b, 1)};
  double sdcur = 0;
  // The result carries the percentage after the cap, not the 10 asked for.
  EXPECT_EQ(ZROB_RABAT(sd, s, find, run(10), sdcur).percent, 2);
  EXPECT_DOUBLE_EQ(s[0].CENA, 12.05);

  // Nothing on margin-VAT kinds, receipts, or currency documents with EXPORT.F2.
  Params ex = withRights({11});
  ex.M_KURS = 4;
  ex.export_f2 = true;
  for (const Pricing& pr : {Pricing(kind("FM ", "R", "S", "U", "B", "FAKTURA VAT MARZA"), sdp),
                            Pricing(kind("PZ ", "P", "Z", "C"), sdp),
                            Pricing(kind("FE ", "R", "S", "U", "N", "EXPORT"), ex)}) {
    // The line is priced by the plain net document, so 100.00 is the starting price whichever kind
    // is tried.
    std::vector<Line> x = {lineOf(net, a, 1)};
    // Starting from 0 makes the 10 % a real change, so a run that is not done was stopped by the
    // document kind and not by an unchanged discount.
    double c = 0;
    EXPECT_FALSE(ZROB_RABAT(pr, x, find, run(10), c).done) << pr.kind().RD;
    EXPECT_DOUBLE_EQ(x[0].CENA, 100);
  }
}

}  // namespace
}  // namespace documents
