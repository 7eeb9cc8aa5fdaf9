#include "master/parties.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/net.h"
#include "store/store_testing.h"
#include "store/write_repair.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using rt::table::WorkArea;
using Fields = std::map<std::string, Value>;

// The real file system that can refuse every lock and, once `full` is
// set, every write that would make a file longer; once `broken`, every
// write to a table.
class FullFs : public store::testing::LockCountingFs {
 public:
  bool full = false;
  bool broken = false;
  // Called before every write (a crash test kills the process there).
  std::function<void()> before_write;
  rt::Result<std::unique_ptr<rt::io::File>> open(const std::string& path,
                                                 rt::io::Open mode) override {
    auto f = LockCountingFs::open(path, mode);
    if (!f.ok()) return f.status();
    return std::unique_ptr<rt::io::File>(
        std::make_unique<File>(std::move(*f), full, broken, before_write));
  }

 private:
  class File : public rt::io::File {
   public:
    File(std::unique_ptr<rt::io::File> f, const bool& full, const bool& broken,
         const std::function<void()>& before_write)
        : rt::io::File(f->path()),
          f_(std::move(f)),
          full_(full),
          broken_(broken),
          before_write_(before_write) {}
    rt::Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
      return f_->read(off, buf, n, got);
    }
    rt::Status write(uint64_t off, const void* buf, size_t n) override {
      if (before_write_) before_write_();
      auto size = f_->size();
      if (full_ && size.ok() && off + n > *size) return rt::Status::Io("No space left on device");
      if (broken_ && path().ends_with(".dbf")) return rt::Status::Io("Input/output error");
      return f_->write(off, buf, n);
    }
    rt::Result<uint64_t> size() override { return f_->size(); }
    rt::Status truncate(uint64_t len) override { return f_->truncate(len); }
    rt::Status sync() override { return f_->sync(); }
    rt::Status lock(uint64_t off, uint64_t len, bool exclusive) override {
      return f_->lock(off, len, exclusive);
    }
    rt::Status unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }
    std::pair<uint64_t, uint64_t> identity() override { return f_->identity(); }

   private:
    std::unique_ptr<rt::io::File> f_;
    const bool& full_;
    const bool& broken_;
    const std::function<void()>& before_write_;
  };
};

// A period 14\03 with the party registers and the settlement items, on a
// file system that can refuse every lock and run out of space.
struct Period {
  store::testing::TempDir dir;
  FullFs fs;
  store::testing::Station st{dir.path(), &fs};
  store::testing::Messages msgs{st.session};
  shell::Session& s = st.session;

