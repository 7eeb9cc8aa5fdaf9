// Eight stations, each a process of its own, post invoices and purchases
// of random lines over the same items at once. Afterwards the books agree:
// numbers per kind unique and without gaps, every item's stock the opening
// less issues plus receipts, no reservation left, every party's turnover
// the sum of its settlement items, and every index whole.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>

#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/post_testing.h"
#include "documents/pricing.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/store_testing.h"
#include "store/write_repair.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
using testing::PostStation;

// The run is 8 x 200 = 1600 documents over only 50 items and six parties, so that stations keep
// meeting on the same records.
constexpr int kStations = 8;
constexpr int kDocuments = 200;  // per station
constexpr int kItems = 50;
constexpr int kZd = store::areaOf("zd");

std::string itemCode(int i) { return "T" + std::to_string(100 + i); }

// One station's run: its own session on the tree, its own working table.
int station(const std::string& root, int nr, rt::Date date, Child& ch) {
  store::testing::SleepingTerminal term;
  shell::Session s({.root = root, .term = &term});
  s.vars().set(shell::STACJA, Value(static_cast<double>(nr)));
  s.vars().set(shell::HH, Value("14\\03"));
  s.areas().setShowDeleted(false);
  // Each failure in this function returns its own code, 10 to 18, which the parent reads from
  // wait() and which names the step that failed.
  if (!store::INIT_DBF(s)) return 10;
  store::startWriteJournal(s);
  // The seed depends on the station number alone: stations differ from each other, but each draws
  // the same documents on every run, and only the interleaving changes.
  std::mt19937 rnd(nr * 7919);
  // Reports ready once the tables are open, then waits for the common start, so that slow opening
  // does not spread the stations apart.
  ch.send('r');
  if (ch.receive() != 'g') return 11;
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  rt::table::WorkArea& as = s.areas().area(store::kAsArea);
  for (int n = 0; n < kDocuments; ++n) {
    // Seven remainders of ten give a sale, so about 70 in 100 documents are invoices and the rest
    // purchases.
    const bool sale = rnd() % 10 < 7;
    Document d;
    auto k = findKind(s, sale ? "FV " : "PZ ");
    if (!k) return 12;
    d.kind = *k;
    d.h.M_RD = k->RD;
    d.h.M_DATA = date;
    d.h.M_MAG = "1";
    d.h.M_ODB =
        rt::padRight(sale ? "K" + std::to_string(rnd() % 4) : "D" + std::to_string(rnd() % 2), 8);
    d.h.M_SPZ = rnd() % 4 == 0 ? "G" : "P";
    d.h.M_TEZ = 14;
    const int lines = 1 + static_cast<int>(rnd() % 5);
    for (int l = 0; l < lines; ++l) {
      // The same item can be drawn twice in one document; each such line then adds its own
      // reservation.
      const std::string indeks = rt::padRight(itemCode(static_cast<int>(rnd() % kItems)), 8);
      const double q = 1 + rnd() % 5;
      // Prices run from 1.00 to 20.99 and quantities from 1 to 5.
      const double price = 1 + (rnd() % 2000) / 100.0;
      const double net = stored(q * price, 2), vat = stored(net * 0.23, 2);
      if (sale) {
        // Line entry reserves what the line takes.
        if (!as.setOrder(1).ok() || !as.seek(Value("1" + indeks)).ok() || !as.found()) return 13;
        store::Edit e(s);
        // The new value is given as a function of the field, not as a figure read earlier, because
        // other stations change the same REZERWA0 meanwhile.
        e.record(as, as.recno()).derive([q](store::EditFields& f) {
          f.set("REZERWA0", Value(f.num("REZERWA0") + q));
        });
        if (!e.write().ok()) return 14;
        d.reserve("1", indeks, q);
      }
      if (!dd.appendBlank().ok()) return 15;
      // A purchase line carries 0 in REZ_ILOSC, as nothing was reserved for it above.
      const std::pair<const char*, Value> f[] = {
          {"LP", Value(rt::padLeft(std::to_string(l + 1), 3))},
          {"MAG", Value("1")},
          {"INDEKS", Value(indeks)},
          {"NAZWA", Value("TOWAR")},
          {"ILOSC", Value(q)},
          {"CENA", Value(price)},
          {"NB", Value("N")},
          {"PODATEK0", Value("23")},
          {"WARTOSC", Value(net)},
          {"PODATEK", Value(vat)},
          {"BRUTTO", Value(net + vat)},
          {"REZ_ILOSC", Value(sale ? q : 0.0)}};
      for (const auto& [name, v] : f)
        if (!dd.put(name, v).ok()) return 16;
      if (!dd.commit().ok()) return 17;
    }
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    if (!r.ok() || !*r) {
      // The exit code cannot carry text, so the reason goes to a file named after the station,
      // which the parent reads after wait().
      std::ofstream(root + "/refused" + std::to_string(nr) + ".txt")
          << (r.ok() ? p.refused : r.status().message()) << "\n";
      return 18;
    }
  }
  return 0;
}

