// Prices too large for their place in the item form, on the headless
// terminal: the operator is told the largest value and corrects it.
#include <gtest/gtest.h>

#include "master/items.h"
#include "master/items_testing.h"
#include "rt/term/keys.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::ItemStation;
using testing::kToNet;

TEST(ItemForm, PriceTooLargeForItsFieldIsSaidAndCorrected) {
  struct Case {
    const char* what;
    double stored_net, stored_gross;  // what the record holds before
    int enters;                       // from the name to the field typed in
    const char* typed;                // first the value that does not fit
    const char *cena, *cena2;
  };
  const Case cases[] = {
      // A net that fits, whose gross at 23 % does not.
      {"net", 10, 12.3, kToNet, "999999", "1000.00", "1230.00"},
      // Stored by another way larger than the form shows: said on entering.
      {"stored net", 2000000, 2460000, kToNet, "", "1000.00", "1230.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemStation st;
    shell::Session& s = *st.s;
    st.item({{"MAG", Value("1")},
             {"INDEKS", Value("A")},
             {"NAZWA", Value("MLEKO")},
             {"JM", Value("SZT")},
             {"PODATEK0", Value("23")},
             {"B_P_I", Value(1.0)},
             {"CENA", Value(c.stored_net)},
             {"CENA2", Value(c.stored_gross)}});
    std::string refused;
    st.term.pushKey(k::K_F4);
    for (int i = 0; i < c.enters; ++i) st.term.pushKey(k::K_ENTER);
    if (*c.typed) {
      st.term.pushText(c.typed);
      st.term.pushKey(k::K_ENTER);
    }
    st.term.pushAction([&] { refused = st.term.screenText(); });
    // Still in the same field: the value that fits goes in.
    st.term.pushText("1000");
    st.term.pushKeys({k::K_ENTER, k::K_PGDN, k::K_ESC});
    EXPECT_TRUE(DBU_AS(s));
    EXPECT_TRUE(st.messages.has("Cena za duza - najwyzej 999999.99")) << refused;
    // The net price's place never shows stars the form could not read back.
    size_t at = 0;
    for (int r = 0; r < 10; ++r) at = refused.find('\n', at) + 1;
    EXPECT_EQ(refused.substr(at + 5, 10).find('*'), std::string::npos) << refused;
    auto item = st.read("1", "A");
    EXPECT_EQ(item["CENA"], c.cena) << refused;
    EXPECT_EQ(item["CENA2"], c.cena2);
  }
}

}  // namespace
}  // namespace master
