#include "rt/table/key_plan.h"

#include <gtest/gtest.h>

#include "rt/table/table_testing.h"
#include "rt/table/workarea.h"

namespace rt::table {
namespace {

using testing::TempDir;

// What gets a plan and what stays with the evaluator; every plan gives the
// evaluator's bytes, past the widths (STR of RECNO() beyond its digits) too.
TEST(KeyPlan, PlansWhatTheyKnowAndMatchTheEvaluator) {
  TempDir dir;
  std::string path = dir.file("t.dbf");
  auto st = parseStructure("t,NAZWA,C,10,0,KWOTA,N,8,2,DATA,D,8,0,JEST,L,1,0,OPIS,M,10,0");
  ASSERT_TRUE(st.ok());
  ASSERT_OK(DbfFile::create(io::Fs::real(), path, st->fields));
  WorkArea wa;
  ASSERT_OK(wa.open(path, "T", Share::kExclusive));
  const char* names[] = {"ala ma", "ĄĘ żółw", "", "zebra", "Ala"};
  for (int r = 0; r < 120; ++r) {
    ASSERT_OK(wa.appendBlank());
    ASSERT_OK(wa.put("NAZWA", Value(names[r % 5])));
    ASSERT_OK(wa.put("KWOTA", Value((r % 7 - 3) * 1234.567)));
    if (r % 3) {
      ASSERT_OK(wa.put("DATA", Value(Date::fromYmd(2026, 1 + r % 12, 1 + r % 28))));
    }
  }
  ASSERT_OK(wa.commit());
  struct Case {
    const char* text;
    bool plan;
  };
  const Case cases[] = {
      {"nazwa", true},
      {"UPPER(nazwa)+DTOS(data)", true},
      {"t->nazwa+STR(RECNO(),2)", true},  // asterisks from record 100 on
      {"STR(kwota)+STR(kwota,6,1)+STR(kwota,12,3)+STR(kwota-kwota,4)", true},
      {"DESCEND(SUBSTR(nazwa,-3))+LEFT(nazwa,2)+RIGHT(nazwa,20)+SUBSTR(nazwa,0,4)", true},
      {"IIF(nazwa=\"ala\",\"A\",\"B\")+IIF(nazwa==\"Ala\",'1','2')+IIF(nazwa#'z','x','y')", true},
      {"IIF(SUBSTR(nazwa,2,1)<>\"l\",nazwa,DTOS(data)+\"  \")", true},
      {"TRIM(nazwa)", false},                    // no fixed length
      {"nazwa-nazwa", false},                    // trailing blanks move
      {"other->nazwa", false},                   // another area
      {"IIF(jest,\"A\",\"B\")", false},          // a logical condition
      {"IIF(nazwa=\"a\",\"A\",\"BB\")", false},  // branches of two lengths
      {"STR(kwota,3.5)", false},
      {"opis", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto plan = KeyPlan::compile(c.text, *wa.table(), wa.alias());
    ASSERT_EQ(plan != nullptr, c.plan);
    if (!plan) continue;
    auto e = expr::Expr::compile(c.text, wa.binder());
    ASSERT_TRUE(e.ok()) << e.status().message();
    for (uint32_t r = 1; r <= 120; ++r) {
      ASSERT_OK(wa.goTo(r));
      auto v = e->eval();
      ASSERT_TRUE(v.ok());
      std::string got(static_cast<size_t>(plan->length()), '?');
      plan->eval(wa.table()->buffer().data(), r, got.data());
      ASSERT_EQ(got, v->text()) << "record " << r;
    }
  }
}

}  // namespace
}  // namespace rt::table
