/*
 * Exercises work areas over real table and index files in a temporary directory: movement,
 * seeking, locking, relations, bulk operations and the cost of reading. Tests build a table with
 * make(), which turns a structure string into a .dbf file, usually load it through fill(), and
 * compare what the area reports with record lists worked out by hand. checkNavigation() keeps the
 * movement rules in one place, while walk() and slurp() look beneath the area at an index, by its
 * keys or by its raw bytes. Fixtures rebuild their tables for each test, so no test depends on
 * another.
 */
#include "rt/table/workarea.h"

#include <gtest/gtest.h>

#include <map>

#include "rt/core/xtext.h"
#include "rt/table/table_testing.h"
#include "rt/text/codepage.h"

namespace rt::table {
namespace {

using testing::slurp;
using testing::TempDir;

// For statements where an assertion macro cannot stand (a for header).
void must(const Status& s) {
  // ADD_FAILURE records the failure and goes on, whereas the ASSERT macros contain a return
  // statement and so cannot be part of an expression.
  if (!s.ok()) ADD_FAILURE() << s.message();
}

// Creates an empty table from one comma-separated string: the first item names the file, and then
// each field takes four items, its name, type, length and decimals. "nav,KOD,C,4,0,N,N,3,0" gives
// nav.dbf with KOD as C 4,0 and N as N 3,0. The returned path includes the extension.
std::string make(const TempDir& dir, const std::string& structure) {
  auto st = parseStructure(structure);
  EXPECT_TRUE(st.ok()) << st.status().message();
  std::string path = dir.file(st->name + ".dbf");
  Status s = DbfFile::create(io::Fs::real(), path, st->fields);
  EXPECT_TRUE(s.ok()) << s.message();
  return path;
}

// Records as rows of values in field order.
void fill(WorkArea& wa, const std::vector<std::vector<Value>>& rows) {
  // A row may be shorter than the field list, and its remaining fields then stay as appendBlank()
  // left them. An ASSERT failing in here ends only this helper, not the test that called it.
  for (const auto& row : rows) {
    ASSERT_OK(wa.appendBlank());
    for (size_t i = 0; i < row.size(); ++i) ASSERT_OK(wa.put(static_cast<int>(i), row[i]));
  }
  // Ends with the data committed and the locks released, so a test on a shared table starts
  // without a lock. The area is left on the last record added.
  ASSERT_OK(wa.commit());
  ASSERT_OK(wa.unlock());
}

// Lists an index as pairs of key and record number in index order, straight from the index file
// object. Filters and the hiding of deleted records belong to the area, so a deleted record still
// shows up here if the order holds it.
std::vector<std::pair<std::string, uint32_t>> walk(NtxFile* ntx) {
  std::vector<std::pair<std::string, uint32_t>> out;
  // The key arrives as a view and is copied into a string of its own; returning true asks for the
  // next entry.
  EXPECT_TRUE(ntx->walk([&](std::string_view k, uint32_t r) {
                   out.emplace_back(std::string(k), r);
                   return true;
                 })
                  .ok());
  return out;
}

// Records 1..8 with KOD "k1".."k8" and N = 8..1 (so the order on N runs
// backwards); 2, 5 and 8 deleted.
class WorkAreaNav : public ::testing::Test {
 protected:
  // Builds the table and its order once per test through a local area, so each test opens the
  // files itself in the mode it wants.
  void SetUp() override {
    path_ = make(dir_, "nav,KOD,C,4,0,N,N,3,0");
    WorkArea wa;
    ASSERT_OK(wa.open(path_, {}, Share::kExclusive));
    for (int i = 1; i <= 8; ++i) {
      ASSERT_OK(wa.appendBlank());
      ASSERT_OK(wa.put("KOD", Value("k" + std::to_string(i))));
      ASSERT_OK(wa.put("N", Value(9 - i)));
      // Record 8 is the last in record order and the first in the order on N, so a hidden record
      // sits at one end of either order as well as in the middle.
      if (i % 3 == 2) {
        ASSERT_OK(wa.deleteRecord());
      }
    }
    ASSERT_OK(wa.orderCreate(dir_.file("nav_n"), "N"));
  }
  TempDir dir_;
  std::string path_;
};

// Walks the area every way and checks it meets exactly `seq`, the visible
// records in order, with the classic end-of-table rules.
void checkNavigation(WorkArea& wa, const std::vector<uint32_t>& seq, const std::string& what) {
  // The same assertions run for many cases, so the trace names the case in any failure message.
  SCOPED_TRACE(what);
  // The position past the end is one more than the physical record count, hidden records included:
  // 9 for eight records, whatever the filter lets through.
  const uint32_t phantom = wa.lastRec() + 1;
  ASSERT_OK(wa.goTop());
  if (seq.empty()) {
    // With nothing visible both flags hold at once and neither end has a record to stand on, so
    // going to the top, to the bottom or one step either way stays on the phantom.
    EXPECT_TRUE(wa.eof() && wa.bof());
    EXPECT_EQ(wa.recno(), phantom);
    ASSERT_OK(wa.goBottom());
    EXPECT_TRUE(wa.eof() && wa.bof());
    ASSERT_OK(wa.skip(-1));
    EXPECT_TRUE(wa.bof());
    EXPECT_EQ(wa.recno(), phantom);
    ASSERT_OK(wa.skip(1));
    EXPECT_TRUE(wa.eof());
    return;
  }
  EXPECT_FALSE(wa.eof() || wa.bof());
  std::vector<uint32_t> forward;
  // The position is noted before each skip, so the phantom never enters the list. A loop that met
  // a hidden record or missed a visible one would differ from seq.
  for (; !wa.eof(); must(wa.skip(1))) forward.push_back(wa.recno());
  EXPECT_EQ(forward, seq);
  EXPECT_FALSE(wa.bof());
  EXPECT_EQ(wa.recno(), phantom);
  EXPECT_EQ(wa.get(0)->text(), std::string(4, ' ')) << "the end of the table is blank";
  // A further skip at the end is not an error and does not move beyond the phantom.
  ASSERT_OK(wa.skip(1));
  EXPECT_TRUE(wa.eof());
  EXPECT_EQ(wa.recno(), phantom);
  // One step back from the phantom lands on the last visible record, which need not be the last
  // physical one: 7 when the deleted record 8 is hidden.
  ASSERT_OK(wa.skip(-1));
  EXPECT_FALSE(wa.eof());
  EXPECT_EQ(wa.recno(), seq.back());
  ASSERT_OK(wa.goBottom());
  std::vector<uint32_t> backward;
  // Skipping back from the first visible record sets bof without moving, so the loop ends before
  // that record could be listed twice.
  while (!wa.bof()) {
    backward.push_back(wa.recno());
    ASSERT_OK(wa.skip(-1));
  }
  EXPECT_EQ(std::vector<uint32_t>(backward.rbegin(), backward.rend()), seq);
  EXPECT_FALSE(wa.eof());
  EXPECT_EQ(wa.recno(), seq.front()) << "past the beginning stays on the first record";
  // The area really stands on the first record while bof is set, so one step forward reaches the
  // second record, or the phantom if there is just one.
  ASSERT_OK(wa.skip(1));
  EXPECT_FALSE(wa.bof());
  EXPECT_EQ(wa.recno(), seq.size() > 1 ? seq[1] : phantom);
  // Several records at a time, both ways.
  ASSERT_OK(wa.goTop());
  // Steps count visible records only. In {1, 3, 4, 6, 7} two steps from 1 reach 4, and with one or
  // two visible records they run off the end.
  ASSERT_OK(wa.skip(2));
  EXPECT_EQ(wa.recno(), seq.size() > 2 ? seq[2] : phantom);
  ASSERT_OK(wa.goBottom());
  // Going back too far stops on the first visible record and sets bof. From 7 in {1, 7} two steps
  // back end on 1 with bof, while in {7, 6, 4} they go from 4 to 7 exactly and bof stays clear.
  ASSERT_OK(wa.skip(-2));
  EXPECT_EQ(wa.recno(), seq.size() > 2 ? seq[seq.size() - 3] : seq.front());
  EXPECT_EQ(wa.bof(), seq.size() <= 2);
  ASSERT_OK(wa.skip(-100));
  EXPECT_TRUE(wa.bof());
  EXPECT_EQ(wa.recno(), seq.front());
  // A hidden record reached by number is still the current one.
  ASSERT_OK(wa.goTo(2));
  EXPECT_EQ(wa.recno(), 2u);
  EXPECT_FALSE(wa.eof());
  // Any number beyond the table ends on the phantom itself, not on the number asked for.
  ASSERT_OK(wa.goTo(phantom + 5));
  EXPECT_TRUE(wa.eof());
  EXPECT_EQ(wa.recno(), phantom);
}

TEST_F(WorkAreaNav, SkipsHiddenRecordsBothWaysWithTheEndRules) {
  struct Case {
    const char* what;
    int order;
    bool show_deleted;
    const char* filter;
    std::vector<uint32_t> seq;
  };
  // N is 9 minus the record number, so "N > 2 .AND. N < 8" admits records 2 to 6, and hiding the
  // deleted 2 and 5 leaves {3, 4, 6}. In the order on N, "N <= 5" admits 8 down to 4, which leaves
  // {7, 6, 4}.
  const Case cases[] = {
      {"record order", 0, false, "", {1, 3, 4, 6, 7}},
      {"record order, deleted shown", 0, true, "", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"record order, filter", 0, false, "N > 2 .AND. N < 8", {3, 4, 6}},
      {"record order, filter on one", 0, true, "KOD = 'k5'", {5}},
      {"record order, two at the ends", 0, false, "RECNO() = 1 .OR. RECNO() = 7", {1, 7}},
      {"record order, filter refusing all", 0, true, ".F.", {}},
      {"order on N", 1, false, "", {7, 6, 4, 3, 1}},
      {"order on N, deleted shown", 1, true, "", {8, 7, 6, 5, 4, 3, 2, 1}},
      {"order on N, filter", 1, false, "N <= 5", {7, 6, 4}},
      {"order on N, only deleted ones", 1, true, "DELETED()", {8, 5, 2}},
      {"order on N, nothing visible", 1, false, "DELETED()", {}},
  };
  for (const Case& c : cases) {
    WorkArea wa;
    ASSERT_OK(wa.open(path_, {}, Share::kShared));
    ASSERT_OK(wa.orderAdd(dir_.file("nav_n.ntx")));
    // Order 0 is plain record order even though an index is attached; 1 is the first order added.
    ASSERT_OK(wa.setOrder(c.order));
    wa.setShowDeleted(c.show_deleted);
    // An empty text in the table of cases means that no filter is set at all.
    if (*c.filter) {
      ASSERT_OK(wa.setFilter(c.filter));
    }
    checkNavigation(wa, c.seq, c.what);
  }
}

TEST_F(WorkAreaNav, EmptyTableIsAtBothEnds) {
  std::string p = make(dir_, "empty,A,C,4,0");
  for (bool with_order : {false, true}) {
    WorkArea wa;
    ASSERT_OK(wa.open(p, {}, Share::kExclusive));
    if (with_order) {
      ASSERT_OK(wa.orderCreate(dir_.file("empty_a"), "A"));
    }
    // The flags must already be right after opening or building an order, before any movement.
    // With no records the phantom is record 1.
    EXPECT_TRUE(wa.eof() && wa.bof());
    EXPECT_EQ(wa.recno(), 1u);
    checkNavigation(wa, {}, with_order ? "with an order" : "record order");
    if (with_order) {
      // A soft seek normally settles on the next higher key, but here there is none, so it ends at
      // the end of the table with found clear.
      ASSERT_OK(wa.seek(Value("x"), true));
      EXPECT_TRUE(wa.eof());
      EXPECT_FALSE(wa.found());
    }
    EXPECT_EQ(wa.put("A", Value("x")).code(), Code::kInvalid) << "nothing to write at the end";
  }
}

TEST(WorkAreaSeek, ExactSoftAndLast) {
  TempDir dir;
  std::string p = make(dir, "s,KOD,C,6,0,ILE,N,7,2,D,D,8,0");
  WorkArea wa;
  ASSERT_OK(wa.open(p, {}, Share::kExclusive));
  fill(wa, {{Value("AB10"), Value(-12.5), Value(Date::fromYmd(2024, 5, 1))},
            {Value("AB20"), Value(3.0), Value(Date())},
            {Value("AB20"), Value(-0.25), Value(Date::fromYmd(2023, 1, 9))},
            {Value("B"), Value(100.0), Value(Date::fromYmd(2024, 5, 2))},
            {Value("AC"), Value(-100.0), Value(Date::fromYmd(2024, 5, 1))},
            {Value("AB30"), Value(0.0), Value(Date::fromYmd(2030, 1, 1))}});
  // Record 2 is deleted before the orders are built. Its key shares "AB20" with record 3, and its
  // 3.0 and its empty date occur nowhere else, so the cases can tell a skipped key from a missing
  // one.
  ASSERT_OK(wa.goTo(2));
  ASSERT_OK(wa.deleteRecord());  // hidden: SEEK passes over it
  ASSERT_OK(wa.orderCreate(dir.file("s_kod"), "KOD"));
  ASSERT_OK(wa.orderCreate(dir.file("s_ile"), "ILE"));
  ASSERT_OK(wa.orderCreate(dir.file("s_d"), "D"));
  struct Case {
    int order;
    Value key;
    bool soft;
    bool found;
    uint32_t recno;  // 0: at the end
  };
  // By KOD the records run 1, 2, 3, 6, 5, 4, by ILE 5, 1, 3, 6, 2, 4, and by D 2, 3, 1, 5, 4, 6. A
  // text key may be just the start of the stored one, so "AB2" finds record 3, and the empty key
  // matches the first record. A soft seek for "AB25" stops at "AB30", record 6, with found still
  // false. Equal dates give the lower record number, 1 before 5.
  const Case cases[] = {
      {1, Value("AB20"), false, true, 3},
      {1, Value("AB2"), false, true, 3},
      {1, Value("AB"), false, true, 1},
      {1, Value(""), false, true, 1},
      {1, Value("AB25"), false, false, 0},
      {1, Value("AB25"), true, false, 6},
      {1, Value("AD"), true, false, 4},
      {1, Value("C"), true, false, 0},
      {1, Value("B     X"), false, true, 4},  // longer than the key: cut to it
      {2, Value(-100), false, true, 5},
      {2, Value(-12.5), false, true, 1},
      {2, Value(-1), true, false, 3},  // -0.25 is the next one up
      {2, Value(0), false, true, 6},
      {2, Value(3), false, false, 0},  // only in the deleted record
      {2, Value(50), true, false, 4},
      {3, Value(Date::fromYmd(2024, 5, 1)), false, true, 1},
      {3, Value(Date::fromYmd(2024, 1, 1)), true, false, 1},
      {3, Value(Date::fromYmd(2031, 1, 1)), true, false, 0},
  };
  for (const Case& c : cases) {
    ASSERT_OK(wa.setOrder(c.order));
    ASSERT_OK(wa.seek(c.key, c.soft));
    // Text and date or number keys need different accessors to be named in a failure message.
    std::string what = "order " + std::to_string(c.order) + " key " +
                       (c.key.isText() ? c.key.text() : std::to_string(c.key.num()));
    EXPECT_EQ(wa.found(), c.found) << what;
    EXPECT_EQ(wa.eof(), c.recno == 0) << what;
    // With six records the end of the table is record 7, which the cases write as 0.
    EXPECT_EQ(wa.recno(), c.recno ? c.recno : 7u) << what;
  }
  ASSERT_OK(wa.setOrder(1));
  // The last key starting with "AB" is "AB30" in record 6; "AC" already lies outside the prefix.
  ASSERT_OK(wa.seekLast(Value("AB")));
  EXPECT_TRUE(wa.found());
  EXPECT_EQ(wa.recno(), 6u);
  ASSERT_OK(wa.seek(Value("AB20")));
  ASSERT_OK(wa.skip(1));
  EXPECT_EQ(wa.recno(), 6u) << "skips go on in the order from where SEEK left";
  EXPECT_FALSE(wa.found()) << "a movement clears found";
  // The key must suit the type of the order, here a number against a text key, and without an
  // active order there is nothing to search. Both are refused with a status instead of counting as
  // not found.
  EXPECT_EQ(wa.seek(Value(5)).code(), Code::kInvalid);
  ASSERT_OK(wa.setOrder(0));
  EXPECT_EQ(wa.seek(Value("AB")).code(), Code::kInvalid);
}

TEST(WorkAreaKeys, NumericKeysSortByValue) {
  // The values rise, so each key must compare strictly greater than the one before as plain text.
  // The first is compared with the empty string, which sorts below any key.
  const double values[] = {-1000, -999.99, -12.5, -1, -0.5, 0, 0.25, 1, 12.5, 999.99};
  std::string prev;
  for (double v : values) {
    std::string k;
    ASSERT_OK(encodeKey(Value(v), Type::kNum, 7, 2, &k));
    EXPECT_EQ(k.size(), 7u);
    EXPECT_LT(prev, k) << v;
    prev = k;
  }
  std::string k;
  ASSERT_OK(encodeKey(Value(-12.5), Type::kNum, 7, 2, &k));
  // The number is padded with zeros to 0012.50, then each digit d becomes the character 92 minus
  // its code: '0' (48) gives ',' (44), '1' gives '+', '2' gives '*' and '5' gives an apostrophe
  // (39). The point stays as it is. Larger magnitudes thus sort lower, and every negative key
  // sorts below the positive ones.
  EXPECT_EQ(k, ",,+*.',") << "digits mirrored below '0'";
  ASSERT_OK(encodeKey(Value(Date()), Type::kDate, 8, 0, &k));
  // An empty date is eight blanks, which sort before any digits, so records without a date come
  // first.
  EXPECT_EQ(k, "        ");
  EXPECT_EQ(encodeKey(Value("x"), Type::kNum, 5, 0, &k).code(), Code::kInvalid);
}

// Appends, replaces, deletes and recalls keep every attached order equal
// to what a rebuild would give; an order whose key did not change is not
// written at all.
TEST(WorkAreaKeys, OrdersFollowEveryChange) {
  TempDir dir;
  std::string p = make(dir, "k,KOD,C,5,0,ILE,N,5,0,OPIS,C,10,0");
  WorkArea wa;
  ASSERT_OK(wa.open(p, {}, Share::kShared));
  ASSERT_OK(wa.orderCreate(dir.file("k_kod"), "KOD"));
  ASSERT_OK(wa.orderCreate(dir.file("k_ile"), "STR(ILE,5)+KOD"));
  OrderOptions live;
  // This condition depends on the deletion mark rather than on a field, so deleting and recalling
  // must add and remove keys here while the other two orders keep theirs.
  live.for_cond = "!DELETED()";
  ASSERT_OK(wa.orderCreate(dir.file("k_del"), "KOD", live));
  // The rows leave out OPIS, which stays blank until a later step changes it.
  fill(wa, {{Value("c"), Value(3)}, {Value("a"), Value(1)}, {Value("b"), Value(2)}});
  using Walk = std::vector<std::pair<std::string, uint32_t>>;
  // Checks the three orders entry by entry, then lets checkOrders() compare them with the table
  // itself.
  auto expect = [&](const Walk& kod, const Walk& ile, const Walk& live, const char* what) {
    EXPECT_EQ(walk(wa.orderFile(1)), kod) << what;
    EXPECT_EQ(walk(wa.orderFile(2)), ile) << what;
    EXPECT_EQ(walk(wa.orderFile(3)), live) << what;
    Status s = wa.checkOrders();
    EXPECT_TRUE(s.ok()) << what << ": " << s.message();
  };
  expect({{"a    ", 2}, {"b    ", 3}, {"c    ", 1}},
         {{"    1a    ", 2}, {"    2b    ", 3}, {"    3c    ", 1}},
         {{"a    ", 2}, {"b    ", 3}, {"c    ", 1}}, "appended");
  ASSERT_OK(wa.goTo(1));
  ASSERT_OK(wa.lockRecord());
  ASSERT_OK(wa.put("KOD", Value("aa")));
  ASSERT_OK(wa.unlock());
  expect({{"a    ", 2}, {"aa   ", 1}, {"b    ", 3}},
         {{"    1a    ", 2}, {"    2b    ", 3}, {"    3aa   ", 1}},
         {{"a    ", 2}, {"aa   ", 1}, {"b    ", 3}}, "key replaced");
  // The raw bytes are kept because a key removed and inserted again would give the same walk yet
  // still mean that the file had been written.
  const std::string kod_before = slurp(dir.file("k_kod.ntx"));
  ASSERT_OK(wa.goTo(3));
  ASSERT_OK(wa.lockRecord());
  // One locked change touches a field of the second order, a field of no order and the deletion
  // mark: the second order moves record 3 from "    2b" to "    0b", the third drops it, and the
  // first has nothing to do.
  ASSERT_OK(wa.put("ILE", Value(0)));
  ASSERT_OK(wa.put("OPIS", Value("no key")));
  ASSERT_OK(wa.deleteRecord());
  ASSERT_OK(wa.unlock());
  EXPECT_EQ(slurp(dir.file("k_kod.ntx")), kod_before) << "an order whose key stayed is left alone";
  expect({{"a    ", 2}, {"aa   ", 1}, {"b    ", 3}},
         {{"    0b    ", 3}, {"    1a    ", 2}, {"    3aa   ", 1}}, {{"a    ", 2}, {"aa   ", 1}},
         "deleted");
  ASSERT_OK(wa.goTo(3));
  ASSERT_OK(wa.lockRecord());
  // The recall and the new key reach the orders together: record 3 returns to the conditional
  // order directly under "a", never under its old "b".
  ASSERT_OK(wa.recall());
  ASSERT_OK(wa.put("KOD", Value("a")));  // a duplicate key goes after the equal one
  ASSERT_OK(wa.goTop());                 // leaving the record writes it
  ASSERT_OK(wa.unlock());
  expect({{"a    ", 2}, {"a    ", 3}, {"aa   ", 1}},
         {{"    0a    ", 3}, {"    1a    ", 2}, {"    3aa   ", 1}},
         {{"a    ", 2}, {"a    ", 3}, {"aa   ", 1}}, "recalled");
  // After a reopen the orders come back from their headers.
  ASSERT_OK(wa.close());
  ASSERT_OK(wa.open(p));
  for (const char* o : {"k_kod", "k_ile", "k_del"}) ASSERT_OK(wa.orderAdd(dir.file(o)));
  ASSERT_OK(wa.setOrder(2));
  // The key is STR(ILE,5)+KOD, so five characters cover only the numeric part and match "    1a
  // " by its start.
  ASSERT_OK(wa.seek(Value("    1")));
  EXPECT_EQ(wa.recno(), 2u);
  ASSERT_OK(wa.checkOrders());
}

TEST(WorkAreaLocks, SharedTableIsWrittenOnlyUnderALock) {
  TempDir dir;
  std::string p = make(dir, "l,A,C,3,0");
  WorkArea wa;
  // Opening without a share mode gives a shared table, which is why the later writes need a lock.
  ASSERT_OK(wa.open(p));
  ASSERT_OK(wa.appendBlank());
  ASSERT_OK(wa.put("A", Value("new")));  // an appended record is locked
  ASSERT_OK(wa.unlock());
  // unlock() also ended the lock that came with the append, so the same record can no longer be
  // written, and deleting it counts as a write too.
  Status s = wa.put("A", Value("x"));
  EXPECT_EQ(s.code(), Code::kInvalid);
  EXPECT_NE(s.message().find("not locked"), std::string::npos) << s.message();
  EXPECT_EQ(wa.deleteRecord().code(), Code::kInvalid);
  ASSERT_OK(wa.lockRecord());
  ASSERT_OK(wa.put("A", Value("rec")));
  ASSERT_OK(wa.unlock());
  // A lock on the whole file serves as well as one on the record.
  ASSERT_OK(wa.lockFile());
  ASSERT_OK(wa.put("A", Value("fil")));
  ASSERT_OK(wa.unlock());
  EXPECT_EQ(wa.get("A")->text(), "fil");
  ASSERT_OK(wa.close());
  ASSERT_OK(wa.open(p, {}, Share::kExclusive));
  ASSERT_OK(wa.goTop());
  ASSERT_OK(wa.put("A", Value("exc")));  // exclusive: no lock needed
  EXPECT_EQ(wa.get("nope").status().code(), Code::kNotFound);
}

TEST(WorkAreas, AliasesSelectionAndNamesInExpressions) {
  TempDir dir;
  std::string kinds = make(dir, "slow,RD,C,3,0,OPIS,C,20,0");
  std::string lines = make(dir, "poz,RD,C,3,0,ILOSC,N,5,0");
  WorkAreas areas;
  ASSERT_OK(areas.select(9));
  ASSERT_OK(areas.use(dir.file("slow"), "SL", Share::kExclusive));
  fill(areas.current(), {{Value("FV "), Value("faktura")}, {Value("PZ "), Value("przyjecie")}});
  ASSERT_OK(areas.current().orderCreate(dir.file("slow_rd"), "RD"));
  // Selecting 0 takes the lowest area without an open table, which is 1 because only area 9 is in
  // use.
  ASSERT_OK(areas.select(0));
  EXPECT_EQ(areas.selected(), 1);
  ASSERT_OK(areas.use(lines, {}, Share::kExclusive));
  // Without a given alias the area takes the file name in upper case, and searches ignore case.
  EXPECT_EQ(areas.current().alias(), "POZ");
  EXPECT_EQ(areas.find("poz"), 1);
  EXPECT_EQ(areas.find("sl"), 9);
  EXPECT_EQ(areas.area(2).open(kinds, "sl").code(), Code::kInvalid) << "alias taken";
  fill(areas.current(),
       {{Value("PZ "), Value(5)}, {Value("FV "), Value(7)}, {Value("XX "), Value(1)}});
  // Each movement in the lines table now seeks its RD in the active order of area 9, the one just
  // built on RD.
  ASSERT_OK(areas.current().setRelation(areas.area(9), "RD"));
  // Names without an alias belong to the area selected at compile time, while SL->OPIS reads
  // whatever record the relation has left current in area 9.
  auto e = expr::Expr::compile("RD + SL->OPIS + STR(RECNO(),2) + IIF(DELETED(),'*',' ')", areas);
  ASSERT_TRUE(e.ok()) << e.status().message();
  std::vector<std::string> seen;
  for (must(areas.current().goTop()); !areas.current().eof(); must(areas.current().skip(1)))
    seen.push_back(trimRight(e->eval()->text()));
  EXPECT_EQ(seen, (std::vector<std::string>{"PZ " + padRight("przyjecie", 20) + " 1",
                                            "FV " + padRight("faktura", 20) + " 2",
                                            "XX " + std::string(20, ' ') + " 3"}));
  EXPECT_FALSE(areas.area(9).found()) << "the relation found no XX";
  auto bad = expr::Expr::compile("NOSUCH->RD", areas);
  EXPECT_EQ(bad.status().code(), Code::kNotFound);
  ASSERT_OK(areas.select("sl"));
  EXPECT_EQ(areas.selected(), 9);
  EXPECT_EQ(areas.select("nope").code(), Code::kNotFound);
  // A getter compiled before a reopen finds its field by name again.
  auto rd = expr::Expr::compile("RD", areas);
  ASSERT_TRUE(rd.ok());
  std::string other = make(dir, "inna,X,C,1,0,RD,C,3,0");
  // The new table has RD as its second field where the old one had it first, so a getter that kept
  // its old index would read X.
  ASSERT_OK(areas.current().open(other, "SL"));
  fill(areas.current(), {{Value("x"), Value("ZZ ")}});
  EXPECT_EQ(rd->eval()->text(), "ZZ ");
}

TEST(WorkAreas, RelationByRecordNumber) {
  TempDir dir;
  std::string parent = make(dir, "par,NR,N,4,0");
  std::string child = make(dir, "chi,TXT,C,4,0");
  WorkAreas areas;
  ASSERT_OK(areas.use(parent));
  fill(areas.current(), {{Value(2)}, {Value(9)}, {Value(1)}});
  ASSERT_OK(areas.select(2));
  ASSERT_OK(areas.use(child));
  fill(areas.current(), {{Value("one")}, {Value("two")}});
  // Area 2 has no order, so the numeric value of NR is taken as a record number instead of a key.
  ASSERT_OK(areas.area(1).setRelation(areas.area(2), "NR"));
  // The second parent asks for record 9 of a child with two records, which leaves the child on its
  // phantom, 3.
  const std::pair<uint32_t, uint32_t> expect[] = {{1, 2}, {2, 3}, {3, 1}};
  for (auto [p, c] : expect) {
    ASSERT_OK(areas.area(1).goTo(p));
    EXPECT_EQ(areas.area(2).recno(), c) << p;
    EXPECT_EQ(areas.area(2).eof(), c == 3) << p;
  }
  ASSERT_OK(areas.area(1).skip(1));  // to the end: the child too
  EXPECT_TRUE(areas.area(2).eof());
}

TEST(WorkAreaBulk, PackAndZapRebuildOrders) {
  TempDir dir;
  std::string p = make(dir, "pk,A,C,2,0");
  WorkArea wa;
  ASSERT_OK(wa.open(p, {}, Share::kExclusive));
  fill(wa, {{Value("d")}, {Value("c")}, {Value("b")}, {Value("a")}});
  ASSERT_OK(wa.orderCreate(dir.file("pk_a"), "A"));
  // Deleting 1 and 3 leaves "c" and "a", which pack() renumbers to 1 and 2. Entries kept from
  // before would still point at 2 and 4.
  for (uint32_t r : {1u, 3u}) {
    ASSERT_OK(wa.goTo(r));
    ASSERT_OK(wa.deleteRecord());
  }
  ASSERT_OK(wa.pack());
  EXPECT_EQ(wa.lastRec(), 2u);
  EXPECT_EQ(walk(wa.orderFile(1)),
            (std::vector<std::pair<std::string, uint32_t>>{{"a ", 2}, {"c ", 1}}));
  EXPECT_EQ(wa.recno(), 2u) << "PACK goes to the top of the order";
  ASSERT_OK(wa.zap());
  EXPECT_EQ(wa.lastRec(), 0u);
  EXPECT_TRUE(walk(wa.orderFile(1)).empty());
  EXPECT_TRUE(wa.eof() && wa.bof());
  ASSERT_OK(wa.close());
  // The reopened table is shared, and pack() must refuse it since it renumbers records that others
  // may be using.
  ASSERT_OK(wa.open(p));
  EXPECT_EQ(wa.pack().code(), Code::kInvalid) << "PACK needs the table exclusively";
}

class WorkAreaCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fields cover every type that rows() formats, and MAG runs in groups 1, 1, 2, 2, 3 so
    // that totals can rely on record order.
    src_ = make(dir_, "src,MAG,C,1,0,KOD,C,4,0,ILE,N,6,2,D,D,8,0,OK,L,1,0,M,M,10,0");
    ASSERT_OK(wa_.open(src_, {}, Share::kExclusive));
    fill(wa_, {{Value("1"), Value("a"), Value(1.5), Value(Date::fromYmd(2024, 1, 2)), Value(true),
                Value::memo(fromUtf8("pierwszy ż"))},
               {Value("1"), Value("b"), Value(2.25), Value(Date()), Value(false), Value::memo("")},
               {Value("2"), Value("c"), Value(-4.0), Value(Date::fromYmd(2024, 3, 4)), Value(true),
                Value::memo(std::string(600, 'x'))},
               {Value("2"), Value("d"), Value(10.0), Value(Date()), Value(false),
                Value::memo("czwarty")},
               {Value("3"), Value("e"), Value(0.5), Value(Date()), Value(true), Value::memo("")}});
    // Record 4 is the only one deleted; it shows whether an operation leaves out hidden records or
    // takes them along.
    ASSERT_OK(wa_.goTo(4));
    ASSERT_OK(wa_.deleteRecord());
    ASSERT_OK(wa_.goTop());
  }
  // Every record of a table as text, deleted ones marked.
  std::vector<std::string> rows(const std::string& path) {
    std::vector<std::string> out;
    WorkArea t;
    // A separate area opened shared reads the file, so the table may still be open elsewhere as
    // long as that is shared as well.
    EXPECT_TRUE(t.open(path, "ROWS").ok());
    t.setShowDeleted(true);
    for (must(t.goTop()); !t.eof(); must(t.skip(1))) {
      std::string r = t.deleted() ? "*" : "";
      for (int i = 0; i < t.fieldCount(); ++i) {
        Value v = t.get(i).value();
        if (i) r += "|";
        switch (v.type()) {
          case Type::kNum:
            // Numbers are printed with one fixed width whatever the field's own size, so 1.5
            // becomes "    1.50"; text and memos lose their trailing blanks.
            r += strNum(v.num(), 8, 2);
            break;
          case Type::kDate:
            r += v.date().dtos();
            break;
          case Type::kLogic:
            r += v.logic() ? "T" : "F";
            break;
          default:
            r += trimRight(v.text());
        }
      }
      out.push_back(r);
    }
    return out;
  }
  TempDir dir_;
  std::string src_;
  WorkArea wa_;
};

