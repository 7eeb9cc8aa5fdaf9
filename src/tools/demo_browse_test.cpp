#include "tools/demo_browse.h"

#include <gtest/gtest.h>

#include "rt/term/headless.h"
#include "rt/term/keys.h"

namespace tools {
namespace {

using namespace rt::term;

TEST(DemoBrowse, PagesSearchesAndPutsTheScreenBack) {
  HeadlessTerminal t;
  t.screen().put(0, 0, "before", Attr{7, 0});
  t.pushKeys({K_PGDN, K_CTRL_PGDN, K_RIGHT, K_END});
  t.pushAction([&] {
    EXPECT_TRUE(t.contains("Kartoteka towarów")) << t.screenText();
    EXPECT_TRUE(t.contains("Cena")) << t.screenText();
    EXPECT_TRUE(t.contains("Indeks")) << "the frozen column stays\n" << t.screenText();
  });
  t.pushText("0000");
  t.pushAction([&] {
    EXPECT_TRUE(t.contains("Szukaj: 0000")) << t.screenText();
    EXPECT_TRUE(t.contains("0000-")) << t.screenText();
  });
  t.pushKey(K_ESC);
  demoBrowse(t);
  EXPECT_EQ(t.text(0, 0, 6), "before");
  EXPECT_FALSE(t.contains("Kartoteka"));
  EXPECT_EQ(t.scriptLeft(), 0u);
}

}  // namespace
}  // namespace tools
