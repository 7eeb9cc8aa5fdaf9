/*
 * Drives the queue screen through a headless terminal against a local test server. Two invoices
 * are first sent while the server is stopped, which leaves both offline; the screen then sends
 * them, shows the refusal of the second and puts it back in the queue. Screen texts are captured
 * between the keys and compared after the screen has ended.
 */
#include "ksef/queue_screen.h"

#include <gtest/gtest.h>

#include "ksef/config.h"
#include "ksef/ksef_testing.h"
#include "ksef/queue.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "store/store_testing.h"
#include "tax/tax_testing.h"

namespace ksef {
namespace {

using tax::testing::day;
using tax::testing::Tree;
namespace k = rt::term;

const std::string kToken = "20270103-EC-TOKEN-SECRET-0123456789";

TEST(QueueScreen, ShowsTheOfflineQueueSendsItAndResendsARefusal) {
  testing::Server server(kToken);
  Tree t;
  t.write("KSEF.TXT", "");
  t.period("27\\01");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  auto sale = [](const std::string& nrd, rt::Date d) {
    return tax::testing::FixDoc{.rd = "FV ",
                                .nrd = nrd,
                                .date = d,
                                .odb = "ODB1",
                                .regon = "525-000-00-07",
                                .nodb = "Odbiorca",
                                .uodb = "Polna 1",
                                .lines = {{.rate = "23", .wartosc = 100, .podatek = 23}}};
  };
  // Both dates are Fridays, so the deadlines fall on the Mondays, 4 and 11 January. The server
  // accepts the first invoice and refuses the second.
  t.docs({sale("       1", day(2027, 1, 1)), sale("       2", day(2027, 1, 8))});
  t.write("ksef/ksef.cfg", "api=" + server.url() + "\nczekaj=0\n");
  ASSERT_TRUE(storeToken(*t.s, kToken).ok());
  ASSERT_TRUE(enqueue(*t.s, "27\\01", "FV ", "       1").ok());
  ASSERT_TRUE(enqueue(*t.s, "27\\01", "FV ", "       2").ok());
  server.stop();
  ASSERT_TRUE(sendQueue(*t.s).ok());
  server.start();

  store::testing::Messages shown(*t.s);
  auto& term = static_cast<k::HeadlessTerminal&>(t.s->term());
  std::string offline, sent, refusal, again;
  // Keys and actions are queued in advance, because KSEF_KOLEJKA returns only after Esc. Their
  // order is the scenario: each action captures what the keys before it produced.
  term.pushAction([&] { offline = term.screenText(); });
  term.pushKeys({k::K_F2});
  term.pushAction([&] { sent = term.screenText(); });
  // The send went back to the top row, so one step down reaches the refused invoice.
  term.pushKeys({k::K_DOWN, k::K_ENTER});
  term.pushAction([&] { refusal = shown.shown.empty() ? "" : shown.shown.back(); });
  term.pushKeys({k::K_F3});
  term.pushAction([&] { again = term.screenText(); });
  term.pushKeys({k::K_ESC});
  KSEF_KOLEJKA(*t.s);

  EXPECT_NE(offline.find("KSeF - kolejka faktur"), std::string::npos) << offline;
  EXPECT_NE(offline.find("offline  │FV │1       │01.01.2027│04.01.2027"), std::string::npos)
      << offline;
  EXPECT_NE(sent.find("przyjęta │FV │1       │01.01.2027│          │5260001246-20270101-"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("odrzucona│FV │2       │08.01.2027│          │450: Blad weryfikacji"),
            std::string::npos)
      << sent;
  EXPECT_TRUE(shown.has("Wyslane: 1, odrzucone: 1"));
  EXPECT_TRUE(refusal.starts_with("450: Blad weryfikacji semantyki")) << refusal;
  // The resent entry is waiting again and has kept its offline mark, so its deadline is back in
  // the row.
  EXPECT_NE(again.find("offline  │FV │2       │08.01.2027│11.01.2027"), std::string::npos) << again;
}

}  // namespace
}  // namespace ksef
