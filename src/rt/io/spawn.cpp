/*
 * Runs a program with posix_spawnp, feeds it text on standard input and gathers its stdout and
 * stderr through one pipe. The input is written in full before the start; afterwards the parent
 * only reads, until end of file or the deadline, and then reaps the child. Descriptors here are
 * plain ints, so every early return closes those already open.
 */
#include "rt/io/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace rt::io {

namespace {

double monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A name given in extra replaces the inherited variable: PATH=/bin in environ and PATH=/x in extra
// leave only PATH=/x. Entries of extra are appended as they are, duplicates included.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string var(*e);
    const std::string name = var.substr(0, var.find('='));
    bool replaced = false;
    for (const std::string& x : extra)
      if (x.substr(0, x.find('=')) == name) replaced = true;
    if (!replaced) env.push_back(var);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

Result<SpawnResult> spawnAndWait(const std::vector<std::string>& argv, const SpawnOptions& opt) {
  if (argv.empty() || argv[0].empty()) return Status::Invalid("no program to run");
  // The input sits in an anonymous file, so a program that does not read it
  // can never block us on a full pipe.
  const int in = memfd_create("spawn-stdin", MFD_CLOEXEC);
  if (in < 0) return Status::Io(std::string("memfd_create: ") + std::strerror(errno));
  for (size_t done = 0; done < opt.stdin_text.size();) {
    const ssize_t n = ::write(in, opt.stdin_text.data() + done, opt.stdin_text.size() - done);
    if (n <= 0) {
      ::close(in);
      return Status::Io(std::string("stdin of ") + argv[0] + ": " + std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  // The child's descriptor 0 shares this file offset, so without the rewind it would start at the
  // end and read nothing.
  lseek(in, 0, SEEK_SET);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ::close(in);
    return Status::Io(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Both descriptors are close-on-exec; only the copies made here on 0, 1 and 2 reach the program.
  posix_spawn_file_actions_adddup2(&fa, in, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  std::vector<char*> args;
  // These are pointers into argv's own strings, and envp likewise points into env, so both must
  // stay unchanged until the spawn returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> env = environment(opt.env);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data());
  // The parent must give up its write end of the pipe, or the read loop would never see end of
  // file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(in);
  ::close(out[1]);
  // posix_spawnp returns the error number itself, so the message uses rc and not errno.
  if (rc != 0) {
    ::close(out[0]);
    return Status::NotFound("cannot run " + argv[0] + ": " + std::strerror(rc));
  }
  SpawnResult r;
  const double deadline = opt.timeout_seconds > 0 ? monotonic() + opt.timeout_seconds : 0;
  bool killed = false;
  for (;;) {
    int wait_ms = -1;
    if (deadline > 0) {
      const double left = deadline - monotonic();
      if (left <= 0) {
        kill(pid, SIGKILL);
        killed = true;
        break;
      }
      // The added millisecond stops a busy loop near the deadline: 0.0004 s left would otherwise
      // truncate to a wait of 0.
      wait_ms = static_cast<int>(left * 1000) + 1;
    }
    pollfd p{out[0], POLLIN, 0};
    const int pr = poll(&p, 1, wait_ms);
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the limit the bytes are still read but dropped, so a talkative program does not block
    // on a full pipe.
    if (r.output.size() < 65536) r.output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int st = 0;
  // A killed child is reaped here too, so it does not stay a zombie.
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (killed) return Status::Io(argv[0] + " did not end in time and was stopped");
  r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace rt::io
