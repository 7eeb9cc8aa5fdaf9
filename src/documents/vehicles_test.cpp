// The vehicles of the customers: a number added for the party and taken,
// the party's own number taken again, another party's number giving none,
// and a deletion after the question.
#include "documents/vehicles.h"

#include <gtest/gtest.h>

#include "documents/documents_testing.h"
#include "rt/term/keys.h"

namespace documents {
namespace {

namespace k = rt::term;

TEST(Vehicles, ANumberIsAddedForThePartyAndOnlyThePartysOwnIsTaken) {
  testing::DocStation st({"AUTA.TXT"});
  shell::Session& s = *st.s;
  s.term().settings().confirm = true;
  Document d;
  d.kind = *findKind(s, "FV");
  d.h.M_ODB = "ALFA    ";
  EXPECT_TRUE(vehicleWanted(s, d));
  std::string list;
  st.term.pushKey(k::K_F5);
  st.term.pushText("wa12345");
  st.term.pushKey(k::K_ENTER);
  ASSERT_TRUE(DBU_AUTA(s, d));
  EXPECT_EQ(d.h.M_ODBIORC1, "WA12345");
  EXPECT_FALSE(vehicleWanted(s, d)) << "the second remarks line is filled";

  Document other;
  other.kind = d.kind;
  other.h.M_ODB = "BETA    ";
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushKey(k::K_ENTER);
  ASSERT_TRUE(DBU_AUTA(s, other));
  EXPECT_NE(list.find("Baza samochodow"), std::string::npos) << list;
  EXPECT_NE(list.find("ALFA     WA12345"), std::string::npos) << list;
  EXPECT_EQ(other.h.M_ODBIORC1, "") << "another party's vehicle gives none";

  d.h.M_ODBIORC1.clear();
  st.term.pushKey(k::K_ENTER);
  ASSERT_TRUE(DBU_AUTA(s, d));
  EXPECT_EQ(d.h.M_ODBIORC1, "WA12345");

  st.term.pushKey(k::K_F8);
  st.term.pushText("T");
  st.term.pushKeys({k::K_ENTER, k::K_ESC});
  EXPECT_FALSE(DBU_AUTA(s, other));
  {
    // Deleted: a reader of its own no longer finds it.
    rt::table::WorkArea& w = s.areas().area(200);
    ASSERT_TRUE(w.open((st.dir / "auta.dbf").string()).ok());
    ASSERT_TRUE(w.goTop().ok());
    EXPECT_TRUE(w.eof());
    ASSERT_TRUE(w.close().ok());
  }
  d.h.M_ODBIORC1.clear();
  st.term.pushKey(k::K_ENTER);
  DBU_AUTA(s, d);
  EXPECT_EQ(d.h.M_ODBIORC1, "");

  Document pz;
  pz.kind = *findKind(s, "PZ");
  pz.h.M_ODB = "ALFA    ";
  EXPECT_FALSE(vehicleWanted(s, pz));
}

}  // namespace
}  // namespace documents
