// The item browse on the headless terminal: keys in, screen and records out.
#include <gtest/gtest.h>

#include "master/items.h"
#include "master/items_testing.h"
#include "rt/term/keys.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::enters;
using testing::ItemStation;
using testing::kToNet;

// The whole session is queued first and played when DBU_AS runs. pushAction puts a callback
// between the keys, so it sees the screen or the record as it stands at that point, and the
// strings it fills hold something only after DBU_AS has returned.
TEST(ItemRegister, NewItemPricedFromNetThenGrossThenMargin) {
  ItemStation st;
  shell::Session& s = *st.s;
  std::string screen;
  // F5: the key, then the name and the purchase price 8.00 and the net 10.00.
  st.term.pushKey(k::K_F5);
  st.term.pushText("1");
  st.term.pushKey(k::K_ENTER);
  // Typed in small letters, yet the record is read back as "A1" and the name as "MLEKO 2%": the
  // form stores both in capitals, and the later read calls depend on it.
  st.term.pushText("a1");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("Mleko 2%");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("szt");
  // The first Enter confirms the unit, the other four pass on to the purchase price. Such counts
  // follow the order of the fields, so a field added to the form shifts every value typed after
  // it.
  enters(st, 5);
  st.term.pushText("8");
  // One Enter confirms the 8, three more lead to the net price.
  enters(st, 4);
  st.term.pushText("10");
  st.term.pushKey(k::K_ENTER);
  // Taken after the net is confirmed but before PgDn stores the item, so it shows what the form
  // worked out by itself.
  st.term.pushAction([&] { screen = st.term.screenText(); });
  st.term.pushKey(k::K_PGDN);
  // F4: the gross price 24.60 gives the net back.
  st.term.pushKeys({k::K_F4, k::K_PGDN});
  // PgDn after F4 has passed over the key, so the count starts at the name; the gross is one field
  // past the net.
  enters(st, kToNet + 1);
  st.term.pushText("24.60");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN});
  std::map<std::string, std::string> after_gross;
  // Read in mid-session, because the margin typed next overwrites both prices.
  st.term.pushAction([&] { after_gross = st.read("1", "A1"); });
  // F4: a margin of 50 % on the purchase price 8.00.
  st.term.pushKeys({k::K_F4, k::K_PGDN});
  // The margin is the field after the purchase price, which took six Enters from the name above.
  enters(st, 7);
  st.term.pushText("50");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));

  EXPECT_NE(screen.find("MLEKO 2%"), std::string::npos) << screen;
  // Margin, net, VAT and gross in one row: (10.00 - 8.00) / 8.00 is 25.0 %, 23 % of 10.00 is 2.30,
  // and together they make 12.30.
  EXPECT_NE(screen.find("25.0      10.00            2.30            12.30"), std::string::npos)
      << screen;
  // 24.60 / 1.23 = 20.00: the gross typed stays as it is and the net follows from it.
  EXPECT_EQ(after_gross["CENA"], "20.00");
  EXPECT_EQ(after_gross["CENA2"], "24.60");
  auto item = st.read("1", "A1");
  EXPECT_EQ(item["NAZWA"], "MLEKO 2%");
  // No rate was typed: 23 is what the form gives a new item, and all the prices checked here rest
  // on it.
  EXPECT_EQ(item["PODATEK0"], "23");
  EXPECT_EQ(item["CENA_PZ"], "8.00");
  // 8.00 raised by 50 % is 12.00, and 12.00 * 1.23 is the gross 14.76; the net and gross of the
  // step before are replaced.
  EXPECT_EQ(item["CENA"], "12.00");
  EXPECT_EQ(item["CENA2"], "14.76");
  EXPECT_EQ(item["DATA_INI"], "20140305");
  EXPECT_FALSE(item["KOD13"].empty()) << "an item is never left without a bar code";
  // Both F4 rounds changed the one record and added none.
  EXPECT_EQ(st.live(), 1);
}

