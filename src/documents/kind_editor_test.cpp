// The kind table editor on the register screen: what the operator reads,
// a reserved code refused, a description kept whole with its keywords, a
// counter set right by hand, a new kind, a copy, a deletion and the
// reconciliation mark of every kind.
#include "documents/kind_editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "documents/documents_testing.h"
#include "documents/kinds.h"
#include "documents/numbering.h"
#include "rt/term/keys.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::DocStation;

struct EditorStation : DocStation {
  EditorStation() { s->term().settings().confirm = true; }
  void enters(int n) {
    for (int i = 0; i < n; ++i) term.pushKey(k::K_ENTER);
  }
  // Keys from the first row of the list to the row of the kind (in code order).
  void toKind(std::string_view rd) {
    rt::table::WorkArea& a = area(store::kSlowArea);
    (void)a.setOrder(1);
    for (auto st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
      if (store::get(a, store::slow::RD) == rt::padRight(rd, 3)) return;
      term.pushKey(k::K_DOWN);
    }
  }
  void setOpis(std::string_view rd, std::string opis) {
    auto kd = findKind(*s, rd);
    store::Edit e(*s);
    e.record(area(store::kSlowArea), kd->recno).set(store::slow::OPIS, Value(opis));
    ASSERT_TRUE(e.write().ok());
  }
};

TEST(KindEditor, AReservedCodeIsRefusedAndNothingIsAdded) {
  EditorStation st;
  shell::Session& s = *st.s;
  const uint32_t before = st.area(store::kSlowArea).lastRec();
  std::string screen;
  st.term.pushAction([&] { screen = st.term.screenText(); });
  for (const char* code : {"KP", "NOU", "bdw"}) {
    st.term.pushKey(k::K_F5);
    st.term.pushText(code);
    st.term.pushKey(k::K_ENTER);
  }
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_RD(s));
  EXPECT_NE(screen.find("PARAMETRYZACJA DOWODOW"), std::string::npos) << screen;
  EXPECT_NE(screen.find("F4-Edycja    F5-Dopisanie"), std::string::npos) << screen;
  EXPECT_NE(screen.find("FAKTURA VAT"), std::string::npos) << screen;
  EXPECT_TRUE(st.told("KP zarezerwowane dla innych celow"));
  EXPECT_TRUE(st.told("NOU zarezerwowane dla innych celow"));
  EXPECT_TRUE(st.told("BDW zarezerwowane dla innych celow"));
  EXPECT_EQ(st.area(store::kSlowArea).lastRec(), before);
}

// The counter stands below stored documents: the proposal asks for the
// counter to be set right, the operator does it in the editor, and the
// description with keywords past the part the screen shows stays whole.
TEST(KindEditor, TheCounterIsSetRightByHandAndTheDescriptionKeepsEveryKeyword) {
  EditorStation st;
  shell::Session& s = *st.s;
  const std::string opis =
      rt::padRight("FAKTURA VAT DLA ODBIORCOW HURTOWYCH [1] TEZ=21 SPZ=P ZERUJ1.NRD", 63);
  ASSERT_EQ(opis.size(), 63u);
  st.setOpis("FV", opis);
  const Kind fv = *findKind(s, "FV");
  const Counter c = kindCounter(s, fv);
  ASSERT_TRUE(raiseTo(s, c, "      41").ok());
  for (const char* n : {"42", "43"}) {
    store::Edit e(s);
    e.append(st.area(store::kDowodArea))
        .set(store::dowod::RD, Value("FV "))
        .set(store::dowod::NRD, Value(rt::padLeft(n, 8)));
    ASSERT_TRUE(e.write().ok());
  }
  EXPECT_FALSE(proposeNumber(s, *findKind(s, "FV")).ok());
  EXPECT_TRUE(st.told("PRZESTAW NUMERATOR DOWODOW"));

  st.toKind("FV");
  std::string form;
  st.term.pushKey(k::K_F4);
  // Description, R_P, S_Z, CUV, KTO, MAG, NB: left as they are.
  st.enters(7);
  st.term.pushAction([&] { form = st.term.screenText(); });
  st.term.pushText("43");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_RD(s));
  EXPECT_NE(form.find("Nr dowodu:"), std::string::npos) << form;
  const Kind after = *findKind(s, "FV");
  EXPECT_EQ(after.NRD, 43);
  EXPECT_EQ(after.OPIS, opis);
  EXPECT_TRUE(after.has(store::Keyword::kZeruj1Nrd));
  EXPECT_EQ(after.group() + after.CUV + after.KTO, "RSUO");
  auto proposal = proposeNumber(s, after);
  ASSERT_TRUE(proposal.ok());
  EXPECT_EQ(*proposal, "      44");
}

