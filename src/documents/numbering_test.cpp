// Document numbers: the proposal stepping over stored numbers, a take and
// a give-back under the counter's lock, the free number at posting, the
// resets at the turn of a month or year, and two real processes taking
// numbers of one kind at once.
#include "documents/numbering.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "documents/documents_testing.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/views.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
using testing::DocStation;

// Writes through the same edit path as the program, into the NRD field of the kind's own record. A
// failed ASSERT leaves only this helper, so the calling test would go on with the counter unset.
void setCounter(DocStation& st, std::string_view rd, double n) {
  shell::Session& s = *st.s;
  auto k = findKind(s, rd);
  ASSERT_TRUE(k);
  store::Edit e(s);
  e.record(st.area(store::kSlowArea), k->recno).set(store::slow::NRD, Value(n));
  ASSERT_TRUE(e.write().ok());
}

// Looks the kind up anew on each call, so the tests compare what is stored now and not a copy they
// hold. A missing kind gives -1, which no expected counter equals.
double counter(DocStation& st, std::string_view rd) {
  auto k = findKind(*st.s, rd);
  return k ? k->NRD : -1;
}

// Pads as the program stores: the kind to 3 characters, the number right-aligned to 8, so "42"
// becomes "      42". Unpadded values would not match the RD + NRD key by which stored numbers are
// looked for.
void storeDocument(shell::Session& s, std::string_view rd, std::string_view nrd) {
  store::Edit e(s);
  e.append(s.areas().area(store::kDowodArea))
      .set(store::dowod::RD, Value(rt::padRight(rd, 3)))
      .set(store::dowod::NRD, Value(rt::padLeft(nrd, 8)));
  ASSERT_TRUE(e.write().ok());
}

// "  17 A" is cut at the blank after 17 and aligned again, while "12/03/A" has a slash and is only
// padded on the right. Eight characters already fill the field, so "00000042" keeps its zeros, and
// empty input becomes eight blanks.
TEST(Numbering, NumbersAreWrittenAsTheSystemStoresThem) {
  EXPECT_EQ(formatNumber(1), "       1");
  EXPECT_EQ(formatNumber(12345678), "12345678");
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"17", "      17"},
                        {"  17 A", "      17"},
                        {"12/03/A", "12/03/A "},
                        {"", "        "},
                        {"00000042", "00000042"}};
  for (const Case& c : cases) EXPECT_EQ(typedNumber(c.typed), c.stored) << c.typed;
  EXPECT_EQ(numberValue("      42"), 42);
  EXPECT_EQ(numberValue("12/03   "), 0);
}

// With 41 on the counter and 42 stored, the counter moves to 42 and 43 is proposed. If 43 is
// stored too, the proposal is refused, but the counter keeps the one step it made. A stored 5 does
// not matter while the counter is 0, because 1 is free.
TEST(Numbering, TheProposalStepsOverAStoredNumberOnceAndElseAsksToResetTheCounter) {
  struct Case {
    const char* rd;
    double counter;
    std::vector<const char*> stored;
    const char* proposed;  // null: "PRZESTAW NUMERATOR DOWODOW"
    double counter_after;
  };
  const Case cases[] = {
      {"PW", 41, {}, "      42", 41},
      {"PW", 41, {"42"}, "      43", 42},
      {"PW", 41, {"42", "43"}, nullptr, 42},
      {"PW", 0, {"5"}, "       1", 0},
      // A kind whose documents come from files walks to the last stored one.
      {"RW", 5, {"6", "7", "9"}, "      10", 9},
  };
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    // The word DYSK in OPIS is what turns on the walk. From 5, with 6, 7 and 9 stored, the highest
    // decides: the counter becomes 9 and 10 is proposed, and the gap at 8 is not filled.
    if (std::string(c.rd) == "RW") {
      auto k = findKind(s, "RW");
      store::Edit e(s);
      e.record(st.area(store::kSlowArea), k->recno)
          .set(store::slow::OPIS, Value("ROZCHOD Z DYSKU DYSK"));
      ASSERT_TRUE(e.write().ok());
    }
    setCounter(st, c.rd, c.counter);
    for (const char* n : c.stored) storeDocument(s, c.rd, n);
    // The kind is looked up only here, after the edits above, so that it carries the changed OPIS
    // and counter.
    auto r = proposeNumber(s, *findKind(s, c.rd));
    if (c.proposed) {
      ASSERT_TRUE(r.ok()) << r.status().message();
      EXPECT_EQ(*r, c.proposed);
    } else {
      EXPECT_FALSE(r.ok());
      EXPECT_TRUE(st.told("PRZESTAW NUMERATOR DOWODOW"));
    }
    // Checked for refused proposals as well, since a refusal may already have moved the counter.
    EXPECT_EQ(counter(st, c.rd), c.counter_after) << c.rd << " " << c.counter;
  }
}

