// Reservations between real processes on one data tree: what one station
// holds is what the other sees missing, an edit moves the reservation by
// exactly the difference, abandoning and posting give back exactly what
// each station holds, a station killed while it holds reservations gives
// back exactly those at its next start, and a line whose item stays
// locked elsewhere changes nothing.
#include "documents/reserve.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "documents/documents_testing.h"
#include "documents/kinds.h"
#include "documents/parking.h"
#include "rt/table/fields.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
namespace as = store::as;

constexpr const char* kItem = "REZ1";

struct ReserveStation : testing::DocStation {
  Document d;

  ReserveStation() {
    store::Edit e(*s);
    e.append(area(store::kAsArea))
        .set(as::MAG, Value("1"))
        .set(as::INDEKS, Value(kItem))
        .set(as::NAZWA, Value("TOWAR REZERWOWANY"))
        .set(as::PODATEK0, Value("23"))
        .set(as::CENA, Value(10.0))
        .set(as::CENAM, Value(12.0))
        .set(as::ILOSC, Value(10.0));
    EXPECT_TRUE(e.write().ok());
    useKind();
  }
  void useKind() {
    auto k = findKind(*s, "WZ ");
    ASSERT_TRUE(k);
    d.kind = *k;
  }
  // This session becomes station `n` started afresh on the same tree.
  void station(int n) {
    reset();
    messages.watch(*s);
    s->areas().setShowDeleted(false);
    s->vars().set(shell::STACJA, Value(double(n)));
    store::initDbfHooks(*s).beforeNewDd = [](shell::Session& s) {
      EXPECT_TRUE(releaseLeftOver(s).ok());
    };
    ASSERT_TRUE(store::INIT_DBF(*s));
    useKind();
  }
  // A line of the working table for the item, current.
  void line(double qty) {
    rt::table::WorkArea& dd = lines(*s);
    ASSERT_TRUE(dd.appendBlank().ok());
    ASSERT_TRUE(
        store::putFields(dd, {{"MAG", Value("1")}, {"INDEKS", Value(kItem)}, {"ILOSC", Value(qty)}})
            .ok());
  }
  rt::Status setQty(double qty) { return store::putFields(lines(*s), {{"ILOSC", Value(qty)}}); }
  // The item as another reader of the file sees it now.
  double stored(std::string_view field) {
    rt::table::WorkArea fresh;
    EXPECT_TRUE(fresh.open(s->path(store::tablePath(*s, "as") + ".dbf"), "FRESH").ok());
    for (uint32_t r = 1; r <= fresh.lastRec(); ++r) {
      EXPECT_TRUE(fresh.goTo(r).ok());
      if (rt::trimAll(rt::table::text(fresh, as::INDEKS)) == kItem)
        return rt::table::number(fresh, field);
    }
    ADD_FAILURE() << "no item";
    return -1;
  }
  double free() { return stored(as::ILOSC) - stored(as::REZERWA) - stored(as::REZERWA0); }
};

TEST(Reservations, TwoStationsSeeEachOtherAndGiveBackExactly) {
  ReserveStation st;
  // Station 1 reserves 4; an edit to 5 and back to 4 moves it by the
  // difference only.
  st.line(4);
  ASSERT_TRUE(REZ_RE(*st.s, st.d).ok());
  EXPECT_EQ(st.stored(as::REZERWA0), 4);
  EXPECT_EQ(st.stored(as::CENAM), 0) << "a minimum above the price is cleared";
  for (double q : {5.0, 4.0}) {
    ASSERT_TRUE(st.setQty(q).ok());
    ASSERT_TRUE(REZ_RE(*st.s, st.d).ok());
    EXPECT_EQ(st.stored(as::REZERWA0), q);
    EXPECT_EQ(held(lines(*st.s)), q);
  }

  // Station 2 asks 7 and gets what is free, 6; it holds it until told.
  Child two([&](Child& c) {
    st.station(2);
    const double want = 7;
    auto free = availableOf(*st.s, "1", kItem);
    if (!free.ok()) return 5;
    const double got = std::min(want, *free);
    st.line(got);
    if (!REZ_RE(*st.s, st.d).ok()) return 1;
    c.send(static_cast<char>('0' + got));
    if (c.receive() != 'P') return 2;
    if (!settledByPosting(*st.s).ok()) return 3;
    c.send('p');
    return c.receive() == 'E' ? 0 : 4;
  });
  EXPECT_EQ(two.receive(), '6');
  EXPECT_EQ(st.stored(as::REZERWA0), 10);
  EXPECT_EQ(st.free(), 0);

  // Station 1 abandons: only its own 4 go.
  ASSERT_TRUE(REZ_ZW0(*st.s).ok());
  EXPECT_EQ(held(lines(*st.s)), 0);
  EXPECT_EQ(st.stored(as::REZERWA0), 6);
  ASSERT_TRUE(REZ_ZW0(*st.s).ok());
  EXPECT_EQ(st.stored(as::REZERWA0), 6) << "a second abandon gives back nothing more";

  two.send('P');
  EXPECT_EQ(two.receive(), 'p');
  EXPECT_EQ(st.stored(as::REZERWA0), 0);
  two.send('E');
  EXPECT_EQ(two.wait(), 0);
}

