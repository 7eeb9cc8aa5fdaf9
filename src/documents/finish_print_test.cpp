// The print keys of the line screen on a headless terminal: the cash
// tender and the number it gives back, a retail sale printed on the
// project's fiscal printer simulator (posted once the printer confirmed,
// not posted when it stays silent), an invoice printed with its copies and
// posted by the installation's automatic posting, and the preview that
// takes no number and posts nothing.
#include "documents/finish_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "documents/documents_testing.h"
#include "documents/doget.h"
#include "documents/mydow.h"
#include "documents/nowe_stare.h"
#include "documents/numbering.h"
#include "documents/post.h"
#include "fiscal/simulator.h"
#include "rt/io/clock.h"
#include "rt/table/fields.h"
#include "rt/table/table_testing.h"
#include "rt/term/keys.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/views.h"

namespace documents {
namespace {

using rt::Value;
using namespace rt::term;
namespace as = store::as;
namespace zo = store::zo;

// Station for scripted runs of the line screen: one document `d` of the given kind, two stock
// items and one customer. A test queues keys, captures and actions on `term` first and then starts
// the screen or the tender, which takes them in order, so an action sees the state at the moment
// the program asks for its next key. Counters and stored headers are compared with values read
// before the run, because the demo data brings its own.
struct PrintStation : testing::DocStation {
  Document d;
  std::vector<std::string> screens;  // the screen at each capture

