/*
 * Runs the copies on a temporary tree whose drives D and A are plain directories, then checks the
 * archives, messages and tables they leave behind. Desk prepares the tree and the session, and the
 * tests push their keys before calling ARC_DBF, since the dialog reads them during the call. The
 * whole copy, the refusals, the unattended run and both partial copies go through ARC_DBF, while
 * copyPeriod is called directly to follow its archives through a restore.
 */
#include "maintenance/copy.h"

#include <gtest/gtest.h>

#include "maintenance/maintenance_testing.h"
#include "maintenance/restore.h"
#include "rt/io/zip.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/net.h"
#include "store/store_testing.h"

namespace maintenance {
namespace {

using rt::term::K_ENTER;
using rt::term::K_ESC;
using testing::Tree;
using testing::unzipTests;
namespace fs = std::filesystem;

// `said`, `drive_d` and `drive_a` are initialised from the session and directory of the base Tree,
// which is built before them. Letter E is left unmapped, and the dialog test relies on that for a
// drive that is not ready.
struct Desk : Tree {
  store::testing::Messages said{*s};
  fs::path drive_d = dir / "dyskD", drive_a = dir / "dyskA";
  Desk() {
    standard();
    s->vars().set(shell::HH, std::string("14\\03"));
    // With confirm on, a filled field waits for Enter instead of moving on by itself, so the key
    // scripts need one Enter for each field.
    s->term().settings().confirm = true;
    fs::create_directories(drive_d);
    fs::create_directories(drive_a);
    s->paths().mapDrive('D', drive_d.string());
    s->paths().mapDrive('A', drive_a.string());
  }
  // An archive that cannot be opened gives an empty list, so the comparison in the test fails and
  // shows the difference.
  std::vector<std::string> members(const fs::path& zip) {
    std::vector<std::string> out;
    auto r = rt::io::ZipReader::open(zip.string());
    if (r.ok())
      for (const auto& m : r->members()) out.push_back(m.name);
    return out;
  }
  // The walk throws when the directory is missing; the constructor has created both drive
  // directories.
  size_t filesUnder(const fs::path& p) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(p))
      if (e.is_regular_file()) ++n;
    return n;
  }
};

TEST(MenuCopy, TheDialogWritesTheArchiveWhereTheDriveAndFolderSay) {
  struct Case {
    const char* drive;
    const char* month;    // typed over the proposed month ("" keeps it)
    const char* archive;  // under the drive's directory, "" none
    const char* message;  // shown, "" none expected
  };
  // On D the copy goes into a vat folder below KOPIE, on A straight into KOPIE. Month 02 has no
  // tables in the tree, and E has no directory, so these two must end with a message and no
  // archive.
  const std::vector<Case> cases = {
      {"D", "", "kopie/vat/VAT0314.ZIP", "koniec kopiowania"},
      {"A", "", "kopie/VAT0314.ZIP", "A:\\KOPIE\\VAT0314.ZIP"},
      {"D", "02", "", "BRAK DANYCH Z 02.14"},
      {"E", "", "", "Stacja E nie jest gotowa"},
  };
  for (const Case& c : cases) {
    // A fresh Desk for each case, as the drive and folder saved by one copy would be proposed to
    // the next.
    Desk t;
    t.term.pushText(c.drive);
    t.term.pushKeys({K_ENTER});
    t.term.pushText("KOPIE");
    t.term.pushKeys({K_ENTER});
    if (*c.month) t.term.pushText(c.month);
    // These two accept the month and the year; the drive and the folder had their Enter above.
    t.term.pushKeys({K_ENTER, K_ENTER});
    if (std::string(c.drive) == "A") t.term.pushKeys({K_ENTER});  // the diskette is in
    const bool ok = ARC_DBF(*t.s, "");
    // A case that names an archive must succeed and one that names none must be refused.
    EXPECT_EQ(ok, *c.archive != 0) << c.drive << c.month;
    const fs::path root = std::string(c.drive) == "A" ? t.drive_a : t.drive_d;
    if (*c.archive) {
      ASSERT_TRUE(fs::exists(root / c.archive)) << c.drive << "\n" << t.term.screenText();
      EXPECT_TRUE(unzipTests(root / c.archive));
      // The exact list also catches members too many and a changed order, and it shows the memo
      // file uwagi.dbt travelling with its table.
      EXPECT_EQ(t.members(root / c.archive),
                (std::vector<std::string>{"14/03/as.dbf", "14/03/dow.dbf", "14/03/uwagi.dbf",
                                          "14/03/uwagi.dbt"}));
    } else {
      EXPECT_EQ(t.filesUnder(t.drive_d) + t.filesUnder(t.drive_a), 0u) << c.drive << c.month;
    }
    EXPECT_TRUE(t.said.has(c.message)) << c.drive << c.month << "\n"
                                       << ::testing::PrintToString(t.said.shown);
    // The folder and drive chosen are kept for the next copy.
    if (*c.archive) {
      // The stored folder is padded with blanks to eight characters.
      EXPECT_EQ(t.s->vars()[shell::J_KATALOG], "KOPIE   ");
    }
  }
}

