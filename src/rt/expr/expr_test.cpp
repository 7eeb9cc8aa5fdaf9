/*
 * Checks the expression language from text to result against an in-memory record. TestBinder
 * supplies fields, variables and context functions; run() compiles a text and evaluates it at
 * once, while tests that care about the moment of binding keep the Expr and change the binder
 * between evaluations. Most tests are tables of texts with the expected value, shape or part of an
 * error message. Getters point into the binder's maps, so the binder has to outlive the
 * expressions compiled against it.
 */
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
    // Converted before padding, because the width counts codepage bytes: a Polish letter takes two
    // bytes in UTF-8 but one in the record. Padding first would leave fewer than 20 bytes after
    // conversion.
    put("", "NAZWA", Value(padRight(fromUtf8("łódź żółta"), 20)), {Type::kChar, 20, 0});
    put("", "R_P", Value("P"), {Type::kChar, 1, 0});
    put("", "S_Z", Value("Z"), {Type::kChar, 1, 0});
    put("", "X", Value("R"), {Type::kChar, 1, 0});
    put("", "S", Value("ab"), {Type::kChar, 2, 0});
    put("", "ILOSC", Value(-12.5), {Type::kNum, 10, 3});
    put("", "CENA", Value(4.0), {Type::kNum, 8, 2});
    put("", "SZT", Value(42), {Type::kNum, 6, 0});
    put("", "OK", Value(true), {Type::kLogic, 1, 0});
    // The memo holds 9 characters against a declared 10: for a memo the declared width says
    // nothing about the text.
    put("", "UWAGI", Value::memo("memo text"), {Type::kMemo, 10, 0});
    // Reached only through its alias, since the alias is part of the key.
    put("FA_NX", "ZAP", Value("Z1"), {Type::kChar, 2, 0});
    vars["J_FIRMA"] = Value("ACME");
    // Shares its name with the first field, so the tests can tell the order of lookup: plain rd
    // must give the field's PZ and M->rd this text.
    vars["RD"] = Value("variable, not field");
    vars["J_ILE"] = Value(3);
  }

  // Adds a field or overwrites one in place. Names and aliases must be given in upper case,
  // because the compiler asks for them that way and the map compares exactly.
  void put(const std::string& alias, const std::string& name, Value v, Shape shape) {
    fields[alias + "|" + name] = {std::move(v), shape};
  }

  std::optional<FieldBinding> field(std::string_view alias, std::string_view name) override {
    ++lookups;
    auto it = fields.find(std::string(alias) + "|" + std::string(name));
    if (it == fields.end()) return std::nullopt;
    // Points at the value inside the map instead of copying it, so each evaluation sees what the
    // slot holds then. Nodes of a std::map do not move when others are added, and an overwrite
    // keeps the address.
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
    // Captures the binder, not the date, so a change of today after compiling shows in the next
    // evaluation. RECNO below reads recno the same way.
    if (name == "DATE")
      return Function([this](std::span<const Value>) -> Result<Value> { return Value(today); });
    if (name == "RECNO")
      return Function([this](std::span<const Value>) -> Result<Value> { return Value(recno); });
    if (name == "DELETED")
      return Function([](std::span<const Value>) -> Result<Value> { return Value(false); });
    return std::nullopt;
  }

  // Keyed by alias, a bar and the name: "|RD" for the current area, "FA_NX|ZAP" for an aliased
  // one.
  std::map<std::string, std::pair<Value, Shape>> fields;
  std::map<std::string, Value> vars;
  int recno = 17;
  // Counts field and variable lookups, hits and misses alike; function lookups are not counted.
  int lookups = 0;
  Date today;  // what DATE() gives in this context
};

// Prints a value for comparison and for failure messages. Memo and character values print alike,
// so a caller that cares about the difference compares the types as well.
std::string show(const Value& v) {
  switch (v.type()) {
    case Type::kNil:
      return "NIL";
    case Type::kChar:
    case Type::kMemo:
      return "\"" + toUtf8(v.text()) + "\"";
    case Type::kNum:
      // Prints six decimals, so rounding noise below that does not fail a comparison: a result a
      // hair off 2.35 still prints as 2.350000.
      return std::to_string(v.num());
    case Type::kDate:
      return "D:" + v.date().dtos();
    case Type::kLogic:
      return v.logic() ? ".T." : ".F.";
  }
  return "?";
}

