// `sklad db` run as administrators run it: the real binary on real files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "rt/table/workarea.h"

namespace tools {
namespace {

// code is the exit status the shell reports, or -1 when the shell itself did not end by a normal
// exit. out mixes stdout and stderr, since the command line folds them with 2>&1.
struct Outcome {
  int code;
  std::string out;
};

// Each test gets its own temporary directory. The command runs inside it and so takes relative
// names, while the test's own file access has to go through path().
class DbCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the XXXXXX, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/sklad_db_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // Runs `sklad db ARGS` in the temporary directory, stdin from `input`.
  Outcome db(const std::string& args, const std::string& input = "") {
    std::string in = dir_ + "/stdin.txt";
    // The temporary stream is destroyed at the end of this statement, so the input is on disk
    // before the shell opens it. Without input the command reads an empty file and cannot wait on
    // the test's own stdin.
    std::ofstream(in) << input;
    // args is pasted into a shell line unescaped, which is why callers quote structures and key
    // expressions themselves.
    std::string cmd = "cd " + dir_ + " && " SKLAD_BINARY " db " + args + " < " + in + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The loop has read to end of file by now, so a command with much output cannot be stuck on a
    // full pipe while pclose waits for it.
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
  }
  std::string path(const std::string& f) { return dir_ + "/" + f; }

