// The upkeep steps of re-indexing: the price lists with the start argument
// "3", the advance invoices' split at the rates of 2011, the archive of old
// transfer orders, the tables taken over from a portable computer, the
// stock key fields filled by a marker, the progress display, the pruning
// of old output and the move of parked documents.
#include "store/reindex_steps.h"

#include <gtest/gtest.h>
#include <time.h>
#include <utime.h>

#include "rt/core/xtext.h"
#include "store/reindex.h"
#include "store/reindex_testing.h"

namespace store {
namespace {

using testing::Messages;
using testing::Row;
using testing::Tree;

// Runs the upkeep steps against a temporary directory tree and reads the resulting files back from
// disk. Most tests write rows and marker files, go through the whole of INIT_NTX by way of
// reindexed(), close the session's areas and compare the tables as lines of text made by
// records(). The progress, pruning and parked-document tests call their step directly, without a
// re-indexing around it. Where a step depends on dates, the rows and files are aged against the
// tree's own day, 17.03.2014, so the results do not depend on the machine's clock.
rt::Value C(const std::string& s) { return rt::Value(s); }
rt::Value N(double x) { return rt::Value(x); }
rt::Value D(int y, int m, int d) { return rt::Value(rt::Date::fromYmd(y, m, d)); }

// Asks the real file system, not the session's, so the answer stays true to the disk even in a
// test that puts a failing layer in between.
bool exists(const std::string& path) { return rt::io::Fs::real().exists(path); }

// Re-indexes the tree's period as the first station at start-up does.
::testing::AssertionResult reindexed(Tree& t, const Messages& m) {
  // Closing comes before holdCompany(), because closeAll() would also let go of the company table,
  // which INIT_NTX needs exclusively.
  t.session.areas().closeAll();
  t.holdCompany();
  // On failure the messages shown so far become the assertion text, as INIT_NTX itself only
  // returns false.
  if (INIT_NTX(t.session)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ::testing::PrintToString(m.shown);
}

// Records of a table file (deleted ones too, with a "*" before the first
// field) as "value|value|…": texts without trailing blanks, numbers with
// two decimals.
std::vector<std::string> records(const std::string& file, const std::vector<std::string>& fields) {
  // A table that cannot be opened gives an empty list, just as an empty table does, so an expected
  // count of zero would not tell the two apart.
  std::vector<std::string> out;
  rt::table::WorkArea a;
  if (!a.open(file).ok()) return out;
  a.setShowDeleted(true);
  // No index is added to this area, so the records come in their physical order and the
  // expectations can rely on it.
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
    std::string r = a.deleted() ? "*" : "";
    for (size_t i = 0; i < fields.size(); ++i) {
      // The result of get() is dereferenced unchecked, so each name in `fields` must exist in the
      // table.
      const rt::Value v = *a.get(fields[i]);
      // The separator goes before each field but the first. A deleted record with the single text
      // field "2" gives "*2", and the values "A", "1" and the number 1 give "A|1|1.00".
      r += (i ? "|" : "") + (v.isNum()    ? rt::trimAll(rt::strNum(v.num(), 12, 2))
                             : v.isDate() ? v.date().dtos()
                                          : rt::trimRight(v.text()));
    }
    out.push_back(r);
  }
  return out;
}

// The same four price records are re-indexed with and without the two markers. Duplicates go in
// both runs, while the salesperson and the main warehouse are filled in only when the markers are
// there.
TEST(ReindexSteps, PriceListsTakeTheSalespersonAndMainWarehouseAndKeepOneRecordPerKey) {
  for (bool markers : {false, true}) {
    SCOPED_TRACE(markers ? "HLP\\KOMU.TXT and CBIEG.MAG" : "no markers");
    Tree t;
    Messages messages{t.session};
    t.period();
    // The price lists are worked over only with this start argument. J_MAG_GLOW below is the
    // warehouse that replaces "2" in the run with markers.
    t.session.vars().set(shell::WWW, "3");
    t.session.vars().set(shell::J_MAG_GLOW, "1");
    // Party B has EWA here but OLA in its price record, which shows that a salesperson already
    // entered is not overwritten.
    t.put("zo", {{{"ODB", C("A")}, {"KOMU", C("JAN")}}, {{"ODB", C("B")}, {"KOMU", C("EWA")}}});
    ASSERT_TRUE(t.session.fs().makeDirs(t.dir.file("hlp")).ok());
    ASSERT_TRUE(
        TWORZ(t.session, "hlp\\rabat,ODB,C,8,0,MAG,C,1,0,INDEKS,C,8,0,KOMU,C,8,0,CENA,N,8,2"));
    // Records 1 and 3 share the key A, 2, X and differ in price, so the surviving 1.00 proves that
    // the earlier one was kept. Record 4 has no party and so nothing to look up in "zo".
    t.put("rabat", {{{"ODB", C("A")}, {"MAG", C("2")}, {"INDEKS", C("X")}, {"CENA", N(1)}},
                    {{"ODB", C("B")}, {"MAG", C("2")}, {"INDEKS", C("Y")}, {"KOMU", C("OLA")}},
                    {{"ODB", C("A")}, {"MAG", C("2")}, {"INDEKS", C("X")}, {"CENA", N(2)}},
                    {{"MAG", C("2")}, {"INDEKS", C("Z")}}});
    if (markers) {
      testing::spit(t.dir.file("hlp/komu.txt"), "");
      testing::spit(t.dir.file("cbieg.mag"), "");
    }
    ASSERT_TRUE(reindexed(t, messages));
    t.session.areas().closeAll();
    const std::string mag = markers ? "1" : "2";
    // The first record of a key stays; a party's own salesperson is kept
    // and a record without a party takes none.
    EXPECT_EQ(records(t.file("hlp\\rabat.dbf"), {"ODB", "MAG", "INDEKS", "KOMU", "CENA"}),
              (std::vector<std::string>{"A|" + mag + "|X|" + (markers ? "JAN" : "") + "|1.00",
                                        "B|" + mag + "|Y|OLA|0.00", "|" + mag + "|Z||0.00"}));
    // The message must be present with the markers and absent without them, hence the comparison
    // of two truth values instead of a plain search.
    EXPECT_EQ(markers, messages.standing.end() != std::find(messages.standing.begin(),
                                                            messages.standing.end(),
                                                            "REPLACE cbieg->komu WITH zo->komu"));
    rt::table::WorkArea rabat;
    ASSERT_TRUE(rabat.open(t.file("hlp\\rabat.dbf")).ok());
    ASSERT_TRUE(rabat.orderAdd(t.file("hlp\\rabat.ntx")).ok());
    // Removing duplicates and changing MAG both touch key fields, so the index is compared with
    // the table after the re-indexing.
    EXPECT_TRUE(rabat.checkOrders().ok());
  }
}

// Two invoices with equal amounts lie on either side of the new year, so only the date can decide
// which one is split again.
TEST(ReindexSteps, AdvanceInvoicesOf2011AreSplitAgainOnceAfterTheirCopy) {
  Tree t;
  Messages messages{t.session};
  t.period();
  // The marker is written before the re-indexing, which then looks after the advance invoice
  // tables.
  testing::spit(t.dir.file("fv_zal.txt"), "");
  ASSERT_TRUE(createTable(t.session, "fv_zal\\dowod"));
  t.put("fv_zal\\dowod", {{{"RD", C("FZ ")},
                           {"NRD", C("       1")},
                           {"DATA", D(2010, 12, 31)},
                           {"N22", N(100)},
                           {"V22", N(22)},
                           {"N07", N(100)},
                           {"V07", N(7)}},
                          {{"RD", C("FZ ")},
                           {"NRD", C("       2")},
                           {"DATA", D(2011, 1, 1)},
                           {"N22", N(100)},
                           {"V22", N(22)},
                           {"N07", N(100)},
                           {"V07", N(7)}}});
  const std::vector<std::string> amounts = {"NRD", "N22", "V22", "N07", "V07"};
  const std::vector<std::string> before = {"       1|100.00|22.00|100.00|7.00",
                                           "       2|100.00|22.00|100.00|7.00"};
  // The gross amount is kept and divided anew: 122.00 / 1.23 gives 99.19 net and 22.81 tax, and
  // 107.00 / 1.08 gives 99.07 and 7.93. The invoice of 31.12.2010 keeps its old split.
  const std::vector<std::string> after = {"       1|100.00|22.00|100.00|7.00",
                                          "       2|99.19|22.81|99.07|7.93"};
  ASSERT_TRUE(reindexed(t, messages));
  t.session.areas().closeAll();
  // The copy must hold the amounts from before the split. It is both the way back and the sign
  // that the work has been done.
  EXPECT_EQ(records(t.file("FV_ZAL\\KOR_2011.DBF"), amounts), before);
  EXPECT_EQ(records(t.file("fv_zal\\dowod.dbf"), amounts), after);
  // The same run also creates the two tables in "fv_zam" and, checked below, adds the kinds FZ and
  // ZAM to the period's "slow".
  EXPECT_TRUE(exists(t.file("fv_zam\\dow.dbf")) && exists(t.file("fv_zam\\dowod.dbf")));
  EXPECT_FALSE(messages.has("Brak plikow w FV_ZAM"));
  EXPECT_EQ(
      records(t.file("14\\03\\slow.dbf"), {"RD", "OPIS", "R_P", "S_Z", "CUV", "KTO", "NB"}),
      (std::vector<std::string>{"FZ|FAKTURA ZALICZKOWA|R|S|U|O|B", "ZAM|ZAMOWIENIE|R|S|U|O|B"}));

  // The copy says the split was made: the next re-indexing leaves it.
  ASSERT_TRUE(reindexed(t, messages));
  t.session.areas().closeAll();
  EXPECT_EQ(records(t.file("fv_zal\\dowod.dbf"), amounts), after);
  // A second run must not add the two document kinds again.
  EXPECT_EQ(records(t.file("14\\03\\slow.dbf"), {"RD"}).size(), 2u);
}

// Orders older than 30 days leave "pp" for the archive of their year, but only when the table
// holds more than 200 records and J_PP_PLIK is empty.
TEST(ReindexSteps, OldTransferOrdersGoToTheYearsArchive) {
  struct Case {
    const char* name;
    int records;          // in PP.DBF
    bool archive_exists;  // PP2014 holds one record already
    const char* pp_plik;  // J_PP_PLIK
    // Both counts include deleted records, since records() shows them. That is why 203 stay in the
    // last case although one of them is marked deleted.
    size_t left, archived;
  };
  const Case cases[] = {
      {"new archive", 203, false, "", 200, 3},
      {"appended to the archive", 203, true, "", 200, 4},
      {"200 records stay", 200, false, "", 200, 0},
      {"transfer files in packages", 203, false, "PACZKA", 203, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    Messages messages{t.session};
    t.period();
    t.session.vars().assign("J_PP_PLIK", rt::Value(std::string(c.pp_plik)));
    ASSERT_TRUE(createTable(t.session, "pp"));
    std::vector<Row> rows;
    // ODB is the record number less one, so record 3 reads "2" and record 5 reads "4" in the
    // expectations below.
    for (int i = 0; i < c.records; ++i)
      rows.push_back({{"ODB", C(std::to_string(i))}, {"DATA", D(2014, 3, 10)}});
    // From 14.02 to 17.03.2014 there are 31 days and from 15.02 there are 30, which puts these
    // rows on both sides of the limit. Either date, DATA_DR or DATA, can make an order old.
    if (c.records > 200) {
      rows[0]["DATA_DR"] = D(2014, 2, 14);  // printed 31 days ago
      rows[1]["DATA"] = D(2014, 2, 14);     // entered 31 days ago
      rows[3]["DATA_DR"] = D(2014, 2, 15);  // 30 days: stays
    }
    t.put("pp", rows);
    {
      rt::table::WorkArea pp;
      ASSERT_TRUE(pp.open(t.file("pp.dbf"), {}, rt::table::Share::kExclusive).ok());
      if (c.records > 200) {
        // Record 3 is recent but deleted. It is expected in the archive with its deletion mark, as
        // "*2", and no longer in "pp".
        ASSERT_TRUE(pp.goTo(3).ok());
        ASSERT_TRUE(pp.deleteRecord().ok());
      }
      rt::table::CopyOptions fifth;
      // Seeds the archive with one record that can be told from the moved ones, so that appending
      // can be distinguished from overwriting.
      fifth.for_cond = "RECNO()=5";
      if (c.archive_exists) {
        ASSERT_TRUE(pp.copyTo(t.file("pp2014.dbf"), fifth).ok());
      }
      ASSERT_TRUE(pp.close().ok());
    }
    ASSERT_TRUE(reindexed(t, messages));
    t.session.areas().closeAll();
    const auto left = records(t.file("pp.dbf"), {"ODB"});
    EXPECT_EQ(left.size(), c.left);
    // When nothing is moved, no empty archive may appear either.
    if (c.archived == 0) {
      EXPECT_EQ(exists(t.file("pp2014.dbf")), c.archive_exists);
      continue;
    }
    // Records 0, 1 and 2 are gone from the front, so the 30-day-old order has become the first.
    EXPECT_EQ(left[0], "3") << "the order printed 30 days ago stays";
    auto archived = records(t.file("pp2014.dbf"), {"ODB"});
    EXPECT_EQ(archived.size(), c.archived);
    // Moved orders keep their order and follow what the archive already held: "4", "0", "1", "*2"
    // when it existed before.
    std::vector<std::string> expected = {"0", "1", "*2"};
    if (c.archive_exists) expected.insert(expected.begin(), "4");
    EXPECT_EQ(archived, expected);
  }
}

// A table laid in "note" takes the place of the period's own and is then removed from there. A
// settlement table without KTO is refused and left where it is.
TEST(ReindexSteps, TablesFromAPortableComputerReplaceThePeriodsOwn) {
  struct Case {
    const char* table;
    const char* field;  // marks the records
    bool has_kto;       // the settlement items' copy is taken only with KTO
  };
  const Case cases[] = {
      {"as", "INDEKS", true}, {"zo", "ODB", true}, {"fa_n", "NRD", true}, {"fa_n", "NRD", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.has_kto ? "" : " without KTO"));
    Tree t;
    Messages messages{t.session};
    t.period();
    const std::string table = c.table;
    Row own = {{c.field, C("OWN")}};
    if (table == "as") own["MAG"] = C("1");
    if (table == "fa_n") own["KTO"] = C("O");
    t.put(c.table, {own});
    ASSERT_TRUE(t.session.fs().makeDirs(t.dir.file("note")).ok());
    const std::string note = t.dir.file("note/" + std::string(c.table) + ".dbf");
    // A byte copy of the period's table gives the incoming one the right structure. The case
    // without KTO gets a table of only RD and NRD instead.
    if (c.has_kto)
      testing::spit(note, testing::slurp(t.file(tablePath(t.session, c.table) + ".dbf")));
    else
      ASSERT_TRUE(TWORZ(t.session, "note\\fa_n,RD,C,3,0,NRD,C,8,0"));
    {
      rt::table::WorkArea a;
      ASSERT_TRUE(a.open(note, {}, rt::table::Share::kExclusive).ok());
      // The byte copy brought the OWN record along. It is emptied so that finding NOTE alone later
      // proves a replacement and not a merge.
      if (c.has_kto) {
        ASSERT_TRUE(a.zap().ok());
      }
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put(c.field, C("NOTE")).ok());
      if (table == "as") {
        ASSERT_TRUE(a.put("MAG", C("1")).ok());
      }
      ASSERT_TRUE(a.close().ok());
    }
    ASSERT_TRUE(reindexed(t, messages));
    t.session.areas().closeAll();
    EXPECT_EQ(records(t.file(tablePath(t.session, c.table) + ".dbf"), {c.field}),
              std::vector<std::string>{c.has_kto ? "NOTE" : "OWN"});
    // The incoming file is gone once taken over, and a refused one stays.
    EXPECT_EQ(exists(note), !c.has_kto);
    EXPECT_TRUE(testing::indexesConsistent(t, c.table));
  }
}

// A key field of the stock table is overwritten from another field only if the marker files and
// J_NAZWA together allow it. The request marker is deleted only when the replacement took place.
TEST(ReindexSteps, StockKeyFieldsAreReplacedOnceWhenTheirMarkerAsks) {
  struct Case {
    const char* name;
    std::vector<const char*> markers;
    const char* j_nazwa;
    const char* field;  // replaced
    const char* from;
    // In the two refused cases this marker is present too. What is lacking is KOD13 in J_NAZWA or
    // the file SUR_MAG.TXT.
    const char* marker;  // deleted when done
    bool replaced;
  };
  const Case cases[] = {
      {"bar codes shown",
       {"KOD13.TXT", "KOD13DIS.TXT", "KOD13REP.TXT"},
       "KOD13 NAZWA",
       "KOD13",
       "KOD13DISP",
       "KOD13REP.TXT",
       true},
      {"bar codes without the bar-code key",
       {"KOD13.TXT", "KOD13DIS.TXT", "KOD13REP.TXT"},
       "NAZWA",
       "KOD13",
       "KOD13DISP",
       "KOD13REP.TXT",
       false},
      {"raw materials",
       {"SUR.TXT", "SUR_MAG.TXT", "SUR_REP.TXT"},
       "",
       "SUR",
       "INDEKS",
       "SUR_REP.TXT",
       true},
      {"raw materials by date",
       {"SUR.TXT", "SUR_REP.TXT"},
       "",
       "SUR",
       "INDEKS",
       "SUR_REP.TXT",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    Messages messages{t.session};
    for (const char* m : c.markers) testing::spit(t.dir.file(m), "");
    t.session.vars().assign("J_NAZWA", rt::Value(std::string(c.j_nazwa)));
    t.period();
    t.put("as", {{{"MAG", C("1")}, {"INDEKS", C("A1")}, {c.field, C("OLD")}},
                 {{"MAG", C("1")}, {"INDEKS", C("B2")}, {c.field, C("OLD")}}});
    {
      rt::table::WorkArea as;
      ASSERT_TRUE(as.open(t.file("14\\03\\as.dbf"), {}, rt::table::Share::kExclusive).ok());
      for (uint32_t r : {1u, 2u}) {
        ASSERT_TRUE(as.goTo(r).ok());
        // INDEKS was filled with A1 and B2 above. Any other source field gets a different value in
        // each record, so a value copied to the wrong record would show.
        if (std::string(c.from) != "INDEKS") {
          ASSERT_TRUE(as.put(c.from, C(r == 1 ? "590001" : "590002")).ok());
        }
      }
      ASSERT_TRUE(as.close().ok());
    }
    ASSERT_TRUE(reindexed(t, messages));
    t.session.areas().closeAll();
    std::vector<std::string> expected = {"OLD", "OLD"};
    if (c.replaced)
      expected = std::string(c.from) == "INDEKS" ? std::vector<std::string>{"A1", "B2"}
                                                 : std::vector<std::string>{"590001", "590002"};
    EXPECT_EQ(records(t.file("14\\03\\as.dbf"), {c.field}), expected);
    EXPECT_EQ(exists(t.dir.file(c.marker)), !c.replaced);
    // The replaced fields can be part of a key, so the indexes must have been built from the new
    // values.
    EXPECT_TRUE(testing::indexesConsistent(t, "as"));
  }
}

TEST(ReindexSteps, ProgressShowsThePercentageAndABarOf35Blocks) {
  Tree t;
  reindex::Progress bar(t.session, 200);
  struct Step {
    uint32_t done;
    const char* percent;
    size_t blocks;
  };
  // Both figures are rounded down: 1 of 200 is 0.5 %, shown as 0 %, and half of 35 blocks is 17.5,
  // shown as 17. The percentage is padded to four columns.
  for (const Step& step : {Step{1, "0%  ", 0}, Step{100, "50% ", 17}, Step{200, "100%", 35}}) {
    bar.show(step.done);
    EXPECT_EQ(t.term.text(17, 33, 4), step.percent) << step.done;
    // Counting goes on to 40, past the full length of 35, so a bar drawn too long would be
    // noticed.
    size_t blocks = 0;
    while (blocks < 40 && t.term.byteAt(18, 33 + static_cast<int>(blocks)) == 0xDB) ++blocks;
    EXPECT_EQ(blocks, step.blocks) << step.done;
  }
}

// Gives a file the modification time of noon, `days` before the tree's
// today (17.03.2014), local time.
void age(const std::string& path, int days) {
  // The file is written first, because writing would reset the modification time set below.
  testing::spit(path, "x");
  const rt::Date d = rt::Date::fromYmd(2014, 3, 17) - days;
  tm local{};
  // The C structure counts years from 1900 and months from 0.
  local.tm_year = d.year() - 1900;
  local.tm_mon = d.month() - 1;
  local.tm_mday = d.day();
  // Noon keeps the calendar day the same even if a clock change shifts the time by an hour. With
  // tm_isdst at -1, mktime() works out summer time itself.
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  const utimbuf times{t, t};
  // A failed ASSERT here leaves only this helper, not the calling test, which would go on with a
  // file of the wrong age.
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

TEST(ReindexSteps, OutputIsPrunedByItsAge) {
  struct Case {
    const char* file;
    int days;
    bool kept;
  };
  // Print files last only for their own day, the others 30 days. The last two rows are old enough
  // to go but do not fit the name pattern of year, month and ".wf", so they stay.
  const Case cases[] = {
      {"prn_w/today.prn", 0, true},  {"prn_w/yesterday.prn", 1, false},
      {"pdf/fv30.pdf", 30, true},    {"pdf/fv31.pdf", 31, false},
      {"data_wf/a30.txt", 30, true}, {"data_wf/a31.txt", 31, false},
      {"2013_12.wf", 30, true},      {"2013_11.wf", 31, false},
      {"x2013.wf", 31, true},        {"2013_11.txt", 31, true},
  };
  Tree t;
  for (const char* d : {"prn_w", "pdf", "data_wf"})
    ASSERT_TRUE(t.session.fs().makeDirs(t.dir.file(d)).ok());
  // The files all exist before the single call, so the step has to tell them apart within one
  // pass.
  for (const Case& c : cases) age(t.dir.file(c.file), c.days);
  reindex::pruneOutput(t.session);
  for (const Case& c : cases) EXPECT_EQ(exists(t.dir.file(c.file)), c.kept) << c.file;
}

TEST(ReindexSteps, ParkedDocumentsMoveAndTheMarkerStaysWhileOneCouldNot) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "the disk fills up at the second table" : "all moved");
    testing::TempDir dir;
    rt::io::FaultFs fs(rt::io::Fs::real());
    if (full)
      fs.on_write = [](const std::string& path, int) {
        return path.find("dd02") != std::string::npos ? rt::Status::Io("No space left on device")
                                                      : rt::Status::Ok();
      };
    testing::Station st(dir.path(), &fs);
    ASSERT_TRUE(rt::io::Fs::real().makeDirs(dir.file("rob0_")).ok());
    testing::spit(dir.file("rob0_/DD01.DBF"), "first");
    testing::spit(dir.file("rob0_/dd02.dbf"), "second");
    testing::spit(dir.file("rob0_/uwagi.txt"), "not a table");
    testing::spit(dir.file("ROB0_DBF.TXT"), "");
    reindex::moveParked(st.session);
    // The first table arrives even when the second fails, so one failure does not undo the moves
    // that worked.
    EXPECT_EQ(testing::slurp(dir.file("rob0/DD01.DBF")), "first");
    EXPECT_FALSE(exists(dir.file("rob0_/DD01.DBF")));
    // A file that is not a table is neither moved nor counted as a failure: in the run without a
    // fault the marker goes although this file remains.
    EXPECT_TRUE(exists(dir.file("rob0_/uwagi.txt")));
    EXPECT_FALSE(exists(dir.file("rob0/uwagi.txt")));
    EXPECT_EQ(exists(dir.file("rob0_/dd02.dbf")), full) << "nothing is lost";
    EXPECT_EQ(exists(dir.file("rob0/dd02.dbf")), !full);
    // The half-written copy must be cleared away after a failure as well.
    EXPECT_FALSE(exists(dir.file("rob0/dd02.dbf.tmp")));
    EXPECT_EQ(exists(dir.file("ROB0_DBF.TXT")), full) << "the next re-indexing tries again";
  }
}

}  // namespace
}  // namespace store
