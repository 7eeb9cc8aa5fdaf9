// Lexer, parser and tree nodes. Names are resolved while parsing, so a
// compiled tree holds getters and functions, never names to look up again.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/expr/node.h"

namespace rt::expr {

namespace {

// Nodes ---------------------------------------------------------------------

struct ConstNode : Node {
  explicit ConstNode(Value v) : value(std::move(v)) {}
  Status eval(Value& out) const override {
    out = value;
    return {};
  }
  Value value;
};

// The getter runs again at each evaluation and nothing is cached here, so one compiled tree can be
// evaluated repeatedly and sees whatever the getter returns at that moment.
struct GetNode : Node {
  explicit GetNode(Getter g) : get(std::move(g)) {}
  Status eval(Value& out) const override {
    out = get();
    return {};
  }
  Getter get;
};

// The left result goes straight into out and the operator is applied there, so only the right side
// needs a temporary. If the right side fails, out still holds the left value; callers must look at
// the status before using out.
struct BinaryNode : Node {
  Status eval(Value& out) const override {
    RT_TRY(left->eval(out));
    Value b;
    RT_TRY(right->eval(b));
    return applyBinaryInPlace(op, out, b);
  }
  Op op = Op::kAdd;
  NodePtr left, right;
};

// Guards the calls to logic(): the nodes below run it on a value before they read it as a logical.
// The text in what ends up in the message, so it names the operator as the user writes it.
Status wantLogic(const Value& v, const char* what) {
  if (v.isLogic()) return {};
  return Status::Invalid(std::string("type mismatch: ") + what + " needs L, not " + typeLetter(v));
}

// One node serves both operators. With is_and true, a left value of .F. differs from is_and and is
// already the answer; with is_and false, a left value of .T. is. The right side is then not
// evaluated, so an error or a wrong type in it goes unreported for that run.
struct AndOrNode : Node {
  Status eval(Value& out) const override {
    RT_TRY(left->eval(out));
    RT_TRY(wantLogic(out, is_and ? ".AND." : ".OR."));
    if (out.logic() != is_and) return {};  // short circuit
    RT_TRY(right->eval(out));
    // Reaching this point means the left side did not decide the result, so the right value is the
    // result as it stands and only its type is left to check.
    return wantLogic(out, is_and ? ".AND." : ".OR.");
  }
  bool is_and = true;
  NodePtr left, right;
};

struct NotNode : Node {
  Status eval(Value& out) const override {
    RT_TRY(operand->eval(out));
    RT_TRY(wantLogic(out, ".NOT."));
    out = Value(!out.logic());
    return {};
  }
  NodePtr operand;
};

struct NegNode : Node {
  Status eval(Value& out) const override {
    RT_TRY(operand->eval(out));
    if (!out.isNum())
      return Status::Invalid(std::string("type mismatch: unary - needs N, not ") + typeLetter(out));
    // Zero is handled apart because negating 0.0 gives the floating-point value -0.0, which can
    // show up with a sign when printed.
    out = Value(out.num() == 0 ? 0.0 : -out.num());
    return {};
  }
  NodePtr operand;
};

struct IifNode : Node {
  Status eval(Value& out) const override {
    RT_TRY(cond->eval(out));
    RT_TRY(wantLogic(out, "IIF"));
    // Only the chosen branch is evaluated, so the other one may hold something that would fail for
    // the current data.
    return (out.logic() ? yes : no)->eval(out);
  }
  NodePtr cond, yes, no;
};

struct CallNode : Node {
  Status eval(Value& out) const override {
    // Most calls have few arguments: keep them on the stack.
    std::array<Value, 4> small;
    // Used only for more than four arguments. Both buffers are locals of eval because vals points
    // into one of them and must stay valid until fn returns.
    std::vector<Value> big;
    std::span<Value> vals;
    if (args.size() <= small.size()) {
      vals = std::span<Value>(small.data(), args.size());
    } else {
      // The vector gets its full size before the span is taken; growing it afterwards could move
      // the elements and leave vals pointing at freed memory.
      big.resize(args.size());
      vals = big;
    }
    // Arguments are evaluated from left to right, and the first failure returns before fn is
    // called.
    for (size_t i = 0; i < args.size(); ++i) RT_TRY(args[i]->eval(vals[i]));
    Result<Value> r = fn(std::span<const Value>(vals.data(), vals.size()));
    if (!r.ok()) return r.status();
    out = std::move(r).value();
    return {};
  }
  Function fn;
  std::vector<NodePtr> args;
};

// Lexer ---------------------------------------------------------------------

enum class Tok {
  kEnd,
  kNum,
  kStr,
  kIdent,
  kTrue,
  kFalse,
  kAnd,
  kOr,
  // Written either as .NOT. or as a lone '!'.
  kNot,
  kLParen,
  kRParen,
  kComma,
  // The "->" between an alias and a name.
  kArrow,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  // Written either as "**" or as '^'.
  kPow,
  kEq,
  kExact,
  // Three spellings give this token: '#', "!=" and "<>".
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kDollar,
};

struct Token {
  Tok kind = Tok::kEnd;
  size_t pos = 0;    // 0-based offset in the text
  std::string text;  // identifier (upper-cased) or literal text
  double num = 0;
  int dec = 0;  // decimals written in a numeric literal
};

// The cast matters: the character tests of the C library are undefined for negative values, which
// a plain char can have for bytes above 127.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Token offsets count from 0, but messages count from 1, so offset 0 is shown as "column 1".
std::string column(size_t pos) { return "column " + std::to_string(pos + 1); }

// A node with what is known of its value.
struct Built {
  // Null means the parse failed and the reason is in Parser::err_. Parse steps test this before
  // they use the result.
  NodePtr node;
  // When info.constant is set, the value is known at compile time and the parent node may be
  // folded.
  StaticInfo info;
};

// Names of the classic runtime that may be written with their first four
// letters or more ("SUBS(", "REPL(", "DELE()").
constexpr std::array kReserved = {
    "CDOW",  "CMONTH",    "DELETED",   "DEVPOS", "EMPTY",   "FCOUNT",  "FIELDNAME", "FLOCK",
    "FOUND", "INKEY",     "LASTREC",   "LOWER",  "LTRIM",   "MONTH",   "PCOUNT",    "RECCOUNT",
    "RECNO", "REPLICATE", "RLOCK",     "ROUND",  "RTRIM",   "SECONDS", "SELECT",    "SETPOS",
    "SPACE", "SUBSTR",    "TRANSFORM", "UPPER",  "VALTYPE",
};

// Expects an upper-case name and accepts only strictly longer entries, so "SUBS" gives "SUBSTR"
// while a name written in full gives nothing. No two entries now share their first four letters;
// the ambiguity test matters once a new entry does, and the shared prefix then stops resolving to
// either.
std::optional<std::string> expandAbbreviation(const std::string& name) {
  if (name.size() < 4) return std::nullopt;
  std::optional<std::string> hit;
  for (const char* r : kReserved) {
    std::string_view full(r);
    if (full.size() > name.size() && full.substr(0, name.size()) == name) {
      if (hit) return std::nullopt;  // ambiguous
      hit = std::string(full);
    }
  }
  return hit;
}

// Describes a known value. Memo text counts as character type here. A number gets no width or
// decimals, since the value alone does not tell how it was written; constant() and finish() fill
// in what they know.
StaticInfo infoOf(const Value& v) {
  StaticInfo r;
  r.type = v.type() == Type::kMemo ? Type::kChar : v.type();
  switch (v.type()) {
    case Type::kChar:
    case Type::kMemo:
      r.len = static_cast<int>(v.text().size());
      break;
    case Type::kDate:
      r.len = 8;
      break;
    case Type::kLogic:
      r.len = 1;
      break;
    default:
      break;
  }
  // Setting this is what marks a node as foldable for its parent.
  r.constant = v;
  return r;
}

// Describes a field from its declared shape. The constant stays unset because the value changes
// from record to record, which keeps expressions over fields from being folded.
StaticInfo infoOf(const Shape& s) {
  StaticInfo r;
  r.type = s.type;
  switch (s.type) {
    case Type::kChar:
      r.len = s.len;
      break;
    case Type::kNum:
      r.len = s.len;
      r.dec = s.dec;
      break;
    case Type::kDate:
      r.len = 8;
      break;
    case Type::kLogic:
      r.len = 1;
      break;
    default:
      break;
  }
  return r;
}

// Recursive descent with one token of lookahead. Each parse step starts with tok_ on its first
// token and leaves tok_ on the first token after it. From loosest to tightest the levels are .OR.,
// .AND., .NOT., comparisons, + and -, * / %, power, unary, primary. An object serves one run(),
// since position and error are not reset.
class Parser {
 public:
  // Only a view of the text and references to the binder and registry are kept, so the three must
  // outlive the parser.
  Parser(std::string_view text, Binder& binder, const Registry& reg)
      : src_(text), binder_(binder), reg_(reg) {}