  explicit PrintStation(const char* rd, std::initializer_list<const char*> markers = {"AAA.TXT"})
      : DocStation(markers) {
    item("A", "TOWAR A", 10.0, 12.3, 100);
    // The retail tests count with the gross price. 39.33 plus 23% would round to 48.38, while
    // 48.37 / 1.23 comes back to 39.33, so one piece totals 48.37 and two total 96.74.
    item("G", "TOWAR G", 39.33, 48.37, 100);
    party("KLIENT", "G", 0);
    s->vars().set(shell::J_UPUST, Value("N"));
    auto k = findKind(*s, rd);
    EXPECT_TRUE(k) << rd;
    if (k) d.kind = *k;
    d.h.M_RD = rd;
    d.h.M_NRD = "       1";
    d.h.M_DATA = s->today();
    d.h.M_MAG = "1";
    d.h.M_SPZ = "G";
    publish(*s, d);
    // Has to follow the setting of d.kind, because storedAll() picks the headers by that kind's
    // RD.
    baseline();
  }
  // Adds an item of warehouse 1 at the 23% rate with `stock` pieces. A failed ASSERT returns from
  // this helper alone: the constructor that called it goes on, and the test then fails later on
  // the missing item.
  void item(const char* indeks, const char* name, double net, double gross, double stock) {
    store::Edit e(*s);
    e.append(area(store::kAsArea))
        .set(as::MAG, Value("1"))
        .set(as::INDEKS, Value(indeks))
        .set(as::NAZWA, Value(name))
        .set(as::JM, Value("SZT"))
        .set(as::PODATEK0, Value("23"))
        .set(as::CENA, Value(net))
        .set(as::CENA2, Value(gross))
        .set(as::PKWIU, Value("10.11.11"))
        .set(as::ILOSC, Value(stock));
    ASSERT_TRUE(e.write().ok());
  }
  void party(const char* odb, const char* spz, double kopie) {
    store::Edit e(*s);
    e.append(area(store::kZoArea))
        .set(zo::ODB, Value(odb))
        .set(zo::NODB, Value("KLIENT SP. Z O.O."))
        .set(zo::SPZ, Value(spz))
        .set(zo::KOPIE, Value(kopie));
    ASSERT_TRUE(e.write().ok());
  }
  void setKopie(double n) { partyField(zo::KOPIE, Value(n)); }
  // Rewrites one field of the customer the constructor added. The key is padded to eight
  // characters as the register keeps it, and found() is asserted before the edit so that a missed
  // seek cannot lead to writing another record.
  void partyField(std::string_view field, Value v) {
    rt::table::WorkArea& a = area(store::kZoArea);
    ASSERT_TRUE(a.setOrder(1).ok());
    ASSERT_TRUE(a.seek(Value("KLIENT  ")).ok());
    ASSERT_TRUE(a.found());
    store::Edit e(*s);
    e.record(a, a.recno()).set(field, v);
    ASSERT_TRUE(e.write().ok());
  }
  // Another kind for the document, added when missing.
  void useKind(const KindDef& def) {
    auto k = ensureKind(*s, def);
    ASSERT_TRUE(k.ok());
    d.kind = *k;
    d.h.M_RD = std::string(def.rd);
    publish(*s, d);
    // The numbers remembered so far belong to the former kind; without a new baseline the stored
    // headers of this kind would count as written by the test.
    baseline();
  }
  // The first line typed: code, quantity, the price kept.
  void line(const char* code, const char* qty) {
    term.pushText(code);
    term.pushKey(K_ENTER);
    term.pushText(qty);
    // The first Enter ends the quantity, the second accepts the price the item brought.
    term.pushKeys({K_ENTER, K_ENTER});
  }
  void capture() {
    // Runs when the queue gets this far, not now, so the text is the screen on which the program
    // waits for the key queued next. Captures land in `screens` in the order they were queued.
    term.pushAction([this] { screens.push_back(term.screenText()); });
  }
  // The tender: the payment form kept, the cash typed.
  void tender(const char* cash) {
    term.pushKey(K_ENTER);
    term.pushText(cash);
    term.pushKey(K_ENTER);
  }
  // Leaves the screen without posting, whichever questions the finishing asks.
  void leave() { term.pushKeys({K_ESC, 'T', 'N', 'N'}); }
  // Reads the kind's record again instead of trusting d.kind.NRD, which is this station's copy and
  // misses what another station wrote. A failed read gives -1.
  double counter() {
    auto k = reread(*s, d.kind);
    return k.ok() ? k->NRD : -1;
  }
  // The headers of the kind stored since the station was made (the demo
  // data brings some of its own).
  std::vector<std::string> stored() {
    // Subtracts by number alone: with demo numbers {3, 4} and {3, 4, 5} in the table the result is
    // {5}.
    std::vector<std::string> all = storedAll(), out;
    for (const std::string& n : all)
      if (std::find(demo.begin(), demo.end(), n) == demo.end()) out.push_back(n);
    return out;
  }
  void baseline() { demo = storedAll(); }
  std::vector<std::string> demo;
  std::vector<std::string> storedAll() {
    std::vector<std::string> out;
    // Goes through the table by record number, from 1 to the last one, so neither the index order
    // nor a position left by the program matters. Deleted records stay in the table and have to be
    // passed over by hand.
    rt::table::WorkArea& a = area(store::kDowodArea);
    for (uint32_t r = 1; r <= a.lastRec(); ++r) {
      EXPECT_TRUE(a.goTo(r).ok());
      if (a.deleted()) continue;
      if (rt::exactEq(store::get(a, store::dowod::RD), d.kind.RD))
        out.push_back(rt::trimAll(store::get(a, store::dowod::NRD)));
    }
    return out;
  }
  // The key is the warehouse and the code padded to eight, "1G       " for G. The seek's outcome
  // is not examined here, so call it with codes that item() has added.
  double stock(const char* indeks) {
    rt::table::WorkArea& a = area(store::kAsArea);
    EXPECT_TRUE(a.setOrder(1).ok());
    EXPECT_TRUE(a.seek(Value(std::string("1") + rt::padRight(indeks, 8))).ok());
    return rt::table::number(a, as::ILOSC);
  }
  // A file that does not exist reads as an empty string, so a search for text in it fails at the
  // expectation and not here. Binary mode keeps the bytes as they were printed.
  std::string file(const std::string& rel) {
    std::ifstream in(dir / rel, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
  }
};

// formatNumber pads to the width of the number field; trimmed, the result compares directly with
// stored() and with the trimmed header number.
std::string num(double n) { return rt::trimAll(formatNumber(n)); }

// The amount a row of the tender window shows after its label.
std::string shown(const std::string& screen, const std::string& label) {
  // From a row such as "Suma   48.37 ZŁ." with the label "Suma" this returns "48.37". A missing
  // label or unit gives an empty string, which no expected amount equals.
  const size_t at = screen.find(label);
  if (at == std::string::npos) return "";
  // The unit is looked up from the label onwards, so the amount of a row higher up is not taken.
  // The escaped bytes are the UTF-8 form of the letter Ł.
  const size_t unit = screen.find("Z\xC5\x81.", at);
  if (unit == std::string::npos) return "";
  return rt::trimAll(screen.substr(at + label.size(), unit - at - label.size()));
}

// Calls the tender directly with 48.37 due. Cash of 50 returns 50.00 with 50 - 48.37 = 1.63 of
// change. Two vouchers of 20 leave 8.37, so 10 in cash also makes 50.00 and 1.63, while a card
// pays just the 8.37 and the result is 48.37. A single voucher of 50 already exceeds the amount
// due and the tender is refused.
TEST(CashTender, TheAmountTenderedAndTheChange) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    // A `change` of -1 marks a tender expected to be cancelled; the loop below chooses its checks
    // by that sign.
    double returned, change;
    std::string odb;  // the party the lines go to
    bool vouchers = false;
  } cases[] = {
      {"cash over the total", {K_ENTER, '5', '0', K_ENTER}, 50.00, 1.63, ""},
      {"the total exactly", {K_ENTER, '4', '8', '.', '3', '7', K_ENTER}, 48.37, 0, ""},
      {"too little cash", {K_ENTER, '4', '0', K_ENTER}, kTenderCancelled, -1, ""},
      {"Esc at the payment form", {K_ESC}, kTenderCancelled, -1, ""},
      {"Esc at the cash", {K_ENTER, K_ESC}, kTenderCancelled, -1, ""},
      {"a card without cash typed pays the total", {'C', K_ENTER, K_ENTER}, 48.37, 0, "POLKARD"},
      // With vouchers: the counts of 100, 50, 20, 10 and 5, the form, the cash.
      {"vouchers and cash",
       {K_ENTER, K_ENTER, '2', K_ENTER, K_ENTER, K_ENTER, K_ENTER, '1', '0', K_ENTER},
       50.00,
       1.63,
       "",
       true},
      {"more vouchers than is due",
       {K_ENTER, '1', K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER},
       kTenderCancelled,
       -1,
       "",
       true},
      {"a card pays what the vouchers leave",
       {K_ENTER, K_ENTER, '2', K_ENTER, K_ENTER, K_ENTER, 'C', K_ENTER, K_ENTER},
       48.37,
       0,
       "POLKARD",
       true},
  };
  for (const Case& c : cases) {
    // The BONY.TXT marker brings the voucher counts ahead of the payment form, which is why those
    // cases start with more Enters. A new station for each case keeps one case's party and
    // vouchers out of the next.
    PrintStation st("SD ", c.vouchers ? std::initializer_list<const char*>{"AAA.TXT", "BONY.TXT"}
                                      : std::initializer_list<const char*>{"AAA.TXT"});
    st.d.h.M_ODB = std::string(8, ' ');
    // The card cases write the operator as the party into the document's lines, so there has to be
    // a line to find it in.
    ASSERT_TRUE(appendLine(*st.s, st.d).ok());
    st.term.pushKeys(c.keys);
    if (c.change >= 0) st.capture();
    st.term.pushWait(2);
    // Preset to a value no accepted case expects, so a tender that returns the right amount but
    // does not fill in the change still fails.
    double change = -1;
    EXPECT_DOUBLE_EQ(NOWE_STARE(*st.s, st.d, 48.37, &change), c.returned) << c.what;
    EXPECT_DOUBLE_EQ(st.s->vars()[shell::M_RESZTA], 0) << c.what << ": no penny difference";
    // A cancelled tender has no change window and no capture was queued for it; the checks of the
    // window end here. With vouchers the refusal must also have been told.
    if (c.change < 0) {
      EXPECT_TRUE(st.screens.empty()) << c.what;
      if (c.vouchers) {
        EXPECT_TRUE(st.messages.has("Za duzo bonow !")) << c.what;
      }
      continue;
    }
    if (c.vouchers) {
      EXPECT_DOUBLE_EQ(st.s->vars()[shell::M_B20], 2) << c.what;
    }
    ASSERT_EQ(st.screens.size(), 1u) << c.what;
    const std::string& sc = st.screens[0];
    EXPECT_EQ(shown(sc, "Suma"), "48.37") << sc;
    EXPECT_EQ(shown(sc, "Reszta"), rt::trimAll(rt::strNum(c.change, 10, 2))) << c.what << sc;
    EXPECT_DOUBLE_EQ(change, c.change) << c.what;
    EXPECT_EQ(rt::trimAll(st.d.h.M_ODB), c.odb) << c.what;
    if (!c.odb.empty()) {
      // A card makes its operator the debtor, so the party has to agree in three places: the
      // header, the working line and the customer register, where it is added.
      rt::table::WorkArea& dd = lines(*st.s);
      ASSERT_TRUE(dd.goTop().ok());
      EXPECT_EQ(rt::trimAll(rt::table::text(dd, "ODB")), c.odb);
      rt::table::WorkArea& a = st.area(store::kZoArea);
      ASSERT_TRUE(a.seek(Value("POLKARD ")).ok());
      EXPECT_TRUE(a.found()) << "the card operator added to the customers";
    }
  }
}

// Prints the same sale twice in one run. The first tender of 40 is below 48.37 and puts the
// counter back from before + 1 to `before`; the second takes before + 1 again, so the cancelled
// attempt leaves no gap in the numbers.
TEST(CashTender, ACancelledTenderGivesTheNumberBackAndTheNextPrintTakesItAgain) {
  PrintStation st("SD ");
  st.d.h.M_ODB = std::string(8, ' ');
  // Puts the cash tender into the print; the tests that do not set this queue no tender keys.
  st.s->vars().set(shell::J_NOWE_STA, Value("T"));
  st.s->vars().set(shell::J_AUTOMAT, Value("T"));
  const double before = st.counter();
  st.line("G", "1");
  st.term.pushKey(K_F5);
  st.tender("40");
  // Reached once the refused tender has returned to the line screen. Everything the print key
  // changed has to be undone by then, with the line itself still there.
  st.term.pushAction([&] {
    // The number went back; the document is open with the next one proposed.
    EXPECT_EQ(st.counter(), before);
    EXPECT_EQ(rt::trimAll(st.d.h.M_NRD), num(before + 1));
    EXPECT_EQ(rt::trimAll(st.term.text(2, 13, 8)), num(before + 1));
    EXPECT_FALSE(st.d.printed);
    EXPECT_FALSE(st.s->vars()[shell::DRUK_F]);
    EXPECT_TRUE(st.stored().empty());
    EXPECT_EQ(lineCount(*st.s), 1);
    EXPECT_NE(st.term.screenText().find("TOWAR G"), std::string::npos);
  });
  st.term.pushKey(K_F5);
  // Reached while the second tender waits for its first key, that is in the middle of the print:
  // the number is taken before the money is asked for.
  st.term.pushAction([&] {
    // Printing: the number taken again, shown, and "DRUK" on the key row.
    EXPECT_EQ(st.counter(), before + 1);
    EXPECT_EQ(rt::trimAll(st.term.text(2, 13, 8)), num(before + 1));
    EXPECT_EQ(st.term.text(24, 48, 4), "DRUK");
  });
  st.tender("50");
  st.capture();
  st.term.pushWait(2);
  st.term.pushKey(K_ESC);  // the viewer of the print
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  ASSERT_EQ(st.screens.size(), 1u);
  EXPECT_EQ(shown(st.screens[0], "Reszta"), "1.63") << st.screens[0];
  EXPECT_DOUBLE_EQ(st.s->vars()[shell::M_WPLACA], 50.00);
  EXPECT_EQ(st.counter(), before + 1);
  EXPECT_EQ(st.stored(), std::vector<std::string>{num(before + 1)});
}

// This station holds before + 1 while the other one prints before + 2. When the tender is then
// cancelled the counter no longer stands at this station's number; lowering it would hand out
// before + 2 a second time. So before + 1 stays unused and before + 3 is proposed next.
TEST(CashTender, ANumberAnotherStationTookMeanwhileIsNotGivenBack) {
  PrintStation st("FV ");
  st.d.h.M_ODB = "KLIENT  ";
  st.s->vars().set(shell::J_NOWE_STA, Value("T"));
  const double before = st.counter();
  const std::string root = st.dir.string();
  // Lets the child check that it found the same kind record, and with it the same counter, as this
  // station.
  const uint32_t kind_rec = st.d.kind.recno;
  st.line("A", "1");
  st.term.pushKey(K_F5);
  st.term.pushAction([&] {
    EXPECT_EQ(st.counter(), before + 1) << "this station's print holds the number";
    // Station 2, a process of its own, prints an invoice while the tender is up.
    rt::table::testing::Child two([&](rt::table::testing::Child&) {
      rt::term::HeadlessTerminal term;
      term.pushKey(K_ESC);  // its viewer
      rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
      shell::Session s({.root = root, .term = &term, .clock = &clock});
      s.vars().set(shell::STACJA, Value(2.0));
      s.areas().setShowDeleted(false);
      if (!store::INIT_DBF(s)) return 10;
      Document d;
      auto k = findKind(s, "FV ");
      if (!k || k->recno != kind_rec) return 11;
      d.kind = *k;
      d.h.M_RD = "FV ";
      d.h.M_DATA = s.today();
      d.h.M_MAG = "1";
      d.h.M_SPZ = "G";
      d.h.M_ODB = "KLIENT  ";
      // The line is written straight into the child's working table, complete with its value and
      // gross (10.00 and 12.30), because no line screen runs there.
      if (!appendLine(s, d).ok()) return 12;
      if (!store::putFields(lines(s), {{"MAG", Value("1")},
                                       {"INDEKS", Value("A")},
                                       {"NAZWA", Value("TOWAR A")},
                                       {"ILOSC", Value(1.0)},
                                       {"CENA", Value(10.0)},
                                       {"PODATEK0", Value("23")},
                                       {"WARTOSC", Value(10.0)},
                                       {"BRUTTO", Value(12.3)}})
               .ok())
        return 13;
      publish(s, d);
      // False with `printed` set is the wanted outcome: the invoice has its number and its paper
      // but is not posted, so the document stays open. Anything else ends the child with 14.
      if (printDocument(s, d, K_F5) || !d.printed) return 14;
      std::ofstream(root + "/two.txt") << rt::trimAll(d.h.M_NRD);
      return 0;
    });
    // Waiting inside the action holds this station at its open tender until the child has
    // finished, which fixes the order of the two prints.
    EXPECT_EQ(two.wait(), 0);
  });
  st.term.pushKeys({K_ESC});  // the tender cancelled
  st.term.pushAction([&] {
    // The counter stays at the other station's number; the next is proposed.
    EXPECT_EQ(st.counter(), before + 2);
    EXPECT_EQ(rt::trimAll(st.d.h.M_NRD), num(before + 3));
    EXPECT_EQ(rt::trimAll(st.term.text(2, 13, 8)), num(before + 3)) << st.term.screenText();
    EXPECT_FALSE(st.d.printed);
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_EQ(st.file("two.txt"), num(before + 2));
}

// A station whose fiscal printer on COM1 is the simulator on a pseudo-terminal.
struct Shop : PrintStation {
  // The simulator has to exist before vat.ini is written, because the file maps COM1 to the device
  // name of its pseudo-terminal. The variables then say that this station prints on COM1 and that
  // its fiscal printer answered.
  Shop() : PrintStation("SD ", {}) {
    sim = std::move(fiscal::sim::Simulator::onPty()).value();
    write("vat.ini", "[System]\r\nCom1Device=" + sim->device() + "\r\n");
    shell::Vars& v = s->vars();
    v.set(shell::M_DRUKARKA, Value("COM1"));
    v.set(shell::JEST_DF_300, Value(true));
    v.set(shell::DF_COM, Value(1.0));
    d.h.M_ODB = std::string(8, ' ');
  }
  std::unique_ptr<fiscal::sim::Simulator> sim;
};

// Sells two pieces of G: the receipt must total 2 x 48.37 = 96.74 and stock falls from 100 to 98.
// In the other cases the same sale has to stay in the line screen with its number and the stock
// untouched until the operator answers.
TEST(PrintKey, AConfirmedReceiptPostsTheSaleAndAnyOtherOutcomeAsksFirst) {
  struct Case {
    const char* what;
    fiscal::sim::Mode mode;
    const char* drukarka;
    bool jest_df;  // the station's printer answered at start
    bool posted;
    bool which_com;  // "Ktory COM ?" told first
  } cases[] = {
      {"confirmed", fiscal::sim::Mode::kNormal, "COM1", true, true, false},
      {"silent", fiscal::sim::Mode::kSilent, "COM1", true, false, false},
      {"no printer at this station", fiscal::sim::Mode::kNormal, "COM1", false, false, false},
      {"silent, the setting names no port", fiscal::sim::Mode::kSilent, "EPSON", true, false, true},
  };
  for (const Case& c : cases) {
    Shop st;
    st.sim->setMode(c.mode);
    st.s->vars().set(shell::M_DRUKARKA, Value(c.drukarka));
    st.s->vars().set(shell::JEST_DF_300, Value(c.jest_df));
    // A confirmed receipt posts by itself; any other outcome is asked even
    // where the installation posts every print.
    st.s->vars().set(shell::J_AUTOMAT, Value(c.posted ? "N" : "T"));
    const double before = st.counter();
    st.line("G", "2");
    st.term.pushKey(K_F5);
    // The driver's pauses between lines pass; the question waits.
    st.term.pushWait(30);
    if (!c.posted) {
      // The paper receipt, printed when the fiscal one failed, is not wanted here.
      st.term.pushKey(K_ESC);
      st.capture();
      // Refuses the offer to save the document although the receipt was not confirmed.
      st.term.pushKey('N');
      // What leaving the screen then does is the finishing dialogue's.
      st.term.pushAction([&] {
        EXPECT_TRUE(st.stored().empty()) << c.what << ": not posted";
        EXPECT_EQ(st.stock("G"), 100) << c.what;
        EXPECT_EQ(lineCount(*st.s), 1) << c.what << ": the document stays in the line screen";
        // The document still counts as printed, so it keeps the number it took even though nothing
        // was posted.
        EXPECT_TRUE(st.d.printed) << c.what;
      });
      st.leave();
    }
    EXPECT_TRUE(MYDOW(*st.s, st.d));
    if (c.posted) {
      EXPECT_EQ(st.stored(), std::vector<std::string>{num(before + 1)});
      EXPECT_EQ(st.stock("G"), 98);
      auto receipts = st.sim->receipts();
      ASSERT_EQ(receipts.size(), 1u);
      // The total comes from what the simulator received, so it checks the data sent and not the
      // program's own sum.
      EXPECT_DOUBLE_EQ(receipts[0].total, 96.74);
      // Printed on the fiscal printer, not on paper.
      EXPECT_FALSE(std::filesystem::exists(st.dir / "rob" / "st01"));
    } else {
      ASSERT_EQ(st.screens.size(), 1u) << c.what;
      EXPECT_NE(st.screens[0].find("Problem z fiskalna. Zapisac dowod ?"), std::string::npos)
          << c.what << st.screens[0];
      EXPECT_EQ(st.messages.has("Problem z fiskalna. Ktory COM ?"), c.which_com) << c.what;
    }
  }
}

// A KOPIE of 2 means two printouts in all, the original and one copy. Each opens the viewer, hence
// the two pairs of capture and Esc. With automatic posting no question follows, and three pieces
// leave 97 in stock.
TEST(PrintKey, F5AnInvoiceWithAutomaticPostingNumbersPrintsCopiesAndPosts) {
  PrintStation st("FV ", {"AAA.TXT", "ORYGINAL.TXT"});
  st.setKopie(2);
  st.d.h.M_ODB = "KLIENT  ";
  st.s->vars().set(shell::J_AUTOMAT, Value("T"));
  st.s->vars().set(shell::J_ORYGINAL, Value("O"));
  const double before = st.counter();
  st.line("A", "3");
  st.term.pushKey(K_F5);
  st.capture();
  st.term.pushKey(K_ESC);
  st.capture();
  st.term.pushKey(K_ESC);
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  const std::string nrd = num(before + 1);
  EXPECT_EQ(st.counter(), before + 1);
  EXPECT_EQ(st.stored(), std::vector<std::string>{nrd});
  EXPECT_EQ(st.stock("A"), 97);
  rt::table::WorkArea& dow = st.area(store::kDowArea);
  // Counts the stored lines of this number among the undeleted records, so both a missing line and
  // one posted twice are caught.
  int lines_stored = 0;
  for (uint32_t r = 1; r <= dow.lastRec(); ++r) {
    ASSERT_TRUE(dow.goTo(r).ok());
    if (!dow.deleted() && rt::exactEq(store::get(dow, store::dow::RD), "FV ") &&
        rt::trimAll(store::get(dow, store::dow::NRD)) == nrd) {
      ++lines_stored;
      EXPECT_EQ(store::get(dow, store::dow::ILOSC), 3);
    }
  }
  EXPECT_EQ(lines_stored, 1);
  // The original and one copy, each in the viewer, the copy marked.
  ASSERT_EQ(st.screens.size(), 2u);
  // The search text stops before the last letter of the word, so the check does not depend on how
  // that letter is encoded.
  EXPECT_NE(st.screens[0].find("ORYGINA"), std::string::npos) << st.screens[0];
  EXPECT_EQ(st.screens[0].find("KOPIA"), std::string::npos) << st.screens[0];
  EXPECT_NE(st.screens[1].find("KOPIA"), std::string::npos) << st.screens[1];
  EXPECT_NE(st.screens[1].find(nrd), std::string::npos) << st.screens[1];
  // Both printouts go into one file, named after the kind, the number, the month and the year;
  // that is why the copy's mark is looked for in it too.
  const std::string printed = st.file("rob/st01/fv_" + nrd + "_03_14.prn");
  EXPECT_NE(printed.find("TOWAR A"), std::string::npos);
  EXPECT_NE(printed.find("KOPIA"), std::string::npos);
  EXPECT_EQ(rt::trimAll(std::string(st.s->vars()[shell::J_ORYGINAL])), "O") << "restored";
}

// Runs the preview with and without the PDF marker. The state is checked twice: in the line screen
// right after the viewer closes, and again once the document has been given up.
TEST(PrintKey, AltWTakesNoNumberAndPostsNothing) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> markers;
    bool pdf;
  } cases[] = {{"the viewer", {}, false}, {"with a PDF copy", {"PDF.TXT"}, true}};
  for (const Case& c : cases) {
    PrintStation st("FV ", c.markers);
    st.d.h.M_ODB = "KLIENT  ";
    const double before = st.counter();
    st.line("A", "2");
    st.term.pushKey(altKey('W'));
    st.capture();
    st.term.pushKey(K_ESC);
    st.term.pushAction([&] {
      EXPECT_EQ(st.counter(), before) << c.what;
      EXPECT_TRUE(st.stored().empty()) << c.what;
      EXPECT_FALSE(st.d.printed) << c.what;
      EXPECT_EQ(lineCount(*st.s), 1) << c.what;
    });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d));
    ASSERT_EQ(st.screens.size(), 1u) << c.what;
    EXPECT_NE(st.screens[0].find("TOWAR A"), std::string::npos) << st.screens[0];
    const std::string printed = st.file("rob/wydruk01.prn");
    EXPECT_NE(printed.find("TOWAR A"), std::string::npos) << c.what;
    EXPECT_EQ(st.counter(), before) << c.what;
    EXPECT_TRUE(st.stored().empty()) << c.what;
    // The files carry the number that was merely proposed; the preview uses it as a name without
    // taking it from the counter.
    const std::string name = "fv_" + rt::trimAll(st.d.h.M_NRD);
    EXPECT_EQ(std::filesystem::exists(st.dir / "prn_w" / (name + ".prn")), c.pdf) << c.what;
    EXPECT_EQ(std::filesystem::exists(st.dir / "pdf" / (name + ".pdf")), c.pdf) << c.what;
  }
}

