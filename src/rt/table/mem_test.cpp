/*
 * Checks the .MEM reader and writer against each other and against images built by hand. A round
 * trip alone would miss a layout mistake made the same way on both sides, so the helpers spell out
 * the expected bytes with their own literal offsets. Further tests feed cut and damaged images to
 * the parser, and make saves fail to see that the file on disk keeps its old content. Tests that
 * write to disk do so in a temporary directory.
 */
#include "rt/table/mem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "rt/core/xtext.h"
#include "rt/table/table_testing.h"
#include "rt/text/codepage.h"

namespace rt::table {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// One entry as the classic runtime laid it out, with its unused bytes
// filled with `junk` the way Clipper left whatever was in memory there.
std::string entry(const std::string& name, unsigned char type, unsigned b16, unsigned b17,
                  const std::string& value, unsigned char junk) {
  // The junk goes in first and the known fields over it, so what remains are the bytes the parser
  // must ignore, including those between the name's NUL and the type.
  std::string h(32, static_cast<char>(junk));
  std::memcpy(h.data(), name.data(), name.size());
  h[name.size()] = '\0';
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  return h + value;
}

// Uses the machine's own byte order, as the encoder does, so the expected bytes match on a
// little-endian machine.
std::string dbl(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

TEST(MemTest, RoundTripOfEveryType) {
  TempDir dir;
  // The values sit on edges of the format: an empty text, a length that needs both bytes, a
  // fraction with no short decimal form, an empty date, and names of 1 and 10 characters.
  const MemVars vars = {
      {"j_firma", Value(fromUtf8("Zakład Łódź – żółć"))},
      {"J_PUSTY", Value("")},
      {"J_DLUGI", Value(std::string(3000, 'x') + "\xA5")},
      {"J_MEMO", Value::memo("memo text")},
      {"J_ILE", Value(42)},
      {"J_UJEMNA", Value(-1234.56)},
      {"J_ULAMEK", Value(0.1 + 0.2)},
      {"J_DUZA", Value(1e15)},
      {"J_ZERO", Value(0.0)},
      {"J_DATA", Value(Date::fromYmd(2024, 2, 29))},
      {"J_BRAK", Value(Date())},
      {"J_TAK", Value(true)},
      {"J_NIE", Value(false)},
      {"J_NIL", Value()},
      {"A", Value(1)},
      {"ABCDEFGHIJ", Value(2)},
  };
  const std::string path = dir.file("parametr.mem");
  ASSERT_TRUE(saveMem(io::Fs::real(), path, vars).ok());
  auto got = loadMem(io::Fs::real(), path);
  ASSERT_TRUE(got.ok()) << got.status().message();

  // NIL is not stored; a memo comes back as text; names come back upper-cased.
  std::vector<std::pair<std::string, Value>> want;
  // Builds the expected list by the same rules the writer follows, so the sizes agree only if the
  // NIL was dropped and nothing else was.
  for (const auto& [n, v] : vars) {
    if (v.isNil()) continue;
    want.emplace_back(upperAscii(n), v.type() == Type::kMemo ? Value(v.text()) : v);
  }
  ASSERT_EQ(got->size(), want.size());
  // Compared by position, which also checks that the file keeps the order of the list.
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*got)[i].first, want[i].first);
    EXPECT_TRUE(identical((*got)[i].second, want[i].second)) << want[i].first;
  }
}

TEST(MemTest, WritesTheClassicLayout) {
  auto bytes = encodeMem({{"j_txt", Value("AB")},
                          {"J_N", Value(-12.5)},
                          {"J_I", Value(7)},
                          {"J_D", Value(Date::fromYmd(2000, 1, 1))},
                          {"J_L", Value(true)}});
  ASSERT_TRUE(bytes.ok());
  const std::string& b = *bytes;
  std::string want;
  // The type byte is the letter with the high bit set: 'C' is 0x43, stored as 0xC3. The text is
  // built with an explicit length of 3, since a plain literal would stop at its NUL.
  want += entry("J_TXT", 0xC3, 3, 0, std::string("AB\0", 3), 0);
  want += entry("J_N", 0xCE, 12, 1, dbl(-12.5), 0);  // width 10 + 1 decimal + point
  want += entry("J_I", 0xCE, 10, 0, dbl(7), 0);
  want += entry("J_D", 0xC4, 1, 0, dbl(2451545), 0);  // Julian day of 1 Jan 2000
  want += entry("J_L", 0xCC, 1, 0, std::string(1, '\1'), 0);
  want += '\x1A';
  EXPECT_EQ(b, want);
  // An empty date is stored as 0.
  auto empty = encodeMem({{"D", Value(Date())}});
  ASSERT_TRUE(empty.ok());
  // The value starts right after the 32-byte header.
  EXPECT_EQ(empty->substr(32, 8), dbl(0));
}