TEST_F(WorkAreaCopy, CopyToWithConditionFieldsAndDeletedRecords) {
  ASSERT_OK(wa_.copyTo(dir_.file("all")));
  const std::string x600(600, 'x');
  EXPECT_EQ(rows(dir_.file("all.dbf")),
            (std::vector<std::string>{"1|a|    1.50|20240102|T|" + fromUtf8("pierwszy ż"),
                                      "1|b|    2.25|        |F|", "2|c|   -4.00|20240304|T|" + x600,
                                      "3|e|    0.50|        |T|"}));
  CopyOptions opt;
  // Records 1, 2 and 4 pass: 3 is negative and 5 has MAG '3'. Record 4 is copied only because
  // with_deleted is set, and it keeps its mark. Field names are matched without regard to case.
  opt.for_cond = "ILE > 0 .AND. MAG <> '3'";
  opt.fields = {"kod", "M"};
  opt.with_deleted = true;
  ASSERT_OK(wa_.copyTo(dir_.file("sel"), opt));
  EXPECT_EQ(rows(dir_.file("sel.dbf")),
            (std::vector<std::string>{"a|" + fromUtf8("pierwszy ż"), "b|", "*d|czwarty"}));
  EXPECT_EQ(wa_.recno(), 1u) << "the record pointer comes back";
  // The table cannot be copied onto its own file.
  EXPECT_EQ(wa_.copyTo(src_).code(), Code::kInvalid);
  CopyOptions bad;
  bad.fields = {"NOPE"};
  EXPECT_EQ(wa_.copyTo(dir_.file("bad"), bad).code(), Code::kNotFound);
}

