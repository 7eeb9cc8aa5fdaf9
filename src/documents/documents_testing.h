// A station on a demo data tree for the documents' tests: the company
// record, operators, the standard kinds, items and parties of the period
// 14\03 made by the demo generator, every table of the period open in its
// area as the program keeps it, a headless terminal on a fixed clock
// (5 March 2014) and the messages the operator was shown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "shell/base/shell_testing.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/store_testing.h"
#include "tools/demo_data.h"

namespace documents::testing {

inline tools::DemoSize smallDemo() {
  tools::DemoSize z;
  z.items = 20;
  z.customers = 6;
  z.suppliers = 3;
  z.employees = 1;
  z.others = 1;
  z.notes = 1;
  z.documents = 4;
  z.max_lines = 2;
  return z;
}

struct DocStation : shell::testing::TempSession {
  store::testing::Messages messages{*s};

  explicit DocStation(std::initializer_list<const char*> markers = {}) {
    setenv("SKLAD_GUARD_DIR", (dir / "guard").c_str(), 1);
    for (const char* m : markers) write(m, "");
    EXPECT_TRUE(tools::makeDemo(*s, smallDemo()).ok());
    open();
  }
  void open() {
    // Deleted records hidden, as the program runs.
    s->areas().setShowDeleted(false);
    s->vars().set(shell::STACJA, rt::Value(1.0));
    EXPECT_TRUE(store::INIT_DBF(*s)) << (messages.shown.empty() ? "" : messages.shown.back());
  }
  rt::table::WorkArea& area(int n) { return s->areas().area(n); }
  std::string utf(std::string_view cp852) const { return rt::toUtf8(cp852); }
  bool told(std::string_view utf8) const { return messages.has(rt::fromUtf8(utf8)); }
};

}  // namespace documents::testing
