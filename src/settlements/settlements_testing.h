// A station for the settlements' tests: the documents' demo tree with the
// settlement tables emptied and every account rebuilt, parties of its own,
// and items written into fa_N with the account raised as posting does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/documents_testing.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "settlements/settle.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/store_testing.h"
#include "store/views.h"

namespace settlements::testing {

inline constexpr int kJournal = store::areaOf("fa_nx");

// A station of its own on a tree, for work against another process: its
// waits for a lock take real time.
struct RealStation {
  store::testing::SleepingTerminal term;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
  shell::Session s;
  RealStation(const std::string& root, int station)
      : s({.root = root, .term = &term, .clock = &clock}) {
    s.areas().setShowDeleted(false);
    s.vars().set(shell::STACJA, rt::Value(static_cast<double>(station)));
    s.vars().set(shell::HH, rt::Value(std::string("14\\03")));
  }
  bool open() { return store::INIT_DBF(s); }
};

struct SettleStation : documents::testing::DocStation {
  explicit SettleStation(std::initializer_list<const char*> markers = {}) : DocStation(markers) {
    emptyTable(store::kFaNArea);
    emptyTable(kJournal);
    for (char kto : {'O', 'D', 'P', 'F'}) EXPECT_TRUE(rebuildAll(*s, kto).ok());
  }

  void emptyTable(int n) {
    rt::table::WorkArea& a = area(n);
    ASSERT_TRUE(a.goTop().ok());
    while (!a.eof()) {
      ASSERT_TRUE(a.lockRecord().ok());
      ASSERT_TRUE(a.deleteRecord().ok());
      ASSERT_TRUE(a.commit().ok());
      ASSERT_TRUE(a.unlock().ok());
      ASSERT_TRUE(a.skip(1).ok());
    }
  }

  // A party with an empty account in the register of `kto`.
  void party(char kto, const std::string& code, const std::string& name = "FIRMA TESTOWA") {
    const master::PartyRegister* r = master::partyRegisterOf(kto);
    ASSERT_NE(r, nullptr);
    store::Edit e(*s);
    e.append(area(r->area))
        .set(store::zo::ODB, rt::Value(code))
        .set(store::zo::NODB, rt::Value(name))
        .set(store::zo::OBWN, rt::Value(0.0))
        .set(store::zo::OBMA, rt::Value(0.0));
    ASSERT_TRUE(e.write().ok());
  }

  // An open item as posting leaves it, the account raised with it.
  Item post(char kto, const std::string& code, const std::string& rd, const std::string& nrd,
            double wn, double ma, std::string mag = "1", std::string waluta = "", double kurs = 0,
            rt::Date data = {}) {
    Item i;
    i.r_p = wn > 0 ? "R" : "P";
    i.rd = rt::padRight(rd, 3);
    i.nrd = rt::padLeft(nrd, 8);
    i.data = data.empty() ? s->today() : data;
    i.mag = mag;
    i.kto = std::string(1, kto);
    i.odb = code;
    i.wn = grosze(wn);
    i.ma = grosze(ma);
    i.waluta = waluta;
    i.waluta_x = waluta.empty() ? "" : "X";
    i.kurs = kurs;
    i.zap = " ";
    auto acc = findAccount(*s, kto, code);
    EXPECT_TRUE(acc.ok());
    if (!acc.ok()) return i;
    store::Edit e(*s);
    store::Edit::Part& p = e.append(area(store::kFaNArea));
    putItem(p, i);
    addTurnover(e.record(*acc->area, acc->rec), {i.plnWn(), i.plnMa()});
    EXPECT_TRUE(e.write().ok());
    i.rec = p.recno();
    return i;
  }

  std::vector<Item> items(char kto, const std::string& code) {
    auto v = openItems(*s, kto, code);
    EXPECT_TRUE(v.ok()) << v.status().message();
    return v.ok() ? *v : std::vector<Item>{};
  }

  Turnover account(char kto, const std::string& code) {
    auto acc = findAccount(*s, kto, code);
    EXPECT_TRUE(acc.ok());
    if (!acc.ok()) return {};
    EXPECT_TRUE(acc->area->goTo(acc->rec).ok());
    return turnover(*acc->area);
  }

  // Every journal entry, in table order.
  std::vector<std::pair<Item, std::string>> journal() {
    std::vector<std::pair<Item, std::string>> out;
    rt::table::WorkArea& j = area(kJournal);
    EXPECT_TRUE(j.goTop().ok());
    while (!j.eof()) {
      if (!j.deleted())
        out.emplace_back(readItem(j),
                         rt::table::date(j, "R_DATA").dtos() + " " + rt::table::text(j, "R_CZAS"));
      if (!j.skip(1).ok()) break;
    }
    return out;
  }
};

}  // namespace settlements::testing
