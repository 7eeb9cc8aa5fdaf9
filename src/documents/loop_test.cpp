// The document loop from the Documents menu: the header of a new document,
// then the step that is not built yet said by its name and the next
// document offered; the header handed on to line entry when it plugs in.
#include "documents/loop.h"

#include <gtest/gtest.h>

#include "documents/documents.h"
#include "documents/documents_testing.h"
#include "rt/table/dbf.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "shell/base/byname.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Value;

struct LoopStation : testing::DocStation {
  LoopStation() {
    s->term().settings().confirm = true;
    registerDocuments(s->routines());
  }
  // A cash invoice header for the first customer of the register.
  std::string customer() {
    rt::table::WorkArea& zo = area(store::areaOf("zo"));
    (void)zo.setOrder(1);
    (void)zo.goTop();
    return rt::trimAll(rt::table::text(zo, "ODB"));
  }
  void header(const std::string& odb) {
    for (int i = 0; i < 5; ++i) term.pushKey(k::K_ENTER);  // kind, date, form, term, warehouse
    term.pushText(odb);
    term.pushKeys({k::K_ENTER, k::K_PGDN, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  }
};

TEST(DocumentLoop, TheHeaderIsEnteredAndTheLinesNotBuiltYetAreSaidByName) {
  LoopStation st;
  shell::Session& s = *st.s;
  // A line left in the working table by an earlier document.
  rt::table::WorkArea& dd = st.area(store::kDdArea);
  ASSERT_TRUE(dd.used());
  ASSERT_TRUE(dd.appendBlank().ok());
  ASSERT_TRUE(dd.commit().ok());
  std::string message, next;
  st.header(st.customer());
  st.term.pushAction([&] { message = st.term.screenText(); });
  st.term.pushAction([&] { next = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  const Value args[] = {Value(0.0)};
  ASSERT_TRUE(shell::callByName(s, "DBU_DOW", args));
  EXPECT_NE(message.find("MYDOW - funkcja jeszcze niedostepna"), std::string::npos) << message;
  EXPECT_NE(next.find("E D Y C J A   D O W O D O W"), std::string::npos) << next;
  EXPECT_EQ(st.area(store::kDdArea).lastRec(), 0u) << "emptied for the new document";
}

TEST(DocumentLoop, LineEntryReceivesTheDocumentWithItsHeader) {
  LoopStation st;
  shell::Session& s = *st.s;
  const std::string odb = st.customer();
  std::vector<Header> seen;
  loopServices(s).lines = [&](shell::Session&, Document& d) {
    seen.push_back(d.h);
    return true;
  };
  st.header(odb);
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_DOW(s, Mode::kNew));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].M_RD, "FV ");
  EXPECT_EQ(rt::trimAll(seen[0].M_ODB), odb);
  EXPECT_FALSE(rt::trimAll(seen[0].M_NODB).empty());
  EXPECT_EQ(s.vars()[shell::M_ODB], seen[0].M_ODB);
  // A kind given to the loop is proposed for it alone.
  seen.clear();
  st.header(odb);
  st.term.pushKey(k::K_ESC);
  const Value wz[] = {Value("WZ ")};
  ASSERT_TRUE(shell::callByName(s, "DBU_DOW", wz));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].M_RD, "WZ ");
  EXPECT_EQ(s.vars()[shell::J_RD], "FV ");
}

// Viewing a purchase without right 8: no lines on screen, the document
// goes straight to its print.
TEST(DocumentLoop, APurchaseIsOnlyPrintedForAnOperatorWithoutRight8) {
  LoopStation st;
  shell::Session& s = *st.s;
  std::string p(20, 'T');
  p[7] = 'N';
  s.vars().set(shell::M_PRAWA, Value(p));
  {
    store::Edit e(s);
    e.append(st.area(store::kDowodArea))
        .set(store::dowod::RD, Value("PZ "))
        .set(store::dowod::NRD, Value("      77"))
        .set(store::dowod::DATA, Value(s.today()));
    e.append(st.area(store::kDowArea))
        .set(store::dow::RD, Value("PZ "))
        .set(store::dow::NRD, Value("      77"))
        .set(store::dow::LP, Value("  1"));
    ASSERT_TRUE(e.write().ok());
  }
  std::vector<std::string> printed;
  s.routines().add("RAP_FAK", [&](shell::Session&, shell::Args a) {
    printed.push_back(a[0].text() + a[1].text());
    return Value(true);
  });
  bool lines_shown = false;
  loopServices(s).load = [&](shell::Session&, Document&) { return lines_shown = true; };
  st.term.pushKeys({k::K_ENTER, k::K_ENTER});
  EXPECT_TRUE(DBU_DOW(s, Mode::kView, "PZ ", "      77"));
  EXPECT_EQ(printed, std::vector<std::string>{"PZ       77"});
  EXPECT_FALSE(lines_shown);
}

// With the company's list of operators correcting, one operator corrects
// at a time: another listed refuses the correction; this one is listed
// for the loop and struck off when it ends.
TEST(DocumentLoop, OneOperatorCorrectsAtATimeWhenTheCompanyListsThem) {
  LoopStation st;
  shell::Session& s = *st.s;
  st.write("ST_2.TXT", "");
  // The company record with the list field.
  rt::table::WorkArea& firma = st.area(store::kFirmaArea);
  std::vector<rt::table::FieldDef> fields;
  for (int i = 0; i < firma.fieldCount(); ++i) fields.push_back(firma.field(i));
  fields.push_back({"ST_2", rt::Type::kChar, 20, 0});
  const std::string path = firma.path();
  ASSERT_TRUE(firma.close().ok());
  ASSERT_TRUE(rt::table::DbfFile::create(s.fs(), path, fields).ok());
  ASSERT_TRUE(firma.open(path).ok());
  ASSERT_TRUE(firma.appendBlank().ok());
  ASSERT_TRUE(firma.put("ST_2", Value("7")).ok());
  ASSERT_TRUE(firma.commit().ok());
  ASSERT_TRUE(firma.unlock().ok());
  s.vars().set(shell::M_NR, Value("3"));
  bool loaded = false;
  loopServices(s).load = [&](shell::Session&, Document&) { return loaded = true; };
  EXPECT_FALSE(DBU_DOW(s, Mode::kCorrect));
  EXPECT_TRUE(st.told("Poprawia operator 7 - sprobuj pozniej"));
  EXPECT_FALSE(loaded);
  // Alone on the list, this operator corrects and is struck off after.
  ASSERT_TRUE(firma.goTo(1).ok());
  ASSERT_TRUE(firma.lockRecord().ok());
  ASSERT_TRUE(firma.put("ST_2", Value("3")).ok());
  ASSERT_TRUE(firma.commit().ok());
  ASSERT_TRUE(firma.unlock().ok());
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_DOW(s, Mode::kCorrect));
  ASSERT_TRUE(firma.goTo(1).ok());
  EXPECT_EQ(rt::trimAll(rt::table::text(firma, "ST_2")), "");
}

}  // namespace
}  // namespace documents
