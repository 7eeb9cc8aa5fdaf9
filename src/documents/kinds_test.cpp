// Document kinds: the prefix rule of kind codes, the codes the program
// keeps for itself, the fiscal list, look-up on the kind table, the kinds
// the system adds, and the kind list.
#include "documents/kinds.h"

#include <gtest/gtest.h>

#include "documents/documents_testing.h"
#include "rt/term/keys.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using testing::DocStation;

// A kind with nothing but its code and recno 0, which is enough for the tests that read RD alone.
Kind code(std::string rd) {
  Kind kd;
  kd.RD = rt::padRight(rd, 3);
  return kd;
}

TEST(Kinds, ACodeIsTestedByItsBeginningUnlessTheLiteralHasThreeCharacters) {
  struct Case {
    const char* rd;
    const char* literal;
    bool holds;
  };
  // "F  " fails against "FV" at its blank second character, "WZ-" against "WZ " at its third; the
  // empty literal holds for every code.
  const Case cases[] = {
      {"FK ", "F", true},    {"F  ", "F", true},  {"F  ", "FV", false},  {"FV ", "FV", true},
      {"WZ-", "WZ", true},   {"WZ ", "WZ", true}, {"WZ-", "WZ ", false}, {"WZ ", "WZ ", true},
      {"SD1", "SD ", false}, {"SD ", "S", true},  {"PZ ", "F", false},   {"FV ", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(code(c.rd).is(c.literal), c.holds) << c.rd << c.literal;
}

TEST(Kinds, ReservedCodesAreThoseOfTheCashDocumentsAndRegisters) {
  struct Case {
    const char* typed;
    bool reserved;
  };
  // "K" becomes "K  " and "BD " stops short of "BDW", so neither is reserved, while " KP" loses
  // its leading blank and is.
  const Case cases[] = {{"KP", true},   {"kw ", true}, {"PP ", true},  {"NO ", true},
                        {"NOU", true},  {"BDW", true}, {" KP", true},  {"KF ", false},
                        {"FV ", false}, {"K", false},  {"BD ", false}, {"PZ ", false}};
  for (const Case& c : cases) EXPECT_EQ(reservedCode(c.typed), c.reserved) << c.typed;
}

TEST(Kinds, TheFiscalListIsReadExactlyOnTheLineScreenAndLooselyElsewhere) {
  DocStation st;
  shell::Session& s = *st.s;
  struct Case {
    const char* j_df;
    const char* rd;
    bool exact, loose;
  };
  // "S D1" is "SD1" once its blank is removed, so only the exact test finds it. "FVX" and "FV1"
  // hold the shorter code inside a longer entry, so only the loose test does.
  const Case cases[] = {
      {"FV ,S D1", "SD1", true, false}, {"FV ,S D1", "FV ", true, true},
      {"FVX,KF", "FV ", false, true},   {"", "FV ", false, false},
      {" PA , FD", "FD ", true, true},  {"FV1", "F  ", false, true},
  };
  for (const Case& c : cases) {
    const rt::Value list{std::string(c.j_df)};
    s.vars().set(shell::J_DF, list);
    EXPECT_EQ(fiscalListed(s, code(c.rd), true), c.exact) << c.j_df << "|" << c.rd;
    EXPECT_EQ(fiscalListed(s, code(c.rd), false), c.loose) << c.j_df << "|" << c.rd;
  }
}

TEST(Kinds, KindsAreFoundByTheWholeCodeWithTheirAttributesAndKeywords) {
  DocStation st;
  shell::Session& s = *st.s;
  // The typed code is brought to "FV " before the search, so a leading blank and small letters do
  // not matter.
  auto fv = findKind(s, " fv");
  ASSERT_TRUE(fv);
  EXPECT_EQ(fv->RD, "FV ");
  EXPECT_EQ(fv->group(), "RS");
  EXPECT_EQ(fv->CUV, "U");
  EXPECT_EQ(fv->partyTable(), "zo");
  EXPECT_TRUE(pricedNet(s, *fv));
  EXPECT_FALSE(findKind(s, "F")) << "F is a prefix of FV, not a stored kind";
  EXPECT_FALSE(findKind(s, ""));
  auto pz = findKind(s, "PZ");
  ASSERT_TRUE(pz);
  EXPECT_TRUE(pz->receipt() && pz->purchase());
  EXPECT_EQ(pz->partyTable(), "zd");
  // A sale kind with a blank NB is net, unless it is the receipt kind.
  Kind sd = *findKind(s, "SD");
  // NB is cleared in the copy alone; the stored record keeps its value.
  sd.NB = "";
  EXPECT_FALSE(pricedNet(s, sd));
  Kind fb = *fv;
  fb.NB = "";
  EXPECT_TRUE(pricedNet(s, fb));
  // Keywords come from the description as stored.
  rt::table::WorkArea& slow = st.area(store::kSlowArea);
  // The record is changed directly: it is made current and locked before put, then committed and
  // released for the look-up that follows.
  ASSERT_TRUE(slow.goTo(fv->recno).ok());
  ASSERT_TRUE(slow.lockRecord().ok());
  ASSERT_TRUE(slow.put(store::slow::OPIS, rt::Value("FAKTURA VAT SPZ=P TEZ=21")).ok());
  ASSERT_TRUE(slow.commit().ok());
  ASSERT_TRUE(slow.unlock().ok());
  // The earlier value still has the keywords of the old description, so the kind is looked up
  // anew.
  fv = findKind(s, "FV");
  EXPECT_TRUE(fv->has(store::Keyword::kSpz));
  EXPECT_EQ(fv->kw.after(store::Keyword::kSpz).substr(0, 1), "P");
}

TEST(Kinds, AKindTheSystemNeedsIsAddedOnceWithTheMainWarehouse) {
  DocStation st;
  shell::Session& s = *st.s;
  rt::table::WorkArea& slow = st.area(store::kSlowArea);
  // The invoice kind missing: it is added, and found the second time.
  ASSERT_TRUE(slow.goTo(findKind(s, "FV")->recno).ok());
  ASSERT_TRUE(slow.lockRecord().ok());
  ASSERT_TRUE(slow.deleteRecord().ok());
  ASSERT_TRUE(slow.commit().ok());
  ASSERT_TRUE(slow.unlock().ok());
  // Deleted records are hidden so that the look-up misses the deleted FV and ensureKind has to add
  // it.
  s.areas().setShowDeleted(false);
  s.vars().set(shell::J_MAG_GLOW, rt::Value("2"));
  const uint32_t before = slow.lastRec();
  auto added = ensureKind(s, kInvoiceKind);
  ASSERT_TRUE(added.ok()) << added.status().message();
  EXPECT_EQ(added->OPIS.substr(0, 11), "FAKTURA VAT");
  EXPECT_EQ(added->MAG, "2");
  EXPECT_EQ(added->NRD, 0);
  EXPECT_EQ(added->group() + added->CUV + added->KTO + added->NB, "RSUON");
  ASSERT_TRUE(ensureKind(s, kInvoiceKind).ok());
  // One more record after two calls: the second call found the kind and added nothing.
  EXPECT_EQ(slow.lastRec(), before + 1);
}

TEST(Kinds, TheKindListPutsTheChosenCodeAndEscKeepsTheTypedOne) {
  DocStation st;
  shell::Session& s = *st.s;
  std::string screen;
  // Keys and the screen capture are queued before the call, since HLP_RD returns only after the
  // list is left and the screen restored.
  st.term.pushAction([&] { screen = st.term.screenText(); });
  st.term.pushKeys({k::K_DOWN, k::K_ENTER});
  std::string rd = "FV ";
  EXPECT_TRUE(HLP_RD(s, rd));
  EXPECT_NE(screen.find("Enter - Zatwierdzenie"), std::string::npos) << screen;
  EXPECT_NE(screen.find("FAKTURA VAT"), std::string::npos) << screen;
  // The list opens on FV and one step down leaves it, so the code chosen must be another one.
  EXPECT_NE(rd, "FV ");
  EXPECT_TRUE(findKind(s, rd)) << rd;
  st.term.pushKey(k::K_ESC);
  std::string kept = "XY ";
  EXPECT_FALSE(HLP_RD(s, kept));
  EXPECT_EQ(kept, "XY ");
}

}  // namespace
}  // namespace documents
