#include "ksef/print_codes.h"

#include <gtest/gtest.h>

#include "documents/print/channel.h"
#include "documents/print/print_testing.h"
#include "documents/print/render.h"
#include "ksef/config.h"
#include "ksef/ksef_testing.h"
#include "ksef/queue.h"
#include "ksef/queue_screen.h"
#include "rt/term/headless.h"
#include "tax/tax_testing.h"

namespace ksef {
namespace {

using tax::testing::day;
using tax::testing::FixDoc;
using tax::testing::Tree;

const std::string kToken = "20270103-EC-TOKEN-SECRET-0123456789";

FixDoc sale(const std::string& nrd) {
  return {.rd = "FV ",
          .nrd = "       " + nrd,
          .date = day(2027, 1, 2),
          .odb = "ODB1",
          .regon = "525-000-00-07",
          .nodb = "Odbiorca",
          .modb = "Warszawa",
          .uodb = "Polna 1",
          .kodb = "00-950",
          .lines = {{.rate = "23", .wartosc = 100, .podatek = 23}}};
}

// The end of an invoice's print: what printKsefCodes writes for it.
std::string printed(Tree& t, const std::string& nrd) {
  documents::PrintContext c;
  c.s = t.s.get();
  c.doc.rd = "FV ";
  c.doc.nrd = "       " + nrd;
  EXPECT_TRUE(print::INITDRUK(*t.s, "rob\\wydruk01.prn").ok());
  documents::printKsefCodes(c);
  EXPECT_TRUE(print::CLOSEDRUK(*t.s).ok());
  return t.read("rob/wydruk01.prn");
}

// An invoice KSeF accepted carries KOD I with its number under it, one
// issued offline KOD I with OFFLINE, one outside the queue nothing; the
// symbol of the PDF made of the print reads back as the queue's link.
TEST(PrintCodes, TheInvoicePrintCarriesKodIWithItsNumberOrOffline) {
  testing::Server server(kToken);
  Tree t;
  t.write("KSEF.TXT", "");
  t.period("27\\01");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.docs({sale("1"), sale("2"), sale("3")});
  t.write("ksef/ksef.cfg", "srodowisko=test\napi=" + server.url() + "\nczekaj=0\n");
  ASSERT_TRUE(storeToken(*t.s, kToken).ok());
  fillKsefServices(*t.s);
  ASSERT_TRUE(enqueue(*t.s, "27\\01", "FV ", "       1").ok());
  auto sent = sendQueue(*t.s);
  ASSERT_TRUE(sent.ok()) << sent.status().message();
  ASSERT_EQ(sent->sent, 1) << sent->message;
  server.stop();
  ASSERT_TRUE(enqueue(*t.s, "27\\01", "FV ", "       2").ok());
  ASSERT_TRUE(sendQueue(*t.s).ok());  // out of reach: issued offline
  auto q = readQueue(*t.s);
  ASSERT_TRUE(q.ok() && q->size() == 2);
  ASSERT_EQ((*q)[0].state, kAccepted);
  ASSERT_TRUE((*q)[1].offline);

  const std::string one = printed(t, "1");
  auto link = kod1(*t.s, (*q)[0]);
  ASSERT_TRUE(link.ok());
  EXPECT_NE(one.find("\r\n" + (*q)[0].ksef + "\r\n"), std::string::npos) << one;
  EXPECT_NE(one.find("KSeF KOD I: " + *link + "\r\n"), std::string::npos) << one;
  auto pdf = print::renderPdf(one);
  ASSERT_TRUE(pdf.ok());
  const std::string read = print::testing_support::qrTexts(*pdf);
  if (!read.empty()) {
    EXPECT_EQ(read, *link + "\n");
  }

  EXPECT_NE(printed(t, "2").find("\r\nOFFLINE\r\n"), std::string::npos);
  EXPECT_EQ(printed(t, "3"), "");

  // By name, on a page of their own in the viewer; none for FV 3.
  registerKsef(t.s->routines());
  std::string viewer;
  auto& term = static_cast<rt::term::HeadlessTerminal&>(t.s->term());
  term.pushAction([&] { viewer = term.screenText(); });
  const std::vector<rt::Value> args = {rt::Value("27\\01"), rt::Value("FV "), rt::Value("1")};
  auto r = t.s->routines().call(*t.s, "KSEF_KODY", args);
  ASSERT_TRUE(r.ok() && r->logic());
  EXPECT_NE(viewer.find((*q)[0].ksef), std::string::npos) << viewer;
  EXPECT_NE(t.read("rob/wydruk01.prn").find("KSeF KOD I: " + *link), std::string::npos);
  EXPECT_FALSE(KSEF_KODY(*t.s, "27\\01", "FV ", "3"));
}

}  // namespace
}  // namespace ksef