TEST(PrintKey, ThePreviewOfARetailSaleSendsNothingToTheFiscalPrinter) {
  Shop st;
  st.line("G", "1");
  // A "T" typed after the key is no answer that sends the receipt.
  st.term.pushKeys({altKey('W'), 'T', K_ESC});
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  // The simulator receives apart from this thread, so bytes sent by mistake could still be on
  // their way; the pause lets them arrive before the check that there are none.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(st.sim->frames().empty());
  EXPECT_TRUE(st.sim->receipts().empty());
  EXPECT_NE(st.file("rob/wydruk01.prn").find("TOWAR G"), std::string::npos);
  EXPECT_TRUE(st.stored().empty());
}

// The first case has to stop before a number is taken: a payment on term needs a registered party
// to settle with. In the other two the customer's own terms are offered and accepted: form P
// replaces G, and a 5% discount turns 10.00 into 9.50 in the line itself.
TEST(PrintKey, WhatIsRefusedAndOfferedBeforeThePrint) {
  struct Case {
    const char* what;
    const char* spz;
    const char* odb;
    const char* party_spz;
    double party_tez, party_rabat;
    std::string asked;  // the question on the screen, answered "T"
    bool numbered;
    const char* spz_after;
    double price_after;
  } cases[] = {
      {"a payment on term without a party in the register", "P", "NIKT", "G", 0, 0, "", false, "P",
       10.00},
      {"the customer's own payment form", "G", "KLIENT", "P", 14, 0,
       "Zmienic sposob zaplaty na P 14  ?", true, "P", 10.00},
      {"the customer's standing discount", "G", "KLIENT", "G", 0, 5, ".Udzielic rabat  5.00 % ?",
       true, "G", 9.50},
  };
  for (const Case& c : cases) {
    PrintStation st("FV ");
    st.partyField(zo::SPZ, Value(c.party_spz));
    st.partyField(zo::TEZ, Value(c.party_tez));
    st.partyField(zo::RABAT, Value(c.party_rabat));
    st.d.h.M_SPZ = c.spz;
    st.d.h.M_ODB = rt::padRight(c.odb, 8);
    const double before = st.counter();
    st.line("A", "1");
    st.term.pushKey(K_F5);
    st.capture();
    if (!c.asked.empty()) st.term.pushKeys({'T', K_ESC});  // the answer, the viewer
    st.term.pushAction([&] {
      EXPECT_EQ(st.counter(), c.numbered ? before + 1 : before) << c.what;
      EXPECT_EQ(st.d.printed, c.numbered) << c.what;
      EXPECT_EQ(st.d.h.M_SPZ, c.spz_after) << c.what;
      rt::table::WorkArea& dd = lines(*st.s);
      ASSERT_TRUE(dd.goTop().ok());
      EXPECT_DOUBLE_EQ(rt::table::number(dd, "CENA"), c.price_after) << c.what;
    });
    st.capture();
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
    // One capture while the question or the line screen is up and one after the print key has
    // ended.
    ASSERT_EQ(st.screens.size(), 2u) << c.what;
    if (c.asked.empty()) {
      EXPECT_TRUE(st.messages.has("Spz<>G a brak odb. w katalogu")) << c.what;
      EXPECT_TRUE(st.messages.has("Jak to rozliczyc ?")) << c.what;
      EXPECT_EQ(st.term.text(2, 72, 8), "????????") << c.what;
    } else {
      EXPECT_NE(st.screens[0].find(c.asked), std::string::npos) << c.what << st.screens[0];
    }
    EXPECT_TRUE(st.stored().empty()) << c.what << ": printed, not posted";
  }
}

