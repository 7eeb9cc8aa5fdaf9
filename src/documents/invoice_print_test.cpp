/*
 * Prints whole invoices from small test trees and compares them with stored print-outs, or looks
 * for single lines in them. A typical test sets variables and marker files, adds a kind and a
 * document to the tree, calls Tree::print and searches the returned bytes; the settings have to be
 * in place before the print. One test goes round Tree::print and drives the loading, opening,
 * printing and closing steps itself. A few call smaller functions directly, such as those for the
 * classification code and the footer file name. The expected strings hold the printer's own bytes,
 * with letters built by backspace overstrikes.
 */
#include "documents/invoice_print.h"

#include <gtest/gtest.h>

#include <functional>

#include "documents/invoice_print_testing.h"
#include "documents/print/print_testing.h"
#include "documents/print/render.h"
#include "rt/text/codepage.h"
#include "store/tworz.h"

namespace documents {
namespace {

using testing::Tree;

// The date of most documents here. The duplicate's stamp shows that the test session's current day
// has to be the same: its document is dated a day earlier, yet the stamp reads 05.03.2014.
const rt::Date kToday = rt::Date::fromYmd(2014, 3, 5);

// Splits at line feeds and drops one carriage return before each. Text after the last line feed is
// kept as a line, even when empty, so "a\r\n" gives "a" and "". Form feeds and printer sequences
// stay in the line they precede.
std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::string l;
  for (char ch : bytes) {
    if (ch == '\n') {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
      l.clear();
    } else {
      l += ch;
    }
  }
  out.push_back(l);
  return out;
}

// Compares whole lines, so trailing blanks count. A line that opens with a form feed or a font
// switch does not match here; for those the tests use contains().
bool hasLine(const std::string& bytes, const std::string& line) {
  for (const std::string& l : lines(bytes))
    if (l == line) return true;
  return false;
}

// Searches the raw bytes and may run across line ends, which the page head test uses by putting
// "\r\n" into the searched text.
bool contains(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

// The simplest invoice: 3 * 10.00 = 30.00 net, 23% VAT 6.90, gross 36.90. It names the lines that
// matter first and then compares the whole print.
TEST(InvoicePrint, SingleRateNetInvoice) {
  Tree t;
  t.s->vars().set(shell::J_SPECYFIK, "N");
  t.kind("FV ", "FAKTURA VAT");
  t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}});
  // The number is stored padded to eight characters but asked for as "1", so the lookup has to
  // cope with the short form.
  const std::string got = t.print("FV ", "1");
  EXPECT_TRUE(hasLine(
      got, std::string(74, ' ') + "Razem    |         30.00 | 23 |        6.90 |         36.90 |"))
      << testing::readable(got);
  EXPECT_TRUE(hasLine(got, "Do zapl\x08/aty: 36.90 zl\x08/."));
  // With a single rate the breakdown would only repeat the totals line, so it must be absent.
  EXPECT_FALSE(contains(got, "W tym"));
  // The line: value 30.00, VAT and gross cells blank, gross unit price 12.30.
  EXPECT_TRUE(contains(got, "|         30.00 | 23 |             |               |     12.30   |"))
      << testing::readable(got);
  // Both sides pass through the same readable conversion before they are compared, so a difference
  // in control bytes shows in the failure message as text.
  EXPECT_EQ(testing::readable(got), testing::readable(testing::golden("net_single_rate.prn", got)));
}

