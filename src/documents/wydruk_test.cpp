/*
 * Tests the choice of layout, the fallback, the file names and the cancellation page, mostly by
 * running whole prints over a freshly built Tree. Documents are stored with t.document and named
 * through M_RD, M_NRD and M_DATA, and the output is read back from the print file or the PDF. Keys
 * are queued before the call, because the form and the viewer take them while the call is running.
 */
#include "documents/wydruk.h"

#include <gtest/gtest.h>

#include "documents/invoice_print_testing.h"
#include "documents/print/print_testing.h"
#include "documents/print/template.h"
#include "documents/slownie.h"
#include "documents/wydruk_anuluj.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "store/store_testing.h"

namespace documents {
namespace {

using testing::Tree;

// Fixes the month and year in the expected names: 5 March 2014 ends them in _03_14.
const rt::Date kToday = rt::Date::fromYmd(2014, 3, 5);

// Each row stores a one-line document of its own kind and checks what chooseLayout makes of it.
// Rows that differ in one field show what that field decides: RW with cuv "U" gets DU while RW
// with "C" gets Dowod_MM, and FF is refused until viewing is set.
TEST(Wydruk, TheLayoutTableChoosesByKindKeysAndMode) {
  struct Case {
    const char* label;
    const char* rd;
    const char* opis;
    const char* r_p;
    const char* s_z;
    const char* cuv;
    const char* nb;
    WydrukArgs args;
    std::string routine, layout, nb_out;
    const char* uwagi = "";
    const char* printer = "EPSON";
  } cases[] = {
      {"net invoice", "FV ", "FAKTURA VAT", "R", "S", "U", "N", {}, "FV_Faktura", "FV", "N"},
      {"gross invoice", "FB ", "FAKTURA", "R", "S", "U", "B", {}, "FV_Faktura", "FV", "B"},
      {"retail receipt",
       "SD ",
       "SPRZEDAZ DETALICZNA",
       "R",
       "S",
       "U",
       "B",
       {},
       "RU_Rachunek",
       "PARAGON",
       ""},
      {"simplified bill",
       "RU ",
       "RACHUNEK UPROSZCZ",
       "R",
       "S",
       "U",
       "B",
       {},
       "RU_Rachunek",
       "RU",
       ""},
      {"bill viewed is the invoice layout",
       "RU ",
       "RACHUNEK UPROSZCZ",
       "R",
       "S",
       "U",
       "B",
       {.viewing = true},
       "FV_Faktura",
       "FV",
       "B"},
      {"export", "FE ", "FAKTURA EXPORT", "R", "S", "U", "N", {}, "FV_Faktura", "FV", "N"},
      {"fiscal kind refused", "FF ", "FAKTURA [FISK]", "R", "S", "U", "N", {}, "", "", ""},
      {"fiscal kind reprinted",
       "FF ",
       "FAKTURA [FISK]",
       "R",
       "S",
       "U",
       "N",
       {.viewing = true},
       "FV_Faktura",
       "FV",
       "N"},
      {"warehouse issue of a sale",
       "FV ",
       "FAKTURA VAT",
       "R",
       "S",
       "U",
       "N",
       {.mode = 999},
       "Dowod_Wz",
       "",
       ""},
      {"sale correction",
       "KS ",
       "KOREKTA SPRZEDAZY",
       "K",
       "S",
       "U",
       "N",
       {},
       "FV_Faktura",
       "FK",
       "N"},
      {"purchase", "PZ ", "PRZYJECIE", "P", "Z", "U", "N", {}, "FV_Faktura", "PZ", "N"},
      {"farmer invoice on F5",
       "PR ",
       "ZAKUP ROLNIK",
       "P",
       "Z",
       "U",
       "N",
       {.last_key = rt::term::K_F5},
       "FV_Gosc",
       "",
       ""},
      {"purchase receipt KS", "KS ", "KOREKTA ZAKUPU", "K", "Z", "U", "N", {}, "Dowod_KS", "", ""},
      {"transfer", "MM ", "PRZESUNIECIE", "M", "D", "U", "N", {}, "FV_Faktura", "MM", "N"},
      {"warehouse document", "RW ", "ROZCHOD", "R", "D", "U", "N", {}, "FV_Faktura", "DU", "N"},
      {"internal issue at cost", "RW ", "ROZCHOD", "R", "D", "C", "N", {}, "Dowod_MM", "", ""},
      {"stock-taking list", "BO ", "BILANS OTWARCIA SPIS", "P", "D", "C", "N", {}, "SPIS", "", ""},
      {"other kind", "XR ", "INNY", "R", "X", "U", "N", {}, "FV_Faktura", "XX", "N"},
      {"Y kind", "YY ", "INNY Y", "R", "Y", "U", "N", {}, "Dowod_YY", "", ""},
      {"receipt printer",
       "FV ",
       "FAKTURA VAT",
       "R",
       "S",
       "U",
       "N",
       {},
       "Rachunek_Bonujacy",
       "",
       "",
       "",
       "CITIZEN"},
      {"offer in the remarks",
       "FV ",
       "FAKTURA VAT",
       "R",
       "S",
       "U",
       "N",
       {},
       "FV_Faktura",
       "FV",
       "N",
       "OFERTA DLA KLIENTA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new Tree for each row keeps the kind, the document and the printer of one row from
    // reaching the next.
    Tree t;
    t.s->vars().set(shell::M_DRUKARKA, c.printer);
    t.add("slow", {{"RD", c.rd},
                   {"OPIS", c.opis},
                   {"R_P", c.r_p},
                   {"S_Z", c.s_z},
                   {"CUV", c.cuv},
                   {"KTO", "O"},
                   {"NB", c.nb}});
    // The remarks go into ODBIORCA, where chooseLayout looks for OFERTA.
    t.document(c.rd, "       1", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}},
               {{"R_P", c.r_p}, {"S_Z", c.s_z}, {"ODBIORCA", c.uwagi}}, rt::beginsEq(c.nb, "B"));
    PrintContext ctx;
    ASSERT_TRUE(loadStored(*t.s, c.rd, "1", {}, &ctx).ok());
    const LayoutChoice l = chooseLayout(ctx, c.args);
    // An empty routine in the table stands for a refusal, and then there is no layout to compare.
    EXPECT_EQ(l.refused, c.routine.empty());
    if (c.routine.empty()) continue;
    EXPECT_EQ(l.routine, c.routine);
    EXPECT_EQ(l.layout, c.layout);
    if (!c.nb_out.empty()) {
      EXPECT_EQ(l.nb, c.nb_out);
    }
  }
}

// Checks the replacement and the exact message. The two RU_Rachunek rows show that the layout
// matters as well as the routine: PARAGON becomes FV, RK becomes FK, and both messages end in
// "brutto" because the result is gross.
TEST(Wydruk, ALayoutNotBuiltYetPrintsTheNearestAndSaysWhich) {
  struct Case {
    LayoutChoice wanted;
    std::string layout, nb, told;
  } cases[] = {
      {{"RU_Rachunek", "PARAGON", ""},
       "FV",
       "B",
       "Wydruk RU_Rachunek jeszcze nie istnieje - drukuje uklad FV brutto"},
      {{"RU_Rachunek", "RK", ""},
       "FK",
       "B",
       "Wydruk RU_Rachunek jeszcze nie istnieje - drukuje uklad FK brutto"},
      {{"Dowod_Wz", "", ""}, "DU", "N", "Wydruk Dowod_Wz jeszcze nie istnieje - drukuje uklad DU"},
      {{"Dowod_MM", "", ""}, "MM", "N", "Wydruk Dowod_MM jeszcze nie istnieje - drukuje uklad MM"},
      {{"Dowod_KS", "", ""}, "FK", "N", "Wydruk Dowod_KS jeszcze nie istnieje - drukuje uklad FK"},
      {{"FV_Gosc", "", ""}, "PZ", "N", "Wydruk FV_Gosc jeszcze nie istnieje - drukuje uklad PZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted.routine + "/" + c.wanted.layout);
    std::string told;
    const LayoutChoice l = fallbackFor(c.wanted, &told);
    EXPECT_EQ(l.routine, "FV_Faktura");
    EXPECT_EQ(l.layout, c.layout);
    EXPECT_EQ(l.nb, c.nb);
    EXPECT_EQ(told, c.told);
  }
}

// A receipt kind printed while its own layout is missing: the invoice
// engine prints it gross into the viewer, and the operator was told.
TEST(Wydruk, PrintsIntoTheViewerInTheDocumentsOwnFile) {
  Tree t;
  store::testing::Messages shown(*t.s);
  t.kind("SD ", "SPRZEDAZ DETALICZNA", "S", "B");
  t.document("SD ", "      42", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 12.30}},
             {{"SPZ", "G"}}, true);
  t.s->vars().set(shell::M_RD, "SD ");
  t.s->vars().set(shell::M_NRD, "      42");
  t.s->vars().set(shell::M_DATA, kToday);
  // The viewer needs a key to close, so Esc has to be waiting before WYDRUK is called.
  t.term.pushKey(rt::term::K_ESC);
  EXPECT_TRUE(WYDRUK(*t.s, WydrukArgs{.mode = 111}));
  ASSERT_FALSE(shown.shown.empty());
  // RU_Rachunek is not registered in this Tree, so WYDRUK takes the fallback and tells the
  // operator before it prints.
  EXPECT_EQ(shown.shown[0], "Wydruk RU_Rachunek jeszcze nie istnieje - drukuje uklad FV brutto");
  const std::string prn = t.slurp("rob/st01/sd_42_03_14.prn");
  EXPECT_NE(prn.find("PARAGON NR SD-42"), std::string::npos) << testing::readable(prn);
  // Three pieces at 12.30 gross make 36.90; 36.90 / 1.23 = 30.00 net, which leaves 6.90 tax.
  EXPECT_NE(prn.find("Razem    |         36.90 |  x |        6.90 |         30.00 |"),
            std::string::npos);
}