TEST(MenuCopy, RefusedWhileAnotherStationWorksOrInAnEarlierMonth) {
  {
    Desk t;
    // Another station with the company table open.
    shell::testing::TempSession other_term;
    // The second session works in the same directory, so its shared hold on firma is what keeps
    // the first one from getting the table alone.
    shell::Session other({t.dir.string(), &other_term.term, nullptr, &other_term.clock});
    ASSERT_TRUE(store::NET_USE(other, "firma", "firma", false, 1));
    t.term.pushText("D");
    // Four Enters for drive, folder, month and year: the refusal comes after the dialog has been
    // completed.
    t.term.pushKeys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    EXPECT_FALSE(ARC_DBF(*t.s, ""));
    EXPECT_TRUE(t.said.has("Wszyscy musza wyjsc z programu !"))
        << ::testing::PrintToString(t.said.shown);
    EXPECT_EQ(t.filesUnder(t.drive_d), 0u);
    // This station goes on with the table shared.
    EXPECT_TRUE(t.s->areas().area(store::kFirmaArea).used());
    // Shows that holdAlone opened the table shared again after the exclusive attempt failed.
    EXPECT_FALSE(t.s->areas().area(store::kFirmaArea).exclusive());
    other.areas().closeAll();
  }
  {
    Desk t;
    // No keys are pushed here, because the refusal comes before the form is read.
    t.s->vars().set(shell::HH_ARC, std::string("13\\12"));
    EXPECT_FALSE(ARC_DBF(*t.s, ""));
    EXPECT_TRUE(t.said.has("Praca w archiwum - blokada"));
  }
  {
    Desk t;
    t.term.pushKeys({K_ESC});
    EXPECT_FALSE(ARC_DBF(*t.s, ""));
    EXPECT_EQ(t.filesUnder(t.drive_d) + t.filesUnder(t.drive_a), 0u);
  }
}

TEST(MenuCopy, TheBackupAtExitAsksNothingAndStampsWithVvTxt) {
  Desk t;
  t.write("VV.TXT", "");
  t.s->vars().set(shell::J_GDZIE, std::string("D"));
  // A blank drive for the stamped copies leaves the one in J_GDZIE in force, so the archive is
  // expected on D although the marker is present.
  t.s->vars().set(shell::J_GDZIE_VV, std::string(" "));
  ASSERT_TRUE(ARC_DBF(*t.s, "1")) << ::testing::PrintToString(t.said.shown);
  EXPECT_TRUE(unzipTests(t.drive_d / "vat/VV140305_1200.ZIP"));
  EXPECT_EQ(t.term.scriptLeft(), 0u);
}