// Each golden file is a whole print-out, compared byte for byte.
TEST(InvoicePrint, GoldenPrintOuts) {
  // The stored print-out to compare with, the tree that should produce it, and a few lines that
  // say what the case is about. Those lines fail with a message of their own, apart from the
  // comparison of the whole print.
  struct Case {
    const char* file;
    std::function<void(Tree&)> setup;
    // Defaults to a plain print; the duplicate case sets viewing and the older invoice sets
    // direct.
    PrintRequest request = {};
    bool working = false;
    std::vector<std::string> must;  // lines or parts the print must hold
  };
  const Case cases[] = {
      {"two_rates.prn",
       [](Tree& t) {
         t.kind("FV ", "FAKTURA VAT");
         // At 23% the net is 30.00 + 3 * 0.99 + 11.99 = 44.96 and its VAT 10.34. The lines' own
         // VAT adds up to 6.90 + 3 * 0.23 + 2.76 = 10.35, a grosz more. The "+ -" line with -0.01
         // reconciles the two, so changing a price here may make it disappear.
         t.document("FV ", "       2", kToday,
                    {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00, "23", 0, "25.73.30-1"},
                     // Three lines whose rounded VAT passes the rate's VAT by a grosz.
                     {"PODK1", "Podkladka M6", "SZT", 1, 0.99},
                     {"PODK2", "Podkladka M8", "SZT", 1, 0.99},
                     {"PODK3", "Podkladka M10", "SZT", 1, 0.99},
                     {"CHLEB", "Chleb razowy", "SZT", 4, 2.50, " 5"},
                     {"KAWA", "Kawa mielona 250 g", "OP", 2, 12.15, " 8"},
                     {"TOW2", "Gwozdzie 100 mm", "KG", 1.5, 7.99, "23"}});
       },
       {},
       false,
       {std::string(74, ' ') + "W tym    |       ---     | zw.|     ---     |       ---     |",
        std::string(75, ' ') + "+ -     |               |  x |       -0.01 |         -0.01 |",
        std::string(83, ' ') + "|         44.96 | 23 |       10.34 |         55.30 |",
        std::string(83, ' ') + "|         24.30 |  8 |        1.94 |         26.24 |",
        std::string(83, ' ') + "|         10.00 |  5 |        0.50 |         10.50 |"}},
      {"gross.prn",
       [](Tree& t) {
         t.kind("FB ", "FAKTURA BRUTTO", "S", "B");
         // Gross prices: 3 * 12.30 + 4 * 2.63 = 36.90 + 10.52 = 47.42. With payment form "G" and
         // no days to pay, the foot says the sum was paid in cash rather than that it is due.
         t.document("FB ", "       7", kToday,
                    {{"TOW1", "Mlotek stalowy", "SZT", 3, 12.30},
                     {"CHLEB", "Chleb razowy", "SZT", 4, 2.63, " 5"}},
                    {{"SPZ", "G"}, {"TEZ", 0}}, true);
       },
       {},
       false,
       {"ZAPL\x08/ACONO GOTO\x08'WKA\x08,: 47.42 zl\x08/."}},
      {"export.prn",
       [](Tree& t) {
         t.kind("FE ", "FAKTURA EXPORT");
         t.add("zo", {{"ODB", "HANS"},
                      {"NODB", "Hans Mueller GmbH"},
                      {"MODB", "Berlin"},
                      {"NIP_KRAJ", "DE"},
                      {"REGON", "123456789"}});
         // 100 * 8.50 at rate 0, so net and gross are both 850.00. The currency comes from the
         // document's WALUTA field and replaces the zloty sign in the amount due.
         t.document("FE ", "       3", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 100, 8.50, " 0"}},
                    {{"ODB", "HANS"}, {"WALUTA", "EUR"}});
       },
       {},
       false,
       {"Do zapl\x08/aty: 850.00 EUR"}},
      {"discount.prn",
       [](Tree& t) {
         t.s->vars().set(shell::J_RAB_POZ, "T");
         t.s->vars().set(shell::J_DRU_RABA, "T");
         t.kind("FV ", "FAKTURA VAT");
         // Only the first line is reduced: 10 * 1.00 = 10.00 off. The percentage is taken from the
         // list value of both lines, 100.00 + 16.00, so 10 / 116 = 8.6% prints as 9. The second
         // line has equal prices and so no discount.
         t.document("FV ", "       4", kToday,
                    {{"TOW1", "Mlotek stalowy", "SZT", 10, 9.00, "23", 10.00},
                     {"TOW2", "Gwozdzie 100 mm", "KG", 2, 8.00, "23", 8.00}},
                    {}, false, true);
       },
       {},
       true,
       {"Udzielono  10.00 zl\x08/. rabatu netto  (    9 % )"}},
      {"multi_page.prn",
       [](Tree& t) {
         // Small page limits, so that 45 items reach a third page. The limits count the lines of
         // the heads as well, which is why 30 and 40 are not enough for two pages. Each item has
         // its own price, so a line lost or repeated at a page break changes the print.
         t.s->vars().set(shell::J_WW1, 30);
         t.s->vars().set(shell::J_WW2, 40);
         t.kind("FV ", "FAKTURA VAT");
         std::vector<Tree::Line> many;
         for (int i = 1; i <= 45; ++i)
           many.push_back(
               {"T" + std::to_string(i), "Towar numer " + std::to_string(i), "SZT", 1, 1.00 * i});
         t.document("FV ", "       5", kToday, many);
       },
       {},
       false,
       {"FAKTURA NR FV-5" + std::string(21, ' ') + "Strona 2" + std::string(10, ' '),
        "FAKTURA NR FV-5" + std::string(21, ' ') + "Strona 3" + std::string(10, ' ')}},
      {"duplicate.prn",
       [](Tree& t) {
         t.kind("FV ", "FAKTURA VAT");
         // Dated the day before, so the stamp's 05.03.2014 can come only from the day of printing
         // and not from the document.
         t.document("FV ", "       6", kToday - 1, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}});
       },
       {.viewing = true},
       false,
       {std::string(50, ' ') + "        D U P L I K A T   Z   DNIA 05.03.2014"}},
      {"pre2013_original_copy.prn",
       [](Tree& t) {
         t.s->vars().set(shell::J_ORYGINAL, "X");
         t.s->vars().set(shell::M_DRUKARKA, "PACKARD");
         t.s->vars().set(shell::HH, "12\\11");
         // The tables are made anew after the settings, so this case adds its own buyer before the
         // document that names him.
         for (const char* tb : {"slow", "dowod", "dow", "zo", "as"})
           EXPECT_TRUE(store::createTable(*t.s, tb));
         t.add("zo", {{"ODB", "KOWAL"}, {"NODB", "Jan Kowalski Handel"}, {"MODB", "Krakow"}});
         t.kind("FV ", "FAKTURA VAT");
         // A document from before 2013, with the issue date one day earlier than its own. The
         // print has to hold both the original and the copy, and to word the date line as the sale
         // date, 19.11.2012.
         t.document("FV ", "      12", rt::Date::fromYmd(2012, 11, 20),
                    {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00, "23"}},
                    {{"DATA_WYD", rt::Date::fromYmd(2012, 11, 19)}});
       },
       {.direct = true},
       false,
       {"FAKTURA VAT NR FV-12", std::string(50, ' ') + "           ORYGINAL\x08/",
        std::string(50, ' ') + "             KOPIA", "Data sprzedaz\x08.y:  19.11.2012r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tree t;
    c.setup(t);
    std::string rd, nrd;
    {
      // The block gives the work area a short life: the key is copied out and the table closed
      // before the print starts. goBottom picks the last header, so a case has to store the
      // document it wants printed last.
      rt::table::WorkArea a;
      ASSERT_TRUE(a.open(store::tableFile(*t.s, "dowod")).ok());
      ASSERT_TRUE(a.goBottom().ok());
      rd = rt::table::text(a, "RD");
      nrd = rt::table::text(a, "NRD");
      ASSERT_TRUE(a.close().ok());
    }
    const std::string got = t.print(rd, nrd, c.request, "FV", c.working);
    for (const std::string& m : c.must)
      EXPECT_TRUE(hasLine(got, m) || contains(got, m)) << testing::readable(m);
    // Comes after the checks of single lines, so when something breaks, the lines the case is
    // about are reported first.
    EXPECT_EQ(testing::readable(got), testing::readable(testing::golden(c.file, got)));
  }
}

