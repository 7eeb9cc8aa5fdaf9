/*
 * Exercises the archive writer and reader on real files in a temporary folder. Archives are made
 * by ZipWriter or by the system's zip command, some are then damaged byte by byte, and the results
 * are read back through ZipReader, testZip() or unzip. The outside tools matter: they show that
 * the format is right and not merely that the two classes agree. The tests therefore need zip and
 * unzip on the path.
 */
#include "rt/io/zip.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace rt::io {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own, removed with all its contents afterwards.
class Zip : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp() replaces the six X characters in place.
    char tmpl[] = "/tmp/sklad_zip_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Creates the folders in between and replaces an existing file, which the damage tests use to
  // put changed bytes back.
  std::string put(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Runs in the test folder, so commands can use relative names; 0 means that the command
  // succeeded.
  int sh(const std::string& cmd) {
    return std::system(("cd " + dir_.string() + " && " + cmd).c_str());
  }
  fs::path dir_;
};

TEST_F(Zip, WrittenArchiveReadsBackAndPassesAnIndependentTest) {
  std::string big;
  // Each line has at least 10 bytes, so the text passes 2 million and reaches extract() in many
  // pieces of up to 65536. It repeats every 977 lines, so it deflates well.
  for (int i = 0; i < 200000; ++i) big += "WIERSZ " + std::to_string(i % 977) + "\r\n";
  const std::string a = put("src/as.dbf", big), b = put("src/zo.dbf", "maly"),
                    e = put("src/pusty.dbf", "");
  auto w = ZipWriter::create((dir_ / "out.zip").string());
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w->addFile("14/03/as.dbf", a, 8).ok());
  ASSERT_TRUE(w->addFile("14/03/zo.dbf", b, 8).ok());
  ASSERT_TRUE(w->addFile("pusty.dbf", e, 8).ok());
  std::vector<std::string> shown;
  ASSERT_TRUE(w->close([&](const std::string& m) { shown.push_back(m); }).ok());
  // Progress comes in steps, so the two tiny members may go unreported; only some report is
  // certain.
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(sh("unzip -tq out.zip >/dev/null"), 0);
  EXPECT_LT(fs::file_size(dir_ / "out.zip"), big.size() / 10) << "deflated";

  auto r = ZipReader::open((dir_ / "out.zip").string());
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->members().size(), 3u);
  EXPECT_EQ(r->members()[0].name, "14/03/as.dbf");
  EXPECT_FALSE(r->members()[0].is_link);
  ASSERT_TRUE(r->extract(r->members()[0], (dir_ / "back.dbf").string()).ok());
  EXPECT_EQ(slurp(dir_ / "back.dbf"), big);
  EXPECT_TRUE(testZip((dir_ / "out.zip").string()).ok());
}

TEST_F(Zip, ArchiveOfNothingIsAValidEmptyArchive) {
  auto w = ZipWriter::create((dir_ / "none.zip").string());
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w->close().ok());
  auto r = ZipReader::open((dir_ / "none.zip").string());
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_TRUE(r->members().empty());
}

TEST_F(Zip, DamagedDataFailsTheTest) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "linia " + std::to_string(i) + "\n";
  const std::string src = put("a.txt", text);
  {
    auto w = ZipWriter::create((dir_ / "d.zip").string());
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w->addFile("a.txt", src, 8).ok());
    ASSERT_TRUE(w->close().ok());
  }
  std::string z = slurp(dir_ / "d.zip");
  z[z.size() / 2] ^= 0x55;  // inside the deflated data
  put("d.zip", z);
  Status st = testZip((dir_ / "d.zip").string());
  EXPECT_EQ(st.code(), Code::kCorrupt) << st.message();
}

// A stored member whose bytes changed inflates fine: only its CRC tells.
TEST_F(Zip, AStoredMemberWithChangedBytesFailsOnItsCrc) {
  put("a.txt", std::string(1000, 'x'));
  ASSERT_EQ(sh("zip -q -0 s.zip a.txt"), 0);
  std::string z = slurp(dir_ / "s.zip");
  // The member is stored, so its 1000 bytes stand in the archive as they are. The search finds
  // their start, and 500 further on is still inside them.
  z[z.find("xxxx") + 500] = 'y';
  put("s.zip", z);
  Status st = testZip((dir_ / "s.zip").string());
  EXPECT_EQ(st.code(), Code::kCorrupt) << st.message();
}

TEST_F(Zip, LinksAndBackslashNamesAreReportedAsStored) {
  put("t/real.dbf", "x");
  ASSERT_EQ(symlink("/etc/passwd", (dir_ / "t/link.dbf").c_str()), 0);
  // With -y zip stores the link itself; without it the target's contents would be stored as a
  // plain file.
  ASSERT_EQ(sh("cd t && zip -qy ../l.zip real.dbf link.dbf"), 0);
  auto r = ZipReader::open((dir_ / "l.zip").string());
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->members().size(), 2u);
  EXPECT_FALSE(r->members()[0].is_link);
  EXPECT_TRUE(r->members()[1].is_link);

  // An archive written elsewhere with DOS separators keeps them in the name.
  auto w = ZipWriter::create((dir_ / "b.zip").string());
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w->addFile("14\\03\\as.dbf", (dir_ / "t/real.dbf").string(), 6).ok());
  ASSERT_TRUE(w->close().ok());
  auto rb = ZipReader::open((dir_ / "b.zip").string());
  ASSERT_TRUE(rb.ok());
  EXPECT_EQ(rb->members()[0].name, "14\\03\\as.dbf");
}

TEST_F(Zip, ALinkInTheTreeIsNotArchived) {
  ASSERT_EQ(symlink("/etc/passwd", (dir_ / "as.dbf").c_str()), 0);
  auto w = ZipWriter::create((dir_ / "x.zip").string());
  ASSERT_TRUE(w.ok());
  // addFile() looks at the link and not at its target, so the result does not depend on what the
  // target is.
  EXPECT_EQ(w->addFile("as.dbf", (dir_ / "as.dbf").string(), 8).code(), Code::kInvalid);
}

TEST_F(Zip, NotAnArchiveIsCorrupt) {
  put("junk.zip", std::string(100, 'j'));
  EXPECT_EQ(ZipReader::open((dir_ / "junk.zip").string()).status().code(), Code::kCorrupt);
  EXPECT_EQ(ZipReader::open((dir_ / "missing.zip").string()).status().code(), Code::kNotFound);
}

}  // namespace
}  // namespace rt::io