// The choice in the menu changes J_PZ for the length of one print: "T" for sale prices, "N" for
// purchase prices, and the installation's "T" afterwards.
TEST(PrintKey, APurchaseAsksAtWhichPricesItPrints) {
  struct Case {
    const char* what;
    int key;
    std::vector<int> choice;  // keys in the menu
    bool asked;
    const char* j_pz_printing;
  } cases[] = {
      {"at sale prices", K_F5, {K_ENTER}, true, "T"},
      {"at purchase prices", K_F5, {K_DOWN, K_ENTER}, true, "N"},
      {"Shift-F5 does not ask", shiftF(5), {}, false, "T"},
  };
  for (const Case& c : cases) {
    PrintStation st("PZ ");
    st.s->vars().set(shell::J_PZ, Value("T"));
    // A line as line entry left it, so the screen opens on it.
    ASSERT_TRUE(appendLine(*st.s, st.d).ok());
    ASSERT_TRUE(store::putFields(lines(*st.s), {{"MAG", Value("1")},
                                                {"INDEKS", Value("A")},
                                                {"NAZWA", Value("TOWAR A")},
                                                {"ILOSC", Value(5.0)},
                                                {"CENA", Value(8.0)},
                                                {"PODATEK0", Value("23")},
                                                {"WARTOSC", Value(40.0)},
                                                {"BRUTTO", Value(49.2)}})
                    .ok());
    st.term.pushKey(c.key);
    st.capture();
    st.term.pushKeys(c.choice);
    // Checked while the viewer is open, because the value chosen for this print is gone again once
    // the print key returns.
    st.term.pushAction(
        [&] { EXPECT_EQ(std::string(st.s->vars()[shell::J_PZ]), c.j_pz_printing) << c.what; });
    st.term.pushKey(K_ESC);  // the viewer
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
    ASSERT_FALSE(st.screens.empty()) << c.what;
    EXPECT_EQ(st.screens[0].find(" w cenach zakupu    ") != std::string::npos, c.asked)
        << c.what << st.screens[0];
    EXPECT_EQ(std::string(st.s->vars()[shell::J_PZ]), "T") << c.what << ": restored";
  }
}

