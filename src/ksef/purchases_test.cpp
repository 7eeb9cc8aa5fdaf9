/*
 * Runs the purchase code against a test KSeF server and a file tree with period tables. The first
 * test covers fetching and the stored files. The other two each build their own Booking, so
 * neither sees the other's writes, and link the same invoices: one through the functions, the
 * other through keys pressed on the screen.
 */
#include "ksef/purchases.h"

#include <gtest/gtest.h>

#include "ksef/config.h"
#include "ksef/ksef_testing.h"
#include "ksef/purchases_screen.h"
#include "rt/core/xtext.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "tax/jpk_rows.h"
#include "tax/jpk_v7m.h"
#include "tax/tax_testing.h"
#include "tax/vat_docs.h"

namespace ksef {
namespace {

using tax::testing::day;
using tax::testing::Tree;

const std::string kToken = "20270103-EC-TOKEN-SECRET-0123456789";

TEST(Purchases, ReceivedInvoicesOfTheRangeAreFetchedWithTheirFiles) {
  testing::Server server(kToken);
  server.receive("5250000007-20270104-0A1B2C3D4E01-6A", "FZ/1", "2027-01-04",
                 "<Faktura>1</Faktura>");
  server.receive("5250000007-20270110-0A1B2C3D4E02-6A", "FZ/2", "2027-01-10",
                 "<Faktura>2</Faktura>");
  // One day past the range asked for below, so it must appear neither in the list nor among the
  // files.
  server.receive("5250000007-20270201-0A1B2C3D4E03-6A", "FZ/3", "2027-02-01",
                 "<Faktura>3</Faktura>");
  Tree t;
  t.period("27\\01");
  // The address is known only once the server exists, so the settings are written after it.
  t.write("ksef/ksef.cfg", "api=" + server.url() + "\nczekaj=0\n");
  ASSERT_TRUE(storeToken(*t.s, kToken).ok());
  auto http = curlTransport("", 10);
  // The empty sleep function replaces real waiting.
  auto list = fetchPurchases(*t.s, *http, day(2027, 1, 1), day(2027, 1, 31), [](int) {});
  ASSERT_TRUE(list.ok()) << list.status().message();
  ASSERT_EQ(list->size(), 2u);  // two pages of one
  EXPECT_EQ((*list)[0].number, "FZ/1");
  EXPECT_EQ((*list)[1].ksef_number, "5250000007-20270110-0A1B2C3D4E02-6A");
  // Still UTF-8 at this point; only the screen converts the name to its code page.
  EXPECT_EQ((*list)[0].seller_name, "Dostawca Łódź");
  EXPECT_DOUBLE_EQ((*list)[0].gross, 123.0);
  // The file is looked up under the number in lower case, while the list keeps the capitals.
  EXPECT_EQ(t.read("ksef/zakupy/5250000007-20270110-0a1b2c3d4e02-6a.xml"), "<Faktura>2</Faktura>");
  EXPECT_FALSE(t.exists("ksef/zakupy/5250000007-20270201-0a1b2c3d4e03-6a.xml"));
}

// Purchases of January booked as posting leaves them: FZ/1 from the
// seller, FZ/2 not yet booked, and the seller's FZ/9 under another number.
struct Booking {
  // Declared before the tree, so it is built first and destroyed last.
  testing::Server server{kToken};
  Tree t;
  Booking() {
    server.receive("5250000007-20270104-0A1B2C3D4E01-6A", "FZ/1", "2027-01-04", "<F>1</F>");
    server.receive("5250000007-20270110-0A1B2C3D4E02-6A", "FZ/2", "2027-01-10", "<F>2</F>");
    // Has to be there before the period is made, so that the headers get the NR_KSEF field;
    // takeInto refuses a table without it.
    t.write("KSEF.TXT", "");
    t.period("27\\01");
    t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
    // The tax number is written with dashes on purpose: the match has to work on its digits.
    auto pz = [](const std::string& nrd, const std::string& number) {
      return tax::testing::FixDoc{.r_p = "P",
                                  .s_z = "Z",
                                  .rd = "PZ ",
                                  .nrd = nrd,
                                  .date = day(2027, 1, 5),
                                  .kto = "D",
                                  .odb = "D001",
                                  .regon = "525-000-00-07",
                                  .nodb = "Dostawca",
                                  .odbiorca = number,
                                  .lines = {{"23", 100, 23}}};
    };
    // Number 2 carries FZ/9, so no document answers to FZ/2 and that invoice gets no proposal.
    t.docs({pz("       1", "FZ/1"), pz("       2", "FZ/9")});
    t.write("ksef/ksef.cfg", "api=" + server.url() + "\nczekaj=0\n");
    EXPECT_TRUE(storeToken(*t.s, kToken).ok());
  }
  // Reads the number back from disk through the tax module, not through PurchaseBook. "(none)"
  // keeps a missing document apart from one whose number is still empty.
  std::string ksefOf(const std::string& nrd) {
    auto docs =
        tax::readDocuments(*t.s, "27\\01", {.from = day(2027, 1, 1), .to = day(2027, 1, 31)});
    EXPECT_TRUE(docs.ok());
    for (const auto& d : *docs)
      if (rt::trimAll(d.nrd) == nrd) return d.ksef;
    return "(none)";
  }
};

// The booked invoice is found by the seller's tax number and its number
// and takes its KSeF number; the other waits for the operator, who may
// not put a number on a sale or over another number.
TEST(Purchases, AReceivedInvoiceIsTakenIntoItsPurchaseDocument) {
  Booking b;
  auto http = curlTransport("", 10);
  auto list = fetchPurchases(*b.t.s, *http, day(2027, 1, 1), day(2027, 1, 31), [](int) {});
  ASSERT_TRUE(list.ok()) << list.status().message();
  ASSERT_EQ(list->size(), 2u);
  auto taken = assignPurchases(*b.t.s, *list);
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  // FZ/1 matches document 1 by seller and number; FZ/2 matches neither document, so the count is
  // 1.
  EXPECT_EQ(*taken, 1);
  EXPECT_EQ(b.ksefOf("1"), "5250000007-20270104-0A1B2C3D4E01-6A");
  EXPECT_EQ(b.ksefOf("2"), "");
  // The second run starts with a new PurchaseBook, so it depends on what the first wrote to disk.
  // FZ/1 is now found by its KSeF number and skipped as already linked.
  auto again = assignPurchases(*b.t.s, *list);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 0);  // once taken, found by its number
  auto found = findPurchase(*b.t.s, (*list)[0]);
  ASSERT_TRUE(found.ok() && *found);
  EXPECT_EQ(rt::trimAll((*found)->nrd), "1");
  // A lookup without a match is a success holding no document, which is why ok and the value are
  // checked separately.
  found = findPurchase(*b.t.s, (*list)[1]);
  ASSERT_TRUE(found.ok());
  EXPECT_FALSE(*found);

