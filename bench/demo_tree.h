// The demo tree the document benchmarks run on: the generator's items and
// documents on the period of a fixed clock (5 March 2014, as in the tests),
// made once per run in a temporary folder removed when the run ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"
#include "temp_folder.h"
#include "tools/demo_data.h"

namespace bench_demo {

inline void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "%s failed\n", what);
    abort();
  }
}

inline rt::io::FixedClock& clock() {
  static rt::io::FixedClock c{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
  return c;
}

// The tree of `items` items and `documents` documents, with the marker
// files named; the same tree for every call of the run.
inline const std::string& tree(int items, int documents,
                               std::initializer_list<const char*> markers = {}) {
  static const bench_temp::TempFolder root{[&] {
    std::string dir = bench_temp::makeFolder("sklad-doc-bench-");
    rt::term::HeadlessTerminal term;
    shell::Session s({.root = dir, .term = &term, .clock = &clock()});
    tools::DemoSize z = tools::demoSize(items);
    z.documents = documents;
    check(tools::makeDemo(s, z).ok(), "demo");
    for (const char* m : markers) std::ofstream(dir + "/" + m) << "";
    return dir;
  }()};
  return root.path;
}

}  // namespace bench_demo
