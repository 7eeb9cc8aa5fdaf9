// The line screen's keys for single kinds of documents: the cash-out
// voucher of a purchase paid in cash with its counter and remarks, the
// penny differences, the copy for another installation, the invoice
// template kept per party, the bar-code price check and the purchase-price
// rise report.
#include "documents/line_keys_more.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "documents/cash_voucher.h"
#include "documents/documents_testing.h"
#include "documents/fill.h"
#include "documents/numbering.h"
#include "documents/pricing_session.h"
#include "documents/print/channel.h"
#include "documents/slownie.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Value;

// A station with one open document of a given kind, number 7, dated today. Tests fill the stock
// register with item() and the document with line(), queue keys and screen-reading actions on the
// terminal, then call the key's function directly. The queue is used up in the order it was
// pushed, so the pushes must follow the order of the prompts.
struct KeysStation : testing::DocStation {
  Document d;
  // The kind must exist in the station's parameters, as findKind is dereferenced unchecked. The
  // markers are handed to DocStation before anything else is set up, because they switch features
  // on at start.
  explicit KeysStation(const char* rd = "PZ ", std::initializer_list<const char*> markers = {})
      : DocStation(markers) {
    s->term().settings().confirm = true;
    d.kind = *findKind(*s, rd);
    d.h.M_RD = rd;
    d.h.M_NRD = formatNumber(7);
    d.h.M_DATA = s->today();
    d.h.M_SPZ = "G";
    // The session learns of the document here, so the header has to be complete by now.
    publish(*s, d);
  }
  // Stores an item in warehouse 1 at 23 % tax. CENA2 is the gross price, so a price of 10 gives
  // 12.30; last is the last purchase price, with 0 for an item never bought.
  void item(const char* indeks, double price, double last, const char* kod13 = "") {
    store::Edit e(*s);
    auto& p = e.append(area(store::kAsArea))
                  .set(store::as::MAG, Value("1"))
                  .set(store::as::INDEKS, Value(indeks))
                  .set(store::as::NAZWA, Value(std::string("TOWAR ") + indeks))
                  .set(store::as::JM, Value("SZT"))
                  .set(store::as::PODATEK0, Value("23"))
                  .set(store::as::CENA, Value(price))
                  .set(store::as::CENA2, Value(price * 1.23))
                  .set(store::as::CENA_PZ, Value(last));
    // Without a bar code the field is left alone, so the other tests' items do not touch it.
    if (*kod13) p.set(store::as::KOD13, Value(kod13));
    // A gtest ASSERT returns from the function it stands in, which is why the helpers using it
    // return void.
    ASSERT_TRUE(e.write().ok());
  }
  // Appends a line straight to the document's line table and leaves the table standing on it. The
  // kind's own fields come from d.kind, so the line agrees with the header. A quantity of 2 at 10
  // gives 20.00 net, 4.60 tax and 24.60 gross, the total several tests look for.
  void line(const char* indeks, double qty, double price) {
    rt::table::WorkArea& dd = area(store::kDdArea);
    ASSERT_TRUE(dd.appendBlank().ok());
    const double v = qty * price;
    ASSERT_TRUE(store::putFields(dd, {{"RD", Value(d.h.M_RD)},
                                      {"R_P", Value(d.kind.R_P)},
                                      {"S_Z", Value(d.kind.S_Z)},
                                      {"LP", Value(rt::strNum(dd.recno(), 3, 0))},
                                      {"MAG", Value("1")},
                                      {"INDEKS", Value(indeks)},
                                      {"NAZWA", Value(std::string("TOWAR ") + indeks)},
                                      {"JM", Value("SZT")},
                                      {"ILOSC", Value(qty)},
                                      {"CENA", Value(price)},
                                      {"NB", Value("N")},
                                      {"PODATEK0", Value("23")},
                                      {"WARTOSC", Value(v)},
                                      {"PODATEK", Value(v * 0.23)},
                                      {"BRUTTO", Value(v * 1.23)}})
                    .ok());
  }
  // Reads a file of the station's directory byte for byte: binary mode keeps the carriage returns
  // and the backspaces of the printout. A file that cannot be opened reads as an empty string, so
  // the find() checks fail instead of the test crashing.
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The cash-out counter as stored in the first record of the firm's table.
  double counter() {
    rt::table::WorkArea& f = area(store::kFirmaArea);
    (void)f.goTo(1);
    return store::get(f, store::firma::KW);
  }
  // Writes the counter through store::Edit. It sets the starting value and also plays the other
  // station that takes numbers in the middle of a test.
  void setCounter(double n) {
    store::Edit e(*s);
    e.record(area(store::kFirmaArea), 1).set(store::firma::KW, Value(n));
    ASSERT_TRUE(e.write().ok());
  }
};

