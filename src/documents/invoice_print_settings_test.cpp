// What the markers, the extra columns, the remarks and the header's own
// amounts add to an invoice's print-out, line by line.
#include <gtest/gtest.h>

#include <functional>

#include "documents/invoice_print.h"
#include "documents/invoice_print_testing.h"
#include "rt/text/codepage.h"
#include "shell/base/vars.h"

namespace documents {
namespace {

using testing::Fields;
using testing::Tree;

// The date most of these documents carry, printed as 05.03.2014. Cases derive their other dates
// from it, so kToday - 1 must print as 04.03.2014 and kToday - 3 as 02.03.2014; changing it means
// changing those expected strings too.
const rt::Date kToday = rt::Date::fromYmd(2014, 3, 5);
// The opening of a totals line up to its first amount: 74 blanks put the word under the unit price
// column, and the bar lands at the same offset as that column's closing bar in the item lines. One
// case takes only its 74 blanks, with substr, to build a "W tym" line.
const std::string kRazem = std::string(74, ' ') + "Razem    | ";

// Builds a line whose text starts after col blanks, counted from zero. In "lines" it has to match
// the whole line; in "must_not" it is searched as a part, so at(40, "Jan Nowak") forbids the name
// in the remarks block while the same name at the left margin stays allowed.
std::string at(int col, const std::string& text) { return std::string(col, ' ') + text; }

// One print-out and what to look for in it. The setup has to leave the document to print as the
// last record of "dowod", because run() takes it from there. The cases are filled by position, so
// a new field belongs at the end, with a default, or the existing lists shift.
struct Case {
  const char* label;
  std::function<void(Tree&)> setup;
  std::vector<std::string> lines;     // whole lines the print must hold
  std::vector<std::string> must_not;  // parts it must not hold
  // The layout name handed to Tree::print. It is chosen apart from the kind's code: a case may
  // print a "KD " document in "XX" or an "RW " one in "DU".
  std::string layout = "FV";
  // Has to agree with the last argument the setup gives Tree::document: the cases that pass true
  // there set this too, so that the print looks for the lines where the document put them.
  bool working = false;
};

// A whole line, or one after the font switch that opens its print line.
bool printsLine(const std::string& got, const std::string& line) {
  // A line counts when it is equal, or when it ends the print line and no escape byte lies inside
  // that ending. Since l[0] is an escape in the second test, find_last_of finds one and its result
  // can be compared with the start of the ending. An expected line that itself contains an escape
  // can therefore match only as a whole line.
  for (const std::string& l : testing::printLines(got))
    if (l == line || (!l.empty() && l[0] == '\x1b' && l.size() > line.size() &&
                      l.compare(l.size() - line.size(), line.size(), line) == 0 &&
                      l.find_last_of('\x1b') < l.size() - line.size()))
      return true;
  return false;
}

// Prints one case in a tree of its own, so settings and marker files of one case do not reach the
// next. It sets the defaults, lets the case build its document, reads that document's key back
// from the table, prints it and compares.
void run(const Case& k) {
  SCOPED_TRACE(k.label);
  Tree t;
  // Set before the setup runs, so a case that needs another value can still replace it.
  t.s->vars().set(shell::J_SPECYFIK, "N");
  // A failed ASSERT inside a setup leaves only that lambda. The failure is recorded, but the steps
  // below still run on whatever the setup had stored by then, so the first message reported is the
  // one to read.
  k.setup(t);
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open(store::tableFile(*t.s, "dowod")).ok());
  // The last record is the document the setup stored last. A case that adds further headers after
  // its invoice would make this print the wrong one.
  ASSERT_TRUE(a.goBottom().ok());
  // The key is read from the record, so the table of cases need not repeat the kind and number
  // already given in the setup.
  const std::string rd = rt::table::text(a, "RD"), nrd = rt::table::text(a, "NRD");
  ASSERT_TRUE(a.close().ok());
  const std::string got = t.print(rd, nrd, {}, k.layout, k.working);
  for (const std::string& l : k.lines)
    EXPECT_TRUE(printsLine(got, l)) << "missing: " << testing::readable(l) << "\n"
                                    << testing::readable(got);
  // Searched in the raw bytes of the whole print, not line by line. An entry with Polish letters
  // must carry the same backspace overstrikes as the print, or it would never be found and the
  // check would pass for nothing.
  for (const std::string& m : k.must_not)
    EXPECT_EQ(got.find(m), std::string::npos) << "present: " << testing::readable(m);
}

// The extra column is six characters wide, and the dashed rule has to grow with it. In the first
// case the ordinary cells end at 149, so the rule is 155 long; the discount body gives 152 + 6 =
// 158, the gross body 155 again and the gross body with discounts 148 + 6 = 154.
TEST(InvoicePrintSettings, TheWarehouseAndPackageColumns) {
  const Case cases[] = {
      {"J_MAG_DRUK: the line's warehouse after the last column",
       [](Tree& t) {
         t.s->vars().set(shell::J_MAG_DRUK, "T");
         t.kind("FV ", "FAKTURA VAT");
         // Three at 10.00 make 30.00 net, and the last price cell shows the gross unit price,
         // 10.00 * 1.23 = 12.30. The "1" after it is the line's warehouse.
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}});
       },
       {std::string(155, '-'),
        " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | jednostkowa |"
        "   sprzedazy   |------------------|  sprzedazy    | jednostkowa | MAG |",
        "  1 Mlotek stalowy                 |              | SZT |       3    |       10.00 |"
        "         30.00 | 23 |             |               |     12.30   |  1  |"},
       {" OPA |"}},
      {"J_OPA_DRUK: whole packages, blank for a part of one; it wins over J_MAG_DRUK",
       [](Tree& t) {
         t.s->vars().set(shell::J_MAG_DRUK, "T");
         // Both settings are on here, so the case shows which one takes the single extra column:
         // the heading must read OPA, and MAG must be absent from the print.
         t.s->vars().set(shell::J_OPA_DRUK, "T");
         t.kind("FV ", "FAKTURA VAT");
         // The last number of each line is its package size. Twelve bottles in packages of 6 give
         // 2; five of 6 do not fill one, and the cell stays blank rather than showing 0 or a
         // fraction.
         t.document("FV ", "       1", kToday,
                    {{"WODA", "Woda mineralna 1.5 l", "SZT", 12, 1.00, "23", 0, "", "", 6},
                     {"SOK", "Sok jablkowy 1 l", "SZT", 5, 2.00, "23", 0, "", "", 6}});
       },
       {" Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | jednostkowa |"
        "   sprzedazy   |------------------|  sprzedazy    | jednostkowa | OPA |",
        "  1 Woda mineralna 1.5 l           |              | SZT |      12    |        1.00 |"
        "         12.00 | 23 |             |               |      1.23   |  2  |",
        "  2 Sok jablkowy 1 l               |              | SZT |       5    |        2.00 |"
        "         10.00 | 23 |             |               |      2.46   |     |"},
       {" MAG |"}},
      {"the discount body carries the column too",
       [](Tree& t) {
         t.s->vars().set(shell::J_RAB_POZ, "T");
         t.s->vars().set(shell::J_MAG_DRUK, "T");
         t.kind("FV ", "FAKTURA VAT");
         // The 10.00 after the rate is the list price and 9.00 the price charged: the discount
         // cell gets 1.00, the value is 10 * 9.00 = 90.00 and the gross unit price 9.00 * 1.23 =
         // 11.07.
         t.document("FV ", "       1", kToday,
                    {{"TOW1", "Mlotek stalowy", "SZT", 10, 9.00, "23", 10.00}}, {}, false, true);
       },
       {std::string(158, '-'),
        "  1 Mlotek stalowy                 |             | SZT |     10    |     10.00 |  1.00|"
        "      9.00 |     90.00 | 23 |           |           |   11.07   |  1  |"},
       {},
       "FV",
       true},
      {"the gross bodies carry it too",
       [](Tree& t) {
         t.s->vars().set(shell::J_MAG_DRUK, "T");
         t.kind("FB ", "FAKTURA BRUTTO", "S", "B");
         // On a gross kind the price already holds the VAT, so 3 * 12.30 = 36.90 is the gross
         // value, and the cell that shows a gross unit price in the net body stays blank. The
         // closing true belongs with the kind's "B"; both are given wherever a gross document is
         // set up.
         t.document("FB ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 12.30}}, {},
                    true);
       },
       {std::string(155, '-'),
        "  1 Mlotek stalowy                 |              | SZT |       3    |       12.30 |"
        "         36.90 | 23 |             |               |             |  1  |"},
       {}},
      {"... with their discounts",
       [](Tree& t) {
         t.s->vars().set(shell::J_RAB_POZ, "T");
         t.s->vars().set(shell::J_MAG_DRUK, "T");
         t.kind("FB ", "FAKTURA BRUTTO", "S", "B");
         // List price 13.00 less 12.30 leaves 0.70 in the discount cell. The value, 36.90, is
         // taken from the reduced price.
         t.document("FB ", "       1", kToday,
                    {{"TOW1", "Mlotek stalowy", "SZT", 3, 12.30, "23", 13.00}}, {}, true, true);
       },
       {std::string(154, '-'),
        "  1 Mlotek stalowy                 |              | SZT |       3    |      13.00 |"
        "   0.70|      12.30 |      36.90 | 23 |            |            |  1  |"},
       {},
       "FV",
       true},
  };
  for (const Case& k : cases) run(k);
}

