#include "rt/expr/expr.h"

#include <gtest/gtest.h>

#include <map>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"

namespace rt::expr {
namespace {

// A record of a document line plus an aliased area and a few variables.
class TestBinder : public Binder {
 public:
  TestBinder() {
    put("", "RD", Value("PZ"), {Type::kChar, 2, 0});
    put("", "NRD", Value("000123"), {Type::kChar, 6, 0});
    put("", "LP", Value("  7"), {Type::kChar, 3, 0});
    put("", "DATA", Value(Date::fromYmd(2014, 3, 5)), {Type::kDate, 8, 0});
    put("", "PUSTA", Value(Date()), {Type::kDate, 8, 0});
    put("", "MAG", Value("01"), {Type::kChar, 2, 0});
    put("", "INDEKS", Value("AB-100    "), {Type::kChar, 10, 0});
    put("", "NAZWA", Value(padRight(fromUtf8("łódź żółta"), 20)), {Type::kChar, 20, 0});
    put("", "R_P", Value("P"), {Type::kChar, 1, 0});
    put("", "S_Z", Value("Z"), {Type::kChar, 1, 0});
    put("", "X", Value("R"), {Type::kChar, 1, 0});
    put("", "S", Value("ab"), {Type::kChar, 2, 0});
    put("", "ILOSC", Value(-12.5), {Type::kNum, 10, 3});
    put("", "CENA", Value(4.0), {Type::kNum, 8, 2});
    put("", "SZT", Value(42), {Type::kNum, 6, 0});
    put("", "OK", Value(true), {Type::kLogic, 1, 0});
    put("", "UWAGI", Value::memo("memo text"), {Type::kMemo, 10, 0});
    put("FA_NX", "ZAP", Value("Z1"), {Type::kChar, 2, 0});
    vars["J_FIRMA"] = Value("ACME");
    vars["RD"] = Value("variable, not field");
    vars["J_ILE"] = Value(3);
  }

  void put(const std::string& alias, const std::string& name, Value v, Shape shape) {
    fields[alias + "|" + name] = {std::move(v), shape};
  }

  std::optional<FieldBinding> field(std::string_view alias, std::string_view name) override {
    ++lookups;
    auto it = fields.find(std::string(alias) + "|" + std::string(name));
    if (it == fields.end()) return std::nullopt;
    auto* slot = &it->second.first;
    return FieldBinding{[slot] { return *slot; }, it->second.second};
  }
  std::optional<Getter> variable(std::string_view name) override {
    ++lookups;
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    auto* slot = &it->second;
    return Getter([slot] { return *slot; });
  }
  std::optional<Function> function(std::string_view name) override {
    if (name == "RECNO")
      return Function([this](std::span<const Value>) -> Result<Value> { return Value(recno); });
    if (name == "DELETED")
      return Function([](std::span<const Value>) -> Result<Value> { return Value(false); });
    return std::nullopt;
  }

  std::map<std::string, std::pair<Value, Shape>> fields;
  std::map<std::string, Value> vars;
  int recno = 17;
  int lookups = 0;
};

std::string show(const Value& v) {
  switch (v.type()) {
    case Type::kNil:
      return "NIL";
    case Type::kChar:
    case Type::kMemo:
      return "\"" + toUtf8(v.text()) + "\"";
    case Type::kNum:
      return std::to_string(v.num());
    case Type::kDate:
      return "D:" + v.date().dtos();
    case Type::kLogic:
      return v.logic() ? ".T." : ".F.";
  }
  return "?";
}

Result<Value> run(const std::string& text, Binder& b) {
  auto e = Expr::compile(text, b);
  if (!e.ok()) return e.status();
  return e->eval();
}

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock([] { return Date::fromYmd(2024, 2, 29); });
  }
  void TearDown() override { setClock(nullptr); }
  TestBinder binder;
};

