#include "maintenance/unarc.h"

#include <gtest/gtest.h>

#include "maintenance/archive.h"
#include "maintenance/copy.h"
#include "maintenance/maintenance_testing.h"
#include "rt/io/zip.h"
#include "rt/text/codepage.h"
#include "shell/base/vars.h"
#include "store/net.h"
#include "store/store_testing.h"

namespace maintenance {
namespace {

using rt::term::K_ENTER;
using testing::Tree;
namespace fs = std::filesystem;

struct Restoring : Tree {
  store::testing::Messages said{*s};
  fs::path drive_d = dir / "dyskD";
  int reindexed = 0;
  Restoring() {
    standard();
    s->vars().set(shell::HH, std::string("14\\03"));
    s->term().settings().confirm = true;
    fs::create_directories(drive_d / "vat");
    s->paths().mapDrive('D', drive_d.string());
    maintenanceHooks(*s).reindex = [this](shell::Session&) {
      ++reindexed;
      return true;
    };
    EXPECT_TRUE(
        writeArchive((drive_d / "vat").string(), periodPlans(*s, Period{3, 14}, clock.now())[0])
            .ok());
  }
  // Drive D, no folder, both questions answered yes.
  void answer() {
    term.pushText("D");
    term.pushKeys({K_ENTER, K_ENTER, 'T', 'T'});
  }
  void damage() {
    write("14/03/as.dbf", "zniszczone");
    fs::remove(dir / "14/03/uwagi.dbt");
  }
};

TEST(RestoreDialog, RestoresThePeriodAndReindexes) {
  Restoring t;
  const auto before = t.hashes("14");
  t.damage();
  t.answer();
  ASSERT_TRUE(UNARC_DBF(*t.s)) << ::testing::PrintToString(t.said.shown) << t.term.screenText();
  EXPECT_EQ(t.hashes("14"), before);
  EXPECT_EQ(t.reindexed, 1);
  EXPECT_TRUE(t.said.has(rt::pl("VAT0314.ZIP-pliki zostały rozpakowane")));
  EXPECT_FALSE(t.exists("KONIEC.TXT"));
  // The indexes of the tables brought back are rebuilt even if this
  // re-indexing is cut short: the next start sees the trace.
  EXPECT_TRUE(t.exists("indeksuj.txt"));
}

// With VV.TXT and ZIP.TXT and no name typed, the stamped archives of the
// month are offered in the file list and the one chosen is restored.
TEST(RestoreDialog, TheStampedArchiveChosenFromTheListIsRestored) {
  Restoring t;
  t.write("VV.TXT", "");
  t.write("ZIP.TXT", "");
  auto plan = periodPlans(*t.s, Period{3, 14}, t.clock.now())[0];
  plan.file = "VV140301_0900.ZIP";
  ASSERT_TRUE(writeArchive((t.drive_d / "vat").string(), plan).ok());
  const auto first = t.hashes("14");
  t.table("14/03/as.dbf", 7, "N");
  plan.file = "VV140305_1200.ZIP";
  ASSERT_TRUE(writeArchive((t.drive_d / "vat").string(), plan).ok());
  t.damage();
  t.term.pushText("D");
  t.term.pushKeys({K_ENTER, K_ENTER});
  std::string list;
  t.term.pushAction([&] { list = t.term.screenText(); });
  t.term.pushKeys({K_ENTER, 'T', 'T'});
  ASSERT_TRUE(UNARC_DBF(*t.s)) << ::testing::PrintToString(t.said.shown) << t.term.screenText();
  EXPECT_NE(list.find("VV140305_1200"), std::string::npos) << list;
  EXPECT_EQ(t.hashes("14"), first);
}

// Tables that do not open after the restore end the program, and the end
// marker goes first, since the end skips every destructor.
TEST(RestoreDialog, AFailedReindexEndsTheProgramWithoutTheEndMarker) {
  Restoring t;
  bool ended = false, marker_at_end = true;
  maintenanceHooks(*t.s).reindex = [](shell::Session&) { return false; };
  maintenanceHooks(*t.s).endProgram = [&](shell::Session&) {
    ended = true;
    marker_at_end = t.exists("KONIEC.TXT");
  };
  t.answer();
  EXPECT_FALSE(UNARC_DBF(*t.s));
  EXPECT_TRUE(ended);
  EXPECT_FALSE(marker_at_end);
}

TEST(RestoreDialog, EveryRefusalLeavesTheTablesAndNoEndMarker) {
  struct Case {
    const char* what;
    std::function<void(Restoring&)> prepare;
    std::vector<int> keys;  // after the drive
    const char* message;    // "" none
  };
  const std::vector<Case> cases = {
      {"the operator does not confirm", nullptr, {K_ENTER, K_ENTER, 'T', 'N'}, ""},
      {"no archive",
       [](Restoring& t) { fs::remove(t.drive_d / "vat/VAT0314.ZIP"); },
       {K_ENTER, K_ENTER, 'T', 'T'},
       "Brak pliku VAT0314.ZIP"},
      {"a hostile archive",
       [](Restoring& t) {
         auto w = rt::io::ZipWriter::create((t.drive_d / "vat/VAT0314.ZIP").string());
         ASSERT_TRUE(w.ok());
         ASSERT_TRUE(w->addFile("14/03/../../x", (t.dir / "prawa.dbf").string(), 6).ok());
         ASSERT_TRUE(w->close().ok());
       },
       {K_ENTER, K_ENTER, 'T', 'T'},
       "Niedozwolona nazwa w archiwum: 14/03/../../x"},
      {"in an earlier month",
       [](Restoring& t) { t.s->vars().set(shell::HH_ARC, std::string("13\\12")); },
       {},
       "Praca w archiwum - blokada"},
  };
  for (const Case& c : cases) {
    Restoring t;
    t.damage();
    if (c.prepare) c.prepare(t);
    const auto before = t.hashes("");
    if (!c.keys.empty()) {
      t.term.pushText("D");
      t.term.pushKeys(c.keys);
    }
    EXPECT_FALSE(UNARC_DBF(*t.s)) << c.what;
    const auto after = t.hashes("");
    for (const auto& [name, hash] : before)
      if (!name.starts_with("dyskD")) {
        EXPECT_EQ(after.at(name), hash) << c.what << " " << name;
      }
    if (*c.message) {
      EXPECT_TRUE(t.said.has(c.message)) << c.what << ::testing::PrintToString(t.said.shown);
    }
    EXPECT_FALSE(t.exists("KONIEC.TXT")) << c.what;
    EXPECT_EQ(t.reindexed, 0) << c.what;
  }
}

// Another copy of the program in a process of its own holds the company
// table as every station does: the restore waits for it to leave, then
// refuses, and nothing of the tables changes.
TEST(RestoreDialog, RefusedWhileAStationRunsInAnotherProcess) {
  Restoring t;
  t.damage();
  const auto before = t.hashes("14");
  store::testing::Child station([&](store::testing::Child& c) {
    shell::testing::TempSession mine;
    shell::Session s({t.dir.string(), &mine.term, nullptr, &mine.clock});
    if (!store::NET_USE(s, "firma", "firma", false, 1)) return 1;
    c.send('r');
    c.receive();
    return 0;
  });
  ASSERT_EQ(station.receive(), 'r');
  t.answer();
  EXPECT_FALSE(UNARC_DBF(*t.s));
  EXPECT_TRUE(t.said.has("Wszyscy musza wyjsc z programu !"))
      << ::testing::PrintToString(t.said.shown);
  EXPECT_EQ(t.hashes("14"), before);
  EXPECT_FALSE(t.exists("KONIEC.TXT"));
  EXPECT_FALSE(t.exists("odtworz"));
  station.send('q');
  EXPECT_EQ(station.wait(), 0);
}

}  // namespace
}  // namespace maintenance