// The PDF of a document is named with its kind, number and period, so
// the next document's PDF never replaces it.
TEST(Wydruk, ThePdfOfADocumentIsNamedAfterIt) {
  Tree t;
  t.kind("FV ", "FAKTURA VAT");
  t.document("FV ", "      17", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}});
  // A second document of the same kind and month, so only the number tells the two names apart.
  t.document("FV ", "      18", kToday, {{"TOW2", "Gwozdzie", "KG", 2, 8.00}});
  for (const char* nrd : {"17", "18"}) {
    PrintContext c;
    ASSERT_TRUE(loadStored(*t.s, "FV ", nrd, {}, &c).ok());
    auto pdf = documentPdf(*t.s, c, {});
    ASSERT_TRUE(pdf.ok()) << pdf.status().message();
    EXPECT_EQ(*pdf, std::string("PDF\\FV_") + nrd + "_03_14.pdf");
  }
  // 3 x 10.00 net is 30.00, and 6.90 tax at 23 percent gives 36.90. The first PDF is read only
  // after both were made, so it also proves that the second did not replace it.
  const std::string first = print::testing_support::pdfText(t.slurp("pdf/fv_17_03_14.pdf"));
  EXPECT_NE(first.find("Do zapłaty: 36.90 zł."), std::string::npos) << first;
  const std::string second = print::testing_support::pdfText(t.slurp("pdf/fv_18_03_14.pdf"));
  EXPECT_NE(second.find("Gwozdzie"), std::string::npos);
}

