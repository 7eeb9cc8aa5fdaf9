// The context help of document entry: which picker the context number
// opens, what each learns of the document from the kind table and the
// entry's variables, and the euro prices of the item picker.
#include <gtest/gtest.h>

#include "master/items.h"
#include "master/items_testing.h"
#include "rt/term/keys.h"
#include "rt/ui/form.h"
#include "store/catalogue.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::ItemStation;

struct HelpStation : ItemStation {
  HelpStation() {
    shell::Session& ss = *s;
    EXPECT_TRUE(store::createTable(ss, "slow"));
    EXPECT_TRUE(store::createTable(ss, "wal"));
    EXPECT_TRUE(store::createTable(ss, "zo"));
    EXPECT_TRUE(store::createTable(ss, "zd"));
    kind("FE ", "FAKTURA EKSPORTOWA [EUR]", "R", "S", "O");
    kind("FW ", "FAKTURA W EUR NETTO", "R", "S", "O");
    kind("FV ", "FAKTURA VAT EUROPA", "R", "S", "O");
    kind("PZ ", "PRZYJECIE OD DOSTAWCY", "P", "Z", "D");
    rate("EUR", 2014, 3, 1, 4.0);
    rate("EUR", 2014, 3, 4, 5.0);
    rate("EUR", 2014, 3, 10, 8.0);
    rate("USD", 2014, 3, 5, 3.0);
    party("zo", "KLIENT1", "Sklep Pod Lipami", "Wroclaw");
    party("zd", "HURT", "Hurtownia", "Opole");
    indexed("zo");
    indexed("zd");
    item({{"MAG", Value("1")},
          {"INDEKS", Value("A")},
          {"NAZWA", Value("MASLO")},
          {"ILOSC", Value(5.0)},
          {"CENA", Value(10.0)},
          {"CENA2", Value(12.3)}});
    item({{"MAG", Value("1")}, {"INDEKS", Value("B")}, {"NAZWA", Value("PUSTY")}});
    ss.vars().set(shell::M_DATA, Value(rt::Date::fromYmd(2014, 3, 5)));
  }
  void append(const std::string& table, std::map<std::string, Value> values) {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(s->path(store::tablePath(*s, table) + ".dbf")).ok()) << table;
    ASSERT_TRUE(a.appendBlank().ok());
    for (auto& [f, v] : values) ASSERT_TRUE(a.put(f, v).ok()) << f;
    ASSERT_TRUE(a.commit().ok());
  }
  // Open in its area with its indexes, as the program keeps it.
  void indexed(const char* table) {
    const store::TableEntry* e = store::findTable(table);
    ASSERT_NE(e, nullptr);
    (void)s->areas().select(e->area);
    ASSERT_TRUE(store::NET_USE(*s, store::tablePath(*s, table), e->alias, false, 1));
    ASSERT_TRUE(store::buildIndexes(*s, table).ok());
    (void)s->areas().select(2);
  }
  void kind(const char* rd, const char* opis, const char* r_p, const char* s_z, const char* kto) {
    append("slow", {{"RD", Value(rd)},
                    {"OPIS", Value(opis)},
                    {"R_P", Value(r_p)},
                    {"S_Z", Value(s_z)},
                    {"KTO", Value(kto)}});
  }
  void rate(const char* waluta, int y, int m, int d, double kurs) {
    append("wal", {{"WALUTA", Value(waluta)},
                   {"DATA", Value(rt::Date::fromYmd(y, m, d))},
                   {"KURS", Value(kurs)}});
  }
  void party(const char* table, const char* odb, const char* nodb, const char* modb) {
    append(table, {{"ODB", Value(odb)}, {"NODB", Value(nodb)}, {"MODB", Value(modb)}});
  }
};

