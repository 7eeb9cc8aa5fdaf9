// The table and index catalogue: structures as created (with the markers
// that switch fields and widths), index keys in order, every table indexed
// for real, the rebuild triggers, and rebuilds that keep the data or, when
// they fail, the old table.
#include "store/catalogue.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/workarea.h"
#include "shell/base/vars.h"
#include "store/firma.h"
#include "store/store_testing.h"

namespace store {
namespace {

using rt::Type;
using rt::Value;
using rt::table::FieldDef;
using testing::Messages;
using testing::spit;
using testing::Station;
using testing::TempDir;

// A data tree with the period 14\03 and station 1.
struct Tree {
  // Declared before st so that it is destroyed after it: the station is gone before the directory
  // it works in.
  TempDir dir;
  std::unique_ptr<Station> st;
  // The markers are empty files, since only their presence counts. A test that must make writes
  // fail passes its own fs, which the station then uses, while the directories here are made
  // through the real file system.
  explicit Tree(std::initializer_list<const char*> markers = {}, rt::io::Fs* fs = nullptr) {
    // Only the period and station directories exist beforehand. Tables that live elsewhere, such
    // as hlp\rabat, depend on createTable making their directory.
    for (const char* d : {"14/03", "rob"}) (void)rt::io::Fs::real().makeDirs(dir.file(d));
    for (const char* m : markers) spit(dir.file(m), "");
    st = std::make_unique<Station>(dir.path(), fs);
    // Both variables must be set before any path is asked for: HH gives the "14\03\" in "14\03\as"
    // and station 1 gives the "01" in "rob\d01".
    s().vars().set(shell::HH, Value(std::string("14\\03")));
    s().vars().set(shell::STACJA, Value(1.0));
  }
  shell::Session& s() { return st->session; }
  // Reads the structure back from disk through a handle of its own, so the result is what was
  // written and not what the catalogue would answer. A table that cannot be opened gives an empty
  // list, so a test that expects a field to be absent must first assert that the table was
  // created.
  std::vector<FieldDef> fields(const std::string& name) {
    auto t = rt::table::DbfFile::open(rt::io::Fs::real(), s().path(name + ".dbf"));
    if (!t.ok()) return {};
    auto f = (*t)->fields();
    (void)(*t)->close();
    return f;
  }
  // Opens a catalogue table exclusively in its own area under its alias.
  rt::table::WorkArea& open(std::string_view name) {
    // The name has to be one the catalogue knows, because the entry is dereferenced right after
    // the check.
    const TableEntry* e = findTable(name);
    EXPECT_NE(e, nullptr) << name;
    // Tables with no fixed area (0) all take area 90, so only one of them can be open at a time
    // through this helper.
    EXPECT_TRUE(s().areas().select(e->area ? e->area : 90).ok());
    // Exclusive because upgradeTable works only on a table opened that way in the current area.
    EXPECT_TRUE(
        s().areas()
            .use(s().path(tablePath(s(), name) + ".dbf"), e->alias, rt::table::Share::kExclusive)
            .ok())
        << name;
    // This is the area itself and not a copy, so a test may go on using the reference after a
    // rebuild has put another file under it, or after closing and reopening the same table.
    return s().areas().current();
  }
};

// Keeps the order of the fields, which the tests compare as strictly as the names.
std::vector<std::string> names(const std::vector<FieldDef>& fields) {
  std::vector<std::string> out;
  for (const auto& f : fields) out.push_back(f.name);
  return out;
}

// The pointer leads into the caller's list, so that list must be held in a variable while the
// result is used. The comparison is exact, and names are therefore given in capitals as the tables
// store them.
const FieldDef* find(const std::vector<FieldDef>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

TEST(Catalogue, EveryTableIsCreatedAsItsStructureSays) {
  // Checked first because every later answer rests on the catalogue's data. The message is
  // evaluated only on failure, so front() is never called on an empty list.
  ASSERT_TRUE(catalogueErrors().empty()) << catalogueErrors().front();
  Tree t;
  int created = 0;
  for (const TableEntry& e : catalogueTables()) {
    SCOPED_TRACE(e.name);
    // Asked before the table exists and without an existing structure, so this is the plain layout
    // of an installation with no markers.
    const std::string layout = catalogueFields(t.s(), e.name);
    if (layout.empty()) {
      EXPECT_FALSE(createTable(t.s(), e.name));  // known to the system, never created by it
      continue;
    }
    ASSERT_TRUE(createTable(t.s(), e.name));
    // parseStructure expects a table name before the first field, as in "14\03\as,MAG,C,1,0"; the
    // "x," fills that place.
    auto want = rt::table::parseStructure("x," + layout);
    ASSERT_TRUE(want.ok()) << want.status().message();
    EXPECT_EQ(t.fields(tablePath(t.s(), e.name)), want->fields);
    ++created;
  }
  // Without this floor the loop would also pass if most layouts came back empty and were skipped
  // as tables the system does not create.
  EXPECT_GT(created, 30);

  // Orders and widths written out once more by hand for the tables every
  // part reads.
  EXPECT_EQ(names(t.fields("14\\03\\zd")),
            (std::vector<std::string>{
                "ODB",      "NODB",   "NODB1",  "UODB",    "KODB",   "MODB",    "BODB", "NRBO",
                "BOWN",     "BOMA",   "OBNAWN", "OBNAMA",  "OBWN",   "OBMA",    "POWN", "POMA",
                "NIP_KRAJ", "REGON",  "NIP1",   "TEL",     "NOTES",  "K_E",     "KIER", "SPZ",
                "TEZ",      "KREDYT", "E_MAIL", "E_UWAGI", "NR_INI", "DATA_INI"}));
  // Compared whole, with type, width and decimals, so a change to any one field of fa_n fails here
  // even if the catalogue and the created file still agree with each other.
  EXPECT_EQ(t.fields("14\\03\\fa_n"), (std::vector<FieldDef>{{"R_P", Type::kChar, 1, 0},
                                                             {"RD", Type::kChar, 3, 0},
                                                             {"NRD", Type::kChar, 8, 0},
                                                             {"DATA", Type::kDate, 8, 0},
                                                             {"MAG", Type::kChar, 1, 0},
                                                             {"TRESC", Type::kChar, 12, 0},
                                                             {"KTO", Type::kChar, 1, 0},
                                                             {"ODB", Type::kChar, 8, 0},
                                                             {"OBWN", Type::kNum, 14, 2},
                                                             {"OBMA", Type::kNum, 14, 2},
                                                             {"TERMIN", Type::kDate, 8, 0},
                                                             {"SPZ", Type::kChar, 1, 0},
                                                             {"TEZ", Type::kNum, 4, 0},
                                                             {"WALUTA_X", Type::kChar, 1, 0},
                                                             {"WALUTA", Type::kChar, 3, 0},
                                                             {"KURS", Type::kNum, 12, 6},
                                                             {"DOLAR", Type::kNum, 14, 2},
                                                             {"KURS_1", Type::kNum, 12, 6},
                                                             {"ZAP", Type::kChar, 1, 0}}));
  const auto as = t.fields("14\\03\\as");
  EXPECT_EQ(names(as).front(), "MAG");
  EXPECT_EQ(names(as).back(), "DATA");
  EXPECT_EQ(*find(as, "B_BO_W"), (FieldDef{"B_BO_W", Type::kNum, 19, 4}));
  // No marker was set and no older stock table lent its structure, so the optional KOD13 must be
  // missing.
  EXPECT_EQ(find(as, "KOD13"), nullptr);
  const auto dowod = t.fields("14\\03\\dowod");
  // Positions count from 0, so these two are the 17th and 18th fields.
  EXPECT_EQ(names(dowod)[16], "ODBIORCA");
  EXPECT_EQ(names(dowod)[17], "ODBIORC1");
  EXPECT_EQ(names(dowod).back(), "R_CZAS");
  EXPECT_EQ(names(t.fields("fv_zal\\dowod"))[41], "DOW_DATA");
  // The "01" at the end of these names comes from the station number set in Tree.
  EXPECT_EQ(names(t.fields("rob\\fa_n01")).size(), 17u);
  EXPECT_EQ(t.fields("rob\\d01").size(), 59u);
  EXPECT_EQ(names(t.fields("rob\\d01")).back(), "REZ_ILOSC");
}

TEST(Catalogue, MarkersSwitchFieldsAndWidths) {
  struct Case {
    std::vector<const char*> markers;
    // Given as TWORZ takes it, path first. It need not be the table under test: the "dow" cases
    // put a stock table here, because the layout of dow depends on it.
    const char* existing;  // a structure already on disk, or null
    const char* table;
    const char* field;
    int width;  // 0: the field is absent
    // The field that must stand directly before the tested one; null leaves the position
    // unchecked.
    const char* after = nullptr;
  };
  // The cases come in contrasting groups. KOD13.TXT alone gives KOD13 a width of 13, and KOD18.TXT
  // beside it gives 18; with no marker at all, a stock table on disk that has the field 18 wide
  // keeps it at 18. PARTIA10.TXT only chooses a width, so without PARTIA.TXT the stock table has
  // no PARTIA. For dow, a stock table with KOD13 16 wide brings the field in, but its width comes
  // from the markers: 13 without KOD16.TXT and 16 with it.
  const Case cases[] = {
      {{}, nullptr, "as", "KOD13", 0},
      {{"KOD13.TXT"}, nullptr, "as", "KOD13", 13, "NR_SERII"},
      {{"KOD13.TXT", "SUR.TXT"}, nullptr, "as", "KOD13", 13, "SUR"},
      {{"KOD13.TXT", "KOD18.TXT"}, nullptr, "as", "KOD13", 18},
      {{"kod13.txt", "KOD 18.TXT", "Kod20.txt"}, nullptr, "as", "KOD13", 20},
      {{"KOD13.TXT", "KOD16.TXT", "KOD13DIS.TXT"}, nullptr, "as", "KOD13DISP", 16, "KOD13"},
      {{}, "14\\03\\as,MAG,C,1,0,KOD13,C,18,0", "as", "KOD13", 18},
      {{"PARTIA.TXT"}, nullptr, "as", "PARTIA4", 5},
      {{"PARTIA.TXT", "PARTIA10.TXT"}, nullptr, "as", "PARTIA", 10, "KIER"},
      {{"PARTIA10.TXT"}, nullptr, "as", "PARTIA", 0},
      {{"PARTIA20.TXT", "PARTIA10.TXT"}, nullptr, "partia20", "PARTIA", 10},
      {{}, nullptr, "dow", "PODATEK0", 2},
      {{"VAT_13_5.TXT"}, nullptr, "dow", "PODATEK0", 4},
      {{"VAT_13_5.TXT"}, nullptr, "dd", "PODATEK0", 4},
      {{}, nullptr, "firma", "ST", 30},
      {{"ST99.TXT"}, nullptr, "firma", "ST", 99},
      {{}, nullptr, "as", "NAZWA1", 0},
      {{"NAZWA1.AS"}, nullptr, "as", "NAZWA1", 40, "NAZWA"},
      {{}, "14\\03\\as,MAG,C,1,0,NAZWA1,C,40,0", "as", "NAZWA1", 40, "NAZWA"},
      {{}, nullptr, "as", "WAGA", 0},
      {{}, "14\\03\\as,WAGA_OPA,C,1,0", "as", "WAGA", 8, "NR_SERII"},
      {{}, nullptr, "zo", "MIEJSCE2", 60},
      {{"MIEJSCE.---"}, nullptr, "zo", "MIEJSCE2", 0},
      {{"NODB2.TXT"}, nullptr, "zo", "NODB2", 50, "NODB1"},
      {{"WZ_LONG.TXT"}, nullptr, "dowod", "ODBIO___", 254, "ODBIOR__"},
      {{"WAL.DBF"}, nullptr, "dowod", "WAGA", 12},
      {{}, nullptr, "dowod", "ADRES", 0},
      {{"ADRESPLA.TXT"}, nullptr, "dowod", "NR_ZAM", 30, "ADRES"},
      {{}, nullptr, "dow", "KOD13", 0},
      {{}, "14\\03\\as,KOD13,C,16,0", "dow", "KOD13", 13, "NR"},
      {{"KOD16.TXT"}, "14\\03\\as,KOD13,C,16,0", "dow", "KOD13", 16, "NR"},
      {{"OPAK.DBF"}, nullptr, "dd", "VAT_CZAS", 5},
      {{"WAL.DBF"}, nullptr, "pk", "SK_WN", 15},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.table) + "." + c.field + " with";
    for (const char* m : c.markers) label += std::string(" ") + m;
    if (c.existing) label += std::string(" on ") + c.existing;
    SCOPED_TRACE(label);
    // A new tree for each case, since a marker left from the case before would change the layout
    // of the next.
    Tree t;
    for (const char* m : c.markers) spit(t.dir.file(m), "");
    // Made with TWORZ from the literal text, so it can have an old or partial structure that the
    // catalogue itself would not produce.
    if (c.existing) {
      ASSERT_TRUE(TWORZ(t.s(), c.existing));
    }
    // Creating "dow" asks the stock table; "as" keeps what it already has.
    ASSERT_TRUE(createTable(t.s(), c.table));
    const auto f = t.fields(tablePath(t.s(), c.table));
    const FieldDef* got = find(f, c.field);
    // A width of 0 ends the case here; the remaining checks need a field that was found.
    if (c.width == 0) {
      EXPECT_EQ(got, nullptr);
      continue;
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->len, c.width);
    if (c.after) {
      auto n = names(f);
      auto at = std::find(n.begin(), n.end(), c.field);
      // The field is known to be in the list, but it could be the first one, and then there would
      // be no element before it to read.
      ASSERT_NE(at, n.begin());
      EXPECT_EQ(*(at - 1), c.after);
    }
  }
}

TEST(Catalogue, IndexKeysInOrder) {
  struct Case {
    std::vector<const char*> markers;
    const char* table;
    std::vector<std::pair<const char*, const char*>> indexes;  // file, key
    // The expected order of the stock table's raw-material index; 0 is also the right answer for
    // every other table.
    int raw = 0;
    // These two are parameters and not markers. J_NAZWA "indeks,kod13" changes the second stock
    // key from DESCEND(kod13) to DESCEND(kod13+mag), and J_RABAT_AS "N" puts the price into the
    // key of dd, just as the marker DD_CENA.TXT does.
    const char* j_nazwa = "";
    const char* j_rabat_as = "T";
  };
  // File numbers follow the position in the list, so an optional index shifts those after it:
  // nazwa is as2 without KOD13.TXT and as3 with it. The cases also show which markers give way to
  // others. With SUR.TXT present, AS_GRUPA.TXT and AS_ATEST.TXT add no indexes of their own but
  // the raw-material key takes its longer form as order 4; without it they give as4 and as5, and
  // AS_CENA.TXT adds nothing beside them. AS_CENA.TXT without AS_GRUPA.TXT gives the cena2 key,
  // and AS_ATEST.TXT is then left out.
  const Case cases[] = {
      {{}, "as", {{"14\\03\\as", "mag+indeks"}, {"14\\03\\as2", "nazwa"}}},
      {{"KOD13.TXT"},
       "as",
       {{"14\\03\\as", "mag+indeks"}, {"14\\03\\as2", "DESCEND(kod13)"}, {"14\\03\\as3", "nazwa"}}},
      {{"KOD13.TXT", "KOD13.PIC", "BUTY.TXT"},
       "as",
       {{"14\\03\\as", "mag+indeks"},
        {"14\\03\\as2", "DESCEND(kod13)+mag+indeks"},
        {"14\\03\\as3", "indeks+mag"}}},
      {{"KOD13.TXT"},
       "as",
       {{"14\\03\\as", "mag+indeks"},
        {"14\\03\\as2", "DESCEND(kod13+mag)"},
        {"14\\03\\as3", "nazwa"}},
       0,
       "indeks,kod13"},
      {{"SUR.TXT", "SUR_MAG.TXT"},
       "as",
       {{"14\\03\\as", "mag+indeks"}, {"14\\03\\as2", "nazwa"}, {"14\\03\\as3", "sur+mag+indeks"}},
       3},
      {{"SUR.TXT", "KOD13.TXT", "AS_GRUPA.TXT", "AS_ATEST.TXT"},
       "as",
       {{"14\\03\\as", "mag+indeks"},
        {"14\\03\\as2", "DESCEND(kod13)"},
        {"14\\03\\as3", "nazwa"},
        {"14\\03\\as4", "mag+sur+DTOS(data_pz)+STR(RECNO(),6)"}},
       4},
      {{"KOD13.TXT", "AS_GRUPA.TXT", "AS_ATEST.TXT", "AS_CENA.TXT"},
       "as",
       {{"14\\03\\as", "mag+indeks"},
        {"14\\03\\as2", "DESCEND(kod13)"},
        {"14\\03\\as3", "nazwa"},
        {"14\\03\\as4", "t_w_o_k+mag+indeks"},
        {"14\\03\\as5", "atest+mag+indeks"}}},
      {{"AS_CENA.TXT", "AS_ATEST.TXT"},
       "as",
       {{"14\\03\\as", "mag+indeks"},
        {"14\\03\\as2", "nazwa"},
        {"14\\03\\as3", "mag+STR(cena2,7,2)"}}},
      {{},
       "dow",
       {{"14\\03\\dow1", "rd+nrd+lp"},
        {"14\\03\\dow2", "DTOS(data)+IIF(r_p=\"P\",\"A\",r_p)+s_z+rd+nrd+lp"},
        {"14\\03\\dow3", "DTOS(data)+mag+indeks"}}},
      {{"KELNER.TXT"},
       "dowod",
       {{"14\\03\\dowod1", "rd+nrd+STR(RECNO(),6)"},
        {"14\\03\\dowod2", "DTOS(data)+r_p+s_z+rd+nrd+STR(RECNO(),6)"},
        {"14\\03\\dowod3", "UPPER(odbiorc1)+STR(RECNO(),5)"}}},
      {{}, "dd", {{"rob\\d01", "mag+indeks+lp"}}},
      {{}, "dd", {{"rob\\d01", "mag+indeks+STR(cena,10,2)+lp"}}, 0, "", "N"},
      {{"DD_CENA.TXT"}, "dd", {{"rob\\d01", "mag+indeks+STR(cena,10,2)+lp"}}},
      {{},
       "fa_N",
       {{"14\\03\\fa_N", "rd+nrd+STR(RECNO(),6)"},
        {"14\\03\\fa_N_",
         "kto+odb+IIF(mag<>\"0\",rd+\"-\"+nrd,SUBSTR(tresc,1,12))+STR(obwn+obma,15,2)+STR(RECNO(),"
         "6)"}}},
      {{}, "rabat", {{"hlp\\rabat", "odb+mag+indeks"}}},
  };
  for (const Case& c : cases) {
    std::string label = c.table;
    for (const char* m : c.markers) label += std::string(" ") + m;
    SCOPED_TRACE(label);
    Tree t;
    for (const char* m : c.markers) spit(t.dir.file(m), "");
    // Both are assigned for every case, also where it keeps the defaults, and before the catalogue
    // is asked anything.
    t.s().vars().assign("J_NAZWA", Value(std::string(c.j_nazwa)));
    t.s().vars().assign("J_RABAT_AS", Value(std::string(c.j_rabat_as)));
    // A table without a layout cannot be created here, so its indexes are asked for with an area
    // that has nothing open.
    rt::table::WorkArea none;
    rt::table::WorkArea* area = &none;
    if (!catalogueFields(t.s(), c.table).empty()) {
      ASSERT_TRUE(createTable(t.s(), c.table));
      area = &t.open(c.table);
    }
    // Starts at a value no case expects, so a call that leaves it unwritten fails even where the
    // answer is 0.
    int raw = -1;
    const auto got = catalogueIndexes(t.s(), c.table, *area, &raw);
    // Both lists are turned into strings so that the comparison is by text; the pairs in the cases
    // hold char pointers.
    std::vector<std::pair<std::string, std::string>> want, have;
    for (const auto& [f, k] : c.indexes) want.emplace_back(f, k);
    for (const auto& e : got) have.emplace_back(e.file, e.key);
    EXPECT_EQ(have, want);
    EXPECT_EQ(raw, c.raw);
  }
}

// Every table of the catalogue is created, filled a little, indexed, and
// its indexes hold exactly the keys of its records; attached again they
// come back in the same order.
TEST(Catalogue, EveryIndexBuildsAndWalksConsistently) {
  // The markers bring in optional indexes, so the longer index lists are built for real and not
  // only compared as text as in IndexKeysInOrder.
  Tree t({"KOD13.TXT", "SUR.TXT", "AS_GRUPA.TXT", "AS_ATEST.TXT", "KELNER.TXT", "FV_ZAL.TXT"});
  (void)rt::io::Fs::real().makeDirs(t.dir.file("hlp"));
  for (const TableEntry& e : catalogueTables()) {
    // A table with an empty layout is never created, so there is nothing to index.
    if (catalogueFields(t.s(), e.name).empty() || e.area == 149) continue;
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(createTable(t.s(), e.name));
    rt::table::WorkArea& a = t.open(e.name);
    for (int i = 0; i < 3; ++i) {
      ASSERT_OK(a.appendBlank());
      const int f = a.fieldIndex(a.field(0).name);
      if (a.field(f).type == Type::kChar) {
        // The records get "C", "B" and "A" in that order. A key that begins with this field
        // therefore has to sort them the other way round from how they were appended, and an index
        // left in natural order would not pass checkOrders. Where the first field is not text the
        // records stay blank.
        ASSERT_OK(a.put(f, Value(std::string(1, static_cast<char>('C' - i)))));
      }
    }
    ASSERT_OK(buildIndexes(t.s(), e.name));
    // Asked again with the table open, because the list depends on the structure the table really
    // has.
    const size_t n = catalogueIndexes(t.s(), e.name, a).size();
    EXPECT_EQ(a.orderCount(), static_cast<int>(n));
    EXPECT_OK(a.checkOrders());
    // Attached while the built indexes are still open on the area. The count must stay n, so
    // attaching replaces the orders instead of adding to them.
    ASSERT_OK(attachIndexes(t.s(), e.name));
    EXPECT_EQ(a.orderCount(), static_cast<int>(n));
    // The condition groups as (no indexes, or dd) ? 0 : 1. Order 0 is the natural order, in which
    // the working table is left.
    EXPECT_EQ(a.order(), n == 0 || e.name == "dd" ? 0 : 1);
    (void)a.close();
  }
}

TEST(Catalogue, AttachStopsAtTheFirstMissingIndex) {
  // With KOD13.TXT the stock table has three indexes, as, as2 and as3, so removing the last leaves
  // two that can still be attached.
  Tree t({"KOD13.TXT"});
  ASSERT_TRUE(createTable(t.s(), "as"));
  t.open("as");
  ASSERT_OK(buildIndexes(t.s(), "as"));
  // Closed first so that neither the table nor its index files are in use when one of them is
  // removed and the table is opened anew.
  ASSERT_OK(t.s().areas().current().close());
  ASSERT_OK(rt::io::Fs::real().remove(t.dir.file("14/03/as3.ntx")));
  rt::table::WorkArea& a = t.open("as");
  rt::Status st = attachIndexes(t.s(), "as");
  EXPECT_EQ(st.code(), rt::Code::kNotFound);
  EXPECT_NE(st.message().find("as3"), std::string::npos) << st.message();
  // The orders attached before the missing file stay attached; the error does not undo them.
  EXPECT_EQ(a.orderCount(), 2);
}

TEST(Catalogue, RebuildTriggers) {
  struct Case {
    std::vector<const char*> markers;
    const char* table;
    // A given structure stands for a table made earlier, usually cut down to the fields the
    // triggers look at.
    const char* structure;  // null: as the catalogue creates it now
    // An empty stock or dowod table is a trigger in itself, so the other cases need a record to
    // show that their result comes from the structure or the markers.
    bool records;
    bool wanted;
  };
  // Most cases differ from a neighbour in one thing. A stock table with KOD13 18 wide is wanted
  // for rebuilding once KOD20.TXT is there; zo without NODB2 is wanted only with NODB2.TXT; fa_nx
  // without WALUTA fields is wanted only with WAL.DBF; the short firma is wanted only with
  // KP_.TXT. A marker that the table already satisfies, as with KOD13.TXT on a freshly created
  // stock table, triggers nothing.
  const Case cases[] = {
      {{}, "as", nullptr, true, false},
      {{}, "as", nullptr, false, true},  // an empty stock table
      {{"KOD13.TXT"}, "as", nullptr, true, false},
      {{"KOD20.TXT"}, "as", "14\\03\\as,MAG,C,1,0,KOD13,C,18,0", true, true},
      {{"DATA_INI.TXT"},
       "as",
       "14\\03\\as,MAG,C,1,0,T_W_O_K,C,8,0,DATA_BO,D,8,0,CENA_ZB,N,16,6",
       true,
       true},
      {{}, "as", "14\\03\\as,MAG,C,1,0,T_W_O_K,C,8,0,DATA_BO,D,8,0,CENA_ZB,N,16,6", true, false},
      {{}, "as", "14\\03\\as,MAG,C,1,0,CENA_PZ,N,16,2,DATA_BO,D,8,0,CENA_ZB,N,16,6", true, true},
      {{}, "zo", nullptr, true, false},
      {{"NODB2.TXT"}, "zo", nullptr, true, false},
      {{"NODB2.TXT"},
       "zo",
       "14\\03\\zo,ODB,C,8,0,KOMU,C,8,0,STOPA,C,8,0,NIP_KRAJ,C,2,0,"
       "NRBO,C,40,0,MIEJSCE,C,60,0,MIEJSCE2,C,60,0,RABAT,N,6,2",
       true,
       true},
      {{},
       "zo",
       "14\\03\\zo,ODB,C,8,0,KOMU,C,8,0,STOPA,C,8,0,NIP_KRAJ,C,2,0,"
       "NRBO,C,40,0,MIEJSCE,C,60,0,MIEJSCE2,C,60,0,RABAT,N,6,2",
       true,
       false},
      {{}, "dowod", nullptr, false, true},
      {{}, "dowod", nullptr, true, false},
      {{"BONY.TXT"}, "dowod", nullptr, true, false},
      {{}, "fa_n", "14\\03\\fa_N,TEZ,N,3,0", true, true},
      {{"WAL.DBF"}, "fa_nx", "14\\03\\fa_nx,TEZ,N,4,0", true, true},
      {{}, "fa_nx", "14\\03\\fa_nx,TEZ,N,4,0", true, false},
      {{},
       "firma",
       "firma,ST,C,30,0,KP_KW,N,8,0,NODB4,C,30,0,BODB,C,54,0,BODB4,C,54,0,"
       "NIP_KRAJ,C,2,0,KRS_NR,C,13,0,KRS_SAD,C,80,0,SMTP,C,30,0,NRBO,C,40,0",
       true,
       false},
      {{"KP_.TXT"},
       "firma",
       "firma,ST,C,30,0,KP_KW,N,8,0,NODB4,C,30,0,BODB,C,54,0,BODB4,C,54,0,"
       "NIP_KRAJ,C,2,0,KRS_NR,C,13,0,KRS_SAD,C,80,0,SMTP,C,30,0,NRBO,C,40,0",
       true,
       true},
      {{"ST99.TXT"}, "firma", nullptr, true, false},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.table) + (c.structure ? std::string(" ") + c.structure : "");
    for (const char* m : c.markers) label += std::string(" ") + m;
    SCOPED_TRACE(label);
    Tree t;
    // Here the markers come after the table, as when an option is switched on for data that
    // already exists.
    if (c.structure) {
      ASSERT_TRUE(TWORZ(t.s(), c.structure));
      for (const char* m : c.markers) spit(t.dir.file(m), "");
    } else {
      // Here they must come first: createTable reads them, and the table has to match them already
      // for the case to expect no rebuild.
      for (const char* m : c.markers) spit(t.dir.file(m), "");
      ASSERT_TRUE(createTable(t.s(), c.table));
    }
    rt::table::WorkArea& a = t.open(c.table);
    if (c.records) {
      // One blank record is enough, since only an empty table counts as a trigger.
      ASSERT_OK(a.appendBlank());
    }
    EXPECT_EQ(rebuildWanted(t.s(), c.table, a), c.wanted);
  }
}

// Puts one record with the given values (by field name) into the area.
void add(rt::table::WorkArea& a, std::initializer_list<std::pair<const char*, Value>> values,
         bool deleted = false) {
  // A failed ASSERT leaves only this helper and not the calling test, which goes on with the
  // failure recorded. Fields that are not named keep their blank values.
  ASSERT_OK(a.appendBlank());
  for (const auto& [f, v] : values) ASSERT_OK(a.put(f, v));
  if (deleted) {
    // Deleting only marks the record; it keeps its place and number, which is what lets the
    // rebuild tests tell a kept deletion from a dropped one.
    ASSERT_OK(a.deleteRecord());
  }
  ASSERT_OK(a.commit());
}

// Every record of a table as "D|RD|NRD|..." lines of the named fields.
std::vector<std::string> rows(const std::string& path, std::vector<const char*> fields) {
  // An area of its own outside the session, so reading does not disturb the selected area. A table
  // held exclusively must be closed before this is called.
  rt::table::WorkArea a;
  // Without this the deleted records could be passed over, and the "*" lines would not appear.
  a.setShowDeleted(true);
  std::vector<std::string> out;
  // A table that cannot be opened looks the same as an empty one, so callers compare with lists
  // that have records.
  if (!a.open(path).ok()) return out;
  // Goes by record number with no index attached, so the lines are in the physical order of the
  // file.
  for (uint32_t r = 1; r <= a.lastRec(); ++r) {
    (void)a.goTo(r);
    std::string line = a.deleted() ? "*" : " ";
    for (const char* f : fields) {
      auto v = a.get(f);
      line += "|";
      if (!v.ok())
        line += "<none>";
      else if (v->isNum())
        line += std::to_string(v->num());
      else if (v->isDate())
        line += v->date().dtos();
      else
        line += v->text();
    }
    out.push_back(line);
  }
  return out;
}

Value txt(const char* t) { return Value(std::string(t)); }

TEST(Catalogue, UpgradeKeepsRecordsAndTheDocumentRulesOnDeletion) {
  Tree t;
  Messages shown{t.s()};
  // Older structures: NETTO with two decimals, no NIP_KRAJ; no CENA_N.
  ASSERT_TRUE(TWORZ(t.s(), "14\\03\\dowod,RD,C,3,0,NRD,C,8,0,DATA,D,8,0,NETTO,N,18,2,KOMU,C,8,0"));
  ASSERT_TRUE(TWORZ(t.s(), "14\\03\\dow,RD,C,3,0,NRD,C,8,0,LP,C,3,0,ILOSC,N,15,3,PKWIU,C,10,0"));
  {
    rt::table::WorkArea& h = t.open("dowod");
    add(h, {{"RD", txt("FV ")}, {"NRD", txt("       1")}, {"NETTO", Value(12.5)}});
    // The deleted document must come through the rebuild still deleted and still second.
    add(h, {{"RD", txt("FV ")}, {"NRD", txt("       2")}, {"NETTO", Value(7.0)}}, true);
    add(h, {{"RD", txt("PZ ")}, {"NRD", txt("       3")}, {"DATA", Value(t.s().today())}});
    ASSERT_TRUE(rebuildWanted(t.s(), "dowod", h));
    ASSERT_OK(upgradeTable(t.s(), "dowod"));
    // h was taken before the rebuild, so these checks show that the same area now holds the new
    // table, opened in the same way.
    EXPECT_TRUE(h.used());
    EXPECT_TRUE(h.exclusive());
    EXPECT_EQ(h.alias(), "DOWOD");
    EXPECT_EQ(t.s().areas().selected(), 6);
    // The rebuild has to clear its own trigger; otherwise the table would be rebuilt each time it
    // is checked.
    EXPECT_FALSE(rebuildWanted(t.s(), "dowod", h));
  }
  {
    rt::table::WorkArea& l = t.open("dow");
    add(l,
        {{"RD", txt("FV ")}, {"NRD", txt("       1")}, {"LP", txt("  1")}, {"ILOSC", Value(2.5)}});
    // In dow a deleted line is dropped, so only the two lines around it may remain.
    add(l, {{"RD", txt("FV ")}, {"NRD", txt("       2")}, {"LP", txt("  1")}}, true);
    add(l,
        {{"RD", txt("FV ")}, {"NRD", txt("       1")}, {"LP", txt("  2")}, {"ILOSC", Value(1.0)}});
    ASSERT_OK(upgradeTable(t.s(), "dow"));
  }
  // Both tables are still held exclusively, and rows and fields open the files again by
  // themselves.
  t.s().areas().closeAll();
  // The empty date prints as eight blanks and the added NIP_KRAJ as two, so a field that is new in
  // the table is seen to be there and blank.
  EXPECT_EQ(rows(t.dir.file("14/03/dowod.dbf"), {"RD", "NRD", "NETTO", "DATA", "NIP_KRAJ"}),
            (std::vector<std::string>{" |FV |       1|12.500000|        |  ",
                                      "*|FV |       2|7.000000|        |  ",
                                      " |PZ |       3|0.000000|20140317|  "}));
  // The result must equal the layout of a table created new, with nothing left of the old
  // structure.
  EXPECT_EQ(t.fields("14\\03\\dowod"),
            rt::table::parseStructure("x," + catalogueFields(t.s(), "dowod"))->fields);
  EXPECT_EQ(rows(t.dir.file("14/03/dow.dbf"), {"RD", "NRD", "LP", "ILOSC", "CENA_N"}),
            (std::vector<std::string>{" |FV |       1|  1|2.500000|0.000000",
                                      " |FV |       1|  2|1.000000|0.000000"}));
  // Nothing of the work is left behind.
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("xxx.dbf")));
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("14/03/dow$.dbf")));
  // A successful rebuild shows nothing to the user.
  EXPECT_TRUE(shown.shown.empty());
  // The recreated headers are logged like any creation of them, naming
  // the function that asked for the rebuild rather than the rebuild itself.
  EXPECT_NE(testing::slurp(t.dir.file("dowod.log")).find("plik: 14\\03\\dowod, TestBody("),
            std::string::npos);
}