// Markers are mostly empty files here: their presence switches a wording on, and the amounts come
// from the document. The three currency cases share one invoice and differ in a marker or in the
// kind's description, so each expected sentence can be compared with the others.
TEST(InvoicePrintSettings, TheFootsStatementsAndMarkers) {
  // A line at rate 0 whose last text is "HURT", on a kind with HURT in its description. Together
  // they bring up the reverse-charge clause under which the statements print.
  auto hurt = [](Tree& t) {
    t.kind("FH ", "FAKTURA HURT");
    t.document("FH ", "       1", kToday,
               {{"STAL", "Pret stalowy", "T", 2, 1500.00, " 0", 0, "", "HURT"}});
  };
  // Ten at 10.00 give 100.00 EUR net, 23.00 VAT and 123.00 gross. At the rate of 4.2 these become
  // 420.00, 96.60 and 516.60 PLN, the amounts expected in the cases below.
  auto currency = [](Tree& t, const std::string& opis) {
    t.kind("FV ", opis);
    t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 10, 10.00}},
               {{"WALUTA", "EUR"}, {"KURS", 4.2}});
  };
  const Case cases[] = {
      {"OSWIADCZ.TXT and OSWIADCZ.XXX under the reverse-charge clause",
       [&](Tree& t) {
         // Left empty on purpose of the check: the capital-letter statement must come from the
         // program, while the sentence in the second file must print as it stands after it.
         t.write("OSWIADCZ.TXT", "");
         t.write("OSWIADCZ.XXX", "Nabywca jest czynnym podatnikiem VAT\r\n");
         hurt(t);
       },
       {std::string(kReverseChargeArt),
        "OS\x08'WIADCZAM, Z\x08.E NABYWANY TOWAR SL\x08/UZ\x08.Y DZIAL\x08/ALNOS\x08'CI "
        "GOSPODARCZEJ",
        "Nabywca jest czynnym podatnikiem VAT"},
       {}},
      {"no statement without the marker",
       hurt,
       {std::string(kReverseChargeArt)},
       {"OS\x08'WIADCZAM"}},
      {"EUR_PLN.TXT: gross, net and VAT in zloty",
       [&](Tree& t) {
         t.write("EUR_PLN.TXT", "");
         currency(t, "FAKTURA VAT");
       },
       {"Przy kursie : 4.200000 wartosc brutto: 516.60 PLN, netto: 420.00 PLN, podatek VAT: 96.60 "
        "PLN"},
       {}},
      {"EUR/PLN in the description: the gross in zloty",
       [&](Tree& t) { currency(t, "FAKTURA VAT EUR/PLN"); },
       {"Przy kursie : 4.200000   wartosc: 516.60 PLN"},
       {"netto: ", "podatek VAT"}},
      {"otherwise the zloty value and VAT under the amount due",
       [&](Tree& t) { currency(t, "FAKTURA VAT"); },
       {"Do zapl\x08/aty: 123.00 EUR",
        "Przy kursie : 4.200000 wartosc: 516.60 PLN, podatek VAT: 96.60 PLN"},
       {"wartosc brutto"}},
      {"KOD_ODB.TXT: the party's code and the assignee; R_CZAS.TXT: date and time",
       [](Tree& t) {
         t.write("KOD_ODB.TXT", "");
         t.write("R_CZAS.TXT", "");
         // The assignee's code, which has to follow the party's code on one line as "KOD: KOWAL,
         // PH2". The setup names no party, so KOWAL is the one the test tree gives a document. The
         // expected 12:00:00 needs the tree's clock to stand at noon.
         t.s->vars().set(shell::M_KOMU, "PH2");
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}});
       },
       {"KOD: KOWAL, PH2", "05.03.2014 godz.12:00:00"},
       {}},
      {"remarks that mention a statement sign the issuer's line",
       [](Tree& t) {
         // The word takes columns 4 to 15, and 76 blanks after it bring the issuer's name to
         // column 92. That is the column where the name stands alone when nobody signs, which is
         // why 92 blanks before it are forbidden. The remark itself still prints at column 40.
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
                    {{"ODBIORCA", "OSWIADCZENIE 12/2014"}});
       },
       {"    OSWIADCZENIE" + std::string(76, ' ') + "Anna Nowak", at(40, "OSWIADCZENIE 12/2014")},
       {std::string(92, ' ') + "Anna Nowak"}},
  };
  for (const Case& k : cases) run(k);
}