// G is typed before A. With sorting on, A must come first on paper; with it off, the order of
// entry stays.
TEST(PrintKey, WithSortingTheInvoicePrintsItsLinesInItemOrder) {
  for (const char* sort : {"T", "N"}) {
    PrintStation st("FV ");
    st.d.h.M_ODB = "KLIENT  ";
    st.s->vars().set(shell::J_FA_SORT, Value(sort));
    st.line("G", "1");
    st.term.pushKey(K_DOWN);
    st.line("A", "1");
    st.term.pushKeys({K_F5, K_ESC});
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d));
    const std::string printed = st.file("rob/st01/fv_" + rt::trimAll(st.d.h.M_NRD) + "_03_14.prn");
    const size_t a = printed.find("TOWAR A"), g = printed.find("TOWAR G");
    ASSERT_NE(a, std::string::npos) << sort;
    ASSERT_NE(g, std::string::npos) << sort;
    EXPECT_EQ(a < g, std::string(sort) == "T") << sort;
    // The working table keeps the order the lines were entered in.
    rt::table::WorkArea& dd = lines(*st.s);
    // The lines may be gone by the time the screen is left; their order is checked where they
    // remain.
    if (lineCount(*st.s) > 0) {
      ASSERT_TRUE(dd.goTop().ok());
      EXPECT_EQ(rt::trimAll(rt::table::text(dd, "INDEKS")), "G") << sort;
    }
  }
}