TEST(MemTest, RestoresAClipperWrittenImage) {
  const std::string polish = fromUtf8("Łódź");
  std::string img;
  // Each entry uses a different junk byte, so a parser that read an unused header byte would not
  // get the same harmless value every time.
  img += entry("M_FIRMA", 0xC3, polish.size() + 1, 0, polish + '\0', 0xCD);
  img += entry("M_KWOTA", 0xCE, 13, 2, dbl(1234.5), 0xEE);
  img += entry("M_DATA", 0xC4, 1, 0, dbl(2460370), 0x5A);  // 2024-02-29
  img += entry("M_PUSTA", 0xC4, 1, 0, dbl(0), 0x11);
  img += entry("m_ok", 0xCC, 1, 0, std::string(1, '\1'), 0xFF);
  img += entry("FOX_N", 'N', 10, 0, dbl(-3), 0x00);  // FoxPro: no high bit
  img += entry("FOX_L", 'L', 1, 0, std::string(1, '\0'), 0x00);
  // A long text: its length takes both bytes.
  std::string big(300, 'q');
  // 300 characters and the NUL make 301, so the low byte is 0x2D and the high byte is 1.
  img += entry("M_DLUGI", 0xC3, (big.size() + 1) & 0xFF, (big.size() + 1) >> 8, big + '\0', 0x77);
  img += '\x1A';
  TempDir dir;
  spit(dir.file("old.mem"), img);
  auto got = loadMem(io::Fs::real(), dir.file("old.mem"));
  ASSERT_TRUE(got.ok()) << got.status().message();
  // Must stop the test on a mismatch, because the lines below index the list directly.
  ASSERT_EQ(got->size(), 8u);
  const MemVars& v = *got;
  EXPECT_EQ(v[0].first, "M_FIRMA");
  EXPECT_EQ(v[0].second.text(), polish);
  EXPECT_EQ(v[1].second.num(), 1234.5);
  EXPECT_EQ(v[2].second.date(), Date::fromYmd(2024, 2, 29));
  EXPECT_TRUE(v[3].second.isDate());
  EXPECT_TRUE(v[3].second.date().empty());
  EXPECT_EQ(v[4].first, "M_OK");
  EXPECT_TRUE(v[4].second.logic());
  EXPECT_EQ(v[5].second.num(), -3);
  EXPECT_TRUE(v[6].second.isLogic());
  EXPECT_FALSE(v[6].second.logic());
  EXPECT_EQ(v[7].second.text(), big);
}

TEST(MemTest, EveryTruncationIsCorrupt) {
  // One variable of each stored type, so the cuts fall inside headers as well as inside every kind
  // of value.
  auto full = encodeMem(
      {{"J_A", Value("abc")}, {"J_N", Value(1.5)}, {"J_D", Value(Date())}, {"J_L", Value(false)}});
  ASSERT_TRUE(full.ok());
  // Stops one short of the full size: even the longest prefix, with all entries whole, lacks the
  // end marker and must be refused.
  for (size_t n = 0; n < full->size(); ++n) {
    auto got = parseMem(std::string_view(*full).substr(0, n), "x.mem");
    ASSERT_FALSE(got.ok()) << "prefix " << n;
    EXPECT_EQ(got.status().code(), Code::kCorrupt) << "prefix " << n;
    EXPECT_NE(got.status().message().find("x.mem: "), std::string::npos);
    EXPECT_NE(got.status().message().find(" at offset "), std::string::npos);
  }
  // The uncut image must parse, or the failures above would prove nothing about truncation.
  EXPECT_TRUE(parseMem(*full, "x.mem").ok());
  // Bytes after the end marker are not ours and do not matter.
  EXPECT_TRUE(parseMem(*full + "trailing", "x.mem").ok());
}

