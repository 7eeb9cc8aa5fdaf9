#include "shell/base/byname.h"

#include <gtest/gtest.h>

#include <vector>

#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "shell/base/shell_testing.h"

namespace shell {
namespace {

// A name not registered is announced by name for two seconds and the
// screen under the window comes back; a registered one is called with its
// arguments and shows nothing.
TEST(CallByName, AnnouncesARoutineNotThereAndCallsOneThatIs) {
  testing::TempSession st;
  Session& s = *st.s;
  std::vector<rt::Value> got;
  s.routines().add("DRUK_X", [&](Session&, Args a) {
    got.assign(a.begin(), a.end());
    return rt::Value(7.0);
  });
  s.term().say(17, 30, std::string(40, '#'));
  std::string during, after;
  st.term.pushAction([&] { during = st.term.screenText(); });
  EXPECT_FALSE(callByName(s, "ALT_D_DRUK").has_value());
  after = st.term.screenText();
  EXPECT_NE(during.find("ALT_D_DRUK - funkcja jeszcze niedostepna"), std::string::npos) << during;
  EXPECT_EQ(after.find("niedostepna"), std::string::npos) << after;
  EXPECT_NE(after.find(std::string(40, '#')), std::string::npos) << after;

  const rt::Value args[] = {rt::Value("O"), rt::Value(1.0)};
  auto r = callByName(s, "druk_x", args);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->num(), 7.0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text(), "O");
  EXPECT_EQ(st.term.screenText(), after);
}

}  // namespace
}  // namespace shell