TEST_F(WorkAreaCopy, AppendFromConvertsByFieldName) {
  // wa_ holds the source exclusively, so appendFrom() could not open it until it is closed.
  ASSERT_OK(wa_.close());  // the source is read shared
  // The fields differ in order, size and type from the source: ILE and D turn from number and date
  // into text, MAG from text into a number, M has no counterpart and is dropped, and NOWE has no
  // source and stays zero.
  std::string dst = make(dir_, "dst,KOD,C,2,0,ILE,C,8,0,D,C,8,0,MAG,N,2,0,OK,C,1,0,NOWE,N,3,0");
  WorkArea t;
  ASSERT_OK(t.open(dst));
  ASSERT_OK(t.orderCreate(dir_.file("dst_kod"), "KOD"));
  ASSERT_OK(t.appendFrom(src_, "MAG <> '3'"));
  EXPECT_EQ(rows(dst), (std::vector<std::string>{"a|1.50|20240102|    1.00|T|    0.00",
                                                 "b|2.25||    1.00|F|    0.00",
                                                 "c|-4.00|20240304|    2.00|T|    0.00"}));
  ASSERT_OK(t.checkOrders());
  ASSERT_OK(t.lockRecord(1));  // the appended records were left unlocked
  // A value that does not fit stops the append before its record is added.
  std::string narrow = make(dir_, "narrow,ILE,N,3,1");
  WorkArea n;
  ASSERT_OK(n.open(narrow));
  // ILE has three characters here: 1.5 and 2.25 fit once rounded to one decimal, but -4.0 needs
  // four, so record 3 fails and the two records before it stay.
  Status s = n.appendFrom(src_);
  EXPECT_EQ(s.code(), Code::kOverflow);
  EXPECT_NE(s.message().find("record 3"), std::string::npos) << s.message();
  EXPECT_EQ(n.lastRec(), 2u);
  EXPECT_EQ(n.appendFrom(dir_.file("missing")).code(), Code::kNotFound);
}

