// The print key in the real program on the demo data. An invoice: log in,
// a new invoice for a demo customer with three lines, F5 prints it to the
// viewer (the original and the customer's copy) and, with the automatic
// posting, posts it; the tables read back with `sklad db dump` hold the
// header, the lines, the moved stock and the settlement item. A retail
// sale: F5 sends it to `sklad fiscal-sim` on a pseudo-terminal; confirmed,
// it is posted; with the simulator silent nothing is posted and the
// operator is asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pty_screen.h"
#include "rt/io/file.h"
#include "rt/table/mem.h"

namespace fs = std::filesystem;

namespace {

using Row = std::map<std::string, std::string>;

// One CSV record of `sklad db dump` (fields may be quoted).
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::vector<Row> dump(const fs::path& table) {
  std::vector<Row> rows;
  FILE* p = popen(("'" SKLAD_BINARY "' db dump '" + table.string() + "'").c_str(), "r");
  if (!p) return rows;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << table;
  std::vector<std::string> head;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> f = fields(line);
    if (head.empty()) {
      head = f;
      continue;
    }
    Row r;
    for (size_t i = 0; i < head.size() && i < f.size(); ++i) r[head[i]] = f[i];
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

double stockOf(const std::vector<Row>& as, const std::string& indeks) {
  for (const Row& r : as)
    if (r.at("MAG") == "1" && trim(r.at("INDEKS")) == indeks) return std::stod(r.at("ILOSC"));
  return -1;
}

TEST(PrintKeyE2e, AnInvoiceForADemoCustomerIsPrintedToTheViewerAndPosted) {
  char tmpl[] = "/tmp/sklad-printkey-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl, demo = dir / "demo";
  ASSERT_EQ(std::system(("'" SKLAD_BINARY "' db demo '" + demo.string() + "' >/dev/null").c_str()),
            0);
  // Posted right after printing; prints go to the viewer.
  ASSERT_TRUE(rt::table::saveMem(rt::io::Fs::real(), (demo / "parametr.mem").string(),
                                 {{"J_AUTOMAT", rt::Value("T")}})
                  .ok());
  // The copies marked, so that the viewer's second page can be told apart.
  for (const char* marker : {"aaa.txt", "oryginal.txt"}) {
    std::FILE* f = std::fopen((demo / marker).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  fs::path period;
  for (const auto& y : fs::directory_iterator(demo))
    if (y.is_directory() && fs::exists(y.path() / "01" / "dowod.dbf")) period = y.path() / "01";
  ASSERT_FALSE(period.empty());
  const std::vector<Row> as_before = dump(period / "as.dbf");
  const std::vector<Row> dowod_before = dump(period / "dowod.dbf");

  e2e::PtyProgram p;
  const std::string cmd = "cd '" + demo.string() + "' && exec '" SKLAD_BINARY "'";
  ASSERT_TRUE(
      p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir / "guard").string()}));
  ASSERT_TRUE(p.waitFor("Enter-Zalogowanie", 20)) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("Edycja")) << p.screenText();
  p.send("\r");  // Documents, "Edycja"
  ASSERT_TRUE(p.waitFor("E D Y C J A")) << p.screenText();
  // The kind, date, payment, term and warehouse as proposed; the customer.
  for (int i = 0; i < 5; ++i) {
    p.send("\r");
    p.pump(0.3);
  }
  p.send("WISNIE01\r");
  ASSERT_TRUE(p.waitFor("MARKET T. WI")) << p.screenText();
  p.send("\x1b[6~");  // the party's form ends
  for (int i = 0; i < 6 && !p.contains("F5-DRUK"); ++i) {
    p.send("\r");
    p.pump(0.5);
  }
  ASSERT_TRUE(p.contains("F5-DRUK")) << p.screenText();
  const std::string nrd = trim(p.rowText(2).substr(p.rowText(2).find("Nr:") + 3, 9));
  const char* items[] = {"NAB00001", "NAB00002", "NAB00003"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) p.send("\x1b[B");  // Down below the last line: a new one
    p.pump(0.3);
    p.send(std::string(items[i]) + "\r");
    p.pump(0.3);
    p.send(std::to_string(i + 1) + "\r");
    p.pump(0.3);
    p.send("\r");  // the price kept
    p.pump(0.5);
  }
  ASSERT_TRUE(p.waitFor("NAB00003")) << p.screenText();
  p.send("\x1b[15~");  // F5
  // The viewer draws its page in pieces on a busy machine: each step waits
  // for what it must see.
  ASSERT_TRUE(p.waitFor("FAKTURA", 20)) << p.screenText();
  EXPECT_TRUE(p.waitFor("MLEKO UHT", 20)) << p.screenText();
  p.send("\x1b");
  // The customer's second copy, marked, in the viewer again.
  ASSERT_TRUE(p.waitFor("             KOPIA", 20)) << p.screenText();
  p.send("\x1b");
  std::vector<Row> dowod = dump(period / "dowod.dbf");
  for (int i = 0; i < 100 && dowod.size() == dowod_before.size(); ++i) {
    p.pump(0.2);
    dowod = dump(period / "dowod.dbf");
  }
  for (int i = 0; i < 50 && p.contains("F5-DRUK"); ++i) p.pump(0.2);
  EXPECT_FALSE(p.contains("F5-DRUK")) << "posted and left: " << p.screenText();

  ASSERT_EQ(dowod.size(), dowod_before.size() + 1);
  const Row& h = dowod.back();
  EXPECT_EQ(trim(h.at("RD")), "FV");
  EXPECT_EQ(trim(h.at("NRD")), nrd);
  EXPECT_EQ(trim(h.at("ODB")), "WISNIE01");
  int lines = 0;
  for (const Row& r : dump(period / "dow.dbf"))
    if (trim(r.at("RD")) == "FV" && trim(r.at("NRD")) == nrd) ++lines;
  EXPECT_EQ(lines, 3);
  const std::vector<Row> as_after = dump(period / "as.dbf");
  for (int i = 0; i < 3; ++i)
    EXPECT_DOUBLE_EQ(stockOf(as_after, items[i]), stockOf(as_before, items[i]) - (i + 1))
        << items[i];
  bool settled = false;
  for (const Row& r : dump(period / "fa_n.dbf"))
    settled |=
        trim(r.at("RD")) == "FV" && trim(r.at("NRD")) == nrd && trim(r.at("ODB")) == "WISNIE01";
  EXPECT_TRUE(settled);
  p.signal(SIGTERM);
  (void)p.wait(10);
  fs::remove_all(dir);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PrintKeyE2e, ARetailSaleIsPostedOnlyWhenTheFiscalPrinterConfirmedIt) {
  for (const bool silent : {false, true}) {
    char tmpl[] = "/tmp/sklad-printkey-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl, demo = dir / "demo", journal = dir / "journal.txt";
    ASSERT_EQ(
        std::system(("'" SKLAD_BINARY "' db demo '" + demo.string() + "' >/dev/null").c_str()), 0);
    int to_sim[2], from_sim[2];
    ASSERT_EQ(pipe(to_sim), 0);
    ASSERT_EQ(pipe(from_sim), 0);
    const pid_t sim = fork();
    if (sim == 0) {
      dup2(to_sim[0], 0);
      dup2(from_sim[1], 1);
      close(to_sim[1]);
      close(from_sim[0]);
      execl(SKLAD_BINARY, SKLAD_BINARY, "fiscal-sim", "--journal", journal.c_str(), nullptr);
      _exit(127);
    }
    close(to_sim[0]);
    close(from_sim[1]);
    struct Reaper {
      pid_t pid;
      ~Reaper() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
          kill(pid, SIGTERM);
          waitpid(pid, nullptr, 0);
        }
      }
    } reaper{sim};
    char buf[256] = {};
    const ssize_t n = read(from_sim[0], buf, sizeof buf - 1);
    ASSERT_GT(n, 4);
    const std::string first(buf, n);
    ASSERT_EQ(first.rfind("PTY ", 0), 0u) << first;
    const std::string slave = first.substr(4, first.find('\n') - 4);
    std::ofstream(demo / "vat.ini", std::ios::binary)
        << "[System]\r\nCom1Device=" << slave << "\r\n";
    ASSERT_TRUE(rt::table::saveMem(rt::io::Fs::real(), (demo / "parametr.mem").string(),
                                   {{"J_DF", rt::Value("SD")}})
                    .ok());
    fs::path period;
    for (const auto& y : fs::directory_iterator(demo))
      if (y.is_directory() && fs::exists(y.path() / "01" / "dowod.dbf")) period = y.path() / "01";
    ASSERT_FALSE(period.empty());
    const size_t headers = dump(period / "dowod.dbf").size();

    e2e::PtyProgram p;
    const std::string cmd = "cd '" + demo.string() + "' && exec '" SKLAD_BINARY "'";
    ASSERT_TRUE(
        p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir / "guard").string()}));
    ASSERT_TRUE(p.waitFor("Enter-Zalogowanie", 20)) << p.screenText();
    p.send("\r");
    ASSERT_TRUE(p.waitFor("Edycja")) << p.screenText();
    p.send("\r");
    ASSERT_TRUE(p.waitFor("E D Y C J A")) << p.screenText();
    p.send("\x1b[3~\x1b[3~SD\r");  // the kind typed over the proposal
    for (int i = 0; i < 10 && !p.contains("F5-DRUK"); ++i) {
      p.send("\r");
      p.pump(0.5);
    }
    ASSERT_TRUE(p.contains("F5-DRUK")) << p.screenText();
    p.pump(1);  // the line entry opens on its own, at the bar code
    p.send("\r");
    p.pump(0.5);
    p.send("NAB00001\r");
    p.pump(0.3);
    p.send("2\r");
    p.pump(0.3);
    p.send("\r");
    ASSERT_TRUE(p.waitFor("MLEKO UHT")) << p.screenText();
    p.pump(0.5);
    if (silent) {
      ASSERT_EQ(write(to_sim[1], "silent\n", 7), 7);
      p.pump(0.3);
    }
    p.send("\x1b[15~");  // F5
    if (silent) {
      // The paper receipt the failed one leaves is not printed here.
      ASSERT_TRUE(p.waitFor("PRZYGOTUJ", 30)) << p.screenText();
      p.send("\x1b");
      ASSERT_TRUE(p.waitFor("Problem z fiskalna. Zapisac dowod ?", 30)) << p.screenText();
      p.send("N");
      ASSERT_TRUE(p.waitFor("F5-DRUK")) << p.screenText();
      EXPECT_EQ(dump(period / "dowod.dbf").size(), headers) << "nothing posted";
    } else {
      bool printed = false;
      for (int i = 0; i < 100 && !printed; ++i) {
        printed = slurp(journal).find("MLEKO") != std::string::npos;
        if (!printed) p.pump(0.1);
      }
      EXPECT_TRUE(printed) << slurp(journal) << p.screenText();
      for (int i = 0; i < 50 && p.contains("F5-DRUK"); ++i) p.pump(0.1);
      EXPECT_FALSE(p.contains("F5-DRUK")) << "posted and left: " << p.screenText();
      const std::vector<Row> dowod = dump(period / "dowod.dbf");
      ASSERT_EQ(dowod.size(), headers + 1);
      EXPECT_EQ(trim(dowod.back().at("RD")), "SD");
    }
    ASSERT_EQ(write(to_sim[1], "quit\n", 5), 5);
    int st = -1;
    ASSERT_EQ(waitpid(sim, &st, 0), sim);
    reaper.pid = -1;
    close(to_sim[1]);
    close(from_sim[0]);
    p.signal(SIGTERM);
    (void)p.wait(10);
    fs::remove_all(dir);
  }
}

}  // namespace