TEST(CashOutVoucher, TheRemarksRecordTheVoucher) {
  // The voucher number starts after 19 characters: "FV 12/2014" has 10, so 9 blanks follow, and
  // "FA 99 ZA TOWAR" has 14, so 5 do. The result is padded to 50. Remarks that are empty or just
  // "KW-" give way to the text, while remarks already holding a voucher number come back
  // unchanged, without a second number or padding.
  struct Case {
    const char *remarks, *text;
    std::string want;
  } cases[] = {
      {"", "FV 12/2014", rt::padRight("FV 12/2014         KW-42", 50)},
      {"KW-", "FV 12/2014", rt::padRight("FV 12/2014         KW-42", 50)},
      {"FA 99 ZA TOWAR", "FA 99 ZA TOWAR", rt::padRight("FA 99 ZA TOWAR     KW-42", 50)},
      {"FV 1 KW-40", "FV 1 KW-40", "FV 1 KW-40"},
  };
  for (const Case& c : cases) EXPECT_EQ(voucherRemarks(c.remarks, c.text, 42), c.want) << c.remarks;
}

// The voucher prints to the printer, the counter takes its number, and a
// number another station took meanwhile is not lowered.
TEST(CashOutVoucher, PrintsWithTheNextNumberAndTheCounterTakesIt) {
  // 0 means nobody else touched the counter, which then goes from 41 to 42. With 50 another
  // station has moved it on while the printer prompt waits; the voucher still prints as 42 and the
  // counter stays at 50.
  for (double elsewhere : {0.0, 50.0}) {
    KeysStation st;
    shell::Session& s = *st.s;
    const std::string dev = (st.dir / "lp0").string();
    // The printer is an ordinary file in the station's directory, so the printout can be read back
    // afterwards.
    st.write("vat.ini", "[System]\r\nPrinterName=" + dev + "\r\nPrinterType=\r\n");
    st.setCounter(41);
    st.item("A", 10, 0);
    st.line("A", 2, 10);
    std::string box;
    // The screen is taken before Enter is handed over, while the box with the proposed number is
    // still open.
    st.term.pushAction([&] { box = st.term.screenText(); });
    st.term.pushKey(k::K_ENTER);  // the number proposed
    st.term.pushText("FV 12/2014");
    st.term.pushKey(k::K_ENTER);
    // Queued between the last field and the printer prompt, so the counter changes after 42 was
    // proposed and before the voucher stores its number.
    st.term.pushAction([&] {
      if (elsewhere > 0) st.setCounter(elsewhere);
    });
    st.term.pushKey('x');  // the printer is ready
    ASSERT_TRUE(cashOutVoucher(s, st.d)) << ::testing::PrintToString(st.messages.shown);
    EXPECT_NE(box.find("Nr :       42"), std::string::npos) << box;
    EXPECT_NE(box.find("Nr faktury lub WZ   :"), std::string::npos) << box;
    const std::string printed = st.read("lp0");
    // Polish letters are printed by overstriking: the base letter, a backspace, then the accent or
    // stroke.
    EXPECT_NE(printed.find("    Dowo\x08'd wypl\x08/aty KW Nr 42"), std::string::npos) << printed;
    // The amount is the gross total of the line: 2 x 10 = 20.00 and 23 % tax make 24.60.
    EXPECT_NE(printed.find("Faktura : " + rt::padRight("FV 12/2014", 65) + "      24.60"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(rt::padLeft("Razem ", 65) + "      24.60"), std::string::npos);
    EXPECT_NE(printed.find("sl\x08/ownie : " + SLOWNIE(24.6)), std::string::npos) << printed;
    EXPECT_EQ(st.counter(), elsewhere > 0 ? elsewhere : 42);
    // The header's remarks now carry the voucher number, in the form voucherRemarks gives.
    EXPECT_EQ(st.d.h.M_ODBIORCA, rt::padRight("FV 12/2014         KW-42", 50));
  }
}

// The difference is kept in the session apart from the lines: total stays 24.60 as the lines add
// up, and shown becomes 24.60 + 0.03 = 24.63.
TEST(LineKeys, PennyDifferencesAreShownOnTopOfTheTotal) {
  KeysStation st;
  shell::Session& s = *st.s;
  st.item("A", 10, 0);
  st.line("A", 2, 10);
  st.term.pushText("0.03");
  st.term.pushKey(k::K_ENTER);
  ASSERT_TRUE(pennyDifferences(s));
  EXPECT_EQ(double(s.vars()[shell::M_RESZTA]), 0.03);
  const rt::Result<Totals> t = JAKA_WARTOSC(s);
  ASSERT_TRUE(t.ok());
  EXPECT_DOUBLE_EQ(t->total, 24.6);
  EXPECT_DOUBLE_EQ(t->shown, 24.63);
}

TEST(LineKeys, ACopyForAnotherInstallationHoldsTheLines) {
  KeysStation st;
  shell::Session& s = *st.s;
  st.item("A", 10, 0);
  st.line("A", 2, 10);
  // Two lines go in, so the record count of the copy proves that it took the whole document and
  // not just the current line.
  st.line("A", 1, 11);
  rt::Result<std::string> name = copyForAnotherInstallation(s, st.d);
  ASSERT_TRUE(name.ok()) << name.status().message();
  // The file is named after the kind and the number, both without their padding: "PZ " and 7 give
  // PZ_7.
  EXPECT_EQ(*name, "KOPIA\\PZ_7.DBF");
  rt::table::WorkArea copy;
  ASSERT_TRUE(copy.open(s.path(*name)).ok());
  EXPECT_EQ(copy.lastRec(), 2u);
  // A kind another installation does not take is refused.
  KeysStation bo("KF ");
  EXPECT_FALSE(copyForAnotherInstallation(*bo.s, bo.d).ok());
}

TEST(LineKeys, ATemplateKeptForItsPartyIsTheOneItsInvoiceLoads) {
  // The WZOR_NEW.TXT marker is set for this test, which expects a template file per party.
  KeysStation st("FV ", {"WZOR_NEW.TXT"});
  shell::Session& s = *st.s;
  st.item("A", 10, 0);
  // The party code is padded to 8 characters as in the header; the template's file name drops the
  // blanks.
  st.d.h.M_ODB = "KLIENT  ";
  st.line("A", 3, 10);
  st.term.pushText("T");
  st.term.pushKey(k::K_ENTER);
  ASSERT_TRUE(saveTemplate(s, st.d));
  EXPECT_TRUE(std::filesystem::exists(s.path("WZOR\\KLIENT.DBF")));
  EXPECT_EQ(templateFor(s, "KLIENT  "), "WZOR\\KLIENT.DBF");
  // A party with no template of its own gets the common one.
  EXPECT_EQ(templateFor(s, "INNY    "), "WZOR.DBF");
  // The party's next invoice with the remarks "WZOR" loads it.
  rt::table::WorkArea& dd = st.area(store::kDdArea);
  // The line table is emptied first, so the line found after FILL_DD can only have come from the
  // template.
  ASSERT_TRUE(dd.zap().ok());
  Document next = st.d;
  // A number other than the template's document had shows that the loaded lines take the number of
  // the new invoice.
  next.h.M_NRD = formatNumber(8);
  next.h.M_ODBIORCA = "WZOR";
  st.term.pushKey(k::K_ENTER);  // "Wczytac wzor faktury ?" T
  ASSERT_TRUE(FILL_DD(s, next));
  ASSERT_TRUE(dd.goTop().ok());
  ASSERT_FALSE(dd.eof());
  // The quantity 3 was typed into the line the template was saved from.
  EXPECT_EQ(rt::table::number(dd, "ILOSC"), 3);
  EXPECT_EQ(rt::table::text(dd, "NRD"), formatNumber(8));
}

TEST(LineKeys, ThePriceCheckReadsBarCodesUntilEsc) {
  KeysStation st("FV ", {"KOD13.TXT"});
  shell::Session& s = *st.s;
  // The KOD13.TXT marker has to switch bar codes on, otherwise the rest of the test would prove
  // nothing.
  ASSERT_TRUE(s.vars()[shell::JEST_KOD13]);
  st.item("A", 10, 0, "5901234123457");
  std::vector<std::string> rows;
  st.term.pushText("5901234123457");
  st.term.pushKey(k::K_ENTER);
  // Each result is read from row 24 before the next code is typed, since the next answer is read
  // from the same row.
  st.term.pushAction([&] { rows.push_back(st.term.text(24, 0, 80)); });
  // A code not in the register is reported and the loop goes on; it takes Esc to end it.
  st.term.pushText("123456");
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] { rows.push_back(st.term.text(24, 0, 80)); });
  st.term.pushKey(k::K_ESC);
  priceCheck(s);
  ASSERT_EQ(rows.size(), 2u);
  // The price shown is the gross one, 10 x 1.23 = 12.30. Searching with rfind from position 0
  // checks that the row begins with the text.
  EXPECT_EQ(rows[0].rfind("KOD:5901234123457  TOWAR A          12.30 / SZT", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("KOD:123456  nie znalazlem", 0), 0u) << rows[1];
}