TEST_F(WorkAreaCopy, TotalSumsRunsOfEqualKeys) {
  // Each run of equal MAG becomes one record that takes its other fields from the first record of
  // the run: 1.5 + 2.25 gives 3.75 beside "a". The memo field is left out of the result.
  ASSERT_OK(wa_.total(dir_.file("tot"), "MAG", {"ILE"}));
  EXPECT_EQ(rows(dir_.file("tot.dbf")),
            (std::vector<std::string>{"1|a|    3.75|20240102|T", "2|c|   -4.00|20240304|T",
                                      "3|e|    0.50|        |T"}));
  wa_.setShowDeleted(true);
  // With deleted records shown, record 4 joins its run, and -4 + 10 gives 6. The condition drops
  // "a", so "b" now leads the first run. An empty field list still sums ILE.
  ASSERT_OK(wa_.total(dir_.file("tot2"), "MAG", {}, "KOD <> 'a'"));
  EXPECT_EQ(rows(dir_.file("tot2.dbf")),
            (std::vector<std::string>{"1|b|    2.25|        |F", "2|c|    6.00|20240304|T",
                                      "3|e|    0.50|        |T"}));
  std::string narrow = make(dir_, "nar,MAG,C,1,0,ILE,N,3,1");
  WorkArea n;
  ASSERT_OK(n.open(narrow, {}, Share::kExclusive));
  // Each 9.9 fits the field, but their sum 19.8 needs four characters where the field has three.
  fill(n, {{Value("1"), Value(9.9)}, {Value("1"), Value(9.9)}});
  EXPECT_EQ(n.total(dir_.file("ntot"), "MAG").code(), Code::kOverflow);
  EXPECT_EQ(wa_.total(dir_.file("t3"), "MAG", {"KOD"}).code(), Code::kInvalid);
}

