// The record form over a table two stations share (two sessions, two opens
// of one file: their locks exclude each other as two programs' would).
#include "master/record_form.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "store/store_testing.h"

namespace master {
namespace {

using rt::Value;
using store::testing::Messages;
using store::testing::Station;
using store::testing::TempDir;

struct Shared {
  TempDir dir;
  Station a{dir.path()}, b{dir.path()};
  std::string path = dir.file("t.dbf");
  Messages messages;
  Shared() {
    auto st = rt::table::parseStructure("t,NAZWA,C,20,0,MIASTO,C,15,0,KWOTA,N,10,2");
    EXPECT_TRUE(st.ok());
    EXPECT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), path, st->fields).ok());
    rt::table::WorkArea w;
    EXPECT_TRUE(w.open(path, "t", rt::table::Share::kExclusive).ok());
    EXPECT_TRUE(w.appendBlank().ok());
    EXPECT_TRUE(w.put("NAZWA", Value("Stara")).ok());
    EXPECT_TRUE(w.put("MIASTO", Value("Lodz")).ok());
    EXPECT_TRUE(w.close().ok());
    for (Station* s : {&a, &b}) {
      (void)s->session.areas().select(1);
      EXPECT_TRUE(s->session.areas().current().open(path, "t").ok());
      EXPECT_TRUE(s->session.areas().current().goTop().ok());
    }
  }
  rt::table::WorkArea& ta() { return a.session.areas().area(1); }
  rt::table::WorkArea& tb() { return b.session.areas().area(1); }
  // Station b writes a field as another copy of the program would.
  void elsewhere(const char* f, const char* v) {
    ASSERT_TRUE(tb().lockRecord(1).ok());
    ASSERT_TRUE(tb().put(f, Value(v)).ok());
    ASSERT_TRUE(tb().unlock().ok());
  }
  std::string stored(const char* f) {
    rt::table::WorkArea w;
    if (!w.open(path).ok() || !w.goTo(1).ok()) return "?";
    return rt::trimRight(w.get(f)->text());
  }
};

TEST(RecordForm, FieldsTheTableHasAsWideAsTheyAre) {
  Shared t;
  RecordForm f(t.a.session, t.ta());
  f.take("NAZWA");
  f.take("ULICA", 25);  // an older table without it
  EXPECT_EQ(f.find("NAZWA")->work.text(), rt::padRight("Stara", 20));
  EXPECT_EQ(f.find("ULICA")->work.text(), std::string(25, ' '));
  rt::ui::Form form(t.a.term);
  rt::ui::Field* name = f.place(form, 1, 0, "Nazwa:", "NAZWA");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->col(), 7);
  EXPECT_EQ(f.place(form, 2, 0, "Miasto:", "MIASTO"), nullptr) << "not taken: not shown";
  // Typed past the field's width, the text is cut to it when stored.
  f.find("NAZWA")->left = Value(std::string(30, 'N'));
  f.find("ULICA")->left = Value("Polna");
  ASSERT_TRUE(f.save(1).ok());
  EXPECT_EQ(t.stored("NAZWA"), std::string(20, 'N'));
}

TEST(RecordForm, ASaveKeepsAnotherStationsFieldsAndOffersAClash) {
  Shared t;
  RecordForm f(t.a.session, t.ta());
  f.take("NAZWA");
  f.take("MIASTO");
  t.elsewhere("MIASTO", "Krakow");
  f.find("NAZWA")->left = Value("Nowa");
  ASSERT_TRUE(f.save(1).ok());
  EXPECT_EQ(t.stored("NAZWA") + "/" + t.stored("MIASTO"), "Nowa/Krakow");
  EXPECT_EQ(f.changedElsewhere(), std::vector<std::string>{"MIASTO"});
  EXPECT_EQ(rt::trimRight(f.find("MIASTO")->work.text()), "Krakow") << "the form follows";

  // Both change the name: refused, the stored one offered, nothing written.
  t.elsewhere("NAZWA", "Inna");
  f.find("NAZWA")->left = Value("Moja");
  const rt::Status st = f.save(1);
  EXPECT_EQ(st.code(), rt::Code::kChanged) << st.message();
  EXPECT_EQ(t.stored("NAZWA"), "Inna");
  EXPECT_EQ(rt::trimRight(f.find("NAZWA")->work.text()), "Inna");
  // Saved again as offered: nothing left to refuse.
  EXPECT_TRUE(f.save(1).ok());
  EXPECT_EQ(t.stored("NAZWA"), "Inna");

  // Busy on the other station: told so, nothing written.
  ASSERT_TRUE(t.tb().lockRecord(1).ok());
  f.find("MIASTO")->left = Value("Gdansk");
  EXPECT_EQ(f.save(0.2).code(), rt::Code::kLocked);
  ASSERT_TRUE(t.tb().unlock().ok());
  EXPECT_EQ(t.stored("MIASTO"), "Krakow");
}

}  // namespace
}  // namespace master
