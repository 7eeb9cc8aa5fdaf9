#include "fiscal/simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fiscal/frame_text.h"
#include "fiscal/frames.h"
#include "rt/io/file.h"

namespace fiscal::sim {
namespace {

std::string line(int n, const char* name, double qty, char ptu, double price) {
  return escFrame(
      esc::line(n, receiptName(name, ptu, {}), quantityField(qty, "2"), ptu, price, qty * price));
}

const std::string kStatus = escFrameBare(esc::status());
const char kAccepted = static_cast<char>(kStatusBase | kFiscalBit | kAcceptedBit);
const char kRefused = static_cast<char>(kStatusBase | kFiscalBit);

TEST(Printer, AReceiptIsCheckedJournalledAndAnswered) {
  Printer p;
  const std::string receipt = escFrame(esc::header({"KASA: 1 SD       12-1  KOWALSKI"})) +
                              line(1, "MLEKO", 2, 'A', 12.30) + line(2, "CHLEB", 1, 'D', 4.20) +
                              escFrame(esc::errorMode(2)) +
                              escFrame(esc::closePlain("1", "7", 50, 28.80));
  EXPECT_EQ(p.feed(receipt), "");
  EXPECT_EQ(p.feed(kStatus), std::string(1, kAccepted));
  ASSERT_EQ(p.receipts().size(), 1u);
  const Receipt& r = p.receipts()[0];
  EXPECT_DOUBLE_EQ(r.total, 28.80);
  EXPECT_DOUBLE_EQ(r.paid, 50);
  EXPECT_DOUBLE_EQ(r.gross.at('A'), 24.60);
  EXPECT_NE(p.journal().find("SPRZEDAZ A 24.60  PTU 4.60"), std::string::npos) << p.journal();
  EXPECT_NE(p.journal().find("SPRZEDAZ D 4.20  PTU 0.20"), std::string::npos);
  EXPECT_EQ(p.frames().size(), 6u);

  p.feed(escFrame(esc::dailyReport()));
  EXPECT_NE(p.journal().find("RAPORT DOBOWY nr 1\n  A 23%  brutto 24.60  PTU 4.60\n"
                             "  D 5%  brutto 4.20  PTU 0.20\n"
                             "  RAZEM brutto 28.80  PTU 4.80\n  paragony 1, anulowane 0\n"),
            std::string::npos)
      << p.journal();
}

TEST(Printer, WhatIsWrongIsRefusedAndTheStatusSaysSo) {
  struct Case {
    const char* what;
    std::string stream;
  };
  std::string bad_line = line(1, "MLEKO", 2, 'A', 12.30);
  bad_line[bad_line.size() - 3] ^= 1;  // one checksum digit
  const std::string head = escFrame(esc::header({"KASA: 1"}));
  const Case cases[] = {
      {"a line with a wrong checksum",
       head + bad_line + escFrame(esc::closePlain("1", "7", 24.6, 24.6))},
      {"a total that is not the sum",
       head + line(1, "MLEKO", 2, 'A', 12.30) + escFrame(esc::closePlain("1", "7", 20, 20))},
      {"a closing without a receipt", escFrame(esc::closePlain("1", "7", 1, 1))},
      {"an unknown command", escFrame("0$q")},
      {"a POSNET frame with a wrong CRC", "\x02trinit\tbm0\t#0000\x03"},
  };
  for (const Case& c : cases) {
    Printer p;
    p.feed(c.stream);
    EXPECT_EQ(p.feed(kStatus), std::string(1, kRefused)) << c.what;
    EXPECT_TRUE(p.receipts().empty()) << c.what;
    EXPECT_FALSE(p.refusals().empty()) << c.what;
  }
}

TEST(Printer, ModesSilentRefuseAndGarbage) {
  const std::string receipt = escFrame(esc::header({"KASA: 1"})) + line(1, "MLEKO", 1, 'A', 2) +
                              escFrame(esc::closePlain("1", "7", 2, 2)) + kStatus;
  Printer silent, refusing, garbage;
  silent.setMode(Mode::kSilent);
  refusing.setMode(Mode::kRefuse);
  garbage.setMode(Mode::kGarbage);
  EXPECT_EQ(silent.feed(receipt), "");
  EXPECT_EQ(refusing.feed(receipt), std::string(1, kRefused));
  EXPECT_TRUE(refusing.receipts().empty());
  const std::string g = garbage.feed(receipt);
  EXPECT_GT(g.size(), 1u);
  EXPECT_NE(static_cast<unsigned char>(g[0]) & 0xE0, kStatusBase);
  Printer nonfiscal;
  nonfiscal.setFiscal(false);
  EXPECT_EQ(nonfiscal.feed(kStatus), std::string(1, kStatusBase | kAcceptedBit));
}

TEST(Printer, APosnetReceiptWithChange) {
  Printer p;
  std::string stream = posnetFrame("trinit", {"bm0"}) + posnet::line("MLEKO", '0', 12.30, 2);
  for (const std::string& f : posnet::close(24.60, 30, true, false)) stream += f;
  p.feed(stream);
  EXPECT_TRUE(p.lastAccepted()) << (p.refusals().empty() ? "" : p.refusals()[0]);
  ASSERT_EQ(p.receipts().size(), 1u);
  EXPECT_DOUBLE_EQ(p.receipts()[0].total, 24.60);
  EXPECT_DOUBLE_EQ(p.receipts()[0].paid, 30);
  p.feed(posnetFrame("dailyrep"));
  EXPECT_NE(p.journal().find("A 23%  brutto 24.60  PTU 4.60"), std::string::npos);
}

#ifdef SKLAD_BINARY
// The real binary: the slave path it prints is a serial device whose
// printer answers the status query, and its journal reaches the file.
TEST(FiscalSimCommand, TheBinaryServesAPseudoTerminalAndWritesItsJournal) {
  char dir[] = "/tmp/sklad-sim-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string journal = std::string(dir) + "/journal.txt";
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    execl(SKLAD_BINARY, SKLAD_BINARY, "fiscal-sim", "--journal", journal.c_str(), nullptr);
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  auto first = rt::io::readWithin(from_child[0], 200, {5000, 200});
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->rfind("PTY /dev/", 0), 0u) << *first;
  const std::string slave = first->substr(4, first->find('\n') - 4);

  auto port = rt::io::SerialPort::open(slave, {});
  ASSERT_TRUE(port.ok()) << port.status().message();
  ASSERT_TRUE(port->write(escFrame(esc::header({"KASA: 1"})) + line(1, "MLEKO", 2, 'A', 12.30) +
                              escFrame(esc::closePlain("1", "7", 24.6, 24.6)) + kStatus,
                          1000)
                  .ok());
  auto status = port->read(1, {2000, 15});
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, std::string(1, kAccepted));

  ASSERT_EQ(write(to_child[1], "quit\n", 5), 5);
  int code = -1;
  ASSERT_EQ(waitpid(pid, &code, 0), pid);
  EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0);
  const std::string j = rt::io::readWholeFile(rt::io::Fs::real(), journal).value();
  EXPECT_NE(j.find("PARAGON FISKALNY nr 1"), std::string::npos) << j;
  EXPECT_NE(j.find("SUMA PLN 24.60"), std::string::npos) << j;
  close(to_child[1]);
  close(from_child[0]);
  unlink(journal.c_str());
  rmdir(dir);
}
#endif

}  // namespace
}  // namespace fiscal::sim