TEST(Catalogue, UpgradeFillsAddedFieldsAndMergesTheSecondTableOnce) {
  // The marker puts DATA_INI into the layout; neither of the two old tables has it, so the rebuild
  // must fill it for the records of both.
  Tree t({"DATA_INI.TXT"});
  ASSERT_TRUE(TWORZ(t.s(), "14\\03\\as,MAG,C,1,0,INDEKS,C,8,0,ILOSC,N,19,3"));
  ASSERT_TRUE(TWORZ(t.s(), "14\\03\\as_2,MAG,C,1,0,INDEKS,C,8,0,ILOSC,N,19,3"));
  {
    // The block ends the life of this area before the upgrade needs the file, which is held
    // exclusively here.
    rt::table::WorkArea second;
    ASSERT_OK(second.open(t.dir.file("14/03/as_2.dbf"), "AS_2", rt::table::Share::kExclusive));
    add(second, {{"MAG", txt("2")}, {"INDEKS", txt("B")}, {"ILOSC", Value(3.0)}});
  }
  // The second table is merged only with this start argument.
  t.s().vars().set(shell::WWW, txt("3"));
  // The second pass adds no record of its own. As the first one renamed as_2 to as_2.db_, it must
  // find nothing to merge, and the record "B" must not appear twice.
  for (int run = 0; run < 2; ++run) {
    rt::table::WorkArea& a = t.open("as");
    if (run == 0) add(a, {{"MAG", txt("1")}, {"INDEKS", txt("A")}, {"ILOSC", Value(1.5)}});
    ASSERT_OK(upgradeTable(t.s(), "as"));
    (void)a.close();
  }
  EXPECT_EQ(rows(t.dir.file("14/03/as.dbf"), {"MAG", "INDEKS", "ILOSC", "DATA_INI"}),
            (std::vector<std::string>{" |1|A       |1.500000|20140317",
                                      " |2|B       |3.000000|20140317"}));
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("14/03/as_2.dbf")));
  EXPECT_TRUE(rt::io::Fs::real().exists(t.dir.file("14/03/as_2.db_")));
}