// The remarks have two possible places: at the foot, as the name of the person who signs for the
// goods, or in a block at column 40. The cases follow one text to one place or the other, and
// check that it does not appear in both.
TEST(InvoicePrintSettings, TheRemarksBlockAndTheAuthorisedRecipient) {
  // Builds one invoice for the customer NOWAK: l1 and l2 are the two remark fields of the
  // document, notes is a field of the customer's own record. The customer is added before the
  // document that refers to it.
  auto invoice = [](Tree& t, const std::string& l1, const std::string& l2 = "",
                    const std::string& notes = "") {
    t.add("zo", {{"ODB", "NOWAK"}, {"NODB", "Nowak Budowa"}, {"NOTES", notes}});
    t.kind("FV ", "FAKTURA VAT");
    t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
               {{"ODB", "NOWAK"}, {"ODBIORCA", l1}, {"ODBIORC1", l2}});
  };
  // The issuer's name follows the recipient's after 62 blanks, whatever the length of the
  // recipient's name. The gap is fixed and not the column: after "Jan Nowak" the name starts at
  // 71, after the 30 characters cut from the customer's notes at 92.
  const std::string issuer = std::string(62, ' ') + "Anna Nowak";
  const Case cases[] = {
      {"the part before \"#\" signs, the part after prints",
       [&](Tree& t) { invoice(t, "Jan Nowak#Dostawa pilna do 12.00"); },
       {"Jan Nowak" + issuer, at(40, "Dostawa pilna do 12.00")},
       {at(40, "Jan Nowak")}},
      {"\"DATA\" at the left margin, its \"#\" part the recipient",
       [&](Tree& t) { invoice(t, "DATA ODBIORU 06.03.2014#Adam Lis"); },
       {"DATA ODBIORU 06.03.2014", "Adam Lis" + issuer},
       {at(40, "Adam Lis")}},
      {"the customer's notes name the recipient first",
       [&](Tree& t) { invoice(t, "Jan Nowak", "", "UPOWAZNIENIE STALE DLA J. NOWAKA NA 2014"); },
       {"UPOWAZNIENIE STALE DLA J. NOWA" + issuer, at(40, "Jan Nowak")},
       {}},
      {"SD-.TXT keeps the receipt numbers out; NOTES.TXT adds the notes",
       [&](Tree& t) {
         // Two independent markers: one takes the receipt numbers out, the other brings the
         // customer's notes in. The next case prints the same invoice with neither and expects
         // exactly the opposite.
         t.write("SD-.TXT", "");
         t.write("NOTES.TXT", "");
         invoice(t, "SD 17 18", "", "Towar odbiera kierowca");
       },
       {at(40, "Towar odbiera kierowca")},
       {"SD 17 18"}},
      {"without the marker the receipt numbers print",
       [&](Tree& t) { invoice(t, "SD 17 18", "", "Towar odbiera kierowca"); },
       {at(40, "SD 17 18")},
       {"Towar odbiera kierowca"}},
      {"remarks too long for their field print on from its continuation",
       [&](Tree& t) {
         t.write("WZ_LONG.TXT", "");
         // Made again after the marker is written, because this case goes on to store into the
         // field ODBIORC_, the continuation of ODBIORCA.
         ASSERT_TRUE(store::createTable(*t.s, "dowod"));
         std::string wz = "WZ";
         // Eighty numbers of five characters with their blank, after "WZ", make 402 characters.
         // The first 254 go to ODBIORCA and 148 to ODBIORC_. The cut falls inside 1051, after its
         // first digit, so the two fields have to be joined without a blank before the text is
         // wrapped.
         for (int n = 1001; n <= 1080; ++n) wz += " " + std::to_string(n);
         t.add("zo", {{"ODB", "NOWAK"}, {"NODB", "Nowak Budowa"}});
         t.kind("FV ", "FAKTURA VAT");
         // The first expected line ends at 1022 and the last begins at 1069. The last one lies
         // wholly in the continuation field, so it can print only if that field is read. The 46
         // numbers between them are not checked.
         t.document(
             "FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
             {{"ODB", "NOWAK"}, {"ODBIORCA", wz.substr(0, 254)}, {"ODBIORC_", wz.substr(254)}});
       },
       {at(40,
           "WZ 1001 1002 1003 1004 1005 1006 1007 1008 1009 1010 1011 1012 1013 1014 1015 1016 "
           "1017 1018 1019 1020 1021 1022"),
        at(40, "1069 1070 1071 1072 1073 1074 1075 1076 1077 1078 1079 1080")},
       {}},
      {"WZ--.TXT keeps the second line out",
       [&](Tree& t) {
         t.write("WZ--.TXT", "");
         invoice(t, "WZ 5 6", "Budowa hali, etap II");
       },
       {at(40, "WZ 5 6")},
       {"Budowa hali"}},
      {"a purchase correction names both invoices",
       [](Tree& t) {
         t.kind("KZ ", "KOREKTA ZAKUPU", "Z", "N", "K");
         // The two invoice numbers share one field, split by "//": the correcting invoice stands
         // before it and the corrected one after it. Each half gets a caption and a line of its
         // own, and the separator must not reach the paper.
         t.document("KZ ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", -1, 10.00}},
                    {{"R_P", "K"}, {"S_Z", "Z"}, {"ODBIORCA", "FK 12/2014//FV 7/2014"}});
       },
       {at(40, "Nr faktury korygujacej: FK 12/2014"), at(40, "Nr faktury korygowanej: FV 7/2014")},
       {"//"},
       "PZ"},
  };
  for (const Case& k : cases) run(k);
}