TEST(PostingStations, EightStationsKeepTheBooks) {
  PostStation st;
  // Sales take on average about 1600 x 0.7 x 3 lines x 3 pieces = 10080, some 202 an item, so 1000
  // leaves ample room even before receipts.
  const double opening = 1000;
  for (int i = 0; i < kItems; ++i) st.item(itemCode(i), opening, 5.00);
  for (int i = 0; i < 4; ++i) st.party(store::kZoArea, "K" + std::to_string(i));
  for (int i = 0; i < 2; ++i) st.party(kZd, "D" + std::to_string(i));
  // Read before any station starts: later checks treat numbers above these as the run's own and
  // the others as already there.
  const std::map<std::string, double> counters = {{"FV ", findKind(*st.s, "FV ")->NRD},
                                                  {"PZ ", findKind(*st.s, "PZ ")->NRD}};
  const std::string root = st.dir.string();
  const rt::Date date = st.s->today();
  std::vector<std::unique_ptr<Child>> children;
  for (int nr = 2; nr < 2 + kStations; ++nr)
    children.push_back(
        std::make_unique<Child>([&, nr](Child& ch) { return station(root, nr, date, ch); }));
  // Every 'r' is collected before the first 'g' is sent, so no station posts while another is
  // still opening its tables.
  for (auto& c : children) ASSERT_EQ(c->receive(), 'r');
  for (auto& c : children) c->send('g');
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(children[i]->wait(), 0);
    // Station numbers start at 2, hence i + 2 for the child at index i.
    std::ifstream why(root + "/refused" + std::to_string(i + 2) + ".txt");
    std::string line;
    if (std::getline(why, line)) ADD_FAILURE() << "station " << i + 2 << ": " << line;
  }

  st.reset();
  st.open();
  shell::Session& s = *st.s;
  // Numbers per kind: exactly counter + 1 … counter + count, once each.
  std::map<std::string, std::multiset<double>> numbers;
  rt::table::WorkArea& dowod = st.area(store::kDowodArea);
  for (uint32_t r = 1; r <= dowod.lastRec(); ++r) {
    ASSERT_TRUE(dowod.goTo(r).ok());
    const std::string rd = store::get(dowod, store::dowod::RD);
    // goTo also lands on deleted records, so they are passed over here by hand.
    if (dowod.deleted() || !counters.count(rd)) continue;
    const double n = numberValue(store::get(dowod, store::dowod::NRD));
    if (n > counters.at(rd)) numbers[rd].insert(n);
  }
  size_t total = 0;
  for (const auto& [rd, set] : numbers) {
    total += set.size();
    EXPECT_EQ(findKind(s, rd)->NRD, counters.at(rd) + static_cast<double>(set.size())) << rd;
    double expect = counters.at(rd) + 1;
    // The set keeps repeats in ascending order, so one walk finds both faults: after a counter of
    // 7, the numbers 8, 9, 9 fail at the third, where 10 is expected.
    for (double n : set) EXPECT_EQ(n, expect++) << rd;
  }
  // Without this total, a kind with no documents at all would be absent from the map and pass the
  // loop unchecked.
  EXPECT_EQ(total, static_cast<size_t>(kStations * kDocuments));
  // Stock against the stored lines.
  std::map<std::string, double> moved;
  rt::table::WorkArea& dow = st.area(store::kDowArea);
  for (uint32_t r = 1; r <= dow.lastRec(); ++r) {
    ASSERT_TRUE(dow.goTo(r).ok());
    const std::string rd = store::get(dow, store::dow::RD);
    if (dow.deleted() || !counters.count(rd)) continue;
    if (numberValue(store::get(dow, store::dow::NRD)) <= counters.at(rd)) continue;
    const double q = store::get(dow, store::dow::ILOSC);
    // An invoice issues and a purchase receives, so a sale of 3 and a receipt of 5 leave +2 for
    // the item.
    moved[store::get(dow, store::dow::INDEKS)] += rd == "FV " ? -q : q;
  }
  for (int i = 0; i < kItems; ++i) {
    const std::string indeks = rt::padRight(itemCode(i), 8);
    // An item that no line touched gets 0 from the map and must still show its opening stock.
    // Quantities are whole numbers, so their sums carry no rounding error.
    EXPECT_DOUBLE_EQ(st.stock(itemCode(i)), opening + moved[indeks]) << indeks;
    EXPECT_DOUBLE_EQ(st.stock(itemCode(i), "REZERWA0"), 0) << indeks;
  }
  // Every party's turnover is the sum of its settlement items.
  std::map<std::string, std::pair<double, double>> items;
  rt::table::WorkArea& fa = st.area(store::kFaNArea);
  for (uint32_t r = 1; r <= fa.lastRec(); ++r) {
    ASSERT_TRUE(fa.goTo(r).ok());
    if (fa.deleted()) continue;
    // Customers' codes begin with K and suppliers' with D, so one map serves both registers
    // without mixing them.
    auto& sum = items[store::get(fa, store::fa_n::ODB)];
    sum.first += store::get(fa, store::fa_n::OBWN);
    sum.second += store::get(fa, store::fa_n::OBMA);
  }
  for (int i = 0; i < 4; ++i) {
    const std::string odb = rt::padRight("K" + std::to_string(i), 8);
    // Money sums of many fractions drift in binary, so they are compared within 0.001, well under
    // one grosz.
    EXPECT_NEAR(st.num(store::kZoArea, odb, "OBWN"), items[odb].first, 0.001) << odb;
    EXPECT_NEAR(st.num(store::kZoArea, odb, "OBMA"), items[odb].second, 0.001) << odb;
  }
  for (int i = 0; i < 2; ++i) {
    const std::string odb = rt::padRight("D" + std::to_string(i), 8);
    EXPECT_NEAR(st.num(kZd, odb, "OBWN"), items[odb].first, 0.001) << odb;
    EXPECT_NEAR(st.num(kZd, odb, "OBMA"), items[odb].second, 0.001) << odb;
  }
  // The record loops above go by record number and would not notice a damaged index, so the orders
  // are checked on their own.
  for (int area : {store::kAsArea, store::kZoArea, kZd, store::kDowArea, store::kDowodArea,
                   store::kFaNArea, store::kSlowArea})
    EXPECT_TRUE(st.area(area).checkOrders().ok()) << "area " << area;
}

}  // namespace
}  // namespace documents
