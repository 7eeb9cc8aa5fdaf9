/*
 * Checks table files from both sides: values go in and come out through the table interface, and
 * the raw bytes on disk are compared or deliberately changed in between. The fixture creates an
 * empty table in its own directory and hands out the path; the small helpers open it, put and get
 * fields by name, and turn a failed status into a test failure. Field access works on the current
 * record, so an append or a read comes first. Where a test rewrites a file's bytes, it drops the
 * open handle beforehand and opens the table anew. Failing writes are staged with a file system
 * wrapper that is passed to open.
 */
#include "rt/table/dbf.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "rt/table/table_testing.h"
#include "rt/text/codepage.h"

namespace rt::table {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// A failed open is recorded with its message and gives a null pointer. Exclusive is the default
// because pack and zap are refused on a shared table.
std::unique_ptr<DbfFile> openOk(const std::string& path, Share share = Share::kExclusive) {
  auto t = DbfFile::open(io::Fs::real(), path, {share});
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t.ok() ? std::move(t.value()) : nullptr;
}

// Field names are looked up without regard to case. A failed get is recorded and gives a default
// Value, so the comparison in the caller still runs.
Value getOk(DbfFile& t, const char* name) {
  int i = t.fieldIndex(name);
  EXPECT_GE(i, 0) << name;
  auto v = t.get(i);
  EXPECT_TRUE(v.ok()) << v.status().message();
  return v.ok() ? v.value() : Value();
}

// Changes the current record only. In an exclusive table the bytes may reach the file later, on a
// flush, a move to another record or a close.
void putOk(DbfFile& t, const char* name, const Value& v) {
  Status s = t.put(t.fieldIndex(name), v);
  EXPECT_TRUE(s.ok()) << name << ": " << s.message();
}

TEST(DbfStructure, ParsesTextAndRefusesBadFields) {
  struct Case {
    const char* text;
    Code code;
    const char* message;  // part of the error, or the structure text back
  };
  // The second case shows the normal form: blanks trimmed, names and types upper-cased, names
  // padded to 10, numbers to 3 columns, a trailing comma accepted. Among the refusals, N 5,4 fails
  // because the point and 4 decimals already take all 5 columns and leave none for a digit.
  const Case cases[] = {
      {"wal,WALUTA    ,C,  3,  0,DATA      ,D,  8,  0,KURS      ,N, 12,  6", Code::kOk,
       "wal,WALUTA    ,C,  3,  0,DATA      ,D,  8,  0,KURS      ,N, 12,  6"},
      {" x , a,c,1,0, b ,n,5,2,", Code::kOk, "x,A         ,C,  1,  0,B         ,N,  5,  2"},
      {"m,TXT,M,10,0,OK,L,1,0,W,C,300,0", Code::kOk,
       "m,TXT       ,M, 10,  0,OK        ,L,  1,  0,W         ,C,300,  0"},
      {"t,A,X,1,0", Code::kInvalid, "bad type"},
      {"t,A,C,0,0", Code::kInvalid, "width out of range"},
      {"t,A,C,65536,0", Code::kInvalid, "width out of range"},
      {"t,A,N,21,0", Code::kInvalid, "width out of range"},
      {"t,A,N,5,4", Code::kInvalid, "decimals"},
      {"t,A,D,6,0", Code::kInvalid, "width out of range"},
      {"t,ABCDEFGHIJK,C,1,0", Code::kInvalid, "longer than 10"},
      {"t,A,C,1,0,a,N,2,0", Code::kInvalid, "duplicate field name: A"},
      {"t,1A,C,1,0", Code::kInvalid, "bad field name"},
      {"t,A,C,1", Code::kInvalid, "name, type, width and decimals"},
      {"t,A,C,x,0", Code::kInvalid, "not a number"},
      {"t", Code::kInvalid, "at least one field"},
      {",A,C,1,0", Code::kInvalid, "without a table name"},
  };
  for (const Case& c : cases) {
    auto s = parseStructure(c.text);
    if (c.code == Code::kOk) {
      ASSERT_TRUE(s.ok()) << c.text << ": " << s.status().message();
      // The first case expects its own text back, so parsing and writing a structure must be exact
      // inverses for text already in normal form.
      EXPECT_EQ(structureText(s->name, s->fields), c.message) << c.text;
    } else {
      ASSERT_FALSE(s.ok()) << c.text;
      EXPECT_EQ(s.status().code(), c.code) << c.text;
      // Just a fragment is searched for, so the rest of the message can change without breaking
      // the test.
      EXPECT_NE(s.status().message().find(c.message), std::string::npos)
          << c.text << " -> " << s.status().message();
    }
  }
}

// The framework builds a new fixture object for each test, so tables with the same name in
// different tests do not meet.
class DbfTest : public ::testing::Test {
 protected:
  // The first item of the structure text becomes the file name: "h,KOD,..." gives h.dbf, with
  // h.dbt beside it if there is a memo field. EXPECT is used because the ASSERT macros cannot
  // return from a function that has a result.
  std::string make(const std::string& structure) {
    auto st = parseStructure(structure);
    EXPECT_TRUE(st.ok()) << st.status().message();
    std::string path = dir_.file(st->name + ".dbf");
    Status s = DbfFile::create(io::Fs::real(), path, st->fields);
    EXPECT_TRUE(s.ok()) << s.message();
    return path;
  }
  TempDir dir_;
};

TEST_F(DbfTest, EveryTypeRoundTripsThroughTheFile) {
  std::string path = make(
      "all,NAZWA,C,20,0,DLUGI,C,300,0,ILOSC,N,12,3,SZT,N,5,0,DATA,D,8,0,PUSTA,D,8,0,"
      "TAK,L,1,0,NIE,L,1,0,OPIS,M,10,0");
  const std::string polish = fromUtf8("Zażółć gęślą jaźń ĄĘŁŃÓŚŹŻ");
  // 295 + 6 letters make 301 bytes, so a field of 300 keeps "konie" and loses the final "c" along
  // with "cut off". The width also exceeds 255 and needs two bytes in the field descriptor.
  const std::string wide = std::string(295, 'w') + "koniec" + "cut off";
  // More than 700 bytes do not fit one 512-byte memo block, so this text has to be written and
  // read across a block border.
  const std::string memo = std::string(700, 'm') + fromUtf8("ąę");
  {
    auto t = openOk(path);
    ASSERT_TRUE(t->appendBlank().ok());
    putOk(*t, "nazwa", Value(polish));
    putOk(*t, "DLUGI", Value(wide));
    putOk(*t, "ILOSC", Value(-1234.5678));
    putOk(*t, "SZT", Value(-7));
    putOk(*t, "DATA", Value(Date::fromYmd(2024, 2, 29)));
    putOk(*t, "TAK", Value(true));
    putOk(*t, "NIE", Value(false));
    putOk(*t, "OPIS", Value::memo(memo));
    ASSERT_TRUE(t->appendBlank().ok());  // a second record left blank
    ASSERT_TRUE(t->close().ok());
  }
  auto t = openOk(path, Share::kShared);
  ASSERT_EQ(t->recCount(), 2u);
  ASSERT_TRUE(t->read(1).ok());
  // The text has 26 characters for a field of 20, so put has to cut it, and padRight must cut the
  // expected text in the same way.
  EXPECT_EQ(getOk(*t, "NAZWA").text(), padRight(polish, 20));
  EXPECT_EQ(getOk(*t, "DLUGI").text(), wide.substr(0, 300));
  EXPECT_DOUBLE_EQ(getOk(*t, "ILOSC").num(), -1234.568);
  // Rounding to 3 decimals gives -1234.568, which is 9 characters, set to the right of a 12-column
  // field behind 3 spaces.
  EXPECT_EQ(t->raw(t->fieldIndex("ILOSC")), "   -1234.568");
  EXPECT_EQ(getOk(*t, "SZT").num(), -7);
  EXPECT_EQ(getOk(*t, "DATA").date(), Date::fromYmd(2024, 2, 29));
  EXPECT_TRUE(getOk(*t, "PUSTA").date().empty());
  EXPECT_TRUE(getOk(*t, "TAK").logic());
  EXPECT_FALSE(getOk(*t, "NIE").logic());
  Value m = getOk(*t, "OPIS");
  EXPECT_EQ(m.type(), Type::kMemo);
  EXPECT_EQ(m.text(), memo);
  ASSERT_TRUE(t->read(2).ok());
  EXPECT_EQ(getOk(*t, "NAZWA").text(), std::string(20, ' '));
  EXPECT_EQ(getOk(*t, "ILOSC").num(), 0);
  EXPECT_TRUE(getOk(*t, "DATA").date().empty());
  EXPECT_FALSE(getOk(*t, "TAK").logic());
  EXPECT_EQ(getOk(*t, "OPIS").text(), "");
  // An unused memo field holds ten spaces, not a zero. That is how it reads as empty text without
  // any access to a memo block.
  EXPECT_EQ(t->raw(t->fieldIndex("OPIS")), std::string(10, ' '));
}

TEST_F(DbfTest, NumbersAreRoundedToTheirDecimalsAndNeverStarred) {
  std::string path = make("n,A,N,7,2,B,N,3,0,C,N,1,0");
  auto t = openOk(path);
  ASSERT_TRUE(t->appendBlank().ok());
  struct Case {
    const char* field;
    double value;
    const char* stored;  // nullptr: refused as overflow
  };
  // The sign and the point count towards the width, and the check applies after rounding. -999.99
  // fills 7 columns exactly while -1000.00 needs 8; in B, 999.5 becomes 1000 and -99.5 becomes
  // -100, four characters for three columns.
  const Case cases[] = {
      {"A", 1.005, "   1.00"},  // 1.005 is held as 1.00499…: the binary value rounds down
      {"A", 1.125, "   1.13"},  // an exact half goes away from zero
      {"A", -1.125, "  -1.13"},
      {"A", -0.5, "  -0.50"},
      {"A", -0.001, "   0.00"},  // no negative zero
      {"A", 9999.994, "9999.99"},
      {"A", 9999.995, nullptr},  // rounds to 10000.00, one too wide
      {"A", -999.99, "-999.99"},
      {"A", -1000, nullptr},
      {"B", 999, "999"},
      {"B", 999.5, nullptr},
      {"B", -99, "-99"},
      {"B", -99.5, nullptr},
      {"C", 9, "9"},
      {"C", -1, nullptr},
      {"A", 1e300, nullptr},
  };
  for (const Case& c : cases) {
    int i = t->fieldIndex(c.field);
    // Copied before the put, so the comparison does not depend on the record buffer. For 9999.995
    // it holds "9999.99" from the case before, which must survive the refusal.
    std::string before(t->raw(i));
    Status s = t->put(i, Value(c.value));
    if (c.stored) {
      ASSERT_TRUE(s.ok()) << c.field << " " << c.value << ": " << s.message();
      EXPECT_EQ(t->raw(i), c.stored) << c.value;
    } else {
      ASSERT_EQ(s.code(), Code::kOverflow) << c.field << " " << c.value;
      EXPECT_NE(s.message().find(std::string("field ") + c.field), std::string::npos)
          << s.message();
      EXPECT_EQ(t->raw(i), before) << "a refused value leaves the field as it was";
    }
  }
  // Text is refused for a numeric field even when it consists of digits; nothing is converted on
  // the way in.
  Status s = t->put(t->fieldIndex("A"), Value("12"));
  EXPECT_EQ(s.code(), Code::kInvalid);
  EXPECT_NE(s.message().find("type mismatch"), std::string::npos);
}

// Bytes written by other programs (or damaged) are read as the classic
// runtimes read them.
TEST_F(DbfTest, ReadsForeignFieldBytes) {
  std::string path = make("r,N,N,8,2,D,D,8,0,L,L,1,0");
  {
    auto t = openOk(path);
    ASSERT_TRUE(t->appendBlank().ok());
  }
  struct Case {
    const char* n;
    const char* d;
    char l;
    double num;
    Date date;
    bool logic;
  };
  // A number with a stray character counts as 0 as a whole: "  12a.00" does not give 12. Dates
  // that are impossible, incomplete or not digits come back empty, and T, t, Y and y are the
  // letters here that read as true.
  const Case cases[] = {
      {"   12.50", "20240131", 'T', 12.5, Date::fromYmd(2024, 1, 31), true},
      {"********", "        ", 'F', 0, Date(), false},
      {"  12a.00", "20241341", 'y', 0, Date(), true},
      {"-0000.50", "2024013 ", 'n', -0.5, Date(), false},
      {"    -.50", "00000000", '?', -0.5, Date(), false},
      {"        ", "abcdefgh", ' ', 0, Date(), false},
      {"1.2.3   ", "19991231", 't', 0, Date::fromYmd(1999, 12, 31), true},
      {"   +7   ", "20000229", 'Y', 7, Date::fromYmd(2000, 2, 29), true},
  };
  for (const Case& c : cases) {
    std::string bytes = slurp(path);
    auto t0 = openOk(path);
    size_t rec = static_cast<size_t>(t0->headerLen());
    // The handle was needed just for the header length. It is released before the file is
    // rewritten and opened exclusively again.
    t0.reset();
    // A record starts with its one-byte deletion flag, so N begins at offset 1, D at 1 + 8 = 9 and
    // L at 9 + 8 = 17. Each case overwrites all three fields, so nothing carries over from the
    // case before.
    bytes.replace(rec + 1, 8, c.n);
    bytes.replace(rec + 9, 8, c.d);
    bytes[rec + 17] = c.l;
    spit(path, bytes);
    auto t = openOk(path);
    ASSERT_TRUE(t->read(1).ok());
    EXPECT_DOUBLE_EQ(getOk(*t, "N").num(), c.num) << c.n;
    EXPECT_EQ(getOk(*t, "D").date(), c.date) << c.d;
    EXPECT_EQ(getOk(*t, "L").logic(), c.logic) << c.l;
  }
}

TEST_F(DbfTest, HeaderAndLengthFollowTheFormat) {
  std::string path = make("h,KOD,C,300,0,CENA,N,10,2,OPIS,M,10,0");
  std::string b = slurp(path);
  // 32 bytes of file header, 3 descriptors of 32 bytes each, then the bytes 0x0D and 0x00: 130 in
  // all. An empty table adds just the end mark 0x1A.
  const size_t hl = 32 * 3 + 34;
  ASSERT_EQ(b.size(), hl + 1);
  EXPECT_EQ(uint8_t(b[0]), 0x83);
  EXPECT_EQ(uint8_t(b[8]) | uint8_t(b[9]) << 8, hl);
  EXPECT_EQ(uint8_t(b[10]) | uint8_t(b[11]) << 8, 1 + 300 + 10 + 10);
  EXPECT_EQ(uint8_t(b[29]), 0x64);
  EXPECT_EQ(b.substr(32, 11), std::string("KOD\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  // A character width above 255 continues in the byte that holds the decimals of other types: 300
  // is 0x012C, so 0x2C goes here and 0x01 in the next byte. CENA below uses the same pair as width
  // 10 and 2 decimals.
  EXPECT_EQ(uint8_t(b[32 + 16]), 300 & 0xFF);
  EXPECT_EQ(uint8_t(b[32 + 17]), 300 >> 8);
  EXPECT_EQ(uint8_t(b[64 + 16]), 10);
  EXPECT_EQ(uint8_t(b[64 + 17]), 2);
  EXPECT_EQ(b[hl - 2], 0x0D);
  EXPECT_EQ(b[hl - 1], 0x00);
  EXPECT_EQ(b[hl], 0x1A);
  std::string dbt = slurp(dir_.file("h.dbt"));
  ASSERT_EQ(dbt.size(), 512u);
  // The first bytes of the memo file hold the next free block. Block 0 is the header itself, so a
  // new file starts at 1.
  EXPECT_EQ(dbt[0], 1);
  for (Share share : {Share::kShared, Share::kExclusive}) {
    auto t = openOk(path, share);
    // The exclusive round continues the file of the shared round, so it starts from 3 records and
    // ends with 6.
    uint32_t before = t->recCount();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t->appendBlank().ok());
      putOk(*t, "CENA", Value(i + 0.25));
      ASSERT_TRUE(t->flush().ok());
      b = slurp(path);
      uint32_t n = before + i + 1;
      // The end mark must move along with the data and not pile up: after the fourth record the
      // file has 130 + 4 * 321 + 1 = 1415 bytes.
      EXPECT_EQ(b.size(), hl + n * 321 + 1);
      EXPECT_EQ(b.back(), 0x1A);
      EXPECT_EQ(uint32_t(uint8_t(b[4]) | uint8_t(b[5]) << 8), n);
    }
  }
}

TEST_F(DbfTest, ReadsHeaderVariantsOfOtherWriters) {
  std::string path = make("v,A,C,2,0");
  {
    auto t = openOk(path);
    for (const char* s : {"x1", "x2"}) {
      ASSERT_TRUE(t->appendBlank().ok());
      putOk(*t, "A", Value(s));
    }
  }
  const std::string good = slurp(path);
  // dBASE III+ leaves out the 0x00 after the terminator (32n + 33).
  std::string v = good;
  // With one field the terminator 0x0D is byte 64 and the 0x00 is byte 65. Without it the records
  // start at 65, which the header length must say too, or each record would be read one byte off.
  v.erase(65, 1);
  v[8] = 65;
  spit(path, v);
  auto t = openOk(path);
  ASSERT_EQ(t->recCount(), 2u);
  ASSERT_TRUE(t->read(2).ok());
  EXPECT_EQ(getOk(*t, "A").text(), "x2");
  t.reset();
  // A record past the header's count (its writer died before the header)
  // and no end mark: both records count, in either mode.
  v = good;
  // The header now claims one record while the file holds the bytes of two, so the count has to be
  // worked out from the file length.
  v[4] = 1;
  v.pop_back();
  spit(path, v);
  for (Share share : {Share::kShared, Share::kExclusive}) {
    t = openOk(path, share);
    EXPECT_EQ(t->recCount(), 2u);
    t.reset();
  }
  // Lower-case names, 'F' numbers and version 0x8B are read too.
  v = good;
  v[0] = static_cast<char>(0x8B);
  v[32] = 'a';
  spit(path, v);
  t = openOk(path);
  EXPECT_EQ(t->fieldIndex("A"), 0);
  // The name is upper-cased when the header is read, not just matched loosely on lookup.
  EXPECT_EQ(t->fields()[0].name, "A");
}

TEST_F(DbfTest, DamagedTablesAreReportedNotRead) {
  std::string path = make("d,A,C,4,0,B,N,5,1,M,M,10,0");
  {
    auto t = openOk(path);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t->appendBlank().ok());
      putOk(*t, "A", Value("abcd"));
      putOk(*t, "M", Value::memo("memo " + std::to_string(i)));
    }
  }
  const std::string good = slurp(path);
  // The header takes 130 bytes and a record 20: the deletion flag, then 4, 5 and 10 bytes of
  // fields.
  const size_t hl = 32 * 3 + 34, rl = 1 + 4 + 5 + 10;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    Code code;
  };
  // The offsets follow from this layout. Byte 11 of a descriptor is the type and byte 16 the
  // width, so 64 + 11 is the type of B. Turning M into a date fails because its width stays 10.
  // The memo pointer starts 1 + 4 + 5 = 10 bytes into a record, and block 9999 would lie some 5 MB
  // into a memo file of a few blocks.
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, Code::kCorrupt},
      {"cut in the header", [](std::string& b) { b.resize(20); }, Code::kCorrupt},
      {"cut in the descriptors", [](std::string& b) { b.resize(80); }, Code::kCorrupt},
      {"cut in the last record", [&](std::string& b) { b.resize(hl + 2 * rl + 5); },
       Code::kCorrupt},
      {"version byte", [](std::string& b) { b[0] = 0x55; }, Code::kCorrupt},
      {"FoxPro table", [](std::string& b) { b[0] = 0x30; }, Code::kUnsupported},
      {"header length small",
       [](std::string& b) {
         b[8] = 40;
         b[9] = 0;
       },
       Code::kCorrupt},
      {"header length past the end", [](std::string& b) { b[9] = 0x70; }, Code::kCorrupt},
      {"record length", [](std::string& b) { b[10] = 21; }, Code::kCorrupt},
      {"count past the data", [](std::string& b) { b[4] = 9; }, Code::kCorrupt},
      {"field type", [](std::string& b) { b[64 + 11] = '#'; }, Code::kCorrupt},
      {"unknown field type", [](std::string& b) { b[64 + 11] = 'B'; }, Code::kUnsupported},
      {"field width", [](std::string& b) { b[64 + 16] = 0; }, Code::kCorrupt},
      {"date width", [](std::string& b) { b[96 + 11] = 'D'; }, Code::kCorrupt},
      {"no terminator", [&](std::string& b) { b[hl - 2] = 'X'; }, Code::kCorrupt},
      {"field without name", [](std::string& b) { b[32] = 0; }, Code::kCorrupt},
      {"memo pointer letters", [&](std::string& b) { b[hl + 1 + 4 + 5 + 3] = 'x'; },
       Code::kCorrupt},
      {"memo pointer past the end",
       [&](std::string& b) { b.replace(hl + 1 + 9, 10, "      9999"); }, Code::kCorrupt},
  };
  for (const Case& c : cases) {
    std::string b = good;
    c.damage(b);
    spit(path, b);
    // Keeps the first error from open, read or get. Damage to the header can stop the open, while
    // a bad memo pointer may not show until that field is fetched, so every field of every record
    // is visited.
    Status st;
    auto t = DbfFile::open(io::Fs::real(), path, {Share::kShared});
    if (!t.ok()) {
      st = t.status();
    } else {
      for (uint32_t r = 1; r <= (*t)->recCount() && st.ok(); ++r) {
        st = (*t)->read(r);
        for (int f = 0; st.ok() && f < (*t)->fieldCount(); ++f) {
          auto v = (*t)->get(f);
          if (!v.ok()) st = v.status();
        }
      }
    }
    EXPECT_EQ(st.code(), c.code) << c.what << ": " << st.message();
    if (!st.ok()) {
      // "d.db" is the common start of d.dbf and d.dbt, so the message may name either file.
      EXPECT_NE(st.message().find(dir_.file("d.db")), std::string::npos) << c.what;
    }
  }
  // The undamaged bytes must open again. This shows that the errors above came from the damage,
  // and it leaves a good table for the memo cases.
  spit(path, good);
  EXPECT_TRUE(DbfFile::open(io::Fs::real(), path, {}).ok());
  std::string dbt = slurp(dir_.file("d.dbt"));
  struct MemoCase {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // The first record points to block 1, at byte 512. A file of 512 bytes ends just there, a file
  // of 1024 bytes full of x has the block but no end mark, and 2 bytes are too few for the
  // next-free number.
  const MemoCase memo_cases[] = {
      {"memo file cut to its header", [](std::string& m) { m.resize(512); }},
      {"memo without end mark",
       [](std::string& m) {
         m.resize(1024);
         std::fill(m.begin() + 512, m.end(), 'x');
       }},
      {"memo header cut", [](std::string& m) { m.resize(2); }},
  };
  for (const MemoCase& c : memo_cases) {
    std::string m = dbt;
    c.damage(m);
    spit(dir_.file("d.dbt"), m);
    Status st;
    auto t = DbfFile::open(io::Fs::real(), path, {});
    if (!t.ok()) {
      st = t.status();
    } else {
      st = (*t)->read(1);
      if (st.ok()) st = (*t)->get(2).status();
    }
    EXPECT_EQ(st.code(), Code::kCorrupt) << c.what << ": " << st.message();
  }
}

