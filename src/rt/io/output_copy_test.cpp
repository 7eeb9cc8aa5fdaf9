/*
 * Runs OutputCopy on real files in a temporary directory, once normally and once through a FaultFs
 * that refuses writes, and compares the bytes left on disk.
 */
#include "rt/io/output_copy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace rt::io {
namespace {

class Copy : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sklad_copy_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(Copy, LinesReachTheFileAsTheyAreWrittenAndAnOldFileIsEmptied) {
  const std::string p = dir_ + "/wydruk01.prn";
  ASSERT_TRUE(writeFileAtomic(Fs::real(), p, "an old print that must not survive").ok());
  OutputCopy copy(Fs::real(), p);
  copy.line("Indeksowanie - prosze czekac");
  EXPECT_EQ(*readWholeFile(Fs::real(), p), "Indeksowanie - prosze czekac\r\n")
      << "a crash after this line still leaves it in the file";
  // An empty line still puts CR LF in the file, because line() adds the ending before write()
  // tests for empty input.
  copy.line("");
  copy.write("\f");
  EXPECT_TRUE(copy.close().ok());
  EXPECT_EQ(*readWholeFile(Fs::real(), p), "Indeksowanie - prosze czekac\r\n\r\n\f");
}

TEST_F(Copy, TheFirstFailureEndsTheCopyAndIsKept) {
  const std::string p = dir_ + "/wydruk01.prn";
  FaultFs full(Fs::real());
  // "one" is write 1 and passes; "two" is write 2 and fails, and "three" is not tried.
  full.on_write = [](const std::string&, int n) {
    return n >= 2 ? Status::Io("No space left on device") : Status::Ok();
  };
  OutputCopy copy(full, p);
  copy.line("one");
  copy.line("two");
  copy.line("three");
  EXPECT_EQ(copy.status().code(), Code::kIo);
  EXPECT_EQ(copy.close().message(), "No space left on device");
  EXPECT_EQ(*readWholeFile(Fs::real(), p), "one\r\n") << "nothing after the failed write";

  // With no directory there is no open file, so close() returns the status kept by the
  // constructor.
  OutputCopy nowhere(Fs::real(), dir_ + "/no/such/dir/wydruk01.prn");
  nowhere.line("lost");
  const Status st = nowhere.close();
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("wydruk01.prn"), std::string::npos) << st.message();
}

}  // namespace
}  // namespace rt::io