TEST(Numbering, ANumberIsTakenUnderTheLockAndGivenBackOnlyWhileItIsTheLast) {
  DocStation st;
  shell::Session& s = *st.s;
  setCounter(st, "PW", 16);
  // A Counter names a record and a field and holds no value, so this one serves every call below
  // while the stored number changes.
  const Counter c = kindCounter(s, *findKind(s, "PW"));
  auto a = take(s, c);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, "      17");
  auto b = take(s, c);
  EXPECT_EQ(*b, "      18");
  // 17 is not the last one: giving it back would hand 18 out twice.
  auto back = giveBack(s, c, *a);
  ASSERT_TRUE(back.ok());
  EXPECT_FALSE(*back);
  EXPECT_EQ(counter(st, "PW"), 18);
  // 18 is still on the counter, so it can go back. The counter then stands at 17, the number the
  // first take still owns.
  back = giveBack(s, c, *b);
  EXPECT_TRUE(*back);
  EXPECT_EQ(counter(st, "PW"), 17);
  // A printed number raises the counter, a lower one never lowers it.
  ASSERT_TRUE(raiseTo(s, c, "      30").ok());
  ASSERT_TRUE(raiseTo(s, c, "      20").ok());
  EXPECT_EQ(counter(st, "PW"), 30);

  // The record held elsewhere: nothing is taken.
  rt::table::WorkArea other;
  ASSERT_TRUE(other.open((st.dir / "14/03/slow.dbf").string()).ok());
  // The lock is held from another process. It sends 'L' only once it has the record and keeps it
  // until 'q', so the take below surely meets a held lock. The exit code tells which step failed.
  Child holder([&](Child& ch) {
    rt::table::WorkArea wa;
    if (!wa.open((st.dir / "14/03/slow.dbf").string()).ok()) return 1;
    if (!wa.lockRecord(c.recno).ok()) return 2;
    ch.send('L');
    return ch.receive() == 'q' ? 0 : 3;
  });
  ASSERT_EQ(holder.receive(), 'L');
  // Waits one second instead of the default thirty, as the holder lets go only after this call
  // returns.
  auto busy = take(s, c, 1);
  EXPECT_FALSE(busy.ok());
  EXPECT_EQ(busy.status().code(), rt::Code::kLocked);
  holder.send('q');
  EXPECT_EQ(holder.wait(), 0);
  // Still 30 once the holder has ended: the take that timed out wrote nothing.
  EXPECT_EQ(counter(st, "PW"), 30);
}

// The asked number 13 is free at first, so it comes back without a message and the counter rises
// from 10 to 13. Once 13 is stored as well, asking for 11 passes 12, 13 and 14 and ends at 15,
// with the counter raised along.
TEST(Numbering, ATakenNumberIsReplacedByTheFirstFreeOneWithTheMessageOfTheMode) {
  struct Case {
    const char* mode;
    const char* message;  // UTF-8
  };
  const Case cases[] = {
      {"D", "Wydrukowac jeszcze raz !!"}, {"2", "Zmieniłem numer !!"}, {"", "Sprawdz nr PW "}};
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    setCounter(st, "PW", 10);
    for (const char* n : {"10", "11", "12", "14"}) storeDocument(s, "PW", n);
    const Kind pw = *findKind(s, "PW");
    auto free = WOLNY_NRD(s, pw, "      13", c.mode);
    EXPECT_EQ(*free, "      13");
    // Must stand before the next call, which replaces 11 and so shows the message of the mode.
    EXPECT_TRUE(st.messages.shown.empty());
    EXPECT_EQ(counter(st, "PW"), 13);
    free = WOLNY_NRD(s, pw, "      11", c.mode);
    EXPECT_EQ(*free, "      13") << "11 and 12 are stored, 13 is this station's own";
    storeDocument(s, "PW", "13");
    free = WOLNY_NRD(s, pw, "      11", c.mode);
    EXPECT_EQ(*free, "      15");
    EXPECT_EQ(counter(st, "PW"), 15);
    EXPECT_TRUE(st.told(c.message)) << c.mode;
  }
}