// The PDF of a golden print-out reads with its Polish letters: the
// overstrike triples become the letters they print, z + dot is ż.
TEST(InvoicePrint, ThePdfOfAGoldenInvoiceReadsInPolish) {
  // Reads the stored print-out of the older invoice rather than printing it again, so the input
  // here is the file that the golden test compares with.
  const std::string prn = testing::golden("pre2013_original_copy.prn", "");
  // Stops here on a missing or empty print-out; without it the searches below would report missing
  // words instead of the real cause.
  ASSERT_FALSE(prn.empty());
  auto pdf = print::renderPdf(prn);
  ASSERT_TRUE(pdf.ok()) << pdf.status().message();
  // The text is taken back out of the finished PDF, so the words below pass through both the
  // conversion of the letters and the font's mapping to text.
  const std::string text = print::testing_support::pdfText(*pdf);
  for (const char* want : {"Sposób zapłaty: przelew", "Data sprzedaży: 19.11.2012r",
                           "Do zapłaty: 36.90 zł.", "trzydzieści sześć zł. i dziewięćdziesiąt gr.",
                           "ORYGINAŁ", "KOPIA", "zostaną ustawowe odsetki", "FAKTURĘ AKCEPTUJĘ"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The dot over z and the acute over z are separate letters in Polish. The overstrike with a dot
  // must become the first of them, so the word with the second one may not occur.
  EXPECT_EQ(text.find("sprzedaźy"), std::string::npos);
}

// A document not posted yet: its header in the header variables, its
// lines in the station's working table.
TEST(InvoicePrint, ADocumentBeingEnteredPrintsFromTheWorkingTable) {
  // Follows the path of a document still on the entry form. The steps depend on each other: the
  // line and the variables first, then loadWorking to fill the context, INITDRUK to open the
  // output, FV_FAKTURA to print and CLOSEDRUK to finish the file before it is read.
  Tree t;
  t.kind("FV ", "FAKTURA VAT");
  // The line goes straight into the working table "dd", with its VAT already worked out: 23% of 3
  // * 10.00 is 6.90. No header record is added to "dowod".
  t.add("dd", {{"RD", "FV "},
               {"MAG", "1"},
               {"INDEKS", "TOW1"},
               {"NAZWA", "Mlotek stalowy"},
               {"JM", "SZT"},
               {"ILOSC", 3.0},
               {"CENA", 10.0},
               {"PODATEK0", "23"},
               {"PODATEK", 6.9}});
  auto& v = t.s->vars();
  v.set(shell::M_ODB, "KOWAL");
  v.set(shell::M_SPZ, "P");
  // Seven days from 05.03.2014 give the term 12.03.2014 in the expected line.
  v.set(shell::M_TEZ, 7);
  // The buyer's name as typed on the form. The code KOWAL is set as well, so the expected line
  // shows that the typed name is the one printed.
  v.assign("M_NODB", rt::Value("Nabywca Z Formularza"));
  PrintContext c;
  // The kind, number and date are passed as arguments, since no stored header exists to take them
  // from.
  ASSERT_TRUE(loadWorking(*t.s, "FV ", "77", kToday, &c).ok());
  ASSERT_TRUE(print::INITDRUK(*t.s, "rob\\wydruk01.prn").ok());
  FV_FAKTURA(c);
  // The print is closed before the file is read back, so that what was written is complete.
  ASSERT_TRUE(print::CLOSEDRUK(*t.s).ok());
  const std::string got = t.slurp("rob/wydruk01.prn");
  EXPECT_TRUE(contains(got, "FAKTURA NR FV-77"));
  EXPECT_TRUE(hasLine(got, "Nabywca   : Nabywca Z Formularza"));
  EXPECT_TRUE(hasLine(got, "Termin zapl\x08/aty:  12.03.2014r (  7 dni )"));
  EXPECT_TRUE(hasLine(got, "Do zapl\x08/aty: 36.90 zl\x08/."));
}

// The payment code decides the wording, the days decide the term, and the transport code adds a
// delivery line. With no days the term is the document's own date; 21 days lead to 26.03.2014.
TEST(InvoicePrint, PaymentFormsAndTheBuyersDeliveryLines) {
  struct Case {
    // The payment code stored in SPZ. "B" also changes the caption of the amount to "Wartosc", and
    // a code without a wording, such as "X", is printed as it is.
    const char* spz;
    int tez;
    // The transport code goes into a session variable and not into the document; a blank one
    // stands for no delivery line.
    const char* transport;
    std::vector<std::string> must;
  } cases[] = {
      {"G",
       0,
       " ",
       {"Sposo\x08'b zapl\x08/aty:  goto\x08'wka", "Termin zapl\x08/aty:  05.03.2014r"}},
      {"C", 0, " ", {"Sposo\x08'b zapl\x08/aty:  goto\x08'wka (KK)"}},
      {"T",
       21,
       "S",
       {"Sposo\x08'b zapl\x08/aty:  goto\x08'wka z przesunie\x08,tym terminem pl\x08/atnos\x08'ci "
        "do  21 dni",
        "Termin zapl\x08/aty:  26.03.2014r ( 21 dni )", "Odbior        :  TRANSPORT SPRZEDAWCY"}},
      {"N",
       0,
       "M",
       {"Sposo\x08'b zapl\x08/aty:  " + rt::pl("przedpłata"),
        "Odbior        :  TRANSPORT MIESZANY (SPRZEDAWCY i NABYWCY)"}},
      {"K",
       0,
       "W",
       {"Sposo\x08'b zapl\x08/aty:  kompensata", "Odbior        :  TRANSPORT NABYWCY"}},
      {"B", 0, " ", {"Sposo\x08'b zapl\x08/aty:  bezgoto\x08'wkowo", "Wartosc: 12.30 zl\x08/."}},
      {"X", 0, " ", {"Sposo\x08'b zapl\x08/aty:  X"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.spz);
    Tree t;
    // Set before the print in the same tree. The payment form and days follow in the document's
    // own fields.
    t.s->vars().set(shell::M_TRANSPORT, k.transport);
    t.kind("FV ", "FAKTURA VAT");
    t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
               {{"SPZ", k.spz}, {"TEZ", k.tez}});
    const std::string got = t.print("FV ", "1");
    for (const std::string& m : k.must) EXPECT_TRUE(hasLine(got, m)) << testing::readable(m);
  }
}

// The gross body with per-line discounts: list price, discount, price
// and gross value per line, VAT and net after the rate.
TEST(InvoicePrint, GrossBodyWithDiscounts) {
  Tree t;
  t.s->vars().set(shell::J_RAB_POZ, "T");
  t.kind("FB ", "FAKTURA BRUTTO", "S", "B");
  // Worked backwards from gross: 2 * 11.07 = 22.14, of which 22.14 * 23 / 123 = 4.14 is VAT and
  // 18.00 net. The discount is 12.30 - 11.07 = 1.23. The totals line keeps the same order, gross
  // first, and shows "x" in place of a rate.
  t.document("FB ", "       8", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 2, 11.07, "23", 12.30}},
             {}, true, true);
  const std::string got = t.print("FB ", "8", {}, "FV", true);
  EXPECT_TRUE(contains(got,
                       " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    |"
                       "   brutto   |       |   brutto   | sprzedazy  |-----------------|"
                       " sprzedazy  |"))
      << testing::readable(got);
  EXPECT_TRUE(contains(got,
                       "|       2    |      12.30 |   1.23|      11.07 |      22.14 | 23 |"
                       "       4.14 |      18.00 | "))
      << testing::readable(got);
  EXPECT_TRUE(hasLine(
      got, std::string(74, ' ') + "Razem    |         22.14 |  x |        4.14 |         18.00 |"));
}

