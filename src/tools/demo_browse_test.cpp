/*
 * Runs the browser on a headless terminal inside a new temporary directory, with a scripted run of
 * keys, and checks the screen midway and after Esc.
 */
#include "tools/demo_browse.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "rt/term/headless.h"
#include "rt/term/keys.h"

namespace tools {
namespace {

using namespace rt::term;

TEST(DemoBrowse, PagesSearchesAndPutsTheScreenBack) {
  // The demo makes its table in the current directory.
  char tmpl[] = "/tmp/sklad_demo_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  HeadlessTerminal t;
  t.screen().put(0, 0, "before", Attr{7, 0});
  // The whole script is queued before demoBrowse starts, because that call returns only once Esc
  // is read; the checks therefore run as actions placed between the keys.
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
  // A count above zero would mean the browser quit early and skipped some checks.
  EXPECT_EQ(t.scriptLeft(), 0u);
  EXPECT_EQ(chdir(old), 0);
  free(old);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace tools