// Which date and which wording the line takes depends on three things: whether the document has an
// issue date, whether its remarks list issue notes, and which marker is present. Issue dates are
// set a day before the document, so the printed day tells which source was used.
TEST(InvoicePrintSettings, TheSaleDateLine) {
  // An empty date passed as wyd stands for a document without an issue date.
  auto invoice = [](Tree& t, const std::string& uwagi, rt::Date wyd) {
    t.kind("FV ", "FAKTURA VAT");
    t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
               {{"ODBIORCA", uwagi}, {"DATA_WYD", wyd}});
  };
  // Converted with rt::pl because the literal holds Polish letters as the source file encodes
  // them, while the comparison is made on the bytes of the print.
  const std::string done = rt::pl("Data zakończenia dostawy towarów/wykonania usługi: ");
  const Case cases[] = {
      {"DATA_SP.---: the line without an issue date, dated by the document",
       [&](Tree& t) {
         // With the marker the line prints even though DATA_WYD is empty, and falls back on the
         // document's own date, 05.03.2014.
         t.write("DATA_SP.---", "");
         invoice(t, "", {});
       },
       {done + "05.03.2014r"},
       {}},
      {"DATA_SP_.---: the delivery date's own wording",
       [&](Tree& t) {
         t.write("DATA_SP_.---", "");
         invoice(t, "", kToday - 1);
       },
       {rt::pl("Data dostawy towarów/wykonania usługi: ") + "04.03.2014r"},
       {}},
      {"an invoice of issue notes is dated by the document",
       [&](Tree& t) { invoice(t, "WZ 5 6", kToday - 1); },
       {done + "05.03.2014r"},
       {"04.03.2014r"}},
      {"... unless DATA_WZ.TXT dates the delivery",
       [&](Tree& t) {
         // The remark "WZ 5 6" and the dates are those of the case before, where 05.03.2014 was
         // printed; with the marker the issue date, 04.03.2014, is used instead.
         t.write("DATA_WZ.TXT", "");
         invoice(t, "WZ 5 6", kToday - 1);
       },
       {done + "04.03.2014r"},
       {}},
  };
  for (const Case& k : cases) run(k);
}

