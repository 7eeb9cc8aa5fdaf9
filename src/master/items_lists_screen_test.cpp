// The register's bar-code search in earlier months and the lists of its
// Alt-R menu, on the headless terminal: keys in, screen and records out.
#include <gtest/gtest.h>

#include "master/items.h"
#include "master/items_testing.h"
#include "rt/term/keys.h"
#include "shell/base/session.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::ItemStation;

// Appends a record straight into a table of the directory.
void put(ItemStation& st, const std::string& file, std::map<std::string, Value> values) {
  // A failed ASSERT leaves only this helper. The calling test goes on, with the failure recorded.
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open((st.dir / file).string()).ok()) << file;
  ASSERT_TRUE(a.appendBlank().ok());
  for (auto& [name, v] : values) ASSERT_TRUE(a.put(name, v).ok()) << name;
  ASSERT_TRUE(a.commit().ok());
}

// The catalogue's table `name` created in the period `hh`.
void periodTable(ItemStation& st, const std::string& hh, const char* name) {
  shell::Session& s = *st.s;
  const std::string was = s.vars()[shell::HH];
  // The period is switched only for the creation and put back, so that the register still opens
  // the station's own month. EXPECT, unlike ASSERT, lets the last line run even when the creation
  // fails.
  s.vars().set(shell::HH, Value(hh));
  EXPECT_TRUE(store::createTable(s, name));
  s.vars().set(shell::HH, Value(was));
}

// Two earlier months with real stock tables (the older one across the year)
// and a January between them whose table is damaged.
void earlierMonths(ItemStation& st) {
  periodTable(st, "14\\02", "as");
  periodTable(st, "13\\12", "as");
  put(st, "14/02/as.dbf",
      {{"MAG", Value("1")},
       {"INDEKS", Value("HERE")},
       {"NAZWA", Value("JEST TEZ TERAZ")},
       {"KOD13", Value("5900000000024")}});
  // Prices, stock and movement are all non-zero here, so that the import test can tell the fields
  // carried over from those cleared.
  put(st, "13/12/as.dbf",
      {{"MAG", Value("2")},
       {"INDEKS", Value("ARCH")},
       {"NAZWA", Value("TOWAR ZE STYCZNIA")},
       {"JM", Value("SZT")},
       {"PODATEK0", Value(" 8")},
       {"KOD13", Value("5900000000017")},
       {"CENA", Value(10.0)},
       {"CENA2", Value(10.8)},
       {"CENA_PZ", Value(7.5)},
       {"ILOSC", Value(5.0)},
       {"B_P_I", Value(5.0)},
       {"N_P_I", Value(9.0)}});
  // Plain text under the table's name makes January unreadable. A search going back from March
  // meets it after February and before December.
  st.write("14/01/as.dbf", "to nie jest tabela");
  // The same key as in February but another bar code: the code 5900000000024 is not in this month,
  // yet its item is. The search has to notice that by warehouse and code, or it would add a
  // double.
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("HERE")},
           {"NAZWA", Value("JEST TEZ TERAZ")},
           {"KOD13", Value("111")}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("ZZZ")}, {"NAZWA", Value("INNY")}});
}