  Result<Built> run() {
    // Loads the first token; the parse steps rely on tok_ being filled already.
    if (!next()) return err_;
    if (tok_.kind == Tok::kEnd) return Status::Invalid("empty expression");
    Built b = parseExpr();
    if (!b.node) return err_;
    // parseExpr stops at the first token it cannot use. Anything but the end here means trailing
    // text, as in "a b", where the message names 'b' at column 3.
    if (tok_.kind != Tok::kEnd) {
      if (tok_.kind == Tok::kRParen)
        return Status::Invalid("unbalanced parentheses: unexpected ')' at " + column(tok_.pos));
      return Status::Invalid("unexpected " + describe(tok_) + " at " + column(tok_.pos));
    }
    return b;
  }

 private:
  // Fails the parse; every parse step returns an empty Built after this.
  Built fail(Status s) {
    // Only the first error is kept. It is the one nearest the cause, and later failures while the
    // calls unwind must not replace it.
    if (err_.ok()) err_ = std::move(s);
    return {};
  }
  Built syntax(const std::string& what, size_t pos) {
    return fail(Status::Invalid(what + " at " + column(pos)));
  }

  // Quotes the source rather than the token text, because identifiers were upper-cased. A name or
  // number shows up to 12 characters; a token that starts with another character shows just that
  // one.
  std::string describe(const Token& t) const {
    if (t.kind == Tok::kEnd) return "end of expression";
    size_t n = 1;
    while (t.pos + n < src_.size() && n < 12 && identChar(src_[t.pos]) &&
           identChar(src_[t.pos + n]))
      ++n;
    return "'" + std::string(src_.substr(t.pos, n)) + "'";
  }

