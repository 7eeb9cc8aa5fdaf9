/*
 * Checks that a hash accepts only the text it was made from, that other stored forms are refused,
 * and that the comparison notices a difference in text or length.
 */
#include "shell/base/password.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Password, HashVerifiesOnlyItsOwnPassword) {
  const std::string h = hashPassword("Tajne1");
  ASSERT_TRUE(isPasswordHash(h)) << h;
  EXPECT_TRUE(verifyPassword("Tajne1", h));
  EXPECT_FALSE(verifyPassword("tajne1", h));
  EXPECT_FALSE(verifyPassword("Tajne", h));
  EXPECT_FALSE(verifyPassword("", h));
  // Salted: the same password never gives the same text twice.
  EXPECT_NE(h, hashPassword("Tajne1"));
}

TEST(Password, LegacyOrDamagedValuesNeverVerify) {
  for (std::string_view stored : {"", "Tajne1", "$y$", "$y$short", "*0", "$1$abc$def"}) {
    EXPECT_FALSE(isPasswordHash(stored)) << stored;
    // The value is tried against itself, so a plain text comparison would wrongly succeed here.
    EXPECT_FALSE(verifyPassword(stored, stored)) << stored;
  }
}

TEST(Password, ConstantTimeEquality) {
  EXPECT_TRUE(equalConstantTime("abc", "abc"));
  EXPECT_FALSE(equalConstantTime("abc", "abd"));
  // The shorter text is a full prefix of the longer, so only the length check can tell them apart.
  EXPECT_FALSE(equalConstantTime("abc", "abcd"));
  EXPECT_TRUE(equalConstantTime("", ""));
}

}  // namespace
}  // namespace shell
