/*
 * Drives the printer menu, its operations and the related receipt routines against a simulated
 * printer on a pseudo-terminal. Tests with dialogs queue their keys before the call, because the
 * call itself reads them from the headless terminal and returns only when the dialogs are done.
 * Results are then read from the simulator's frames, journal and receipts, from the messages
 * shown, or from the session's variables and tables. Frames arrive on their own time, so they are
 * collected only after the line has gone quiet.
 */
#include "fiscal/menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fiscal/driver.h"
#include "fiscal/fiscal_testing.h"
#include "fiscal/frames.h"
#include "fiscal/ports.h"
#include "fiscal/receipt.h"
#include "fiscal/receipt_file.h"
#include "fiscal/routines.h"
#include "fiscal/simulator.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/byname.h"
#include "shell/base/hooks.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/views.h"

namespace fiscal {
namespace {

// A station with the simulator on serial port 1 and a fiscal printer configured. The simulator has
// to exist before serialOn, which needs its device name, and registerFiscal must have run before a
// test can call DF_300 by name. As a member, the simulator is destroyed before the base station.
struct Desk : testing::Station {
  Desk() {
    sim = sim::Simulator::onPty().value();
    serialOn(1, sim->device());
    shell::Vars& v = s().vars();
    v.set(shell::M_DRUKARKA, std::string("COM1"));
    v.set(shell::JEST_DF_300, true);
    v.set(shell::M_NR, std::string("7"));
    registerFiscal(s().routines());
  }
  // Polls every 30 ms and returns once the frame count has stayed the same three times running, so
  // even a test that expects no frame waits about 90 ms. ESC frames come back as their whole body,
  // others as the command word alone, without parameters.
  std::vector<std::string> bodies() {
    size_t seen = 0;
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const size_t now = sim->frames().size();
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
    }
    std::vector<std::string> out;
    for (const Frame& f : sim->frames())
      out.push_back(f.kind == Frame::Kind::kEscP ? f.body : f.word);
    return out;
  }
  // Looks for an exact body among the frames collected so far, not just the latest, and pays the
  // quiet wait on each call.
  bool sent(std::string_view body) {
    for (const std::string& b : bodies())
      if (b == body) return true;
    return false;
  }
  std::unique_ptr<sim::Simulator> sim;
};

TEST(Menu, TheDailyReportFromTheMenuReachesThePrinterAndItsJournal) {
  Desk desk;
  rt::term::HeadlessTerminal& t = desk.st.term;
  // From item 8 up to item 6, Enter, confirm, then leave.
  t.pushKeys({rt::term::K_UP, rt::term::K_UP, rt::term::K_ENTER});
  // The action runs when the queue reaches it, after the Enter on item 6 and before the 'T' that
  // answers the question.
  t.pushAction([&] { EXPECT_TRUE(t.contains("Raport fiskalny dobowy")); });
  t.pushKeys({'T', rt::term::K_ESC});
  auto done = shell::callByName(desk.s(), "DF_300");
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(done->logic());
  EXPECT_TRUE(desk.sent("0#r"));
  // The frame proves only that the command was sent; the journal entry shows that the printer
  // carried it out.
  EXPECT_NE(desk.sim->journal().find("RAPORT DOBOWY nr 1"), std::string::npos);
  EXPECT_EQ(COMHANDLE(desk.s(), 1), 0) << "leaving the menu closes the port";
}

// Item 8: the computer's clock, twice the question and the clock password,
// then the printer's clock, and the cash register's number, which cannot be
// left blank or with Esc.
TEST(Menu, TheClockItemSetsThePrinterClockAndTheRegisterNumber) {
  // The second pass answers 'N' to the first question, so neither the second question nor the
  // password prompt appears and no keys are queued for them.
  for (bool agree : {true, false}) {
    Desk desk;
    rt::term::HeadlessTerminal& t = desk.st.term;
    // Stands in for setting the computer's clock: it reports success and changes nothing, so the
    // test leaves the machine's time alone.
    shell::hooks(desk.s()).setClock = [](shell::Session&, std::time_t) { return rt::Status::Ok(); };
    desk.s().vars().set(shell::M_NR_KASY, std::string(" "));
    std::string box;
    t.pushKey(rt::term::K_ENTER);                        // item 8, where the menu opens
    t.pushKeys({rt::term::K_ENTER, rt::term::K_ENTER});  // the computer's date and time
    t.pushKey(agree ? 'T' : 'N');
    if (agree) t.pushKey('T');
    if (agree) t.pushText("KLON\r");
    // Captures the screen while the register number is being asked for, as DF_300 restores the old
    // screen on its way out.
    t.pushAction([&] { box = t.screenText(); });
    t.pushKeys({rt::term::K_ESC, rt::term::K_ENTER});  // neither leaves the field
    t.pushKeys({'b', rt::term::K_ENTER});
    t.pushKey(rt::term::K_ESC);
    auto done = shell::callByName(desk.s(), "DF_300");
    ASSERT_TRUE(done.has_value());
    EXPECT_NE(box.find("Nr kasy fiskalnej:"), std::string::npos) << box;
    EXPECT_NE(box.find("Data: " + desk.s().today().dtoc() + ", godz. " +
                       desk.s().clock().time().substr(0, 5)),
              std::string::npos)
        << box;
    // Typed as a small letter; the field's "!" picture makes it a capital.
    EXPECT_EQ(std::string(desk.s().vars()[shell::M_NR_KASY]), "B");
    bool clock = false;
    // The frame begins with the date and time, so only its ending is compared.
    for (const std::string& b : desk.bodies()) clock |= b.ends_with("$c");
    EXPECT_EQ(clock, agree) << "the printer's clock set only when agreed twice";
  }
}

TEST(Menu, WithoutAPrinterTheMenuDoesNothing) {
  Desk desk;
  // DF_300 tests this before it touches the port, hence false and not a single frame.
  desk.s().vars().set(shell::JEST_DF_300, false);
  EXPECT_FALSE(DF_300(desk.s()));
  EXPECT_TRUE(desk.bodies().empty());
}

TEST(Menu, OperationsTheSilentPrinterDidNotTakeAreToldNotDone) {
  Desk desk;
  EXPECT_TRUE(WPLATA_DO_KASY(desk.s(), 150));
  EXPECT_TRUE(desk.sent("0#i150.00/"));
  EXPECT_NE(desk.sim->journal().find("WPLATA 150.00"), std::string::npos);
  // From here the printer receives frames but gives no answer, so the operations must return false
  // although their frames arrive.
  desk.sim->setMode(sim::Mode::kSilent);
  EXPECT_FALSE(RAP_DOBOWY(desk.s()));
  EXPECT_TRUE(desk.said("Drukarka fiskalna nie odpowiada: raport dobowy"));
  EXPECT_FALSE(SET_ZEGAR(desk.s()));
  EXPECT_TRUE(desk.said("Zegar ustawiaj na poczatku pracy"));
  // The frame still went out, with the station's clock of 17 March 2014, 09:05; the failure lies
  // in the missing answer.
  EXPECT_TRUE(desk.sent("14;03;17;09;05;0$c"));
}

TEST(Menu, TheHeaderIsKeptAndSentOnlyOutsideFiscalMode) {
  Desk desk;
  // The simulator starts in fiscal mode, so the first call must be refused before the form opens
  // and needs no keys.
  EXPECT_FALSE(NAGLOWEK(desk.s()));
  EXPECT_TRUE(desk.said("Drukarka jest w trybie fiskalnym"));

  desk.sim->with([](sim::Printer& p) { p.setFiscal(false); });
  rt::term::HeadlessTerminal& t = desk.st.term;
  t.pushText("SKLEP");
  // Page Down ends the form without Esc, so the edited lines are stored and sent.
  t.pushKeys({rt::term::K_PGDN});
  ASSERT_TRUE(NAGLOWEK(desk.s())) << (desk.messages.shown.empty() ? ""
                                                                  : desk.messages.shown.back());
  ASSERT_TRUE(desk.s().fs().exists(desk.s().path("dbf300.dbf")));
  bool header = false;
  // Other frames follow the header, such as the short one with the register number, so the right
  // one is picked by its prefix.
  for (const std::string& b : desk.bodies())
    if (b.starts_with("0$f")) {
      header = true;
      EXPECT_TRUE(b.starts_with("0$fSKLEP")) << b;
      EXPECT_EQ(b.find('\x1b'), std::string::npos);
      EXPECT_NE(b.find("\x0e"), std::string::npos) << "the emphasis of the default lines stays";
      EXPECT_EQ(b.back(), '\xff');
    }
  EXPECT_TRUE(header);

  // A line that would end the frame or start a command loses those bytes.
  ASSERT_TRUE(sendHeaderLines(desk.s(), {"A\x1b\\\x1bP0#r",
                                         "\x0e"
                                         "B\x14\r",
                                         "", "", ""}));
  // Both escape bytes of the first line and the carriage return inside the second are gone, while
  // the emphasis bytes stay. Each line then gets its own \r: one after the first, one after the
  // second and three for the empty lines, with \xff closing the frame.
  EXPECT_TRUE(
      desk.sent(std::string("0$fA\\P0#r\r\x0e"
                            "B\x14\r\r\r\r\xff")));
  // The report command inside the text stayed text and did not arrive as a frame of its own.
  EXPECT_FALSE(desk.sent("0#r"));
}

TEST(Menu, PtuLettersAndCodes) {
  Desk desk;
  struct Case {
    const char* rate;
    char esc, posnet;
  };
  // ZW and NP share one answer, and both "99" and an empty rate get the same as "23". The
  // printer's name decides which of the two columns applies.
  const Case cases[] = {{"23", 'A', '0'}, {" 8", 'B', '1'}, {" 0", 'C', '2'}, {" 5", 'D', '3'},
                        {"ZW", 'Z', '6'}, {"NP", 'Z', '6'}, {"99", 'A', '0'}, {"", 'A', '0'}};
  for (const Case& c : cases) {
    desk.s().vars().set(shell::J_DF_NAZWA, std::string("DF-300  "));
    EXPECT_EQ(FUN_PTU(desk.s(), c.rate), c.esc) << c.rate;
    desk.s().vars().set(shell::J_DF_NAZWA, std::string("POSNET  "));
    EXPECT_EQ(FUN_PTU(desk.s(), c.rate), c.posnet) << c.rate;
  }
  struct Norm {
    const char* in;
    const char* out;
  };
  // Covers the three spellings of zero, a digit in the wrong place, a leading zero and a code that
  // must pass unchanged.
  const Norm norms[] = {{"00", " 0"}, {"  ", " 0"}, {"0 ", " 0"},
                        {"8 ", " 8"}, {"07", " 7"}, {"23", "23"}};
  for (const Norm& n : norms) EXPECT_EQ(normalisePtu(n.in), n.out);
}

TEST(Menu, DrawerAndDisplayOnlyOnAPrinterOfAComPort) {
  struct Case {
    const char* printer;
    const char* setting;
    int n;
    const char* text;
    std::vector<std::string> want;
  };
  // The whole list is compared, so order counts and an extra frame fails the case. The last two
  // must send nothing: one because of the printer's name, the other because the setting names no
  // COM port.
  const Case cases[] = {
      {"DF-300  ", "COM1", 1, "", {"4$d", "1$d"}},
      {"DF-300  ", "COM1", 3, "SUMA 24.60", {"4$d", "3$d\x0cSUMA 24.60"}},
      {"POSNET  ", "COM1", 1, "", {"opendrwr"}},
      {"DF-PASON", "COM1", 1, "", {}},
      {"DF-300  ", "EPSON", 1, "", {}},
  };
  for (const Case& c : cases) {
    // A new station for each case, so frames of the previous one cannot be counted.
    Desk desk;
    desk.s().vars().set(shell::J_DF_NAZWA, std::string(c.printer));
    desk.s().vars().set(shell::M_DRUKARKA, std::string(c.setting));
    WYSWIETL(desk.s(), c.n, c.text);
    EXPECT_EQ(desk.bodies(), c.want) << c.printer << " " << c.setting;
  }
}

TEST(Menu, TheStatusQueryReadsOneByteOrNothing) {
  struct Case {
    sim::Mode mode;
    bool fiscal;
    const char* bits;
  };
  // Fiscal mode shows in the fifth character alone. A silent printer and one that sends garbage
  // both read as all zeros, so neither can pass for an accepting one.
  const Case cases[] = {{sim::Mode::kNormal, true, "01101100"},
                        {sim::Mode::kNormal, false, "01100100"},
                        {sim::Mode::kSilent, true, "00000000"},
                        {sim::Mode::kGarbage, true, "00000000"}};
  for (const Case& c : cases) {
    Desk desk;
    desk.sim->with([&](sim::Printer& p) {
      p.setMode(c.mode);
      p.setFiscal(c.fiscal);
    });
    // DF_ENQ is called directly here, so the port has to be opened first.
    ASSERT_TRUE(RS_INIT(desk.s(), true));
    EXPECT_EQ(DF_ENQ(desk.s()), c.bits);
  }
}

TEST(CashReceipt, ADescriptionWithASlashIsOneLineAndConfirmed) {
  Desk desk;
  const FiscalOutcome out = KP_DO_DF(desk.s(), "ZA FV 12/2024", "23", 123.00);
  EXPECT_TRUE(out.fiscal()) << out.reason;
  const auto receipts = desk.sim->receipts();
  ASSERT_EQ(receipts.size(), 1u);
  ASSERT_EQ(receipts[0].lines.size(), 1u);
  // The slash of the description arrives as an x, and the rate stands at the end of the same name,
  // so the text stays one receipt line.
  EXPECT_EQ(receipts[0].lines[0].name, "ZA FV 12x2024x23");
  EXPECT_DOUBLE_EQ(receipts[0].total, 123.00);
}

TEST(ReceiptFile, TheFileForTheOutsideProgramAndItsSafeName) {
  Desk desk;
  shell::Vars& v = desk.s().vars();
  v.set(shell::M_RD, std::string("SD "));
  v.set(shell::M_NRD, std::string("  ../..1"));
  v.set(shell::M_NR, std::string("7/"));
  v.set(shell::M_WPLACA, 50.0);
  ReceiptLine l;
  l.NAZWA = rt::pl("ŻÓŁĆ\tX");
  l.MAG = "1";
  l.INDEKS = "ZOLC";
  l.ILOSC = 2;
  l.CENA = 12.30;
  l.PODATEK0 = "23";
  // A line with no quantity must leave the total alone: 2 x 12.30 = 24.60, as the footer is
  // checked to say.
  ReceiptLine none = l;
  none.ILOSC = 0;
  // Blanks, dots and slashes are dropped from the parts, "  ../..1" leaving "1" and "7/" leaving
  // "7", so the name cannot point outside its folder.
  EXPECT_EQ(receiptFileName(desk.s()), "DF_TXT\\SD_1.7");
  ASSERT_TRUE(writeReceiptFile(desk.s(), {l, none}));
  const std::string text = store::testing::slurp(desk.dir.file("df_txt/sd_1.7"));
  // The document number keeps its dots and slash inside the file, unlike in the file name. The tab
  // in the goods' name is dropped, since tabs separate the columns.
  const std::string want_line =
      "17.03.2014\tSD \t  ../..1\t   1\t        \t1\tZOLC\t\xAF\xD3\xA3\xC6X\t";
  EXPECT_EQ(text.substr(0, want_line.size()), want_line) << text;
  EXPECT_NE(text.find("\r\n*         24.60\t         50.00\r\n"), std::string::npos) << text;
}

TEST(SdFisk, OneLineOfTheDayTakesTheGroszOfTheRate) {
  Desk desk;
  shell::Session& s = desk.s();
  s.vars().set(shell::HH, std::string("24\\03"));
  ASSERT_TRUE(store::createTable(s, "dow"));
  rt::table::WorkArea& dow = s.areas().area(store::kDowArea);
  ASSERT_TRUE(dow.open(s.path(store::tablePath(s, "dow"))).ok());
  struct Row {
    const char* rd;
    double wartosc, podatek;
  };
  // 123.01 gross at 23 % holds 23.00 VAT; stored 22.99 over two lines.
  const Row rows[] = {{"SD ", 100.00, 18.69}, {"SD ", 23.01, 4.30}, {"FV ", 50.00, 9.35}};
  for (const Row& r : rows) {
    ASSERT_TRUE(dow.appendBlank().ok());
    ASSERT_TRUE(dow.put("R_P", rt::Value("R")).ok());
    ASSERT_TRUE(dow.put("S_Z", rt::Value("S")).ok());
    ASSERT_TRUE(dow.put("RD", rt::Value(r.rd)).ok());
    ASSERT_TRUE(dow.put("NB", rt::Value("B")).ok());
    ASSERT_TRUE(dow.put("DATA", rt::Value(rt::Date::fromYmd(2024, 3, 5))).ok());
    ASSERT_TRUE(dow.put("PODATEK0", rt::Value("23")).ok());
    ASSERT_TRUE(dow.put("WARTOSC", rt::Value(r.wartosc)).ok());
    ASSERT_TRUE(dow.put("PODATEK", rt::Value(r.podatek)).ok());
    ASSERT_TRUE(dow.commit().ok());
  }
  ASSERT_TRUE(SD_FISK(s));
  // The missing 0.01 goes to one SD line only, 18.69 becoming 18.70, while 4.30 stays. The FV line
  // already agrees with its rate: 50.00 x 23 / 123 = 9.35.
  const double want[] = {18.70, 4.30, 9.35};
  for (uint32_t i = 0; i < 3; ++i) {
    // Record numbers start at 1, the index of the expected values at 0.
    ASSERT_TRUE(dow.goTo(i + 1).ok());
    EXPECT_NEAR(store::get(dow, store::dow::PODATEK), want[i], 1e-9) << i;
  }
  ASSERT_TRUE(SD_FISK(s));  // nothing more to mend
  ASSERT_TRUE(dow.goTo(1).ok());
  EXPECT_NEAR(store::get(dow, store::dow::PODATEK), 18.70, 1e-9);
}

}  // namespace
}  // namespace fiscal