// A compile error and an evaluation error come back the same way, so a test using this helper
// cannot tell at which stage the text failed.
Result<Value> run(const std::string& text, Binder& b) {
  auto e = Expr::compile(text, b);
  if (!e.ok()) return e.status();
  return e->eval();
}

class ExprTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so fields, variables or dates changed in one
  // test do not reach the next.
  void SetUp() override { binder.today = Date::fromYmd(2024, 2, 29); }
  TestBinder binder;
};

// Two operators on texts need care. Minus moves the trailing blanks of its left side to the end,
// so "ab  "-"cd" gives "abcd  ". A single = compares only up to the length of its right side, so
// 'ABC'='AB' holds while 'AB'='ABC' does not, and <> is its exact opposite; == wants equal lengths
// too. The right side being empty therefore makes = true, yet an empty text is not found by $ in
// 'ABC'.
TEST_F(ExprTest, EvaluatesTableOfCases) {
  struct Case {
    std::string text;
    Value want;
  };
  // Edge rules fixed by the table: an empty date plus a number stays empty; SUBSTR from 0 starts
  // at the first character and from -2 counts back from the end; CHR(321) wraps to 321 - 256 = 65,
  // an A; a number too wide for STR becomes asterisks. STR(ilosc) takes width 10 and 3 decimals
  // from the field's declaration, giving "   -12.500". STRTRAN with 2,1 starts at the second match
  // and replaces one, so a.b.c.d turns into a.b-c.d.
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
      {"VALTYPE(uwagi)", Value("M")},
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
    // An ASSERT ends the whole test here, because the lines below read the value and a failed
    // result has none. The EXPECT checks let the remaining cases run.
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.status().message();
    // Needed beside the printed form, which would let a memo pass for a character value.
    EXPECT_EQ(got->type(), c.want.type()) << c.text << " gave " << show(*got);
    EXPECT_EQ(show(*got), show(c.want)) << c.text;
  }
}

// The static length of a key is the sum of its parts: rd+nrd+lp is 2+6+3 = 11. Cuts are clipped to
// the source, so SUBSTR(indeks,9,4) on a width of 10 leaves 2, and
// SUBSTR(indeks,0,2)+SUBSTR(indeks,-3)+LEFT(rd,-1) makes 2+3+0 = 5. PADR fixes the length again
// after a TRIM has made it unknown.
TEST_F(ExprTest, ShapesOfCatalogueKeys) {
  struct Case {
    std::string text;
    std::optional<Shape> want;
  };
  auto C = [](int n) { return std::optional<Shape>(Shape{Type::kChar, n, 0}); };
  // A shape is also refused when branches differ, as in IIF(ok,rd,nrd) with 2 against 6, when a
  // length comes from a variable, and for arithmetic such as ilosc*2, whose width no declaration
  // gives.
  const std::vector<Case> cases = {
      {"rd+nrd+lp", C(11)},
      {"DTOS(data)+mag+indeks", C(20)},
      {"UPPER(nazwa)+STR(RECNO(),6)", C(26)},
      {"DESCEND(DTOS(data))+nrd", C(14)},
      {"IIF(x=\"P\",\"A\",x)+s", C(3)},
      {"DTOS(data)+IIF(r_p=\"P\",\"A\",r_p)+s_z+rd+nrd+lp", C(21)},
      {"IIF(r_p=\"P\" .OR. r_p+s_z=\"KZ\",\"A\",\"B\")+DTOS(data)+rd+nrd+lp+STR(RECNO(),8)", C(28)},
      {"SUBSTR(indeks,3,4)+LEFT(nazwa,5)+RIGHT(rd,1)", C(10)},
      {"SUBSTR(indeks,9,4)", C(2)},
      {"SUBSTR(indeks,3)", C(8)},
      {"SUBSTR(indeks,0,2)+SUBSTR(indeks,-3)+LEFT(rd,-1)", C(5)},
      {"SPACE(4)+REPLICATE(rd,3)", C(10)},
      {"PADR(TRIM(nazwa),15)", C(15)},
      {"STR(ilosc,12,3)", C(12)},
      {"STR(ilosc)", C(10)},
      {"STR(J_ILE)", C(10)},
      {"DTOC(data)", C(10)},
      {"ilosc", Shape{Type::kNum, 10, 3}},
      {"data", Shape{Type::kDate, 8, 0}},
      {"r_p='P' .AND. ok", Shape{Type::kLogic, 1, 0}},
      {"data+7", Shape{Type::kDate, 8, 0}},
      // lengths that depend on the record are not known
      {"TRIM(nazwa)+rd", std::nullopt},
      {"IIF(ok,rd,nrd)", std::nullopt},
      {"SUBSTR(nazwa,1,J_ILE)", std::nullopt},
      {"SUBSTR(TRIM(nazwa),1,5)", std::nullopt},
      {"LEFT(uwagi,3)", std::nullopt},
      {"J_FIRMA", std::nullopt},
      {"uwagi", std::nullopt},
      {"ilosc*2", std::nullopt},
  };
  for (const Case& c : cases) {
    auto e = Expr::compile(c.text, binder);
    ASSERT_TRUE(e.ok()) << c.text << ": " << e.status().message();
    auto got = e->shape();
    // Both must be present or both absent; past this point, and after the skip below, c.want can
    // be read because got holds a shape.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->type, c.want->type) << c.text;
    EXPECT_EQ(got->len, c.want->len) << c.text;
    EXPECT_EQ(got->dec, c.want->dec) << c.text;
    // The static length must be what evaluation really gives.
    auto v = e->eval();
    ASSERT_TRUE(v.ok()) << c.text;
    // Numbers, dates and logicals have no text to measure, so only their static shape is compared.
    if (v->isText()) {
      EXPECT_EQ(static_cast<int>(v->text().size()), got->len) << c.text;
    }
  }
}