// Every counter starts at 7, so 0 in a row means reset and 7 means kept. FZ is reset only in the
// January row. In the last row the marker and J_ZER_NRD "T" are both on, and kinds that do not
// name the marker are reset too.
TEST(Numbering, CountersStartAgainInJanuaryAndMonthlyByTheParameters) {
  struct Case {
    const char* bmr;
    const char* zer_nrd;
    const char* wz_przen;
    bool zeruj1_marker;
    std::map<std::string, double> after;  // kind -> counter
  };
  const Case cases[] = {
      {"01.15", "N", "N", false, {{"FV ", 0}, {"WZ ", 0}, {"FZ ", 0}, {"PZ ", 0}}},
      {"04.14", "N", "N", false, {{"FV ", 7}, {"WZ ", 7}, {"FZ ", 7}, {"PZ ", 7}}},
      {"04.14", "T", "N", false, {{"FV ", 0}, {"WZ ", 0}, {"FZ ", 7}, {"PZ ", 0}}},
      {"04.14", "T", "T", false, {{"FV ", 0}, {"WZ ", 7}, {"FZ ", 7}, {"PZ ", 0}}},
      {"04.14", "N", "N", true, {{"FV ", 7}, {"WZ ", 7}, {"FZ ", 7}, {"PZ ", 0}}},
      {"04.14", "T", "N", true, {{"FV ", 0}, {"WZ ", 0}, {"FZ ", 7}, {"PZ ", 0}}},
  };
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    if (c.zeruj1_marker) st.write("ZERUJ1.NRD", "");
    s.vars().set(shell::J_ZER_NRD, Value(c.zer_nrd));
    s.vars().set(shell::J_WZ_PRZEN, Value(c.wz_przen));
    // The advance invoice kind has to be in the table before the loop below, because setCounter
    // asserts that it finds the kind.
    ASSERT_TRUE(ensureKind(s, {"FZ ", "FAKTURA ZALICZKOWA ", "R", "S", "U", "O", "1", "B"}).ok());
    for (const char* rd : {"FV ", "WZ ", "FZ ", "PZ "}) setCounter(st, rd, 7);
    {
      auto pz = findKind(s, "PZ");
      store::Edit e(s);
      // PZ names the marker in every row, also where the marker file is not written. The second
      // row shows that the text alone resets nothing.
      e.record(st.area(store::kSlowArea), pz->recno)
          .set(store::slow::OPIS, Value("PRZYJECIE ZERUJ1.NRD"));
      ASSERT_TRUE(e.write().ok());
    }
    ASSERT_TRUE(resetCounters(s, st.area(store::kSlowArea), c.bmr).ok());
    for (const auto& [rd, n] : c.after)
      EXPECT_EQ(counter(st, rd), n) << c.bmr << " " << c.zer_nrd << c.wz_przen << " " << rd;
  }
}