TEST(WorkAreaStructure, QueriesAndStructureTextBack) {
  TempDir dir;
  const std::string text = "q,KOD       ,C,  8,  0,CENA      ,N, 12,  2,DATA      ,D,  8,  0";
  std::string p = make(dir, text);
  WorkArea wa;
  ASSERT_OK(wa.open(dir.file("q")));
  EXPECT_EQ(wa.alias(), "Q");
  EXPECT_EQ(wa.fieldCount(), 3);
  EXPECT_EQ(wa.field(1).name, "CENA");
  EXPECT_EQ(wa.field(1).type, Type::kNum);
  EXPECT_EQ(wa.field(1).len, 12);
  EXPECT_EQ(wa.field(1).dec, 2);
  EXPECT_EQ(wa.fieldIndex("data"), 2);
  // One byte for the deletion mark plus 8 + 12 + 8 makes 29.
  EXPECT_EQ(wa.recordLen(), 29);
  // That is a 32-byte header, a 32-byte descriptor for each of the three fields and two closing
  // bytes, 130 in all.
  EXPECT_EQ(wa.headerLen(), 32 * 3 + 34);
  EXPECT_EQ(wa.lastRec(), 0u);
  EXPECT_EQ(wa.structureText("q"), text);
  // A failed open does not leave the previous table open in the area.
  EXPECT_EQ(wa.open(dir.file("none")).code(), Code::kNotFound);
  EXPECT_FALSE(wa.used());
}

}  // namespace
}  // namespace rt::table