// RESZTA counts as penny differences on a purchase, and the cases mark out where it does not: on a
// sale it must leave the totals alone. On the export kind the same field has another effect, on
// the breakdown by rate.
TEST(InvoicePrintSettings, ThePennyDifferencesOfAPurchase) {
  const Case cases[] = {
      {"a line of their own, added to the net and the gross",
       [](Tree& t) {
         // The 0.03 goes into net and gross but not into the VAT: 10.00 + 0.03 = 10.03 net and
         // 12.30 + 0.03 = 12.33 gross, while the VAT stays 23% of 10.00, that is 2.30. Reckoned
         // from 10.03 it would be 2.31.
         t.kind("PZ ", "PRZYJECIE ZEWNETRZNE", "Z", "N", "P");
         t.document("PZ ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 10, 1.00}},
                    {{"R_P", "P"}, {"S_Z", "Z"}, {"RESZTA", 0.03}});
       },
       {std::string(60, ' ') + "Roznice groszowe       |          0.03 |    |             |"
                               "          0.03 |",
        kRazem + "        10.03 | 23 |        2.30 |         12.33 |",
        "Wartosc towaru       : 12.33 zl\x08/."},
       {"+ -", "Do zapl"},
       "PZ"},
      {"an adjusted export document has no breakdown",
       [](Tree& t) {
         // Two rates, " 0" and "23", would call for a breakdown, so its absence here comes from
         // the difference field and not from a single rate. The next case repeats the document
         // with the marker and gets the "W tym" line back.
         t.kind("FE ", "FAKTURA EXPORT");
         t.document("FE ", "       1", kToday,
                    {{"TOW1", "Mlotek stalowy", "SZT", 10, 1.00, " 0"},
                     {"TOW2", "Gwozdzie", "KG", 1, 5.00}},
                    {{"RESZTA", 0.01}});
       },
       {},
       {"W tym"}},
      {"... unless BUTY.TXT keeps it",
       [](Tree& t) {
         t.write("BUTY.TXT", "");
         t.kind("FE ", "FAKTURA EXPORT");
         t.document("FE ", "       1", kToday,
                    {{"TOW1", "Mlotek stalowy", "SZT", 10, 1.00, " 0"},
                     {"TOW2", "Gwozdzie", "KG", 1, 5.00}},
                    {{"RESZTA", 0.01}});
       },
       {kRazem.substr(0, 74) + "W tym    |       ---     | zw.|     ---     |       ---     |"},
       {}},
      {"a sale's difference field is not a purchase's pennies",
       [](Tree& t) {
         // The same 0.03 as on the purchase above, yet the totals must be the plain 10.00, 2.30
         // and 12.30.
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 10, 1.00}},
                    {{"RESZTA", 0.03}});
       },
       {kRazem + "        10.00 | 23 |        2.30 |         12.30 |"},
       {"Roznice groszowe"}},
  };
  for (const Case& k : cases) run(k);
}

