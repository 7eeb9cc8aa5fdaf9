/*
 * Checks the choice of print language and the entries that a print adds to as_ex. Most cases build
 * the same small tree, with one English and one German name and a four-line invoice, then run
 * WYDRUK or REP_NAZWA_EX and read the table back. The last test calls printLanguage alone on a
 * hand-filled context.
 */
#include "documents/invoice_names.h"

#include <gtest/gtest.h>

#include "documents/invoice_print_testing.h"
#include "documents/wydruk.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "shell/base/vars.h"
#include "store/store_testing.h"

namespace documents {
namespace {

using testing::Tree;

const rt::Date kToday = rt::Date::fromYmd(2014, 3, 5);

// The foreign-names table as the tree holds it: "language/warehouse/code=name".
std::vector<std::string> names(Tree& t) {
  // The Polish name follows "=" and the foreign one ":". No index is attached, so rows come in
  // record order and added entries stand last.
  std::vector<std::string> out;
  rt::table::WorkArea a;
  EXPECT_TRUE(a.open(store::tableFile(*t.s, "as_ex")).ok());
  for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip())
    out.push_back(rt::table::text(a, "JEZYK") + "/" + rt::table::text(a, "MAG") + "/" +
                  rt::trimAll(rt::table::text(a, "INDEKS")) + "=" +
                  rt::trimAll(rt::table::text(a, "NAZWA")) + ":" +
                  rt::trimAll(rt::table::text(a, "NAZWA_EX")));
  EXPECT_TRUE(a.close().ok());
  return out;
}

// TOW1 has an English name and TOW3 only a German one, so a print in E lacks TOW2, TOW3 and TOW4.
// The German row shows that a match needs the language as well as the code.
void tree(Tree& t, const std::string& k_e, bool working = false) {
  ASSERT_TRUE(store::createTable(*t.s, "as_ex"));
  t.add("as_ex", {{"JEZYK", "E"}, {"MAG", "1"}, {"INDEKS", "TOW1"}, {"NAZWA_EX", "Steel hammer"}});
  t.add("as_ex", {{"JEZYK", "D"}, {"MAG", "1"}, {"INDEKS", "TOW3"}, {"NAZWA_EX", "Zange"}});
  // The index is built after the rows are in, since openNames refuses the table without it and the
  // seeks depend on it.
  t.index("as_ex");
  t.add("zo", {{"ODB", "JOHN"}, {"NODB", "John Smith Ltd"}, {"K_E", k_e}});
  t.kind("FV ", "FAKTURA VAT");
  t.document("FV ", "       1", kToday,
             {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00},
              {"TOW2", "Gwozdzie", "KG", 1, 5.00},
              {"TOW3", "Obcegi", "SZT", 1, 20.00},
              {"TOW4", "Pila", "SZT", 1, 30.00}},
             {{"ODB", "JOHN"}}, false, working);
  t.s->vars().set(shell::M_RD, "FV ");
  t.s->vars().set(shell::M_NRD, "       1");
  t.s->vars().set(shell::M_DATA, kToday);
}

TEST(ForeignNames, ANewDocumentPrintsInTheCustomersLanguageAndPutsDownWhatItLacks) {
  Tree t;
  tree(t, "E");
  t.term.pushKey(rt::term::K_ESC);
  ASSERT_TRUE(WYDRUK(*t.s, WydrukArgs{.mode = 111}));
  const std::string prn = t.slurp("rob/st01/fv_1_03_14.prn");
  EXPECT_TRUE(testing::hasLine(prn,
                               "  1 Steel hammer                   |              | SZT |"
                               "       1    |       10.00 |         10.00 | 23 |"
                               "        2.30 |         12.30 |     12.30   |"))
      << testing::readable(prn);
  // TOW2 has no English entry, so its line falls back to the Polish name.
  EXPECT_NE(prn.find("  2 Gwozdzie"), std::string::npos);
  EXPECT_EQ(std::string(t.s->vars()[shell::M_JEZYK]), "E");
  // The items English lacks are put down once, with their Polish names.
  const std::vector<std::string> want = {
      "E/1/TOW1=:Steel hammer", "D/1/TOW3=:Zange",
      "E/1/TOW2=Gwozdzie:", "E/1/TOW3=Obcegi:", "E/1/TOW4=Pila:"};
  EXPECT_EQ(names(t), want);
  t.term.pushKey(rt::term::K_ESC);
  ASSERT_TRUE(WYDRUK(*t.s, WydrukArgs{.mode = 111}));
  // The second print finds the entries added by the first, though their foreign names are empty,
  // and appends nothing.
  EXPECT_EQ(names(t), want);
}

TEST(ForeignNames, ALanguageNobodyTranslatesIntoCollectsNothing) {
  struct Case {
    const char* label;
    // F is a valid language but has no row in as_ex, which is what REP_NAZWA_EX tests before it
    // adds anything.
    const char* k_e;
    WydrukArgs args;
  } cases[] = {
      {"a language without entries", "F", {.mode = 111}},
      {"no language", "1", {.mode = 111}},
      {"a reprint", "E", {.mode = 111, .viewing = true}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Tree t;
    tree(t, k.k_e);
    t.term.pushKey(rt::term::K_ESC);
    ASSERT_TRUE(WYDRUK(*t.s, k.args));
    // The two rows are those that tree itself put in.
    EXPECT_EQ(names(t).size(), 2u);
  }
}

TEST(ForeignNames, CalledByNameItNamesTheUntranslatedItems) {
  Tree t;
  // Set up before the call so that it catches the messages in the order they are shown.
  store::testing::Messages shown(*t.s);
  tree(t, "E", true);
  registerInvoicePrint(*t.s);
  t.s->vars().set(shell::M_ODB, "JOHN");
  t.s->vars().set(shell::M_KTO, "O");
  auto r = t.s->routines().call(*t.s, "REP_NAZWA_EX", {});
  ASSERT_TRUE(r.ok());
  // TOW2, TOW3 and TOW4 lack an English name. Only two are named; the closing message gives the
  // count at a width of three, hence the blanks before the 3.
  EXPECT_EQ(r->num(), 3);
  const std::vector<std::string> want = {"Brak def.ex. dla TOW2", "Brak def.ex. dla TOW3",
                                         "Brak def.ex. dla   3 nazw"};
  EXPECT_EQ(shown.shown, want);
}

TEST(ForeignNames, ThePrintLanguage) {
  struct Case {
    const char* label;
    std::string jezyk, kto, k_e, nip_kraj, regon, want;
  } cases[] = {
      {"the customer's letter", "", "O", "E", "", "", "E"},
      {"a digit is none", "", "O", "1", "", "", ""},
      {"a Slovak tax number without dashes", "", "O", " ", "SK", "2020123456", "S"},
      {"... with dashes is none", "", "O", " ", "SK", "20-20-123456", ""},
      {"... and the customer's own letter wins", "", "O", "E", "SK", "2020123456", "E"},
      {"the document's own language first", "D", "O", "E", "", "", "D"},
      {"a supplier's document takes none from the party", "", "D", "E", "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // No session is needed, because printLanguage reads only the document, the kind and the party.
    PrintContext c;
    c.doc.jezyk = k.jezyk;
    c.doc.kto = k.kto;
    // Both places get the same value, as an "O" in either one would let the party's language
    // through.
    c.kind.kto = k.kto;
    c.party.k_e = k.k_e;
    c.party.nip_kraj = k.nip_kraj;
    c.party.regon = k.regon;
    EXPECT_EQ(printLanguage(c), k.want);
  }
}

}  // namespace
}  // namespace documents
