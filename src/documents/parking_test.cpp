// Parking a document and recalling it: the name from the party through the
// whitelist with its suffix, a recalled document written back under its
// name with the earlier copy kept aside, a refused park that keeps the
// lines, the recall from the list with "!!".
#include "documents/parking.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "documents/documents_testing.h"
#include "documents/fill.h"
#include "documents/header.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Value;

// Each test, and each case of a table of cases, builds its own station, so parked files and
// working lines never carry over from one case to the next.
struct ParkStation : testing::DocStation {
  // The first item of warehouse 1.
  std::string item() {
    rt::table::WorkArea& as = area(store::kAsArea);
    (void)as.setOrder(1);
    (void)as.seek(Value("1"), true);
    return rt::table::text(as, "INDEKS");
  }
  // Every line names the same item and carries LP 9, which is no real position. That is why the
  // recall test can tell renumbered lines (1, 2) from copied ones. The helper returns void because
  // ASSERT_ macros need it.
  void line(double qty, std::string mag = "1") {
    rt::table::WorkArea& dd = area(store::kDdArea);
    ASSERT_TRUE(dd.appendBlank().ok());
    ASSERT_TRUE(store::putFields(dd, {{"MAG", Value(mag)},
                                      {"INDEKS", Value(item())},
                                      {"ILOSC", Value(qty)},
                                      {"LP", Value("  9")}})
                    .ok());
  }
  // An empty `odb` is padded to eight blanks, which gives the document without a party. M_ODBIORCA
  // is 15 characters long on purpose: a parked line keeps 12 of them.
  Document document(std::string odb) {
    Document d;
    d.kind = *findKind(*s, "FV");
    d.h.M_RD = "FV ";
    d.h.M_NRD = "       7";
    d.h.M_ODB = rt::padRight(odb, 8);
    d.h.M_SPZ = "P";
    d.h.M_TEZ = 14;
    d.h.M_ODBIORCA = "UWAGI DO DOWODU";
    return d;
  }
  bool parked(std::string_view name) { return exists("rob0/" + rt::lowerAscii(name) + ".dbf"); }
  // Walking to the end leaves the work area at eof, so a test that reads fields afterwards has to
  // call goTop first.
  int lines() {
    rt::table::WorkArea& dd = area(store::kDdArea);
    int n = 0;
    for (auto st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) ++n;
    return n;
  }
};

TEST(Parking, NamesComeFromThePartyThroughTheWhitelistWithTheNextSuffix) {
  struct Case {
    std::vector<const char*> parked_before;
    const char* stem;
    const char* name;
  };
  // The suffix goes on from the one in use instead of filling gaps (3 gives 4), wraps from 9 to 1,
  // steps through letters (P gives Q) and ignores other stems. A short stem is filled with "_" to
  // seven characters, so "A/../B" becomes "A____B_" before its suffix.
  const Case cases[] = {
      {{}, "AB     ", "AB_____1"},
      {{"AB_____1"}, "AB     ", "AB_____2"},
      {{"AB_____3"}, "AB     ", "AB_____4"},
      {{"AB_____9"}, "AB     ", "AB_____1"},
      {{"AB_____P"}, "AB     ", "AB_____Q"},
      {{"AB_____1", "AB_____2", "XY_____1"}, "AB     ", "AB_____3"},
      {{}, "A/../B", "A____B_1"},
      {{}, "k\xA5t-7", "K_T-7__1"},
  };
  for (const Case& c : cases) {
    ParkStation st;
    for (const char* n : c.parked_before) st.write("rob0/" + rt::lowerAscii(n) + ".dbf", "");
    auto name = nextParkingName(*st.s, c.stem);
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(*name, c.name) << c.stem;
  }
  // The cut comes to the first eight characters, "../../et"; its six dots and slashes turn into
  // "_", so no path is left in the name.
  EXPECT_EQ(safeName("../../etc/x", 8), "______ET");
  EXPECT_EQ(safeName(""), "_");
}