// The page head from a file (the kind's own or J_FOLDER's) or seven blank
// lines for pre-printed forms, then the place and date; repeated on every
// further page with the place and date at column 114.
TEST(InvoicePrint, PageHeadFilesAndPreprintedForms) {
  // Three sources for the top of the page: a file named in the kind's description, a file named in
  // J_FOLDER, and the value "BAAD", which leaves the space of seven lines empty.
  struct Case {
    const char* label;
    const char* opis;
    const char* folder;
    std::string head;  // what the page begins with after the printer set-up
  } cases[] = {
      {"kind's head file", "FAKTURA VAT FV_NAG.TXT", "", "NAGLOWEK FIRMY\r\n"},
      {"J_FOLDER file", "FAKTURA VAT", "FOLDER.TXT", "FOLDER FIRMY\r\n"},
      {"pre-printed forms", "FAKTURA VAT", "BAAD", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Tree t;
    // Both files are written for each case, so the print has to choose by the settings and not by
    // which file exists. They are stored in small letters and named in capitals, so the lookup has
    // to ignore case.
    t.write("fv_nag.txt", "NAGLOWEK FIRMY\r\n");
    t.write("folder.txt", "FOLDER FIRMY\r\n");
    t.s->vars().set(shell::J_FOLDER, k.folder);
    // Twenty items with a limit of 25 lines force a second page, which the check of the repeated
    // head needs.
    t.s->vars().set(shell::J_WW1, 25);
    t.s->vars().set(shell::J_WW2, 25);
    t.kind("FV ", k.opis);
    std::vector<Tree::Line> many;
    for (int i = 1; i <= 20; ++i) many.push_back({"T" + std::to_string(i), "Towar", "SZT", 1, 1.0});
    t.document("FV ", "       1", kToday, many);
    const std::string got = t.print("FV ", "1");
    const std::string place = "Warszawa,  Data wystawienia: 05.03.2014r";
    const std::string body = print::sequence(*t.s, print::Role::kBody);
    // rfind with position 0 returns 0 only when the text begins with the searched string. This
    // pins the very first bytes: the printer's body sequence, then the head, then the place and
    // date, with nothing between them.
    EXPECT_EQ(got.rfind(body + k.head + std::string(96, ' ') + place + "\r\n", 0), 0u)
        << testing::readable(got);
    // After a page break the head follows the form feed directly, without the printer sequence
    // that opens the first page.
    EXPECT_TRUE(contains(got, "\f" + k.head + std::string(114, ' ') + place + "\r\n"))
        << testing::readable(got);
    // The firm's standard head must give way to the chosen one and not be printed as well.
    EXPECT_FALSE(contains(got, "HURTOWNIA SKLAD SP. Z O.O.    "));
  }
}

// The lines of a page head file count towards the page: a long head
// leaves fewer lines for the table, and no page runs past its limit.
TEST(InvoicePrint, AHeadFilesLinesCountTowardsThePage) {
  // Ten head lines on pages of 30 leave much less room for items. If the head were not counted,
  // the pages would come out about ten lines too long, which the upper bound below would catch.
  Tree t;
  std::string head;
  for (int i = 1; i <= 10; ++i) head += "NAGLOWEK " + std::to_string(i) + "\r\n";
  t.write("folder.txt", head);
  t.s->vars().set(shell::J_FOLDER, "FOLDER.TXT");
  t.s->vars().set(shell::J_WW1, 30);
  t.s->vars().set(shell::J_WW2, 30);
  t.kind("FV ", "FAKTURA VAT");
  std::vector<Tree::Line> many;
  for (int i = 1; i <= 40; ++i) many.push_back({"T" + std::to_string(i), "Towar", "SZT", 1, 1.0});
  t.document("FV ", "       1", kToday, many);
  const std::string got = t.print("FV ", "1");
  // Start of the page being measured; it moves past each form feed, so the breaks before further
  // pages are not counted twice.
  size_t from = 0;
  for (int page = 1; page <= 2; ++page) {
    const size_t ff = got.find('\f', from);
    ASSERT_NE(ff, std::string::npos) << page;
    // Counts line ends between two form feeds, head lines included.
    const auto n = std::count(got.begin() + from, got.begin() + ff, '\n');
    // The upper bound allows one line over the limit of 30. The lower bound of 28 guards the other
    // side: a page broken much too early would also keep the limit.
    EXPECT_LE(n, 31) << "page " << page << "\n" << testing::readable(got.substr(from, ff - from));
    EXPECT_GE(n, 28) << "page " << page;
    from = ff + 1;
  }
}

// Pages break on invoices, corrections and warehouse documents only.
TEST(InvoicePrint, PagesBreakOnInvoicesCorrectionsAndWarehouseDocuments) {
  // The kind and the forty lines are the same each time and only the layout name changes, so the
  // page break can depend on nothing else here.
  for (const char* layout : {"FV", "FK", "DU", "PZ", "MM", "XX"}) {
    SCOPED_TRACE(layout);
    Tree t;
    t.s->vars().set(shell::J_WW1, 30);
    t.s->vars().set(shell::J_WW2, 30);
    t.kind("FV ", "FAKTURA VAT");
    std::vector<Tree::Line> many;
    for (int i = 1; i <= 40; ++i) many.push_back({"T" + std::to_string(i), "Towar", "SZT", 1, 1.0});
    t.document("FV ", "       1", kToday, many);
    const std::string got = t.print("FV ", "1", {}, layout);
    const std::string l = layout;
    // Compares two truth values, so it fails both when a page break is missing and when a layout
    // prints one it should not have.
    EXPECT_EQ(contains(got, "Strona 2"), l == "FV" || l == "FK" || l == "DU");
  }
}

// The code cell is 14 characters wide: a shorter code is padded with blanks, a missing one gives
// 14 blanks, and a hyphen prints as a dot. Since the table columns after it depend on this width,
// an empty result would shift them.
TEST(InvoicePrint, ClassificationCodesForPrint) {
  Tree t;
  PrintContext c;
  // The context holds a plain pointer to the session, so the tree has to outlive it. The same
  // context serves all the cases, and only the setting and the line change.
  c.s = t.s.get();
  struct Case {
    const char* code;
    const char* mode;
    std::string printed;
  } cases[] = {
      {"15.81.11-00.10", "T", "15.81.11.00.10"}, {"01.13.1", "T", "01.13.1       "},
      {"", "T", std::string(14, ' ')},           {"ex 28.75", "T", "ex 28.75      "},
      {"15.81.11", "-", std::string(14, ' ')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    // Mode "T" prints the code; "-" leaves the cell blank even though the item has one.
    t.s->vars().set(shell::J_PKWIU, k.mode);
    InvoiceLine l;
    l.as_pkwiu = k.code;
    EXPECT_EQ(AS_PKWIU(c, l), k.printed);
  }
  // Kinds with "KOD_CN" print the combined-nomenclature code instead.
  c.kind.opis = "FAKTURA AKCYZA KOD_CN";
  // The item has both codes. The text "KOD CN: " takes eight of the 14 characters, so only the
  // first six digits of 27011210 fit, giving 270112.
  InvoiceLine coal;
  coal.as_pkwiu = "05.10.10";
  coal.kod_cn = "27011210";
  EXPECT_EQ(AS_PKWIU(c, coal), "KOD CN: 270112");
  // Without this code the cell stays blank; the kind's choice holds and the print does not go back
  // to the other code, which is still set.
  coal.kod_cn = "";
  EXPECT_EQ(AS_PKWIU(c, coal), std::string(14, ' '));
}

// The customer's footer file name comes from a data field: it stays a
// plain name inside "stopa\".
TEST(InvoicePrint, TheCustomersFooterFileStaysInItsFolder) {
  // A plain name loses its trailing blanks and gets the folder and ".txt". A name with a path
  // separator, a drive or a dot gives an empty result, as an empty field does.
  struct Case {
    const char* stopa;
    const char* file;
  } cases[] = {
      {"ODS12   ", "stopa\\ODS12.txt"},
      {"", ""},
      {"..\\firma", ""},
      {"../x", ""},
      {"C:\\A", ""},
      {"a.b", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stopa);
    EXPECT_EQ(stopaFile(k.stopa), k.file);
  }
  // A customer whose STOPA points outside gets the standard clause.
  Tree t;
  // The file really exists at the place that "..\\secret" points to from the folder. If the name
  // were followed, its text would appear in the print, so the check below does not pass just
  // because there is nothing to find.
  t.write("secret.txt", "TAJNE\r\n");
  t.add("zo", {{"ODB", "ZLY"}, {"NODB", "Zly Klient"}, {"STOPA", "..\\secret"}});
  t.kind("FV ", "FAKTURA VAT");
  t.document("FV ", "       9", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
             {{"ODB", "ZLY"}});
  const std::string got = t.print("FV ", "9");
  EXPECT_FALSE(contains(got, "TAJNE"));
  // The refused name does not leave the foot empty: the standard clause on late interest is
  // printed in its place.
  EXPECT_TRUE(hasLine(got, std::string(kLateInterest)));
  // Its own file in the folder prints instead.
  t.write("stopa/ods12.txt", "Odsetki 12% rocznie\r\n");
  t.add("zo", {{"ODB", "DOBRY"}, {"NODB", "Dobry Klient"}, {"STOPA", "ODS12"}});
  t.document("FV ", "      10", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
             {{"ODB", "DOBRY"}});
  // With a customer whose file is in the folder, the file replaces the standard clause instead of
  // being added to it.
  const std::string own = t.print("FV ", "10");
  EXPECT_TRUE(hasLine(own, "Odsetki 12% rocznie"));
  EXPECT_FALSE(contains(own, std::string(kLateInterest)));
}

// A final invoice settles its advance: the advance, the partial
// settlement before it, its own line and the totals.
TEST(InvoicePrint, AFinalInvoicePrintsTheSettlementOfItsAdvance) {
  // The register of advances holds the advance of 123.00 and a partial settlement of 50.00. The
  // final invoice therefore settles the remaining 73.00, and the last column adds up to the
  // advance again.
  Tree t;
  std::filesystem::create_directories(t.dir / "zaliczki");
  // The table is described in one string: its name, then for each field the name, type, width and
  // decimals.
  ASSERT_TRUE(store::TWORZ(*t.s,
                           "zaliczki\\dowod,ODB,C,8,0,RD,C,3,0,NRD,C,8,0,DATA,D,8,0,RODZAJ,C,1,0,"
                           "ROZLICZONA,C,1,0,NETTO,N,18,4,VAT,N,14,4,BRUTTO,N,18,4,RD_1,C,3,0,"
                           "NRD_1,C,8,0,DATA_1,D,8,0,ROZLICZ,N,14,2"));
  const rt::Date advance = rt::Date::fromYmd(2014, 2, 10);
  // Adds one row to the register and closes it again, so the table is free when the invoice is
  // printed. A field name that the table lacks fails at once and is named in the message.
  auto reg = [&](const testing::Fields& f) {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open((t.dir / "zaliczki/dowod.dbf").string()).ok());
    ASSERT_TRUE(a.appendBlank().ok());
    for (const auto& [k, v] : f) ASSERT_TRUE(a.put(k, v).ok()) << k;
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.close().ok());
  };
  // Kind "0" is the advance itself: the document, its date and its full amounts, with no settling
  // document.
  reg({{"ODB", "KOWAL"},
       {"RD", "FZ "},
       {"NRD", "       5"},
       {"DATA", advance},
       {"RODZAJ", "0"},
       {"NETTO", 100.0},
       {"VAT", 23.0},
       {"BRUTTO", 123.0}});
  // Kind "1" is a settlement of that advance: the same key and amounts, with the settling invoice
  // in the fields ending in _1 and the part settled in ROZLICZ. The print shows its net, VAT and
  // gross as 0.00, so the advance is not added twice.
  reg({{"ODB", "KOWAL"},
       {"RD", "FZ "},
       {"NRD", "       5"},
       {"DATA", advance},
       {"RODZAJ", "1"},
       {"NETTO", 100.0},
       {"VAT", 23.0},
       {"BRUTTO", 123.0},
       {"RD_1", "FV "},
       {"NRD_1", "      20"},
       {"DATA_1", rt::Date::fromYmd(2014, 2, 20)},
       {"ROZLICZ", 50.0}});
  // Another party's advance of the same number is not this one.
  reg({{"ODB", "INNY"},
       {"RD", "FZ "},
       {"NRD", "       5"},
       {"DATA", advance},
       {"RODZAJ", "0"},
       {"NETTO", 9.0},
       {"VAT", 0.0},
       {"BRUTTO", 9.0}});
  t.kind("FV ", "FAKTURA VAT");
  // The remark names the advance by kind, number and date, which leads the print to the register.
  // The party must agree too, since INNY has an advance with the same number and date.
  t.document("FV ", "      21", kToday, {{"USL", "Usluga montazu", "SZT", 1, 100.00}},
             {{"ODBIORC1", "FZ 5 Z DNIA 10.02.2014 [K]"}});
  const std::string got = t.print("FV ", "21");
  EXPECT_TRUE(contains(got, "FAKTURA VAT koncowa NR FV-21"));
  // The totals start at column 46, under the amounts: 100 + 0 + 100 = 200.00 net, 46.00 VAT,
  // 246.00 gross and 50 + 73 = 123.00 settled.
  const std::string b(46, ' ');
  for (const std::string& want :
       {std::string(
            "Nr faktury    Data wystawienia   Rodzaj         NETTO          VAT       BRUTTO"
            "      Rozliczenie zaliczki"),
        std::string("FZ        5      10.02.2014      zaliczkowa       100.00        23.00       "
                    "123.00"),
        std::string("FV       20      20.02.2014      czesciowa          0.00         0.00         "
                    "0.00        50.00"),
        std::string("FV       21      05.03.2014      koncowa          100.00        23.00       "
                    "123.00        73.00"),
        b + std::string(50, '-'), b + "    200.00        46.00       246.00       123.00"})
    EXPECT_TRUE(hasLine(got, want)) << want << "\n" << testing::readable(got);
}

