/*
 * Checks the plans, the writing and the pruning of archives on small data trees built anew for
 * each test. The plan tests compare names only, while the write tests run writeArchive on real
 * files and then look at the output folder. Counting the entries of that folder is how they notice
 * temporary files, since a directory iterator also returns names that begin with a dot. Expected
 * stamps rest on the tree's own clock, not on the time of the run.
 */
#include "maintenance/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "maintenance/maintenance_testing.h"
#include "rt/io/zip.h"

namespace maintenance {
namespace {

using testing::Tree;
using testing::unzipTests;

std::vector<std::string> names(const ArchivePlan& p) {
  std::vector<std::string> out;
  for (const auto& m : p.members) out.push_back(m.name);
  return out;
}

std::vector<std::string> files(const std::vector<ArchivePlan>& plans) {
  std::vector<std::string> out;
  for (const auto& p : plans) out.push_back(p.file);
  return out;
}

// The first part goes through the markers one by one and compares archive names; the second looks
// at the members of three plans made together.
TEST(BackupPlans, WhatACopyHoldsFollowsTheMarkersAndFiles) {
  struct Case {
    std::vector<std::string> extra;  // files made in the tree
    std::vector<std::string> archives;
  };
  // The order within each list matters, as the vectors are compared element by element. The
  // pojemnik files are made in lower case although the code asks for them in upper case, so the
  // lookup without regard to case is tried too.
  const std::vector<Case> cases = {
      {{}, {"VAT0314.ZIP"}},
      {{"WYR.DBF"}, {"VAT0314.ZIP", "VAT_RTP0314.ZIP"}},
      {{"VV.TXT", "WYR.DBF"}, {"VV140305_1200.ZIP", "VV_RTP140305_1200.ZIP"}},
      {{"FV_ZAL.TXT"}, {"FV_ZAL.ZIP", "FV_ZAM.ZIP", "VAT0314.ZIP"}},
      {{"pojemnik/pojemnik.dbf", "pojemnik/dowod.dbf"}, {"POJEMNIK.ZIP", "VAT0314.ZIP"}},
      {{"WZOR_NEW.TXT", "wzor/wzor.fv", "wzor/inny.txt"}, {"WZOR.ZIP", "VAT0314.ZIP"}},
  };
  for (const Case& c : cases) {
    Tree t;
    t.standard();
    // One byte is enough, since planning goes by file names and does not open the tables.
    for (const auto& f : c.extra) t.write(f, "x");
    Period p;
    ASSERT_TRUE(parsePeriod("03.14", &p));
    // The tree's clock stands at 12:00 on the 5th, which gives the "05_1200" in the stamped names.
    const auto plans = periodPlans(*t.s, p, t.clock.now());
    EXPECT_EQ(files(plans), c.archives) << c.extra.size();
  }

  Tree t;
  t.standard();
  t.write("pojemnik/pojemnik.dbf", "x");
  t.write("pojemnik/dowod.dbf", "x");
  t.write("WYR.DBF", "x");
  Period p{3, 14};
  const auto plans = periodPlans(*t.s, p, t.clock.now());
  ASSERT_EQ(plans.size(), 3u);
  // The container's documents go first, as a restore expects them.
  EXPECT_EQ(names(plans[0]),
            (std::vector<std::string>{"pojemnik/dowod.dbf", "pojemnik/pojemnik.dbf"}));
  // Every table of the month with its memo file; indexes stay behind.
  EXPECT_EQ(names(plans[1]), (std::vector<std::string>{"14/03/as.dbf", "14/03/dow.dbf",
                                                       "14/03/uwagi.dbf", "14/03/uwagi.dbt"}));
  // Sorted without regard to case, so "WYR.DBF" comes last. The member names have no folder in
  // front.
  EXPECT_EQ(names(plans[2]), (std::vector<std::string>{"firma.dbf", "prawa.dbf", "WYR.DBF"}));
}

TEST(BackupPlans, PeriodTextsAreCheckedNotGuessed) {
  // Each text breaks one rule: month above 12, month 0, four characters, wrong separator, letters,
  // nothing at all.
  for (const char* bad : {"13.14", "00.14", "3.14", "03/14", "ab.cd", ""}) {
    Period p;
    EXPECT_FALSE(parsePeriod(bad, &p)) << bad;
  }
  Period p;
  ASSERT_TRUE(parsePeriod("12.99", &p));
  // The year comes first in the folder name, the reverse of the text that was parsed.
  EXPECT_EQ(p.dir(), "99\\12");
}

TEST(BackupWrite, ArchiveIsTestedAndReplacesThePreviousOne) {
  Tree t;
  t.standard();
  const auto plans = periodPlans(*t.s, Period{3, 14}, t.clock.now());
  const std::string out = (t.dir / "out").string();
  std::filesystem::create_directories(out);
  std::vector<std::string> shown;
  // With no markers set, the period archive is the only plan and so stands at index 0.
  ASSERT_TRUE(writeArchive(out, plans[0], [&](const std::string& m) { shown.push_back(m); }).ok());
  EXPECT_FALSE(shown.empty());
  // An outside check and the module's own are both made, so a fault shared by writer and reader
  // would still show.
  EXPECT_TRUE(unzipTests(t.dir / "out/VAT0314.ZIP"));
  EXPECT_TRUE(testArchive(out + "/VAT0314.ZIP").ok());

  // A second copy replaces the first; nothing temporary stays beside it.
  t.table("14/03/as.dbf", 60, "B");
  const auto again = periodPlans(*t.s, Period{3, 14}, t.clock.now());
  ASSERT_TRUE(writeArchive(out, again[0]).ok());
  auto r = rt::io::ZipReader::open(out + "/VAT0314.ZIP");
  ASSERT_TRUE(r.ok());
  // The first member is as.dbf by sort order. Its size must match the table as rewritten for the
  // second copy, which shows that the new archive took the old one's place.
  EXPECT_EQ(r->members()[0].size, std::filesystem::file_size(t.dir / "14/03/as.dbf"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
}

TEST(BackupWrite, AFailedCopyLeavesThePreviousArchiveAsItWas) {
  Tree t;
  t.standard();
  const std::string out = (t.dir / "out").string();
  std::filesystem::create_directories(out);
  ASSERT_TRUE(writeArchive(out, periodPlans(*t.s, Period{3, 14}, t.clock.now())[0]).ok());
  // The whole archive is kept as bytes, so that even a small change to it would be noticed after a
  // failed copy.
  const std::string before = t.slurp("out/VAT0314.ZIP");

  struct Damage {
    const char* what;
    std::function<void(Tree&)> make;
  };
  // The three damages stop the copy at different places: the record count check, the 32-byte
  // minimum of a header ("garbage" has 7 bytes), and the reading of the source.
  const std::vector<Damage> damages = {
      {"a table whose header counts records it lacks",
       [](Tree& t) {
         std::string b = t.slurp("14/03/dow.dbf");
         // Byte 4 is the lowest byte of the record count. A table of 200 records would now claim
         // 255, more than the file has room for.
         b[4] = static_cast<char>(0xFF);
         t.write("14/03/dow.dbf", b);
       }},
      {"a table that is no table", [](Tree& t) { t.write("14/03/dow.dbf", "garbage"); }},
      {"a table that cannot be read",
       [](Tree& t) { ::chmod((t.dir / "14/03/dow.dbf").c_str(), 0); }},
  };
  for (const Damage& d : damages) {
    // The table is made anew in each round, so one damage does not carry over into the next.
    t.table("14/03/dow.dbf", 200, "D");
    // The plan is made while the table is still sound. It holds only names and paths, so the
    // damage is first met by writeArchive.
    const auto plan = periodPlans(*t.s, Period{3, 14}, t.clock.now())[0];
    d.make(t);
    if (std::string(d.what).find("cannot be read") != std::string::npos && ::geteuid() == 0)
      continue;  // root reads it all the same
    EXPECT_FALSE(writeArchive(out, plan).ok()) << d.what;
    EXPECT_EQ(t.slurp("out/VAT0314.ZIP"), before) << d.what;
    // One entry means the old archive alone: the failed copy has removed its temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1) << d.what;
    ::chmod((t.dir / "14/03/dow.dbf").c_str(), 0644);
  }
}

TEST(BackupWrite, WhatAKilledCopyLeftIsClearedByTheNext) {
  Tree t;
  t.standard();
  const std::string out = (t.dir / "out").string();
  // No process has this number: the copy that wrote it is gone.
  t.write("out/.VAT0314.ZIP.999999999.tmp", "half");
  // The form of libzip's own temporary file. It shares the prefix and the process number, so the
  // same rule must clear it.
  t.write("out/.VAT0314.ZIP.999999999.tmp.AbC123", "half");
  ASSERT_TRUE(writeArchive(out, periodPlans(*t.s, Period{3, 14}, t.clock.now())[0]).ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
}

// Keeping one of each kind must leave the two newest stamped archives, and must not touch names
// that lack a stamp.
TEST(BackupWrite, RetentionKeepsTheNewestStampedCopiesOfEachKind) {
  Tree t;
  const std::vector<std::string> all = {
      "VV140301_0900.ZIP",     "VV140302_0900.ZIP", "VV140303_0900.ZIP", "VV_RTP140301_0900.ZIP",
      "VV_RTP140303_0900.ZIP", "VAT0314.ZIP",       "VVINNY.ZIP"};
  // The times are set by hand, 100 seconds apart in list order, because files written in quick
  // succession could share one time. The first gets 1000100.
  int64_t when = 1000000;
  for (const auto& n : all) {
    t.write("out/" + n, "x");
    std::filesystem::last_write_time(
        t.dir / "out" / n, std::filesystem::file_time_type(std::chrono::seconds(when += 100)));
  }
  ASSERT_TRUE(pruneStamped((t.dir / "out").string(), 1).ok());
  for (const auto& n : all) {
    // "VAT0314.ZIP" has no "VV" in front and "VVINNY.ZIP" is too short for a stamp, so neither
    // counts towards the limit nor is removed.
    const bool kept = n == "VV140303_0900.ZIP" || n == "VV_RTP140303_0900.ZIP" ||
                      n == "VAT0314.ZIP" || n == "VVINNY.ZIP";
    EXPECT_EQ(t.exists("out/" + n), kept) << n;
  }
}

}  // namespace
}  // namespace maintenance