  std::string dir_;
};

// The rows cover leading blanks in NRD, a negative number, an empty date, Polish letters, and a
// quoted field with both a comma and doubled quotes.
const char kCsv[] =
    "RD,NRD,ILOSC,DATA,OK,NAZWA\n"
    "FV,       2,-1.5,20260105,T,Żółta łódź\n"
    "PZ,       1,12.25,,F,\"Ćma, \"\"nocna\"\"\"\n"
    "FV,       1,0,20251231,T,zażółć\n";

TEST_F(DbCommand, CreateImportDumpRoundTrip) {
  ASSERT_EQ(db("create dok \"RD,C,3,0,NRD,C,8,0,ILOSC,N,12,3,DATA,D,8,0,OK,L,1,0,NAZWA,C,30,0\"").code, 0);
  Outcome imp = db("import dok", kCsv);
  ASSERT_EQ(imp.code, 0) << imp.out;
  Outcome dump = db("dump dok.dbf");
  ASSERT_EQ(dump.code, 0) << dump.out;
  // The dump matches the input except for ILOSC, which comes back with the field's three decimals:
  // -1.5 as -1.500 and 0 as 0.000.
  EXPECT_EQ(dump.out,
            "RD,NRD,ILOSC,DATA,OK,NAZWA\n"
            "FV,       2,-1.500,20260105,T,Żółta łódź\n"
            "PZ,       1,12.250,,F,\"Ćma, \"\"nocna\"\"\"\n"
            "FV,       1,0.000,20251231,T,zażółć\n");
  Outcome st = db("struct dok");
  EXPECT_EQ(st.code, 0);
  EXPECT_NE(st.out.find("ILOSC      N    12   3"), std::string::npos) << st.out;
}

// All cases import into the same table, so a row let in by one of them would still be there for
// the final dump. The first case has a good row ahead of the bad one, which must not be kept
// either.
TEST_F(DbCommand, BadImportWritesNothing) {
  ASSERT_EQ(db("create t \"A,C,3,0,N,N,5,1\"").code, 0);
  struct Case {
    const char* csv;
    const char* says;
  };
  const Case cases[] = {
      {"A,N\nab,1\ncd,x\n", "line 3, field N: not a number"},
      {"A,N\nabcd,1\n", "longer than 3"},
      {"A,X\nab,1\n", "no field X"},
      {"A,N\nab,99999\n", "99999"},
      {"A,N\n\"ab,1\n", "never closed"},
  };
  for (const auto& c : cases) {
    Outcome r = db("import t", c.csv);
    EXPECT_EQ(r.code, 1) << c.csv;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  EXPECT_EQ(db("dump t").out, "A,N\n");
}

TEST_F(DbCommand, IndexKeysSeekAndCheck) {
  ASSERT_EQ(db("create dok \"RD,C,3,0,NRD,C,8,0,ILOSC,N,12,3,DATA,D,8,0,OK,L,1,0,NAZWA,C,30,0\"").code, 0);
  ASSERT_EQ(db("import dok", kCsv).code, 0);
  ASSERT_EQ(db("index dok.dbf dok1.ntx \"rd+nrd\"").code, 0);
  ASSERT_EQ(db("index dok.dbf dok2.ntx \"DESCEND(DTOS(data))+STR(ilosc,8,2)\"").code, 0);
  Outcome keys = db("keys dok1.ntx");
  // The key is RD (3) plus NRD (8), so 11 characters. Ordered by key, the records come out as 3,
  // 1, 2 although they were imported as 1, 2, 3.
  EXPECT_EQ(keys.out, "FV        1\t3\nFV        2\t1\nPZ        1\t2\n");
  // The three characters given are only the start of the 11-character key, so this also covers
  // seeking by a prefix. The quotes keep the blank through the shell.
  Outcome s = db("seek dok.dbf dok1.ntx \"PZ \"");
  EXPECT_EQ(s.code, 0);
  EXPECT_NE(s.out.find("2,PZ,"), std::string::npos) << s.out;
  EXPECT_EQ(db("seek dok.dbf dok1.ntx XX").code, 1);
  Outcome ok = db("check dok.dbf dok1.ntx dok2.ntx");
  EXPECT_EQ(ok.code, 0) << ok.out;

  // Records appended while the index was not attached: the index is stale.
  {
    // Only the table is opened here, so record 4 gets no key in dok1.ntx. The area is closed
    // before the binary looks at the file.
    rt::table::WorkArea wa;
    ASSERT_TRUE(wa.open(path("dok.dbf")).ok());
    ASSERT_TRUE(wa.appendBlank().ok());
    ASSERT_TRUE(wa.put("RD", rt::Value("WZ ")).ok());
    ASSERT_TRUE(wa.close().ok());
  }
  Outcome stale = db("check dok.dbf dok1.ntx");
  EXPECT_EQ(stale.code, 1);
  EXPECT_NE(stale.out.find("rebuild"), std::string::npos) << stale.out;
  ASSERT_EQ(db("index dok.dbf dok1.ntx \"rd+nrd\"").code, 0);
  EXPECT_EQ(db("check dok.dbf dok1.ntx").code, 0);

  // A garbled index page is reported, never a crash.
  {
    // in together with out keeps the rest of the file, where out alone would truncate it. Offset
    // 1024 is the first page after the NTX header page.
    std::fstream f(path("dok2.ntx"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1024);
    f.write("\xFF\xFF\xFF\xFF", 4);
  }
  Outcome bad = db("check dok.dbf dok2.ntx");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("dok2.ntx"), std::string::npos) << bad.out;
  EXPECT_NE(db("keys dok2.ntx").code, 0);
}

// Exit codes differ by cause: 2 for an unknown subcommand, 1 for a table that cannot be opened. A
// deleted record is left out of a plain dump and marked with * in the extra column under
// --deleted.
TEST_F(DbCommand, DumpDeletedAndUsage) {
  ASSERT_EQ(db("create t \"A,C,3,0\"").code, 0);
  ASSERT_EQ(db("import t", "A\nx\ny\n").code, 0);
  {
    rt::table::WorkArea wa;
    ASSERT_TRUE(wa.open(path("t.dbf")).ok());
    ASSERT_TRUE(wa.goTop().ok());
    ASSERT_TRUE(wa.lockRecord().ok());
    ASSERT_TRUE(wa.deleteRecord().ok());
    ASSERT_TRUE(wa.close().ok());
  }
  EXPECT_EQ(db("dump t").out, "A\ny\n");
  EXPECT_EQ(db("dump t --deleted").out, "_deleted,A\n*,x\n,y\n");
  EXPECT_EQ(db("frobnicate").code, 2);
  Outcome missing = db("dump nothere");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("nothere"), std::string::npos);
}

// A key holding the text \x1C and one holding the byte 0x1C print apart.
TEST_F(DbCommand, KeysShowABackslashApartFromAControlByte) {
  ASSERT_EQ(db("create t \"K,C,4,0\"").code, 0);
  {
    rt::table::WorkArea wa;
    ASSERT_TRUE(wa.open(path("t.dbf")).ok());
    // The first key is four plain characters: backslash, x, 1, C. The second starts with the byte
    // 0x1C; the backslash after it also ends the hex escape, which would otherwise take in a and b
    // as digits.
    for (const char* k : {"\\x1C", "\x1C\\ab"}) {
      ASSERT_TRUE(wa.appendBlank().ok());
      ASSERT_TRUE(wa.put("K", rt::Value(k)).ok());
    }
    ASSERT_TRUE(wa.close().ok());
  }
  ASSERT_EQ(db("index t.dbf t.ntx K").code, 0);
  Outcome keys = db("keys t.ntx");
  EXPECT_EQ(keys.code, 0);
  // Record 2 comes first because its leading byte 0x1C sorts below the backslash, 0x5C.
  EXPECT_EQ(keys.out, "\\x1C\\\\ab\t2\n\\\\x1C\t1\n");
}

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// rather than crashes.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A table whose header counts more records than the file holds, the last
// one cut short: dump refuses it and names the damage, repair brings back
// every whole record and says where the rest went.
TEST_F(DbCommand, RepairBringsBackATableDumpRefuses) {
  ASSERT_EQ(
      db("create dok \"RD,C,3,0,NRD,C,8,0,ILOSC,N,12,3,DATA,D,8,0,OK,L,1,0,NAZWA,C,30,0\"").code,
      0);
  ASSERT_EQ(db("import dok", kCsv).code, 0);
  const std::string dump = db("dump dok").out;
  std::string bytes = slurp(path("dok.dbf"));
  // The DBF header keeps its own length in bytes 8 and 9 and the record length in 10 and 11, low
  // byte first. The casts stop a byte above 0x7F from being sign-extended.
  const size_t hl = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8;
  const size_t rl = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
  // Byte 4 is the low byte of the record count, raised here from 3 to 5. The file is then cut to
  // two whole records and 7 bytes of the third; a record takes 63, the deletion mark plus 62 bytes
  // of fields.
  bytes[4] = 5;
  bytes.resize(hl + 2 * rl + 7);
  spit(path("dok.dbf"), bytes);

  Outcome refused = db("dump dok");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("dok.dbf: last record cut short (7 of 63 bytes)"), std::string::npos)
      << refused.out;