// The discount cases print one and the same line and let a marker change its discount cell or add
// a foot line. The last case is apart: it has no discount and checks the wider masks for quantity
// and gross price.
TEST(InvoicePrintSettings, DiscountCellsAndWideMasks) {
  // Ten at 9.00 with a list price of 12.00: 3.00 off each, or 3.00 / 12.00 = 25%. The markers are
  // written before this is called, and both discount settings are turned on here for all the cases
  // that use it.
  auto discounted = [](Tree& t) {
    t.s->vars().set(shell::J_RAB_POZ, "T");
    t.s->vars().set(shell::J_DRU_RABA, "T");
    t.kind("FV ", "FAKTURA VAT");
    t.document("FV ", "       1", kToday,
               {{"TOW1", "Mlotek stalowy", "SZT", 10, 9.00, "23", 12.00}}, {}, false, true);
  };
  // The line up to the discount cell; tail is the rest. A case puts its own seven characters
  // between them, bar included, so a cell of the wrong width fails as surely as a wrong number.
  const std::string head =
      "  1 Mlotek stalowy                 |             | SZT |     10    |     12.00 |";
  const std::string tail = "      9.00 |     90.00 | 23 |           |           |   11.07   |";
  const Case cases[] = {
      {"the amount off the list price", discounted, {head + "  3.00|" + tail}, {}, "FV", true},
      {"RABAT.GR: the amount in its own mask",
       [&](Tree& t) {
         t.write("RABAT.GR", "");
         discounted(t);
       },
       {head + " 3.00 |" + tail},
       {"% )"},
       "FV",
       true},
      {"RABAT_PP.TXT: the percentage off",
       [&](Tree& t) {
         t.write("RABAT_PP.TXT", "");
         discounted(t);
       },
       {head + " 25.0%|" + tail},
       {},
       "FV",
       true},
      {"RABAT.D1: the symbolic discount in the foot",
       [&](Tree& t) {
         t.write("RABAT.D1", "");
         // The symbolic discount, in percent. The foot states 10 * (12.00 - 9.00) = 30.00 zl off
         // and 25.0 % beside it.
         t.s->vars().set(shell::M_SRAB, 25);
         discounted(t);
       },
       {"Udzielono  30.00 zl\x08/. rabatu netto  (  25.0 % )"},
       {},
       "FV",
       true},
      {"ILOSC.BIG and CENA.BIG widen the quantity and the gross price",
       [](Tree& t) {
         // The quantity cell grows by one character and shows two decimals, 1.50. The gross price
         // cell keeps its width, but the number moves to the right against the bar: "
         // 12.30|" in place of "     12.30   |".
         t.write("ILOSC.BIG", "");
         t.write("CENA.BIG", "");
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "KG", 1.5, 10.00}});
       },
       {"  1 Mlotek stalowy                 |              | KG  |        1.50 |       10.00 |"
        "         15.00 | 23 |             |               |        12.30|"},
       {}},
  };
  for (const Case& k : cases) run(k);
}

// A commission kind's stored lines with their commission per unit.
void commissionLines(Tree& t, std::vector<double> per_unit) {
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open(store::tableFile(*t.s, "dow")).ok());
  size_t i = 0;
  // Goes through the table in its stored order and gives the first record the first value, and so
  // on. It stops at the end of the table or when the values run out, so it needs a table that
  // holds this one document's lines, in the order they were entered.
  for (rt::Status st = a.goTop(); st.ok() && !a.eof() && i < per_unit.size(); st = a.skip()) {
    // Each record is locked, changed and committed before skip() moves on to the next.
    ASSERT_TRUE(a.lockRecord().ok());
    ASSERT_TRUE(a.put("PROWIZJA", rt::Value(per_unit[i++])).ok());
    ASSERT_TRUE(a.commit().ok());
  }
  ASSERT_TRUE(a.close().ok());
}