TEST(LineKeys, ThePriceRiseReportListsTheLinesAboveTheLastPurchasePrice) {
  KeysStation st("PZ ", {"XML.TXT"});
  shell::Session& s = *st.s;
  // Both items sell at 15; A was last bought at 10 and B at 12. Now A comes in at 11, which is a
  // rise, and B at 12, which is none and must stay off the report.
  st.item("A", 15, 10);
  st.item("B", 15, 12);
  st.line("A", 2, 11);  // above 10.00
  st.line("B", 1, 12);  // as before
  std::string report;
  // The report is read while it is on the screen, and the Esc queued next closes it.
  st.term.pushAction([&] { report = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  ASSERT_TRUE(priceRiseReport(s, st.d));
  EXPECT_NE(report.find("RAPORT WZROSTU CEN ZAKUPU PZ -       7"), std::string::npos) << report;
  EXPECT_NE(report.find("TOWAR A"), std::string::npos) << report;
  EXPECT_EQ(report.find("TOWAR B"), std::string::npos) << report;
  // The view file's path is made relative because read() looks under the station's directory.
  const std::string file = st.read(std::filesystem::relative(s.path(print::viewFile(s)), st.dir));
  // 10.00 is the last purchase price, and the mark-up is counted from the new one: (15 - 11) / 11
  // = 36.36 %.
  EXPECT_NE(file.find("   10.00   36.36%"), std::string::npos) << file;
  rt::table::WorkArea& dd = st.area(store::kDdArea);
  ASSERT_TRUE(dd.goTop().ok());
  // The line keeps the same mark-up rounded to one decimal, 36.4.
  EXPECT_DOUBLE_EQ(rt::table::number(dd, "UPUST0"), 36.4) << "the mark-up kept on the line";
}

// Alt-F4: a provisional code replaced. An item that never moved is
// renamed; one that moved stays and a new record is made from the line; a
// code in the register takes the line over and the unmoved old item goes.
TEST(LineKeys, APurchaseLineTakesANewItemCode) {
  // old_stays and new_exists say which of the two codes must be found in the register afterwards.
  struct Case {
    const char* what;
    double old_stock;
    bool target_exists;
    bool old_stays, new_exists;
  } cases[] = {
      {"renamed", 0, false, false, true},
      {"moved: a new record", 5, false, true, true},
      {"joined to an item in the register", 0, true, false, true},
  };
  for (const Case& c : cases) {
    KeysStation st;
    shell::Session& s = *st.s;
    st.item("12:30:15", 10, 0);
    // Giving the old item a stock of 5 is enough to make it count as moved.
    if (c.old_stock) {
      rt::table::WorkArea& a = st.area(store::kAsArea);
      ASSERT_TRUE(a.setOrder(1).ok());
      // The first order of the register is keyed by the warehouse followed by the code padded to 8
      // characters.
      ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("12:30:15", 8))).ok());
      ASSERT_TRUE(a.found());
      store::Edit e(s);
      e.record(a, a.recno()).set(store::as::ILOSC, Value(c.old_stock));
      ASSERT_TRUE(e.write().ok());
    }
    if (c.target_exists) st.item("NOWY", 9, 0);
    st.line("12:30:15", 4, 7.5);
    st.term.pushText("NOWY");
    st.term.pushKey(k::K_ENTER);
    // Joining an existing item asks for consent first, so this case needs one more answer than the
    // others.
    if (c.target_exists) {
      st.term.pushText("T");
      st.term.pushKey(k::K_ENTER);
    }
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    // recodeLine works on the line the table stands on, so the table must be placed first.
    ASSERT_TRUE(dd.goTop().ok());
    ASSERT_TRUE(recodeLine(s, st.d, 12)) << c.what;
    EXPECT_EQ(rt::trimAll(rt::table::text(dd, "INDEKS")), "NOWY") << c.what;
    rt::table::WorkArea& a = st.area(store::kAsArea);
    (void)a.setOrder(1);
    (void)a.seek(Value(std::string("1") + rt::padRight("12:30:15", 8)));
    EXPECT_EQ(a.found(), c.old_stays) << c.what;
    (void)a.seek(Value(std::string("1") + rt::padRight("NOWY", 8)));
    // An ASSERT, because the checks below read the record this search stands on.
    ASSERT_EQ(a.found(), c.new_exists) << c.what;
    if (!c.target_exists) {
      // Whether renamed or new, the item takes its price and last purchase price from the line,
      // 7.5 and not the register's 10, and its name from the line as well.
      EXPECT_EQ(store::get(a, store::as::CENA0), 7.5) << c.what;
      EXPECT_EQ(store::get(a, store::as::CENA_PZ), 7.5) << c.what;
      EXPECT_EQ(rt::trimAll(store::get(a, store::as::NAZWA)), "TOWAR 12:30:15") << c.what;
    } else {
      EXPECT_EQ(store::get(a, store::as::CENA), 9) << "the register's item as it was";
    }
  }
}