TEST(PrintKey, AnExportInvoiceIsWrittenAsTextUnderItsNumber) {
  PrintStation st("FV ", {"WZOR.TXT"});
  st.useKind({"FE ", "FAKTURA EXPORT", "R", "S", "U", "O", "1", "N"});
  st.d.h.M_ODB = "KLIENT  ";
  const double before = st.counter();
  st.line("A", "4");
  st.term.pushKey(K_F5);
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  std::string digits = num(before + 1);
  // The file name has the number filled with zeros to eight places, so 7 becomes 00000007.fe. This
  // holds for numbers of up to eight digits.
  digits.insert(0, 8 - digits.size(), '0');
  const std::string text = st.file("fe/" + digits + ".fe");
  EXPECT_NE(text.find("TOWAR A"), std::string::npos) << digits;
  EXPECT_TRUE(st.stored().empty());
}

TEST(PrintKey, ATemplateKindPrintsItsTemplatesWithoutANumber) {
  for (int key : {K_F5, K_F7}) {
    PrintStation st("FV ");
    st.useKind({"FT ", "FAKTURA FAKT.TXT", "R", "S", "U", "O", "1", "N"});
    // The first line is an expression and must come out as "Szablon KLIENT"; the second is plain
    // text. fakt3.txt is a further template of the same kind and gets a viewer of its own, so two
    // screens are expected.
    st.write("fakt.txt", "\"Szablon \"+ODB\r\nKoniec wzoru\r\n");
    st.write("fakt3.txt", "Trzeci wzor\r\n");
    st.d.h.M_ODB = "KLIENT  ";
    const double before = st.counter();
    st.line("A", "1");
    st.term.pushKey(key);
    st.capture();
    st.term.pushKey(K_ESC);
    st.capture();
    st.term.pushKey(K_ESC);
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d));
    ASSERT_EQ(st.screens.size(), 2u);
    EXPECT_NE(st.screens[0].find("Szablon KLIENT"), std::string::npos) << st.screens[0];
    EXPECT_NE(st.screens[1].find("Trzeci wzor"), std::string::npos) << st.screens[1];
    EXPECT_EQ(st.counter(), before);
    EXPECT_TRUE(st.stored().empty());
  }
}