// Each case types one bar code at the Ctrl-F3 question and compares the screens taken on the way,
// the messages, the item stood on and the number of items.
TEST(ItemRegister, BarcodeSearchInEarlierMonths) {
  struct Case {
    const char* what;
    const char* code;
    bool lock_february;  // another station holds February's table
    bool january_named;  // the search went past the damaged January
    const char* in;      // the month the window names, "" when nothing is found
    const char* indeks;  // the item the register stands on afterwards
    int live;            // items of this month afterwards
  };
  // This month starts with two items, so 3 means that one was brought in and 2 that none was
  // added.
  const Case cases[] = {
      {"found across the year and brought in", "5900000000017", false, true,
       "Grudzien '13 (13\\12)", "ARCH", 3},
      {"found past a locked month", "5900000000017", true, true, "Grudzien '13 (13\\12)", "ARCH",
       3},
      {"this month has the item: stands on it", "5900000000024", false, false, "Luty '14 (14\\02)",
       "HERE", 2},
      {"nowhere", "4000000000006", false, true, "", "ZZZ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new station for each case keeps an item brought in by one from being found by the next.
    ItemStation st;
    shell::Session& s = *st.s;
    registerItems(s.routines());
    earlierMonths(st);
    rt::table::WorkArea holder;
    if (c.lock_february) {
      // The exclusive open keeps February from being read for the whole case. The holder is
      // declared after the station, so it is destroyed before it.
      ASSERT_TRUE(
          holder.open((st.dir / "14/02/as.dbf").string(), {}, rt::table::Share::kExclusive).ok());
    }
    std::string asked, window, after;
    // Ctrl-PgDn first moves the register to ZZZ. Standing on HERE or ARCH afterwards then proves a
    // move, and standing on ZZZ proves that a failed search left the place alone.
    st.term.pushKeys({k::K_CTRL_PGDN, k::ctrlF(3)});
    // Actions are queued among the keys, so this picture is taken after Ctrl-F3 and before the
    // first digit is typed.
    st.term.pushAction([&] { asked = st.term.screenText(); });
    st.term.pushText(c.code);
    st.term.pushKey(k::K_ENTER);
    if (c.lock_february) st.term.pushWait(2.5);  // the open is retried for a second
    // The window with its question opens only on a find. Without one, this Enter would go to the
    // register itself.
    if (*c.in) {
      st.term.pushAction([&] { window = st.term.screenText(); });
      st.term.pushKey(k::K_ENTER);  // the question proposes T
    }
    st.term.pushAction([&] { after = st.term.screenText(); });
    st.term.pushKey(k::K_ESC);
    EXPECT_TRUE(DBU_AS(s));

    EXPECT_NE(asked.find("Kod kreskowy : "), std::string::npos) << asked;
    // Every month that could not be read is named; none is passed over.
    bool damaged = false, locked = false;
    for (const std::string& m : st.messages.shown) {
      const std::string line = rt::toUtf8(m);
      damaged |= line.find("14\\01\\as.dbf") != std::string::npos;
      locked |= line.find("14\\02\\as.dbf") != std::string::npos;
    }
    // When February already has the code the search ends there, so January must not be named in
    // that case.
    EXPECT_EQ(damaged, c.january_named);
    EXPECT_EQ(locked, c.lock_february);
    EXPECT_EQ(st.messages.has(rt::fromUtf8("NIE ZNALAZŁEM")), !*c.in);
    if (*c.in) {
      EXPECT_NE(window.find(std::string("ZNALAZLEM W ") + c.in), std::string::npos) << window;
      EXPECT_NE(window.find(std::string("Indeks : ") + c.indeks), std::string::npos) << window;
    }
    EXPECT_NE(after.find(std::string("Indeks : ") + c.indeks), std::string::npos) << after;
    // For HERE the count stays 2: the register went to the existing item and added no second one.
    EXPECT_EQ(st.live(), c.live);
  }
}

// The first station accepts the item and checks its fields and the old table. The second declines
// once and is refused once.
TEST(ItemRegister, ItemBroughtFromAnEarlierMonthIsANewItemWithItsDataAndNoStock) {
  ItemStation st;
  shell::Session& s = *st.s;
  registerItems(s.routines());
  earlierMonths(st);
  st.term.pushKey(k::ctrlF(3));
  st.term.pushText("5900000000017");
  // The first Enter ends the code, the second accepts the question, and Esc leaves the register.
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  auto item = st.read("2", "ARCH");
  EXPECT_EQ(item["NAZWA"], "TOWAR ZE STYCZNIA");
  EXPECT_EQ(item["JM"], "SZT");
  EXPECT_EQ(item["PODATEK0"], " 8");
  EXPECT_EQ(item["KOD13"], "5900000000017");
  EXPECT_EQ(item["CENA"], "10.00");
  EXPECT_EQ(item["CENA2"], "10.80");
  EXPECT_EQ(item["CENA_PZ"], "7.50");
  // December's record was given no DATA_INI, so this date has to come from the import.
  EXPECT_EQ(item["DATA_INI"], "20140305");
  // December holds 5, 5 and 9 in these fields; stock and movement belong to their month and must
  // not come along.
  for (const char* q : {"ILOSC", "B_P_I", "N_P_I"}) EXPECT_EQ(item[q], "0.00") << q;
  // The old month keeps its item as it was.
  rt::table::WorkArea old;
  ASSERT_TRUE(old.open((st.dir / "13/12/as.dbf").string()).ok());
  ASSERT_TRUE(old.goTop().ok());
  // December is read again from disk: its stock is still 5 and no second record was appended.
  EXPECT_EQ(old.get("ILOSC")->num(), 5.0);
  EXPECT_EQ(old.lastRec(), 1u);

  // Answered "no", and a warehouse that is not the operator's: nothing is added.
  ItemStation st2;
  shell::Session& s2 = *st2.s;
  registerItems(s2.routines());
  earlierMonths(st2);
  // The operator is tied to warehouse 1, while the item found belongs to warehouse 2.
  s2.vars().set(shell::M_NR_MAG, Value("1"));
  // The first round answers N and the second accepts, so only the second gets as far as the
  // warehouse check. Both run in one session of the register.
  for (bool yes : {false, true}) {
    st2.term.pushKey(k::ctrlF(3));
    st2.term.pushText("5900000000017");
    st2.term.pushKey(k::K_ENTER);
    st2.term.pushKey(yes ? int(k::K_ENTER) : int('N'));
  }
  st2.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_AS(s2));
  EXPECT_TRUE(st2.read("2", "ARCH").empty());
  EXPECT_TRUE(st2.messages.has("To nie jest twoj magazyn"));
  EXPECT_EQ(st2.live(), 2);
}