// The cases are raw string literals, so each backslash shown is one the compiler under test
// receives. The same pair, backslash and quote, must read as a quote inside "say \"hi\"" but as a
// path's last character plus the closing quote in "C:\DANE\"+rd.
TEST_F(ExprTest, QuotedKeysAndBackslashEscapes) {
  struct Case {
    std::string text;
    Value want;
  };
  const std::vector<Case> cases = {
      // inside "..." a backslash before a quote is the quote
      {R"("say \"hi\"")", Value(R"(say "hi")")},
      // a key copied with every quote escaped reads as the plain key
      {R"(IIF(r_p=\"P\",\"A\",r_p)+s_z)", Value("AZ")},
      // a backslash that ends a path is an ordinary character
      {R"("C:\DANE\")", Value(R"(C:\DANE\)")},
      {R"("C:\DANE\"+rd)", Value(R"(C:\DANE\PZ)")},
      {R"("rr\mm\as")", Value(R"(rr\mm\as)")},
      // single quotes know no escapes
      {R"('a\'+"b")", Value(R"(a\b)")},
  };
  for (const Case& c : cases) {
    auto got = run(c.text, binder);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.status().message();
    EXPECT_EQ(show(*got), show(c.want)) << c.text;
  }
  // Both steps show here: the outer quotes go, and each escaped quote inside becomes a plain one.
  EXPECT_EQ(unquoteKey(R"("DTOS(data)+IIF(r_p=\"P\",\"A\",r_p)+s_z")"),
            R"(DTOS(data)+IIF(r_p="P","A",r_p)+s_z)");
  EXPECT_EQ(unquoteKey("rd+nrd"), "rd+nrd");
  auto e =
      Expr::compile(unquoteKey(R"("DTOS(data)+IIF(r_p=\"P\",\"A\",r_p)+s_z+rd+nrd+lp")"), binder);
  ASSERT_TRUE(e.ok()) << e.status().message();
  // The whole way from catalogue text to key: 20140305 from the date, A from the IIF, Z, PZ,
  // 000123 and the blank-padded 7.
  EXPECT_EQ(e->eval()->text(), "20140305AZPZ000123  7");
}

// Each byte b becomes (256 - b) % 256: a blank, 32, turns into 224 or E0, and 0 maps to itself.
// Larger bytes give smaller ones, so 'ab' sorts after 'ac' once inverted (98 becomes 158, 99
// becomes 157).
TEST_F(ExprTest, DescendInvertsCp852BytesAndBlanks) {
  const std::string polish = fromUtf8("ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ");
  // Replaces the usual field. The declared width is the size after conversion, so it matches the
  // bytes that are read.
  binder.put("", "NAZWA", Value(polish), {Type::kChar, static_cast<int>(polish.size()), 0});
  auto got = run("DESCEND(nazwa)", binder);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->text().size(), polish.size());
  for (size_t i = 0; i < polish.size(); ++i) {
    // Plain char may be signed, which would make the bytes of the Polish letters negative and
    // spoil the arithmetic.
    unsigned b = static_cast<unsigned char>(polish[i]);
    EXPECT_EQ(static_cast<unsigned char>(got->text()[i]), (256 - b) % 256) << i;
  }
  // Blank sorts after every letter once inverted, and NUL stays NUL, so
  // descending keys of unequal texts keep the reverse order.
  EXPECT_EQ(run("DESCEND(' ')", binder)->text(), std::string(1, '\xE0'));
  EXPECT_EQ(run("DESCEND(CHR(0))", binder)->text(), std::string(1, '\0'));
  EXPECT_TRUE(run("DESCEND('ab') > DESCEND('ac')", binder)->logic());
  // Bytes must compare as unsigned: A5 is 165 and inverts to 91, below the 159 that 'a' (97)
  // gives. Read as signed, 159 would be negative and the order would flip.
  EXPECT_TRUE(run("DESCEND(" + std::string("'\xA5'") + ") < DESCEND('a')", binder)->logic());
  // Dates become numbers that fall as the date rises.
  auto d1 = run("DESCEND(data)", binder);
  auto d2 = run("DESCEND(data+1)", binder);
  ASSERT_TRUE(d1->isNum());
  // One day later gives a number exactly one lower.
  EXPECT_EQ(d1->num() - d2->num(), 1);
  EXPECT_GT(run("DESCEND(CTOD('31.12.2999'))", binder)->num(), 0);
}

// Names that cannot be found are kNotFound and everything else here is kInvalid. Columns count
// from 1, so in "rd nrd" the stray name stands at column 4. M->nrd fails although NRD is a field,
// because M-> looks among variables only. DATE(1) shows that the registry's argument count holds
// even when the binder supplies the function.
TEST_F(ExprTest, CompileErrorsAreClear) {
  struct Case {
    std::string text;
    Code code;
    std::string message;  // a part of the message
  };
  const std::vector<Case> cases = {
      {"nosuch+rd", Code::kNotFound, "unknown name NOSUCH"},
      {"M->nrd", Code::kNotFound, "unknown name M->NRD"},
      {"xx->rd", Code::kNotFound, "unknown name XX->RD"},
      {"NOFUNC(1)", Code::kNotFound, "unknown function NOFUNC"},
      {"(rd+nrd", Code::kInvalid, "unbalanced parentheses: missing ')'"},
      {"rd+nrd)", Code::kInvalid, "unbalanced parentheses: unexpected ')' at column 7"},
      {"SUBSTR(rd,1", Code::kInvalid, "missing ')' for SUBSTR("},
      {"rd nrd", Code::kInvalid, "unexpected 'nrd' at column 4"},
      {"rd+", Code::kInvalid, "unexpected end of expression"},
      {"", Code::kInvalid, "empty expression"},
      {"   ", Code::kInvalid, "empty expression"},
      {"'abc", Code::kInvalid, "unterminated text at column 1"},
      {"1 .XOR. 2", Code::kInvalid, "unknown operator .XOR."},
      {"&macro", Code::kInvalid, "macro substitution is not supported"},
      {"rd := 1", Code::kInvalid, "assignment is not allowed"},
      {"rd @ 1", Code::kInvalid, "unexpected character '@'"},
      {"SUBSTR(rd)", Code::kInvalid, "SUBSTR: expects 2 to 3 arguments, got 1"},
      {"IIF(.T.,1)", Code::kInvalid, "IIF: expects 3 arguments, got 2"},
      {"DATE(1)", Code::kInvalid, "DATE: expects 0 arguments, got 1"},
      {std::string(300, '(') + "1" + std::string(300, ')'), Code::kInvalid, "nested too deeply"},
      // a long chain of non-constant terms deepens the tree without parentheses
      {[] {
         // Makes 1201 terms. Each + takes the whole sum so far as its left operand, so the tree
         // gets one level deeper per term; constants would be folded and not grow it.
         std::string s = "rd";
         for (int i = 0; i < 1200; ++i) s += "+rd";
         return s;
       }(),
       Code::kInvalid, "nested too deeply"},
      {std::string(1000, '-') + "1", Code::kInvalid, "nested too deeply"},
  };
  for (const Case& c : cases) {
    auto e = Expr::compile(c.text, binder);
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_EQ(e.status().code(), c.code) << c.text << ": " << e.status().message();
    // Looks for a part of the message, so wording around it may change without breaking the case.
    EXPECT_NE(e.status().message().find(c.message), std::string::npos)
        << c.text << ": " << e.status().message();
  }
}

// Types appear in messages by their VALTYPE letter, with U for NIL, in the order of the operands.
// The divisor szt/(J_ILE-3) is zero only because the variable holds 3, so that case cannot be
// decided while compiling, unlike the constant 1/0.
TEST_F(ExprTest, RuntimeErrorsNameTheTypes) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"rd+1", "type mismatch: C + N"},
      {"ilosc-rd", "type mismatch: N - C"},
      {"data+data", "type mismatch: D + D"},
      {"rd*2", "type mismatch: C * N"},
      {"rd=1", "type mismatch: C = N"},
      {"data<1", "type mismatch: D < N"},
      {"1$'a'", "type mismatch: N $ C"},
      {"NIL<1", "type mismatch: U < N"},
      {"1/0", "division by zero"},
      {"5%0", "division by zero"},
      {"szt/(J_ILE-3)", "division by zero"},
      {"rd .AND. .T.", "type mismatch: .AND. needs L, not C"},
      {".NOT. rd", "type mismatch: .NOT. needs L, not C"},
      {"-rd", "type mismatch: unary - needs N, not C"},
      {"IIF(rd,1,2)", "IIF needs L, not C"},
      {"DTOS(rd)", "DTOS: argument 1 must be D, not C"},
      {"SUBSTR(rd,'1')", "SUBSTR: argument 2 must be N, not C"},
      {"STR(rd)", "STR: argument 1 must be N, not C"},
      {"STR(1,0)", "STR: width out of range"},
      {"MAX(1,data)", "MAX: arguments must be both N or both D, not N and D"},
      {"REPLICATE('ab',1000000)", "text longer than 1 MB"},
      {"data+1e9", "unexpected"},  // no exponents in the language: a compile error
      {"data+100000000", "date out of range"},
  };
  for (const Case& c : cases) {
    auto got = run(c.text, binder);
    ASSERT_FALSE(got.ok()) << c.text << " gave " << show(*got);
    EXPECT_NE(got.status().message().find(c.message), std::string::npos)
        << c.text << ": " << got.status().message();
  }
}

