#include "shell/base/vars.h"

#include <gtest/gtest.h>

#include "rt/io/clock.h"

namespace shell {
namespace {

TEST(ShellVars, DeclaredWithInitialValuesAndReachedByName) {
  rt::io::FixedClock clock(rt::io::FixedClock::at(2026, 12, 15));
  rt::expr::setClock([&] { return clock.today(); });
  Vars v;
  EXPECT_EQ(v[STACJA], 1.0);
  EXPECT_EQ(v[MM_RR], "     ");
  EXPECT_EQ(v[M_RD], "SD ");
  EXPECT_EQ(v[M_DATA], rt::Date::fromYmd(2026, 12, 15));
  EXPECT_FALSE(v[INDEKSOWAC]);
  EXPECT_EQ(v[u_END], 6.0);
  EXPECT_EQ(v.get("_end").num(), 6.0);
  EXPECT_EQ(Vars::nameOf(u_END.id), "_END");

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
  EXPECT_FALSE(e->eval().ok());  // text + number
  auto ok = rt::expr::Expr::compile("STR(STACJA,2)+M_RD", v);
  ASSERT_TRUE(ok.ok()) << ok.status().message();
  EXPECT_EQ(ok->eval()->text(), " 7FV ");
  rt::expr::setClock({});
}

}  // namespace
}  // namespace shell