// Both layouts depend on fields that the tables have only when a marker is present as they are
// created. The setups therefore write the marker first, create the table next and store the
// document last.
TEST(InvoicePrintSettings, TheMarginInvoiceAndTheCommissionStatement) {
  // Two gross lines, 1 * 1230.00 and 2 * 45.50 = 91.00, together 1321.00. They have different
  // rates, so a breakdown or a rate cell would show if the ordinary body were printed.
  auto margin = [](Tree& t) {
    t.write("CENA3.TXT", "");
    ASSERT_TRUE(store::createTable(*t.s, "as"));
    t.kind("FM ", "%FAKTURA VAT MARZA%", "S", "B");
    t.document("FM ", "       1", kToday,
               {{"ROWER", "Rower uzywany", "SZT", 1, 1230.00},
                {"KASK", "Kask rowerowy uzywany", "SZT", 2, 45.50, " 8"}},
               {}, true);
  };
  // Builds the commission document with or without PROWIZJA.XXX, and is otherwise the same for
  // both cases. Without that marker the commissions are still stored, so their absence from the
  // print is not due to missing data.
  auto commission = [](Tree& t, bool marker) {
    if (marker) t.write("PROWIZJA.XXX", "");
    t.write("PROWIZJA.TXT", "");
    ASSERT_TRUE(store::createTable(*t.s, "dow"));
    t.kind("KD ", "PRZYJECIE KOMIS PROWIZJA", "X", "N", "P");
    t.document(
        "KD ", "       1", kToday,
        {{"TOW1", "Obraz olejny", "SZT", 2, 50.00}, {"TOW2", "Rama zlocona", "SZT", 1, 30.00}},
        {{"R_P", "P"}, {"S_Z", "X"}});
    // Per unit: 2 * 10.00 = 20.00 is 20.0% of 100.00 and leaves 80.00 for the consignor; 1 * 4.50
    // is 15.0% of 30.00 and leaves 25.50. The totals are 130.00, 24.50 and 105.50.
    commissionLines(t, {10.00, 4.50});
  };
  const Case cases[] = {
      {"a margin invoice states gross amounts and the procedure, no VAT",
       margin,
       {"FAKTURA VAT MARZA NR FM-1", at(41, "*** procedura marz\x08.y - towary uz\x08.ywane ***"),
        std::string(99, '-'),
        " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | jednostkowa |"
        "   sprzedazy   |",
        "  1 Rower uzywany                  |              | SZT |       1    |    1 230.00 |"
        "      1 230.00 |",
        "  2 Kask rowerowy uzywany          |              | SZT |       2    |       45.50 |"
        "         91.00 |",
        std::string(70, ' ') + "    Razem    |      1 321.00 |",
        "Do zapl\x08/aty: 1 321.00 zl\x08/."},
       {"Podatek VAT", "W tym", "| 23 |", "|  8 |"}},
      {"without CENA3 in the item table the ordinary gross body",
       [](Tree& t) {
         // The same kind as above, but without the marker and the table made after it, so the
         // program has to fall back on the ordinary gross body.
         t.kind("FM ", "%FAKTURA VAT MARZA%", "S", "B");
         t.document("FM ", "       1", kToday, {{"ROWER", "Rower uzywany", "SZT", 1, 1230.00}}, {},
                    true);
       },
       {},
       {"procedura marz"},
       "FV"},
      {"a commission statement: each line's commission and what the consignor is paid",
       [&](Tree& t) { commission(t, true); },
       {"KWIT DEPOZYTOWO - AGENCYJNY KD-1", std::string(137, '-'),
        " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | jednostkowa |"
        "   sprzedazy   |---------------------|  do wyplaty   |",
        "  1 Obraz olejny                   |              | SZT |       2    |       50.00 |"
        "        100.00 |  20.0 |       20.00 |         80.00 |",
        "  2 Rama zlocona                   |              | SZT |       1    |       30.00 |"
        "         30.00 |  15.0 |        4.50 |         25.50 |",
        std::string(70, ' ') + "    Razem    |        130.00 |       |       24.50 |"
                               "        105.50 |",
        "Prowizja: 24.50 zl\x08/.", "Do zapl\x08/aty: 105.50 zl\x08/."},
       {},
       "XX"},
      {"after the cut-over date only with the marker",
       [&](Tree& t) { commission(t, false); },
       {},
       {"Prowizja"},
       "XX"},
  };
  for (const Case& k : cases) run(k);
}