// Names are looked up once; each evaluation reads the current record.
TEST_F(ExprTest, NamesResolveOnceAndReadTheCurrentRecord) {
  auto e = Expr::compile("UPPER(indeks)+STR(RECNO(),6)", binder);
  ASSERT_TRUE(e.ok());
  // Taken after compiling, when the names are already resolved; evaluation must not raise it.
  int lookups = binder.lookups;
  // INDEKS keeps its four trailing blanks and STR pads 17 to six places with four more, hence
  // eight blanks in between.
  EXPECT_EQ(e->eval()->text(), "AB-100        17");
  // Assigned into the existing slot, which the getter bound at compile time still points to.
  binder.fields["|INDEKS"].first = Value("cd-200    ");
  binder.recno = 18;
  EXPECT_EQ(e->eval()->text(), "CD-200        18");
  EXPECT_EQ(binder.lookups, lookups);

  // A copy shares the compiled tree.
  Expr copy = *e;
  EXPECT_EQ(copy.eval()->text(), "CD-200        18");
  EXPECT_EQ(copy.text(), "UPPER(indeks)+STR(RECNO(),6)");
}

TEST_F(ExprTest, RegistryAndContextFunctions) {
  // A copy, so what is registered below stays out of the process-wide table.
  Registry reg = Registry::builtins();
  // This overload leaves the default bounds of 0 to 255 arguments, so the compiler does not insist
  // on two; the calls here have to pass both, as the body reads a[0] and a[1] unchecked.
  // Registered in lower case, it is found as NEWROUND because names are upper-cased on both sides.
  reg.registerFunction("newround", [](std::span<const Value> a) -> Result<Value> {
    return Value(roundHalfAway(a[0].num() + 1e-8, static_cast<int>(a[1].num())));
  });
  auto e = Expr::compile("NEWROUND(cena*1.005, 2)", binder, reg);
  ASSERT_TRUE(e.ok()) << e.status().message();
  EXPECT_DOUBLE_EQ(e->eval()->num(), 4.02);
  // Not in the process-wide registry.
  EXPECT_EQ(Expr::compile("NEWROUND(1,2)", binder).status().code(), Code::kNotFound);
  // Without a binder there is no RECNO.
  auto r = Expr::compile("RECNO()");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().message(), "unknown function RECNO");
  // A function's own error reaches the caller.
  reg.registerFunction("FAILS", [](std::span<const Value>) -> Result<Value> {
    return Status::Locked("record held elsewhere");
  });
  auto f = Expr::compile("rd+FAILS()", binder, reg);
  // Compiling succeeds because a function registered this way is not marked pure and so is not
  // called before evaluation.
  ASSERT_TRUE(f.ok());
  // The function's own code must come through the enclosing + unchanged, not turned into kInvalid.
  EXPECT_EQ(f->eval().status().code(), Code::kLocked);
}

