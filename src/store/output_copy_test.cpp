// The copy of a session's running output: lines and messages reach the
// print file of the session that started it, and only while it runs.
#include "store/output_copy.h"

#include <gtest/gtest.h>

#include "store/store_testing.h"

namespace store {
namespace {

using testing::slurp;
using testing::Station;
using testing::TempDir;

TEST(OutputCopy, LinesAndMessagesOfItsOwnSessionWhileItRuns) {
  TempDir dir;
  Station st(dir.path()), other(dir.path());
  testing::Messages messages{st.session, other.session};
  outputLine(st.session, "before");
  {
    OutputCopy copy(st.session, "rob\\wydruk01.prn");
    OutputCopy inner(st.session, "rob\\wydruk02.prn");
    outputLine(st.session, "   1| FV        1");
    showMessage(st.session, "BO miesiaca na as", -1);
    showMessage(other.session, "another station's message", 1);
    EXPECT_TRUE(inner.finish("lost").ok());
    outputLine(st.session, "   2| FV        2");
    EXPECT_TRUE(copy.finish("\f").ok());
    outputLine(st.session, "after");
  }
  EXPECT_EQ(slurp(dir.file("rob/wydruk01.prn")),
            "   1| FV        1\r\nBO miesiaca na as\r\n   2| FV        2\r\n\f");
  EXPECT_FALSE(rt::io::Fs::real().exists(dir.file("rob/wydruk02.prn")));
  // On the screen the lines scroll up from the bottom row.
  EXPECT_TRUE(st.term.rowText(24).starts_with("after ")) << st.term.screenText();
  EXPECT_TRUE(st.term.rowText(23).starts_with("   2| FV        2 "));
  EXPECT_TRUE(st.term.rowText(21).starts_with("before "));
}

}  // namespace
}  // namespace store