TEST(ItemPickerEuro, RateOfTheDocumentDateForEuroKindsOnly) {
  HelpStation st;
  shell::Session& s = *st.s;
  struct Case {
    const char* rd;
    int day;
    double rate;
  };
  const Case cases[] = {
      {"FE ", 5, 5.0},   // the newest rate not later than the date
      {"FE ", 10, 8.0},  // a rate of the day itself
      {"FE ", 3, 4.0},  {"FE ", 1, 4.0}, {"FW ", 5, 5.0},  // " EUR " in the text
      {"FV ", 5, 0},                                       // "EURO" is not a euro document
      {"PZ ", 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rd) + " day " + std::to_string(c.day));
    s.vars().set(shell::M_RD, Value(c.rd));
    s.vars().set(shell::M_DATA, Value(rt::Date::fromYmd(2014, 3, c.day)));
    EXPECT_DOUBLE_EQ(euroRate(s, documentContext(s)), c.rate);
  }
  // Before the first rate there is none to divide by.
  s.vars().set(shell::M_RD, Value("FE "));
  s.vars().set(shell::M_DATA, Value(rt::Date::fromYmd(2014, 2, 28)));
  EXPECT_EQ(euroRate(s, documentContext(s)), 0);
  // Without the rate table neither.
  s.vars().set(shell::M_DATA, Value(rt::Date::fromYmd(2014, 3, 5)));
  std::filesystem::remove(st.dir / "wal.dbf");
  EXPECT_EQ(euroRate(s, documentContext(s)), 0);
}

TEST(ItemPickerEuro, EuroDocumentShowsNetAndGrossInEuro) {
  HelpStation st;
  shell::Session& s = *st.s;
  s.vars().set(shell::M_RD, Value("FE "));
  s.vars().set(shell::POMOC, Value(1.0));
  std::string heading, row, other;
  // The euro prices are to the right of the name: the list pans to them.
  for (int i = 0; i < 7; ++i) st.term.pushKey(k::K_RIGHT);
  st.term.pushAction([&] {
    heading = st.term.rowText(2);
    row = st.term.rowText(4);
  });
  st.term.pushKey(k::K_ESC);
  EXPECT_FALSE(HELP(s));
  // A kind priced in zloty has no euro columns.
  s.vars().set(shell::M_RD, Value("FV "));
  st.term.pushAction([&] { other = st.term.rowText(2); });
  st.term.pushKey(k::K_ESC);
  EXPECT_FALSE(HELP(s));

  const size_t net = heading.find("c.n.EUR"), gross = heading.find("c.b.EUR");
  ASSERT_NE(net, std::string::npos) << heading;
  ASSERT_NE(gross, std::string::npos) << heading << "\n" << row;
  EXPECT_NE(row.find("MASLO"), std::string::npos) << "the name stays in sight: " << row;
  EXPECT_NE(row.find("      2.00"), std::string::npos) << row;  // 10.00 / 5
  EXPECT_NE(row.find("      2.46"), std::string::npos) << row;  // 12.30 / 5
  EXPECT_EQ(other.find("EUR"), std::string::npos) << other;
}

TEST(ContextHelp, ItemPickerTakesTheDocumentFromTheVariables) {
  HelpStation st;
  shell::Session& s = *st.s;
  // An issue: only the item with stock is offered; Enter hands it back.
  s.vars().set(shell::M_RD, Value("FE "));
  s.vars().set(shell::M_MAG, Value("1"));
  s.vars().set(shell::POMOC, Value(13.0));
  std::string list;
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushKey(k::K_ENTER);
  EXPECT_TRUE(HELP(s));
  EXPECT_EQ(list.find("PUSTY"), std::string::npos) << list;
  EXPECT_EQ(s.vars()[shell::M_INDEKS], "A       ");
  // A receipt offers both.
  s.vars().set(shell::M_RD, Value("PZ "));
  s.vars().set(shell::POMOC, Value(1.0));
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  EXPECT_FALSE(HELP(s));
  EXPECT_NE(list.find("PUSTY"), std::string::npos) << list;
  // Other context numbers open nothing.
  s.vars().set(shell::POMOC, Value(5.0));
  const std::string before = st.term.screenText();
  EXPECT_FALSE(HELP(s));
  EXPECT_EQ(st.term.screenText(), before);
}