// Alt-F6 in correction: the kind and number changed in every line, or
// refused with the system's words.
TEST(LineKeys, ACorrectedWarehouseDocumentChangesItsKindAndNumber) {
  // The emergency password is taken from the environment, so the test sets its own and removes it
  // at the end.
  setenv("SKLAD_EMERGENCY_PASSWORD", "AWARIA", 1);
  struct Case {
    const char* typed;
    std::string told;
    bool changed;
  } cases[] = {
      {"QQ", "QQ  brak w parametrach dowodow", false},
      {"FV", "FV  nie jest dowodem magazynowym", false},
      {"WZ", "", true},
  };
  for (const Case& c : cases) {
    KeysStation st("MM ");
    shell::Session& s = *st.s;
    // Twenty rights are granted at once, so the check of rights cannot be what refuses a case.
    s.vars().set(shell::M_PRAWA, Value(std::string(20, 'T')));
    st.d.mode = Mode::kCorrect;
    st.item("A", 10, 0);
    st.line("A", 1, 10);
    st.term.pushText("AWARIA");
    st.term.pushKey(k::K_ENTER);
    // The password is asked before the kind. A refused kind ends the dialogue there, so the number
    // and the final consent are queued for the accepted case alone.
    st.term.pushText(c.typed);
    st.term.pushKey(k::K_ENTER);
    std::string proposed;
    if (c.changed) {
      st.term.pushAction([&] { proposed = st.term.screenText(); });
      st.term.pushKey(k::K_ENTER);  // the number proposed
      st.term.pushText("T");
      st.term.pushKey(k::K_ENTER);
    }
    EXPECT_EQ(changeKindAndNumber(s, st.d), c.changed) << c.typed;
    // The messages show the code padded to three characters, hence the two blanks after "QQ" and
    // "FV".
    if (!c.told.empty()) {
      EXPECT_TRUE(st.told(c.told)) << ::testing::PrintToString(st.messages.shown);
    }
    if (!c.changed) continue;
    const Kind wz = *findKind(s, "WZ ");
    // The counter is read after the change. It was raised to the number taken, so it must equal
    // the number the box had proposed and the one now in the line.
    const rt::Result<double> counter = counterValue(s, kindCounter(s, wz));
    ASSERT_TRUE(counter.ok());
    EXPECT_NE(proposed.find("Nrd nowy: " + formatNumber(*counter)), std::string::npos) << proposed;
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    ASSERT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::text(dd, "RD"), "WZ ");
    EXPECT_EQ(rt::table::text(dd, "NRD"), formatNumber(*counter));
    // The fields that depend on the kind change along with its code.
    EXPECT_EQ(rt::table::text(dd, "R_P"), "R");
    EXPECT_EQ(st.d.h.M_RD, "WZ ");
  }
  unsetenv("SKLAD_EMERGENCY_PASSWORD");
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Alt-F6 on a cash sale: the KP voucher for the total, its number from the
// KP counter, which takes it.
TEST(CashInVoucher, PrintsForTheTotalAndTheCounterTakesIt) {
  // The document keeps the number 7 given by KeysStation, and the total of 24.60 comes from its
  // single line.
  KeysStation st("FV ");
  shell::Session& s = *st.s;
  const std::string dev = (st.dir / "lp0").string();
  st.write("vat.ini", "[System]\r\nPrinterName=" + dev + "\r\nPrinterType=\r\n");
  {
    store::Edit e(s);
    // The counter starts at 7, so the voucher must propose 8, print it and leave 8 behind.
    e.record(st.area(store::kFirmaArea), 1).set(store::firma::KP, Value(7.0));
    ASSERT_TRUE(e.write().ok());
  }
  st.item("A", 10, 0);
  st.line("A", 2, 10);
  std::string box;
  st.term.pushAction([&] { box = st.term.screenText(); });
  st.term.pushKey(k::K_ENTER);  // the number proposed
  st.term.pushKey('x');         // the printer is ready
  ASSERT_TRUE(cashInVoucher(s, st.d)) << ::testing::PrintToString(st.messages.shown);
  EXPECT_NE(box.find("Nr :        8"), std::string::npos) << box;
  const std::string printed = st.read("lp0");
  EXPECT_NE(printed.find("    Dowo\x08'd wpl\x08/aty KP Nr 8"), std::string::npos) << printed;
  // A sale document is named on the voucher by its own kind and number, here FV-7, so no prompt
  // for a document text is answered.
  EXPECT_NE(printed.find("Dowod   : " + rt::padRight("FV-" + rt::trimAll(st.d.h.M_NRD), 65) +
                         "      24.60"),
            std::string::npos)
      << printed;
  rt::table::WorkArea& f = st.area(store::kFirmaArea);
  ASSERT_TRUE(f.goTo(1).ok());
  EXPECT_EQ(store::get(f, store::firma::KP), 8);
}

}  // namespace
}  // namespace documents
