/*
 * Runs the built program as a shell command against the test server and checks exit codes and
 * printed text. The single test is one long story whose steps depend on each other: store the
 * token, queue an invoice, fail to send it while the server is down, send it when the server is
 * back, then fetch a purchase invoice and tie it to its document. The tree on disk and the
 * server's memory carry the state from step to step.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ksef/ksef_testing.h"
#include "tax/tax_testing.h"

namespace ksef {
namespace {

using tax::testing::day;
using tax::testing::Tree;

// Serves both as the token the server accepts and as the text that must not turn up in output or
// requests.
const std::string kToken = "20270103-EC-TOKEN-SECRET-0123456789";

struct Ran {
  int code;
  std::string out;
};

// The real binary in the tree's directory; stdout and stderr together.
Ran sklad(const Tree& t, const std::string& args, const std::string& input = "") {
  // The input stands in single quotes for the shell, so it must not contain one. The cd matters
  // because the command takes its data tree from the current directory.
  const std::string cmd = "cd '" + t.dir.string() + "' && printf '%s\\n' '" + input + "' | '" +
                          SKLAD_BINARY "' ksef " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  const int st = p ? pclose(p) : -1;
  // The code is -1 when popen failed or the program did not exit by itself.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(KsefCommand, SendExitsZeroOnlyWhenTheQueueReachedKsef) {
  testing::Server server(kToken);
  Tree t;
  t.write("KSEF.TXT", "");
  t.period("27\\01");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  // Kind and number are stored in the padded widths that "add 01.27 FV 1" builds.
  t.docs({{.rd = "FV ",
           .nrd = "       1",
           .date = day(2027, 1, 2),
           .odb = "ODB1",
           .regon = "525-000-00-07",
           .nodb = "Odbiorca",
           .uodb = "Polna 1",
           .lines = {{.rate = "23", .wartosc = 100, .podatek = 23}}}});
  t.write("ksef/ksef.cfg", "api=" + server.url() + "\nczekaj=0\n");

  Ran r = sklad(t, "token", kToken);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find(kToken), std::string::npos);
  r = sklad(t, "add 01.27 FV 1");
  ASSERT_EQ(r.code, 0) << r.out;
  r = sklad(t, "add 01.27 FV 2");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Brak dokumentu FV/2"), std::string::npos) << r.out;

  // With no listener the send fails, and the invoice stays queued (K) with its offline deadline.
  server.stop();
  r = sklad(t, "send");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("KSeF niedostepny"), std::string::npos) << r.out;
  r = sklad(t, "list");
  EXPECT_NE(r.out.find("K 27\\01 FV  1        02.01.2027 do 04.01.2027"), std::string::npos)
      << r.out;

  // The port is the same as before, so the address in ksef.cfg still holds.
  server.start();
  r = sklad(t, "send");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "wyslane: 1, odrzucone: 0, w kolejce: 0\n");
  r = sklad(t, "list");
  EXPECT_NE(r.out.find("P 27\\01 FV  1        02.01.2027  5260001246-20270102-"), std::string::npos)
      << r.out;
  server.receive("5250000007-20270104-0A1B2C3D4E01-6A", "FZ/1", "2027-01-04", "<Faktura/>");
  r = sklad(t, "fetch 01.01.2027 31.01.2027");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "5250000007-20270104-0A1B2C3D4E01-6A 2027-01-04 5250000007 FZ/1 123.00 PLN "
            "Dostawca Łódź\n");
  // Booked as PZ 1 with the supplier's number: proposed, then taken.
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
  t.docs({{.r_p = "P",
           .s_z = "Z",
           .rd = "PZ ",
           .nrd = "       1",
           .date = day(2027, 1, 5),
           .kto = "D",
           .regon = "525-000-00-07",
           .odbiorca = "FZ/1",
           .lines = {{"23", 100, 23}}}});
  // The listing comes before the assignment, hence "?" here and none in the next fetch.
  r = sklad(t, "fetch 01.01.2027 31.01.2027 --przypisz");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Dostawca Łódź  -> PZ 1 ?\nprzypisane: 1\n"), std::string::npos) << r.out;
  r = sklad(t, "fetch 01.01.2027 31.01.2027");
  EXPECT_NE(r.out.find("Dostawca Łódź  -> PZ 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(sklad(t, "fetch 31.01.2027 01.01.2027").code, 2);
  EXPECT_EQ(sklad(t, "bogus").code, 2);
  EXPECT_EQ(server.log().find(kToken), std::string::npos);
}

}  // namespace
}  // namespace ksef
