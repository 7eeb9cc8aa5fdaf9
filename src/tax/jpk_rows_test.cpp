/*
 * Builds single documents in memory and checks which K_ amounts and which buyer jpkRows gives
 * them, with no session or tables. sale() makes the document, a test may turn it into a purchase
 * correction or a casual sale, and the one row that comes back is compared.
 */
#include "tax/jpk_rows.h"

#include <gtest/gtest.h>

#include "tax/tax_testing.h"

namespace tax {
namespace {

using testing::day;

// VAT is a flat 10 % of the net, whatever the slot, so 100 in k12 and 50 in k07 must meet as 150
// net and 15 VAT.
VatDocument sale(const char* country, std::initializer_list<std::pair<int, double>> nets) {
  VatDocument d;
  d.r_p = "R";
  d.s_z = "S";
  d.rd = "FV ";
  d.nrd = "       1";
  d.date = day(2016, 4, 5);
  d.odb = "K001";
  d.regon = "DE123";
  d.nip_kraj = country;
  d.nodb = "Kunde";
  for (auto [slot, net] : nets) {
    d.sums.net[slot] = net;
    if (slotHasVat(slot)) d.sums.vat[slot] = net * 0.1;
  }
  d.sums.round2();
  return d;
}

TEST(JpkRows, SalesLandInTheirFieldsOnceEach) {
  struct Case {
    const char* what;
    VatDocument d;
    std::vector<std::pair<int, double>> k;  // every non-zero field
  } cases[] = {
      {"domestic 0 % and not subject",
       sale("", {{k00, 100}, {kNP, 10}, {kZW, 5}}),
       {{10, 5}, {13, 110}}},
      {"a buyer of the Union", sale("DE", {{k00, 100}, {kNP, 10}, {kZW, 5}}), {{10, 5}, {11, 110}}},
      {"Greece as EL", sale("EL", {{k00, 100}}), {{11, 100}}},
      {"Britain is outside the Union", sale("GB", {{k00, 100}, {kZW, 5}}), {{10, 5}, {22, 100}}},
      {"the second reduced slot with the reduced rate",
       sale("", {{k12, 100}, {k07, 50}}),
       {{17, 150}, {18, 15}}},
      {"other rates at 5 %", sale("", {{k03, 100}}), {{15, 100}, {16, 10}}},
  };
  for (const Case& c : cases) {
    const std::vector<JpkRow> rows = jpkRows({c.d}, Layout::kVat1);
    ASSERT_EQ(rows.size(), 1u) << c.what;
    // Walks every field from K_10 to K_48, so an amount repeated in a second field fails as surely
    // as a missing one.
    for (int i = 10; i <= 48; ++i) {
      double want = 0;
      for (auto [k, v] : c.k)
        if (k == i) want = v;
      EXPECT_NEAR(rows[0].k[i], want, 1e-9) << c.what << " K_" << i;
    }
  }
}

TEST(JpkRows, APurchaseCorrectionsVatIsCountedOnce) {
  VatDocument d = sale("", {{k22, -100}});
  d.r_p = "K";
  d.s_z = "Z";
  d.rd = "PZK";
  const JpkRow vat1 = jpkRows({d}, Layout::kVat1)[0];
  EXPECT_DOUBLE_EQ(vat1.k[47], -10);
  EXPECT_DOUBLE_EQ(vat1.k[45], 0);
  EXPECT_DOUBLE_EQ(vat1.k[44], 0);
  const JpkRow v7m = jpkRows({d}, Layout::kV7m)[0];
  EXPECT_DOUBLE_EQ(v7m.k[42], -100);
  EXPECT_DOUBLE_EQ(v7m.k[43], -10);
  EXPECT_DOUBLE_EQ(v7m.k[47], 0);
}

TEST(JpkRows, ABuyerWithoutAPartyNeverGetsTheSellersNumber) {
  VatDocument d = sale("", {{k22, 100}});
  // regon still holds DE123 from sale(), so "BRAK" has to come from the missing party and not from
  // a blank number.
  d.odb = "ROZNI";
  d.casual = true;
  const JpkRow r = jpkRows({d}, Layout::kVat1)[0];
  EXPECT_EQ(r.nip, "BRAK");
  EXPECT_EQ(r.name, "BRAK");
}

}  // namespace
}  // namespace tax