TEST(Parking, ARecalledDocumentIsParkedAgainUnderItsNameAndItsTableStaysUntilThen) {
  ParkStation st;
  shell::Session& s = *st.s;
  st.line(2);
  st.line(3);
  Document first = st.document("AB");
  auto name = ZAP_STOLARSKI(s, first);
  ASSERT_TRUE(name.ok()) << name.status().message();
  EXPECT_EQ(*name, "AB_____1");
  EXPECT_TRUE(st.told("(2) Tworze plik AB_____1"));
  Document second = st.document("AB");
  EXPECT_EQ(*ZAP_STOLARSKI(s, second), "AB_____2");

  Document again;
  ASSERT_TRUE(recallTable(s, again, "AB_____1"));
  EXPECT_EQ(again.parking_name, "AB_____1");
  EXPECT_EQ(again.h.M_RD, "FV ");
  EXPECT_EQ(again.h.M_NRD, "       7");
  EXPECT_EQ(rt::trimAll(again.h.M_ODB), "AB");
  EXPECT_EQ(again.h.M_SPZ, "P");
  EXPECT_EQ(again.h.M_TEZ, 14);
  EXPECT_EQ(again.h.M_ODBIORCA, "UWAGI DO DOW") << "the first 12 characters";
  EXPECT_EQ(again.h.M_DATA, s.today());
  // Lines of 2 and 3 were entered once, so a count of 2 shows that the recall does not add to
  // lines already there. Both are of one item, hence the single reservation of 2 + 3 = 5 below.
  EXPECT_EQ(st.lines(), 2);
  rt::table::WorkArea& dd = st.area(store::kDdArea);
  ASSERT_TRUE(dd.goTop().ok());
  EXPECT_EQ(rt::table::text(dd, "LP"), "  1");
  ASSERT_TRUE(dd.skip(1).ok());
  EXPECT_EQ(rt::table::text(dd, "LP"), "  2");
  ASSERT_EQ(again.reservations.size(), 1u);
  EXPECT_EQ(again.reservations[0].quantity, 5);
  EXPECT_TRUE(st.parked("AB_____1")) << "kept until the document is stored or parked again";

  // The document carries its parking name from the recall, so it goes back to AB_____1 although
  // AB_____2 exists and a new document would get the next suffix.
  EXPECT_EQ(*ZAP_STOLARSKI(s, again), "AB_____1");
  EXPECT_TRUE(st.told("(1) Tworze plik AB_____1"));
  EXPECT_TRUE(st.exists("rob0_/ab_____1.dbf")) << "the earlier copy kept aside";
  ASSERT_TRUE(forgetParked(s, again).ok());
  EXPECT_FALSE(st.parked("AB_____1"));
  EXPECT_TRUE(st.parked("AB_____2"));
}

TEST(Parking, ADocumentThatCannotBeParkedKeepsItsLines) {
  struct Case {
    double qty;
    const char* mag;
    const char* odb;
    const char* told;
  };
  // Each case spoils one thing only: the quantity, the warehouse or the party. The second line
  // added below is sound in all of them, so the first line alone decides.
  const Case cases[] = {
      {0, "1", "AB", "Nie zapamietano dowodu: pierwsza pozycja bez magazynu lub ilosci"},
      {2, " ", "AB", "Nie zapamietano dowodu: pierwsza pozycja bez magazynu lub ilosci"},
      {2, "1", "", "Nie zapamietano dowodu: brak kontrahenta"},
  };
  for (const Case& c : cases) {
    ParkStation st;
    st.line(c.qty, c.mag);
    st.line(1);
    Document d = st.document(c.odb);
    EXPECT_FALSE(ZAP_STOLARSKI(*st.s, d).ok());
    EXPECT_TRUE(st.told(c.told)) << c.told;
    EXPECT_EQ(st.lines(), 2);
    auto names = parkedNames(*st.s);
    EXPECT_TRUE(names->empty());
  }
}

TEST(Parking, TheKindTwoExclamationMarksRecallsFromTheList) {
  ParkStation st;
  shell::Session& s = *st.s;
  st.line(4);
  Document parked = st.document("AB");
  ASSERT_TRUE(ZAP_STOLARSKI(s, parked).ok());
  // Emptied here so that the one line counted after the recall can only have come from the parked
  // table.
  ASSERT_TRUE(st.area(store::kDdArea).zap().ok());
  std::string list;
  // Queued before SPR_RD runs, ahead of Enter: the action copies the screen while the list is
  // still shown, then Enter picks the first entry.
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushKey(k::K_ENTER);
  Document d;
  d.h.M_RD = "!! ";
  EXPECT_TRUE(SPR_RD(s, d));
  EXPECT_NE(list.find("ab_____1.dbf"), std::string::npos) << list;
  EXPECT_EQ(d.parking_name, "AB_____1");
  EXPECT_EQ(d.kind.RD, "FV ");
  EXPECT_EQ(st.lines(), 1);
  EXPECT_TRUE(FILL_DD(s, d));
  EXPECT_EQ(st.lines(), 1) << "the recalled lines stay for line entry";
}

}  // namespace
}  // namespace documents
