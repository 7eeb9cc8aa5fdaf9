// Taking a document number: the counter of a kind read, advanced and
// written under its record lock in one step (documents::take), against the
// floor of the same work done by hand on the open table: lock the record,
// read it, put the new value, commit, unlock.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "documents/kinds.h"
#include "documents/numbering.h"
#include "rt/io/clock.h"
#include "rt/table/fields.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "tools/demo_data.h"

namespace {

struct Fixture {
  Fixture() {
    std::string t = (std::filesystem::temp_directory_path() / "sklad-nrd-bench-XXXXXX").string();
    dir = mkdtemp(t.data());
    setenv("SKLAD_GUARD_DIR", (dir + "/guard").c_str(), 1);
    s = std::make_unique<shell::Session>(shell::SessionOptions{dir, &term, nullptr, &clock});
    tools::DemoSize z = tools::demoSize(1);
    z.items = 20;
    z.documents = 4;
    if (!tools::makeDemo(*s, z).ok()) abort();
    s->vars().set(shell::STACJA, rt::Value(1.0));
    if (!store::INIT_DBF(*s)) abort();
    kind = *documents::findKind(*s, "PW");
  }
  ~Fixture() {
    s.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5)};
  rt::term::HeadlessTerminal term;
  std::unique_ptr<shell::Session> s;
  documents::Kind kind;
};

void BM_TakeNumber(benchmark::State& state) {
  Fixture f;
  const documents::Counter c = documents::kindCounter(*f.s, f.kind);
  for (auto _ : state) {
    auto n = documents::take(*f.s, c);
    if (!n.ok()) abort();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TakeNumber);

void BM_FloorLockReadWriteUnlock(benchmark::State& state) {
  Fixture f;
  rt::table::WorkArea& a = f.s->areas().area(store::kSlowArea);
  for (auto _ : state) {
    if (!a.lockRecord(f.kind.recno).ok() || !a.goTo(f.kind.recno).ok()) abort();
    const double n = rt::table::number(a, "NRD") + 1;
    if (!a.put("NRD", rt::Value(n)).ok() || !a.commit().ok() || !a.unlockRecord(f.kind.recno).ok())
      abort();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FloorLockReadWriteUnlock);

}  // namespace