// Document lines of March: two parties took the item in warehouse 1 and
// one brought some back; other items and lines without a party stay out.
void marchLines(ItemStation& st) {
  periodTable(st, "14\\03", "dow");
  periodTable(st, "14\\03", "zo");
  // Only KUPIEC gets a record here. OBCY has none and must still be listed from its document
  // lines.
  put(st, "14/03/zo.dbf", {{"ODB", Value("KUPIEC")}, {"NODB", Value("SKLEP POD LIPA")}});
  struct L {
    const char* rp;
    const char* rd;
    const char* nrd;
    int day;
    const char* odb;
    const char* indeks;
    double q;
  };
  // For item A, KUPIEC took 5 + 1 = 6 and brought back 2, which leaves 4; OBCY took 3. The 40 of
  // item B and the 50 without a party are amounts that would stand out if they were counted.
  const L lines[] = {
      {"R", "FV ", "      12", 3, "KUPIEC", "A", 5},  {"R", "FV ", "      12", 3, "KUPIEC", "A", 1},
      {"P", "ZW ", "       4", 4, "KUPIEC", "A", 2},  {"R", "WZ ", "       7", 4, "OBCY", "A", 3},
      {"R", "FV ", "      13", 4, "KUPIEC", "B", 40}, {"R", "RW ", "       1", 4, "", "A", 50},
  };
  for (const L& l : lines)
    put(st, "14/03/dow.dbf",
        {{"R_P", Value(l.rp)},
         {"RD", Value(l.rd)},
         {"NRD", Value(l.nrd)},
         {"DATA", Value(rt::Date::fromYmd(2014, 3, l.day))},
         {"MAG", Value("1")},
         {"KTO", Value("O")},
         {"ODB", Value(l.odb)},
         {"INDEKS", Value(l.indeks)},
         {"ILOSC", Value(l.q)}});
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A")},
           {"NAZWA", Value("SKRZYNKA")},
           {"ILOSC", Value(4.0)},
           {"REZERWA", Value(1.5)},
           {"CENA_PZ", Value(3.0)},
           {"CENA", Value(5.0)},
           {"CENA2", Value(6.15)}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("B")}, {"NAZWA", Value("INNY")}});
  // The same code in another warehouse, without a reservation or a purchase price, so the list has
  // to show 0.00 for both.
  st.item({{"MAG", Value("3")},
           {"INDEKS", Value("A")},
           {"NAZWA", Value("SKRZYNKA")},
           {"ILOSC", Value(7.0)},
           {"CENA", Value(5.5)},
           {"CENA2", Value(6.77)}});
}

// Gives the whole screen line around the first match, or "" when there is none, so that a check on
// it fails without an exception. On the first line rfind gives npos, and adding 1 turns that into
// 0; on the last line the length runs to the end of the text.
std::string rowOf(const std::string& screen, std::string_view part) {
  const size_t at = screen.find(part);
  if (at == std::string::npos) return "";
  const size_t from = screen.rfind('\n', at) + 1;
  return screen.substr(from, screen.find('\n', at) - from);
}

