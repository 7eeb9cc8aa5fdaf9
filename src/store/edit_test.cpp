// The locked-edit guard on a real table shared by two stations in one
// process (two sessions, two opens of the file: their locks exclude each
// other as two programs' would).
#include "store/edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/structure.h"
#include "rt/text/codepage.h"
#include "store/store_testing.h"

namespace store {
namespace {

using rt::Value;
using testing::Messages;
using testing::Station;
using testing::TempDir;

struct Two {
  TempDir dir;
  rt::io::FaultFs fault{rt::io::Fs::real()};
  Station a{dir.path(), &fault};
  Station b{dir.path()};
  std::string path = dir.file("t.dbf");
  Messages messages{a.session, b.session};

  Two() {
    rt::table::WorkArea w;
    auto st =
        rt::table::parseStructure("t,KOD,C,6,0,NETTO,N,10,2,VAT,C,2,0,BRUTTO,N,10,2,UWAGI,C,10,0");
    EXPECT_TRUE(st.ok());
    EXPECT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), path, st->fields).ok());
    EXPECT_TRUE(w.open(path, "t", rt::table::Share::kExclusive).ok());
    for (const char* k : {"A", "B"}) {
      EXPECT_TRUE(w.appendBlank().ok());
      EXPECT_TRUE(w.put("KOD", Value(k)).ok());
      EXPECT_TRUE(w.put("NETTO", Value(10.0)).ok());
      EXPECT_TRUE(w.put("VAT", Value("23")).ok());
      EXPECT_TRUE(w.put("BRUTTO", Value(12.3)).ok());
    }
    EXPECT_TRUE(w.close().ok());
    for (Station* st : {&a, &b}) {
      (void)st->session.areas().select(1);
      EXPECT_TRUE(st->session.areas().current().open(path, "t").ok());
    }
  }
  rt::table::WorkArea& ta() { return a.session.areas().area(1); }
  rt::table::WorkArea& tb() { return b.session.areas().area(1); }
  std::string field(uint32_t rec, const char* f) {
    rt::table::WorkArea w;
    if (!w.open(path).ok() || !w.goTo(rec).ok()) return "?";
    auto v = w.get(f);
    if (!v.ok()) return "?";
    return v->isNum() ? rt::strNum(v->num(), 10, 2) : rt::trimRight(v->text());
  }
};

// Gross follows net and rate, from whatever is stored under the lock.
void gross(EditFields& f) {
  const double net = f.num("NETTO");
  const double rate = std::atof(f.text("VAT").c_str());
  f.set("BRUTTO", Value(std::round(net * (100 + rate)) / 100));
}

TEST(LockedEdit, DifferentFieldsOfOneRecordAreBothKept) {
  Two t;
  // Both screens start from the stored record; each changes one field.
  Edit ea(t.a.session);
  ea.record(t.ta(), 1)
      .change("NETTO", Value(10.0), Value(10.0))
      .change("UWAGI", Value(""), Value("PILNE"));
  ASSERT_TRUE(ea.write().ok());

  Edit eb(t.b.session);
  eb.record(t.tb(), 1)
      .change("NETTO", Value(10.0), Value(20.0))
      .change("UWAGI", Value(""), Value(""))
      .derive(gross);
  ASSERT_TRUE(eb.write().ok());
  EXPECT_EQ(eb.changedElsewhere(), std::vector<std::string>{"UWAGI"});
  EXPECT_EQ(t.field(1, "UWAGI"), "PILNE");
  EXPECT_EQ(rt::trimAll(t.field(1, "NETTO")), "20.00");
  EXPECT_EQ(rt::trimAll(t.field(1, "BRUTTO")), "24.60");
}

