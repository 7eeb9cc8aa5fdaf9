// The table copying family on small tables: which records of the target
// each routine updates, overwrites, appends or deletes, which fields it
// copies, what happens to a record locked elsewhere, the progress window
// and bad arguments.
#include "store/copy_family.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "store/store_testing.h"

namespace store {
namespace {

using testing::Station;
using testing::TempDir;

// One table row by its three shared columns. The same struct fills both tables, so CENA in the
// target stays as appendBlank() left it.
struct Row {
  std::string kod;
  std::string nazwa;
  int ile;
  bool deleted = false;
};

// Both differ from area 9, which tables() leaves selected, so a routine that forgot to restore the
// selection would show up.
constexpr int kX = 2, kY = 3;

// Source "src" in area 3: KOD, NAZWA, ILE, DATA (a date); target "dst" in
// area 2: KOD, NAZWA, ILE, CENA, DATA (a text, so never copied from a date).
class CopyFamily : public ::testing::Test {
 protected:
  // Builds the table through a private work area opened exclusively, which has to be closed before
  // tables() opens the same file in the session. A failed ASSERT here returns from this helper
  // only.
  void make(const std::string& name, const std::string& structure, const std::vector<Row>& rows) {
    auto st = rt::table::parseStructure(name + "," + structure);
    ASSERT_TRUE(st.ok());
    const std::string path = dir_.file(name + ".dbf");
    ASSERT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), path, st->fields).ok());
    rt::table::WorkArea wa;
    ASSERT_TRUE(wa.open(path, {}, rt::table::Share::kExclusive).ok());
    for (const auto& r : rows) {
      ASSERT_TRUE(wa.appendBlank().ok());
      ASSERT_TRUE(wa.put("KOD", rt::Value(r.kod)).ok());
      ASSERT_TRUE(wa.put("NAZWA", rt::Value(r.nazwa)).ok());
      ASSERT_TRUE(wa.put("ILE", rt::Value(r.ile)).ok());
      // The source date is filled so that it is the type mismatch, not an empty value, that keeps
      // it out of the target's text field. In the target DATA is text and stays blank.
      if (wa.field(wa.fieldIndex("DATA")).type == rt::Type::kDate) {
        ASSERT_TRUE(wa.put("DATA", rt::Value(rt::Date::fromYmd(2014, 3, 1))).ok());
      }
      if (r.deleted) {
        ASSERT_TRUE(wa.deleteRecord().ok());
      }
    }
    ASSERT_TRUE(wa.close().ok());
  }
  // Opens both tables in the session, each with an order on KOD: UPDATE needs one in the target to
  // seek in, and APPEND and APP seek in the source. `x_exclusive` decides how emptyTarget() works:
  // ZAP on an exclusive target, record by record deletion on a shared one.
  void tables(const std::vector<Row>& x, const std::vector<Row>& y, bool x_exclusive = false) {
    make("dst", "KOD,C,4,0,NAZWA,C,10,0,ILE,N,6,0,CENA,N,8,2,DATA,C,8,0", x);
    make("src", "KOD,C,4,0,NAZWA,C,10,0,ILE,N,6,0,DATA,D,8,0", y);
    auto& a = st_.session.areas();
    ASSERT_TRUE(a.select(kX).ok());
    ASSERT_TRUE(a.use(dir_.file("dst.dbf"), "dst",
                      x_exclusive ? rt::table::Share::kExclusive : rt::table::Share::kShared)
                    .ok());
    ASSERT_TRUE(a.current().orderCreate(dir_.file("dst.ntx"), "KOD").ok());
    ASSERT_TRUE(a.select(kY).ok());
    ASSERT_TRUE(a.use(dir_.file("src.dbf"), "src").ok());
    ASSERT_TRUE(a.current().orderCreate(dir_.file("src.ntx"), "KOD").ok());
    ASSERT_TRUE(a.select(9).ok());
  }
  // The target in record order: "KOD|NAZWA|ILE", "*" after a deleted one,
  // "+DATA" when its text field DATA was written.
  std::vector<std::string> target() {
    auto& wa = s().areas().area(kX);
    s().areas().setShowDeleted(true);
    std::vector<std::string> out;
    for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
      EXPECT_TRUE(wa.goTo(r).ok());
      std::string line = rt::trimRight(wa.get("KOD")->text()) + "|" +
                         rt::trimRight(wa.get("NAZWA")->text()) + "|" +
                         std::to_string(static_cast<int>(wa.get("ILE")->num()));
      // A "+DATA" in a result would mean that commonFields() had paired a text field with a date.
      if (!rt::trimAll(wa.get("DATA")->text()).empty()) line += "+DATA";
      if (wa.deleted()) line += "*";
      out.push_back(line);
    }
    s().areas().setShowDeleted(false);
    return out;
  }
  rt::term::HeadlessTerminal& term() { return st_.term; }
  shell::Session& s() { return st_.session; }

  TempDir dir_;
  Station st_{dir_.path()};
};