TEST(MemTest, DamagedEntriesAreCorruptWithTheirOffset) {
  // A valid entry of 33 bytes, 32 of header and 1 of value. Put before a damaged one, it shows
  // that offsets count from the start of the file: the type byte of the second entry is at 33 + 11
  // = 44.
  const std::string good = entry("J_OK", 0xCC, 1, 0, std::string(1, '\1'), 0);
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  // Most cases end with the marker byte, so they fail for the damage they name and not for a
  // missing end. In "text past the end" the header promises 200 bytes while 4 follow, and the
  // offset 32 is where the text begins.
  const std::vector<Case> cases = {
      {"unknown type", good + entry("J_X", 0xC1, 1, 0, "", 0) + '\x1A',
       "unknown type 0xC1 of variable J_X at offset 44"},
      {"array type", entry("J_X", 0xC1 ^ 0x80, 1, 0, "", 0) + '\x1A', "unknown type 0x41"},
      {"name without NUL", std::string(11, 'A') + std::string(21, '\0') + '\x1A',
       "bad variable name at offset 0"},
      {"empty name", entry("", 0xCC, 1, 0, "\1", 0) + '\x1A', "bad variable name at offset 0"},
      {"name with a blank", entry("J X", 0xCC, 1, 0, "\1", 0) + '\x1A', "bad variable name"},
      {"text without length", entry("J_T", 0xC3, 0, 0, "", 0) + '\x1A', "without length"},
      {"text past the end", entry("J_T", 0xC3, 200, 0, "abc", 0) + '\x1A',
       "truncated text of variable J_T at offset 32"},
      {"number NaN", entry("J_N", 0xCE, 10, 0, dbl(NAN), 0) + '\x1A', "is not a number"},
      {"number infinite", entry("J_N", 0xCE, 10, 0, dbl(INFINITY), 0) + '\x1A', "is not a number"},
      {"date with a fraction", entry("J_D", 0xC4, 1, 0, dbl(2451545.5), 0) + '\x1A',
       "is not a date"},
      {"date out of range", entry("J_D", 0xC4, 1, 0, dbl(-5), 0) + '\x1A', "is not a date"},
      {"no end marker", good, "missing end marker"},
      {"empty file", "", "missing end marker (file cut short?) at offset 0"},
  };
  for (const Case& c : cases) {
    auto got = parseMem(c.bytes, "p.mem");
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.status().code(), Code::kCorrupt) << c.name;
    // Looks for a part of the message, so a case can leave out the offset where it is not the
    // point.
    EXPECT_NE(got.status().message().find(c.message), std::string::npos)
        << c.name << ": " << got.status().message();
  }
  // An error from reading the file passes through with its own code and is not reported as damage.
  EXPECT_EQ(loadMem(io::Fs::real(), "/nonexistent/dir/x.mem").status().code(), Code::kNotFound);
}

TEST(MemTest, RefusedSavesLeaveTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("p.mem");
  ASSERT_TRUE(saveMem(io::Fs::real(), path, {{"J_A", Value(1)}}).ok());
  // Kept as raw bytes, so the comparisons below notice any change to the file and not just a
  // changed value.
  const std::string before = slurp(path);
  struct Case {
    MemVars vars;
    Code code;
    std::string message;
  };
  // The first name has 11 characters, one too many. The text of 65535 bytes would need a length of
  // 65536 with its NUL, which does not fit in two bytes.
  const std::vector<Case> cases = {
      {{{"J_ELEVENCHR", Value(1)}}, Code::kInvalid, "must have 1 to 10 characters"},
      {{{"", Value(1)}}, Code::kInvalid, "must have 1 to 10 characters"},
      {{{"J-A", Value(1)}}, Code::kInvalid, "is not a name"},
      {{{"j_a", Value(1)}, {"J_A", Value(2)}}, Code::kInvalid, "J_A given twice"},
      {{{"J_T", Value(std::string(65535, 'x'))}}, Code::kOverflow, "longer than 65534"},
      {{{"J_N", Value(NAN)}}, Code::kInvalid, "not a number"},
  };
  for (const Case& c : cases) {
    Status s = saveMem(io::Fs::real(), path, c.vars);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(s.code(), c.code) << s.message();
    EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    EXPECT_EQ(slurp(path), before);
  }
  // The longest text that fits is fine.
  EXPECT_TRUE(encodeMem({{"J_T", Value(std::string(65534, 'x'))}}).ok());

  // A disk that fails mid-write leaves the old file whole.
  io::FaultFs faulty(io::Fs::real());
  // These variables encode without error, so the failure comes from the write itself and not from
  // a check before it.
  faulty.on_write = [](const std::string&, int) { return Status::Io("disk full"); };
  Status s = saveMem(faulty, path, {{"J_A", Value(2)}, {"J_B", Value("x")}});
  EXPECT_EQ(s.code(), Code::kIo);
  EXPECT_EQ(slurp(path), before);
  faulty.on_write = nullptr;
  faulty.short_write_bytes = 5;
  faulty.on_write = [](const std::string&, int) { return Status::Io("short write"); };
  EXPECT_FALSE(saveMem(faulty, path, {{"J_A", Value(3)}}).ok());
  auto still = loadMem(io::Fs::real(), path);
  ASSERT_TRUE(still.ok());
  // Still the value of the first save; a 3 here would mean the failed write had replaced the file.
  EXPECT_EQ((*still)[0].second.num(), 1);
}

}  // namespace
}  // namespace rt::table