  Period() {
    s.areas().setShowDeleted(false);
    // The period has to be set before the tables are created, because their paths are worked out
    // from the session.
    s.vars().set(shell::HH, "14\\03");
    s.vars().set(shell::STACJA, 2);
    for (const char* t : {"zo", "zd", "fa_n"}) EXPECT_TRUE(store::createTable(s, t)) << t;
  }
  // The path follows the period set at the moment of the call. Tests switch HH to reach a table of
  // another month and switch it back before opening the screen.
  std::string file(std::string_view table) { return s.path(store::tablePath(s, table) + ".dbf"); }
  // Appends through a work area of its own and closes it on return, so index() belongs after the
  // last add to a table. A failed ASSERT leaves only this helper; the test itself goes on.
  void add(std::string_view table, const Fields& f) {
    WorkArea a;
    ASSERT_TRUE(a.open(file(table)).ok());
    ASSERT_TRUE(a.appendBlank().ok());
    for (const auto& [name, v] : f) ASSERT_TRUE(a.put(name, v).ok()) << name;
    ASSERT_TRUE(a.commit().ok());
  }
  // The catalogue's indexes, as start-up would have built them.
  void index(std::string_view table) {
    const store::TableEntry* e = store::findTable(table);
    // The table is opened exclusively in its catalogue area to build the indexes, then closed
    // again so that the screen can open it itself.
    ASSERT_TRUE(s.areas().select(e->area).ok());
    ASSERT_TRUE(s.areas().use(file(table), e->alias, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(store::buildIndexes(s, table).ok());
    (void)s.areas().current().close();
  }
  // Fields of every record (deleted ones too), by code.
  std::map<std::string, Fields> records(std::string_view table) {
    std::map<std::string, Fields> out;
    WorkArea a;
    // Deleted records have to be visible here, since several tests check the deletion mark or that
    // nothing was appended at all.
    a.setShowDeleted(true);
    EXPECT_TRUE(a.open(file(table)).ok());
    for (auto st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
      Fields f;
      for (int i = 0; i < a.fieldCount(); ++i) f[a.field(i).name] = *a.get(i);
      // "*" is no field of the table: it carries the deletion mark among the real fields.
      f["*"] = Value(a.deleted());
      // The trimmed code is the key, so a blank record appears under "" and a second record with
      // the same code replaces the first.
      out[rt::trimRight(f["ODB"].text())] = f;
    }
    return out;
  }
  std::string screen() { return st.term.screenText(); }
  void type(std::string_view utf8) { st.term.pushText(utf8); }
  void keys(std::initializer_list<int> k) { st.term.pushKeys(k); }
  // The function runs when the queue reaches it, after the keys before it have been handled, so a
  // snapshot shows their effect.
  void at(std::function<void()> fn) { st.term.pushAction(std::move(fn)); }
};

// The name is put in capitals, the form in which typed names are stored too; the code is taken as
// given, so callers write it in capitals.
Fields party(std::string code, std::string name) {
  return {{"ODB", Value(code)}, {"NODB", Value(rt::upperAscii(name))}};
}

// An account that may be deleted brings a question, a refused one only a message, so the queued
// keys differ by case. One Enter too many or too few would shift the input of the accounts after
// it.
TEST(PartyRegister, BalanceColumnsAndWhoMayBeDeleted) {
  Period p;
  struct Case {
    const char* code;
    Fields amounts;
    bool deletable;
  };
  // For A1 the list balance is 100 + 50 - 200 = -50, shown as 50.00 on the Ma side. C3 has 40
  // against 40 from earlier months and may go.
  const Case cases[] = {
      {"A1", {{"BOWN", Value(100)}, {"OBWN", Value(50)}, {"OBMA", Value(200)}}, false},
      // Balanced, but turnover in this period.
      {"B2", {{"OBWN", Value(80)}, {"OBMA", Value(80)}}, false},
      // Turnover in earlier months only, balanced.
      {"C3", {{"BOWN", Value(40)}, {"OBNAMA", Value(40)}}, true},
      // Balanced in the list, but next-period turnover.
      {"D4", {{"POWN", Value(10)}}, false},
      // Balanced, no turnover, but an open item (an opening balance).
      {"E5", {}, false},
      {"F6", {}, true},
  };
  for (const Case& c : cases) {
    Fields f = party(c.code, std::string("Firma ") + c.code);
    for (const auto& [n, v] : c.amounts) f[n] = v;
    p.add("zo", f);
  }
  // The amount of this item is zero: that the item exists is enough to keep E5.
  p.add("fa_n",
        {{"KTO", Value("O")}, {"ODB", Value("E5")}, {"RD", Value("BO ")}, {"OBWN", Value(0)}});
  p.index("zo");
  p.index("fa_n");

  std::string list;
  p.at([&] { list = p.screen(); });
  // Typing the code moves the highlight to the account, and F8 then acts on it.
  for (const Case& c : cases) {
    p.type(c.code);
    p.keys({k::K_F8});
    if (c.deletable) p.keys({k::K_ENTER});  // the proposed "T"
  }
  p.keys({k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));

  EXPECT_NE(list.find("ROZRACHUNKI Z ODBIORCAMI"), std::string::npos) << list;
  EXPECT_NE(list.find("  Saldo Wn"), std::string::npos) << list;
  const size_t row = list.find("A1      \xE2\x94\x82");
  ASSERT_NE(row, std::string::npos);
  const std::string line = list.substr(row, list.find('\n', row) - row);
  // Saldo Wn shows blank for zero, Saldo Ma 50.
  EXPECT_NE(line.find("     50.00"), std::string::npos) << line;
  // The first "0.00" of the line has to be the tail of "50.00"; a printed zero in the Wn column
  // would be found earlier.
  EXPECT_EQ(line.find("0.00"), line.find("50.00") + 1) << line;

  // Deleted accounts are returned too, so looking up each of the six codes succeeds.
  const auto after = p.records("zo");
  int refused = 0;
  for (const Case& c : cases) {
    const Fields& f = after.at(c.code);
    EXPECT_EQ(f.at("*").logic(), c.deletable) << c.code;
    if (c.deletable) {
      // A deletion leaves its trace in the record: the mark "S" and the day.
      EXPECT_EQ(f.at("NR_INI").text(), "S") << c.code;
      EXPECT_EQ(f.at("DATA_INI").date(), p.s.today()) << c.code;
    }
    // Counts A1, B2, D4 and E5; there must be exactly as many refusals on the screen.
    refused += !c.deletable;
  }
  EXPECT_EQ(std::count(p.msgs.shown.begin(), p.msgs.shown.end(), "NIE MASZ PRAWA"), refused);
}

// A tax number is compared by its digits. Another number needs right 7 and sets the change mark
// "A"; a mere change of dashes is stored but leaves the mark at "N".
TEST(PartyRegister, TaxNumberRuleCashTermAndChangeMark) {
  struct Case {
    const char* typed;
    bool right7;
    const char* stored;
    const char* message;
    const char* mark;
  };
  const Case cases[] = {
      // Dashes where there were none: the digits are the same, no change.
      {"526-000-12-46", false, "526-000-12-46", nullptr, "N"},
      {"5260001247", false, "5260001246", "Nie przyjmuje zmiany NIPu !", "N"},
      {"5260001247", true, "5260001247", "UWAGA - zmieniony NIP !", "A"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh period, so neither messages nor the stored number carry over from the
    // case before.
    Period p;
    Fields f = party("KOWAL", "Sklep Kowalski");
    f["REGON"] = Value("5260001246");
    // A customer with SPZ "G" may have no payment term: the 14 days have to be 0 after saving,
    // also in the case where the new number is turned down.
    f["SPZ"] = Value("G");
    f["TEZ"] = Value(14);
    f["NR_INI"] = Value("N");
    f["DATA_INI"] = Value(rt::Date::fromYmd(2014, 1, 2));
    p.add("zo", f);
    p.index("zo");
    // Each position of M_PRAWA is one right; here the seventh is either "T" or "N".
    p.s.vars().set(shell::M_PRAWA, c.right7 ? std::string(20, 'T') : "TTTTTTNTTTTTTTTTTTTT");
    // Name, name line, postal code, town, street, country; then the number.
    p.keys({k::K_F4, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER,
            k::K_CTRL_Y});
    p.type(c.typed);
    p.keys({k::K_CTRL_W, k::K_ESC});
    EXPECT_TRUE(DBU_ZO(p.s, 1));
    const Fields r = p.records("zo").at("KOWAL");
    EXPECT_EQ(rt::trimRight(r.at("REGON").text()), c.stored) << c.typed;
    EXPECT_EQ(r.at("TEZ").num(), 0) << "no term for a cash customer";
    if (c.message) {
      // The message is expected exactly twice in one edit.
      EXPECT_EQ(std::count(p.msgs.shown.begin(), p.msgs.shown.end(), c.message), 2) << c.typed;
    }
    EXPECT_EQ(r.at("NR_INI").text(), c.mark) << c.typed;
  }
}

// One run of the screen goes through four additions: a good one, a code already there, a tax
// number already there, and one without a name. Only the first may leave a record.
TEST(PartyRegister, AddingCodesAndTaxNumbers) {
  Period p;
  p.s.vars().set(shell::J_BLOKUJ_N, "T");
  // An empty register shows an empty list and gets no blank record.
  p.index("zo");
  std::string empty;
  // Taken before the first key, while the register has no record at all.
  p.at([&] { empty = p.screen(); });
  p.keys({k::K_F5});
  // The code is typed in small letters and stored as NOWAK, so the second attempt in capitals
  // meets the same account.
  p.type("nowak");
  p.keys({k::K_ENTER});
  p.type("Sklep Nowak");
  p.keys({k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  p.type("526-000-12-46");
  p.keys({k::K_CTRL_W});
  // The same code again shows that account; the same tax number is refused.
  p.keys({k::K_F5});
  p.type("NOWAK");
  p.keys({k::K_ENTER});
  p.keys({k::K_F5});
  p.type("WOLNY");
  p.keys({k::K_ENTER});
  // This account has a free code and a name, so the repeated tax number alone can stop it.
  p.type("Drugi Nowak");
  p.keys({k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  p.type("526-000-12-46");
  p.keys({k::K_CTRL_W});
  // An empty name gives up.
  p.keys({k::K_F5});
  p.type("PUSTY");
  p.keys({k::K_ENTER, k::K_CTRL_W, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));

  const auto r = p.records("zo");
  // records() also returns deleted records, so a size of one proves that the given-up additions
  // did not even leave a deleted or blank record behind.
  ASSERT_EQ(r.size(), 1u) << p.screen();
  const Fields& n = r.at("NOWAK");
  EXPECT_EQ(rt::trimRight(n.at("NODB").text()), "SKLEP NOWAK");
  EXPECT_EQ(n.at("NR_INI").text(), "N");
  EXPECT_EQ(n.at("DATA_INI").date(), p.s.today());
  EXPECT_TRUE(p.msgs.has("Masz juz taki NIP"));
  EXPECT_NE(empty.find("Kod"), std::string::npos) << empty;
}

// Three accounts, three outcomes in one run: a code already taken, a free code, and a party whose
// settlement items refer to its code.
TEST(PartyRegister, CodeChangeRefusedForATakenCodeAndForAPartyWithItems) {
  Period p;
  p.s.vars().set(shell::J_ZM_INDEK, "T");
  p.add("zo", party("AAA", "Pierwsza"));
  p.add("zo", party("BBB", "Druga"));
  p.add("zo", party("CCC", "Trzecia"));
  // Ties the code CCC to an item; renaming the account would leave that item without its party.
  p.add("fa_n", {{"KTO", Value("O")}, {"ODB", Value("CCC")}, {"OBWN", Value(10)}});
  p.index("zo");
  p.index("fa_n");
  // AAA -> BBB is refused and the old code comes back; BBB -> DDD is taken.
  p.type("A");
  p.keys({k::K_F4, k::K_CTRL_Y});
  p.type("BBB");
  p.keys({k::K_CTRL_W});
  // AAA kept its code, so "B" still leads to BBB, which can then be renamed.
  p.type("B");
  p.keys({k::K_F4, k::K_CTRL_Y});
  p.type("DDD");
  p.keys({k::K_CTRL_W});
  // CCC has a settlement item: its code field is passed over.
  p.type("C");
  p.keys({k::K_F4});
  // As the code is passed over, the first field is the name and the letter goes in front of it,
  // giving "XTRZECIA".
  p.type("X");
  p.keys({k::K_CTRL_W, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  const auto r = p.records("zo");
  // All three codes have to exist: AAA unchanged, BBB now as DDD, CCC untouched.
  EXPECT_TRUE(r.count("AAA") && r.count("DDD") && r.count("CCC")) << p.screen();
  EXPECT_EQ(rt::trimRight(r.at("CCC").at("NODB").text()), "XTRZECIA");
  EXPECT_TRUE(p.msgs.has("MASZ JUZ TAKI KOD"));
  EXPECT_EQ(p.st.term.bells() > 0, true);
}

TEST(PartyRegister, ALockHeldElsewhereKeepsTheFormAndWritesNothing) {
  Period p;
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  p.keys({k::K_F4, k::K_CTRL_Y});
  p.type("Nowa nazwa");
  p.at([&] { p.fs.refuse = true; });
  p.keys({k::K_CTRL_W});
  p.st.term.pushWait(60);  // the 30 seconds of retries run out
  std::string again;
  p.at([&] { again = p.screen(); });
  p.keys({k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  p.fs.refuse = false;
  EXPECT_EQ(rt::trimRight(p.records("zo").at("KOWAL").at("NODB").text()), "SKLEP KOWALSKI");
  ASSERT_FALSE(p.msgs.shown.empty());
  EXPECT_NE(p.msgs.shown.back().find(rt::fromUtf8("zajęta")), std::string::npos)
      << p.msgs.shown.back();
  EXPECT_NE(again.find("NOWA NAZWA"), std::string::npos) << "the form stays with the input\n"
                                                         << again;
}

TEST(PartyRegister, ANewAccountThatCannotBeWrittenLeavesNoBlankRecord) {
  Period p;
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  p.keys({k::K_F5});
  p.type("NOWY");
  p.keys({k::K_ENTER});
  p.type("Nowy klient");
  // The disk fills up after the code and name were typed. A new account makes the table longer,
  // which is exactly the write that now fails.
  p.at([&] { p.fs.full = true; });
  p.keys({k::K_CTRL_W, k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  p.fs.full = false;
  const auto r = p.records("zo");
  // Besides KOWAL there may be no record, or one already marked as deleted; a live blank or
  // half-written one fails the test.
  for (const auto& [code, f] : r)
    EXPECT_TRUE(code == "KOWAL" || f.at("*").logic()) << "[" << code << "]";
  // The full disk is named, not blamed on another station.
  ASSERT_FALSE(p.msgs.shown.empty());
  EXPECT_NE(p.msgs.shown.back().find("Zapis nie wykonany"), std::string::npos)
      << p.msgs.shown.back();
}

// A write the disk refuses in the middle of an edit leaves the account as
// it was and names the reason.
TEST(PartyRegister, AnEditTheDiskRefusesLeavesTheAccountAsItWas) {
  Period p;
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  p.keys({k::K_F4, k::K_CTRL_Y});
  p.type("Nowa nazwa");
  // In contrast to a full disk, this also stops rewriting a record in place, which is what an edit
  // does.
  p.at([&] { p.fs.broken = true; });
  p.keys({k::K_CTRL_W});
  // The disk works again before the form is left. If the refused change were still waiting in a
  // buffer, it could now reach the table and the check of the name would show it.
  p.at([&] { p.fs.broken = false; });
  p.keys({k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_EQ(rt::trimRight(p.records("zo").at("KOWAL").at("NODB").text()), "SKLEP KOWALSKI");
  ASSERT_FALSE(p.msgs.shown.empty());
  // Finding the text at position 0 means that the message begins with it; the reason follows after
  // the colon.
  EXPECT_EQ(p.msgs.shown.back().rfind("Zapis nie wykonany: ", 0), 0u) << p.msgs.shown.back();
}

// Another program changes the town while this form changes the name: both
// stay, and this operator is told the town was changed elsewhere.
TEST(PartyProcesses, DifferentFieldsOfOneAccountAreBothKept) {
  Period p;
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  const std::string path = p.file("zo");
  // The child does nothing until it gets 'g'. Its return value tells which step failed: 1 the
  // signal, 2 opening or locking, 3 writing or releasing; the test expects 0.
  store::testing::Child other([&](store::testing::Child& c) {
    if (c.receive() != 'g') return 1;
    WorkArea wa;
    // KOWAL is the only account, so it is record 1.
    if (!wa.open(path).ok() || !wa.goTo(1).ok() || !wa.lockRecord().ok()) return 2;
    if (!wa.put("MODB", Value("RADOM")).ok() || !wa.commit().ok() || !wa.unlock().ok()) return 3;
    c.send('d');
    return 0;
  });
  p.keys({k::K_F4, k::K_CTRL_Y});
  p.type("Nowa nazwa");
  // The change elsewhere falls between opening and saving this form. Waiting for 'd' is essential:
  // it is sent after the commit and the unlock, so the saving finds the new town on the disk and
  // the record free.
  p.at([&] {
    other.send('g');
    EXPECT_EQ(other.receive(), 'd');
  });
  p.keys({k::K_CTRL_W, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_EQ(other.wait(), 0);
  const Fields r = p.records("zo").at("KOWAL");
  EXPECT_EQ(rt::trimRight(r.at("NODB").text()), "NOWA NAZWA");
  EXPECT_EQ(rt::trimRight(r.at("MODB").text()), "RADOM") << "the other change is not reverted";
  bool told = false;
  // The field is looked for by its name in the table, in any of the messages shown.
  for (const std::string& m : p.msgs.shown) told |= m.find("MODB") != std::string::npos;
  EXPECT_TRUE(told);
}

// A station killed before each write of an account's save in turn: its
// next start, with another copy at work on the register, mends what it
// left. Every order checks, the account is there once and whole, and the
// operator is told whenever "bledy.txt" is.
TEST(PartyProcesses, KilledAtEveryWriteOfASaveIsMendedAtTheNextStart) {
  bool finished = false;
  int mended = 0;
  for (int kill_at = 1; kill_at < 40 && !finished; ++kill_at) {
    SCOPED_TRACE("killed at write " + std::to_string(kill_at));
    Period p;
    Fields account = party("KOWAL", "Sklep Kowalski");
    account["REGON"] = Value("5260001246");
    p.add("zo", account);
    for (int i = 0; i < 30; ++i)
      p.add("zo", party("P" + std::to_string(100 + i), "Firma " + std::to_string(900 - i)));
    p.index("zo");
    store::testing::Child child([&](store::testing::Child&) {
      store::startWriteJournal(p.s);
      // The tax number, a key of its own order: the save writes the record
      // and that order's pages.
      p.keys({k::K_F4, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER,
              k::K_CTRL_Y});
      p.type("526-000-12-46");
      p.at([&] {
        p.fs.before_write = [kill_at, n = 0]() mutable {
          if (++n == kill_at) ::raise(SIGKILL);
        };
      });
      p.keys({k::K_CTRL_W, k::K_ESC});
      return DBU_ZO(p.s, 1) ? 0 : 3;
    });
    const int rc = child.wait();
    ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
    finished = rc == 0;
    if (finished) {
      EXPECT_EQ(rt::trimRight(p.records("zo").at("KOWAL").at("REGON").text()), "526-000-12-46")
          << "the save went through";
    }

    // Another copy at work on the register meanwhile.
    store::testing::Station other(p.dir.path());
    (void)other.session.areas().select(store::kZoArea);
    ASSERT_TRUE(store::NET_USE(other.session, "14\\03\\zo", "zo", false, 1));

    store::testing::Station again(p.dir.path());
    store::testing::Messages told{again.session};
    again.session.vars().set(shell::HH, "14\\03");
    again.session.vars().set(shell::STACJA, 2);
    store::startWriteJournal(again.session);
    (void)again.session.areas().select(store::kZoArea);
    ASSERT_TRUE(store::NET_USE(again.session, "14\\03\\zo", "zo", false, 1));
    ASSERT_TRUE(store::attachIndexes(again.session, "zo").ok());
    EXPECT_TRUE(store::REPAIR_WRITES(again.session));
    WorkArea& a = again.session.areas().area(store::kZoArea);
    const rt::Status orders = a.checkOrders();
    EXPECT_TRUE(orders.ok()) << orders.message();
    const std::string log = store::testing::slurp(p.dir.file("bledy.txt"));
    mended += log.find("Naprawiono przerwany zapis") != std::string::npos;
    EXPECT_EQ(told.shown.empty(), log.empty()) << log;
    int kowal = 0, live = 0, blank = 0;
    for (uint32_t r = 1; r <= a.lastRec(); ++r) {
      ASSERT_TRUE(a.goTo(r).ok());
      if (a.deleted()) continue;
      ++live;
      kowal += rt::trimRight(a.get("ODB")->text()) == "KOWAL";
      blank += rt::trimAll(a.get("NODB")->text()).empty();
    }
    EXPECT_EQ(kowal, 1);
    EXPECT_EQ(live, 31);
    EXPECT_EQ(blank, 0);
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(mended, 0);
}

// The checks of one run build on each other: typing moves to KOZA, the search goes on to ZIELIN,
// the filter narrows the list, and the last search looks for a town that no account has.
TEST(PartyRegister, TypingSearchFilterAndSearch) {
  Period p;
  const char* const towns[] = {"WARSZAWA", "KRAKÓW", "WARSZAWA", "GDAŃSK"};
  const char* const codes[] = {"KOWAL", "KOZA", "NOWAK", "ZIELIN"};
  for (int i = 0; i < 4; ++i) {
    Fields f = party(codes[i], std::string("Firma ") + codes[i]);
    // Towns are stored in the program's code page, as the tables hold them.
    f["MODB"] = Value(rt::fromUtf8(towns[i]));
    p.add("zo", f);
  }
  p.index("zo");
  std::string typed, kept, found, filtered;
  p.type("koz");
  // Row 24 is appended as the last line of the snapshot, so the typed prefix can be read after the
  // last line break.
  p.at([&] { typed = p.screen() + "\n" + p.st.term.rowText(24); });
  p.type("X");  // no code begins with KOZX: the prefix stays
  p.at([&] { kept = p.screen() + "\n" + p.st.term.rowText(24); });
  // Search: the town contains "GDA".
  p.keys({k::K_F7, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  p.type("GDA");
  p.keys({k::K_CTRL_W});
  p.at([&] { found = p.screen(); });
  // Filter: the town contains "WARSZ".
  p.keys({k::K_F6, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  p.type("WARSZ");
  p.keys({k::K_CTRL_W});
  p.at([&] { filtered = p.screen(); });
  p.keys({k::K_F7, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  p.type("NIGDZIE");
  p.keys({k::K_CTRL_W, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));

  // The form shows the code in columns 20 to 27 of the top row. Byte positions equal columns here
  // as long as that row has only ASCII before them.
  auto formCode = [](const std::string& screen) { return screen.substr(20, 8); };
  EXPECT_EQ(formCode(typed), "KOZA    ") << typed;
  EXPECT_EQ(typed.substr(typed.rfind('\n') + 1, 3), "KOZ") << typed;
  EXPECT_EQ(kept.substr(kept.rfind('\n') + 1, 3), "KOZ") << kept;
  EXPECT_EQ(formCode(found), "ZIELIN  ") << found;
  EXPECT_NE(filtered.find("Filtr"), std::string::npos) << filtered;
  EXPECT_NE(filtered.find("FIRMA NOWAK"), std::string::npos) << filtered;
  // KOZA is in another town, so it has to vanish from the list, while NOWAK of the same town as
  // KOWAL stays.
  EXPECT_EQ(filtered.find("FIRMA KOZA"), std::string::npos) << filtered;
  EXPECT_TRUE(p.msgs.has(rt::fromUtf8("NIE ZNALAZŁEM")));
}

TEST(PartyRegister, PrintOutEnvelopeAndRights) {
  Period p;
  Fields f = party("KOWAL", "Sklep Kowalski");
  f["NODB1"] = Value("ODDZIAL POLNOC");
  f["UODB"] = Value("DLUGA 5");
  f["KODB"] = Value("00-950");
  f["MODB"] = Value("WARSZAWA");
  f["REGON"] = Value("526-000-12-46");
  p.add("zo", f);
  p.index("zo");
  // The list opens in the viewer (Esc leaves it); the envelope goes
  // straight to the printer, here a device file.
  const std::string lpt = p.s.path("lpt.out");
  ASSERT_TRUE(rt::io::writeFileAtomic(p.fs, p.s.path("vat.ini"),
                                      "[System]\r\nPrinterName=" + lpt + "\r\n\r\n")
                  .ok());
  p.keys({k::K_F9, k::K_ESC, k::altF(9), k::K_ESC});
  std::string print;
  p.s.vars().set(shell::M_DRUKARKA, "EPSON");
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  const std::string prn = p.s.path(p.s.vars()[shell::PLIK]);
  print = store::testing::slurp(prn);
  EXPECT_EQ(store::testing::slurp(lpt), print);
  // The envelope came last and overwrote the list; the list is checked
  // by printing it alone.
  EXPECT_NE(print.find("     SKLEP KOWALSKI\r\n"), std::string::npos) << print;
  EXPECT_NE(print.find("ul. DLUGA 5\r\n"), std::string::npos) << print;
  EXPECT_NE(print.find("00-950 WARSZAWA"), std::string::npos) << print;

  p.s.areas().closeAll();
  ASSERT_TRUE(p.s.areas().select(3).ok());
  ASSERT_TRUE(p.s.areas().use(p.file("zo"), "zo").ok());
  const std::string file = DRUK_ZO(p.s, *partyRegister(1));
  ASSERT_EQ(file, p.s.vars()[shell::PLIK]);
  print = store::testing::slurp(prn);
  EXPECT_NE(print.find("KATALOG KONTRAHENTOW" + std::string(81, ' ') + "DATA : 17.03.2014"),
            std::string::npos)
      << print;
  EXPECT_NE(print.find("   1 KOWAL    SKLEP KOWALSKI"), std::string::npos) << print;
  EXPECT_NE(print.find(std::string(14, ' ') + "ODDZIAL POLNOC"), std::string::npos) << print;
  EXPECT_NE(print.find(std::string(14, ' ') + "NIP 526-000-12-46    tel. "), std::string::npos)
      << print;
  p.s.areas().closeAll();

  p.s.vars().set(shell::M_PRAWA2, "-RO");
  EXPECT_FALSE(DBU_ZO(p.s, 1));
  EXPECT_TRUE(p.msgs.has("Brak praw -R"));
  p.s.vars().set(shell::M_PRAWA2, "");
  p.s.vars().set(shell::M_PRAWA, "TTTTTTTNTTTTTTTTTTTT");
  EXPECT_FALSE(DBU_ZO(p.s, 2));
  EXPECT_FALSE(ZO_HELP(p.s, 'D'));
  EXPECT_TRUE(p.msgs.has("Brak praw"));
}

TEST(PartyRegister, PickerFillsTheHeaderVariables) {
  Period p;
  Fields f = party("KOWAL", "Sklep Kowalski");
  f["MODB"] = Value("WARSZAWA");
  f["REGON"] = Value("526-000-12-46");
  f["RABAT"] = Value(3.5);
  p.add("zo", party("ADAM", "Adam"));
  p.add("zo", f);
  p.index("zo");
  // ADAM comes first in the list; the typed letters have to move the highlight before Enter takes
  // the party.
  p.type("ko");
  p.keys({k::K_ENTER});
  EXPECT_TRUE(ZO_HELP(p.s, 'O'));
  // The code arrives padded to its full eight characters, the form in which the settlement items
  // are looked up.
  EXPECT_EQ(p.s.vars()[shell::M_ODB], "KOWAL   ");
  EXPECT_EQ(rt::trimRight(p.s.vars()[shell::M_NODB]), "SKLEP KOWALSKI");
  EXPECT_EQ(p.s.vars()[shell::M_REGON].text(), "526-000-12-46");
  EXPECT_EQ(p.s.vars()[shell::M_RABAT], 3.5);
  // Leaving the picker with Esc chooses nobody, so it returns false.
  p.keys({k::K_ESC});
  EXPECT_FALSE(ZO_HELP(p.s, 'O'));
}

// Which cells of a row are in the highlight colour: "^" for those, "." else.
std::string lit(const k::HeadlessTerminal& t, int row) {
  std::string out;
  // One character for each column, so a position found in the text of the row can be used directly
  // in this string.
  for (int c = 0; c < 80; ++c) out += t.attrAt(row, c) == t.colors().enhanced ? '^' : '.';
  return out;
}

TEST(PartyRegister, KeyNamesStandOutInTheKeyRows) {
  Period p;
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  std::string row23, row24, lit23, lit24, picker, lit_picker;
  // The colours are read in the same action as the text, so both belong to the same state of the
  // screen.
  p.at([&] {
    row23 = p.st.term.rowText(23);
    row24 = p.st.term.rowText(24);
    lit23 = lit(p.st.term, 23);
    lit24 = lit(p.st.term, 24);
  });
  p.keys({k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  p.at([&] {
    picker = p.st.term.rowText(24);
    lit_picker = lit(p.st.term, 24);
  });
  p.keys({k::K_ESC});
  EXPECT_FALSE(ZO_HELP(p.s, 'O'));

  EXPECT_EQ(row23.substr(0, 28), "F2-Faktury nierozliczone  F3") << row23;
  EXPECT_EQ(row24.substr(0, 15), "F4-Edycja    F5") << "no typed code covers the keys";
  // Each key name, F10 whole, and nothing of the descriptions.
  const size_t f10 = row23.find("F10-");
  ASSERT_NE(f10, std::string::npos);
  EXPECT_EQ(lit23.substr(f10, 4), "^^^.") << lit23;
  EXPECT_EQ(lit23.substr(0, 4), "^^..") << lit23;
  // F2, F3 and F10 have 2 + 2 + 3 = 7 characters; an eighth lit cell would belong to a
  // description.
  EXPECT_EQ(std::count(lit23.begin(), lit23.end(), '^'), 7) << lit23;
  EXPECT_EQ(std::count(lit24.begin(), lit24.end(), '^'), 12) << lit24;
  EXPECT_EQ(lit24.substr(row24.find("F9-"), 3), "^^.") << lit24;
  EXPECT_EQ(picker.substr(0, 13), "Enter - wybor") << picker;
  EXPECT_EQ(lit_picker.substr(0, 6), "^^^^^.") << lit_picker;
  EXPECT_EQ(lit_picker.substr(picker.find("ESC"), 4), "^^^.") << lit_picker;
}

TEST(PartyRegister, TheNotesHaveNoBalancesAndNoSettlementKeys) {
  Period p;
  // The constructor does not create this table, so the test does.
  ASSERT_TRUE(store::createTable(p.s, "zn"));
  p.add("zn", party("BIURO", "Biuro rachunkowe"));
  p.index("zn");
  std::string list, lit24;
  p.at([&] {
    list = p.screen();
    lit24 = lit(p.st.term, 24);
  });
  p.keys({k::K_F2});
  // The screen after F2 is appended to the first one, so the checks for missing balances and
  // settlement keys cover both.
  p.at([&] { list += "\n" + p.screen(); });
  p.keys({k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 5));
  EXPECT_NE(list.find("         NOTES"), std::string::npos) << list;
  EXPECT_NE(list.find("BIURO RACHUNKOWE"), std::string::npos) << list;
  EXPECT_EQ(list.find("Saldo"), std::string::npos) << list;
  EXPECT_EQ(list.find("F2-Faktury"), std::string::npos) << list;
  EXPECT_EQ(lit24.substr(0, 3), "^^.") << lit24;
  // An empty list of messages shows that F2 was ignored and not answered with a refusal.
  EXPECT_TRUE(p.msgs.shown.empty()) << "F2 is no key of the notes";
}

TEST(PartyRegister, ListFrameColoursAndTheFullKeyHelp) {
  Period p;
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  std::string list, page1, page2;
  k::Attr form;
  p.at([&] {
    list = p.screen();
    form = p.st.term.attrAt(0, 0);
  });
  p.keys({k::K_F1});
  p.at([&] { page1 = p.screen(); });
  // The first Enter turns to the second page of the help, the next one closes it.
  p.keys({k::K_ENTER});
  p.at([&] { page2 = p.screen(); });
  p.keys({k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));

  EXPECT_EQ(form, (k::Attr{15, 1})) << "white on blue";
  std::vector<std::string> rows;
  // Splits the screen into rows. The last row may lack a line break: its end is then the end of
  // the text, and the next start lies beyond it and ends the loop.
  for (size_t at = 0; at <= list.size();) {
    const size_t nl = std::min(list.find('\n', at), list.size());
    rows.push_back(list.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_GE(rows.size(), 23u) << list;
  // Title 13, headings 14, their line 15; the footing line at 22.
  EXPECT_NE(rows[14].find("Kod     \xE2\x94\x82Nazwa odbiorcy"), std::string::npos) << list;
  // Eight dashes under the code (three bytes each), then the joint.
  EXPECT_EQ(rows[15].find("\xE2\x94\xAC"), 24u) << rows[15];
  EXPECT_NE(rows[22].find("\xE2\x94\xB4"), std::string::npos) << rows[22];
  // The footing line closes the columns from below, so it has joints pointing up and none pointing
  // down.
  EXPECT_EQ(rows[22].find("\xE2\x94\xAC"), std::string::npos) << rows[22];

  EXPECT_NE(
      page1.find("Alt-F1   zestawienie operacji z kontrahentem (Enter - podglad faktury) !!!"),
      std::string::npos)
      << page1;
  EXPECT_NE(page1.find("Alt-F7   szukanie klienta o podanym NIPie, powtorzone NIPy"),
            std::string::npos)
      << page1;
  // The longest text goes on under itself.
  EXPECT_NE(page1.find("Alt-F8   kasowanie parowan w biezacym miesiacu, kasowanie kompensat dla"),
            std::string::npos)
      << page1;
  EXPECT_NE(page1.find("         wybranego odb"), std::string::npos) << page1;
  EXPECT_NE(page2.find("Alt-T    terminarz platnosci !!!"), std::string::npos) << page2;
  EXPECT_NE(page2.find("Uwaga: w opcji \"DOWODY - Edycja\" pomoc jest pod Alt_F1"),
            std::string::npos)
      << page2;
}

TEST(PartyRegister, AccountsOfATaxNumberAndOfRepeatedNumbers) {
  Period p;
  // ADAM and BOLEK have the same digits, one with dashes and one without, and so count as one
  // repeated number. CEZAR has a number of his own and DAREK none; neither may appear.
  const std::pair<const char*, const char*> accounts[] = {{"ADAM", "526-000-12-46"},
                                                          {"BOLEK", "5260001246"},
                                                          {"CEZAR", "111-111-11-11"},
                                                          {"DAREK", ""}};
  for (const auto& [code, nip] : accounts) {
    Fields f = party(code, std::string("Firma ") + code);
    f["REGON"] = Value(nip);
    p.add("zo", f);
  }
  p.index("zo");
  std::string one, repeated;
  p.keys({k::altF(7), '1'});
  // Typed with a single dash, unlike either stored form, so only a comparison by digits can find
  // both accounts.
  p.type("526-0001246");
  p.keys({k::K_ENTER});
  p.at([&] { one = p.screen(); });
  p.keys({k::K_ESC, k::altF(7), '2'});
  p.at([&] { repeated = p.screen(); });
  // A number nobody has: the message comes, and a single Esc is enough to leave the register.
  p.keys({k::K_ESC, k::altF(7), '1'});
  p.type("999");
  p.keys({k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  // Looking for the number and listing repeated numbers lead to the same two accounts here, so
  // both screens have to meet the same checks.
  for (const std::string* screen : {&one, &repeated}) {
    EXPECT_NE(screen->find("FIRMA ADAM"), std::string::npos) << *screen;
    EXPECT_NE(screen->find("FIRMA BOLEK"), std::string::npos) << *screen;
    EXPECT_EQ(screen->find("FIRMA CEZAR"), std::string::npos) << *screen;
    EXPECT_EQ(screen->find("FIRMA DAREK"), std::string::npos) << *screen;
    EXPECT_NE(screen->find("Filtr"), std::string::npos) << *screen;
  }
  EXPECT_TRUE(p.msgs.has(rt::fromUtf8("NIE ZNALAZŁEM")));
}

TEST(PartyRegister, PolishLettersOfTheNamesConverted) {
  Period p;
  // "ŁÓDŹ" in the Mazovia code page of old installations.
  const std::string mazovia =
      "\x9C\xA3"
      "D\xA0";
  // The literal above is split in two because D is a hexadecimal digit and would otherwise be read
  // as part of the escape before it.
  Fields f = party("LODZ", "");
  f["NODB"] = Value("FIRMA " + mazovia);
  f["NODB1"] = Value(mazovia);
  f["MODB"] = Value(mazovia);
  p.add("zo", f);
  p.index("zo");
  // The conversion runs only after the question is answered with "T".
  p.keys({k::altKey('p'), 'T', k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  const Fields r = p.records("zo").at("LODZ");
  EXPECT_EQ(rt::trimRight(r.at("NODB").text()), rt::fromUtf8("FIRMA ŁÓDŹ"));
  EXPECT_EQ(rt::trimRight(r.at("NODB1").text()), rt::fromUtf8("ŁÓDŹ"));
  // The town holds the same bytes as the second name line, but has to keep them unconverted.
  EXPECT_EQ(rt::trimRight(r.at("MODB").text()), mazovia) << "only the names";
}

// The permit dates of an existing account change only with right 1, while on a new account they
// may be entered without it.
TEST(PartyRegister, PermitDatesWrittenOnANewAccountOrWithRightOne) {
  struct Case {
    bool adding, right1;
    const char* kon;  // DATA_KON afterwards
  };
  const Case cases[] = {
      {false, true, "20151231"},
      {false, false, "20140630"},
      {true, false, "20151231"},
  };
  for (const Case& c : cases) {
    Period p;
    // The file is empty, so its being there is what counts, not its content.
    std::ofstream(p.s.path("KONCESJA.TXT")) << "";
    Fields f = party("KOWAL", "Sklep Kowalski");
    f["DATA_KON"] = Value(rt::Date::fromYmd(2014, 6, 30));
    p.add("zo", f);
    p.index("zo");
    p.s.vars().set(shell::M_PRAWA, std::string(c.right1 ? "T" : "N") + std::string(19, 'T'));
    std::string form;
    if (c.adding) {
      p.keys({k::K_F5});
      p.type("NOWY");
      p.keys({k::K_ENTER});
      p.type("Nowy klient");
    } else {
      p.at([&] { form = p.st.term.rowText(0); });
      p.keys({k::K_F4});
    }
    // The dates are the last fields: Down stays on the last one.
    for (int i = 0; i < 40; ++i) p.keys({k::K_DOWN});
    // One step up from the last date, DATA_KO2, leads to DATA_KON.
    p.keys({k::K_UP});
    p.type("31122015");
    p.keys({k::K_CTRL_W, k::K_ESC});
    EXPECT_TRUE(DBU_ZO(p.s, 1));
    const auto r = p.records("zo");
    const Fields& got = r.at(c.adding ? "NOWY" : "KOWAL");
    EXPECT_EQ(got.at("DATA_KON").date().dtos(), c.kon) << c.adding << c.right1 << p.screen();
    if (!c.adding) {
      // Read from the top row of the form before editing starts, so it shows the stored date and
      // not the typed one.
      EXPECT_EQ(form.substr(30, 20), "Koncesje: 30.06.2014") << form;
    }
  }
}

TEST(PartyRegister, SecondDiscountOnTheFormWithItsMarker) {
  Period p;
  // An empty marker again: its presence is what matters.
  std::ofstream(p.s.path("RABAT2ZO.TXT")) << "";
  // The constructor created the table before the marker existed; it is made anew so that it has
  // the RABAT2 field used below.
  std::filesystem::remove(p.file("zo"));
  ASSERT_TRUE(store::createTable(p.s, "zo"));
  Fields f = party("KOWAL", "Sklep Kowalski");
  f["RABAT"] = Value(3.5);
  f["RABAT2"] = Value(1.25);
  p.add("zo", f);
  p.index("zo");
  std::string form;
  p.at([&] { form = p.screen(); });
  // From the last field up: delivery places, remarks, term, payment, then
  // the second discount.
  p.keys({k::K_F4});
  for (int i = 0; i < 40; ++i) p.keys({k::K_DOWN});
  p.keys({k::K_UP, k::K_UP, k::K_UP, k::K_UP, k::K_UP});
  p.type("2.5");
  p.keys({k::K_CTRL_W, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_NE(form.find("RABATy:  3.50%"), std::string::npos) << form;
  EXPECT_NE(form.find("  1.25%"), std::string::npos) << form;
  const Fields r = p.records("zo").at("KOWAL");
  // The first discount keeps its value, which proves that the typed figure went into the second
  // field.
  EXPECT_EQ(r.at("RABAT").num(), 3.5);
  EXPECT_EQ(r.at("RABAT2").num(), 2.5);
}

TEST(PartyRegister, TakeOverFillsOnlyEmptyTextFieldsFromThePreviousPeriod) {
  Period p;
  // The previous period's customers.
  p.s.vars().set(shell::HH, "14\\02");
  ASSERT_TRUE(store::createTable(p.s, "zo"));
  Fields old = party("KOWAL", "Stara nazwa");
  old["TEL"] = Value("22 111 22 33");
  old["MODB"] = Value("WARSZAWA");
  // A turnover of the old period, which must not be carried over: KOWAL keeps his 20 and the added
  // NOWY starts at 0.
  old["OBWN"] = Value(500);
  old["DATA_KON"] = Value(rt::Date::fromYmd(2014, 12, 31));
  old["DATA_KO2"] = Value(rt::Date::fromYmd(2014, 11, 30));
  p.add("zo", old);
  p.add("zo", party("NOWY", "Tylko w lutym"));
  p.s.vars().set(shell::HH, "14\\03");
  Fields cur = party("KOWAL", "Nowa nazwa");
  cur["OBWN"] = Value(20);
  // Filled in both periods with different dates, so the current one has to win; DATA_KON is empty
  // here and is taken over.
  cur["DATA_KO2"] = Value(rt::Date::fromYmd(2015, 1, 31));
  p.add("zo", cur);
  p.index("zo");
  p.keys({k::altKey('u'), 'T', k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  const auto r = p.records("zo");
  // KOWAL is matched by his code and not doubled, and NOWY, known only in the old period, is
  // added.
  ASSERT_EQ(r.size(), 2u);
  const Fields& k = r.at("KOWAL");
  EXPECT_EQ(rt::trimRight(k.at("NODB").text()), "NOWA NAZWA");
  EXPECT_EQ(rt::trimRight(k.at("TEL").text()), "22 111 22 33");
  EXPECT_EQ(rt::trimRight(k.at("MODB").text()), "WARSZAWA");
  EXPECT_EQ(k.at("OBWN").num(), 20);
  // The permit dates are text fields of the take-over too.
  EXPECT_EQ(k.at("DATA_KON").date().dtos(), "20141231");
  EXPECT_EQ(k.at("DATA_KO2").date().dtos(), "20150131");
  EXPECT_EQ(rt::trimRight(r.at("NOWY").at("NODB").text()), "TYLKO W LUTYM");
  EXPECT_EQ(r.at("NOWY").at("OBWN").num(), 0);
}

TEST(PartyRegister, DormantCustomersAndThePaymentList) {
  Period p;
  p.s.vars().set(shell::J_BOSS, "");
  p.s.vars().set(shell::HH, "14\\02");
  ASSERT_TRUE(store::createTable(p.s, "dow"));
  p.add("dow", {{"S_Z", Value("S")}, {"KTO", Value("O")}, {"ODB", Value("KUPIEC")}});
  p.s.vars().set(shell::HH, "14\\03");
  p.add("zo", party("KUPIEC", "Kupil w lutym"));
  p.add("zo", party("PUSTY", "Nic"));
  Fields saldo = party("SALDO", "Obroty wczesniej");
  saldo["OBNAWN"] = Value(10);
  p.add("zo", saldo);
  p.add("zo", party("POZYCJA", "Ma pozycje"));
  Fields placi = party("PUSTY2", "Do zaplaty");
  placi["NOTES"] = Value("120.50 za luty");
  placi["NRBO"] = Value("61 1090 1014 0000 0712 1981 2874");
  p.add("zo", placi);
  p.add("fa_n", {{"KTO", Value("O")}, {"ODB", Value("POZYCJA")}, {"RD", Value("BO ")}});
  p.index("zo");
  p.index("fa_n");
  p.keys({k::altKey('b'), k::K_ESC, 'T', k::K_ENTER});  // Esc leaves the viewer
  p.keys({k::ctrlF(8), 'T', k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  const std::string list = store::testing::slurp(p.s.path("a:\\0314.LP"));
  EXPECT_EQ(list,
            "61 1090    120.50 DO ZAPLATY" + std::string(40, ' ') + "\r\nRazem      120.50\r\n");
  const auto r = p.records("zo");
  for (const char* kept : {"KUPIEC", "SALDO", "POZYCJA"})
    EXPECT_FALSE(r.at(kept).at("*").logic()) << kept;
  for (const char* gone : {"PUSTY", "PUSTY2"}) {
    EXPECT_TRUE(r.at(gone).at("*").logic()) << gone;
    EXPECT_EQ(r.at(gone).at("NR_INI").text(), "S") << gone;
  }
  EXPECT_TRUE(p.msgs.has("Skasowalem    2 pozycji"));
}

TEST(PartyRegister, AStarAsksAboutDormantCustomersInsteadOfSearching) {
  Period p;
  // The star is one of the characters in ZNAKI; typed in the list it asks the question and is not
  // taken as the start of a code.
  p.s.vars().set(shell::ZNAKI, "@#^*+-_");
  p.add("zo", party("PUSTY", "Nic"));
  p.index("zo");
  std::string asked;
  p.keys({'*'});
  p.at([&] { asked = p.screen(); });
  p.keys({k::K_ENTER, k::K_ESC});  // the proposed "N"
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_NE(asked.find("Skasowac zbedne kartoteki ?"), std::string::npos) << asked;
  // PUSTY has no balance, sale or item, so the declined question alone keeps the account.
  EXPECT_FALSE(p.records("zo").at("PUSTY").at("*").logic());
}

// PUSTY could be deleted if the tables were sound. A table that cannot be read must count as a
// reason to keep the account, not as an empty one.
TEST(PartyRegister, NothingIsDeletedWhileItemsOrSalesCannotBeRead) {
  struct Case {
    const char* damaged;  // table of the period 14\\02 or 14\\03
    const char* period;
  };
  for (const Case& c : {Case{"fa_n", "14\\03"}, Case{"dow", "14\\02"}}) {
    Period p;
    p.s.vars().set(shell::J_BOSS, "");
    p.s.vars().set(shell::HH, "14\\02");
    ASSERT_TRUE(store::createTable(p.s, "dow"));
    // The path is fetched while the period of the damaged table is set; the screen itself then
    // runs in 14\03.
    p.s.vars().set(shell::HH, c.period);
    const std::string damaged = p.file(c.damaged);
    p.s.vars().set(shell::HH, "14\\03");
    p.add("zo", party("PUSTY", "Nic"));
    p.index("zo");
    // Damaged only now, after the tables were created and the customers indexed, so the
    // preparation is not disturbed.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "not a table";
    // Only the settlement items matter for deleting a single account, so F8 is tried only when
    // they are the damaged table.
    if (std::string_view(c.damaged) == "fa_n") p.keys({k::K_F8});
    p.keys({k::ctrlF(8), 'T', k::K_ENTER, k::K_ESC});
    EXPECT_TRUE(DBU_ZO(p.s, 1));
    EXPECT_FALSE(p.records("zo").at("PUSTY").at("*").logic()) << c.damaged;
    if (std::string_view(c.damaged) == "fa_n") {
      EXPECT_TRUE(p.msgs.has("NIE MASZ PRAWA"));
    } else {
      EXPECT_FALSE(p.msgs.shown.empty());
      // Even a report of zero deletions would mean that the run had gone through to its end.
      EXPECT_FALSE(p.msgs.has("Skasowalem    0 pozycji")) << "stopped before deleting";
    }
  }
}

TEST(PartyRegister, FindingAnUnsettledInvoiceMovesToItsParty) {
  Period p;
  for (const char* c : {"ADAM", "BOLEK", "CEZAR"}) p.add("zo", party(c, c));
  p.add("fa_n", {{"KTO", Value("O")},
                 {"ODB", Value("CEZAR")},
                 {"RD", Value("FV ")},
                 {"NRD", Value("      17")},
                 {"OBWN", Value(123.45)}});
  // A decoy: the same document number, but of a supplier. The search starts from the customers and
  // has to end at CEZAR.
  p.add("fa_n", {{"KTO", Value("D")},
                 {"ODB", Value("BOLEK")},
                 {"RD", Value("FV ")},
                 {"NRD", Value("      17")},
                 {"OBMA", Value(10)}});
  p.index("zo");
  std::string list, after;
  p.keys({k::shiftF(2)});
  // The first search is for a number that does not exist, and the screen has to allow a second one
  // after the message.
  p.type("99");
  p.keys({k::K_ENTER, k::shiftF(2)});
  // The typed number is matched with NRD, which is right-aligned in eight characters.
  p.type("17");
  p.keys({k::K_ENTER});
  p.at([&] { list = p.screen(); });
  p.keys({k::K_DOWN, k::K_ENTER});
  p.at([&] { after = p.screen(); });
  p.keys({k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_TRUE(p.msgs.has(rt::fromUtf8("NIE znalazłem FV       99")));
  EXPECT_NE(list.find("DOWODY: FV       17"), std::string::npos) << list;
  EXPECT_NE(list.find("123.45"), std::string::npos) << list;
  // The highlight was on another account, so CEZAR in the form proves the jump to the party of the
  // item.
  EXPECT_EQ(after.substr(20, 8), "CEZAR   ") << after;
}

TEST(PartyRegister, ADamagedSettlementTableIsNamedWhenFindingAnInvoice) {
  Period p;
  p.add("zo", party("ADAM", "Adam"));
  p.index("zo");
  // No item is needed: the table is damaged outright, and the search has to stop before asking for
  // a number.
  std::ofstream(p.file("fa_n"), std::ios::binary | std::ios::trunc) << "not a table";
  std::string after;
  p.keys({k::shiftF(2)});
  p.at([&] { after = p.screen(); });
  p.keys({k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_EQ(after.find("Szukam faktury nierozliczonej"), std::string::npos) << after;
  // Exactly one message, and it has to name the table, so the operator learns which file is
  // damaged.
  ASSERT_EQ(p.msgs.shown.size(), 1u);
  EXPECT_NE(p.msgs.shown[0].find("fa_n"), std::string::npos) << p.msgs.shown[0];
}

TEST(PartyRegister, DamagedSalesAndPreviousPeriodTablesAreNamed) {
  struct Case {
    const char* table;
    const char* period;
    std::initializer_list<int> keys;
  };
  // F12 reads the sales of the current month, Alt-U the customers of the month before; either
  // table may be the damaged one.
  const Case cases[] = {
      {"dow", "14\\03", {k::K_F12}},
      {"zo", "14\\02", {k::altKey('u'), 'T', k::K_ENTER}},
  };
  for (const Case& c : cases) {
    Period p;
    p.s.vars().set(shell::HH, c.period);
    ASSERT_TRUE(store::createTable(p.s, c.table));
    const std::string damaged = p.file(c.table);
    p.s.vars().set(shell::HH, "14\\03");
    p.add("zo", party("KOWAL", "Sklep Kowalski"));
    p.index("zo");
    // For the second case this is the customer table of February; the one the screen stands on
    // stays intact.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "not a table";
    std::string after;
    p.keys(c.keys);
    p.at([&] { after = p.screen(); });
    p.keys({k::K_ESC});
    EXPECT_TRUE(DBU_ZO(p.s, 1));
    EXPECT_EQ(after.find("CO KUPUJE"), std::string::npos) << after;
    bool named = false;
    for (const std::string& m : p.msgs.shown) named |= m.find(c.table) != std::string::npos;
    EXPECT_TRUE(named) << c.table;
    // A take-over that cannot read its source may not add or remove an account.
    EXPECT_EQ(p.records("zo").size(), 1u);
  }
}

// F12 adds up the sales and Ctrl-F12 the warehouse issues of the highlighted customer, with the
// lines of one article put together.
TEST(PartyRegister, WhatACustomerBoughtThisMonth) {
  Period p;
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  ASSERT_TRUE(store::createTable(p.s, "dow"));
  auto line = [&](const char* sz, const char* rd, const char* odb, double qty, double net) {
    p.add("dow", {{"S_Z", Value(sz)},
                  {"RD", Value(rd)},
                  {"KTO", Value("O")},
                  {"ODB", Value(odb)},
                  {"MAG", Value("1")},
                  {"INDEKS", Value("SPO00001")},
                  {"NAZWA", Value("Cukier")},
                  {"ILOSC", Value(qty)},
                  {"WARTOSC", Value(net)},
                  {"CENA0", Value(2.0)}});
  };
  line("S", "FV ", "KOWAL", 3, 9);
  line("S", "FV ", "KOWAL", 2, 6);
  line("D", "WZ ", "KOWAL", 7, 21);
  // Another customer's line, with amounts large enough to show at once in any total that includes
  // it.
  line("S", "FV ", "NOWAK", 100, 300);
  std::string sales, issues;
  p.keys({k::K_F12});
  p.at([&] { sales = p.screen(); });
  p.keys({k::K_ESC, k::ctrlF(12)});
  p.at([&] { issues = p.screen(); });
  p.keys({k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_TRUE(p.msgs.has("Sprzedaz dla KOWAL   "));
  EXPECT_TRUE(p.msgs.has("Wz dla KOWAL   "));
  EXPECT_NE(sales.find("CO KUPUJE DANY ODBIORCA ?"), std::string::npos) << sales;
  // The two sales together: 3 + 2 = 5 pieces and 9 + 6 = 15 of value. The issue of 7 for 21
  // belongs to the other list.
  EXPECT_NE(sales.find("      5.00      15.00"), std::string::npos) << sales;
  EXPECT_NE(sales.find("10.00"), std::string::npos) << "cost of 5 at 2.00\n" << sales;
  EXPECT_NE(issues.find("      7.00      21.00"), std::string::npos) << issues;
}

TEST(PartyRegister, ReturnablePackagesOfTheParty) {
  Period p;
  // Articles whose code begins with this text count as packages; SPO00001 does not and has to stay
  // out.
  p.s.vars().set(shell::J_OPA, "OPA");
  p.add("zo", party("KOWAL", "Sklep Kowalski"));
  p.index("zo");
  ASSERT_TRUE(store::createTable(p.s, "dow"));
  auto line = [&](const char* rp, const char* odb, const char* indeks, double qty) {
    p.add("dow", {{"R_P", Value(rp)},
                  {"KTO", Value("O")},
                  {"ODB", Value(odb)},
                  {"MAG", Value("1")},
                  {"INDEKS", Value(indeks)},
                  {"NAZWA", Value("Skrzynka")},
                  {"ILOSC", Value(qty)}});
  };
  line("R", "KOWAL", "OPA00001", 10);
  line("R", "KOWAL", "OPA00001", -1);  // a correction
  line("P", "KOWAL", "OPA00001", 4);
  line("R", "KOWAL", "SPO00001", 5);
  line("R", "NOWAK", "OPA00001", 7);
  std::string shown;
  p.keys({k::ctrlF(1)});
  p.at([&] { shown = p.screen(); });
  p.keys({k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_ZO(p.s, 1));
  EXPECT_NE(shown.find("STAN ROZRACHUNKOW OPAKOWANIAMI  KOWAL"), std::string::npos) << shown;
  EXPECT_NE(shown.find("OPA00001"), std::string::npos) << shown;
  // Lines with "R" give 10 - 1 = 9, lines with "P" give 4, and 9 - 4 = 5 is the balance.
  EXPECT_NE(shown.find("      9.00       4.00       5.00"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("SPO00001"), std::string::npos) << shown;
}

TEST(PartyRegister, Cyfry) {
  // The limit counts digits, not characters: of "PL 526 000" the first four digits are kept, past
  // the letters and spaces. A text without digits gives an empty string.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"526-000-12-46", -1, "5260001246"}, {"PL 526 000", 4, "5260"}, {"brak", -1, ""}};
  for (const auto& [t, n, out] : cases) EXPECT_EQ(CYFRY(t, n), out) << t;
}

// Rows of a screen text.
std::string rowOf(const std::string& screen, int r) {
  // Skips r line breaks and returns the text up to the next one. The text is UTF-8, so positions
  // in the row are bytes, not columns.
  size_t at = 0;
  for (int i = 0; i < r; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// The settlement keys name the routine they call while it is not there,
// and give it the highlighted party once it is.
TEST(PartyRegister, SettlementKeysCallTheirRoutinesByName) {
  struct Case {
    int key;
    int nr;  // the register
    const char* name;
  };
  const Case cases[] = {
      {k::K_F3, 1, "EW_NAL_ZOB"},        {k::K_F10, 2, "ALT_D_DRUK"},
      {k::altF(1), 1, "ZEST_OPERACJI"},  {k::altF(2), 1, "DRUK_FA"},
      {k::ctrlF(2), 1, "FA_N_WAL"},      {k::altF(4), 1, "PLIKI_PBI"},
      {k::altF(8), 1, "USUN_PAROWANIA"}, {k::altF(10), 1, "FV_SPZ"},
      {k::K_F11, 1, "PRZETERMINOWANE"},  {k::altKey('t'), 1, "TERMINARZ"},
      {k::altKey('y'), 1, "TERMINARZ"},  {k::altKey('o'), 1, "FAKTURA_NA_TRASIE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same key is tried with and without the routine, each time in a new period, so no
    // registration is left over from the run before.
    for (bool registered : {false, true}) {
      Period p;
      p.add(c.nr == 1 ? "zo" : "zd", party("ADAM", "Adam"));
      p.index(c.nr == 1 ? "zo" : "zd");
      std::string odb;
      int calls = 0;
      if (registered)
        p.s.routines().add(c.name, [&](shell::Session& s, shell::Args) {
          // The lambda refers to variables of this round, which is sound because the screen that
          // calls it ends before they do.
          ++calls;
          odb = s.vars()[shell::M_ODB];
          return Value(true);
        });
      std::string message;
      p.keys({c.key});
      p.at([&] { message = p.screen(); });
      p.st.term.pushWait(2.5);
      p.keys({k::K_ESC});
      EXPECT_TRUE(DBU_ZO(p.s, c.nr));
      // One check for both runs: the notice has to be there without the routine and absent with
      // it.
      EXPECT_EQ(
          message.find(std::string(c.name) + " - funkcja jeszcze niedostepna") != std::string::npos,
          !registered)
          << message;
      EXPECT_EQ(calls, registered ? 1 : 0);
      if (registered) {
        EXPECT_EQ(rt::trimRight(odb), "ADAM");
      }
    }
  }
}

// F2 shows the highlighted party's open items in place of its form, with
// their totals, and follows the highlight; F2 again is the matching, for
// right 13 only; Esc goes back to the form.
TEST(PartyRegister, UnsettledInvoicesModeListsTheOpenItemsOfTheParty) {
  for (bool right13 : {true, false}) {
    SCOPED_TRACE(right13 ? "right 13" : "no right 13");
    Period p;
    std::string rights(20, 'T');
    // Rights are counted from one, so right 13 is at index 12.
    if (!right13) rights[12] = 'N';
    p.s.vars().set(shell::M_PRAWA, rights);
    p.add("zo", party("ADAM", "Adam"));
    p.add("zo", party("BOLEK", "Bolek"));
    p.add("fa_n", {{"KTO", Value("O")},
                   {"ODB", Value("ADAM")},
                   {"RD", Value("FV ")},
                   {"NRD", Value("      17")},
                   {"DATA", Value(rt::Date::fromYmd(2014, 3, 4))},
                   {"TERMIN", Value(rt::Date::fromYmd(2014, 3, 18))},
                   {"MAG", Value("1")},
                   {"SPZ", Value("P")},
                   {"OBWN", Value(123.45)}});
    // Added after the invoice but dated two days earlier, so the list is right only if it is
    // sorted by date and not by record.
    p.add("fa_n", {{"KTO", Value("O")},
                   {"ODB", Value("ADAM")},
                   {"RD", Value("KP ")},
                   {"DATA", Value(rt::Date::fromYmd(2014, 3, 2))},
                   {"MAG", Value("0")},
                   {"TRESC", Value("WPLATA")},
                   {"OBMA", Value(20)}});
    // A supplier with the same code ADAM: the items have to be matched by kind and code together.
    p.add("fa_n", {{"KTO", Value("D")},
                   {"ODB", Value("ADAM")},
                   {"RD", Value("FZ ")},
                   {"NRD", Value("       9")},
                   {"OBMA", Value(999)}});
    p.index("zo");
    p.index("fa_n");
    std::string mode, next, refused, back;
    p.keys({k::K_F2});
    p.at([&] { mode = p.screen(); });
    p.keys({k::K_DOWN});
    p.at([&] { next = p.screen(); });
    // The highlight goes back to ADAM before the second F2, so the matching is asked for a party
    // that has items.
    p.keys({k::K_UP, k::K_F2});
    p.at([&] { refused = p.screen(); });
    p.st.term.pushWait(2.5);
    // This Esc only ends the mode of unsettled invoices; the one after the snapshot leaves the
    // register.
    p.keys({k::K_ESC});
    p.at([&] { back = p.screen(); });
    p.keys({k::K_ESC});
    EXPECT_TRUE(DBU_ZO(p.s, 1));

    EXPECT_EQ(rowOf(mode, 23).rfind("Rozliczanie faktur", 0), 0u) << mode;
    EXPECT_EQ(rowOf(mode, 0).rfind(" │Data ks.  │Rd -   Numer│Tresc", 0), 0u) << mode;
    // By date: the payment of the 2nd before the invoice of the 4th.
    EXPECT_EQ(rowOf(mode, 2).rfind(" │02.03.2014│KP -        │WPLATA           │0│ │", 0), 0u)
        << mode;
    EXPECT_NE(rowOf(mode, 2).find("│     20.00"), std::string::npos) << mode;
    EXPECT_EQ(rowOf(mode, 3).rfind(" │04.03.2014│FV -      17│", 0), 0u) << mode;
    EXPECT_NE(rowOf(mode, 3).find("│1│P│18.03.2014│    123.45│"), std::string::npos) << mode;
    EXPECT_EQ(mode.find("999"), std::string::npos) << "the supplier ADAM is another party";
    // The totals begin at column 59. Byte and column agree here because everything before them in
    // this row is blank.
    EXPECT_EQ(rowOf(mode, 11).substr(59), "    123.45│     20.00") << mode;
    // The balance is 123.45 - 20.00 = 103.45.
    EXPECT_NE(rowOf(mode, 12).find("103.45"), std::string::npos) << mode;
    EXPECT_EQ(mode.find("NABYWCA"), std::string::npos) << mode;
    // BOLEK has no items.
    EXPECT_EQ(next.find("FV -      17"), std::string::npos) << next;
    // Moving the highlight does not end the mode; only the list of items changes.
    EXPECT_EQ(rowOf(next, 23).rfind("Rozliczanie faktur", 0), 0u) << next;
    if (right13)
      EXPECT_NE(refused.find("FA_N_ROZLICZANIE - funkcja jeszcze niedostepna"), std::string::npos)
          << refused;
    else
      EXPECT_TRUE(p.msgs.has("Brak praw"));
    // The form with its buyer heading, gone while the items were shown, has to be drawn again
    // together with the usual key row.
    EXPECT_NE(back.find("NABYWCA"), std::string::npos) << back;
    EXPECT_EQ(rowOf(back, 23).rfind("F2-Faktury nierozliczone", 0), 0u) << back;
  }
}

}  // namespace
}  // namespace master