TEST(LockedEdit, DerivedFieldsComeFromTheStoredValuesNotAStaleScreen) {
  Two t;
  // One station lowers the net price, the other changes the rate from a
  // screen that still shows the old net.
  Edit ea(t.a.session);
  ea.record(t.ta(), 1).change("NETTO", Value(10.0), Value(5.0)).derive(gross);
  ASSERT_TRUE(ea.write().ok());
  Edit eb(t.b.session);
  eb.record(t.tb(), 1)
      .change("NETTO", Value(10.0), Value(10.0))
      .change("VAT", Value("23"), Value("8"))
      .derive(gross);
  ASSERT_TRUE(eb.write().ok());
  EXPECT_EQ(rt::trimAll(t.field(1, "NETTO")), "5.00");
  EXPECT_EQ(t.field(1, "VAT"), "8");
  EXPECT_EQ(rt::trimAll(t.field(1, "BRUTTO")), "5.40");
  EXPECT_EQ(eb.changedElsewhere(), std::vector<std::string>{"NETTO"});
}

TEST(LockedEdit, OneFieldChangedOnBothIsAClashAndNothingIsWritten) {
  Two t;
  Edit ea(t.a.session);
  ea.record(t.ta(), 1).change("NETTO", Value(10.0), Value(11.0));
  ASSERT_TRUE(ea.write().ok());
  Edit eb(t.b.session);
  eb.record(t.tb(), 1)
      .change("NETTO", Value(10.0), Value(12.0))
      .change("UWAGI", Value(""), Value("X"));
  const rt::Status st = eb.write();
  EXPECT_EQ(st.code(), rt::Code::kChanged);
  ASSERT_EQ(eb.clashes().size(), 1u);
  EXPECT_EQ(eb.clashes()[0].field, "NETTO");
  EXPECT_EQ(eb.clashes()[0].stored.num(), 11.0);
  EXPECT_EQ(rt::trimAll(t.field(1, "NETTO")), "11.00");
  EXPECT_EQ(t.field(1, "UWAGI"), "") << "all or nothing within the record";
  EXPECT_EQ(editMessage(st), "Zmienione na innym stanowisku: NETTO - zapis nie wykonany");
  // The same value typed on both is no clash.
  Edit ec(t.b.session);
  ec.record(t.tb(), 1).change("NETTO", Value(10.0), Value(11.0));
  EXPECT_TRUE(ec.write().ok());
}

TEST(LockedEdit, BusyDeletedAndAllOrNone) {
  Two t;
  // Station a holds record 2: b's step over records 1 and 2 writes neither.
  ASSERT_TRUE(t.ta().goTo(2).ok());
  ASSERT_TRUE(t.ta().lockRecord().ok());
  Edit eb(t.b.session, 1);
  eb.record(t.tb(), 1).set("UWAGI", Value("JEDEN"));
  eb.record(t.tb(), 2).set("UWAGI", Value("DWA"));
  eb.append(t.tb()).set("KOD", Value("C"));
  const rt::Status st = eb.write();
  EXPECT_EQ(st.code(), rt::Code::kLocked) << st.message();
  EXPECT_EQ(editMessage(st, "nie skasowana"),
            rt::fromUtf8("Kartoteka zajęta na innym stanowisku - nie skasowana"));
  EXPECT_EQ(t.field(1, "UWAGI"), "");
  {
    rt::table::WorkArea w;
    ASSERT_TRUE(w.open(t.path).ok());
    EXPECT_EQ(w.lastRec(), 2u) << "no append before every lock is held";
  }
  // Record 1 is free again: a can take it.
  ASSERT_TRUE(t.ta().unlock().ok());
  ASSERT_TRUE(t.ta().lockRecord(1).ok());
  ASSERT_TRUE(t.ta().unlock().ok());

  // Both free: every record written, the append too.
  Edit ok(t.b.session, 1);
  ok.record(t.tb(), 1).set("UWAGI", Value("JEDEN"));
  ok.record(t.tb(), 2).set("UWAGI", Value("DWA"));
  auto& fresh = ok.append(t.tb()).set("KOD", Value("C"));
  ASSERT_TRUE(ok.write().ok());
  EXPECT_EQ(fresh.recno(), 3u);
  EXPECT_EQ(t.field(1, "UWAGI") + t.field(2, "UWAGI") + t.field(3, "KOD"), "JEDENDWAC");
  EXPECT_TRUE(t.ta().lockRecord(3).ok()) << "every lock let go";
  ASSERT_TRUE(t.ta().unlock().ok());

  // Deleted meanwhile: not written into.
  ASSERT_TRUE(t.ta().lockRecord(2).ok());
  ASSERT_TRUE(t.ta().deleteRecord().ok());
  ASSERT_TRUE(t.ta().unlock().ok());
  Edit gone(t.b.session, 1);
  gone.record(t.tb(), 2).change("UWAGI", Value("DWA"), Value("NOWE"));
  EXPECT_EQ(gone.write().code(), rt::Code::kNotFound);
  EXPECT_EQ(t.field(2, "UWAGI"), "DWA");
}

