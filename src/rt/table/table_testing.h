// Helpers for the table tests: a temporary directory that removes itself,
// whole-file bytes, and a child process that runs a piece of the engine
// and answers its parent through pipes, for lock tests between real
// processes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "rt/core/status.h"

namespace rt::table::testing {

// ASSERT_OK(status) << "more": fails with the status's message.
inline ::testing::AssertionResult isOk(const Status& s) {
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.message();
}
#define ASSERT_OK(expr) ASSERT_TRUE(::rt::table::testing::isOk(expr)) << #expr ": "
#define EXPECT_OK(expr) EXPECT_TRUE(::rt::table::testing::isOk(expr)) << #expr ": "

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sklad-table-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    path_ = p ? p : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A forked child running `body`, which talks to the parent with send() and
// expect() and ends with its return value as exit code. The child uses only
// the engine and leaves with _exit, so the test framework's state in it is
// never run down twice.
class Child {
 public:
  using Body = std::function<int(Child&)>;
  explicit Child(const Body& body) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      in_ = down[0];
      out_ = up[1];
      int rc = body(*this);
      ::_exit(rc);
    }
    ::close(down[0]);
    ::close(up[1]);
    in_ = up[0];
    out_ = down[1];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      int st;
      ::waitpid(pid_, &st, 0);
    }
    ::close(in_);
    ::close(out_);
  }

  // One byte each way.
  void send(char c) {
    while (::write(out_, &c, 1) < 0 && errno == EINTR) {
    }
  }
  // The next byte from the other side, or 0 when it has gone.
  char receive() {
    char c = 0;
    ssize_t r;
    while ((r = ::read(in_, &c, 1)) < 0 && errno == EINTR) {
    }
    return r == 1 ? c : 0;
  }
  // Exit code of the child (128 + signal when killed).
  int wait() {
    int st = 0;
    ::waitpid(pid_, &st, 0);
    reaped_ = true;
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return WEXITSTATUS(st);
  }
  void kill(int sig) { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

}  // namespace rt::table::testing
