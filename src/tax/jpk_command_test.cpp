/*
 * Runs the built program as a shell would and checks its exit code, its output and the file it
 * leaves. Each case makes its own data tree, fills a period and the company data through the
 * library, then starts the binary in that directory. The cases cover a valid month, a file its
 * schema refuses, a month in the older layout, and periods that are absent or malformed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "rt/text/codepage.h"
#include "tax/firmajpk.h"
#include "tax/tax_testing.h"

namespace tax {
namespace {

using testing::day;
using testing::Tree;

struct Ran {
  int code;
  std::string out;
};

// The real binary in the tree's directory; stdout and stderr together.
Ran jpk(const Tree& t, const std::string& args) {
  // The working directory matters, as the command takes the tree from ".". The redirection of
  // stderr lets the tests find error messages in the same text as the path.
  const std::string cmd = "cd '" + t.dir.string() +
                          "' && SKLAD_SCHEMAS='" SKLAD_SOURCE_DIR
                          "/../shared/schemas' '" SKLAD_BINARY "' jpk " +
                          args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // A pipe that never opened, or a run that did not exit normally, gives -1, which no case
  // expects.
  const int st = p ? pclose(p) : -1;
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// Fills March 2026 with one invoice of 100 net and 23 VAT; the tax office code is the only thing
// that varies, so it alone decides whether the file passes.
void month(Tree& t, const char* kod_us) {
  t.write("KSEF.TXT", "");
  t.period("26\\03");
  ASSERT_TRUE(storeFirmaJpk(*t.s, {.kod_us = kod_us,
                                   .regon = "",
                                   .woj = "",
                                   .pow = "",
                                   .gmina = "",
                                   .ulica = "",
                                   .nr_domu = "",
                                   .poczta = ""})
                  .ok());
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.party("zo", "K001", "Odbiorca", "111-111-11-11");
  t.docs({{.rd = "FV ",
           .nrd = "       1",
           .date = day(2026, 3, 2),
           .odb = "K001",
           .regon = "111-111-11-11",
           .nodb = "Odbiorca",
           .lines = {{"23", 100, 23}}}});
}

TEST(JpkCommand, ExitsZeroOnlyForAFileThatPassesItsSchema) {
  {
    Tree t;
    month(t, "1206");
    const Ran r = jpk(t, "--period 03.26 --out marzec.xml");
    EXPECT_EQ(r.code, 0) << r.out;
    // The whole output is compared, so an additional line on either stream would fail the case.
    EXPECT_EQ(r.out, "marzec.xml\n");
    // With no purchases to set against it, the 23 of VAT on the single sale is the amount due.
    EXPECT_NE(t.read("marzec.xml").find("<tns:P_51>23</tns:P_51>"), std::string::npos);
  }
  {
    Tree t;
    // This office code is refused by the schema, which drives the command down its kept-file path.
    month(t, "0000");
    const Ran r = jpk(t, "--period 03.26");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("does not pass its schema"), std::string::npos) << r.out;
    EXPECT_TRUE(t.exists("jpk_xml/jpk_v7m_2026-03_bledny.xml"));
  }
  {
    // A month of 2016 gets JPK_VAT(1).
    Tree t;
    t.period("16\\04");
    ASSERT_TRUE(storeFirmaJpk(*t.s, {.kod_us = "1206",
                                     .regon = "",
                                     .woj = "W",
                                     .pow = "P",
                                     .gmina = "G",
                                     .ulica = "",
                                     .nr_domu = "1",
                                     .poczta = "X"})
                    .ok());
    t.kind("FV ", "R", "S", "FAKTURA VAT");
    t.docs({{.rd = "FV ",
             .nrd = "      12",
             .date = day(2016, 4, 5),
             .odb = "ROZNI",
             .lines = {{"23", 100, 23}}}});
    // No --out is given, so the file gets its default name, built from the first and last day and
    // the sides.
    const Ran r = jpk(t, "--period 04.16");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(
        t.read("jpk_xml/jpk_vat_2016-04-01_2016-04-30sz.xml").find("<tns:PodatekNalezny>23.00<"),
        std::string::npos);
  }
  {
    Tree t;
    month(t, "1206");
    // The period is well formed but the tree has no such month, so this is a failure with code 1;
    // the two malformed periods below stop at the usage check with 2.
    const Ran missing = jpk(t, "--period 04.26");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("Brak pliku 26\\04\\slow"), std::string::npos) << missing.out;
    EXPECT_EQ(jpk(t, "--period 13.26").code, 2);
    EXPECT_EQ(jpk(t, "--period ../x").code, 2);
  }
}

}  // namespace
}  // namespace tax
