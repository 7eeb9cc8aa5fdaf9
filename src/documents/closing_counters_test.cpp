// The month closing restarts the next month's document numbering by the
// numbering's own rule: every counter in a January; with J_ZER_NRD "T" every
// month except the carried goods issue notes, orders and advance invoices.
#include <gtest/gtest.h>

#include <map>

#include "documents/numbering.h"
#include "rt/core/xtext.h"
#include "store/closing.h"
#include "store/reindex_testing.h"

namespace documents {
namespace {

using store::testing::Row;
using store::testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }

TEST(ClosingCounters, TheNextMonthNumbersByTheNumberingRule) {
  struct Case {
    const char* bmr;
    const char* hh;
    const char* zer_nrd;
    const char* wz_przen;
    bool marker;  // ZERUJ1.NRD
    std::map<std::string, double> after;
  };
  const Case cases[] = {
      {"12.13", "13\\12", "N", "N", false, {{"FV ", 0}, {"WZ ", 0}, {"ZAM", 0}, {"FZ ", 0}}},
      {"03.14", "14\\03", "N", "N", false, {{"FV ", 57}, {"WZ ", 9}, {"ZAM", 4}, {"FZ ", 5}}},
      {"03.14", "14\\03", "T", "T", false, {{"FV ", 0}, {"WZ ", 9}, {"ZAM", 4}, {"FZ ", 5}}},
      {"03.14", "14\\03", "T", "N", false, {{"FV ", 0}, {"WZ ", 0}, {"ZAM", 4}, {"FZ ", 5}}},
      // The marker alone restarts only the kinds that name it; J_ZER_NRD
      // "T" restarts the month's numbering whatever the marker says.
      {"03.14", "14\\03", "N", "N", true, {{"FV ", 57}, {"WZ ", 0}, {"ZAM", 4}, {"FZ ", 5}}},
      {"03.14", "14\\03", "T", "N", true, {{"FV ", 0}, {"WZ ", 0}, {"ZAM", 4}, {"FZ ", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bmr) + " J_ZER_NRD " + c.zer_nrd + " J_WZ_PRZEN " + c.wz_przen +
                 (c.marker ? " ZERUJ1.NRD" : ""));
    Tree t(17, c.bmr);
    store::testing::Messages messages{t.session};
    t.period(c.hh);
    t.session.vars().set(shell::J_ZER_NRD, C(c.zer_nrd));
    t.session.vars().set(shell::J_WZ_PRZEN, C(c.wz_przen));
    if (c.marker) store::testing::spit(t.dir.file("ZERUJ1.NRD"), "");
    t.put("slow", {{{"RD", C("FV ")}, {"R_P", C("R")}, {"S_Z", C("S")}, {"NRD", N(57)}},
                   {{"RD", C("WZ ")},
                    {"R_P", C("R")},
                    {"S_Z", C("D")},
                    {"OPIS", C("WYDANIE ZERUJ1.NRD")},
                    {"NRD", N(9)}},
                   {{"RD", C("ZAM")}, {"R_P", C("R")}, {"S_Z", C("S")}, {"NRD", N(4)}},
                   {{"RD", C("FZ ")},
                    {"R_P", C("R")},
                    {"S_Z", C("S")},
                    {"OPIS", C("FAKTURA ZALICZKOWA ")},
                    {"NRD", N(5)}}});
    store::testing::spit(t.dir.file("parametr.mem"), "MEM");
    fillClosing(t.session);
    t.holdCompany();
    ASSERT_TRUE(store::M_CLOSE(t.session, true)) << ::testing::PrintToString(messages.shown);
    t.session.areas().closeAll();
    const std::string next = std::string(c.bmr) == "12.13" ? "14\\01" : "14\\04";
    t.session.vars().set(shell::HH, next);
    std::map<std::string, double> after;
    for (const Row& r : t.rows("slow", {"RD", "NRD"})) after[r.at("RD").text()] = r.at("NRD").num();
    EXPECT_EQ(after, c.after);
  }
}

}  // namespace
}  // namespace documents