// Cancelling a number is an argument of the print: the page documents the
// number even when no document was stored under it, and no file is left
// behind that could mark a later invoice of that number as cancelled.
TEST(Wydruk, ACancelledNumberPrintsItsPageAndLeavesNoMarker) {
  Tree t;
  // Only the kind exists at this point. With no document under 13, WYDRUK builds the context from
  // the number alone because cancelled is set; otherwise it would report the load error and return
  // false.
  t.kind("FV ", "FAKTURA VAT");
  t.s->vars().set(shell::M_RD, "FV ");
  t.s->vars().set(shell::M_NRD, "      13");
  t.s->vars().set(shell::M_DATA, kToday);
  t.term.pushKey(rt::term::K_ESC);
  EXPECT_TRUE(WYDRUK(*t.s, WydrukArgs{.mode = 111, .cancelled = true}));
  const std::string prn = t.slurp("rob/st01/fv_13_03_14.prn");
  EXPECT_NE(prn.find("--- FAKTURA ANULOWANA ---"), std::string::npos) << testing::readable(prn);
  EXPECT_NE(prn.find("FAKTURA NR FV-13"), std::string::npos);
  EXPECT_FALSE(t.exists("F13.---") || t.exists("f13.---"));
  // The real invoice of that number prints whole afterwards.
  t.document("FV ", "      13", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}});
  // The second print uses the same file name, so what is read next must come from the real invoice
  // and not from the cancellation page.
  t.term.pushKey(rt::term::K_ESC);
  EXPECT_TRUE(WYDRUK(*t.s, WydrukArgs{.mode = 111}));
  const std::string real = t.slurp("rob/st01/fv_13_03_14.prn");
  EXPECT_EQ(real.find("ANULOWANA"), std::string::npos);
  // In the print file the Polish letter is an l, a backspace and a slash, one struck over the
  // other. 10.00 net with 23 percent tax is 12.30.
  EXPECT_NE(real.find("Do zapl\x08/aty: 12.30 zl\x08/."), std::string::npos);
}