  // Lexer -------------------------------------------------------------------

  bool lexError(const std::string& what, size_t pos) {
    // The error is stored through syntax() and its empty Built is dropped. The false result lets
    // next() and the lexers below fail in one return statement.
    syntax(what, pos);
    return false;
  }

  // Moves tok_ to the next token and returns false only on a lexical error. The end of the text is
  // not an error: it gives kEnd, and further calls keep giving kEnd.
  bool next() {
    while (pos_ < src_.size() &&
           (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' || src_[pos_] == '\n'))
      ++pos_;
    // A fresh token clears text, num and dec, so nothing of the previous token leaks into this
    // one.
    tok_ = Token();
    tok_.pos = pos_;
    if (pos_ >= src_.size()) return true;
    char c = src_[pos_];
    char d = pos_ + 1 < src_.size() ? src_[pos_ + 1] : '\0';
    auto one = [&](Tok k, size_t n = 1) {
      tok_.kind = k;
      pos_ += n;
      return true;
    };
    // The digit after the dot separates ".5", a number, from ".AND.", which goes to lexDotted.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && std::isdigit(static_cast<unsigned char>(d))))
      return lexNumber();
    if (identStart(c)) {
      size_t b = pos_;
      while (pos_ < src_.size() && identChar(src_[pos_])) ++pos_;
      tok_.kind = Tok::kIdent;
      // Upper-casing here makes names case-insensitive and lets the parser compare them directly
      // with "IIF", "NIL" or "FIELD".
      tok_.text = upperAscii(src_.substr(b, pos_ - b));
      return true;
    }
    switch (c) {
      case '"':
      case '\'':
        return lexQuoted(c);
      // Square brackets delimit text too, so the closing character differs from the opening one.
      case '[':
        return lexQuoted(']');
      case '.':
        return lexDotted();
      case '(':
        return one(Tok::kLParen);
      case ')':
        return one(Tok::kRParen);
      case ',':
        return one(Tok::kComma);
      case '+':
        return one(Tok::kPlus);
      case '-':
        // Two-character operators are tried before their one-character prefix here and below;
        // otherwise "a->b" would read as a minus followed by '>'.
        return d == '>' ? one(Tok::kArrow, 2) : one(Tok::kMinus);
      case '*':
        return d == '*' ? one(Tok::kPow, 2) : one(Tok::kStar);
      case '^':
        return one(Tok::kPow);
      case '/':
        return one(Tok::kSlash);
      case '%':
        return one(Tok::kPercent);
      case '$':
        return one(Tok::kDollar);
      case '#':
        return one(Tok::kNe);
      case '=':
        return d == '=' ? one(Tok::kExact, 2) : one(Tok::kEq);
      case '!':
        return d == '=' ? one(Tok::kNe, 2) : one(Tok::kNot);
      case '<':
        if (d == '>') return one(Tok::kNe, 2);
        return d == '=' ? one(Tok::kLe, 2) : one(Tok::kLt);
      case '>':
        return d == '=' ? one(Tok::kGe, 2) : one(Tok::kGt);
      case '&':
        return lexError("macro substitution is not supported", pos_);
      case ':':
        if (d == '=') return lexError("assignment is not allowed in an expression", pos_);
        break;
      default:
        break;
    }
    return lexError("unexpected character '" + std::string(1, c) + "'", pos_);
  }

  bool lexNumber() {
    size_t b = pos_;
    while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    // The dot belongs to the number only when a digit follows. In "x=1.OR.y" the number is
    // therefore 1 and ".OR." stays whole for the next call. For ".5" the loop above consumes
    // nothing and this branch takes the dot.
    if (pos_ + 1 < src_.size() && src_[pos_] == '.' &&
        std::isdigit(static_cast<unsigned char>(src_[pos_ + 1]))) {
      size_t p = ++pos_;
      while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
      // Counts the decimals as written: "12.50" gives 2 although the value is 12.5.
      tok_.dec = static_cast<int>(pos_ - p);
    }
    tok_.kind = Tok::kNum;
    tok_.num = std::strtod(std::string(src_.substr(b, pos_ - b)).c_str(), nullptr);
    return true;
  }

  // Inside "…" a backslash before a quote stands for the quote (key texts
  // are written that way). When reading it so leaves the text unclosed, the
  // backslash was an ordinary one ending a path such as "C:\DANE\".
  bool lexQuoted(char close) {
    size_t start = pos_++;
    std::string s;
    // The first pass moves p and leaves pos_ alone, because the second pass has to start again
    // from the same place.
    size_t p = pos_;
    bool closed = false;
    if (close == '"') {
      for (; p < src_.size(); ++p) {
        if (src_[p] == '\\' && p + 1 < src_.size() && src_[p + 1] == '"') {
          s += '"';
          ++p;
        } else if (src_[p] == '"') {
          closed = true;
          break;
        } else {
          s += src_[p];
        }
      }
    }
    if (!closed) {
      size_t e = src_.find(close, pos_);
      if (e == std::string_view::npos) return lexError("unterminated text", start);
      s.assign(src_.substr(pos_, e - pos_));
      p = e;
    }
    pos_ = p + 1;
    tok_.kind = Tok::kStr;
    tok_.text = std::move(s);
    return true;
  }

  // Reads letters enclosed by two dots, such as ".and.", in any case. The closing dot is required,
  // so ".AND x" is refused at its first dot.
  bool lexDotted() {
    size_t b = pos_;
    size_t e = b + 1;
    while (e < src_.size() && std::isalpha(static_cast<unsigned char>(src_[e]))) ++e;
    if (e >= src_.size() || src_[e] != '.') return lexError("unexpected '.'", b);
    std::string w = upperAscii(src_.substr(b + 1, e - b - 1));
    pos_ = e + 1;
    if (w == "T" || w == "Y")
      tok_.kind = Tok::kTrue;
    else if (w == "F" || w == "N")
      tok_.kind = Tok::kFalse;
    else if (w == "AND")
      tok_.kind = Tok::kAnd;
    else if (w == "OR")
      tok_.kind = Tok::kOr;
    else if (w == "NOT")
      tok_.kind = Tok::kNot;
    else
      return lexError("unknown operator ." + w + ".", b);
    return true;
  }

  // Parser ------------------------------------------------------------------

  // Recursion guard for nested parentheses, calls and unary chains.
  struct Nest {
    // Counting in a constructor and destructor keeps nesting_ right on the many early returns of
    // the parse steps.
    explicit Nest(Parser& p) : p_(p) { ++p_.nesting_; }
    ~Nest() { --p_.nesting_; }
    Parser& p_;
  };
  // Called after a Nest is made, so the current level is already counted: kMaxNesting levels pass
  // and the next one fails. This bounds the parser's own recursion.
  bool tooDeep() {
    if (nesting_ <= kMaxNesting) return false;
    fail(Status::Invalid("expression nested too deeply"));
    return true;
  }

  // Sets depth, refuses a too-deep tree, and folds a constant node.
  Built finish(NodePtr node, StaticInfo info, bool foldable) {
    if (!node) return {};
    // The nesting guard does not see long chains. In "a+a+a+a" the parser loops at one level, yet
    // each '+' puts the previous tree under a new node, and eval recurses once per level. Each
    // maker of an inner node must therefore set depth before calling finish.
    if (node->depth > kMaxDepth) return fail(Status::Invalid("expression nested too deeply"));
    if (foldable) {
      Value v;
      // A constant part that fails stays in the tree and fails when run:
      // a branch that is never taken must not stop the compilation.
      if (node->eval(v).ok()) {
        StaticInfo fi = infoOf(v);
        // The value does not carry its width or decimals, so those worked out for the operation
        // are kept; STR() with one argument uses them later.
        if (fi.type == Type::kNum) {
          fi.len = info.len;
          fi.dec = info.dec;
        }
        return {std::make_unique<ConstNode>(std::move(v)), std::move(fi)};
      }
    }
    return {std::move(node), std::move(info)};
  }

  // Reads through the pointers, so they must not be null. Callers use it before they move the
  // children into the new node, since a moved unique_ptr is null.
  static int depthOf(std::initializer_list<const Node*> kids) {
    int d = 0;
    for (const Node* k : kids) d = std::max(d, k->depth);
    return d + 1;
  }

  // Entry point for a whole expression, for the inside of parentheses and for each call argument,
  // so each of these adds a nesting level.
  Built parseExpr() {
    Nest guard(*this);
    if (tooDeep()) return {};
    return parseOr();
  }

  Built andOr(Built l, Built r, bool is_and) {
    auto n = std::make_unique<AndOrNode>();
    n->depth = depthOf({l.node.get(), r.node.get()});
    // Folding needs both sides constant. ".F. .AND. x" keeps its node and is decided by the short
    // circuit at run time.
    bool fold = l.info.constant && r.info.constant;
    n->is_and = is_and;
    n->left = std::move(l.node);
    n->right = std::move(r.node);
    StaticInfo info;
    info.type = Type::kLogic;
    info.len = 1;
    return finish(std::move(n), info, fold);
  }

  // Operators of one level group from the left: "a .OR. b .OR. c" becomes "(a .OR. b) .OR. c". The
  // other binary levels use the same loop.
  Built parseOr() {
    Built l = parseAnd();
    while (l.node && tok_.kind == Tok::kOr) {
      if (!next()) return {};
      Built r = parseAnd();
      if (!r.node) return {};
      l = andOr(std::move(l), std::move(r), false);
    }
    return l;
  }

  Built parseAnd() {
    Built l = parseNot();
    while (l.node && tok_.kind == Tok::kAnd) {
      if (!next()) return {};
      Built r = parseNot();
      if (!r.node) return {};
      l = andOr(std::move(l), std::move(r), true);
    }
    return l;
  }

  Built makeNot(Built x) {
    auto n = std::make_unique<NotNode>();
    n->depth = depthOf({x.node.get()});
    bool fold = x.info.constant.has_value();
    n->operand = std::move(x.node);
    StaticInfo info;
    info.type = Type::kLogic;
    info.len = 1;
    return finish(std::move(n), info, fold);
  }

  // .NOT. binds looser than comparisons: ".NOT. a = b" is ".NOT. (a = b)".
  Built parseNot() {
    if (tok_.kind != Tok::kNot) return parseRel();
    // A run of .NOT. recurses once per operator, so it needs the guard just as parentheses do.
    Nest guard(*this);
    if (tooDeep() || !next()) return {};
    Built x = parseNot();
    if (!x.node) return {};
    return makeNot(std::move(x));
  }

  Built binary(Op op, Built l, Built r) {
    auto n = std::make_unique<BinaryNode>();
    n->depth = depthOf({l.node.get(), r.node.get()});
    // The static info is worked out from both operands and handed to finish(), which keeps its
    // width and decimals if the node is folded to a number.
    StaticInfo info = binaryInfo(op, l.info, r.info);
    bool fold = l.info.constant && r.info.constant;
    n->op = op;
    n->left = std::move(l.node);
    n->right = std::move(r.node);
    return finish(std::move(n), std::move(info), fold);
  }

  // An empty result means the token is no comparison, which ends the loop in parseRel.
  static std::optional<Op> relOp(Tok t) {
    switch (t) {
      case Tok::kEq:
        return Op::kEq;
      case Tok::kExact:
        return Op::kExact;
      case Tok::kNe:
        return Op::kNe;
      case Tok::kLt:
        return Op::kLt;
      case Tok::kLe:
        return Op::kLe;
      case Tok::kGt:
        return Op::kGt;
      case Tok::kGe:
        return Op::kGe;
      case Tok::kDollar:
        return Op::kIn;
      default:
        return std::nullopt;
    }
  }

  // Comparisons chain from the left, so "a = b = c" compares the result of "a = b" with c.
  Built parseRel() {
    Built l = parseAdd();
    while (l.node) {
      auto op = relOp(tok_.kind);
      if (!op) break;
      if (!next()) return {};
      Built r = parseAdd();
      if (!r.node) return {};
      l = binary(*op, std::move(l), std::move(r));
    }
    return l;
  }

  Built parseAdd() {
    Built l = parseMul();
    while (l.node && (tok_.kind == Tok::kPlus || tok_.kind == Tok::kMinus)) {
      Op op = tok_.kind == Tok::kPlus ? Op::kAdd : Op::kSub;
      if (!next()) return {};
      Built r = parseMul();
      if (!r.node) return {};
      l = binary(op, std::move(l), std::move(r));
    }
    return l;
  }

  Built parseMul() {
    Built l = parsePow();
    while (l.node &&
           (tok_.kind == Tok::kStar || tok_.kind == Tok::kSlash || tok_.kind == Tok::kPercent)) {
      Op op = tok_.kind == Tok::kStar ? Op::kMul : tok_.kind == Tok::kSlash ? Op::kDiv : Op::kMod;
      if (!next()) return {};
      Built r = parsePow();
      if (!r.node) return {};
      l = binary(op, std::move(l), std::move(r));
    }
    return l;
  }

  // Both operands are unary expressions and the loop groups from the left: "-2^2" is "(-2)^2", and
  // "2^3^2" is "(2^3)^2".
  Built parsePow() {
    Built l = parseUnary();
    while (l.node && tok_.kind == Tok::kPow) {
      if (!next()) return {};
      Built r = parseUnary();
      if (!r.node) return {};
      l = binary(Op::kPow, std::move(l), std::move(r));
    }
    return l;
  }

  // A not-operator that follows another operator arrives here instead of in parseNot and binds
  // tightly: "a = !b = c" reads as "(a = (!b)) = c".
  Built parseUnary() {
    Tok k = tok_.kind;
    if (k != Tok::kMinus && k != Tok::kPlus && k != Tok::kNot) return parsePrimary();
    Nest guard(*this);
    if (tooDeep() || !next()) return {};
    Built x = parseUnary();
    if (!x.node) return {};
    if (k == Tok::kNot) return makeNot(std::move(x));
    // Unary plus makes no node and returns its operand unchanged, so its type check happens here
    // at compile time. An operand of static type kNil is let through.
    if (k == Tok::kPlus) {
      if (x.info.type != Type::kNil && x.info.type != Type::kNum)
        return fail(Status::Invalid(std::string("type mismatch: unary + needs N, not ") +
                                    typeLetter(x.info.type)));
      return x;
    }
    auto n = std::make_unique<NegNode>();
    n->depth = depthOf({x.node.get()});
    bool fold = x.info.constant.has_value();
    StaticInfo info = x.info;
    // The copied info still holds the operand's constant. For "-5" that is 5, not the value of
    // this node; finish() sets the right one when it folds.
    info.constant.reset();
    if (info.type != Type::kNum) info = StaticInfo();
    n->operand = std::move(x.node);
    return finish(std::move(n), std::move(info), fold);
  }

  // dec is the number of decimals written in a literal; -1 says that none are known, which
  // parseCall reads as 0.
  Built constant(Value v, int dec = -1) {
    StaticInfo info = infoOf(v);
    if (v.isNum()) info.dec = dec;
    return {std::make_unique<ConstNode>(std::move(v)), std::move(info)};
  }

  Built parsePrimary() {
    // A copy is needed because next() overwrites tok_ before the token's value is used.
    Token t = tok_;
    switch (t.kind) {
      case Tok::kNum:
        if (!next()) return {};
        return constant(Value(t.num), t.dec);
      case Tok::kStr:
        if (!next()) return {};
        return constant(Value(std::move(t.text)));
      case Tok::kTrue:
      case Tok::kFalse:
        if (!next()) return {};
        return constant(Value(t.kind == Tok::kTrue));
      // Parentheses leave no node behind: the inner result is returned with its info, so "(5)" is
      // still a constant.
      case Tok::kLParen: {
        if (!next()) return {};
        Built e = parseExpr();
        if (!e.node) return {};
        if (tok_.kind != Tok::kRParen)
          return syntax("unbalanced parentheses: missing ')' for '(' at " + column(t.pos) +
                            ", found " + describe(tok_),
                        tok_.pos);
        if (!next()) return {};
        return e;
      }
      case Tok::kIdent:
        return parseName();
      case Tok::kRParen:
        return syntax("unbalanced parentheses: unexpected ')'", t.pos);
      case Tok::kEnd:
        return syntax("unexpected end of expression", t.pos);
      default:
        return syntax("unexpected " + describe(t), t.pos);
    }
  }

  // Looks one token past the name to tell a call, an alias->name pair and a plain name apart. For
  // a call, tok_ is left on the '(' for parseCall.
  Built parseName() {
    Token t = tok_;
    if (!next()) return {};
    if (tok_.kind == Tok::kLParen) return parseCall(t);
    if (tok_.kind == Tok::kArrow) {
      if (!next()) return {};
      if (tok_.kind != Tok::kIdent) {
        if (tok_.kind == Tok::kLParen)
          return syntax("alias->(expression) is not supported", tok_.pos);
        return syntax("expected a name after " + t.text + "->", tok_.pos);
      }
      Token f = tok_;
      if (!next()) return {};
      return resolve(t.text, f.text);
    }
    // NIL is special only as a bare name; "M->NIL" is looked up like any other name.
    if (t.text == "NIL") return constant(Value());
    return resolve("", t.text);
  }

  // M-> and MEMVAR-> look only at variables, any other alias only at fields. Without an alias a
  // field wins over a variable of the same name.
  Built resolve(const std::string& alias, const std::string& name) {
    bool memvar = alias == "M" || alias == "MEMVAR";
    bool field_only = !alias.empty() && !memvar;
    // FIELD-> searches with the empty area, as a plain name does, but field_only stays true, so it
    // does not fall back to a variable.
    std::string area = alias == "FIELD" || alias == "_FIELD" ? "" : alias;
    if (!memvar) {
      if (auto f = binder_.field(area, name)) {
        auto n = std::make_unique<GetNode>(std::move(f->get));
        return {std::move(n), infoOf(f->shape)};
      }
    }
    if (!field_only) {
      if (auto g = binder_.variable(name)) {
        // Nothing is known of a variable's type or width while compiling, hence the empty info.
        return {std::make_unique<GetNode>(std::move(*g)), StaticInfo()};
      }
    }
    std::string shown = alias.empty() ? name : alias + "->" + name;
    return fail(Status::NotFound("unknown name " + shown));
  }

  // The binder's context functions first, then the registry; then the same
  // again for an abbreviated reserved name.
  std::optional<FunctionDef> lookup(const std::string& name) {
    if (auto f = binder_.function(name)) {
      // A context function takes its argument limits and shape from the registry entry of the same
      // name if there is one; only the code to run is replaced.
      const FunctionDef* known = reg_.find(name);
      FunctionDef d = known ? *known : FunctionDef{};
      d.fn = std::move(*f);
      // Its value depends on the context, never on the arguments alone.
      d.pure = false;
      return d;
    }
    if (const FunctionDef* d = reg_.find(name)) return *d;
    return std::nullopt;
  }

  // Takes over with tok_ on the '('. The guard here and the one in parseExpr both count, so a call
  // nested in an argument uses two levels.
  Built parseCall(const Token& name_tok) {
    Nest guard(*this);
    if (tooDeep()) return {};
    const std::string& name = name_tok.text;
    // Remembered so that a missing ')' can be reported together with the place of its '('.
    size_t open = tok_.pos;
    if (!next()) return {};
    std::vector<Built> args;
    // "F()" has no arguments, but once a comma appears each slot counts: "F(,)" passes two NILs
    // and "F(x,)" passes x and NIL.
    if (tok_.kind != Tok::kRParen) {
      while (true) {
        // An omitted argument, as in SUBSTR(x,,3), is NIL.
        if (tok_.kind == Tok::kComma || tok_.kind == Tok::kRParen) {
          args.push_back(constant(Value()));
        } else {
          Built a = parseExpr();
          if (!a.node) return {};
          args.push_back(std::move(a));
        }
        if (tok_.kind == Tok::kComma) {
          if (!next()) return {};
          continue;
        }
        if (tok_.kind == Tok::kRParen) break;
        return syntax("unbalanced parentheses: missing ')' for " + name + "( at " + column(open) +
                          ", found " + describe(tok_),
                      tok_.pos);
      }
    }
    if (!next()) return {};

    // Handled before the lookup, so neither binder nor registry can replace it. An ordinary call
    // would evaluate both branches.
    if (name == "IIF" || name == "IF") return makeIif(name, std::move(args));

    std::string full = name;
    // The name as written is tried first, so a function registered under a short name wins over
    // the reserved name it might abbreviate.
    std::optional<FunctionDef> def = lookup(full);
    if (!def) {
      if (auto longer = expandAbbreviation(name)) {
        full = *longer;
        def = lookup(full);
      }
    }
    if (!def) return fail(Status::NotFound("unknown function " + name));
    // Omitted arguments are counted, as they are NIL entries by now. CallNode does not check the
    // count again.
    int argc = static_cast<int>(args.size());
    if (argc < def->min_args || argc > def->max_args) {
      std::string want = def->min_args == def->max_args ? std::to_string(def->min_args)
                                                        : std::to_string(def->min_args) + " to " +
                                                              std::to_string(def->max_args);
      return fail(Status::Invalid(full + ": expects " + want + " argument" +
                                  (def->max_args == 1 ? "" : "s") + ", got " +
                                  std::to_string(argc)));
    }
    // STR(x) of a value whose width is known (a field) prints in that width
    // with its decimals, as the classic runtime did.
    if ((full == "STR" || full == "STRZERO") && argc == 1 && args[0].info.type == Type::kNum) {
      // The reference is used only to fill dec and len. The push_back calls below may reallocate
      // args, after which it would dangle. A field of width 8 with 2 decimals turns STR(x) into
      // STR(x,8,2); unknown width becomes 10 and unknown decimals 0.
      const StaticInfo& a = args[0].info;
      int dec = a.dec >= 0 ? a.dec : 0;
      int len = a.len > 0 ? a.len : 10;
      args.push_back(constant(Value(len)));
      args.push_back(constant(Value(dec)));
    }

    std::vector<StaticInfo> infos;
    infos.reserve(args.size());
    // Starts true, so a pure function called without arguments is folded as well.
    bool all_const = true;
    auto call = std::make_unique<CallNode>();
    int depth = 0;
    for (Built& a : args) {
      all_const = all_const && a.info.constant.has_value();
      infos.push_back(a.info);
      // The depth has to be read before the next statement moves the node away.
      depth = std::max(depth, a.node->depth);
      call->args.push_back(std::move(a.node));
    }
    call->depth = depth + 1;
    call->fn = def->fn;
    StaticInfo info = def->shape ? def->shape(infos) : StaticInfo();
    // A shape function may build its result from an argument's info, constant included; that would
    // wrongly mark the call as constant.
    info.constant.reset();
    return finish(std::move(call), std::move(info), def->pure && all_const);
  }

  Built makeIif(const std::string& name, std::vector<Built> args) {
    if (args.size() != 3)
      return fail(
          Status::Invalid(name + ": expects 3 arguments, got " + std::to_string(args.size())));
    // A constant condition drops the IIF and returns the chosen branch with its own info. The
    // other branch has been parsed by then, so an unknown name in it still stops the compilation.
    if (args[0].info.constant && args[0].info.constant->isLogic())
      return std::move(args[args[0].info.constant->logic() ? 1 : 2]);
    const StaticInfo& a = args[1].info;
    const StaticInfo& b = args[2].info;
    // Only what both branches agree on is recorded. Two texts of length 10 and 20 give a known
    // type but no known length.
    StaticInfo info;
    if (a.type == b.type) {
      info.type = a.type;
      if (a.len == b.len) info.len = a.len;
      if (a.dec == b.dec) info.dec = a.dec;
    }
    auto n = std::make_unique<IifNode>();
    n->depth = depthOf({args[0].node.get(), args[1].node.get(), args[2].node.get()});
    n->cond = std::move(args[0].node);
    n->yes = std::move(args[1].node);
    n->no = std::move(args[2].node);
    return finish(std::move(n), std::move(info), false);
  }

  std::string_view src_;
  Binder& binder_;
  const Registry& reg_;
  // Offset just past tok_, where next() goes on reading.
  size_t pos_ = 0;
  Token tok_;
  int nesting_ = 0;
  // Meaningful once a parse step has returned an empty Built or next() has returned false.
  Status err_;
};

// A key copied with its quotes escaped but without the outer quotes
// (DTOS(data)+IIF(r_p=\"P\",...)): every quote is escaped, so none can
// delimit anything; reading them as plain quotes is the only sense it has.
std::string unescapeWhollyEscaped(std::string_view text) {
  size_t quotes = 0;
  size_t escaped = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    ++quotes;
    if (i > 0 && text[i - 1] == '\\') ++escaped;
  }
  // A single unescaped quote means that quotes do delimit text, and the string is left to
  // lexQuoted. r_p=\"P\" has two quotes, both escaped, and becomes r_p="P"; "a\"b" has three with
  // one escaped and stays as it is.
  if (quotes == 0 || quotes != escaped) return std::string(text);
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') continue;
    r += text[i];
  }
  return r;
}

}  // namespace

Result<Expr> Expr::compile(std::string_view text, Binder& binder, const Registry& reg) {
  // Held in a local because the parser keeps only a view of it. Columns in error messages count in
  // this string, not in text.
  std::string src = unescapeWhollyEscaped(text);
  Parser p(src, binder, reg);
  Result<Built> b = p.run();
  if (!b.ok()) return b.status();
  Expr e;
  // The finished tree is held as const through a shared pointer, so copying this pointer shares
  // the nodes instead of duplicating them.
  e.root_ = std::shared_ptr<const Node>(std::move(b->node));
  e.info_ = std::move(b->info);
  // Keeps the text as the caller gave it, with any escapes still in place.
  e.text_ = std::string(text);
  return e;
}

// Strips the outer quotes and turns \" into a plain quote, so "DTOS(d)+\"A\"" becomes DTOS(d)+"A".
// Text without both outer quotes comes back unchanged. The size test also covers a lone quote,
// which is front and back at once and would make size() - 2 wrap around.
std::string unquoteKey(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
    return std::string(quoted);
  std::string_view in = quoted.substr(1, quoted.size() - 2);
  std::string r;
  r.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Skips only the backslash; the quote is added on the next turn. Other backslashes stay,
    // including one right before the closing outer quote.
    if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == '"') continue;
    r += in[i];
  }
  return r;
}

}  // namespace rt::expr