// Two price levels are filled, CENA with CENA2 and CENAM with CENA2M, to show that a new rate
// reaches the second as well as the first.
TEST(ItemRegister, VatChangeRecomputesGrossAndZeroRateIsRefused) {
  ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("B1")},
           {"NAZWA", Value("CHLEB")},
           {"PODATEK0", Value("23")},
           {"CENA", Value(10.0)},
           {"CENA2", Value(12.3)},
           {"CENAM", Value(20.0)},
           {"CENA2M", Value(24.6)}});
  // The rate "0" is refused (23 stays), then 8 recomputes both levels.
  st.term.pushKeys({k::K_F4, k::K_PGDN});
  enters(st, 3);
  // Ctrl-Y empties the field first, so that the digit typed does not mix with the 23 already
  // there.
  st.term.pushKey(k::K_CTRL_Y);
  st.term.pushText("0");
  // Enter on the refused "0" puts 23 back and still moves on, so Up is needed to return to the
  // rate.
  st.term.pushKeys({k::K_ENTER, k::K_UP, k::K_CTRL_Y});
  st.term.pushText("8");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_TRUE(st.messages.has(rt::fromUtf8("Zmieniam stawkę podatku !")));
  auto item = st.read("1", "B1");
  // The rate is kept in two places, set to the right, hence the leading space.
  EXPECT_EQ(item["PODATEK0"], " 8");
  // The net is the fixed side when the rate changes: 10.00 * 1.08 = 10.80 and 20.00 * 1.08 =
  // 21.60.
  EXPECT_EQ(item["CENA"], "10.00");
  EXPECT_EQ(item["CENA2"], "10.80");
  EXPECT_EQ(item["CENA2M"], "21.60");
}

// B_P_I is what marks an item as moved here: MOVED has it and its key is closed, NEW and OTHER
// lack it and theirs can be edited.
TEST(ItemRegister, KeyOfAnItemWithMovementStaysAndATakenKeyIsRefused) {
  ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("MOVED")},
           {"NAZWA", Value("A")},
           {"B_P_I", Value(5.0)}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("NEW")}, {"NAZWA", Value("B")}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("OTHER")}, {"NAZWA", Value("C")}});
  // On MOVED: F4 goes straight to the name; what is typed lands there.
  st.term.pushKeys({k::K_F4, k::K_CTRL_Y});
  // A "2" tells the two cases apart: in an open key it would change the warehouse, in the name it
  // is just text. The reads of 1/MOVED and 2/MOVED below check both sides.
  st.term.pushText("2");
  st.term.pushKey(k::K_PGDN);
  // On NEW: the key may change, but not to one that exists.
  st.term.pushKeys({k::K_DOWN, k::K_F4, k::K_ENTER, k::K_CTRL_Y});
  // The Enter before Ctrl-Y passed over the warehouse, so only the item code is replaced and the
  // new key would be 1 + OTHER.
  st.term.pushText("OTHER");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN});
  // And to a free one, which marks the item's offer field.
  st.term.pushKeys({k::K_F4, k::K_ENTER, k::K_CTRL_Y});
  st.term.pushText("FRESH");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_EQ(st.read("1", "MOVED")["NAZWA"], "2");
  EXPECT_TRUE(st.read("2", "MOVED").empty());
  EXPECT_TRUE(st.messages.has("MASZ JUZ TAKI INDEKS"));
  // The refusal must leave the item that owns the key untouched, not only keep the other one from
  // taking it.
  EXPECT_EQ(st.read("1", "OTHER")["NAZWA"], "C");
  // A change of key moves the record: the old key finds nothing, and the name B turns up under
  // FRESH.
  EXPECT_TRUE(st.read("1", "NEW").empty());
  EXPECT_EQ(st.read("1", "FRESH")["NAZWA"], "B");
  EXPECT_EQ(st.read("1", "FRESH")["OFERTA"], ".");
}