// Alt-P in the viewer of a document makes the PDF under the document's
// own name.
TEST(Wydruk, AltPInTheViewerNamesThePdfAfterTheDocument) {
  Tree t;
  t.kind("FV ", "FAKTURA VAT");
  t.document("FV ", "      19", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}});
  t.s->vars().set(shell::M_RD, "FV ");
  t.s->vars().set(shell::M_NRD, "      19");
  t.s->vars().set(shell::M_DATA, kToday);
  // Alt-P first, Esc second: the viewer must still be open when the PDF is asked for.
  t.term.pushKey(rt::term::altKey('p'));
  t.term.pushKey(rt::term::K_ESC);
  // viewing alone sends the print to the viewer, with mode left at 1, and makes WYDRUK read the
  // stored document.
  EXPECT_TRUE(WYDRUK(*t.s, WydrukArgs{.viewing = true}));
  // WYDRUK makes no PDF of its own here, as the kind does not ask for one, so the file comes from
  // Alt-P.
  ASSERT_TRUE(t.exists("pdf/fv_19_03_14.pdf"));
  const std::string text = print::testing_support::pdfText(t.slurp("pdf/fv_19_03_14.pdf"));
  EXPECT_NE(text.find("FAKTURA NR FV-19"), std::string::npos) << text;
  EXPECT_NE(text.find("Do zapłaty: 36.90 zł."), std::string::npos);
}