// What a document prints besides its table follows from its kind, its direction codes and the
// layout together, so these cases set all three. Several of them check that the payment line is
// absent, since those documents are not paid.
TEST(InvoicePrintSettings, WarehouseLayoutsTransfersAndCorrections) {
  // One line of three at 10.00, so 30.00 net and 36.90 gross. The header is taken by value: the
  // two codes are added to this copy, and the caller's extra fields are kept.
  auto note = [](Tree& t, const std::string& rd, const std::string& opis, const std::string& r_p,
                 const std::string& s_z, Fields header = {}) {
    // The same two codes go to the kind and, below, to the document's header. Note the order:
    // kind() takes s_z before r_p.
    t.kind(rd, opis, s_z, "N", r_p);
    header["R_P"] = r_p;
    header["S_Z"] = s_z;
    t.document(rd, "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}}, header);
  };
  // Three dotted lines of 21, 21 and 22 characters with gaps of 24 and 26. The captions in
  // received have to stand under them, so the two strings change together.
  const std::string signatures = std::string(21, '.') + std::string(24, ' ') +
                                 std::string(21, '.') + std::string(26, ' ') + std::string(22, '.');
  const std::string received =
      "      Przyjal\x08/                                         Wydal\x08/                      "
      "                  Wystawil\x08/      ";
  const Case cases[] = {
      {"a warehouse document: the value of the goods and the receipt signatures",
       [&](Tree& t) {
         // Without a classification scheme an item without SWW shows its code.
         t.s->vars().set(shell::J_PKWIU, "N");
         // The value printed under the table is the gross one, 36.90, although the goods are
         // priced net. "RW " is printed with the receipt signatures and without the payment or
         // settlement lines.
         note(t, "RW ", "ROZCHOD WEWNETRZNY", "R", "D");
       },
       {"Wartosc towaru       : 36.90 zl\x08/.", at(92, "Anna Nowak"), signatures, received,
        "  1 Mlotek stalowy                 | TOW1         | SZT |       3    |"
        "       10.00 |         30.00 | 23 |             |         36.90 | "},
       {"Do zapl", "Podpis osoby", "Kwota do rozliczenia"},
       "DU"},
      {"\"(K)\" kinds settle at gross unit prices",
       [&](Tree& t) { note(t, "KK ", "KOMIS (K)", "R", "X"); },
       {"Wartosc towaru       : 36.90 zl\x08/.", "Kwota do rozliczenia : 36.90 zl\x08/."},
       {},
       "XX"},
      {"no value on a warehouse document without prices",
       [&](Tree& t) { note(t, "RW ", "ROZCHOD WEWNETRZNY [-C]", "R", "D"); },
       {received},
       {"Wartosc towaru"},
       "DU"},
      {"a transfer moves returnable packaging as any goods",
       [](Tree& t) {
         t.kind("MM ", "PRZESUNIECIE", "D", "N", "M");
         // The item code "OPA" is returnable packaging, which an invoice lifts out of the table
         // into a block of its own. On a transfer it has to stay an ordinary line: 4 * 10.00 =
         // 40.00 net and 49.20 gross.
         t.document("MM ", "       1", kToday, {{"OPA", "Skrzynka zwrotna", "SZT", 4, 10.00}},
                    {{"R_P", "M"}, {"S_Z", "D"}, {"ODB", "2"}});
       },
       {"  1 Skrzynka zwrotna               |              | SZT |       4    |"
        "       10.00 |         40.00 | 23 |             |         49.20 | "},
       {"OPAKOWANIE ZWROTNE"},
       "MM"},
      {"a transfer names both warehouses",
       [&](Tree& t) {
         // On a transfer the party field holds the target warehouse, here "2"; the 1 in the
         // expected line is the one the goods leave.
         note(t, "MM ", "PRZESUNIECIE", "M", "D", {{"ODB", "2"}});
       },
       {"Przesuniecie z magazynu 1 na magazyn 2"},
       {},
       "MM"},
      {"a correction of a goods issue note names the note",
       [&](Tree& t) {
         // The full reference in the second remark field is printed as it stands and takes the
         // place of the "Korekta WZ Nr" wording.
         note(t, "WZK", "KOREKTA WZ", "K", "S",
              {{"ODBIORCA", "12"}, {"ODBIORC1", "WZ-12 z 01.03.2014"}});
       },
       {"Korekta WZ-12 z 01.03.2014"},
       {"Korekta WZ Nr"},
       "FK"},
      {"a correction of the tax number pays nothing",
       [](Tree& t) {
         // The item code "NIP" with quantity and price zero marks a correction of the tax number.
         // Nothing is due, so the line with the payment form has to be left out.
         t.kind("KS ", "KOREKTA SPRZEDAZY", "S", "N", "K");
         t.document("KS ", "       1", kToday, {{"NIP", "KOREKTA NIP", "SZT", 0, 0}},
                    {{"R_P", "K"}, {"ODBIORCA", "FV-1"}});
       },
       {},
       {"Sposo\x08'b zapl"},
       "FK"},
      {"an advance of an order opens with the order and pays nothing itself",
       [](Tree& t) {
         t.write("FV_ZAL.TXT", "");
         t.write("fv_zal/dowod.dbf", "");
         // Both the marker and the fv_zal file are in place before the table is made, since the
         // document then stores the order's code, number and date in the ZAM_ fields.
         ASSERT_TRUE(store::createTable(*t.s, "dowod"));
         t.kind("FZ ", "FAKTURA ZALICZKOWA ");
         t.document("FZ ", "       1", kToday,
                    {{"ZAL", "Zaliczka na zamowienie", "SZT", 1, 100.00}},
                    {{"ZAM_RD", "ZO "}, {"ZAM_NRD", "      15"}, {"ZAM_DATA", kToday - 3}});
       },
       {"Tresc zamowienia ZO-15 z 02.03.2014:"},
       {"Sposo\x08'b zapl", rt::pl("Data zakończenia")}},
      {"an offer by its remarks pays nothing",
       [](Tree& t) {
         // An ordinary invoice kind: the word OFERTA in the remarks alone changes the title and
         // takes the payment form away.
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
                    {{"ODBIORCA", "OFERTA WAZNA 14 DNI"}});
       },
       {"OFERTA HANDLOWA NR FV-1"},
       {"Sposo\x08'b zapl"}},
  };
  for (const Case& k : cases) run(k);
}

}  // namespace
}  // namespace documents