TEST(Catalogue, AFailedUpgradeLeavesTheOldTable) {
  Messages shown;
  // The number of writes into the new table that succeed before the failure: 0 stops at the very
  // first, while 3 and 40 let the work get further.
  for (int fail_after : {0, 3, 40}) {
    SCOPED_TRACE(fail_after);
    // Declared before the tree so that it outlives the station that uses it. With no on_write set
    // it lets the preparation through.
    rt::io::FaultFs faults(rt::io::Fs::real());
    Tree t({}, &faults);
    shown.watch(t.s());
    ASSERT_TRUE(TWORZ(t.s(), "14\\03\\zo,ODB,C,8,0,NODB,C,50,0,OBWN,N,15,2"));
    rt::table::WorkArea& a = t.open("zo");
    for (int i = 0; i < 20; ++i)
      add(a, {{"ODB", Value(std::to_string(i))}, {"OBWN", Value(i * 1.25)}});
    ASSERT_OK(a.close());
    // Taken while the table is closed, as the state the failed rebuild must leave behind.
    const auto before = rows(t.dir.file("14/03/zo.dbf"), {"ODB", "NODB", "OBWN"});
    ASSERT_EQ(before.size(), 20u);
    // This opens the table in the same fixed area, so the reference a is good again.
    t.open("zo");
    // Writes into the new table fail from a point on; the rename would too.
    int seen = 0;
    // Writes to other files pass, and writes to zo.dbf itself always fail. Writes to zo$ are
    // counted: with fail_after 3, seen goes through 0, 1 and 2 and the fourth write is refused.
    faults.on_write = [&](const std::string& path, int) {
      if (path.find("zo$") == std::string::npos && path.find("/14/03/zo.dbf") == std::string::npos)
        return rt::Status::Ok();
      if (path.find("zo$") != std::string::npos && seen++ < fail_after) return rt::Status::Ok();
      return rt::Status::Io("disk full (test)");
    };
    // The collector is shared by all three rounds, so it is emptied to count the messages of this
    // one alone.
    shown.shown.clear();
    rt::Status st = upgradeTable(t.s(), "zo");
    EXPECT_FALSE(st.ok());
    // Lifted before the table is closed and read back, so that the checks themselves meet no
    // failing writes.
    faults.on_write = nullptr;
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_TRUE(shown.shown[0].starts_with("Nie przebudowano 14\\03\\zo - zostaje jak byl"))
        << shown.shown[0];
    EXPECT_TRUE(a.used());
    // Three fields means the area holds the old structure again and not the longer catalogue one.
    EXPECT_EQ(a.fieldCount(), 3);
    (void)a.close();
    EXPECT_EQ(rows(t.dir.file("14/03/zo.dbf"), {"ODB", "NODB", "OBWN"}), before);
    // The unfinished new table must be removed too.
    EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("14/03/zo$.dbf")));
  }
}