  Outcome rep = db("repair dok");
  EXPECT_EQ(rep.code, 0) << rep.out;
  EXPECT_NE(rep.out.find("record count 5 in the header is more than the file holds (2 whole"),
            std::string::npos)
      << rep.out;
  EXPECT_NE(rep.out.find("2 records kept, the original is in dok.dbf.bak\n"), std::string::npos)
      << rep.out;
  EXPECT_NE(rep.out.find("cut short are in dok.dbf.partial\n"), std::string::npos) << rep.out;
  EXPECT_EQ(slurp(path("dok.dbf.bak")), bytes);
  EXPECT_EQ(slurp(path("dok.dbf.partial")), bytes.substr(hl + 2 * rl));
  Outcome after = db("dump dok");
  EXPECT_EQ(after.code, 0) << after.out;
  // The expected text is the first dump without its last row. Searching back from size - 2 skips
  // the final newline and finds the one that ends the second row.
  EXPECT_EQ(after.out, dump.substr(0, dump.rfind('\n', dump.size() - 2) + 1));

  Outcome again = db("repair dok.dbf");
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "dok.dbf: nothing to repair (2 records)\n");
  // A repair with nothing to do must not leave another backup behind.
  EXPECT_FALSE(std::ifstream(path("dok.dbf.bak.1")).good());

  // Descriptors it cannot trust: exit 1, the reason, the table untouched.
  bytes = slurp(path("dok.dbf"));
  // Field descriptors start at byte 32 and hold the type letter at offset 11, so this spoils the
  // type of RD, the first field.
  bytes[32 + 11] = '#';
  spit(path("dok.dbf"), bytes);
  Outcome no = db("repair dok");
  EXPECT_EQ(no.code, 1);
  EXPECT_NE(no.out.find("field RD has no valid type; the header cannot be rebuilt"),
            std::string::npos)
      << no.out;
  EXPECT_EQ(slurp(path("dok.dbf")), bytes);
}

}  // namespace
}  // namespace tools
