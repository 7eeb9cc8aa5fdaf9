// Two stations in one process on one data tree: each keeps its own date
// and its own services.
#include <gtest/gtest.h>

#include "rt/expr/expr.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "shell/base/hooks.h"
#include "store/firma.h"
#include "store/store_testing.h"

namespace store {
namespace {

using testing::Messages;
using testing::Station;
using testing::TempDir;

// A station whose clock is set before its session starts.
struct DatedStation {
  DatedStation(const std::string& root, int y, int m, int d)
      : clock(rt::io::FixedClock::at(y, m, d, 9, 0, 0)),
        session({.root = root, .term = &term, .clock = &clock}) {}
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock;
  shell::Session session;
};

TEST(TwoSessions, EachSeesItsOwnDateInTodayAndInExpressionsOverOneTable) {
  TempDir dir;
  DatedStation a(dir.path(), 2014, 3, 17), b(dir.path(), 2026, 12, 31);
  ASSERT_TRUE(TWORZ(a.session, "t,NAZWA,C,10,0"));
  struct Case {
    DatedStation& st;
    const char* dtos;
  };
  const Case cases[] = {{a, "20140317"}, {b, "20261231"}};
  for (const Case& c : cases) {
    shell::Session& s = c.st.session;
    ASSERT_TRUE(s.areas().use(s.path("t.dbf"), "t").ok());
    ASSERT_TRUE(s.areas().current().appendBlank().ok());
    ASSERT_TRUE(s.areas().current().put("NAZWA", rt::Value("x")).ok());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dtos);
    shell::Session& s = c.st.session;
    EXPECT_EQ(s.today().dtos(), c.dtos);
    // Variables whose initial value is DATE() start on the station's day.
    EXPECT_EQ(s.vars()[shell::M_DATA].dtos(), c.dtos);
    auto e = rt::expr::Expr::compile("DTOS(DATE())+TRIM(nazwa)", s.areas());
    ASSERT_TRUE(e.ok()) << e.status().message();
    EXPECT_EQ(e->eval()->text(), std::string(c.dtos) + "x");
    // A compiled expression follows its own station's clock; the other
    // station, checked next, has not moved.
    c.st.clock.advance(24 * 3600);
    EXPECT_EQ(e->eval()->text(), s.today().dtos() + "x");
    EXPECT_NE(s.today().dtos(), c.dtos);
  }
}

TEST(TwoSessions, ServicesSetOnOneLeaveTheOtherAsItWas) {
  TempDir dir;
  Station a(dir.path()), b(dir.path());
  Messages seen_by_a{a.session};
  shell::hooks(a.session).PRAWA = [](shell::Session&, int) { return false; };
  EXPECT_FALSE(shell::hooks(a.session).PRAWA(a.session, 1));
  EXPECT_TRUE(shell::hooks(b.session).PRAWA(b.session, 1));
  EXPECT_FALSE(storeHooks(b.session).message) << "b keeps the message window";

  Messages seen_by_b{b.session};
  showMessage(a.session, "dla a", 1);
  showMessage(b.session, "dla b", 1);
  EXPECT_EQ(seen_by_a.shown, std::vector<std::string>{"dla a"});
  EXPECT_EQ(seen_by_b.shown, std::vector<std::string>{"dla b"});
  // A new session starts with every default, whatever others were given.
  Station c(dir.path());
  EXPECT_FALSE(storeHooks(c.session).message);
  EXPECT_TRUE(shell::hooks(c.session).PRAWA(c.session, 1));
}

}  // namespace
}  // namespace store