// What a document, its kind, its party and the settings add to the print
// (foot items, line variants, payment details): each case sets one up and
// names what the print must and must not hold.
TEST(InvoicePrint, WhatTheDocumentAndItsSettingsAdd) {
  // Each setup has to number its document 1 and store it before any other header, because the loop
  // below prints number "1" of the kind found in the first record.
  struct Case {
    const char* label;
    std::function<void(Tree&)> setup;
    std::vector<std::string> must, must_not;
    bool working = false;  // the lines in the working table
  } cases[] = {
      {"reverse charge on a HURT kind",
       [](Tree& t) {
         t.kind("FH ", "FAKTURA HURT");
         // The text "HURT" on the line, together with such a kind, turns rate 0 into the mark
         // "oo". The next case has the same kind with an ordinary line and must print no clause.
         t.document("FH ", "       1", kToday,
                    {{"STAL", "Pret stalowy", "T", 2, 1500.00, " 0", 0, "", "HURT"}});
       },
       {std::string(kReverseCharge), std::string(kReverseChargeArt), "|      3 000.00 | oo |"},
       {}},
      {"no clause without such lines",
       [](Tree& t) {
         t.kind("FH ", "FAKTURA HURT");
         t.document("FH ", "       1", kToday, {{"STAL", "Pret stalowy", "T", 2, 1500.00}});
       },
       {},
       {std::string(kReverseCharge)}},
      {"packaging out of the table, in its own block",
       [](Tree& t) {
         t.kind("FV ", "FAKTURA VAT");
         // The table's amount due covers the beer alone, 20 * 2.00 * 1.23 = 49.20. The crate adds
         // 12.30, which gives the 61.50 printed after the packaging block. The crate starts again
         // from number 1 there, so "  2" before its name would mean it had stayed in the table.
         t.document("FV ", "       1", kToday,
                    {{"TOW1", "Piwo jasne", "SZT", 20, 2.00},
                     {"OPA", "Skrzynka zwrotna", "SZT", 1, 10.00}});
       },
       {"Do zapl\x08/aty: 49.20 zl\x08/.", "OPAKOWANIE ZWROTNE KAUCJONOWANE :",
        "Razem do zapl\x08/aty: 61.50 zl\x08/.", "  1 Skrzynka zwrotna",
        "            podpis odbiorcy" + std::string(65, ' ') +
            "piecze\x08,c\x08' i podpis wystawcy rachunku   "},
       {"  2 Skrzynka zwrotna"}},
      {"two words of the remarks sign at the foot",
       [](Tree& t) {
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
                    {{"ODBIORCA", "Jan Nowak"}});
       },
       {"Jan Nowak" + std::string(62, ' ') + "Anna Nowak"},
       {std::string(40, ' ') + "Jan Nowak"}},
      {"remarks past their field name the notes the invoice replaced",
       [](Tree& t) {
         t.kind("FV ", "FAKTURA VAT");
         std::string many = "WZ";
         // Seventy numbers make 282 characters, more than the field can hold. The print then
         // ignores the cut text and lists the issue notes whose R_RD and R_NRD point back to this
         // invoice.
         for (int n = 100; n < 170; ++n) many += " " + std::to_string(n);
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
                    {{"ODBIORCA", many}});
         for (const char* nrd : {"      12", "      15"})
           t.add("dowod", {{"RD", "WZ "}, {"NRD", nrd}, {"R_RD", "FV "}, {"R_NRD", "       1"}});
       },
       {std::string(40, ' ') + "WZ 12 15"},
       {"WZ 100 101"}},
      {"other remarks print at column 40",
       [](Tree& t) {
         t.kind("FV ", "FAKTURA VAT");
         // More than two words, so the text is taken as a remark and not as a signature. The
         // second field begins with a hyphen and is not printed.
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
                    {{"ODBIORCA", "Dostawa na budowe przy ul. Lesnej 5"}, {"ODBIORC1", "-GROSZ"}});
       },
       {std::string(40, ' ') + "Dostawa na budowe przy ul. Lesnej 5"},
       {"-GROSZ"}},
      {"the euro value of a PLN export invoice",
       [](Tree& t) {
         ASSERT_TRUE(store::createTable(*t.s, "wal"));
         // The rate that counts is the latest one in EUR before the document, 4.1 from the day
         // before. The older one, the one dated a day later and the one in USD are there to be
         // passed over. 410.00 / 4.1 = 100.00.
         t.add("wal", {{"WALUTA", "EUR"}, {"DATA", kToday - 10}, {"KURS", 4.0}});
         t.add("wal", {{"WALUTA", "EUR"}, {"DATA", kToday - 1}, {"KURS", 4.1}});
         t.add("wal", {{"WALUTA", "EUR"}, {"DATA", kToday + 1}, {"KURS", 9.9}});
         t.add("wal", {{"WALUTA", "USD"}, {"DATA", kToday}, {"KURS", 3.0}});
         t.kind("FE ", "FAKTURA EXPORT");
         t.add("zo", {{"ODB", "HANS"}, {"NODB", "Hans GmbH"}, {"BODB", "Deutsche Bank EUR"}});
         t.document("FE ", "       1", kToday, {{"TOW1", "Mlotek", "SZT", 41, 10.00, " 0"}},
                    {{"ODB", "HANS"}});
       },
       {"Przy kursie : 4.100000 wartosc brutto: 100.00 EUR", " netto [EUR] |",
        "|        410.00 |  0 |        0.00 |        410.00 |      100.00 |"},
       {}},
      {"the customer's debt on a new invoice",
       [](Tree& t) {
         t.s->vars().set(shell::J_FV_SALDO, "T");
         // The debt is the opening balance plus the debits less the credits: 100.00 + 250.50 -
         // 50.00 = 300.50.
         t.add("zo", {{"ODB", "DLUZNIK"},
                      {"NODB", "Dluznik"},
                      {"BOWN", 100.0},
                      {"OBWN", 250.5},
                      {"OBMA", 50.0}});
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek", "SZT", 1, 10.00}},
                    {{"ODB", "DLUZNIK"}});
       },
       {"Aktualne zadl\x08/uz\x08.enie : 300.50 zl\x08/."},
       {}},
      {"excise in the price of coal",
       [](Tree& t) {
         t.write("AKCYZA.TXT", "");
         t.write("AKCYZAFV.TXT", "");
         // The item table takes its excise fields with the marker.
         ASSERT_TRUE(store::createTable(*t.s, "as"));
         t.kind("FW ", "FAKTURA AKCYZA");
         // The excise is 31.28 per tonne on both items, but the second is sold in kilograms. 2.5 t
         // give 78.20 and 500 kg, taken as 0.5 t, give 15.64, together 93.84.
         t.add("as", {{"MAG", "1"}, {"INDEKS", "WEGIEL"}, {"JM", "T"}, {"STA_AKCY", 31.28}});
         t.add("as", {{"MAG", "1"}, {"INDEKS", "MIAL"}, {"JM", "KG"}, {"STA_AKCY", 31.28}});
         // Header and lines are added by hand, since each line needs its KOD_CN. The lines go to
         // "dd", so the case is marked as working.
         t.add("dowod", {{"R_P", "R"},
                         {"S_Z", "S"},
                         {"RD", "FW "},
                         {"NRD", "       1"},
                         {"DATA", kToday},
                         {"ODB", "KOWAL"},
                         {"SPZ", "P"}});
         for (auto [idx, jm, qty] : {std::tuple{"WEGIEL", "T", 2.5}, {"MIAL", "KG", 500.0}})
           t.add("dd", {{"RD", "FW "},
                        {"MAG", "1"},
                        {"INDEKS", idx},
                        {"NAZWA", idx},
                        {"JM", jm},
                        {"ILOSC", qty},
                        {"CENA", 800.0},
                        {"PODATEK0", "23"},
                        {"KOD_CN", "2701"}});
       },
       {"Cena we\x08,gla zawiera podatek akcyzowy w kwocie 93.84 zl\x08/ netto"},
       {},
       true},
      {"item names in the customer's language",
       [](Tree& t) {
         ASSERT_TRUE(store::createTable(*t.s, "as_ex"));
         // The customer's language is "E", and only TOW1 has a name in it. TOW2 has one in "D"
         // alone, so its line must keep the ordinary name rather than take the wrong language.
         t.add("as_ex",
               {{"JEZYK", "E"}, {"MAG", "1"}, {"INDEKS", "TOW1"}, {"NAZWA_EX", "Steel hammer"}});
         t.add("as_ex", {{"JEZYK", "D"}, {"MAG", "1"}, {"INDEKS", "TOW2"}, {"NAZWA_EX", "Nagel"}});
         // The index is built after the rows are added, so that it covers them both.
         t.index("as_ex");
         t.add("zo", {{"ODB", "JOHN"}, {"NODB", "John Smith Ltd"}, {"K_E", "E"}});
         t.kind("FV ", "FAKTURA VAT");
         t.document(
             "FV ", "       1", kToday,
             {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}, {"TOW2", "Gwozdzie", "KG", 1, 5.00}},
             {{"ODB", "JOHN"}});
       },
       {"  1 Steel hammer", "  2 Gwozdzie"},
       {"Mlotek", "Nagel"}},
      {"cash paid partly in vouchers",
       [](Tree& t) {
         t.write("BONY.TXT", "");
         ASSERT_TRUE(store::createTable(*t.s, "dowod"));
         t.kind("FV ", "FAKTURA VAT");
         // One voucher of 50 and one of 20 make 70.00; the rest of 123.00 was paid in cash, 53.00.
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 10, 10.00}},
                    {{"SPZ", "G"}, {"B50", 1}, {"B20", 1}});
       },
       {"Sposo\x08'b zapl\x08/aty:  goto\x08'wka + bony",
        "Zapl\x08/acono: 123.00 zl\x08/. ( 53.00 goto\x08'wka + 70.00 bony )"},
       {}},
      {"the item's certificate under its line",
       [](Tree& t) {
         t.s->vars().set(shell::J_ATEST_DR, "T");
         t.kind("FV ", "FAKTURA VAT");
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}});
         // Storing the document also put its item in the item table, so the certificate is written
         // into that record afterwards. It is the first one, as the tree holds no other item.
         rt::table::WorkArea a;
         ASSERT_TRUE(a.open(store::tableFile(*t.s, "as")).ok());
         ASSERT_TRUE(a.goTop().ok());
         ASSERT_TRUE(a.lockRecord().ok());
         ASSERT_TRUE(a.put("ATEST", rt::Value("ATEST PZH 123/2014")).ok());
         ASSERT_TRUE(a.commit().ok());
         ASSERT_TRUE(a.close().ok());
       },
       {"    ATEST PZH 123/2014" + std::string(13, ' ') + "|              |     |"},
       {}},
      {"batch numbers in place of the last cells",
       [](Tree& t) {
         t.write("NRPARTII.TXT", "");
         // Made again after the marker, because the lines below store a batch number in NRPARTII.
         ASSERT_TRUE(store::createTable(*t.s, "dd"));
         t.kind("FV ", "FAKTURA VAT");
         t.add("dowod", {{"R_P", "R"},
                         {"S_Z", "S"},
                         {"RD", "FV "},
                         {"NRD", "       1"},
                         {"DATA", kToday},
                         {"ODB", "KOWAL"},
                         {"SPZ", "P"}});
         // One line has a batch number and one has none. For the second the print leaves a dotted
         // space to fill in by hand.
         for (auto [idx, batch] : {std::pair{"LEK1", "P2014/03/117"}, {"LEK2", ""}})
           t.add("dd", {{"RD", "FV "},
                        {"MAG", "1"},
                        {"INDEKS", idx},
                        {"NAZWA", idx},
                        {"JM", "SZT"},
                        {"ILOSC", 1.0},
                        {"CENA", 5.0},
                        {"PODATEK0", " 8"},
                        {"NRPARTII", batch}});
       },
       {"|  8 |    Nr partii: P2014/03/117", "|  8 |       -||-  : . . . . . . . . . . . . . . ."},
       {},
       true},
      {"SORTUJ prints the lines in item order",
       [](Tree& t) {
         t.kind("FV ", "FAKTURA VAT SORTUJ");
         // Stored in the order ZZZ, AAA and printed the other way round. The numbers 1 and 2 are
         // given after sorting, so they follow the printed order.
         t.document("FV ", "       1", kToday,
                    {{"ZZZ", "Zawiasy", "SZT", 1, 3.00}, {"AAA", "Akumulator", "SZT", 1, 300.00}});
       },
       {"  1 Akumulator", "  2 Zawiasy"},
       {}},
      {"factoring clause in bold",
       [](Tree& t) {
         t.write("faktorin.txt", "Wierzytelnosc przelana na FAKTOR S.A.\r\n");
         t.kind("FV ", "FAKTURA VAT");
         // With payment form "F" the text of the file is printed and the line with the bank must
         // be missing.
         t.document("FV ", "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
                    {{"SPZ", "F"}});
       },
       {"Wierzytelnosc przelana na FAKTOR S.A.",
        "Sposo\x08'b zapl\x08/aty:  przelew  ( FAKTORING )"},
       {"Bank:"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Tree t;
    k.setup(t);
    // The case's kind: the one its setup made.
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(store::tableFile(*t.s, "dowod")).ok());
    // The first record, not the last: the case with replaced issue notes adds their headers after
    // its invoice, and they must not be taken for the document to print.
    ASSERT_TRUE(a.goTop().ok());
    const std::string rd = rt::table::text(a, "RD");
    ASSERT_TRUE(a.close().ok());
    const std::string got = t.print(rd, "1", {}, "FV", k.working);
    for (const std::string& m : k.must)
      EXPECT_TRUE(hasLine(got, m) || contains(got, m)) << testing::readable(m) << "\n"
                                                       << testing::readable(got);
    for (const std::string& m : k.must_not) EXPECT_FALSE(contains(got, m)) << testing::readable(m);
  }
}