namespace rt::table {
namespace {

// A build in a memory too small for its keys (sorted runs merged from disk)
// writes the file a build in memory writes, for a planned key, an evaluated
// key and a FOR condition alike.
TEST(WorkAreaBulk, BuildInLittleMemoryWritesTheSameIndex) {
  TempDir dir;
  std::string path = make(dir, "big,NAZWA,C,12,0,N,N,6,0");
  {
    WorkArea wa;
    ASSERT_OK(wa.open(path, {}, Share::kExclusive));
    // The letter and the number in NAZWA repeat together every 7 * 97 = 679 records, so some 17
    // records share each name and the merge must keep equal keys in the same order as the sort in
    // memory. N runs from -250 to 250.
    for (int i = 0; i < 12000; ++i) {
      ASSERT_OK(wa.appendBlank());
      ASSERT_OK(wa.put(
          0, Value(std::string(1, static_cast<char>('a' + i % 7)) + "x" + std::to_string(i % 97))));
      ASSERT_OK(wa.put(1, Value(static_cast<double>(i % 501 - 250))));
    }
    ASSERT_OK(wa.close());
  }
  struct Case {
    const char* key;
    const char* cond;
  };
  const Case cases[] = {
      {"UPPER(nazwa)+STR(n,6)", ""}, {"TRIM(nazwa)+\"|\"", ""}, {"nazwa", "n > 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string bytes[2];
    for (int small = 0; small < 2; ++small) {
      WorkArea wa;
      ASSERT_OK(wa.open(path, {}, Share::kShared));
      if (small) wa.setSortMemory(1);
      OrderOptions opt;
      opt.for_cond = c.cond;
      std::string ntx = dir.file(small ? "small.ntx" : "big.ntx");
      ASSERT_OK(wa.orderCreate(ntx, c.key, opt));
      ASSERT_OK(wa.checkOrders());
      // The area is closed before its index is read, so the comparison sees the finished file.
      ASSERT_OK(wa.close());
      bytes[small] = slurp(ntx);
    }
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_EQ(bytes[1], bytes[0]);
  }
}

// Open tables and their orders draw on one budget of the copy: walking two
// of them keeps the caches within it (a file without a mapping caches its
// records there too), and closing them gives every byte back.
TEST(WorkAreas, CachesOfEveryAreaShareOneBudget) {
  TempDir dir;
  io::FaultFs unmapped(io::Fs::real());  // a wrapper: no mapping, as on a share
  // The areas keep a pointer to the file system and close their tables through it when destroyed,
  // so it is declared first and outlives them.
  WorkAreas areas(unmapped);
  // That is 204800 bytes. The records of one table alone take 4000 * 81 = 324000, so neither table
  // fits and the caches have to give pages up.
  constexpr size_t kLimit = 200 << 10;
  areas.cacheBudget().setLimit(kLimit);
  for (const char* name : {"a", "b"}) {
    std::string path = make(dir, std::string(name) + ",KOD,C,20,0,OPIS,C,60,0");
    ASSERT_OK(areas.select(0));
    ASSERT_OK(areas.use(path, {}, Share::kExclusive));
    WorkArea& wa = areas.current();
    for (int i = 0; i < 4000; ++i) {
      ASSERT_OK(wa.appendBlank());
      // 7919 shares no factor with 4000, so every number from 0 to 3999 occurs once, in scattered
      // order. Padding on the left makes text order agree with numeric order.
      ASSERT_OK(wa.put(0, Value(padLeft(std::to_string((i * 7919) % 4000), 20))));
    }
    ASSERT_OK(wa.orderCreate(dir.file(std::string(name) + ".ntx"), "kod"));
  }
  size_t most = 0;
  // The second round returns to the first table after the second has claimed the budget, so memory
  // has to move between the areas both ways.
  for (int round = 0; round < 2; ++round)
    for (int n : {1, 2}) {
      WorkArea& wa = areas.area(n);
      std::string last;
      int seen = 0;
      for (must(wa.goTop()); !wa.eof(); must(wa.skip(1))) {
        std::string k = wa.get(0)->text();
        EXPECT_LE(last, k);
        last = k;
        ++seen;
        most = std::max(most, areas.cacheBudget().used());
      }
      EXPECT_EQ(seen, 4000);
    }
  // One operation may pass the limit by the pages it reads before the next
  // one gives some back.
  EXPECT_LE(most, kLimit + 16 * 1200);
  // The lower bound shows that the caches really count against the budget; a total stuck near zero
  // would satisfy the upper bound as well.
  EXPECT_GT(most, kLimit / 2);
  areas.closeAll();
  EXPECT_EQ(areas.cacheBudget().used(), 0u);
}

}  // namespace
}  // namespace rt::table

namespace rt::table {
namespace {

// Moving over records reads only those something looks at: with deleted
// records shown and no filter, a walk in key order reads no record until a
// field is asked for; a record that can no longer be read then says so
// instead of giving blank fields.
TEST(WorkAreaReads, RecordsAreReadOnlyWhenLookedAt) {
  TempDir dir;
  std::string path = make(dir, "lazy,KOD,C,6,0,N,N,4,0");
  io::FaultFs counted(io::Fs::real());
  WorkArea wa(counted);
  ASSERT_OK(wa.open(path, {}, Share::kExclusive));
  for (int i = 0; i < 500; ++i) {
    ASSERT_OK(wa.appendBlank());
    // Neighbouring keys lie far apart in the table: 37 * 473 is 1 more than a multiple of 500, so
    // the next key is 473 records further on, or 27 back. A walk in key order is therefore never a
    // plain pass through the file.
    ASSERT_OK(wa.put(0, Value(padLeft(std::to_string((i * 37) % 500), 6))));
    ASSERT_OK(wa.put(1, Value(static_cast<double>(i))));
  }
  ASSERT_OK(wa.orderCreate(dir.file("lazy.ntx"), "kod"));
  ASSERT_OK(wa.close());
  // Opened afresh each time: nothing of the table in our caches yet.
  auto reopen = [&] {
    ASSERT_OK(wa.open(path, {}, Share::kExclusive));
    ASSERT_OK(wa.orderAdd(dir.file("lazy.ntx")));
  };
  struct Case {
    bool show_deleted;
    bool read_field;
    bool reads_records;
  };
  // In the last case no field is asked for, yet each record must be read to see whether it is
  // deleted.
  for (Case c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
    SCOPED_TRACE(std::to_string(c.show_deleted) + std::to_string(c.read_field));
    reopen();
    wa.setShowDeleted(c.show_deleted);
    ASSERT_OK(wa.goTop());
    // Counted from after goTop(), which may already have read the first record; that is why the
    // threshold below is 499 and not 500.
    int before = counted.reads();
    int n = 0;
    double sum = 0;
    for (; !wa.eof(); must(wa.skip(1)), ++n)
      if (c.read_field) sum += wa.get(1)->num();
    EXPECT_EQ(n, 500);
    if (c.read_field) {
      EXPECT_EQ(sum, 499 * 500 / 2);
    }
    // The index pages are read either way (and cached); records only when
    // they are looked at: one read each.
    EXPECT_EQ(counted.reads() - before >= 499, c.reads_records) << counted.reads() - before;
  }
  // The table cut short behind the engine's back: the record pointed at
  // but not read yet cannot be read any more.
  reopen();
  wa.setShowDeleted(true);
  // The first key belongs to record 1, which survives, and the second to record 474, which is
  // gone, so the walk fails almost at once.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  ASSERT_OK(wa.goTop());
  Status s;
  for (; s.ok() && !wa.eof(); s = wa.skip(1)) {
    // Skipping reads no record here, so the loss shows only when a field is asked for.
    auto v = wa.get(0);
    if (!v.ok()) {
      s = v.status();
      break;
    }
  }
  EXPECT_EQ(s.code(), Code::kCorrupt) << s.message();
  EXPECT_NE(s.message().find("cut short"), std::string::npos) << s.message();
  // The area still stands on the lost record, and writing a field there fails in the same way as
  // reading one.
  EXPECT_EQ(wa.put(1, Value(1.0)).code(), Code::kCorrupt);
}

}  // namespace
}  // namespace rt::table
