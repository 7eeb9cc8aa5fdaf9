// A station for the operator and company tests: a temporary data directory
// with the company table open in area 1 as a running station keeps it, a
// headless terminal and a fixed clock (5 March 2014, 12:00).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/session.h"
#include "shell/base/shell_testing.h"
#include "store/firma.h"
#include "store/net.h"

namespace master::testing {

struct Station : shell::testing::TempSession {
  Station() {
    setenv("SKLAD_GUARD_DIR", (dir / "guard").c_str(), 1);
    open();
  }
  void open() {
    shell::Session& ss = *s;
    if (!exists("firma.dbf")) (void)store::TWORZ_FIRMA(ss);
    (void)ss.areas().select(1);
    (void)store::NET_USE(ss, "firma", "firma", false, 1);
    rt::table::WorkArea& f = ss.areas().area(1);
    if (f.lastRec() == 0) {
      (void)f.appendBlank();
      (void)f.put("ST", rt::Value(std::string(30, '0')));
      (void)f.commit();
    }
    ss.vars().set(shell::STACJA, 2);
  }
  // A new start of the program on the same directory.
  void restart() {
    reset();
    open();
  }
  // A field of the first record of a table, read by a reader of its own.
  std::string field(const std::string& table, std::string_view name, uint32_t rec = 1) {
    rt::table::WorkArea a;
    if (!a.open((dir / table).string()).ok()) return "<no table>";
    if (!a.goTo(rec).ok()) return "<no record>";
    auto v = a.get(name);
    return v.ok() ? (v->isText()  ? v->text()
                     : v->isNum() ? std::to_string(v->num())
                                  : "?")
                  : "<no field>";
  }
  // Appends an operator straight into prawa.dbf.
  void addOperator(std::string nr, std::string name, std::string haslo, std::string prawa,
                   std::string prawa1 = std::string(20, 'N'), std::string hash = "") {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open((dir / "prawa.dbf").string()).ok());
    ASSERT_TRUE(a.appendBlank().ok());
    (void)a.put("NR", rt::Value(nr));
    (void)a.put("NAZWISKO", rt::Value(name));
    (void)a.put("HASLO", rt::Value(haslo));
    (void)a.put("PRAWA", rt::Value(prawa));
    (void)a.put("PRAWA1", rt::Value(prawa1));
    if (!hash.empty()) (void)a.put("HASLO_HASH", rt::Value(hash));
    ASSERT_TRUE(a.commit().ok());
  }
  std::string log() const {
    std::ifstream in(dir / "logowanie.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string utf(std::string_view cp852) const { return rt::toUtf8(cp852); }
};

}  // namespace master::testing