TEST_F(ExprTest, ConstantsFoldButFailuresWaitForEvaluation) {
  auto c = Expr::compile("UPPER('ab')+STR(2*3,2)");
  ASSERT_TRUE(c.ok());
  // Holds only because the whole tree came down to one value: UPPER gives AB, and 2*3 in width 2
  // gives a blank and 6.
  EXPECT_TRUE(c->isConstant());
  EXPECT_EQ(c->eval()->text(), "AB 6");
  // DATE() is not folded: the clock moves.
  auto d = Expr::compile("DATE()");
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(d->isConstant());
  auto bound = Expr::compile("DATE()", binder);
  ASSERT_TRUE(bound.ok());
  EXPECT_FALSE(bound->isConstant());
  binder.today = Date::fromYmd(2030, 1, 1);
  EXPECT_EQ(bound->eval()->date(), Date::fromYmd(2030, 1, 1));
  // A constant error in an untaken branch compiles and never fires.
  auto e = Expr::compile("IIF(ok, 1, 1/0)", binder);
  // The failing division is left in the tree for evaluation instead of being reported as a compile
  // error.
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->eval()->num(), 1);
  // Sends the same compiled tree into the other branch, where the division does run.
  binder.fields["|OK"].first = Value(false);
  EXPECT_EQ(e->eval().status().message(), "division by zero");
  // A default Expr is NIL.
  EXPECT_TRUE(Expr().eval()->isNil());
  // The type is known from the operators alone, without evaluating.
  EXPECT_EQ(Expr::compile("rd='P' .AND. ok", binder)->type(), Type::kLogic);
}