TEST_F(DbfTest, MemoTextIsRewrittenInPlaceWhenItFits) {
  std::string path = make("m,A,M,10,0,B,M,10,0");
  auto t = openOk(path);
  ASSERT_TRUE(t->appendBlank().ok());
  // Reads the block number from the stored pointer text; a blank field gives 0.
  auto block = [&](int f) { return DbtFile::parseBlockField(t->raw(f)).value(); };
  struct Step {
    int field;
    size_t len;      // text of this many bytes
    uint32_t block;  // where it must land
    uint32_t next;   // next free block afterwards
  };
  // A text takes its length plus 2 end marks, rounded up to blocks of 512: 510 needs one block,
  // 511 needs two. After the empty text the pointer is blank, so the two blocks at 3 are forgotten
  // and the last text goes to block 7.
  const Step steps[] = {
      {0, 100, 1, 2},   // first text at block 1
      {1, 510, 2, 3},   // 510 + 2 end marks fill one block exactly
      {0, 300, 1, 3},   // fits block 1: in place
      {0, 511, 3, 5},   // needs two blocks: to the end
      {1, 600, 5, 7},   // grows past its block: to the end
      {0, 1000, 3, 7},  // fits the two blocks at 3
      {0, 0, 0, 7},     // empty: no block
      {0, 5, 7, 8},
  };
  for (const Step& s : steps) {
    std::string text(s.len, static_cast<char>('a' + s.field));
    putOk(*t, s.field ? "B" : "A", Value::memo(text));
    EXPECT_EQ(block(s.field), s.block) << s.len;
    // Memo text reaches its file during the put itself, before the record that points to it is
    // flushed.
    std::string dbt = slurp(dir_.file("m.dbt"));
    EXPECT_EQ(uint32_t(uint8_t(dbt[0]) | uint8_t(dbt[1]) << 8), s.next) << s.len;
    EXPECT_EQ(getOk(*t, s.field ? "B" : "A").text(), text);
  }
  // 0x1A marks the end of a memo, so a text containing it would be cut when read back. The literal
  // is split because "b" is a hex digit and would otherwise become part of the escape.
  EXPECT_EQ(t->put(0, Value::memo(std::string("a\x1a"
                                              "b")))
                .code(),
            Code::kInvalid);
}

