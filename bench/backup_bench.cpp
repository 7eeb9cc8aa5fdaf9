// Archiving a period of realistic size (100,000 stock items, 200,000
// document headers, 1,000,000 document lines, 200,000 settlement items):
// the built-in copy (deflate, then every member read back through its CRC
// and header) against `zip -6` on the same files, and against the floor of
// deflating the same bytes in memory at the copy's level.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maintenance/archive.h"
#include "period_gen.h"
#include "rt/term/headless.h"
#include "store/store_hooks.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Dir {
  Dir() {
    std::string t = (fs::temp_directory_path() / "sklad-backup-bench-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Dir() { fs::remove_all(path); }
  std::string path;
};

struct Period {
  Period()
      : clock(rt::io::FixedClock::at(2014, 3, 17, 9, 0, 0)),
        session({.root = dir.path, .term = &term, .clock = &clock}) {
    store::storeHooks(session).message = [](shell::Session&, std::string_view, double) {};
    bench_period::generate(session);
    fs::create_directories(dir.path + "/out");
    plan = maintenance::periodPlans(session, maintenance::Period{3, 14}, clock.now())[0];
    for (const auto& m : plan.members) bytes += fs::file_size(m.source);
  }
  Dir dir;
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock;
  shell::Session session;
  maintenance::ArchivePlan plan;
  uint64_t bytes = 0;
};

Period& period() {
  static Period p;
  return p;
}

// The copy at the level given (the program's is kZipLevel).
void BM_BuiltInCopy(benchmark::State& state) {
  Period& p = period();
  maintenance::ArchivePlan plan = p.plan;
  plan.level = static_cast<int>(state.range(0));
  for (auto _ : state)
    bench_period::check(maintenance::writeArchive(p.dir.path + "/out", plan), "archive");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
  state.counters["archive_bytes"] =
      static_cast<double>(fs::file_size(p.dir.path + "/out/VAT0314.ZIP"));
}
BENCHMARK(BM_BuiltInCopy)
    ->Arg(maintenance::kZipLevel)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// zip -6 run on the same files, from the working directory as the copy
// names them, without a shell.
void BM_ZipMinus6(benchmark::State& state) {
  Period& p = period();
  std::vector<std::string> args = {"zip", "-6", "-q", "-X", p.dir.path + "/out/zip6.zip"};
  for (const auto& m : p.plan.members) args.push_back(m.name);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    fs::remove(p.dir.path + "/out/zip6.zip");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, p.dir.path.c_str());
    pid_t pid;
    if (posix_spawnp(&pid, "zip", &fa, nullptr, argv.data(), environ) != 0) std::abort();
    int st = 0;
    waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
  state.counters["archive_bytes"] =
      static_cast<double>(fs::file_size(p.dir.path + "/out/zip6.zip"));
}
BENCHMARK(BM_ZipMinus6)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same bytes, already in memory, deflated at the level given.
void BM_DeflateInMemory(benchmark::State& state) {
  Period& p = period();
  std::vector<std::string> files;
  for (const auto& m : p.plan.members) {
    std::ifstream f(m.source, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    files.push_back(ss.str());
  }
  std::vector<Bytef> out;
  for (auto _ : state) {
    for (const auto& f : files) {
      uLongf len = compressBound(f.size());
      out.resize(len);
      if (compress2(out.data(), &len, reinterpret_cast<const Bytef*>(f.data()), f.size(),
                    static_cast<int>(state.range(0))) != Z_OK)
        std::abort();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_DeflateInMemory)
    ->Arg(maintenance::kZipLevel)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