TEST(ItemRegister, DeleteRules) {
  ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("0")},
           {"INDEKS", Value("ZERO")},
           {"NAZWA", Value("Z")},
           {"ILOSC", Value(3.0)}});
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("MOVED")},
           {"NAZWA", Value("M")},
           {"B_R_I", Value(2.0)},
           {"B_P_I", Value(2.0)}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("IDLE")}, {"NAZWA", Value("I")}});
  // In order: 0 ZERO, 1 IDLE, 1 MOVED. ZERO goes though it has stock (its
  // warehouse is "0"); MOVED, with nothing on hand but movement, is
  // refused; IDLE stays after "no" and goes after "yes".
  st.term.pushKeys({k::K_CTRL_PGUP, k::K_F8, k::K_ENTER});
  // With ZERO gone the top is IDLE, so one Down reaches MOVED. No answer is queued after this F8,
  // since the refusal comes instead of the question.
  st.term.pushKeys({k::K_CTRL_PGUP, k::K_DOWN, k::K_F8});
  // MOVED was refused and is still there; Ctrl-PgUp goes back to IDLE, where N declines.
  st.term.pushKeys({k::K_CTRL_PGUP, k::K_F8, 'N'});
  std::map<std::string, std::string> after_no;
  // Read between the two answers; at the end of the session IDLE is gone and could no longer show
  // that "no" kept it.
  st.term.pushAction([&] { after_no = st.read("1", "IDLE"); });
  // Enter takes the answer the question proposes, which is yes.
  st.term.pushKeys({k::K_F8, k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_TRUE(st.read("0", "ZERO").empty());
  EXPECT_EQ(after_no["NAZWA"], "I");
  EXPECT_TRUE(st.read("1", "IDLE").empty());
  EXPECT_EQ(st.read("1", "MOVED")["NAZWA"], "M");
  EXPECT_TRUE(st.messages.has("NIE MASZ PRAWA"));
  EXPECT_EQ(st.live(), 1);
}

// Guards against a key that works on the current record when there is none: at the end of an empty
// table such a key could edit or add a blank item.
TEST(ItemRegister, EmptyRegisterShowsAnEmptyListAndGetsNoBlankRecord) {
  ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("ONLY")}, {"NAZWA", Value("O")}});
  std::string screen;
  // The last item goes; then every key that needs an item does nothing.
  st.term.pushKeys({k::K_F8, k::K_ENTER, k::K_F8, k::K_F4, k::K_DOWN, 'Q'});
  st.term.pushAction([&] { screen = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_AS(s));
  // And a new start on the empty table.
  st.term.pushKeys({k::K_F8, k::K_ESC});
  // The second run opens with no live record from the start, while the first became empty on the
  // way.
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_EQ(st.live(), 0);
  // A deleted record still counts in lastRec, so 1 means that neither run appended anything;
  // live() alone would miss a blank record that was added and then deleted.
  EXPECT_EQ(st.as().lastRec(), 1u);
  EXPECT_NE(screen.find("KARTOTEKA MAGAZYNOWA"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ONLY"), std::string::npos) << screen;
}

TEST(ItemRegister, ScannerModeStoresAFreeCodeAndNeverASilentDuplicate) {
  ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A")},
           {"NAZWA", Value("A")},
           {"KOD13", Value("5901234123457")}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("B")}, {"NAZWA", Value("B")}});
  std::string screen;
  // On B: scanner on, scan A's code: refused, and "yes" gives B a free code.
  st.term.pushKeys({k::K_DOWN, k::altF(1)});
  st.term.pushText("5901234123457");
  // This Enter ends the scanned code, as a scanner would; the next one answers the question the
  // duplicate raises.
  st.term.pushKey(k::K_ENTER);
  st.term.pushKey(k::K_ENTER);  // "Wyznaczyc inny wolny numer ?" proposes T
  st.term.pushAction([&] { screen = st.term.screenText(); });
  // On A: a new code with leading zeros is stored without them.
  st.term.pushKey(k::K_UP);
  // Scanner mode is still on after Up, so the digits are taken as a bar code for A and not as a
  // search.
  st.term.pushText("00012345");
  st.term.pushKeys({k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_TRUE(st.messages.has("MASZ JUZ TAKI KOD !"));
  EXPECT_NE(screen.find("scaner"), std::string::npos) << screen;
  // Only checked to be some code other than A's: which free number is chosen is the business of
  // the automatic codes, not of this test.
  const std::string b = st.read("1", "B")["KOD13"];
  EXPECT_FALSE(b.empty());
  EXPECT_NE(b, "5901234123457");
  // A had a code already; a scan replaces it, where ZROB_KOD13 would keep the old one.
  EXPECT_EQ(st.read("1", "A")["KOD13"], "12345");
}

TEST(ItemRegister, TypingSearchInEveryOrder) {
  ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A100")},
           {"NAZWA", Value("MLEKO")},
           {"KOD13", Value("111")}});
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("B200")},
           {"NAZWA", Value("CHLEB")},
           {"KOD13", Value("222")}});
  st.item({{"MAG", Value("2")},
           {"INDEKS", Value("C300")},
           {"NAZWA", Value("ŻUREK")},
           {"KOD13", Value("333")}});
  std::string by_code, miss, by_barcode, by_name, polish;
  // The callback writes into the string passed in when the queue is played, so that string must
  // live until DBU_AS has returned.
  auto grab = [&](std::string& into) { st.term.pushAction([&] { into = st.term.screenText(); }); };
  // Code order: the main warehouse comes first by itself; "x" finds nothing
  // and is dropped.
  st.term.pushText("b2x");
  grab(by_code);
  st.term.pushKey(k::K_BS);
  grab(miss);
  // Barcode order, then name order.
  st.term.pushKeys({k::K_LEFT, k::K_TAB});
  // Only C300 has a code starting with 33, and it lies in warehouse 2: in this order the search is
  // not tied to the main warehouse.
  st.term.pushText("33");
  grab(by_barcode);
  st.term.pushKeys({k::K_LEFT, k::K_TAB});
  st.term.pushText("ch");
  grab(by_name);
  // Home drops the "ch" typed so far; without it the next letter would be added to it and match
  // nothing.
  st.term.pushKey(k::K_HOME);
  st.term.pushText("ż");
  grab(polish);
  st.term.pushKeys({k::K_HOME, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  auto indeks = [](const std::string& scr) {
    // Nine characters on from the label, past "Indeks :" and a space, stand the eight of the code,
    // padded with spaces. A screen without the label gives an empty string, so the check fails and
    // prints the screen.
    const size_t at = scr.find("Indeks :");
    return at == std::string::npos ? std::string() : scr.substr(at + 9, 8);
  };
  EXPECT_EQ(indeks(by_code), "B200    ") << by_code;
  // The search line holds the warehouse, put in by itself, and the text that matched: the x has
  // left no trace. One backspace then takes away the 2, giving "1 B_".
  EXPECT_NE(by_code.find("\n1 B2_"), std::string::npos) << by_code;
  EXPECT_NE(miss.find("\n1 B_"), std::string::npos) << miss;
  EXPECT_EQ(indeks(by_barcode), "C300    ") << by_barcode;
  EXPECT_NE(by_barcode.find("DESCEND(kod13)"), std::string::npos) << by_barcode;
  EXPECT_EQ(indeks(by_name), "B200    ") << by_name;
  // A small ż has to find ŻUREK, so the change to capitals must cover Polish letters too.
  EXPECT_EQ(indeks(polish), "C300    ") << polish;
}

}  // namespace
}  // namespace master

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::ItemStation;