// An invoice made for retail receipts goes to the fiscal printer only when
// the operator does not pass it by, and then after the correction password.
TEST(PrintKey, AnInvoiceForReceiptsAsksWhetherToPassTheFiscalPrinterBy) {
  for (bool pass_by : {true, false}) {
    Shop st;
    st.write("FD_DO_SD.TXT", "");
    st.useKind(kInvoiceKind);
    st.s->vars().set(shell::J_DF, Value("FV "));
    st.s->vars().set(shell::J_BOSS, Value("SZEF"));
    st.d.h.M_ODBIORCA = "SD 12";
    // The header has changed since the constructor published it, so it is published again.
    publish(*st.s, st.d);
    st.line("G", "2");
    st.term.pushKey(K_F5);
    st.capture();
    if (pass_by) {
      st.term.pushKey('T');
    } else {
      st.term.pushKey('N');
      st.term.pushText("SZEF");
      st.term.pushKey(K_ENTER);
      st.term.pushWait(30);
    }
    // Whatever the print does next, the screen is left without posting.
    for (int i = 0; i < 3; ++i) st.term.pushKey(K_ESC);
    st.leave();
    (void)MYDOW(*st.s, st.d);
    ASSERT_FALSE(st.screens.empty());
    EXPECT_NE(st.screens[0].find("Pominac fiskalna ?"), std::string::npos) << st.screens[0];
    EXPECT_EQ(st.sim->receipts().size(), pass_by ? 0u : 1u) << (pass_by ? "passed by" : "sent");
  }
}