TEST_F(DbfTest, DeletePackAndZap) {
  std::string path = make("p,A,N,3,0,M,M,10,0");
  auto t = openOk(path);
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(t->appendBlank().ok());
    putOk(*t, "A", Value(i));
    putOk(*t, "M", Value::memo("m" + std::to_string(i)));
    if (i % 2 == 0) t->setDeleted(true);
  }
  // Moving away from record 6 must first save its deletion mark, or pack would keep it.
  ASSERT_TRUE(t->read(4).ok());
  EXPECT_TRUE(t->deleted());
  // The recall is still unsaved when pack runs, so pack has to take the changed current record
  // into account: 4 stays and only 2 and 6 go.
  t->setDeleted(false);  // recall
  ASSERT_TRUE(t->pack().ok());
  ASSERT_EQ(t->recCount(), 4u);
  std::vector<int> left;
  for (uint32_t r = 1; r <= 4; ++r) {
    ASSERT_TRUE(t->read(r).ok());
    left.push_back(static_cast<int>(getOk(*t, "A").num()));
    // Records move up, so each one's memo pointer must still lead to its own text; record 2 now
    // holds 3 and "m3".
    EXPECT_EQ(getOk(*t, "M").text(), "m" + std::to_string(left.back()));
  }
  EXPECT_EQ(left, (std::vector<int>{1, 3, 4, 5}));
  // A record has 1 + 3 + 10 = 14 bytes, so four of them with the 98-byte header and the end mark
  // make 155.
  EXPECT_EQ(slurp(path).size(), size_t(32 * 2 + 34 + 4 * 14 + 1));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  ASSERT_TRUE(t->appendBlank().ok());  // the packed file is the open one
  ASSERT_TRUE(t->close().ok());
  t = openOk(path);
  EXPECT_EQ(t->recCount(), 5u);
  ASSERT_TRUE(t->zap().ok());
  EXPECT_EQ(t->recCount(), 0u);
  ASSERT_TRUE(t->close().ok());
  EXPECT_EQ(slurp(path).size(), size_t(32 * 2 + 34 + 1));
  // Zap empties the memo file as well, down to its header block.
  EXPECT_EQ(slurp(dir_.file("p.dbt")).size(), 512u);
  t = openOk(path, Share::kShared);
  EXPECT_EQ(t->recCount(), 0u);
  // Both operations rewrite the whole table and are therefore refused while others may have it
  // open.
  EXPECT_EQ(t->pack().code(), Code::kInvalid);
  EXPECT_EQ(t->zap().code(), Code::kInvalid);
}