TEST(InvoicePrint, ATextCorrectionPrintsItsReasonAndTheSignaturesOnly) {
  Tree t;
  t.kind("KS ", "KOREKTA SPRZEDAZY", "S", "N", "K");
  // The name "KOREKTA.TXT" on a line without quantity or price marks a correction of text alone.
  // The reason is in the second remark field; its leading hyphen is dropped and the rest printed
  // five columns in.
  t.document("KS ", "       2", kToday, {{"KOR", "KOREKTA.TXT", "SZT", 0, 0}},
             {{"R_P", "K"}, {"ODBIORCA", "FV-1"}, {"ODBIORC1", "-Bledny adres nabywcy"}});
  const std::string got = t.print("KS ", "2", {}, "FK");
  EXPECT_TRUE(contains(got, "FAKTURA KORYGUJACA NR KS-2"));
  EXPECT_TRUE(contains(got, "PRZYCZYNA KOREKTY:")) << testing::readable(got);
  EXPECT_TRUE(hasLine(got, "     Bledny adres nabywcy"));
  EXPECT_TRUE(hasLine(got, std::string(65, '.') + std::string(18, ' ') + std::string(52, '.')));
  EXPECT_FALSE(contains(got, "Razem"));
  // The reason must not be followed by an indented remarks line, as it would be if the remarks
  // block were printed after it as well.
  EXPECT_FALSE(contains(got, "Bledny adres nabywcy\r\n" + std::string(40, ' ')));
}

TEST(InvoicePrint, ACancelledInvoicePrintsTheCancellationPageOnly) {
  Tree t;
  t.kind("FV ", "FAKTURA VAT");
  t.document("FV ", "      11", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}});
  // The cancellation is asked for by the request and not stored in the document. The second print
  // below shows that the first one left no trace of it.
  const std::string got = t.print("FV ", "11", {.cancelled = true});
  EXPECT_TRUE(contains(got, std::string(8, ' ') + "--- FAKTURA ANULOWANA ---"));
  EXPECT_TRUE(hasLine(got, std::string(98, ' ') + "Anna Nowak"));
  EXPECT_FALSE(contains(got, "Nabywca"));
  // Neither the buyer nor the totals may appear, so the table and the head of the invoice are both
  // left out of this page.
  EXPECT_FALSE(contains(got, "Razem"));
  // The same document printed without the argument is the invoice.
  const std::string again = t.print("FV ", "11");
  EXPECT_FALSE(contains(again, "ANULOWANA"));
  EXPECT_TRUE(contains(again, "Razem"));
}

}  // namespace
}  // namespace documents