TEST(LockedEdit, AFailedWriteLeavesTheRecordAsItWas) {
  for (size_t part : {size_t(0), size_t(7)}) {
    SCOPED_TRACE(part);
    Two t;
    t.fault.short_write_bytes = part;
    // The record's write fails once, in part; putting it back succeeds.
    int failures = 0;
    t.fault.on_write = [&](const std::string& p, int) {
      return p.ends_with("t.dbf") && failures++ == 0 ? rt::Status::Io("No space left on device")
                                                     : rt::Status::Ok();
    };
    Edit ea(t.a.session);
    ea.record(t.ta(), 1)
        .change("UWAGI", Value(""), Value("ZAPIS"))
        .change("KOD", Value("A"), Value("ZZZZZZ"));
    const rt::Status st = ea.write();
    EXPECT_EQ(st.code(), rt::Code::kIo);
    EXPECT_NE(editMessage(st).find("Zapis nie wykonany: "), std::string::npos);
    EXPECT_NE(editMessage(st).find("No space left on device"), std::string::npos);
    t.fault.on_write = nullptr;
    EXPECT_EQ(t.field(1, "KOD"), "A");
    EXPECT_EQ(t.field(1, "UWAGI"), "");
    // Nothing stale lingers in the area to be written at its next move.
    ASSERT_TRUE(t.ta().goTo(2).ok());
    EXPECT_EQ(t.field(1, "KOD"), "A");
    EXPECT_TRUE(t.tb().lockRecord(1).ok()) << "the lock was let go";
  }
}

// Several records of one area in one step: each part reads its own record
// under the lock, and a write failing on a later record takes the earlier
// ones back (every lock is still held), so the step is all or none.
TEST(LockedEdit, ARecordOfAStepThatCannotBeWrittenTakesTheOthersBack) {
  Two t;
  Edit both(t.a.session);
  for (uint32_t rec : {1u, 2u})
    both.record(t.ta(), rec).derive([](EditFields& f) {
      f.set("UWAGI", Value("Z" + rt::trimRight(f.text("KOD"))));
    });
  ASSERT_TRUE(both.write().ok());
  EXPECT_EQ(t.field(1, "UWAGI") + "/" + t.field(2, "UWAGI"), "ZA/ZB");

  // The second record's write fails once: the first is put back.
  int writes = 0;
  t.fault.on_write = [&](const std::string& p, int) {
    return p.ends_with("t.dbf") && ++writes == 2 ? rt::Status::Io("No space left on device")
                                                 : rt::Status::Ok();
  };
  Edit step(t.a.session);
  step.record(t.ta(), 1).change("UWAGI", Value("ZA"), Value("JEDEN"));
  step.record(t.ta(), 2).change("UWAGI", Value("ZB"), Value("DWA"));
  EXPECT_EQ(step.write().code(), rt::Code::kIo);
  t.fault.on_write = nullptr;
  EXPECT_EQ(t.field(1, "UWAGI") + "/" + t.field(2, "UWAGI"), "ZA/ZB");
  EXPECT_TRUE(t.tb().lockRecord(1).ok()) << "the locks were let go";
}

}  // namespace
}  // namespace store