TEST(ItemRegister, SettlementEntriesListPartiesDocumentsAndWarehouses) {
  ItemStation st;
  shell::Session& s = *st.s;
  registerItems(s.routines());
  marchLines(st);
  std::string parties, documents, where, back;
  for (int entry : {'2', '3', '4'}) {
    st.term.pushKeys({k::altKey('R'), entry});
    // The entry is captured by value because the action runs later, inside DBU_AS, when the loop
    // variable is gone.
    st.term.pushAction([&, entry] {
      (entry == '2' ? parties : entry == '3' ? documents : where) = st.term.screenText();
    });
    st.term.pushKey(k::K_ESC);
  }
  st.term.pushAction([&] { back = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_AS(s));

  EXPECT_NE(parties.find("STAN ROZRACHUNKOW NA A  SKRZYNKA"), std::string::npos) << parties;
  EXPECT_NE(rowOf(parties, "KUPIEC").find("SKLEP POD LIPA"), std::string::npos) << parties;
  // The columns are taken, brought back and still held: 6.00, 2.00 and 4.00.
  EXPECT_NE(rowOf(parties, "KUPIEC").find("      6.00│      2.00│      4.00"), std::string::npos)
      << parties;
  EXPECT_NE(rowOf(parties, "OBCY").find("      3.00│      0.00│      3.00"), std::string::npos)
      << parties;
  EXPECT_EQ(parties.find("40.00"), std::string::npos) << "another item: " << parties;
  EXPECT_EQ(parties.find("50.00"), std::string::npos) << "no party: " << parties;
  // Document numbers belong to entry 3 only, so finding one here would mean that the two lists
  // were mixed up.
  EXPECT_EQ(parties.find("FV 12"), std::string::npos) << parties;

  EXPECT_NE(documents.find("Z DOWODAMI"), std::string::npos) << documents;
  // A document's lines of the item make one row, under its party.
  EXPECT_NE(rowOf(documents, "FV 12").find("      6.00│          │"), std::string::npos)
      << documents;
  EXPECT_NE(rowOf(documents, "ZW 4").find("│      2.00│"), std::string::npos) << documents;
  // The first positions are compared: FV 12 comes after its party, and ZW 4 still comes before the
  // next party, so both documents stand under KUPIEC.
  EXPECT_LT(documents.find("KUPIEC"), documents.find("FV 12"));
  EXPECT_LT(documents.find("ZW 4"), documents.find("OBCY"));

  EXPECT_NE(where.find("GDZIE JEST TOWAR A"), std::string::npos) << where;
  // The figures are stock, reservation, purchase price, net and gross, in the order of the
  // columns.
  EXPECT_NE(rowOf(where, "1│SKRZYNKA").find("4.00│      1.50│      3.00│      5.00│      6.15"),
            std::string::npos)
      << where;
  EXPECT_NE(rowOf(where, "3│SKRZYNKA").find("7.00│      0.00│      0.00│      5.50│      6.77"),
            std::string::npos)
      << where;
  // Item B lies in the same warehouse but has another code, so it must not be listed.
  EXPECT_EQ(where.find("INNY"), std::string::npos) << where;

  // Esc leaves the register on the same item.
  EXPECT_NE(back.find("Magazyn           : 1"), std::string::npos) << back;
  EXPECT_NE(back.find("Indeks : A "), std::string::npos) << back;
}

// March has no line table at first, which has to read as no movement and not as an error.
TEST(ItemRegister, SettlementEntriesSayWhenTheLinesCannotBeRead) {
  ItemStation st;
  shell::Session& s = *st.s;
  registerItems(s.routines());
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("A")}, {"NAZWA", Value("SKRZYNKA")}});
  // No movement yet, then a damaged line table.
  st.term.pushKeys({k::altKey('R'), '2'});
  // The file is damaged between the two entries, within one run of the register, so the second
  // entry has to open it afresh to notice.
  st.term.pushAction([&] { st.write("14/03/dow.dbf", "zepsuta"); });
  st.term.pushKeys({k::altKey('R'), '3', k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  // ASSERT stops the test here if the count is wrong, since the lines below index both messages.
  ASSERT_EQ(st.messages.shown.size(), 2u);
  EXPECT_EQ(st.messages.shown[0], "Brak wydan i zwrotow towaru A");
  EXPECT_NE(st.messages.shown[1].find("dow"), std::string::npos) << st.messages.shown[1];
}

}  // namespace
}  // namespace master