  EXPECT_EQ(takeInto(*b.t.s, (*list)[1], "27\\01", "PZ ", "       1").code(),
            rt::Code::kInvalid);  // holds FZ/1's number
  EXPECT_EQ(takeInto(*b.t.s, (*list)[1], "27\\01", "PZ ", "       7").code(), rt::Code::kNotFound);
  // takeInto does not compare invoice numbers, so the operator may put FZ/2 into the document
  // booked as FZ/9.
  ASSERT_TRUE(takeInto(*b.t.s, (*list)[1], "27\\01", "PZ ", "       2").ok());
  EXPECT_EQ(b.ksefOf("2"), "5250000007-20270110-0A1B2C3D4E02-6A");
  // The purchase rows of JPK_V7M(3) carry the numbers.
  auto docs =
      tax::readDocuments(*b.t.s, "27\\01", {.from = day(2027, 1, 1), .to = day(2027, 1, 31)});
  ASSERT_TRUE(docs.ok());
  const auto rows = tax::jpkRows(*docs, tax::Layout::kV7m);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(
      tax::ksefElement(rows[0]),
      std::make_pair(std::string("NrKSeF"), std::string("5250000007-20270104-0A1B2C3D4E01-6A")));
}

// The screen: the proposal confirmed with Enter, the other invoice taken
// into the document the operator names.
TEST(Purchases, TheScreenTakesInvoicesIntoTheDocumentsTheOperatorConfirms) {
  Booking b;
  auto& term = static_cast<rt::term::HeadlessTerminal&>(b.t.s->term());
  term.settings().confirm = true;
  std::string before, after;
  // These accept the two dates the form has filled in.
  term.pushKeys({rt::term::K_ENTER, rt::term::K_ENTER});
  term.pushAction([&] { before = term.screenText(); });
  // The first Enter opens the question for FZ/1 and the second confirms it. Down moves to FZ/2,
  // where Enter asks for a document because there is no proposal.
  term.pushKeys({rt::term::K_ENTER, rt::term::K_ENTER, rt::term::K_DOWN, rt::term::K_ENTER});
  term.pushText("PZ");
  term.pushKeys({rt::term::K_ENTER});
  // Typed without padding: the screen has to align it to eight characters before the document can
  // be found.
  term.pushText("2");
  term.pushKeys({rt::term::K_ENTER});
  // Queued behind the keys, so the picture is taken after both invoices have been handled.
  term.pushAction([&] { after = term.screenText(); });
  KSEF_ZAKUPY(*b.t.s);
  EXPECT_NE(before.find("FZ/1"), std::string::npos) << before;
  EXPECT_NE(before.find("PZ 1 ?"), std::string::npos) << before;
  EXPECT_NE(before.find("Dostawca"), std::string::npos) << before;
  // Checked on disk as well as on the screen, since the list alone would not prove that the header
  // was written.
  EXPECT_EQ(b.ksefOf("1"), "5250000007-20270104-0A1B2C3D4E01-6A");
  EXPECT_EQ(b.ksefOf("2"), "5250000007-20270110-0A1B2C3D4E02-6A");
  // No proposal mark may be left. The "(?)" in the bottom line does not disturb this, as a bracket
  // and not a space stands before its question mark.
  EXPECT_EQ(after.find(" ?"), std::string::npos) << after;
  EXPECT_NE(after.find("PZ 2"), std::string::npos) << after;
}

}  // namespace
}  // namespace ksef