TEST(PartialCopy, FieldStaffGetTheirWarehousesOnly) {
  Desk t;
  // Stock and lines in warehouses 1 and 2; the operator covers warehouse 2.
  for (const char* name : {"14/03/as.dbf", "14/03/dow.dbf"}) {
    const fs::path p = t.dir / name;
    ASSERT_TRUE(rt::table::DbfFile::create(
                    rt::io::Fs::real(), p.string(),
                    {{"MAG", rt::Type::kChar, 1, 0}, {"INDEKS", rt::Type::kChar, 8, 0}})
                    .ok());
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(p.string(), "", rt::table::Share::kExclusive).ok());
    // Two of the four records belong to warehouse 2, which is the count expected in the filtered
    // table at the end.
    for (const char* mag : {"1", "2", "2", "1"}) {
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put("MAG", rt::Value(mag)).ok());
      ASSERT_TRUE(a.commit().ok());
    }
    ASSERT_TRUE(a.close().ok());
  }
  t.table("14/03/dowod.dbf", 3, "H");
  t.table("14/03/slow.dbf", 3, "S");
  t.table("14/03/zo.dbf", 3, "Z");
  t.write("kasa.mem", "mem");
  // A warehouse list that is not empty is what makes ARC_DBF take the partial route.
  t.s->vars().set(shell::ARC_MAGAZYN, std::string("2"));
  t.s->vars().set(shell::M_NR, std::string("7"));
  // The partial copy asks for the drive alone, so one Enter is enough.
  t.term.pushText("D");
  t.term.pushKeys({K_ENTER});
  ASSERT_TRUE(ARC_DBF(*t.s, "")) << ::testing::PrintToString(t.said.shown) << t.term.screenText();
  const fs::path zip = t.drive_d / "vat/VAT0314.ZIP";
  ASSERT_TRUE(unzipTests(zip));
  // The order follows the way the plan is built: whole tables as listed, filtered tables by name,
  // .mem files by name, then the fixed files that exist.
  EXPECT_EQ(t.members(zip), (std::vector<std::string>{
                                "14/03/dowod.dbf", "14/03/slow.dbf", "14/03/zo.dbf", "14/03/as.dbf",
                                "14/03/dow.dbf", "kasa.mem", "parametr.mem", "prawa.dbf"}));
  rt::table::WorkArea part;
  // The filtered tables stay in the working directory after the copy, in a folder named after
  // M_NR.
  ASSERT_TRUE(part.open((t.dir / "akwiz/7/as.dbf").string()).ok());
  EXPECT_EQ(part.lastRec(), 2u);
}

// Every archive a full copy writes tests good and restores: the order,
// container and template archives and the working directory's as well.
TEST(MenuCopy, EveryArchiveOfAFullCopyTestsGoodAndRestores) {
  Desk t;
  t.write("FV_ZAL.TXT", "");
  t.write("WZOR_NEW.TXT", "");
  t.table("fv_zal/dowod01.dbf", 2, "Z");
  t.table("fv_zam/dow01.dbf", 2, "M");
  t.table("pojemnik/dowod.dbf", 2, "C");
  t.table("pojemnik/pojemnik.dbf", 2, "P");
  t.table("wyr.dbf", 2, "W");
  t.write("wzor/wzor.fv", "szablon faktury");
  std::vector<std::string> written;
  ASSERT_TRUE(copyPeriod(*t.s, Period{3, 14}, (t.dir / "out").string(),
                         (t.dir / "out/vat").string(), {}, &written)
                  .ok());
  ASSERT_EQ(written.size(), 6u);
  // The template archive is the one that goes to the separate vat directory, even when the caller
  // chose another place for the rest.
  EXPECT_TRUE(written[3].ends_with("/out/vat/WZOR.ZIP")) << written[3];
  // Taken after the copy, so the new archives under out are in both snapshots and any difference
  // comes from restoring.
  const auto before = t.hashes("");
  for (const auto& w : written) {
    EXPECT_TRUE(unzipTests(w)) << w;
    EXPECT_TRUE(restoreArchive(*t.s, w).ok()) << w;
  }
  auto after = t.hashes("");
  // Entries whose path begins with odtworz are left out; everything else must have the same
  // content as before the restore.
  std::erase_if(after, [](const auto& e) { return e.first.starts_with("odtworz"); });
  EXPECT_EQ(after, before);
}

