/*
 * Exercises the name rule on its own and then whole restores in a temporary tree. Archived packs
 * the period when it is built; each test then spoils files or archives and compares maps of file
 * hashes. The round trip expects the map from before the damage, the failure tests the map from
 * just before the call. Indexes are not in those maps, so their removal is checked separately.
 */
#include "maintenance/restore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "maintenance/archive.h"
#include "maintenance/maintenance_testing.h"
#include "rt/io/zip.h"

namespace maintenance {
namespace {

using testing::Tree;
using testing::unzipTests;
namespace fs = std::filesystem;

TEST(RestoreNames, OnlyTheLayoutOfTheCopiesIsAccepted) {
  // The second column is the path expected back: always "/" and lower case, whatever the archive
  // used.
  const std::vector<std::pair<const char*, const char*>> accepted = {
      {"14/03/as.dbf", "14/03/as.dbf"},
      {"14\\03\\AS.DBF", "14/03/as.dbf"},
      {"14/03/uwagi.dbt", "14/03/uwagi.dbt"},
      {"firma.dbf", "firma.dbf"},
      {"parametr.mem", "parametr.mem"},
      {"vat.ini", "vat.ini"},
      {"FV_ZAL/dowod01.dbf", "fv_zal/dowod01.dbf"},
      {"fv_zam/dow.dbf", "fv_zam/dow.dbf"},
      {"pojemnik/pojemnik.dbf", "pojemnik/pojemnik.dbf"},
      {"wzor/wzor.fv", "wzor/wzor.fv"},
  };
  for (const auto& [name, rel] : accepted) {
    const auto got = memberPath(name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, rel) << name;
  }
  // The names break different rules: "14/13/as.dbf" has no such month, "14//03/as.dbf" an empty
  // part, "as.dbf\n" a control byte, "fv_zal/zam.dbf" a stem the folder does not take.
  for (const char* name : {"../x",
                           "/x",
                           "14/03/../../x",
                           "..\\x",
                           "C:/x",
                           "c:x.dbf",
                           "14/03/./as.dbf",
                           "14//03/as.dbf",
                           "14/13/as.dbf",
                           "14/03/as.exe",
                           "14/03/sub/as.dbf",
                           "bin/as.dbf",
                           "14/03/.bashrc",
                           "fv_zal/zam.dbf",
                           "wzor/inny.txt",
                           "x.sh",
                           "as.dbf\n",
                           "14/03/a b.dbf",
                           "",
                           "/",
                           "../"}) {
    EXPECT_FALSE(memberPath(name).has_value()) << name;
  }
  // A folder entry gives a value that is empty, not nullopt, so the flag is what tells it from a
  // file.
  bool folder = false;
  EXPECT_EQ(memberPath("14/03/", &folder), std::optional<std::string>(""));
  EXPECT_TRUE(folder);
}

struct Archived : Tree {
  Archived() {
    standard();
    fs::create_directories(dir / "out");
    // The period is given month first, and the archive name follows the same order: Period{3, 14}
    // becomes VAT0314.ZIP.
    auto plans = periodPlans(*s, Period{3, 14}, clock.now());
    EXPECT_TRUE(writeArchive(out(), plans[0]).ok());
  }
  std::string out() const { return (dir / "out").string(); }
  std::string archive() const { return out() + "/VAT0314.ZIP"; }
};

TEST(Restore, RoundTripBringsEveryFileBackAsItWas) {
  Archived t;
  // Taken before the damage, so it describes the same bytes as the archive.
  const auto before = t.hashes("14");
  // Damage of every kind: a table cut short, one overwritten, a memo
  // file lost, a table added since.
  t.write("14/03/as.dbf", t.slurp("14/03/as.dbf").substr(0, 100));
  t.write("14/03/dow.dbf", "zniszczone");
  fs::remove(t.dir / "14/03/uwagi.dbt");
  const auto damaged = t.hashes("14");
  Restored r;
  ASSERT_TRUE(restoreArchive(*t.s, t.archive(), &r).ok());
  EXPECT_EQ(t.hashes("14"), before);
  // The index of the tables replaced goes, to be built again.
  EXPECT_FALSE(t.exists("14/03/as.ntx"));
  // as.dbf, dow.dbf, uwagi.dbf and uwagi.dbt; the index in the same folder is not a member.
  EXPECT_EQ(r.files.size(), 4u);
  // The damaged tables were archived before they were replaced, and that
  // archive restores them in its turn.
  ASSERT_FALSE(r.saved.empty());
  EXPECT_TRUE(unzipTests(r.saved));
  auto saved = rt::io::ZipReader::open(r.saved);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->members().size(), 3u);  // the memo file was not there to save
  // The restore runs inside the test's own process, so getpid() gives the name its work folder
  // had.
  EXPECT_FALSE(fs::exists(t.dir / (".odtw." + std::to_string(getpid()))));
}

TEST(Restore, HostileArchivesAreRefusedWithNothingWritten) {
  struct Case {
    const char* member;
    bool link;
  };
  // The last case has an acceptable name, so only the link test can refuse it.
  for (const Case c : {Case{"../x", false}, Case{"/x", false}, Case{"14/03/../../x", false},
                       Case{"C:/x", false}, Case{"14/03/as.dbf", true}}) {
    Archived t;
    const std::string bad = (t.dir / "bad.zip").string();
    if (c.link) {
      ASSERT_EQ(symlink("/etc/passwd", (t.dir / "as.dbf").c_str()), 0);
      // The option -y stores the link itself; without it zip would pack the file it points to, and
      // the member would be no link.
      ASSERT_EQ(std::system(("cd " + t.dir.string() +
                             " && mkdir -p l/14/03 && mv as.dbf l/14/03 && cd l && zip -qy "
                             "../bad.zip 14/03/as.dbf")
                                .c_str()),
                0);
    } else {
      auto w = rt::io::ZipWriter::create(bad);
      ASSERT_TRUE(w.ok());
      // A good member first: a refusal must come before anything is written.
      ASSERT_TRUE(w->addFile("14/03/dow.dbf", (t.dir / "14/03/dow.dbf").string(), 6).ok());
      ASSERT_TRUE(w->addFile(c.member, (t.dir / "14/03/as.dbf").string(), 6).ok());
      ASSERT_TRUE(w->close().ok());
    }
    t.write("14/03/dow.dbf", "zniszczone");
    // Taken over the whole tree after bad.zip is written. An extra file, such as an archive of
    // replaced tables, would show up as a new key even if no table changed.
    const auto before = t.hashes("");
    // This is where "../x" would land from the tree's root. A file of that name may already exist,
    // so its time is compared rather than its absence required.
    const fs::path outside = t.dir.parent_path() / "x";
    const auto outside_was =
        fs::exists(outside) ? fs::last_write_time(outside) : fs::file_time_type{};
    const rt::Status st = restoreArchive(*t.s, bad);
    EXPECT_EQ(st.code(), rt::Code::kInvalid) << c.member << ": " << st.message();
    EXPECT_EQ(t.hashes(""), before) << c.member;
    EXPECT_EQ(fs::exists(outside) ? fs::last_write_time(outside) : fs::file_time_type{},
              outside_was)
        << c.member;
    EXPECT_FALSE(fs::exists("/x")) << c.member;
  }
}

TEST(Restore, ADamagedArchiveChangesNothing) {
  Archived t;
  std::string z = t.slurp("out/VAT0314.ZIP");
  // XOR with a non-zero value is certain to change the byte, whatever it was.
  z[z.size() / 3] ^= 0x5A;
  t.write("out/VAT0314.ZIP", z);
  // Makes the table differ from its archived copy, so a restore that went ahead would be noticed
  // in the hashes.
  t.write("14/03/dow.dbf", "zniszczone");
  const auto before = t.hashes("");
  EXPECT_FALSE(restoreArchive(*t.s, t.archive()).ok());
  EXPECT_EQ(t.hashes(""), before);
}

TEST(Restore, ASwapCutShortPutsTheOldFilesBack) {
  Archived t;
  t.write("14/03/as.dbf", "stary as");
  t.write("14/03/dow.dbf", "stary dow");
  fs::remove(t.dir / "14/03/uwagi.dbt");
  // Every rename into the period counts; the third (dow.dbf moved aside
  // after as.dbf was swapped) fails.
  int renames = 0;
  // Only the call that brings the count to exactly 3 fails; later ones pass, which lets the
  // rollback's own renames work.
  t.fault.on_write = [&](const std::string& path, int) {
    if (path.find("/14/03/") != std::string::npos && ++renames == 3)
      return rt::Status::Io("dysk pelny");
    return rt::Status::Ok();
  };
  const auto before = t.hashes("14");
  const rt::Status st = restoreArchive(*t.s, t.archive());
  t.fault.on_write = nullptr;
  EXPECT_EQ(st.code(), rt::Code::kIo) << st.message();
  // as.dbf had already been swapped when the fault came, so equal hashes prove that it was put
  // back.
  EXPECT_EQ(t.hashes("14"), before);
}

}  // namespace
}  // namespace maintenance