TEST_F(ExprTest, EvaluatesTableOfCases) {
  struct Case {
    std::string text;
    Value want;
  };
  const std::vector<Case> cases = {
      // literals
      {"1", Value(1)},
      {"1.50", Value(1.5)},
      {".5", Value(0.5)},
      {".T.", Value(true)},
      {".y.", Value(true)},
      {".F.", Value(false)},
      {".N.", Value(false)},
      {"NIL", Value()},
      {"[brackets]", Value("brackets")},
      // arithmetic and precedence
      {"1+2*3", Value(7)},
      {"(1+2)*3", Value(9)},
      {"-2+5", Value(3)},
      {"--2", Value(2)},
      {"7%3", Value(1)},
      {"2**3", Value(8)},
      {"2^3", Value(8)},
      {"10/4", Value(2.5)},
      // texts
      {"rd+nrd+lp", Value("PZ000123  7")},
      {"\"ab  \"-\"cd\"", Value("abcd  ")},
      {"'ab'-'cd'", Value("abcd")},
      {"uwagi+'!'", Value("memo text!")},
      // dates
      {"data+1", Value(Date::fromYmd(2014, 3, 6))},
      {"1+data", Value(Date::fromYmd(2014, 3, 6))},
      {"data-5", Value(Date::fromYmd(2014, 2, 28))},
      {"data-CTOD('01.03.2014')", Value(4)},
      {"pusta+1", Value(Date())},
      // comparisons with exact comparison off
      {"'ABC'='AB'", Value(true)},
      {"'AB'='ABC'", Value(false)},
      {"'AB'=''", Value(true)},
      {"''='AB'", Value(false)},
      {"'ABC'=='AB'", Value(false)},
      {"'AB'=='AB'", Value(true)},
      {"'ABC'<>'AB'", Value(false)},
      {"'ABC'!='ABD'", Value(true)},
      {"'ABC'#'ABD'", Value(true)},
      {"'ABC'<'ABD'", Value(true)},
      {"'AB'<'ABC'", Value(true)},
      {"'ABC'>'AB'", Value(false)},
      {"'ABC'>='AB'", Value(true)},
      {"'AB'<='ABC'", Value(true)},
      {"2<10", Value(true)},
      {"2.5>=2.5", Value(true)},
      {"data>CTOD('04.03.2014')", Value(true)},
      {"pusta<data", Value(true)},
      {"'B'$'ABC'", Value(true)},
      {"'BD'$'ABC'", Value(false)},
      {"''$'ABC'", Value(false)},
      {"NIL=NIL", Value(true)},
      {"NIL=1", Value(false)},
      // logic, with .NOT. looser than comparisons
      {".NOT. 1=2", Value(true)},
      {"!.T. .OR. .T.", Value(true)},
      {".T. .AND. .F. .OR. .T.", Value(true)},
      {".F. .AND. 1/0=1", Value(false)},  // short circuit: the division never runs
      {".T. .OR. 1/0=1", Value(true)},
      {"ok .and. r_p='P'", Value(true)},
      // names: fields first, then variables, alias and M->
      {"rd", Value("PZ")},
      {"M->rd", Value("variable, not field")},
      {"memvar->J_FIRMA", Value("ACME")},
      {"j_firma", Value("ACME")},
      {"FIELD->rd", Value("PZ")},
      {"fa_nx->zap", Value("Z1")},
      {"FA_NX -> ZAP", Value("Z1")},
      // functions
      {"DTOS(data)", Value("20140305")},
      {"DTOS(pusta)", Value("        ")},
      {"DTOC(data)", Value("05.03.2014")},
      {"CTOD('29.02.2024')", Value(Date::fromYmd(2024, 2, 29))},
      {"STOD('20240229')", Value(Date::fromYmd(2024, 2, 29))},
      {"DATE()", Value(Date::fromYmd(2024, 2, 29))},
      {"YEAR(data)", Value(2014)},
      {"MONTH(data)", Value(3)},
      {"DAY(data)", Value(5)},
      {"DOW(data)", Value(4)},
      {"YEAR(pusta)", Value(0)},
      {"STR(42)", Value("        42")},
      {"STR(3.14159,6)", Value("     3")},
      {"STR(3.14159,6,2)", Value("  3.14")},
      {"STR(-5,4)", Value("  -5")},
      {"STR(-0.5,5,1)", Value(" -0.5")},
      {"STR(-2.5,3)", Value(" -3")},  // half away from zero
      {"STR(12345,3)", Value("***")},
      {"STR(ilosc)", Value("   -12.500")},
      {"STR(szt)", Value("    42")},
      {"STRZERO(42,5)", Value("00042")},
      {"STRZERO(-5,4)", Value("-005")},
      {"SUBSTR('abcdef',2,3)", Value("bcd")},
      {"SUBSTR('abcdef',4)", Value("def")},
      {"SUBSTR('abcdef',-2)", Value("ef")},
      {"SUBSTR('abcdef',0,2)", Value("ab")},
      {"SUBSTR('abc',9)", Value("")},
      {"SUBSTR('abc',2,-1)", Value("")},
      {"SUBS('abcdef',2,2)", Value("bc")},
      {"LEFT('abc',2)", Value("ab")},
      {"LEFT('abc',9)", Value("abc")},
      {"RIGHT('abc',2)", Value("bc")},
      {"RIGHT('abc',0)", Value("")},
      {"UPPER('ab1z')", Value("AB1Z")},
      {"LOWER('AB1Z')", Value("ab1z")},
      {"TRIM('  a  ')", Value("  a")},
      {"RTRIM('  a  ')", Value("  a")},
      {"LTRIM('  a  ')", Value("a  ")},
      {"ALLTRIM('  a  ')", Value("a")},
      {"IIF(r_p='P','A',r_p)", Value("A")},
      {"IF(x='P','A',x)", Value("R")},
      {"IIF(.T.,1,1/0)", Value(1)},
      {"IIF(ok,'yes',1/0)", Value("yes")},
      {"VAL(' -12.5xyz')", Value(-12.5)},
      {"VAL('abc')", Value(0)},
      {"VAL('')", Value(0)},
      {"LEN('abc')", Value(3)},
      {"LEN(nazwa)", Value(20)},
      {"SPACE(3)", Value("   ")},
      {"SPACE(-1)", Value("")},
      {"REPLICATE('ab',3)", Value("ababab")},
      {"REPL('-',2)", Value("--")},
      {"ABS(-3)", Value(3)},
      {"INT(-3.7)", Value(-3)},
      {"INT(3.7)", Value(3)},
      {"ROUND(2.345,2)", Value(2.35)},
      {"ROUND(-2.5,0)", Value(-3)},
      {"ROUND(1234,-2)", Value(1200)},
      {"EMPTY('  ')", Value(true)},
      {"EMPTY(pusta)", Value(true)},
      {"EMPTY(0)", Value(true)},
      {"EMPTY(rd)", Value(false)},
      {"EMPTY(NIL)", Value(true)},
      {"PADR('ab',4)", Value("ab  ")},
      {"PADL('ab',4,'*')", Value("**ab")},
      {"PADC('ab',5)", Value(" ab  ")},
      {"PADR('abcdef',3)", Value("abc")},
      {"PADL(42,5)", Value("   42")},
      {"AT('b','abcb')", Value(2)},
      {"RAT('b','abcb')", Value(4)},
      {"AT('','abc')", Value(0)},
      {"AT('x','abc')", Value(0)},
      {"CHR(65)", Value("A")},
      {"CHR(321)", Value("A")},
      {"ASC('A')", Value(65)},
      {"ASC('')", Value(0)},
      {"MAX(1,2)", Value(2)},
      {"MIN(data,CTOD('01.01.2000'))", Value(Date::fromYmd(2000, 1, 1))},
      {"VALTYPE(data)", Value("D")},
      {"VALTYPE(uwagi)", Value("C")},
      {"VALTYPE(NIL)", Value("U")},
      {"STRTRAN('a.b.c','.','-')", Value("a-b-c")},
      {"STRTRAN('a.b.c','.')", Value("abc")},
      {"STRTRAN('a.b.c.d','.','-',2,1)", Value("a.b-c.d")},
      {"RECNO()", Value(17)},
      {"RECN()", Value(17)},
      {"DELETED()", Value(false)},
      {"DESCEND(-3)", Value(3)},
      {"DESCEND(.T.)", Value(false)},
      {"DESCEND(DESCEND('xyz'))", Value("xyz")},
  };
  for (const Case& c : cases) {
    auto got = run(c.text, binder);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.status().message();
    EXPECT_EQ(got->type(), c.want.type()) << c.text << " gave " << show(*got);
    EXPECT_EQ(show(*got), show(c.want)) << c.text;
  }
}

}  // namespace
}  // namespace rt::expr
