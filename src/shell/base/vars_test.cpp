/*
 * Checks the variables first on their own and then inside sessions. The first test takes one Vars
 * from its initial values through handle, name and expression, each step building on the values
 * the earlier ones left. The second runs two sessions over one directory to show that each has its
 * own variables and routines.
 */
#include "shell/base/vars.h"

#include <gtest/gtest.h>

#include "rt/io/clock.h"

namespace shell {
namespace {

TEST(ShellVars, DeclaredWithInitialValuesAndReachedByName) {
  rt::io::FixedClock clock(rt::io::FixedClock::at(2026, 12, 15));
  Vars v(clock);
  EXPECT_EQ(v[STACJA], 1.0);
  EXPECT_EQ(v[MM_RR], "     ");
  EXPECT_EQ(v[M_RD], "SD ");
  EXPECT_EQ(v[M_DATA], rt::Date::fromYmd(2026, 12, 15));
  EXPECT_FALSE(v[INDEKSOWAC]);
  EXPECT_EQ(v[u_END], 6.0);
  EXPECT_EQ(v.get("_end").num(), 6.0);
  EXPECT_EQ(Vars::nameOf(u_END.id), "_END");

  // Written by handle and read by name: both must reach the same value.
  v.set(STACJA, 7);
  EXPECT_EQ(v.get("stacja").num(), 7.0);
  v.assign("m_rd", rt::Value("FV "));
  EXPECT_EQ(v[M_RD], "FV ");
  // A name nobody declared is created by assignment, as PUBLIC by use.
  EXPECT_FALSE(v.has("NOWA"));
  v.assign("nowa", rt::Value(3));
  EXPECT_EQ(v.get("NOWA").num(), 3.0);

  auto e = rt::expr::Expr::compile("M_RD+nowa", v);
  ASSERT_TRUE(e.ok());
  // Compiling succeeds because both names are known; the clash of types appears at evaluation.
  EXPECT_FALSE(e->eval().ok());  // text + number
  auto ok = rt::expr::Expr::compile("STR(STACJA,2)+M_RD", v);
  ASSERT_TRUE(ok.ok()) << ok.status().message();
  // STR pads 7 to a width of two, hence the leading blank.
  EXPECT_EQ(ok->eval()->text(), " 7FV ");
}

}  // namespace
}  // namespace shell

#include "rt/term/headless.h"
#include "shell/base/session.h"

namespace shell {
namespace {

TEST(ShellSession, TwoStationsSideBySideAndRoutinesByName) {
  rt::io::FixedClock clock(rt::io::FixedClock::at(2014, 3, 5));
  rt::term::HeadlessTerminal t1, t2;
  Session a({"/tmp", &t1, nullptr, &clock});
  Session b({"/tmp", &t2, nullptr, &clock});
  a.vars().set(STACJA, 1);
  b.vars().set(STACJA, 2);
  // The 2 given to the other session must not show here.
  EXPECT_EQ(a.vars()[STACJA], 1.0);
  EXPECT_EQ(b.vars()[M_DATA], rt::Date::fromYmd(2014, 3, 5));
  a.routines().add("ZmianaKierowcy", [](Session& s, std::span<const rt::Value>) {
    return rt::Value(s.vars()[STACJA]);
  });
  EXPECT_EQ(a.routines().call(a, "zmianakierowcy")->num(), 1.0);
  auto missing = b.routines().call(b, "oTB_ZAM");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.status().message().find("oTB_ZAM"), std::string::npos);
  EXPECT_EQ(a.path("14\\03\\AS.DBF"), "/tmp/14/03/as.dbf");
}

}  // namespace
}  // namespace shell