// Alt-F9 of the document list: the operator names the number on the
// screen and the cancellation page opens in the viewer.
TEST(Wydruk, TheCancellationScreenAsksForTheNumberAndPrintsItsPage) {
  Tree t;
  store::testing::Messages shown(*t.s);
  t.kind("FV ", "FAKTURA VAT");
  t.kind("PZ ", "PRZYJECIE", "Z", "N", "P");
  std::string screen;
  t.term.pushKey(rt::term::K_ENTER);  // the date: today
  t.term.pushKey(rt::term::K_ENTER);  // the kind: J_RD
  // Row 7 has to be read while the form waits for the number; once the form ends, the screen under
  // it is restored and the title is gone.
  t.term.pushAction([&] { screen = t.term.rowText(7); });
  for (char ch : std::string("15")) t.term.pushKey(ch);
  t.term.pushKey(rt::term::K_ENTER);
  t.term.pushKey(rt::term::K_ESC);  // leaves the viewer
  EXPECT_TRUE(FAKTURA_ANULOWANA(*t.s));
  EXPECT_NE(screen.find("WYDRUK:  --- FAKTURA ANULOWANA ---"), std::string::npos) << screen;
  // The kind was only confirmed with Enter, so the FV in the name shows that J_RD filled the
  // field.
  const std::string prn = t.slurp("rob/st01/fv_15_03_14.prn");
  EXPECT_NE(prn.find("--- FAKTURA ANULOWANA ---"), std::string::npos) << testing::readable(prn);
  // A purchase cannot be cancelled this way.
  EXPECT_FALSE(printCancellation(*t.s, "PZ ", "3", kToday));
  // PZ is not an R kind, so the refusal comes before any file is made and no key is needed for a
  // viewer.
  EXPECT_TRUE(shown.has("Anulowac mozna tylko dokument sprzedazy"));
  // Esc on the screen prints nothing.
  t.term.pushKey(rt::term::K_ESC);
  EXPECT_FALSE(FAKTURA_ANULOWANA(*t.s));
}

// Both answers end in the same PZ print, so the message is what tells them apart: "T" keeps
// FV_Gosc, which is not registered and is announced through fallbackFor, while "N" switches to the
// PZ layout at once and nothing is said.
TEST(Wydruk, F5OnAFarmersPurchaseAsksForTheFarmersInvoice) {
  struct Case {
    int answer;
    bool farmer;
  } cases[] = {{'T', true}, {'N', false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<char>(k.answer));
    Tree t;
    store::testing::Messages shown(*t.s);
    t.kind("PR ", "ZAKUP ROLNIK", "Z", "N", "P");
    t.document("PR ", "       1", kToday, {{"ZBOZE", "Pszenica", "T", 2, 800.00, " 7"}},
               {{"R_P", "P"}, {"S_Z", "Z"}});
    t.s->vars().set(shell::M_RD, "PR ");
    t.s->vars().set(shell::M_NRD, "       1");
    t.s->vars().set(shell::M_DATA, kToday);
    // The question takes the answer and the viewer takes Esc, so they must be queued in this
    // order.
    t.term.pushKey(k.answer);
    t.term.pushKey(rt::term::K_ESC);
    EXPECT_TRUE(WYDRUK(*t.s, WydrukArgs{.mode = 111, .last_key = rt::term::K_F5}));
    // F5 sets DRUK_F before the question is asked, so it holds for both answers.
    EXPECT_TRUE(t.s->vars()[shell::DRUK_F]);
    const bool told = !shown.shown.empty() && shown.shown[0].find("FV_Gosc") != std::string::npos;
    EXPECT_EQ(told, k.farmer);
    EXPECT_NE(t.slurp("rob/st01/pr_1_03_14.prn").find("DOWOD PR NR PR-1"), std::string::npos);
  }
}

TEST(Wydruk, RoutinesAreCallableByName) {
  Tree t;
  registerInvoicePrint(*t.s);
  const rt::Value amount(1234.56), pln("");
  const rt::Value args[] = {amount, pln};
  // With two arguments the routine passes the second on as text, so the result is compared with
  // the same two-argument call made directly.
  auto r = t.s->routines().call(*t.s, "_SLOWNIE", args);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->text(), u_SLOWNIE(1234.56, ""));
  for (const char* name : {"WYDRUK", "FV_FAKTURA", "SLOWNIE", "ORYGINAL_KOPIA"})
    EXPECT_TRUE(t.s->routines().has(name)) << name;
  // Templates need more than the registration: SLOWNIE was also named to allowInTemplates.
  EXPECT_TRUE(print::callableInTemplates(*t.s, "SLOWNIE"));
}

}  // namespace
}  // namespace documents