// Kinds of an outside fiscal program: a new document goes to its file and
// is finished at once; a corrected one is sent only when asked for.
TEST(PrintKey, AnOutsideFiscalProgramsKindWritesItsFile) {
  for (bool corrected : {false, true}) {
    PrintStation st("SD ");
    st.useKind({"ST ", "PARAGON DF_TXT", "R", "S", "U", "O", "1", "B"});
    if (corrected) st.d.mode = Mode::kCorrect;
    st.line("G", "2");
    st.term.pushKey(K_F5);
    st.capture();
    if (corrected) st.term.pushKey('N');
    for (int i = 0; i < 3; ++i) st.term.pushKey(K_ESC);
    st.leave();
    (void)MYDOW(*st.s, st.d);
    // exists() has to come first: is_empty() throws for a path that is not there, which is the
    // expected state when the corrected document is not sent.
    const bool written =
        std::filesystem::exists(st.dir / "df_txt") && !std::filesystem::is_empty(st.dir / "df_txt");
    EXPECT_EQ(written, !corrected);
    if (corrected) {
      ASSERT_FALSE(st.screens.empty());
      EXPECT_NE(st.screens[0].find("Przeslac do DF_TXT ?"), std::string::npos) << st.screens[0];
    } else {
      EXPECT_EQ(st.stored().size(), 1u) << "finished at once";
    }
  }
}

}  // namespace
}  // namespace documents
