// The conversion of names from the Mazovia code page: what it changes, what a
// record held by another process keeps, and where the register stands after.
#include "master/fields.h"

#include <gtest/gtest.h>

#include "master/items_testing.h"
#include "rt/term/keys.h"

namespace master {
namespace {

using rt::Value;
using store::testing::Child;

std::string mazovia(std::string_view utf8) { return rt::fromUtf8(utf8, rt::CodePage::kMazovia); }

TEST(PolishNames, ConvertsFreeRecordsAndNamesTheBusyOne) {
  testing::ItemStation st({"KOD13.TXT", "NAZWA1.AS"});
  shell::Session& s = *st.s;
  rt::table::WorkArea& a = st.as();
  const struct {
    const char* indeks;
    const char* nazwa;
    const char* nazwa1;
  } rows[] = {{"A", "ŁÓDŹ ŻÓŁW", "gęś"}, {"B", "ŚLĄSK", ""}, {"C", "PLAIN", ""}};
  for (const auto& r : rows) {
    ASSERT_TRUE(a.appendBlank().ok());
    (void)a.put("MAG", Value("1"));
    (void)a.put("INDEKS", Value(r.indeks));
    (void)a.put("NAZWA", Value(mazovia(r.nazwa)));
    (void)a.put("NAZWA1", Value(mazovia(r.nazwa1)));
    ASSERT_TRUE(a.commit().ok());
    (void)a.unlock();
  }
  // D was converted before (or typed in CP852): its "ć" would become "ą".
  ASSERT_TRUE(a.appendBlank().ok());
  (void)a.put("MAG", Value("1"));
  (void)a.put("INDEKS", Value("D"));
  (void)a.put("NAZWA", Value(rt::fromUtf8("ŻÓŁĆ PĆ")));
  ASSERT_TRUE(a.commit().ok());
  (void)a.unlock();
  // Another station holds item B.
  const std::string path = (st.dir / "14/03/as.dbf").string();
  Child other([&](Child& c) {
    rt::table::WorkArea wa;
    if (!wa.open(path).ok() || !wa.goTo(2).ok() || !wa.lockRecord().ok()) return 1;
    c.send('L');
    return c.receive() == 'q' ? 0 : 2;
  });
  ASSERT_EQ(other.receive(), 'L');
  (void)s.areas().select(1);
  (void)a.setOrder(1);
  (void)a.goTo(3);
  st.term.pushKey('t');
  convertPolishNames(s, a, {"NAZWA", "NAZWA1"});
  other.send('q');
  EXPECT_EQ(other.wait(), 0);

  EXPECT_EQ(s.areas().selected(), 1);
  EXPECT_EQ(a.order(), 1);
  EXPECT_EQ(a.recno(), 3u);
  EXPECT_EQ(st.read("1", "A")["NAZWA"], "ŁÓDŹ ŻÓŁW");
  EXPECT_EQ(st.read("1", "A")["NAZWA1"], "gęś");
  EXPECT_EQ(st.field("14/03/as.dbf", "NAZWA", 2).substr(0, 5), mazovia("ŚLĄSK"))
      << "the held record is not touched";
  EXPECT_EQ(st.read("1", "C")["NAZWA"], "PLAIN");
  EXPECT_EQ(st.read("1", "D")["NAZWA"], "ŻÓŁĆ PĆ");
  ASSERT_EQ(st.messages.shown.size(), 1u);
  EXPECT_EQ(st.messages.shown[0],
            rt::fromUtf8("Zajęte na innym stanowisku, nie przekonwertowane: 1B"));

  // Asked again once the other has let go, the rest is done.
  st.term.pushKey('t');
  convertPolishNames(s, a, {"NAZWA", "NAZWA1"});
  EXPECT_EQ(st.read("1", "B")["NAZWA"], "ŚLĄSK");
  EXPECT_EQ(st.read("1", "A")["NAZWA"], "ŁÓDŹ ŻÓŁW") << "converted once only";
  EXPECT_EQ(st.messages.shown.size(), 1u);
}

TEST(PolishNames, RefusedQuestionChangesNothing) {
  testing::ItemStation st;
  rt::table::WorkArea& a = st.as();
  ASSERT_TRUE(a.appendBlank().ok());
  (void)a.put("MAG", Value("1"));
  (void)a.put("INDEKS", Value("A"));
  (void)a.put("NAZWA", Value(mazovia("ŻÓŁW")));
  ASSERT_TRUE(a.commit().ok());
  (void)a.unlock();
  st.term.pushKey(rt::term::K_ENTER);  // the proposed answer is "N"
  convertPolishNames(*st.s, a, {"NAZWA"});
  EXPECT_EQ(st.field("14/03/as.dbf", "NAZWA").substr(0, 4), mazovia("ŻÓŁW"));
}

}  // namespace
}  // namespace master