// A table of text fields with the rows given, for the partial copies.
void rows(Tree& t, const std::string& name, const std::vector<std::string>& fields,
          const std::vector<std::vector<std::string>>& values) {
  // All fields are eight characters wide, so "K1" is stored with trailing blanks and the copy has
  // to trim before comparing.
  std::vector<rt::table::FieldDef> defs;
  for (const auto& f : fields) defs.push_back({f, rt::Type::kChar, 8, 0});
  const fs::path p = t.dir / name;
  ASSERT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), p.string(), defs).ok());
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open(p.string(), "", rt::table::Share::kExclusive).ok());
  for (const auto& r : values) {
    ASSERT_TRUE(a.appendBlank().ok());
    // A row may be shorter than `fields`, leaving the rest blank, but not longer, since `fields`
    // is indexed by the row's position.
    for (size_t i = 0; i < r.size(); ++i) ASSERT_TRUE(a.put(fields[i], rt::Value(r[i])).ok());
    ASSERT_TRUE(a.commit().ok());
  }
  ASSERT_TRUE(a.close().ok());
}

// An account manager takes his customers, and of the documents and
// settlements those of his customers only (and of customers, not of
// suppliers with the same code).
TEST(PartialCopy, AnAccountManagerGetsHisCustomersWithTheirDocuments) {
  Desk t;
  // JAN has K1 and K3, so two customers remain. Of the four document records below, O/K1 and O/K3
  // stay, O/K2 drops out by its customer and D/K1 by its KTO, which again leaves two.
  rows(t, "14/03/zo.dbf", {"ODB", "KOMU"}, {{"K1", "JAN"}, {"K2", "EWA"}, {"K3", "JAN"}});
  for (const char* table : {"14/03/dow.dbf", "14/03/dowod.dbf", "14/03/fa_n.dbf"})
    rows(t, table, {"KTO", "ODB"}, {{"O", "K1"}, {"O", "K2"}, {"D", "K1"}, {"O", "K3"}});
  t.table("14/03/slow.dbf", 2, "S");
  t.s->vars().set(shell::ARC_KOMU, std::string("JAN     "));
  t.term.pushText("D");
  t.term.pushKeys({K_ENTER});
  ASSERT_TRUE(ARC_DBF(*t.s, "")) << ::testing::PrintToString(t.said.shown);
  EXPECT_TRUE(unzipTests(t.drive_d / "vat/VAT0314.ZIP"));
  auto count = [&](const char* name) {
    rt::table::WorkArea a;
    EXPECT_TRUE(a.open((t.dir / "akw" / name).string()).ok()) << name;
    return a.lastRec();
  };
  EXPECT_EQ(count("zo.dbf"), 2u);
  for (const char* name : {"dow.dbf", "dowod.dbf", "fa_n.dbf"}) EXPECT_EQ(count(name), 2u) << name;

  // With KP1_KW1.TXT the manager makes the whole copy.
  Desk whole;
  whole.write("KP1_KW1.TXT", "");
  whole.s->vars().set(shell::ARC_KOMU, std::string("JAN     "));
  whole.term.pushText("D");
  // Four Enters instead of one, because the full dialog is expected here.
  whole.term.pushKeys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
  ASSERT_TRUE(ARC_DBF(*whole.s, ""));
  // ARC_AKW would have made this folder for its filtered tables, so its absence shows that the
  // partial route was not taken.
  EXPECT_FALSE(whole.exists("akw"));
}

}  // namespace
}  // namespace maintenance