TEST(Catalogue, AppendFrom) {
  Tree t;
  Messages shown{t.s()};
  ASSERT_TRUE(TWORZ(t.s(), "14\\03\\old,INDEKS,C,8,0,NAZWA,C,20,0,ZBYT,C,2,0"));
  {
    rt::table::WorkArea o;
    ASSERT_OK(o.open(t.dir.file("14/03/old.dbf"), "OLD", rt::table::Share::kExclusive));
    add(o, {{"INDEKS", txt("A1")}, {"NAZWA", txt("Mleko")}, {"ZBYT", txt("xx")}});
  }
  ASSERT_TRUE(createTable(t.s(), "as"));
  rt::table::WorkArea& a = t.open("as");
  // The missing source is tried first; the single record counted below then also shows that this
  // call appended nothing.
  EXPECT_FALSE(APPEND_FROM(t.s(), "14\\03\\brak"));
  EXPECT_EQ(shown.shown, (std::vector<std::string>{"! Brak pliku 14\\03\\brak.dbf",
                                                   "! Brak pliku 14\\03\\brak.dbf"}));
  EXPECT_TRUE(APPEND_FROM(t.s(), "14\\03\\old"));
  EXPECT_EQ(a.lastRec(), 1u);
  // The test does not rely on where the append leaves the record pointer.
  ASSERT_OK(a.goTop());
  // The source field is 20 wide and the stock table's 30, so the five letters are padded with 25
  // blanks to the width of the target.
  EXPECT_EQ(a.get("NAZWA")->text(), "Mleko" + std::string(25, ' '));
}

}  // namespace
}  // namespace store
