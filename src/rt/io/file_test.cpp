#include "rt/io/file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rt::io {
namespace {

class IoFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sklad_io_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(IoFile, LocksBelongToTheOpenFileNotTheProcess) {
  Fs& fs = Fs::real();
  std::string p = dir_ + "/t.dbf";
  auto a = fs.open(p, Open::kCreate);
  ASSERT_TRUE(a.ok());
  auto b = fs.open(p, Open::kReadWrite);
  auto c = fs.open(p, Open::kReadWrite);
  ASSERT_TRUE(b.ok() && c.ok());
  ASSERT_TRUE((*a)->lock(1000000001, 1, true).ok());
  EXPECT_EQ((*b)->lock(1000000001, 1, true).code(), Code::kLocked);
  EXPECT_EQ((*b)->lock(1000000001, 1, false).code(), Code::kLocked);
  // Closing another open of the same file keeps a's lock.
  c.value().reset();
  EXPECT_EQ((*b)->lock(1000000001, 1, true).code(), Code::kLocked);
  // And another process sees it.
  pid_t pid = fork();
  if (pid == 0) {
    auto f = Fs::real().open(p, Open::kReadWrite);
    _exit(f.ok() && (*f)->lock(1000000001, 1, true).code() == Code::kLocked ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  ASSERT_TRUE((*a)->unlock(1000000001, 1).ok());
  EXPECT_TRUE((*b)->lock(1000000001, 1, true).ok());
}

TEST_F(IoFile, AtomicWriteSurvivesAFailedWrite) {
  std::string p = dir_ + "/parametr.mem";
  ASSERT_TRUE(writeFileAtomic(Fs::real(), p, "old").ok());
  FaultFs faulty(Fs::real());
  faulty.short_write_bytes = 1;
  faulty.on_write = [](const std::string&, int) { return Status::Io("disk full"); };
  Status s = writeFileAtomic(faulty, p, "new content");
  EXPECT_EQ(s.code(), Code::kIo);
  EXPECT_EQ(*readWholeFile(Fs::real(), p), "old");
  EXPECT_FALSE(Fs::real().exists(p + ".tmp"));
}

TEST_F(IoFile, ShortFileIsCorruptNotGarbage) {
  std::string p = dir_ + "/short";
  ASSERT_TRUE(writeFileAtomic(Fs::real(), p, "abc").ok());
  auto f = Fs::real().open(p, Open::kRead);
  char buf[8];
  EXPECT_EQ((*f)->readExact(0, buf, 8).code(), Code::kCorrupt);
  EXPECT_EQ(Fs::real().open(dir_ + "/none", Open::kRead).status().code(), Code::kNotFound);
}

// A mapped reader sees another writer's changes and appends at once, and
// a file cut short under its mapping reads short instead of faulting.
TEST_F(IoFile, MappedReadsFollowOtherWriters) {
  Fs& fs = Fs::real();
  std::string p = dir_ + "/t.dbf";
  auto w = fs.open(p, Open::kCreate);
  ASSERT_TRUE(w.ok());
  std::string page(8192, 'a');
  ASSERT_TRUE((*w)->write(0, page.data(), page.size()).ok());
  auto r = fs.open(p, Open::kRead);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE((*r)->mapForReading())
      << "the test directory is on a file system without coherent mappings";
  char buf[4];
  ASSERT_TRUE((*w)->write(100, "xyz", 3).ok());
  ASSERT_TRUE((*r)->readExact(100, buf, 3).ok());
  EXPECT_EQ(std::string(buf, 3), "xyz");
  // Beyond the mapped size: the system call, then the mapping follows size().
  ASSERT_TRUE((*w)->write(8192, "new", 3).ok());
  ASSERT_TRUE((*r)->readExact(8192, buf, 3).ok());
  EXPECT_EQ(std::string(buf, 3), "new");
  ASSERT_EQ(*(*r)->size(), 8195u);
  // Cut short by the writer while mapped: a whole page gone under the mapping.
  ASSERT_TRUE((*w)->truncate(10).ok());
  size_t got = 99;
  ASSERT_TRUE((*r)->read(8190, buf, 4, &got).ok());
  EXPECT_EQ(got, 0u);
  EXPECT_EQ((*r)->readExact(5000, buf, 1).code(), Code::kCorrupt);
  ASSERT_TRUE((*r)->readExact(0, buf, 3).ok());
  EXPECT_EQ(std::string(buf, 3), "aaa");
}

}  // namespace
}  // namespace rt::io