// In key order: A100 with stock and movement, B200 with neither, C300 with stock in the other
// warehouse. Two names share "MLEKO", so a filter on it must cross warehouses, and B200 is the one
// to drop out of a filter or a stock list.
void threeItems(ItemStation& st) {
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A100")},
           {"NAZWA", Value("MLEKO")},
           {"ILOSC", Value(4.0)},
           {"B_P_I", Value(4.0)},
           {"CENA_PZ", Value(8.0)},
           {"CENA", Value(10.0)},
           {"CENA2", Value(12.3)}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("B200")}, {"NAZWA", Value("CHLEB")}});
  st.item({{"MAG", Value("2")},
           {"INDEKS", Value("C300")},
           {"NAZWA", Value("MLEKO 3,2%")},
           {"ILOSC", Value(2.0)}});
}

TEST(ItemRegister, FilterAndSearchByTheQueryForm) {
  ItemStation st;
  shell::Session& s = *st.s;
  threeItems(st);
  std::string filtered, filter_row, searched, quoted;
  // F6 on the name: the list keeps the two milks and says "Filtr".
  st.term.pushKeys({k::K_F6, k::K_ENTER, k::K_ENTER});
  st.term.pushText("mleko");
  st.term.pushKey(k::K_PGDN);
  st.term.pushWait(2.5);  // the stock list's name, not there yet
  // Taken after the wait, when the message has gone from the screen and row 24 shows the browse's
  // own text again.
  st.term.pushAction([&] {
    filtered = st.term.screenText();
    filter_row = st.term.rowText(24);
  });
  // F7 drops the filter and goes to the bread.
  st.term.pushKeys({k::K_F7, k::K_ENTER, k::K_ENTER});
  // From the middle of CHLEB, so the form must look for the text anywhere in the name. The filter
  // on "mleko" hides this item, so finding it also shows that F7 dropped the filter.
  st.term.pushText("hle");
  st.term.pushKey(k::K_PGDN);
  st.term.pushAction([&] { searched = st.term.screenText(); });
  // A quotation mark is only a character of the text sought.
  st.term.pushKeys({k::K_F6, k::K_ENTER, k::K_ENTER});
  // Pasted into a filter expression as it is, this would close the string and add a condition true
  // for every item. Taken as plain text it matches no name, which gives the "not found" message
  // and leaves the view as it was.
  st.term.pushText("\") .OR. (\"");
  st.term.pushKey(k::K_PGDN);
  st.term.pushAction([&] { quoted = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_NE(filtered.find("MLEKO 3,2%"), std::string::npos) << filtered;
  EXPECT_EQ(filtered.find("CHLEB"), std::string::npos) << filtered;
  EXPECT_EQ(filter_row.substr(32, 5), "Filtr") << filter_row;
  EXPECT_NE(searched.find("Nazwa             : CHLEB"), std::string::npos) << searched;
  EXPECT_TRUE(st.messages.has(rt::fromUtf8("NIE ZNALAZŁEM")));
  EXPECT_NE(quoted.find("CHLEB"), std::string::npos) << "the previous view is back";
}

TEST(ItemRegister, PastPeriodAndMissingRightsLeaveTheItemAsItWas) {
  ItemStation st;
  shell::Session& s = *st.s;
  threeItems(st);
  // Without rights 7, 8 and 9 nothing of a moved item can be edited, and
  // its purchase prices are not shown.
  s.vars().set(shell::M_PRAWA, Value("TTTTTTNNNTTTTTTTTTTT"));
  std::string limited;
  st.term.pushKey(k::K_F4);
  // Had the form opened, this would have gone into the name and PgDn would have stored it.
  st.term.pushText("XYZ");
  st.term.pushAction([&] { limited = st.term.screenText(); });
  st.term.pushKeys({k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_EQ(st.read("1", "A100")["NAZWA"], "MLEKO");
  EXPECT_EQ(limited.find("Cena zakupu"), std::string::npos) << limited;
  EXPECT_EQ(limited.find("XYZ"), std::string::npos) << limited;

  // The company works in April: March is read-only.
  s.vars().set(shell::M_PRAWA, Value(""));
  rt::table::WorkArea& f = s.areas().area(1);
  // The record is locked before put and the change committed before the browse starts, so that
  // DBU_AS reads the new month from the table.
  ASSERT_TRUE(f.lockRecord().ok());
  // April 2014, one month later than the March the browse shows in its heading.
  ASSERT_TRUE(f.put("BMR", Value("04.14")).ok());
  ASSERT_TRUE(f.commit().ok());
  (void)f.unlock();
  std::string past;
  // Delete, add and edit, each of which changes the table in an open month; here none may do
  // anything, and no answer is queued for a question.
  st.term.pushKeys({k::K_F8, k::K_F5, k::K_F4, k::K_F4});
  st.term.pushAction([&] { past = st.term.screenText(); });
  st.term.pushKey(k::K_PGDN);
  // Nor does a scanned code reach the items.
  st.term.pushKey(k::altF(1));
  st.term.pushText("777777");
  st.term.pushKeys({k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_EQ(st.live(), 3);
  EXPECT_EQ(st.read("1", "A100")["NAZWA"], "MLEKO");
  // The blank stretch matters as much as the two keys: the hints for the keys that change items
  // must be gone.
  EXPECT_NE(past.find("                            F6-Filtr    F7-Szukanie"), std::string::npos)
      << past;
  EXPECT_NE(past.find("Marzec '14"), std::string::npos) << past;
  // The warehouse is part of the key, and only C300 is in "2". All three are read, since the scan
  // must not land on any of them.
  for (const char* indeks : {"A100", "B200", "C300"})
    EXPECT_NE(st.read(indeks[0] == 'C' ? "2" : "1", indeks)["KOD13"], "777777") << indeks;
}

TEST(ItemPicker, IssueDocumentsSeeOnlyStockAndEnterHandsTheItemBack) {
  ItemStation st;
  shell::Session& s = *st.s;
  threeItems(st);
  std::string list;
  // Queued before any key, so it shows the list as it opens.
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushText("2");  // the main warehouse comes first: "12" finds nothing
  // With B200 left out, one Down from A100 lands on C300; if the list showed items without stock,
  // this would pick the bread.
  st.term.pushKeys({k::K_LEFT, k::K_DOWN, k::K_ENTER});
  AsHelpContext issue;
  issue.r_p = "R";
  issue.mag = "1";
  EXPECT_TRUE(AS_HELP(s, issue));
  EXPECT_EQ(list.find("CHLEB"), std::string::npos) << "nothing on hand: " << list;
  EXPECT_NE(list.find("MLEKO 3,2%"), std::string::npos) << list;
  EXPECT_NE(list.find("Klucz : mag+indeks"), std::string::npos) << list;
  // The choice comes back in the session's variables, and the warehouse is that of the item
  // chosen, "2", not the "1" passed in. The code keeps its full width of eight.
  EXPECT_EQ(s.vars()[shell::M_MAG], "2");
  EXPECT_EQ(s.vars()[shell::M_INDEKS], "C300    ");
  // The stock condition is set on the work area other screens use too, so the picker must take it
  // off before it returns.
  EXPECT_FALSE(st.as().hasFilter());

  // A receipt sees everything; Esc chooses nothing.
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  AsHelpContext receipt;
  receipt.r_p = "P";
  // False tells the caller that nothing was chosen.
  EXPECT_FALSE(AS_HELP(s, receipt));
  EXPECT_NE(list.find("CHLEB"), std::string::npos) << list;
}

}  // namespace
}  // namespace master

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::ItemStation;

// What a routine called by name saw: the items its list would show.
struct Called {
  std::string name;
  std::vector<Value> args;
  // Item codes without trailing spaces, in the order the list would print them.
  std::vector<std::string> items;
};

// Registers a routine that notes its call and what it could see. The lambda keeps a reference to
// calls and the bare pointer name, so both must outlive the session's run; the callers pass
// literals and a local vector.
void record(shell::Session& s, const char* name, std::vector<Called>& calls) {
  s.routines().add(name, [name, &calls](shell::Session& ss, shell::Args a) {
    Called c{name, {a.begin(), a.end()}, {}};
    rt::table::WorkArea& as = ss.areas().area(2);
    // goTop and skip obey the order and filter in force, so a filtered item is not noted. The walk
    // leaves the area at its end, so the browse has to find its own place again afterwards.
    for ((void)as.goTop(); !as.eof(); (void)as.skip(1))
      c.items.push_back(rt::trimRight(as.get("INDEKS")->text()));
    calls.push_back(c);
    return Value(true);
  });
}

// An existing FILTR.TXT wins over a registered DRUK_AS: the third case has both, and neither the
// list nor the message may appear. Its content plays no part, an empty file is enough.
TEST(ItemRegister, FilterLeadsToTheStockListUnlessTheSiteBrowsesIt) {
  struct Case {
    bool list_built;
    bool filtr_txt;
    bool listed;   // the stock list ran over the filtered items
    bool not_yet;  // the message of a function not there yet
  };
  const Case cases[] = {
      {true, false, true, false},
      {false, false, false, true},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list_built ? "list" : "no list") +
                 (c.filtr_txt ? " FILTR.TXT" : ""));
    ItemStation st;
    shell::Session& s = *st.s;
    if (c.filtr_txt) st.write("FILTR.TXT", "");
    std::vector<Called> calls;
    if (c.list_built) record(s, "DRUK_AS", calls);
    st.item({{"MAG", Value("1")}, {"INDEKS", Value("A")}, {"NAZWA", Value("MLEKO")}});
    st.item({{"MAG", Value("1")}, {"INDEKS", Value("B")}, {"NAZWA", Value("CHLEB")}});
    st.item({{"MAG", Value("1")}, {"INDEKS", Value("C")}, {"NAZWA", Value("MLEKO 2%")}});
    // Standing on C, the filter on the name "mleko".
    st.term.pushKeys({k::K_CTRL_PGDN, k::K_F6, k::K_ENTER, k::K_ENTER});
    // The cursor was put on C, the last match, so that a browse which merely stayed in place would
    // fail the check for "Indeks : A".
    st.term.pushText("mleko");
    st.term.pushKey(k::K_PGDN);
    std::string screen, message;
    if (c.not_yet) {
      // Captured before the wait, while the message is still up; the wait then outlasts it, so the
      // next snapshot shows the browse.
      st.term.pushAction([&] { message = st.term.screenText(); });
      st.term.pushWait(2.5);  // the message stays two seconds
    }
    st.term.pushAction([&] { screen = st.term.screenText(); });
    st.term.pushKey(k::K_ESC);
    EXPECT_TRUE(DBU_AS(s));

    // ASSERT, not EXPECT, because calls[0] is read next.
    ASSERT_EQ(calls.size(), c.listed ? 1u : 0u);
    if (c.listed) {
      EXPECT_EQ(calls[0].items, (std::vector<std::string>{"A", "C"}));
    }
    // Where no message is expected the string was never filled, and the search in it fails as it
    // should.
    EXPECT_EQ(message.find("DRUK_AS - funkcja jeszcze niedostepna") != std::string::npos, c.not_yet)
        << message;
    // Afterwards the filtered browse, from its top.
    EXPECT_EQ(screen.find("CHLEB"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Indeks : A "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Filtr"), std::string::npos) << screen;
  }
}

TEST(ItemRegister, PrintsAndChartsAreReachedByName) {
  struct Case {
    std::vector<int> keys;
    bool price_list_table;
    const char* name;
    std::vector<Value> args;
  };
  // Alt-H appears twice: an existing hlp/rabat.dbf sends it to DBU_RABAT, otherwise it calls
  // DRUK12 with 1, while Alt-G calls the same routine with no argument.
  const Case cases[] = {
      {{k::K_F9}, false, "DRUK_AS", {}},
      {{k::altKey('B')}, false, "BRAK__ROTACJI", {}},
      {{k::altKey('G')}, false, "DRUK12", {}},
      {{k::altKey('H')}, false, "DRUK12", {Value(1.0)}},
      {{k::altKey('H')}, true, "DBU_RABAT", {}},
      // The first entry of the item's settlement menu.
      {{k::altKey('R'), '1'}, false, "RAP_AS", {Value(1.0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemStation st;
    shell::Session& s = *st.s;
    if (c.price_list_table) st.write("hlp/rabat.dbf", "");
    std::vector<Called> calls;
    // All five are registered in each case, so a key that leads to the wrong one is noted under
    // that name instead of passing as a missing routine.
    for (const char* n : {"DRUK_AS", "BRAK__ROTACJI", "DRUK12", "DBU_RABAT", "RAP_AS"})
      record(s, n, calls);
    st.item({{"MAG", Value("1")}, {"INDEKS", Value("A")}, {"NAZWA", Value("MLEKO")}});
    st.term.pushKeys(c.keys);
    st.term.pushKey(k::K_ESC);
    EXPECT_TRUE(DBU_AS(s));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, c.name);
    ASSERT_EQ(calls[0].args.size(), c.args.size());
    for (size_t i = 0; i < c.args.size(); ++i)
      EXPECT_TRUE(rt::identical(calls[0].args[i], c.args[i]));
  }
}

TEST(ItemRegister, SettlementMenuNamesTheItemAndTheListLinesMeetTheColumns) {
  ItemStation st;
  shell::Session& s = *st.s;
  // Eight characters fill the code field, the longest a menu entry has to hold.
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("A1000000")}, {"NAZWA", Value("MLEKO")}});
  std::string menu, list;
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushKey(k::altKey('R'));
  st.term.pushAction([&] { menu = st.term.screenText(); });
  st.term.pushKey('3');
  std::string message;
  st.term.pushAction([&] { message = st.term.screenText(); });
  st.term.pushWait(2.5);
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_NE(menu.find("ROZLICZENIE TOWARU"), std::string::npos) << menu;
  EXPECT_NE(menu.find("1. Rotacja na 1 + A1000000"), std::string::npos) << menu;
  EXPECT_NE(menu.find("4. Gdzie jest towar gr. 1"), std::string::npos) << menu;
  EXPECT_NE(message.find("STAN_ROZR_AS_DOW - funkcja jeszcze niedostepna"), std::string::npos)
      << message;
  // The third entry, with a code of eight characters, stays inside the frame.
  auto row = [&menu](int r) {
    // Each step moves past one line break, so at stands at the start of row r, counted from 0.
    size_t at = 0;
    for (int i = 0; i < r; ++i) at = menu.find('\n', at) + 1;
    return menu.substr(at, menu.find('\n', at) - at);
  };
  // The closing │ after the text is the point: an entry too long would have run over the frame or
  // been cut.
  EXPECT_NE(row(12).find("3. Stan rozrachunkow na A1000000 z dowodami │"), std::string::npos)
      << menu;
  // Row 15 the headings, 16 their rule, 23 the footing rule.
  auto line = [&](int row) {
    size_t at = 0;
    for (int r = 0; r < row; ++r) at = list.find('\n', at) + 1;
    return list.substr(at, list.find('\n', at) - at);
  };
  // rfind at position 0 is a "starts with" test. The crossings must stand under the column lines:
  // one place for the warehouse, eight for the code.
  EXPECT_EQ(line(15).rfind("M│Indeks  │Nazwa", 0), 0u) << list;
  EXPECT_EQ(line(16).rfind("─┼────────┼──", 0), 0u) << list;
  EXPECT_EQ(line(23).rfind("─┴────────┴──", 0), 0u) << list;
}

// A key whose work another part of the program does names its routine
// while that is not there, and calls it once it is registered.
TEST(ItemRegister, KeysOfOtherPartsCallTheirRoutinesByName) {
  struct Case {
    std::vector<int> keys;
    const char* name;
  };
  const Case cases[] = {
      {{k::K_F2}, "RUCH_AS"},
      {{k::K_F3}, "KOPIUJ_AS"},
      {{k::altF(3)}, "AKTUALIZUJ_AS"},
      {{k::K_F10}, "DRUK_INW"},
      {{k::K_F11}, "DRUK_AS_KLUCZ"},
      {{k::ctrlF(8)}, "KASUJ_ZBEDNE_AS"},
      {{k::altF(2)}, "SPRAWDZ_KOD13"},
      {{k::altF(6)}, "ZMIANA_VAT_AS"},
      {{k::ctrlF(3)}, "SZUKAJ_KOD13"},
      {{k::K_F12}, "ZAMOW_LIMIT"},
      // After the question and the emergency password.
      {{k::altKey('U'), 'T', 'T', 'O', 'P', 'I', 'E', 'L', k::K_ENTER}, "ODZYSKAJ_DANE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each key runs twice on a new station: unregistered it must show the message and call
    // nothing, registered it must call once and show no message.
    for (bool registered : {false, true}) {
      ItemStation st;
      shell::Session& s = *st.s;
      std::vector<Called> calls;
      if (registered) record(s, c.name, calls);
      st.item({{"MAG", Value("1")}, {"INDEKS", Value("A")}, {"NAZWA", Value("MLEKO")}});
      st.term.pushKeys(c.keys);
      std::string message;
      st.term.pushAction([&] { message = st.term.screenText(); });
      st.term.pushWait(2.5);
      st.term.pushKey(k::K_ESC);
      EXPECT_TRUE(DBU_AS(s));
      const std::string said = std::string(c.name) + " - funkcja jeszcze niedostepna";
      // Compared with !registered, so one line checks that the message is there in the first run
      // and absent in the second.
      EXPECT_EQ(message.find(said) != std::string::npos, !registered) << message;
      EXPECT_EQ(calls.size(), registered ? 1u : 0u);
    }
  }
}

// Rows of a screen text.
std::string row(const std::string& screen, int r) {
  // Rows count from 0. r must lie within the screen: past the last line break find gives npos, and
  // npos + 1 is 0, which starts again at the top.
  size_t at = 0;
  for (int i = 0; i < r; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

TEST(ItemRegister, HelpPagesKeepTheirTextInsideTheFrameAndSayHowToGoOn) {
  ItemStation st;
  shell::Session& s = *st.s;
  std::vector<std::string> pages;
  st.term.pushKey(k::K_F1);
  st.term.pushAction([&] { pages.push_back(st.term.screenText()); });
  st.term.pushKey(k::K_PGDN);
  st.term.pushAction([&] { pages.push_back(st.term.screenText()); });
  st.term.pushKey(k::K_PGUP);
  st.term.pushAction([&] { pages.push_back(st.term.screenText()); });
  // This Esc closes the help only; the snapshot after it must show the browse, which the second
  // Esc leaves.
  st.term.pushKey(k::K_ESC);
  std::string after;
  st.term.pushAction([&] { after = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_AS(s));
  ASSERT_EQ(pages.size(), 3u);
  for (const std::string& p : pages)
    for (int r = 1; r <= 22; ++r) {
      // The frame character takes three bytes in UTF-8, hence the last three bytes. A text line
      // one column too long would push the frame aside or overwrite it.
      const std::string line = row(p, r);
      EXPECT_EQ(line.substr(line.size() - 3), "║") << r << "\n" << p;
    }
  EXPECT_NE(row(pages[0], 22).find("PgDn-dalej   Esc-wyjscie"), std::string::npos) << pages[0];
  EXPECT_NE(row(pages[1], 22).find("PgUp-wstecz   Esc-wyjscie"), std::string::npos) << pages[1];
  // Going back must draw the first page whole, with nothing left over from the second.
  EXPECT_EQ(pages[2], pages[0]);
  // The long texts go on under themselves, whole words.
  EXPECT_NE(pages[1].find("kodzie kreskowym, we wcześniejszych"), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("║             miesiącach"), std::string::npos) << pages[1];
  EXPECT_NE(after.find("KARTOTEKA MAGAZYNOWA"), std::string::npos) << after;
}

TEST(ItemRegister, AveragePriceStandsClearOfTheGroupAndQuantityHeadingIsNumeric) {
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty register" : "one item");
    ItemStation st;
    shell::Session& s = *st.s;
    if (!empty)
      st.item({{"MAG", Value("1")},
               {"INDEKS", Value("A")},
               {"NAZWA", Value("MLEKO")},
               {"CENA0", Value(1234567.1234)},
               {"T_W_O_K", Value("NABIAL")}});
    std::string screen;
    st.term.pushAction([&] { screen = st.term.screenText(); });
    st.term.pushKey(k::K_ESC);
    EXPECT_TRUE(DBU_AS(s));
    const std::string r4 = row(screen, 4);
    // The price takes 13 places in both cases, "1234 567.1234" or 0.0000 with seven spaces before
    // it, so a space is left before "Gr" even at this size.
    EXPECT_EQ(r4.rfind(empty ? "Cena sredniowazona:       0.0000 Gr"
                             : "Cena sredniowazona:1234 567.1234 Gr",
                       0),
              0u)
        << screen;
    // Set to the right of its twelve places, as the numbers below it are.
    EXPECT_NE(row(screen, 15).find("│jm │       Ilosc│"), std::string::npos) << screen;
  }
}

}  // namespace
}  // namespace master
