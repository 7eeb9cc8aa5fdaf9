#include "settlements/batch_notes.h"

#include <gtest/gtest.h>

#include "rt/term/keys.h"
#include "settlements/entry_form.h"
#include "settlements/settle.h"
#include "settlements/settlements_testing.h"
#include "shell/base/vars.h"

namespace settlements {
namespace {

using testing::SettleStation;

void group(SettleStation& st, const std::string& code, const char* k_e) {
  auto acc = findAccount(*st.s, 'O', code);
  ASSERT_TRUE(acc.ok());
  store::Edit e(*st.s);
  e.record(*acc->area, acc->rec)
      .set(store::zo::K_E, rt::Value(k_e))
      .set(store::zo::KOMU, rt::Value("JAN"))
      .set(store::zo::KIER, rt::Value("PN"));
  ASSERT_TRUE(e.write().ok());
}

// The list made first writes nothing; generating stores one note per
// party of the group, passing over a number already used, and lists only
// the notes stored.
TEST(BatchNotes, OneNotePerPartyOfTheGroupNumberedPastTakenOnes) {
  SettleStation st;
  for (const char* c : {"G1", "G2", "G3", "H1"}) st.party('O', c);
  for (const char* c : {"G1", "G2", "G3"}) group(st, c, "X");
  group(st, "H1", "Y");
  CashDocument taken;
  taken.rd = "NOU";
  taken.nrd = "11";
  taken.data = st.s->today();
  taken.odb = "H1";
  taken.text = "WCZESNIEJ";
  taken.amount = grosze(1.00);
  ASSERT_TRUE(storeCash(*st.s, taken).ok());

  BatchNotes b{"NOU", "10", st.s->today(), "RABAT ROCZNY", grosze(50.00), 'O', "G2"};
  const auto preview = batchNotes(*st.s, b, false);
  EXPECT_TRUE(st.items('O', "G1").empty()) << "the list alone stores nothing";
  std::vector<std::string> failed;
  const auto list = batchNotes(*st.s, b, true, &failed);
  EXPECT_TRUE(failed.empty());
  std::vector<std::string> numbers;
  for (const char* c : {"G1", "G2", "G3"}) {
    auto items = st.items('O', c);
    ASSERT_EQ(items.size(), 1u) << c;
    EXPECT_EQ(items[0].rd, "NOU");
    EXPECT_EQ(items[0].ma, 5000);
    numbers.push_back(rt::trimAll(items[0].nrd));
    EXPECT_TRUE(*accountAgrees(*st.s, 'O', c)) << c;
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"10", "12", "13"}));
  EXPECT_EQ(st.items('O', "H1").size(), 1u) << "the other group gets none";
  EXPECT_EQ(list[1], "ZESTAWIENIE ZBIORCZE DOWODOW NOU        Data: 05.03.2014");
  // The total under the closing rule, then the operator and the paper fed
  // out of a needle printer.
  ASSERT_GE(list.size(), 18u);
  EXPECT_EQ(list[list.size() - 18], std::string(140, ' ') + "     150.00");
  EXPECT_EQ(std::vector<std::string>(list.end() - 14, list.end()),
            std::vector<std::string>(14, ""));
  EXPECT_NE(preview[9].find("NOU      11 | G2"), std::string::npos)
      << "the preview shows the numbers before passing over: " << preview[9];
}

// "N*U" typed as the kind in the entry form: the list, "Generowac NOU ?",
// and the notes stored; the form itself stores nothing and says false.
TEST(BatchNotes, TheEntryFormRunsTheBatchForAStarredKind) {
  SettleStation st;
  for (const char* c : {"G1", "G2"}) {
    st.party('O', c);
    group(st, c, "X");
  }
  st.s->vars().set(shell::M_KTO, rt::Value("O"));
  st.s->vars().set(shell::M_ODB, rt::Value("G1      "));
  namespace k = rt::term;
  st.term.pushText("N*U");
  // Kind, date, the party's bank and account, "Za co".
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  st.term.pushText("RABAT");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("50");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("T");
  st.term.pushKey(k::K_ESC);  // the list
  st.term.pushText("T");      // Generowac NOU ?
  st.term.pushKey(k::K_ESC);  // the list of the notes issued
  EXPECT_FALSE(EW_NAL_ZOB(*st.s));
  for (const char* c : {"G1", "G2"}) {
    auto items = st.items('O', c);
    ASSERT_EQ(items.size(), 1u) << c;
    EXPECT_EQ(items[0].rd, "NOU");
    EXPECT_EQ(items[0].ma, 5000);
  }
}

}  // namespace
}  // namespace settlements