TEST_F(CopyFamily, UpdateByKey) {
  struct Case {
    const char* what;
    bool zero;      // UPDATE0_X_FROM_Y
    bool locked_b;  // B locked by another station
    bool result;
    std::vector<std::string> after;
  };
  // A has an empty NAZWA and a zero ILE: both routines keep "stara" yet overwrite 5 with 0,
  // because numbers are copied even when zero. For the existing B, UPDATE takes "nowa" while
  // UPDATE0 changes only the number. With B locked its old values stay and the result is false,
  // but C is still appended.
  const std::vector<Case> cases = {
      {"UPDATE", false, false, true, {"A|stara|0", "B|nowa|3", "C|nowy|9"}},
      {"UPDATE0", true, false, true, {"A|stara|0", "B|bez|3", "C|nowy|9"}},
      {"UPDATE, B locked", false, true, false, {"A|stara|0", "B|bez|7", "C|nowy|9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tables({{"A", "stara", 5}, {"B", "bez", 7}},
           {{"A", "", 0}, {"B", "nowa", 3}, {"C", "nowy", 9}});
    // A separate work area on the same file plays the other station. It is declared inside the
    // loop so that its lock lasts through the call and goes away with the case.
    rt::table::WorkArea other;
    if (c.locked_b) {
      ASSERT_TRUE(other.open(dir_.file("dst.dbf")).ok());
      ASSERT_TRUE(other.lockRecord(2).ok());
    }
    term().screen().clearAll();
    // Row 12, column 30 lies inside the progress window (rows 11 to 14, columns 22 to 58), so the
    // text survives only if the window's background is saved and restored.
    term().say(12, 30, "pod oknem");
    const bool ok =
        c.zero ? UPDATE0_X_FROM_Y(s(), kX, kY, "KOD") : UPDATE_X_FROM_Y(s(), kX, kY, "KOD");
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(target(), c.after);
    EXPECT_EQ(s().areas().selected(), 9);
    // The title with its spaces is 28 characters, so the padding is (35 - 28) / 2 = 3 on each side
    // and 34 characters are compared.
    if (c.zero) {
      // The screen was cleared and the finished window stays.
      EXPECT_EQ(term().text(11, 23, 34), "═══ Odtwarzanie zbioru DST.DBF ═══");
      // After the third of three source records, 3 * 100 / 3 gives 100 and 3 * 31 / 3 fills all 31
      // cells of the bar.
      EXPECT_EQ(term().text(12, 25, 4), "100%");
      std::string bar;
      for (int i = 0; i < 31; ++i) bar += "█";
      EXPECT_EQ(term().text(13, 25, 31), bar);
      EXPECT_FALSE(term().contains("pod oknem"));
    } else {
      EXPECT_EQ(term().text(12, 30, 9), "pod oknem");
      EXPECT_FALSE(term().contains("Odtwarzanie"));
    }
  }
}

TEST_F(CopyFamily, ZamienOverwritesFromTheSecondRecordAndDeletesTheRest) {
  struct Case {
    const char* what;
    std::vector<Row> x, y;
    std::vector<std::string> after;
  };
  // In the first case Y1 goes to record 2, Y2 is skipped without moving the target, and Y3
  // overwrites and recalls the deleted record 3; records 4 and 5 are then deleted. In the second
  // the target runs out after R1, so both rows are appended and nothing is left to delete.
  const std::vector<Case> cases = {
      {"shorter source",
       {{"R1", "a", 1}, {"R2", "b", 2}, {"R3", "c", 3, true}, {"R4", "d", 4}, {"R5", "e", 5}},
       {{"Y1", "x", 11}, {"Y2", "y", 12, true}, {"Y3", "z", 13}},
       {"R1|a|1", "Y1|x|11", "Y3|z|13", "R4|d|4*", "R5|e|5*"}},
      {"longer source",
       {{"R1", "a", 1}},
       {{"Y1", "x", 11}, {"Y2", "y", 12}},
       {"R1|a|1", "Y1|x|11", "Y2|y|12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tables(c.x, c.y);
    EXPECT_TRUE(ZAMIEN_X_FROM_Y(s(), kX, kY));
    EXPECT_EQ(target(), c.after);
    EXPECT_FALSE(s().areas().showDeleted());
    // The run switches to natural order with setOrder(0); 1 is the KOD order made by tables().
    EXPECT_EQ(s().areas().area(kX).order(), 1);
    EXPECT_EQ(s().areas().selected(), 9);
  }
}

TEST_F(CopyFamily, AppendFamily) {
  const std::vector<Row> y = {{"A", "a", 3}, {"B", "b", 5}, {"C", "c", 8}, {"D", "d", 9}};
  struct Case {
    const char* what;
    std::function<bool(shell::Session&)> run;
    bool x_exclusive;
    std::vector<std::string> after;
  };
  // "ILE > 4" drops only A, whose ILE is 3. A shared target keeps Z as a deleted record ahead of
  // the new ones, while ZAP removes it. A key that is not found leaves the source at its end, so
  // nothing is appended and the result is still true. In the last case the while condition stops
  // at D and the for condition drops A.
  const std::vector<Case> cases = {
      {"_APPEND emptying an exclusive target",
       [](auto& s) { return u_APPEND_X_FROM_Y(s, kX, kY, "ILE > 4"); },
       true,
       {"B|b|5", "C|c|8", "D|d|9"}},
      {"_APPEND emptying a shared target",
       [](auto& s) { return u_APPEND_X_FROM_Y(s, kX, kY, "ILE > 4"); },
       false,
       {"Z|old|1*", "B|b|5", "C|c|8", "D|d|9"}},
      {"_APPEND keeping",
       [](auto& s) { return u_APPEND_X_FROM_Y(s, kX, kY, "", true); },
       false,
       {"Z|old|1", "A|a|3", "B|b|5", "C|c|8", "D|d|9"}},
      {"APPEND from a key while a condition holds",
       [](auto& s) { return APPEND_X_FROM_Y(s, kX, kY, rt::Value("B"), "KOD < 'D'"); },
       true,
       {"B|b|5", "C|c|8"}},
      {"APPEND keeping, key not found",
       [](auto& s) { return APPEND_X_FROM_Y(s, kX, kY, rt::Value("X"), "", true); },
       true,
       {"Z|old|1"}},
      {"APP with while and for conditions",
       [](auto& s) { return APP_X_FROM_Y(s, kX, kY, rt::Value("A"), "KOD <= 'C'", "ILE > 4"); },
       false,
       {"Z|old|1*", "B|b|5", "C|c|8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tables({{"Z", "old", 1}}, y, c.x_exclusive);
    EXPECT_TRUE(c.run(s()));
    EXPECT_EQ(target(), c.after);
    EXPECT_EQ(s().areas().selected(), 9);
  }
}

TEST_F(CopyFamily, BadArgumentsLeaveTheTargetAlone) {
  struct Case {
    const char* what;
    std::function<bool(shell::Session&)> run;
  };
  // The first three fail in validAreas(). The condition "KOD" compiles but is text, and must be
  // refused before APP empties the target. The key "ILE" compiles too and fails only at the seek
  // in the text order, before any record is added.
  const std::vector<Case> cases = {
      {"same area", [](auto& s) { return UPDATE_X_FROM_Y(s, kX, kX, "KOD"); }},
      {"area not in use", [](auto& s) { return ZAMIEN_X_FROM_Y(s, kX, 77); }},
      {"area out of range", [](auto& s) { return u_APPEND_X_FROM_Y(s, 0, kY, ""); }},
      {"key that does not compile", [](auto& s) { return UPDATE_X_FROM_Y(s, kX, kY, "KOD +"); }},
      {"unknown field", [](auto& s) { return UPDATE_X_FROM_Y(s, kX, kY, "BRAK"); }},
      {"condition not logical",
       [](auto& s) { return APP_X_FROM_Y(s, kX, kY, rt::Value("A"), "KOD", ""); }},
      {"key of another type", [](auto& s) { return UPDATE_X_FROM_Y(s, kX, kY, "ILE"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tables({{"Z", "old", 1}}, {{"A", "a", 3}});
    EXPECT_FALSE(c.run(s()));
    EXPECT_EQ(target(), std::vector<std::string>{"Z|old|1"});
    // Holds for the early returns too, since the destructor of KeepSelection selects the area
    // again on every path out.
    EXPECT_EQ(s().areas().selected(), 9);
  }
}

}  // namespace
}  // namespace store
