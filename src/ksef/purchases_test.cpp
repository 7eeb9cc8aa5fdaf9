#include "ksef/purchases.h"

#include <gtest/gtest.h>

#include "ksef/config.h"
#include "ksef/ksef_testing.h"
#include "tax/tax_testing.h"

namespace ksef {
namespace {

using tax::testing::day;
using tax::testing::Tree;

const std::string kToken = "20270103-EC-TOKEN-SECRET-0123456789";

TEST(Purchases, ReceivedInvoicesOfTheRangeAreFetchedWithTheirFiles) {
  testing::Server server(kToken);
  server.receive("5250000007-20270104-0A1B2C3D4E01-6A", "FZ/1", "2027-01-04",
                 "<Faktura>1</Faktura>");
  server.receive("5250000007-20270110-0A1B2C3D4E02-6A", "FZ/2", "2027-01-10",
                 "<Faktura>2</Faktura>");
  server.receive("5250000007-20270201-0A1B2C3D4E03-6A", "FZ/3", "2027-02-01",
                 "<Faktura>3</Faktura>");
  Tree t;
  t.period("27\\01");
  t.write("ksef/ksef.cfg", "api=" + server.url() + "\nczekaj=0\n");
  ASSERT_TRUE(storeToken(*t.s, kToken).ok());
  auto http = curlTransport("", 10);
  auto list = fetchPurchases(*t.s, *http, day(2027, 1, 1), day(2027, 1, 31), [](int) {});
  ASSERT_TRUE(list.ok()) << list.status().message();
  ASSERT_EQ(list->size(), 2u);  // two pages of one
  EXPECT_EQ((*list)[0].number, "FZ/1");
  EXPECT_EQ((*list)[1].ksef_number, "5250000007-20270110-0A1B2C3D4E02-6A");
  EXPECT_EQ((*list)[0].seller_name, "Dostawca Łódź");
  EXPECT_DOUBLE_EQ((*list)[0].gross, 123.0);
  EXPECT_EQ(t.read("ksef/zakupy/5250000007-20270110-0a1b2c3d4e02-6a.xml"), "<Faktura>2</Faktura>");
  EXPECT_FALSE(t.exists("ksef/zakupy/5250000007-20270201-0a1b2c3d4e03-6a.xml"));
}

}  // namespace
}  // namespace ksef