// STR and DTOS take a faster path than the core formatting; the text must
// be the same over signs, roundings, widths and overflow.
TEST_F(ExprTest, FastFormattingMatchesTheCore) {
  // Mixes signs, zero, ties, decimals that binary cannot hold exactly such as 2.675, and
  // magnitudes too large for the narrower widths, which must come out as the same overflow text.
  const double xs[] = {0,         1,       -1,      0.5,   -0.5,   2.675,   -2.675,        1.005,
                       12.345,    -12.345, 999.995, 99999, -99999, 1e9 + 1, 123456789.125, -0.0001,
                       0.0049999, 1e14,    -1e15,   1e18,  4.35,   0.045,   1.0 / 3};
  for (double x : xs) {
    for (int len : {1, 3, 6, 10, 20}) {
      for (int dec : {0, 1, 2, 3, 5, 9}) {
        // The number goes in as a field, not as a literal: the language has no exponents, and a
        // constant would be folded at compile time.
        binder.put("", "V", Value(x), {Type::kNum, 20, 9});
        auto got = run("STR(v," + std::to_string(len) + "," + std::to_string(dec) + ")", binder);
        ASSERT_TRUE(got.ok()) << x;
        // The expected text never asks for more decimals than the width: 9 decimals in a width of
        // 3 are compared as 3.
        int d = std::min(dec, len);
        EXPECT_EQ(got->text(), strNum(x, len, d)) << x << " " << len << " " << dec;
      }
    }
  }
  // Dates are built from day numbers and compared with the core's own dtos(), so no parsing of
  // date texts takes part.
  for (int jd : {1721426, 2299161, 2451545, 2460370, 5373484}) {
    binder.put("", "D", Value(Date::fromJulian(jd)), {Type::kDate, 8, 0});
    EXPECT_EQ(run("DTOS(d)", binder)->text(), Date::fromJulian(jd).dtos()) << jd;
  }
}

}  // namespace
}  // namespace rt::expr