TEST(Reservations, AKilledStationGivesBackExactlyWhatItHeldAtItsNextStart) {
  ReserveStation st;
  st.line(4);
  ASSERT_TRUE(REZ_RE(*st.s, st.d).ok());

  Child two([&](Child& c) {
    st.station(2);
    st.line(3);
    if (!REZ_RE(*st.s, st.d).ok()) return 1;
    st.line(2);
    if (!REZ_RE(*st.s, st.d).ok()) return 1;
    c.send('R');
    for (;;) ::pause();
  });
  ASSERT_EQ(two.receive(), 'R');
  EXPECT_EQ(st.stored(as::REZERWA0), 9);
  ::kill(two.pid(), SIGKILL);
  EXPECT_EQ(two.wait(), 128 + SIGKILL);

  // The killed station's table still records what it held.
  {
    rt::table::WorkArea left;
    ASSERT_TRUE(left.open((st.dir / "rob" / "d02.dbf").string(), "LEFT").ok());
    double sum = 0;
    for (uint32_t r = 1; r <= left.lastRec(); ++r) {
      ASSERT_TRUE(left.goTo(r).ok());
      sum += held(left);
    }
    EXPECT_EQ(sum, 5);
  }

  // Station 2 starts again in another process: its 5 go, station 1's 4 stay.
  Child again([&](Child&) {
    st.station(2);
    return held(lines(*st.s)) == 0 && lines(*st.s).lastRec() == 0 ? 0 : 1;
  });
  EXPECT_EQ(again.wait(), 0);
  EXPECT_EQ(st.stored(as::REZERWA0), 4);
  EXPECT_EQ(held(lines(*st.s)), 4);
}

TEST(Reservations, AnItemLockedElsewhereRefusesTheLineAndChangesNothing) {
  ReserveStation st;
  st.line(4);
  Child other([&](Child& c) {
    st.station(2);
    rt::table::WorkArea& a = st.s->areas().area(store::kAsArea);
    if (!a.setOrder(1).ok() || !a.seek(Value(std::string("1") + rt::padRight(kItem, 8))).ok() ||
        !a.found() || !a.lockRecord(a.recno()).ok())
      return 1;
    c.send('L');
    return c.receive() == 'E' ? 0 : 2;
  });
  ASSERT_EQ(other.receive(), 'L');
  const rt::Status st_re = REZ_RE(*st.s, st.d, 0.5);
  EXPECT_EQ(st_re.code(), rt::Code::kLocked) << st_re.message();
  EXPECT_EQ(held(lines(*st.s)), 0);
  EXPECT_EQ(st.stored(as::REZERWA0), 0);
  other.send('E');
  EXPECT_EQ(other.wait(), 0);
  ASSERT_TRUE(REZ_RE(*st.s, st.d, 0.5).ok());
  EXPECT_EQ(st.stored(as::REZERWA0), 4);
}

TEST(Reservations, NeverBelowZeroAndOnlyForKindsThatReserve) {
  ReserveStation st;
  st.line(4);
  ASSERT_TRUE(REZ_RE(*st.s, st.d).ok());
  // The register corrected meanwhile (reservations cleared by hand).
  {
    rt::table::WorkArea& a = st.s->areas().area(store::kAsArea);
    store::Edit e(*st.s);
    e.record(a, a.recno()).set(as::REZERWA0, Value(1.0));
    ASSERT_TRUE(e.write().ok());
  }
  ASSERT_TRUE(REZ_ZW(*st.s).ok());
  EXPECT_EQ(st.stored(as::REZERWA0), 0);

  struct Case {
    const char* rd;
    const char* fvzmieni;
    bool reserves;
  } cases[] = {{"WZ ", "T", true}, {"PZ ", "T", false}, {"FV ", "T", true}, {"FV ", "N", false}};
  for (const Case& c : cases) {
    auto k = findKind(*st.s, c.rd);
    ASSERT_TRUE(k) << c.rd;
    st.d.kind = *k;
    st.s->vars().set(shell::J_FVZMIENI, Value(c.fvzmieni));
    EXPECT_EQ(documentReserves(*st.s, st.d), c.reserves) << c.rd << c.fvzmieni;
    ASSERT_TRUE(REZ_RE(*st.s, st.d).ok());
    EXPECT_EQ(st.stored(as::REZERWA0), c.reserves ? 4 : 0) << c.rd << c.fvzmieni;
    ASSERT_TRUE(REZ_ZW(*st.s).ok());
  }
}

TEST(Reservations, AParkedDocumentHoldsAgainExactlyWhenRecalled) {
  ReserveStation st;
  st.d.h.M_ODB = "KLIENT  ";
  st.d.h.M_RD = "WZ ";
  st.d.h.M_NRD = "       1";
  st.line(4);
  ASSERT_TRUE(
      store::putFields(lines(*st.s), {{"RD", Value("WZ ")}, {"ODB", Value("KLIENT  ")}}).ok());
  ASSERT_TRUE(REZ_RE(*st.s, st.d).ok());
  // Parked as the line screen parks: the copy first, then what it held given back.
  rt::Result<std::string> name = ZAP_STOLARSKI(*st.s, st.d);
  ASSERT_TRUE(name.ok()) << name.status().message();
  ASSERT_TRUE(REZ_ZW0(*st.s).ok());
  ASSERT_TRUE(store::NOWE_DD(*st.s));
  EXPECT_EQ(st.stored(as::REZERWA0), 0);

  Document again;
  ASSERT_TRUE(recallTable(*st.s, again, *name));
  EXPECT_EQ(st.stored(as::REZERWA0), 4);
  ASSERT_TRUE(lines(*st.s).goTop().ok());
  EXPECT_EQ(held(lines(*st.s)), 4);
  ASSERT_TRUE(REZ_ZW0(*st.s).ok());
  EXPECT_EQ(st.stored(as::REZERWA0), 0) << "nothing leaks";
}

}  // namespace
}  // namespace documents
