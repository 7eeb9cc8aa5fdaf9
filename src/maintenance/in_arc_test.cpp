// Reports of an earlier month: the month chosen is opened in place of the
// current one for the reports run from the menu, and leaving opens the
// current period again.
#include "maintenance/in_arc.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "documents/documents_testing.h"
#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "shell/base/vars.h"
#include "store/names.h"

namespace maintenance {
namespace {

using rt::term::K_DOWN;
using rt::term::K_ENTER;
using rt::term::K_ESC;
namespace fs = std::filesystem;

TEST(ArchiveReports, TheChosenMonthIsOpenForTheReportsAndTheCurrentOneAfter) {
  struct Case {
    const char* month;      // typed into "Miesiac :"
    const char* report_hh;  // the period the report ran against
    const char* message;    // shown, "" none
  };
  const Case cases[] = {
      {"02", "14\\02", ""},
      {"01", "14\\03", "Styczen '14 niedostepny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    documents::testing::DocStation st;
    shell::Session& s = *st.s;
    s.areas().closeAll();
    fs::copy(st.dir / "14" / "03", st.dir / "14" / "02", fs::copy_options::recursive);
    st.open();
    // The one-copy guard's table, which a change of period leaves open.
    const std::string guard = (st.dir / "guard.dbf").string();
    ASSERT_TRUE(
        rt::table::DbfFile::create(rt::io::Fs::real(), guard, {{"DATA", rt::Type::kDate, 8, 0}})
            .ok());
    rt::table::WorkArea& program = s.areas().area(store::areaOf("program"));
    ASSERT_TRUE(program.open(guard).ok());
    std::string report_hh, report_as, report_arc;
    s.routines().add("_ROTACJA", [&](shell::Session& s, shell::Args) {
      report_hh = std::string(s.vars()[shell::HH]);
      report_arc = std::string(s.vars()[shell::HH_ARC]);
      report_as = s.areas().area(store::kAsArea).path();
      return rt::Value(true);
    });
    st.term.pushKeys({K_ENTER, K_ENTER});  // the month choice, the year kept
    st.term.pushText(c.month);
    st.term.pushKeys({K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_ENTER, K_ESC});
    EXPECT_TRUE(IN_ARC(s));
    EXPECT_NE(st.term.screenText().find("R A P O R T Y   Z   A R C H I W U M"), std::string::npos)
        << st.term.screenText();
    EXPECT_EQ(report_hh, c.report_hh) << st.term.screenText();
    EXPECT_NE(report_as.find(fs::path(c.report_hh).string().replace(2, 1, "/")), std::string::npos)
        << report_as;
    EXPECT_EQ(report_arc, std::string(c.report_hh) == "14\\02" ? "14\\02" : "");
    if (*c.message) {
      EXPECT_TRUE(st.messages.has(c.message)) << ::testing::PrintToString(st.messages.shown);
    }
    // Back in the current month.
    EXPECT_EQ(s.vars()[shell::HH], "14\\03");
    EXPECT_TRUE(s.vars()[shell::HH_ARC].empty());
    ASSERT_TRUE(s.areas().area(store::kAsArea).used());
    EXPECT_NE(s.areas().area(store::kAsArea).path().find("14/03"), std::string::npos);
    EXPECT_TRUE(s.areas().area(store::kDowodArea).used());
    EXPECT_TRUE(program.used()) << "the guard stays open";
  }
}

}  // namespace
}  // namespace maintenance
