// Compiles and evaluates arbitrary text against a small record: whatever
// the text, the result is a value or a Status, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rt/expr/expr.h"

namespace {

class FuzzBinder : public rt::expr::Binder {
 public:
  std::optional<rt::expr::FieldBinding> field(std::string_view alias,
                                              std::string_view name) override {
    // The current area and FA share the same fields; another alias finds nothing, which exercises
    // the unknown-name path.
    if (!alias.empty() && alias != "FA") return std::nullopt;
    using rt::Shape;
    using rt::Type;
    using rt::Value;
    if (name == "RD")
      return rt::expr::FieldBinding{[] { return Value("PZ"); }, {Type::kChar, 2, 0}};
    // Three high bytes, a blank, five letters and three blanks make the declared 12. A value of
    // another length would trip the check at the end.
    if (name == "NAZWA")
      return rt::expr::FieldBinding{[] { return Value("\xA5\x86\xA9 zolta   "); },
                                    {Type::kChar, 12, 0}};
    if (name == "DATA")
      return rt::expr::FieldBinding{[] { return Value(rt::Date::fromYmd(2014, 3, 5)); },
                                    {Type::kDate, 8, 0}};
    if (name == "PUSTA")
      return rt::expr::FieldBinding{[] { return Value(rt::Date()); }, {Type::kDate, 8, 0}};
    if (name == "ILOSC")
      return rt::expr::FieldBinding{[] { return Value(-12.5); }, {Type::kNum, 10, 3}};
    if (name == "OK")
      return rt::expr::FieldBinding{[] { return Value(true); }, {Type::kLogic, 1, 0}};
    // The declared 10 differs from the 4 characters read; shape() reports nothing for a memo, so
    // the length check leaves it alone.
    if (name == "UWAGI")
      return rt::expr::FieldBinding{[] { return Value::memo("memo"); }, {Type::kMemo, 10, 0}};
    return std::nullopt;
  }
  std::optional<rt::expr::Getter> variable(std::string_view name) override {
    if (name == "J_X") return rt::expr::Getter([] { return rt::Value(3); });
    // Gives the operators and functions a NIL that is met only at evaluation.
    if (name == "J_NIL") return rt::expr::Getter([] { return rt::Value(); });
    return std::nullopt;
  }
  std::optional<rt::expr::Function> function(std::string_view name) override {
    if (name == "DATE")
      return rt::expr::Function([](std::span<const rt::Value>) -> rt::Result<rt::Value> {
        // A fixed day keeps runs repeatable, so a failing input fails again.
        return rt::Value(rt::Date::fromYmd(2024, 2, 29));
      });
    if (name == "RECNO")
      return rt::expr::Function(
          [](std::span<const rt::Value>) -> rt::Result<rt::Value> { return rt::Value(7); });
    return std::nullopt;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBinder binder;
  // The input has no terminating NUL, so the length is passed; NUL bytes inside it stay part of
  // the text.
  std::string text(reinterpret_cast<const char*>(data), size);
  auto e = rt::expr::Expr::compile(text, binder);
  if (!e.ok()) return 0;
  auto v = e->eval();
  // Asked for even when evaluation failed. The comparison needs both a value and a shape, and both
  // of character type.
  auto shape = e->shape();
  // A static length must be what evaluation gives.
  if (v.ok() && shape && v->type() == rt::Type::kChar && shape->type == rt::Type::kChar &&
      v->text().size() != static_cast<size_t>(shape->len))
    __builtin_trap();
  return 0;
}