TEST_F(DbfTest, FailedWritesLeaveNoTornRecord) {
  // Every single write of an append fails in turn, only partly done. An
  // exclusive table writes the new record when it is flushed.
  for (Share share : {Share::kShared, Share::kExclusive}) {
    // The second round creates the same path again, so create has to replace the table left by the
    // first round.
    std::string path = make("f,A,C,100,0");
    io::FaultFs fs(io::Fs::real());
    auto t = DbfFile::open(fs, path, {share});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->appendBlank().ok());
    ASSERT_TRUE((*t)->put(0, Value("first")).ok());
    ASSERT_TRUE((*t)->flush().ok());
    const std::string before = slurp(path);
    // An append takes two writes, and each of them is made to fail once.
    for (int fail_at = 1; fail_at <= 2; ++fail_at) {
      int n = 0;
      fs.short_write_bytes = 7;
      fs.on_write = [&](const std::string&, int) {
        return ++n == fail_at ? Status::Io("disk full") : Status::Ok();
      };
      // The chain stops at the first error, wherever the share mode makes it appear: a shared
      // table can fail as early as the append, an exclusive one at the flush.
      Status s = (*t)->appendBlank();
      if (s.ok()) s = (*t)->put(0, Value("second"));
      if (s.ok()) s = (*t)->flush();
      // The hook refers to local variables of this pass, so it is removed before they go out of
      // scope.
      fs.on_write = nullptr;
      EXPECT_EQ(s.code(), Code::kIo) << fail_at;
      // The whole file is compared, so the 7 bytes that got through must be undone and the end
      // mark put back: 66 + 101 + 1 = 168 bytes, as before.
      EXPECT_EQ(slurp(path), before) << fail_at;
      EXPECT_EQ((*t)->recCount(), 1u);
    }
    ASSERT_TRUE((*t)->appendBlank().ok());
    // The failed attempts must not use up record numbers, so the next append becomes record 2.
    EXPECT_EQ((*t)->recno(), 2u);
    ASSERT_TRUE((*t)->close().ok());
    auto again = DbfFile::open(io::Fs::real(), path, {share});
    ASSERT_TRUE(again.ok()) << again.status().message();
    EXPECT_EQ((*again)->recCount(), 2u);
  }
}