TEST(KindEditor, ANewKindIsStoredLeftAlignedAndAnExistingCodeIsShownInstead) {
  EditorStation st;
  shell::Session& s = *st.s;
  const uint32_t before = st.area(store::kSlowArea).lastRec();
  // " ab": a new kind read from files; a kind given no description; FV again.
  st.term.pushKey(k::K_F5);
  st.term.pushText(" ab");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("ROZCHOD Z DYSKU DYSK");
  st.term.pushKey(k::K_ENTER);
  for (const char* v : {"R", "D", "C", "F", "2"}) {
    st.term.pushText(v);
    st.term.pushKey(k::K_ENTER);
  }
  st.term.pushKey(k::K_PGDN);
  st.term.pushKey(k::K_F5);
  st.term.pushText("ZZ");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN});
  std::string shown;
  st.term.pushKey(k::K_F5);
  st.term.pushText("FV");
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] { shown = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(DBU_RD(s));
  EXPECT_EQ(st.area(store::kSlowArea).lastRec(), before + 1);
  auto ab = findKind(s, "AB");
  ASSERT_TRUE(ab);
  EXPECT_EQ(ab->RD, "AB ");
  EXPECT_EQ(ab->group() + ab->CUV + ab->KTO + ab->MAG, "RDCF2");
  EXPECT_EQ(ab->UZGODNIC, "N") << "a kind read from files is never reconciled";
  EXPECT_EQ(ab->NRD, 0);
  EXPECT_FALSE(findKind(s, "ZZ"));
  EXPECT_NE(shown.find("Rodzaj dowodu   : FV"), std::string::npos) << shown;
}

TEST(KindEditor, ACopyStartsAtZeroAndADeletionAsksFirst) {
  EditorStation st;
  shell::Session& s = *st.s;
  st.setOpis("FV", "FAKTURA VAT SPZ=P");
  st.toKind("FV");
  st.term.pushKey(k::altF(5));
  st.term.pushText("FX");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_RD(s));
  auto fx = findKind(s, "FX");
  ASSERT_TRUE(fx);
  const Kind fv = *findKind(s, "FV");
  EXPECT_EQ(fx->OPIS, fv.OPIS);
  EXPECT_EQ(fx->group() + fx->CUV + fx->KTO + fx->NB, fv.group() + fv.CUV + fv.KTO + fv.NB);
  EXPECT_EQ(fx->NRD, 0);

  // F8 answered "N" keeps the kind, "T" deletes it.
  st.toKind("FX");
  st.term.pushKey(k::K_F8);
  st.term.pushText("N");
  st.term.pushKey(k::K_ENTER);
  st.term.pushKey(k::K_F8);
  st.term.pushText("T");
  st.term.pushKeys({k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_RD(s));
  EXPECT_FALSE(findKind(s, "FX"));
  EXPECT_TRUE(findKind(s, "FV"));
}

TEST(KindEditor, TheReconciliationMarkIsSetOnEveryKindAtOnce) {
  EditorStation st;
  shell::Session& s = *st.s;
  for (const char* mark : {"+", "-"}) {
    st.term.pushKey(k::altF(4));
    st.term.pushText(mark);
    st.term.pushKeys({k::K_ENTER, k::K_ESC});
    EXPECT_TRUE(DBU_RD(s));
    rt::table::WorkArea& a = st.area(store::kSlowArea);
    int kinds = 0;
    for (auto r = a.goTop(); r.ok() && !a.eof(); r = a.skip(1), ++kinds)
      EXPECT_EQ(readKind(a).UZGODNIC, std::string(mark) == "+" ? "T" : "N") << readKind(a).RD;
    EXPECT_GT(kinds, 5);
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// F12 edits the header and footer texts the description names, under a
// name made from the code.
TEST(KindEditor, F12EditsTheTextsTheDescriptionNames) {
  EditorStation st;
  shell::Session& s = *st.s;
  st.setOpis("FV", "FAKTURA VAT FV_STOPA.TXT");
  st.toKind("FV");
  std::string editor;
  st.term.pushKey(k::K_F12);
  st.term.pushAction([&] { editor = st.term.screenText(); });
  st.term.pushText("DZIEKUJEMY");
  st.term.pushKeys({k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_RD(s));
  EXPECT_TRUE(st.exists("fv_stopa.txt")) << editor;
  EXPECT_FALSE(st.exists("fv_nag.txt"));
  std::ifstream in(st.dir / "fv_stopa.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("DZIEKUJEMY"), std::string::npos) << text;
}

}  // namespace
}  // namespace documents