TEST(ContextHelp, PartyPickerOfTheKindsRegister) {
  HelpStation st;
  shell::Session& s = *st.s;
  // A sale: the customers; Enter copies the party into the header.
  s.vars().set(shell::M_RD, Value("FE "));
  s.vars().set(shell::POMOC, Value(2.0));
  st.term.pushKey(k::K_ENTER);
  EXPECT_TRUE(HELP(s));
  EXPECT_EQ(rt::trimRight(s.vars()[shell::M_ODB]), "KLIENT1");
  EXPECT_EQ(rt::trimRight(s.vars()[shell::M_MODB].text()), "Wroclaw");
  // A receipt: the suppliers, only with right 8.
  s.vars().set(shell::M_RD, Value("PZ "));
  s.vars().set(shell::POMOC, Value(22.0));
  s.vars().set(shell::M_PRAWA, Value("TTTTTTTNTTTTTTTTTTTT"));
  EXPECT_FALSE(HELP(s));
  EXPECT_TRUE(st.messages.has("Brak praw"));
  s.vars().set(shell::M_PRAWA, Value(""));
  st.term.pushKey(k::K_ENTER);
  EXPECT_TRUE(HELP(s));
  EXPECT_EQ(rt::trimRight(s.vars()[shell::M_ODB]), "HURT");
}

TEST(ItemPicker, SitesWithTheGroupOrderPickByGroupFromTheLinesItem) {
  ItemStation st({"KOD13.TXT", "AS_GRUPA.TXT"});
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A")},
           {"NAZWA", Value("ZUPA")},
           {"T_W_O_K", Value("Z")}});
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("B")},
           {"NAZWA", Value("CHLEB")},
           {"T_W_O_K", Value("P")}});
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("C")},
           {"NAZWA", Value("BULKA")},
           {"T_W_O_K", Value("P")}});
  std::string list;
  st.term.pushAction([&] { list = st.term.screenText(); });
  // Down from the line's item C in group order is the soup.
  st.term.pushKeys({k::K_DOWN, k::K_ENTER});
  AsHelpContext ctx;
  ctx.r_p = "P";
  ctx.mag = "1";
  ctx.indeks = "C";
  EXPECT_TRUE(AS_HELP(s, ctx));
  EXPECT_NE(list.find("Klucz : t_w_o_k+mag+indeks"), std::string::npos) << list;
  EXPECT_LT(list.find("BULKA"), list.find("ZUPA")) << list;
  EXPECT_EQ(s.vars()[shell::M_INDEKS], "A       ");
  EXPECT_EQ(st.as().order(), 1) << "order 1 again on leaving";
}

TEST(ContextHelp, ChosenItemGoesIntoTheEntryFieldsAndEntryGoesOn) {
  HelpStation st;
  shell::Session& s = *st.s;
  s.vars().set(shell::M_RD, Value("PZ "));
  s.vars().set(shell::POMOC, Value(1.0));
  st.term.setHotKey(k::K_F1, [&s] { (void)HELP(s); });
  struct Case {
    bool from_warehouse;  // F1 in the warehouse field, else in the code field
  };
  for (const Case& c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.from_warehouse ? "warehouse" : "code");
    Value mag("7"), indeks("OLDCODE1"), after("");
    rt::ui::Form f(st.term);
    f.get(5, 0, mag, "!");
    f.get(5, 4, indeks, "!!!!!!!!");
    f.get(5, 14, after, "X");
    if (!c.from_warehouse) st.term.pushKey(k::K_ENTER);
    // The picker lists A then B: Down, Enter takes B.
    st.term.pushKeys({k::K_F1, k::K_CTRL_PGUP, k::K_DOWN, k::K_ENTER});
    st.term.pushText("x");
    st.term.pushKey(k::K_ENTER);
    (void)f.read();
    EXPECT_EQ(mag.text(), c.from_warehouse ? "1" : "7");
    EXPECT_EQ(indeks.text(), "B       ");
    EXPECT_EQ(after.text(), "x") << "entry went on to the next field";
  }
}

}  // namespace
}  // namespace master
