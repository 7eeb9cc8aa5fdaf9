#include "shell/base/boss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/base/hooks.h"
#include "shell/base/shell_testing.h"
#include "shell/base/vars.h"

namespace shell {
namespace {

// The boss password is asked once in a run; a refusal is not remembered,
// and a changed password of operator 0 is asked again.
TEST(BossConsent, GivenOnceHoldsForTheRunUntilThePasswordChanges) {
  testing::TempSession st;
  Session& s = *st.s;
  std::vector<std::string> asked;
  std::vector<bool> answers = {false, true, true};
  hooks(s).HASLO = [&](Session&, std::string_view stored, std::string_view title) {
    asked.push_back(std::string(stored) + "|" + std::string(title));
    const bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  s.vars().set(M_BOSS0, "SZEF");
  EXPECT_FALSE(HASLO_BOSS0(s, "Prawo do duzych rabatow"));
  EXPECT_TRUE(HASLO_BOSS0(s, "Prawo do duzych rabatow"));
  EXPECT_TRUE(HASLO_BOSS0(s, "Zly platnik - prawo do sprzedazy"));
  EXPECT_EQ(asked.size(), 2u) << "asked once more after the refusal, then remembered";
  s.vars().set(M_BOSS0, "NOWE");
  EXPECT_TRUE(HASLO_BOSS0(s, "x"));
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2], "NOWE|x");
  // By name, as a routine of any part calls it.
  registerBoss(s.routines());
  auto r = s.routines().call(s, "HASLO_BOSS0", std::vector<rt::Value>{rt::Value("t")});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->logic());
  EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
}  // namespace shell
