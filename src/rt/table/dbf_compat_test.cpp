// Our tables against independent readers and writers (Debian's dbfread and
// python-dbf, run by the system's own Python). A missing module fails the
// test: the check is the point.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/dbf_repair.h"
#include "rt/table/table_testing.h"
#include "rt/text/codepage.h"

namespace rt::table {
namespace {

using testing::TempDir;

// The full path keeps a python3 found earlier on PATH, which may lack the modules, from being run
// instead.
const std::string kPython = "/usr/bin/python3";

// Runs a command, returns its exit code and what it printed.
int run(const std::string& cmd, std::string* out) {
  // Standard error joins the output, so a Python traceback lands in `out` and from there in the
  // failure message of the calling test.
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  // The loop above has read to end of file, so the child is not stuck on a full pipe; pclose then
  // waits for it and returns a wait status, not yet the exit code.
  int st = ::pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string script(const std::string& name) {
  return std::string(SKLAD_SOURCE_DIR) + "/tests/compat/" + name;
}

std::string jsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Six characters and the closing NUL take 7 of the 8 bytes. The unsigned test above keeps
      // the bytes of Polish letters, negative where char is signed, out of this branch.
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A field as the comparison script writes it: text without trailing
// blanks, numbers with their decimals, dates yyyymmdd, logicals T/F.
std::string canonical(const FieldDef& f, const Value& v) {
  switch (f.type) {
    case Type::kNum:
      // Formatted in 40 columns, far wider than the fields used here, and the padding cut off: a
      // stored -1234.568 with three decimals gives "-1234.568".
      return trimLeft(strNum(v.num(), 40, f.dec));
    case Type::kDate:
      return trimRight(v.date().dtos());
    case Type::kLogic:
      return v.logic() ? "T" : "F";
    default:
      return toUtf8(trimRight(v.text()));
  }
}

// What the engine reads from a table (its first `limit` records), in the
// form the script compares.
std::string engineJson(const std::string& path, uint32_t limit = UINT32_MAX) {
  auto t = DbfFile::open(io::Fs::real(), path, {Share::kShared});
  EXPECT_TRUE(t.ok()) << t.status().message();
  if (!t.ok()) return std::string();
  std::string json = "[";
  for (uint32_t r = 1; r <= (*t)->recCount() && r <= limit; ++r) {
    EXPECT_OK((*t)->read(r));
    json += std::string(r > 1 ? "," : "") + "{\"deleted\":" + ((*t)->deleted() ? "true" : "false") +
            ",\"fields\":{";
    for (int f = 0; f < (*t)->fieldCount(); ++f) {
      auto v = (*t)->get(f);
      EXPECT_TRUE(v.ok()) << v.status().message();
      const FieldDef& fd = (*t)->fields()[f];
      json += (f ? "," : "") + jsonString(fd.name) + ":" +
              jsonString(v.ok() ? canonical(fd, *v) : std::string("?"));
    }
    json += "}}";
  }
  return json + "]";
}

TEST(DbfCompat, DbfreadReadsWhatTheEngineWrote) {
  TempDir dir;
  // DLUGI is 300 wide, more than the single length byte of a DBF field descriptor can hold, so the
  // reader must agree with the engine on how longer fields are stored.
  auto st = parseStructure(
      "zgodn,NAZWA,C,20,0,DLUGI,C,300,0,ILE,N,12,3,CENA,N,10,2,SZT,N,5,0,DATA,D,8,0,OK,L,1,0,"
      "OPIS,M,10,0");
  ASSERT_TRUE(st.ok());
  std::string path = dir.file("zgodn.dbf");
  ASSERT_OK(DbfFile::create(io::Fs::real(), path, st->fields));
  struct Row {
    const char* name;
    double ile, cena, szt;
    Date data;
    bool ok, deleted;
    std::string memo;
  };
  // The rows sit on edges: more decimals than ILE keeps, a value that rounds to zero from below,
  // -9999 filling all five columns of SZT, a leap day, empty dates, a memo over several 512-byte
  // blocks (1507 bytes) and one with a line break.
  const Row rows[] = {
      {"Zażółć gęślą jaźń", -1234.5678, -0.5, -7, Date::fromYmd(2024, 2, 29), true, false,
       "notatka ĄĘŁŃÓŚŹŻ"},
      {"Łódź", 0.001, 99999.99, 0, Date(), false, false, ""},
      {"usunięty", 12.0, -1.25, 123, Date::fromYmd(1999, 12, 31), true, true,
       std::string(1500, 'm') + " koniec"},
      {"ĆŃÓ ćńó", -0.0004, 0, -9999, Date(), false, false, "wiersz 1\r\nwiersz 2"},
  };
  {
    auto t = DbfFile::open(io::Fs::real(), path, {Share::kShared});
    ASSERT_TRUE(t.ok());
    DbfFile& dbf = **t;
    for (const Row& r : rows) {
      ASSERT_OK(dbf.appendBlank());
      ASSERT_OK(dbf.put(0, Value(fromUtf8(r.name))));
      // 288 characters in the table's code page, so the "ą koniec" tail lies past position 255 and
      // a reader that took the length from one byte would lose it.
      ASSERT_OK(dbf.put(1, Value(std::string(280, 'w') + fromUtf8("ą koniec"))));
      ASSERT_OK(dbf.put(2, Value(r.ile)));
      ASSERT_OK(dbf.put(3, Value(r.cena)));
      ASSERT_OK(dbf.put(4, Value(r.szt)));
      ASSERT_OK(dbf.put(5, Value(r.data)));
      ASSERT_OK(dbf.put(6, Value(r.ok)));
      ASSERT_OK(dbf.put(7, Value::memo(fromUtf8(r.memo))));
      dbf.setDeleted(r.deleted);
      ASSERT_OK(dbf.flush());
    }
    ASSERT_OK(dbf.close());
  }
  testing::spit(dir.file("engine.json"), engineJson(path));
  std::string out;
  int rc = run(
      kPython + " " + script("dbf_dbfread.py") + " " + path + " " + dir.file("engine.json"), &out);
  EXPECT_EQ(rc, 0) << out;
  // An exit code of 0 alone could come from a script that compared nothing; the name in its output
  // shows that it read and decoded a record.
  EXPECT_NE(out.find("Zażółć gęślą jaźń"), std::string::npos) << out;
}

TEST(DbfCompat, EngineReadsWhatPythonDbfWrote) {
  TempDir dir;
  std::string path = dir.file("pydbf.dbf");
  std::string out;
  ASSERT_EQ(run(kPython + " " + script("dbf_pydbf_write.py") + " " + path, &out), 0) << out;
  // `t` goes out of scope with each turn, so the shared handle is gone before the exclusive open
  // asks for the table.
  for (Share share : {Share::kShared, Share::kExclusive}) {
    auto t = DbfFile::open(io::Fs::real(), path, {share});
    ASSERT_TRUE(t.ok()) << t.status().message();
    DbfFile& dbf = **t;
    ASSERT_EQ(dbf.fieldCount(), 5);
    EXPECT_EQ(dbf.fields()[0], (FieldDef{"NAME", Type::kChar, 20, 0}));
    EXPECT_EQ(dbf.fields()[1], (FieldDef{"QTY", Type::kNum, 12, 3}));
    EXPECT_EQ(dbf.fields()[2], (FieldDef{"D", Type::kDate, 8, 0}));
    EXPECT_EQ(dbf.fields()[3], (FieldDef{"FLAG", Type::kLogic, 1, 0}));
    EXPECT_EQ(dbf.fields()[4], (FieldDef{"NOTE", Type::kMemo, 10, 0}));
    ASSERT_EQ(dbf.recCount(), 3u);
    struct Want {
      const char* name;
      double qty;
      Date d;
      bool flag, deleted;
      std::string note;
    };
    const Want want[] = {
        {"Zażółć gęślą jaźń", -12.5, Date::fromYmd(2024, 2, 29), true, false, "notatka ĄĘŁ"},
        {"Łódź", 0.25, Date(), false, false, ""},
        {"usunięty", 1234567.891, Date::fromYmd(1999, 12, 31), false, true, std::string(700, 'x')},
    };
    for (uint32_t r = 1; r <= 3; ++r) {
      const Want& w = want[r - 1];
      ASSERT_OK(dbf.read(r));
      EXPECT_EQ(toUtf8(trimRight(dbf.get(0)->text())), w.name) << r;
      EXPECT_DOUBLE_EQ(dbf.get(1)->num(), w.qty) << r;
      EXPECT_EQ(dbf.get(2)->date(), w.d) << r;
      EXPECT_EQ(dbf.get(3)->logic(), w.flag) << r;
      EXPECT_EQ(dbf.deleted(), w.deleted) << r;
      auto note = dbf.get(4);
      ASSERT_TRUE(note.ok()) << note.status().message();
      // Unlike the name, the memo is compared untrimmed: its end mark or block padding must not
      // show up in the text.
      EXPECT_EQ(toUtf8(note->text()), w.note) << r;
    }
  }
  // And it takes our appends where its reader expects them.
  {
    auto t = DbfFile::open(io::Fs::real(), path, {Share::kShared});
    ASSERT_TRUE(t.ok());
    // The new record is number 4; D is left unset. No flush follows, so close alone has to get the
    // record and the new count to disk.
    ASSERT_OK((*t)->appendBlank());
    ASSERT_OK((*t)->put(0, Value(fromUtf8("dopisany ż"))));
    ASSERT_OK((*t)->put(1, Value(-0.125)));
    ASSERT_OK((*t)->put(3, Value(true)));
    ASSERT_OK((*t)->put(4, Value::memo(fromUtf8("nowa notatka"))));
    ASSERT_OK((*t)->close());
  }
  // run appends to `out`, which still holds the writer's output.
  out.clear();
  // Python counts from 0, so t[3] is the appended record. The text has no single quotes because it
  // is passed to the shell between them.
  const std::string check =
      "import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); r=t[3]; "
      "print(len(t), r.name.strip(), r.qty, r.flag, r.note.strip())";
  ASSERT_EQ(run(kPython + " -c '" + check + "' " + path, &out), 0) << out;
  EXPECT_EQ(out, "4 dopisany ż -0.125 True nowa notatka\n");
}

// A table the engine refused (a count past the data, its last record cut
// short) reads after the repair, in dbfread as in the engine, as every whole
// record it held before the damage.
TEST(DbfCompat, DbfreadReadsARepairedTable) {
  TempDir dir;
  auto st = parseStructure("napr,NAZWA,C,20,0,ILE,N,10,2,DATA,D,8,0,OK,L,1,0");
  ASSERT_TRUE(st.ok());
  std::string path = dir.file("napr.dbf");
  ASSERT_OK(DbfFile::create(io::Fs::real(), path, st->fields));
  const char* names[] = {"Zażółć", "gęślą jaźń", "Łódź", "ĆŃÓ ćńó", "ucięty"};
  {
    auto t = DbfFile::open(io::Fs::real(), path, {Share::kExclusive});
    ASSERT_TRUE(t.ok());
    for (int i = 0; i < 5; ++i) {
      ASSERT_OK((*t)->appendBlank());
      ASSERT_OK((*t)->put(0, Value(fromUtf8(names[i]))));
      ASSERT_OK((*t)->put(1, Value(-1.25 * i)));
      ASSERT_OK((*t)->put(2, Value(Date::fromYmd(2023, 12, 27 + i))));
      ASSERT_OK((*t)->put(3, Value(i % 2 == 1)));
      (*t)->setDeleted(i == 2);
      ASSERT_OK((*t)->flush());
    }
    ASSERT_OK((*t)->close());
  }
  const std::string want = engineJson(path, 4);  // what the cut will leave
  std::string bytes = testing::slurp(path);
  // A record is the flag byte and its fields, 40 bytes; what is left after five of them and the
  // end mark is the header.
  const size_t rl = 1 + 20 + 10 + 8 + 1, hl = bytes.size() - 5 * rl - 1;

  // Offset 4 is the low byte of the little-endian record count, so 5 becomes 7. The resize then
  // leaves four whole records and 25 of the fifth's 40 bytes.
  bytes[4] = 7;
  bytes.resize(hl + 4 * rl + 25);
  testing::spit(path, bytes);
  ASSERT_FALSE(DbfFile::open(io::Fs::real(), path, {Share::kShared}).ok());
  auto rep = repairDbf(io::Fs::real(), path);
  ASSERT_TRUE(rep.ok()) << rep.status().message();
  const std::string json = engineJson(path);
  EXPECT_EQ(json, want);
  testing::spit(dir.file("engine.json"), json);
  std::string out;
  int rc = run(
      kPython + " " + script("dbf_dbfread.py") + " " + path + " " + dir.file("engine.json"), &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("ĆŃÓ ćńó"), std::string::npos) << out;
  // The 25 bytes left of the fifth record included its whole name, so a repair that kept them
  // could show it here.
  EXPECT_EQ(out.find("ucięty"), std::string::npos) << out;
}

}  // namespace
}  // namespace rt::table
