#include "fiscal/receipt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fiscal/driver.h"
#include "fiscal/fiscal_testing.h"
#include "fiscal/frame_text.h"
#include "fiscal/frames.h"
#include "fiscal/ports.h"
#include "fiscal/simulator.h"
#include "rt/text/codepage.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/init_dbf.h"
#include "store/names.h"

namespace fiscal {
namespace {

using Result = FiscalOutcome::Result;

// A station whose fiscal printer on COM1 is the simulator, on a
// pseudo-terminal or behind the TCP proxy of 127.0.0.1.
struct Shop : testing::Station {
  explicit Shop(bool tcp = false) {
    sim = std::move(tcp ? sim::Simulator::onTcp(0) : sim::Simulator::onPty()).value();
    if (tcp)
      vat("SerProxy=YES\r\nCom1IpAddr=CLIENT\r\nCom1IpPort=" + std::to_string(sim->tcpPort()));
    else
      serialOn(1, sim->device());
    shell::Vars& v = s().vars();
    v.set(shell::J_DF_NAZWA, std::string("DF-300  "));
    v.set(shell::M_DRUKARKA, std::string("COM1"));
    v.set(shell::JEST_DF_300, true);
    v.set(shell::DF_COM, 1);
    v.set(shell::HH, std::string("24\\03"));
    v.set(shell::M_RD, std::string("SD "));
    v.set(shell::M_NRD, std::string("      12"));
    v.set(shell::M_NR, std::string("7"));
    v.set(shell::M_NAZWISKO, std::string("KOWALSKI JAN"));
    v.set(shell::M_SPZ, std::string("G"));
    v.set(shell::M_NB, std::string("B"));
  }
  // The frames the printer took, as their bodies ("0#n", "trinit" ...).
  std::vector<std::string> bodies() {
    // The simulator reads in a thread of its own: wait until the line is quiet.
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
  std::unique_ptr<sim::Simulator> sim;
};

ReceiptLine item(std::string name, double qty, double price, std::string rate = "23") {
  ReceiptLine l;
  l.NAZWA = rt::pl(name);
  l.ILOSC = qty;
  l.CENA = price;
  l.BRUTTO = qty * price;
  l.PODATEK0 = rate;
  l.MAG = "1";
  l.INDEKS = "X1";
  return l;
}

const std::vector<ReceiptLine> kSale = {item("MLEKO", 2, 12.30), item("Żółć/kg", 1, 4.20, " 5")};
const std::string kMleko =
    "1$l" + receiptName("MLEKO", 'A', {}) + "\r          2\rA/     12.30/24.60/";
const std::string kZolc =
    "2$l" + receiptName("ZOLCx", 'D', {}) + "\r          1\rD/      4.20/4.20/";

TEST(Receipt, AWholeReceiptOnAPseudoTerminalIsConfirmedByTheStatus) {
  Shop shop;
  const FiscalOutcome out = printReceipts(shop.s(), kSale);
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  EXPECT_TRUE(out.fiscal());
  const std::vector<std::string> want = {
      "1#e", "0;1$hKASA: 1 SD       12-1  KOWALSKI JAN\r", kMleko, kZolc,
      "2#e", "1;0;0$e1 7\r     28.80/     28.80/",         "0#n",  "0#e",
  };
  EXPECT_EQ(shop.bodies(), want);
  const auto receipts = shop.sim->receipts();
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_DOUBLE_EQ(receipts[0].total, 28.80);
  EXPECT_DOUBLE_EQ(receipts[0].gross.at('D'), 4.20);
}

TEST(Receipt, NoAnswerGarbageOrRefusalIsNeverConfirmed) {
  struct Case {
    sim::Mode mode;
    const char* says;
  };
  const Case cases[] = {
      {sim::Mode::kSilent, "Drukarka fiskalna nie odpowiada - paragon niepotwierdzony"},
      {sim::Mode::kGarbage, "Niezrozumiala odpowiedz drukarki fiskalnej - paragon niepotwierdzony"},
      {sim::Mode::kRefuse, "Drukarka fiskalna nie przyjela paragonu"},
  };
  for (const Case& c : cases) {
    Shop shop;
    shop.sim->setMode(c.mode);
    const auto t = std::chrono::steady_clock::now();
    const FiscalOutcome out = printReceipts(shop.s(), kSale);
    EXPECT_EQ(out.result, Result::kNotConfirmed) << c.says;
    EXPECT_FALSE(out.fiscal());
    EXPECT_EQ(out.reason, c.says);
    EXPECT_TRUE(shop.said(c.says));
    if (c.mode == sim::Mode::kSilent) {
      EXPECT_GE(std::chrono::steady_clock::now() - t, std::chrono::milliseconds(990));
    }
    EXPECT_TRUE(shop.sim->receipts().empty() || c.mode != sim::Mode::kRefuse);
  }
}

TEST(Receipt, TheSameReceiptOverTheProxyAndAProxyThatIsNotThere) {
  Shop shop(true);
  const FiscalOutcome out = printReceipts(shop.s(), kSale);
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  EXPECT_EQ(shop.bodies().size(), 8u);
  EXPECT_EQ(shop.bodies()[2], kMleko);
  ASSERT_EQ(shop.sim->receipts().size(), 1u);

  // A proxy that stays silent: no status, no confirmation, no exit.
  shop.sim->setMode(sim::Mode::kSilent);
  const FiscalOutcome silent = printReceipts(shop.s(), kSale);
  EXPECT_EQ(silent.result, Result::kNotConfirmed);
  EXPECT_TRUE(shop.said("Drukarka fiskalna nie odpowiada - paragon niepotwierdzony"));

  const int port = shop.sim->tcpPort();
  shop.sim.reset();  // nobody listens there now
  ASSERT_TRUE(COM_CLOSE(shop.s(), 1));
  shop.vat("SerProxy=YES\r\nCom1IpAddr=CLIENT\r\nCom1IpPort=" + std::to_string(port));
  const FiscalOutcome refused = printReceipts(shop.s(), kSale);
  EXPECT_EQ(refused.result, Result::kNotConfirmed);
  EXPECT_TRUE(shop.said("Can't connect with 127.0.0.1: "));
  EXPECT_TRUE(shop.said("2. Wlacz fiskalna COM INIT"));
}

TEST(Receipt, APosnetPrinterGetsItsOwnFrames) {
  Shop shop;
  shop.s().vars().set(shell::J_DF_NAZWA, std::string("POSNET  "));
  shop.s().vars().set(shell::M_WPLACA, 30.0);
  const FiscalOutcome out = printReceipts(shop.s(), {item("MLEKO", 2, 12.30)});
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  const std::vector<std::string> want = {"1#e",       "trinit", "trline", "2#e", "trpayment",
                                         "trpayment", "trend",  "0#n",    "0#e"};
  EXPECT_EQ(shop.bodies(), want);
  EXPECT_EQ(shop.sim->frames()[2].raw, posnet::line("MLEKO", '0', 12.30, 2));
  ASSERT_EQ(shop.sim->receipts().size(), 1u);
  EXPECT_DOUBLE_EQ(shop.sim->receipts()[0].paid, 30);
}

TEST(Receipt, SumsThatAreNotPositiveAreCancelledOnThePrinter) {
  Shop shop;
  const FiscalOutcome out = printReceipts(shop.s(), {item("MLEKO", -2, 12.30)});
  EXPECT_EQ(out.result, Result::kCancelled);
  EXPECT_FALSE(out.fiscal());
  EXPECT_TRUE(shop.said("Anulowano paragon  / Suma /"));
  EXPECT_TRUE(shop.said("Jest problem !"));
  const auto b = shop.bodies();
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(b[b.size() - 2], "0$e");
  EXPECT_TRUE(shop.sim->receipts().empty());
}

TEST(Receipt, ReturnsInsideASaleGoAsLinesZeroAfterThePositiveOnes) {
  Shop shop;
  const FiscalOutcome out =
      printReceipts(shop.s(), {item("ZWROT", -1, 4.20), item("MLEKO", 2, 12.30)});
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  const auto b = shop.bodies();
  ASSERT_GE(b.size(), 6u);
  EXPECT_EQ(b[2], kMleko);
  EXPECT_EQ(b[3], "0$l" + receiptName("ZWROT", 'A', {}) + "\r          1\rA/      4.20/4.20/");
  EXPECT_EQ(b[5], "1;0;0$e1 7\r     20.40/     20.40/");
  ASSERT_EQ(shop.sim->receipts().size(), 1u);
  EXPECT_DOUBLE_EQ(shop.sim->receipts()[0].total, 20.40);
}

TEST(Receipt, TheSpreadOfReturnsThatDoesNotDivideBecomesADiscount) {
  Shop shop;
  shop.write("OKNOWER.TXT", "");
  shop.st.term.pushKey(rt::term::K_ENTER);  // "Wyslac do fiskalnej SD ?" yes
  // G = 10.00 + 3 x 1.00, M = -1.00, K = 12/13: the last line's rest 2.77
  // is no multiple of 3 pieces.
  const FiscalOutcome out =
      printReceipts(shop.s(), {item("A", 1, 10.00), item("B", 3, 1.00), item("ZWROT", -1, 1.00)});
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  ASSERT_EQ(shop.sim->receipts().size(), 1u);
  EXPECT_DOUBLE_EQ(shop.sim->receipts()[0].total, 12.00);
  bool discount = false;
  for (const std::string& b : shop.bodies()) discount |= b.starts_with("2;1$l");
  EXPECT_TRUE(discount);
}

TEST(Receipt, TwoHundredLinesAndMoreMakeSeveralReceiptsEachConfirmed) {
  Shop shop;
  shop.s().vars().set(shell::J_DF_NAZWA, std::string("DF-300Q "));  // no pauses
  shop.s().vars().set(shell::M_WPLACA, 1000.0);
  std::vector<ReceiptLine> lines(450, item("GUMA", 1, 0.50));
  const FiscalOutcome out = printReceipts(shop.s(), lines);
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  EXPECT_EQ(out.receipts, 3);
  const auto receipts = shop.sim->receipts();
  ASSERT_EQ(receipts.size(), 3u);
  EXPECT_EQ(receipts[0].lines.size(), 200u);
  EXPECT_EQ(receipts[2].lines.size(), 50u);
  for (const auto& r : receipts) EXPECT_DOUBLE_EQ(r.paid, r.total);  // paid = total on each
  EXPECT_NE(receipts[2].header[0].find("12-3"), std::string::npos);
  EXPECT_TRUE(shop.said("200 pozycji"));
}

TEST(Receipt, PackagingIsSettledAsADeposit) {
  Shop shop;
  shop.s().vars().set(shell::J_OPA_DF, std::string("N"));
  ReceiptLine crate = item("SKRZYNKA", 2, 5.00);
  crate.INDEKS = "OPA";
  const FiscalOutcome alone = printReceipts(shop.s(), {crate});
  EXPECT_EQ(alone.result, Result::kConfirmed) << alone.reason;
  const auto b = shop.bodies();
  EXPECT_NE(std::find(b.begin(), b.end(), "6$d10.00/"), b.end());
  EXPECT_NE(std::find(b.begin(), b.end(), "1;0$e1A\r     10.00/      0.00/"), b.end());
}

TEST(Receipt, TheWorkingTableIsReadInOrderWithTheFrameLog) {
  Shop shop;
  shell::Session& s = shop.s();
  s.vars().set(shell::STACJA, 3);
  ASSERT_TRUE(store::NOWE_DD(s));
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  for (const ReceiptLine& l : kSale) {
    ASSERT_TRUE(dd.appendBlank().ok());
    ASSERT_TRUE(dd.put("NAZWA", rt::Value(l.NAZWA)).ok());
    ASSERT_TRUE(dd.put("ILOSC", rt::Value(l.ILOSC)).ok());
    ASSERT_TRUE(dd.put("CENA", rt::Value(l.CENA)).ok());
    ASSERT_TRUE(dd.put("BRUTTO", rt::Value(l.BRUTTO)).ok());
    ASSERT_TRUE(dd.put("PODATEK0", rt::Value(l.PODATEK0)).ok());
    ASSERT_TRUE(dd.commit().ok());
  }
  shop.write("DF_ERROR.TXT", "");
  s.vars().set(shell::M_NRD, std::string("../../12"));
  const FiscalOutcome out = DF_WYDRUK(s);
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  EXPECT_EQ(shop.bodies()[3], kZolc);
  // The log's name keeps only letters, digits, "_" and "-".
  const std::string log = store::testing::slurp(shop.dir.file("df_error/sd12.txt"));
  EXPECT_NE(log.find(escFrame(kMleko) + "\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace fiscal

namespace fiscal {
namespace {

// The kind record of the document in area 9, as document entry leaves it.
void kind(Shop& shop, const std::string& opis, const std::string& nb) {
  shell::Session& s = shop.s();
  ASSERT_TRUE(store::createTable(s, "slow"));
  rt::table::WorkArea& slow = s.areas().area(store::kSlowArea);
  ASSERT_TRUE(slow.open(s.path(store::tablePath(s, "slow"))).ok());
  ASSERT_TRUE(slow.appendBlank().ok());
  ASSERT_TRUE(slow.put("OPIS", rt::Value(opis)).ok());
  ASSERT_TRUE(slow.put("NB", rt::Value(nb)).ok());
  ASSERT_TRUE(slow.commit().ok());
  ASSERT_TRUE(slow.goTop().ok());
}

TEST(ReceiptKinds, AFiscalInvoiceCarriesItsBuyerInThePrintersLetters) {
  Shop shop;
  shell::Vars& v = shop.s().vars();
  v.set(shell::M_RD, std::string("FV "));
  kind(shop, "FAKTURA [FISK]", "B");

  const FiscalOutcome nobody = printReceipts(shop.s(), kSale);
  EXPECT_EQ(nobody.result, Result::kNotSent);
  EXPECT_TRUE(shop.said("Brak nazwy kontrahenta"));
  EXPECT_TRUE(shop.bodies().empty());

  v.set(shell::M_NODB, rt::pl("Hurtownia Łódź\r0$e"));
  v.set(shell::M_UODB, rt::pl("Piotrkowska 1"));
  v.set(shell::M_KODB, std::string("90-001"));
  v.set(shell::M_MODB, rt::pl("Łódź"));
  v.set(shell::M_REGON, std::string("725-000-00-00"));
  const FiscalOutcome out = printReceipts(shop.s(), kSale);
  EXPECT_EQ(out.result, Result::kConfirmed) << out.reason;
  const auto b = shop.bodies();
  ASSERT_GE(b.size(), 2u);
  // Ł Ó Ź as Mazovia capitals; the CR and the command in the name are gone.
  EXPECT_EQ(b[1].substr(0, b[1].find("\r17.03.2014")),
            "0;3;1;0;0;0;0;0;0;0$hFV-12\rHURTOWNIA \x9c\xa3"
            "D\xa0"
            "0$E\r"
            "UL. PIOTRKOWSKA 1\r90-001 \x9c\xa3"
            "D\xa0\r725-000-00-00");
  EXPECT_EQ(shop.sim->receipts().size(), 1u);
}

TEST(ReceiptKinds, MarginAndListPriceDiscountLines) {
  struct Case {
    const char* what;
    const char* opis;
    const char* rd;
    bool rabat;
    std::string line, closing_command;
  };
  const Case cases[] = {
      {"margin invoice: the margin as the price, the number before the name", "FAKTURA VAT MARZA",
       "FV ", false,
       "1$l" + receiptName("FV-12 MLEKO", 'A', {}) + "\r          2\rA/      2.30/4.60/", "$e"},
      {"list price with a discount", "SPRZEDAZ", "SD ", true,
       "1;1$l" + receiptName("MLEKO", 'A', {}) + "\r          2\rA/     15.00/30.00/5.40/", "$y"},
  };
  for (const Case& c : cases) {
    Shop shop;
    shop.s().vars().set(shell::M_RD, std::string(c.rd));
    kind(shop, c.opis, "B");
    if (c.rabat) shop.write("SD_RABAT.TXT", "");
    ReceiptLine l = item("MLEKO", 2, 12.30);
    l.CENA0 = 10.00;
    l.CENA2 = 15.00;
    l.margin_stock = true;
    const FiscalOutcome out = printReceipts(shop.s(), {l});
    EXPECT_EQ(out.result, Result::kConfirmed) << c.what << ": " << out.reason;
    const auto b = shop.bodies();
    ASSERT_GE(b.size(), 6u) << c.what;
    EXPECT_EQ(b[2], c.line) << c.what;
    EXPECT_EQ(escCommand(b[4]), c.closing_command) << c.what;
    ASSERT_EQ(shop.sim->receipts().size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace fiscal

namespace fiscal {
namespace {

TEST(ReceiptKinds, TheClosingTreeByMarkersPaymentAndKind) {
  struct Case {
    const char* what;
    std::vector<std::string> markers;
    const char* spz;
    const char* opis;
    std::string closing;  // the body after error mode 2
  };
  const std::string t = "     24.60/";
  const Case cases[] = {
      {"cash", {}, "G", "", "1;0;0$e1 7\r" + t + t},
      {"card",
       {},
       "C",
       "",
       "0;0;0;0;0;1;0;0;0;0;0$xSD12" + std::string(9, '\r') + t + "0/0/" + t + "0/0/0/0/0/"},
      {"transfer, SD_NRD.TXT with POSNET.OLD",
       {"SD_NRD.TXT", "POSNET.OLD"},
       "P",
       "",
       "0;0;0;0;0;0;1;0;0;0;0$xSD12" + std::string(9, '\r') + t + "0/0/" + t + "0/0/0/0/0/"},
      {"cash, SD_NRD.TXT: the extended closing",
       {"SD_NRD.TXT"},
       "G",
       "",
       "0;0;1;0;3;0;0;1;0;1;1;0;$y1\r7\rSD-12\r24.60/0/0.00/24.60/0/0/0/0/"},
      {"cash, SD_NRD.TXT with POSNET.TXT: the short one",
       {"SD_NRD.TXT", "POSNET.TXT"},
       "G",
       "",
       "0;3;0;0;3;0;0;1;0;0;1;0$y1\r7\rSD-12\r24.60/0/0.00/24.60/0.00/"},
      {"THERMAL.TXT: cash with the number",
       {"THERMAL.TXT"},
       "G",
       "",
       "1;0;1;0$e17\rSD 12\r" + t + t},
      {"a PROBLEM kind", {}, "G", "PROBLEM", "1;0$e01A\r" + t + t},
  };
  for (const Case& c : cases) {
    Shop shop;
    for (const std::string& m : c.markers) shop.write(m, "");
    shop.s().vars().set(shell::M_SPZ, std::string(c.spz));
    if (*c.opis) kind(shop, c.opis, "B");
    const FiscalOutcome out = printReceipts(shop.s(), {item("MLEKO", 2, 12.30)});
    EXPECT_EQ(out.result, Result::kConfirmed) << c.what << ": " << out.reason;
    const auto b = shop.bodies();
    const auto two = std::find(b.begin(), b.end(), "2#e");
    ASSERT_NE(two, b.end()) << c.what;
    ASSERT_NE(two + 1, b.end()) << c.what;
    EXPECT_EQ(*(two + 1), c.closing) << c.what;
  }
}

TEST(ReceiptKinds, TheHeaderByItsAdvertisingLines) {
  struct Case {
    const char* r1;
    const char* r2;
    std::string body;
  };
  const std::string id = "KASA: 1 SD       12-1  KOWALSKI JAN\r";
  const Case cases[] = {
      {"", "", "0;1$h" + id},
      {"ZAPRASZAMY", "", "0;2$hZAPRASZAMY\r" + id},
      {"", "PROMOCJA", "0;3$hPROMOCJA\r \r" + id},
      {"ZAPRASZAMY", "PROMOCJA", "0;3$hZAPRASZAMY\rPROMOCJA\r" + id},
      // Polish letters plain, and no text ends the frame early.
      {"Żółte \x1b\\ tanio", "", "0;2$hZOLte \\ tanio\r" + id},
  };
  for (const Case& c : cases) {
    Shop shop;
    shop.s().vars().set(shell::J_REKLAMA1, rt::pl(c.r1));
    shop.s().vars().set(shell::J_REKLAMA2, rt::pl(c.r2));
    ASSERT_EQ(printReceipts(shop.s(), {item("MLEKO", 1, 1)}).result, Result::kConfirmed);
    EXPECT_EQ(shop.bodies()[1], c.body) << c.r1 << "|" << c.r2;
  }
}

}  // namespace
}  // namespace fiscal