// Two stations take numbers of one kind as fast as they can, each storing
// its document, and now and then giving its number back instead. Every
// number up to the counter is stored exactly once, except a number whose
// give-back came too late (the other station had taken one after it).
TEST(NumberingProcesses, TwoStationsNeverShareANumberAndSkipOnlyByAGiveBack) {
  DocStation st;
  setCounter(st, "PW", 0);
  const std::string root = st.dir.string();
  // The record number is found once, before the children start, so each can build its Kind from
  // the code and this number without a lookup.
  const uint32_t kind_rec = findKind(*st.s, "PW")->recno;
  constexpr int kRounds = 60;
  auto station = [&](int nr) {
    // The station number is captured by value because it is a parameter of the outer lambda and is
    // gone once that returns. The rest lives in the test body, which outlasts both children.
    return [&, nr](Child& ch) {
      store::testing::SleepingTerminal term;
      // Each child has its own session and opens the tables itself, so the two stations meet only
      // in the shared files and their locks. Each failing step returns its own code, which the
      // parent sees from wait().
      shell::Session s({.root = root, .term = &term});
      s.vars().set(shell::STACJA, Value(static_cast<double>(nr)));
      s.vars().set(shell::HH, Value("14\\03"));
      for (int area : {store::kSlowArea, store::kDowodArea}) {
        (void)s.areas().select(area);
        const char* t = area == store::kSlowArea ? "slow" : "dowod";
        if (!store::NET_USE(s, store::tablePath(s, t), t, false, 5)) return 10;
        if (!store::attachIndexes(s, t).ok()) return 11;
      }
      Kind k;
      k.RD = "PW ";
      k.recno = kind_rec;
      const Counter c = kindCounter(s, k);
      std::ofstream log(root + "/numbers" + std::to_string(nr) + ".txt");
      // Both stations report ready before either gets 'g'. Without this the first could finish its
      // rounds while the second still opens its tables, and they would hardly compete.
      ch.send('r');
      if (ch.receive() != 'g') return 12;
      for (int i = 0; i < kRounds; ++i) {
        auto n = take(s, c);
        if (!n.ok()) return 13;
        // Rounds 3, 10, 17 and so on up to 59 try to give back, 9 of the 60. Each station thus
        // stores 51 documents, 102 together, and the counter ends at 102 plus the refused
        // give-backs, at most 120.
        if (i % 7 == 3) {
          auto back = giveBack(s, c, *n);
          if (!back.ok()) return 14;
          // "G" means the number went back and may be issued again, so the check below ignores it.
          // "X" means the give-back was refused, and only such a number may be missing from the
          // stored ones.
          log << (*back ? "G " : "X ") << rt::trimAll(*n) << "\n";
          continue;
        }
        store::Edit e(s);
        e.append(s.areas().area(store::kDowodArea))
            .set(store::dowod::RD, Value("PW "))
            .set(store::dowod::NRD, Value(*n));
        if (!e.write().ok()) return 15;
        log << "S " << rt::trimAll(*n) << "\n";
      }
      return 0;
    };
  };
  Child one(station(3)), two(station(4));
  ASSERT_EQ(one.receive(), 'r');
  ASSERT_EQ(two.receive(), 'r');
  one.send('g');
  two.send('g');
  EXPECT_EQ(one.wait(), 0);
  EXPECT_EQ(two.wait(), 0);

  // A multiset, because a number handed out twice must count as two. A plain set would hide the
  // very error this test looks for.
  std::multiset<int> stored;
  std::set<int> refused;
  for (int nr : {3, 4}) {
    std::ifstream in(root + "/numbers" + std::to_string(nr) + ".txt");
    std::string what;
    int n;
    while (in >> what >> n) {
      if (what == "S") stored.insert(n);
      if (what == "X") refused.insert(n);
    }
  }
  // What the stations logged is what dowod holds.
  std::multiset<int> in_table;
  rt::table::WorkArea d;
  ASSERT_TRUE(d.open(root + "/14/03/dowod.dbf").ok());
  for (auto s = d.goTop(); s.ok() && !d.eof(); s = d.skip(1))
    if (store::get(d, store::dowod::RD) == "PW ")
      in_table.insert(static_cast<int>(numberValue(store::get(d, store::dowod::NRD))));
  EXPECT_EQ(in_table, stored);
  const int last = static_cast<int>(counter(st, "PW"));
  EXPECT_GE(last, static_cast<int>(stored.size()));
  for (int n = 1; n <= last; ++n) {
    const size_t times = stored.count(n);
    EXPECT_TRUE(times == 1 || (times == 0 && refused.count(n)))
        << "number " << n << " stored " << times << " times";
  }
  // With the loop above this covers both sides: no gap without a refused give-back, and nothing
  // stored beyond the counter.
  for (int n : stored) EXPECT_LE(n, last);
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The second fixNumber returns 17 again and the counter stays at 17, where a new take would have
// made it 18. Giving back lowers it to 16, and a repeated give-back is refused.
TEST(Numbering, ADocumentTakesItsNumberOnceAndGivesItBackWhileItIsTheLast) {
  testing::DocStation st;
  shell::Session& s = *st.s;
  store::Edit e(s);
  const Kind pw = *findKind(s, "PW");
  e.record(st.area(store::kSlowArea), pw.recno).set(store::slow::NRD, rt::Value(16.0));
  ASSERT_TRUE(e.write().ok());
  Document d;
  d.kind = pw;
  auto n = fixNumber(s, d, "D");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, "      17");
  EXPECT_TRUE(d.number_taken);
  // Fixed again at posting: the printed number stays.
  EXPECT_EQ(*fixNumber(s, d, "D"), "      17");
  EXPECT_EQ(findKind(s, "PW")->NRD, 17);
  EXPECT_TRUE(*giveBackNumber(s, d));
  EXPECT_EQ(findKind(s, "PW")->NRD, 16);
  EXPECT_FALSE(*giveBackNumber(s, d)) << "given back once";
}

}  // namespace
}  // namespace documents
