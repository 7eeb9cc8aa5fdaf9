// The documents' routines reached by name, and the file-name filter.
#include "documents/documents.h"

#include <gtest/gtest.h>

#include "documents/documents_testing.h"
#include "rt/term/keys.h"
#include "shell/base/byname.h"

namespace documents {
namespace {

TEST(Documents, OnlyTheAllowedCharactersSurviveInAFileName) {
  const std::string allowed = "1234567890-QWERTYUIOPASDFGHJKLZXCVBNM";
  struct Case {
    const char* text;
    const char* out;
  };
  // Padding blanks count as characters and turn into underscores, and lower case passes unchanged
  // against the upper-case list. In the path, two dots and the backslash give three underscores,
  // and a byte outside ASCII gives one.
  const Case cases[] = {{"AB      ", "AB______"}, {"ab-12", "ab-12"}, {"..\\x/y", "___x_y"},
                        {"K\xA5T", "K_T"},        {"", ""},           {"A B*", "A_B_"}};
  for (const Case& c : cases) EXPECT_EQ(TYLKO_ZN_(c.text, allowed), c.out) << c.text;
}

TEST(Documents, TheKindEditorIsReachedByItsName) {
  testing::DocStation st;
  shell::Session& s = *st.s;
  // The station does not register these routines itself, so this must come before the first call
  // by name.
  registerDocuments(s.routines());
  std::string screen;
  // Queued ahead of Esc, so the screen is read while the editor is still open.
  st.term.pushAction([&] { screen = st.term.screenText(); });
  st.term.pushKey(rt::term::K_ESC);
  auto r = shell::callByName(s, "DBU_RD");
  ASSERT_TRUE(r);
  EXPECT_NE(screen.find("PARAMETRYZACJA DOWODOW"), std::string::npos) << screen;
  const rt::Value args[] = {rt::Value("ab 1"), rt::Value("AB")};
  EXPECT_EQ(shell::callByName(s, "TYLKO_ZN_", args)->text(), "ab__");
}

}  // namespace
}  // namespace documents