TEST_F(DbfTest, ExclusiveRecordCacheFollowsOwnWritesAndFailures) {
  // An exclusive open keeps the records it has seen; what it writes must
  // show when the record is read again, also after a write that failed
  // half-way and went through on the next move.
  std::string path = make("c,A,C,10,0");
  io::FaultFs fs(io::Fs::real());
  auto t = DbfFile::open(fs, path, {Share::kExclusive});
  ASSERT_TRUE(t.ok());
  for (const char* v : {"one", "two"}) {
    ASSERT_TRUE((*t)->appendBlank().ok());
    ASSERT_TRUE((*t)->put(0, Value(v)).ok());
  }
  ASSERT_TRUE((*t)->read(1).ok());
  EXPECT_EQ((*t)->get(0)->text(), "one       ");
  ASSERT_TRUE((*t)->put(0, Value("uno")).ok());
  ASSERT_TRUE((*t)->read(2).ok());
  ASSERT_TRUE((*t)->read(1).ok());
  EXPECT_EQ((*t)->get(0)->text(), "uno       ");

  fs.short_write_bytes = 3;  // " du" of " due…" reaches the file
  fs.on_write = [](const std::string&, int) { return Status::Io("disk full"); };
  // Succeeds although every write now fails, because the current record is unchanged and the move
  // has nothing to save.
  ASSERT_TRUE((*t)->read(2).ok());
  ASSERT_TRUE((*t)->put(0, Value("due")).ok());
  // Leaving the changed record 2 means writing it first, so the read reports the write error. The
  // change must stay pending, since the next move is expected to complete it.
  EXPECT_EQ((*t)->read(1).code(), Code::kIo);
  fs.on_write = nullptr;
  ASSERT_TRUE((*t)->read(2).ok());
  EXPECT_EQ((*t)->get(0)->text(), "due       ");
  // Record 2 is the last one: the final 11 bytes are its 10-byte field and the end mark. This
  // checks the disk, as the value just read could have come from memory.
  const std::string bytes = slurp(path);
  EXPECT_EQ(bytes.substr(bytes.size() - 11, 10), "due       ");

  ASSERT_TRUE((*t)->zap().ok());
  EXPECT_EQ((*t)->recCount(), 0u);
  // Reading past the last record is no error; it leaves the table on a phantom record. The old
  // record 1 must not reappear from the cache.
  ASSERT_TRUE((*t)->read(1).ok());
  EXPECT_TRUE((*t)->phantom());
}

}  // namespace
}  // namespace rt::table
