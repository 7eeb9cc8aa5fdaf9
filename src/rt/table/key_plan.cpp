/*
 * Turns the text of a key expression into a tree of nodes and runs that tree over record images to
 * write key bytes. compile() first undoes quote escaping, then Parser reads the text token by
 * token and builds the tree from the leaves up, checking kinds and lengths as it goes. A form it
 * cannot take becomes a null that travels up through the rules to the caller. Field offsets and
 * text lengths are fixed at that point, so a plan fits only records laid out like the table it was
 * compiled against. eval() and key() then start at the root, and a text node hands its children
 * the place in the buffer where their bytes belong.
 */
#include "rt/table/key_plan.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "rt/core/date.h"
#include "rt/core/xtext.h"

namespace rt::table {

// Every node knows its kind and, for texts, its fixed length. Texts are
// written whole into the caller's buffer; the nodes that look at a child's
// bytes before choosing (SUBSTR of an expression, comparisons) keep a
// buffer of their own, which is why a plan serves one thread at a time.
struct KeyPlan::Node {
  enum class Kind { kText, kNum, kDate, kCond };
  explicit Node(Kind k, int l = 0) : kind(k), len(l) {}
  virtual ~Node() = default;
  // A node overrides only the method that goes with its kind. The defaults fail silently, leaving
  // the buffer untouched or giving 0, so the parser must check a child's kind before it builds a
  // parent around it.
  virtual void text(const char*, uint32_t, char*) const {}
  virtual double num(const char*, uint32_t) const { return 0; }
  virtual bool test(const char*, uint32_t) const { return false; }
  Kind kind;
  int len;  // texts: bytes; numbers of a field: its width (STR with one argument)
  int dec = -1;
  // Set by NumLit alone. A sum of two literals is an Arith and does not count, so SUBSTR(x,1+1)
  // gets no plan.
  bool is_literal = false;
  double literal = 0;
  int field_off = -1;  // where the field this node reads begins
  bool raw = false;    // the node's bytes are the field's bytes as stored
};

namespace {

using Node = KeyPlan::Node;
using NodePtr = std::unique_ptr<Node>;
using Kind = Node::Kind;

// Marked raw so that part() can narrow it by moving the offset and Cmp can compare it in place,
// both without a copy.
struct FieldText : Node {
  FieldText(int off, int l) : Node(Kind::kText, l) {
    field_off = off;
    raw = true;
  }
  void text(const char* rec, uint32_t, char* out) const override {
    std::memcpy(out, rec + field_off, static_cast<size_t>(len));
  }
};

struct LitText : Node {
  explicit LitText(std::string b)
      : Node(Kind::kText, static_cast<int>(b.size())), bytes(std::move(b)) {}
  void text(const char*, uint32_t, char* out) const override {
    std::memcpy(out, bytes.data(), bytes.size());
  }
  // An owned copy: the parser reuses its word for the next token, and the source text is gone once
  // compile() returns.
  std::string bytes;
};

struct Cat : Node {
  Cat() : Node(Kind::kText) {}
  // The length grows with each part. Wrappers such as Upper copy the length when they are built,
  // so all parts must be in before the node is wrapped; expr() does it in that order.
  void add(NodePtr n) {
    len += n->len;
    parts.push_back(std::move(n));
  }
  void text(const char* rec, uint32_t recno, char* out) const override {
    for (const NodePtr& p : parts) {
      p->text(rec, recno, out);
      out += p->len;
    }
  }
  std::vector<NodePtr> parts;
};

struct Upper : Node {
  // The base is initialised before the member, so c->len is read while c still owns its node.
  explicit Upper(NodePtr c) : Node(Kind::kText, c->len), child(std::move(c)) {}
  void text(const char* rec, uint32_t recno, char* out) const override {
    child->text(rec, recno, out);
    // Changes ASCII letters only; bytes of other characters pass through as stored.
    for (int i = 0; i < len; ++i)
      if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
  }
  NodePtr child;
};

// Replaces each byte by its complement to 256, so ascending order of the results is descending
// order of the texts: 'A' (65) becomes 191 and 'B' (66) becomes 190. A zero byte stays zero. The
// unsigned cast matters where char is signed.
struct Descend : Node {
  explicit Descend(NodePtr c) : Node(Kind::kText, c->len), child(std::move(c)) {}
  void text(const char* rec, uint32_t recno, char* out) const override {
    child->text(rec, recno, out);
    for (int i = 0; i < len; ++i)
      out[i] = static_cast<char>((256 - static_cast<unsigned char>(out[i])) % 256);
  }
  NodePtr child;
};

// Part of a text that is not a field (a field's part is a field of its own).
struct Part : Node {
  Part(NodePtr c, int f, int n) : Node(Kind::kText, n), child(std::move(c)), from(f) {
    // Sized for the whole child, not for the part, because a child can only write its full length.
    buf.resize(static_cast<size_t>(child->len));
  }
  void text(const char* rec, uint32_t recno, char* out) const override {
    child->text(rec, recno, buf.data());
    std::memcpy(out, buf.data() + from, static_cast<size_t>(len));
  }
  NodePtr child;
  int from;
  mutable std::vector<char> buf;
};

// A date field through DTOS: the digits as stored when they make a valid
// date, else the blanks of the empty date, as reading the field would.
struct Dtos : Node {
  explicit Dtos(int off) : Node(Kind::kText, 8) { field_off = off; }
  void text(const char* rec, uint32_t, char* out) const override {
    const char* d = rec + field_off;
    if (Date::fromDtos(std::string_view(d, 8)).empty())
      std::memset(out, ' ', 8);
    else
      std::memcpy(out, d, 8);
  }
};

struct Str : Node {
  Str(NodePtr v, int l, int d) : Node(Kind::kText, l), value(std::move(v)) { dec = d; }
  void text(const char* rec, uint32_t recno, char* out) const override {
    strNumInto(value->num(rec, recno), len, dec, out);
  }
  NodePtr value;
};

// STR(RECNO(), n): integer digits, no floating point.
struct StrRecno : Node {
  explicit StrRecno(int l) : Node(Kind::kText, l) {}
  void text(const char*, uint32_t recno, char* out) const override {
    int i = len;
    uint32_t r = recno;
    do {
      out[--i] = static_cast<char>('0' + r % 10);
      r /= 10;
    } while (r > 0 && i > 0);
    if (r > 0) {
      std::memset(out, '*', static_cast<size_t>(len));
      return;
    }
    std::memset(out, ' ', static_cast<size_t>(i));
  }
};

// Takes its length from the first branch; call() has checked that the other is equally long. Only
// the chosen branch is evaluated.
struct Iif : Node {
  Iif(NodePtr c, NodePtr a, NodePtr b)
      : Node(Kind::kText, a->len), cond(std::move(c)), yes(std::move(a)), no(std::move(b)) {}
  void text(const char* rec, uint32_t recno, char* out) const override {
    (cond->test(rec, recno) ? yes : no)->text(rec, recno, out);
  }
  NodePtr cond, yes, no;
};

struct NumField : Node {
  NumField(int off, int l, int d) : Node(Kind::kNum, l) {
    field_off = off;
    dec = d;
  }
  double num(const char* rec, uint32_t) const override {
    return parseNumberField(std::string_view(rec + field_off, static_cast<size_t>(len)));
  }
};

struct NumLit : Node {
  explicit NumLit(double v) : Node(Kind::kNum) {
    is_literal = true;
    literal = v;
  }
  double num(const char*, uint32_t) const override { return literal; }
};

struct Recno : Node {
  Recno() : Node(Kind::kNum) {}
  double num(const char*, uint32_t recno) const override { return recno; }
};

struct Arith : Node {
  Arith(NodePtr x, NodePtr y, bool s)
      : Node(Kind::kNum), a(std::move(x)), b(std::move(y)), sub(s) {}
  double num(const char* rec, uint32_t recno) const override {
    double x = a->num(rec, recno), y = b->num(rec, recno);
    return sub ? x - y : x + y;
  }
  NodePtr a, b;
  bool sub;
};

// Carries just an offset for DTOS to pick up and writes no text. A bare date as the whole key gets
// no plan, since compile() wants a text at the root.
struct DateField : Node {
  explicit DateField(int off) : Node(Kind::kDate, 8) { field_off = off; }
};

enum class CmpOp { kEq, kExact, kNe };

// Texts compared as `=`, `==` and `<>` compare them with exact comparison
// off; both lengths are fixed, so a shorter left side never equals.
struct Cmp : Node {
  Cmp(NodePtr x, NodePtr y, CmpOp o) : Node(Kind::kCond), a(std::move(x)), b(std::move(y)), op(o) {
    ba.resize(static_cast<size_t>(a->len));
    bb.resize(static_cast<size_t>(b->len));
  }
  bool test(const char* rec, uint32_t recno) const override {
    bool eq;
    // Except for ==, only the length of the right side is compared, so a 10-byte field holding
    // "ala ma" equals "ala". With == the lengths must match too, so the same field never equals a
    // 3-byte literal. <> is the negation of the = rule.
    if (op == CmpOp::kExact ? a->len != b->len : a->len < b->len) {
      eq = false;
    } else {
      const char* x = rec + a->field_off;
      // The test is on raw, not on field_off: a Dtos node has an offset as well, but its bytes may
      // differ from the stored ones.
      if (!a->raw) {
        a->text(rec, recno, ba.data());
        x = ba.data();
      }
      b->text(rec, recno, bb.data());
      eq = std::memcmp(x, bb.data(), static_cast<size_t>(b->len)) == 0;
    }
    return op == CmpOp::kNe ? !eq : eq;
  }
  NodePtr a, b;
  CmpOp op;
  mutable std::vector<char> ba, bb;
};

// The evaluator's SUBSTR range: a negative start counts from the end, 0
// acts as 1.
std::pair<long, long> substrRange(long size, long start, std::optional<long> n) {
  // For a text of 10 bytes, start -3 gives offset 7, start -20 is held at 0, and start 3 gives
  // offset 2. A start past the end, or a count of zero or less, gives the empty range.
  if (start < 0)
    start = std::max(0L, size + start);
  else if (start > 0)
    start -= 1;
  if (start >= size) return {0, 0};
  long count = size - start;
  if (n) count = std::min(count, *n);
  if (count <= 0) return {0, 0};
  return {start, count};
}

enum class Tok {
  kEnd,
  kName,
  kStr,
  kNum,
  kLParen,
  kRParen,
  kComma,
  kPlus,
  kMinus,
  kEq,
  kExact,
  kNe,
  // No rule accepts this token, so whatever the scanner does not know ends in no plan.
  kBad
};

// Recursive descent with one token of lookahead. When a rule begins, tok_ is its first token; when
// it succeeds, tok_ is the first token after it, and pos_ stands just behind tok_. A rule that
// fails returns null and does not restore the position, so no alternative may be tried afterwards.
class Parser {
 public:
  Parser(std::string_view text, const DbfFile& t, std::string_view alias)
      : s_(text), t_(t), alias_(upperAscii(alias)) {}

  NodePtr parse() {
    next();
    NodePtr n = expr();
    // Text left over after a complete expression refuses the plan instead of being ignored.
    if (!n || tok_ != Tok::kEnd) return nullptr;
    return n;
  }

 private:
  void next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    word_.clear();
    if (pos_ >= s_.size()) {
      tok_ = Tok::kEnd;
      return;
    }
    char c = s_[pos_];
    auto ident = [](char ch) {
      return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' ||
             (ch >= '0' && ch <= '9');
    };
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      size_t b = pos_;
      while (pos_ < s_.size() && ident(s_[pos_])) ++pos_;
      // Names are upper-cased here, and the alias in the constructor, so the comparisons with
      // function names and the alias ignore case.
      word_ = upperAscii(s_.substr(b, pos_ - b));
      tok_ = Tok::kName;
      return;
    }
    if (c >= '0' && c <= '9') {
      size_t b = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      // Decimals are left to the evaluator.
      if (pos_ < s_.size() && (s_[pos_] == '.' || ident(s_[pos_]))) {
        tok_ = Tok::kBad;
        return;
      }
      word_ = std::string(s_.substr(b, pos_ - b));
      // At most six digits, so the cast to int in whole() cannot overflow.
      tok_ = word_.size() > 6 ? Tok::kBad : Tok::kNum;
      return;
    }
    if (c == '"' || c == '\'') {
      // A string ends at the next quote of the kind that opened it; the other kind may stand
      // inside.
      size_t end = s_.find(c, pos_ + 1);
      if (end == std::string_view::npos) {
        tok_ = Tok::kBad;
        return;
      }
      word_ = std::string(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      tok_ = Tok::kStr;
      return;
    }
    auto two = [&](const char* t) { return s_.substr(pos_, 2) == t; };
    ++pos_;
    switch (c) {
      case '(':
        tok_ = Tok::kLParen;
        return;
      case ')':
        tok_ = Tok::kRParen;
        return;
      case ',':
        tok_ = Tok::kComma;
        return;
      case '+':
        tok_ = Tok::kPlus;
        return;
      case '-':
        tok_ = Tok::kMinus;
        return;
      case '#':
        tok_ = Tok::kNe;
        return;
      case '=':
        if (pos_ < s_.size() && s_[pos_] == '=') {
          ++pos_;
          tok_ = Tok::kExact;
        } else {
          tok_ = Tok::kEq;
        }
        return;
      case '<':
      case '!':
        // Steps back onto the operator, since two() looks from pos_, which has already moved past
        // its first character.
        --pos_;
        if (two("<>") || two("!=")) {
          pos_ += 2;
          tok_ = Tok::kNe;
          return;
        }
        tok_ = Tok::kBad;
        return;
      default:
        tok_ = Tok::kBad;
    }
  }

  // Whether "->" follows (blanks allowed around it), consumed when it does.
  bool arrow() {
    size_t p = pos_;
    while (p < s_.size() && s_[p] == ' ') ++p;
    if (s_.substr(p, 2) != "->") return false;
    pos_ = p + 2;
    return true;
  }

  NodePtr expr() {
    NodePtr left = term();
    while (left && (tok_ == Tok::kPlus || tok_ == Tok::kMinus)) {
      bool minus = tok_ == Tok::kMinus;
      next();
      NodePtr right = term();
      if (!right) return nullptr;
      if (left->kind == Kind::kText && right->kind == Kind::kText && !minus) {
        // A chain a+b+c becomes one Cat with three parts: the first plus wraps the left side,
        // later ones append to it. The raw pointer stays valid when left takes over the new node,
        // because only ownership moves.
        auto* cat = dynamic_cast<Cat*>(left.get());
        if (!cat) {
          auto c = std::make_unique<Cat>();
          c->add(std::move(left));
          cat = c.get();
          left = std::move(c);
        }
        cat->add(std::move(right));
      } else if (left->kind == Kind::kNum && right->kind == Kind::kNum) {
        left = std::make_unique<Arith>(std::move(left), std::move(right), minus);
      } else {
        // Mixed kinds and a minus between texts end here.
        return nullptr;
      }
    }
    return left;
  }

  // Exactly one comparison of two texts. Comparisons are not part of expr(), so they can appear
  // only as the first argument of IIF.
  NodePtr cond() {
    NodePtr a = expr();
    if (!a || a->kind != Kind::kText) return nullptr;
    CmpOp op;
    if (tok_ == Tok::kEq)
      op = CmpOp::kEq;
    else if (tok_ == Tok::kExact)
      op = CmpOp::kExact;
    else if (tok_ == Tok::kNe)
      op = CmpOp::kNe;
    else
      return nullptr;
    next();
    NodePtr b = expr();
    if (!b || b->kind != Kind::kText) return nullptr;
    return std::make_unique<Cmp>(std::move(a), std::move(b), op);
  }

  NodePtr field(const std::string& name) {
    int i = t_.fieldIndex(name);
    if (i < 0) return nullptr;
    const FieldDef& f = t_.fields()[i];
    int off = t_.fieldOffset(i);
    switch (f.type) {
      case Type::kChar:
        return std::make_unique<FieldText>(off, f.len);
      case Type::kNum:
        return std::make_unique<NumField>(off, f.len, f.dec);
      case Type::kDate:
        return std::make_unique<DateField>(off);
      default:
        return nullptr;
    }
  }

  // Lengths and positions must be known at compile time, so anything but a literal number is
  // refused.
  static std::optional<int> whole(const NodePtr& n) {
    if (!n || !n->is_literal) return std::nullopt;
    return static_cast<int>(n->literal);
  }

  NodePtr call(const std::string& name) {
    next();  // past "("
    std::vector<NodePtr> args;
    if (name == "IIF" || name == "IF") {
      // The condition goes in as args[0], so the three-argument check below counts it with the
      // branches.
      args.push_back(cond());
      if (!args.back()) return nullptr;
      if (tok_ != Tok::kComma) return nullptr;
      next();
    }
    if (tok_ != Tok::kRParen) {
      for (;;) {
        NodePtr a = expr();
        if (!a) return nullptr;
        args.push_back(std::move(a));
        if (tok_ != Tok::kComma) break;
        next();
      }
    }
    if (tok_ != Tok::kRParen) return nullptr;
    next();
    const size_t n = args.size();
    auto textArg = [&](size_t i) { return i < n && args[i]->kind == Kind::kText; };
    if (name == "RECNO") return n == 0 ? std::make_unique<Recno>() : nullptr;
    if (name == "UPPER" && n == 1 && textArg(0)) return std::make_unique<Upper>(std::move(args[0]));
    if (name == "DESCEND" && n == 1 && textArg(0))
      return std::make_unique<Descend>(std::move(args[0]));
    if (name == "DTOS" && n == 1 && args[0]->kind == Kind::kDate)
      return std::make_unique<Dtos>(args[0]->field_off);
    if ((name == "IIF" || name == "IF") && n == 3 && textArg(1) && textArg(2) &&
        args[1]->len == args[2]->len)
      return std::make_unique<Iif>(std::move(args[0]), std::move(args[1]), std::move(args[2]));
    if (name == "STR" && n >= 1 && n <= 3 && args[0]->kind == Kind::kNum) return str(args);
    if ((name == "SUBSTR" && (n == 2 || n == 3)) ||
        ((name == "LEFT" || name == "RIGHT") && n == 2)) {
      if (!textArg(0)) return nullptr;
      auto a = whole(args[1]);
      if (!a) return nullptr;
      long size = args[0]->len;
      std::pair<long, long> r;
      if (name == "SUBSTR") {
        std::optional<long> cnt;
        if (n == 3) {
          auto c = whole(args[2]);
          if (!c) return nullptr;
          cnt = *c;
        }
        r = substrRange(size, *a, cnt);
      } else {
        // The count is held between 0 and the text's length. On 10 bytes, RIGHT(x,3) gives offset
        // 7 and count 3, and RIGHT(x,20) gives the whole text.
        long k = *a <= 0 ? 0 : std::min<long>(size, *a);
        r = {name == "LEFT" ? 0 : size - k, k};
      }
      return part(std::move(args[0]), static_cast<int>(r.first), static_cast<int>(r.second));
    }
    return nullptr;
  }

  // A piece of a raw field is again a raw field with a shifted offset, so nested SUBSTRs of a
  // field fold into one copy; anything else needs a Part with its own buffer.
  static NodePtr part(NodePtr of, int from, int count) {
    if (of->raw) return std::make_unique<FieldText>(of->field_off + from, count);
    return std::make_unique<Part>(std::move(of), from, count);
  }

  // STR(x[, len[, dec]]) as the evaluator formats it; one argument only for
  // a field, which prints in its own width.
  static NodePtr str(std::vector<NodePtr>& args) {
    int len, dec = 0;
    if (args.size() == 1) {
      if (!dynamic_cast<NumField*>(args[0].get())) return nullptr;
      // A field N,8,2 prints in width 8 with 2 decimals. With a length given but no decimals, dec
      // stays 0.
      len = args[0]->len > 0 ? args[0]->len : 10;
      dec = args[0]->dec >= 0 ? args[0]->dec : 0;
    } else {
      auto l = whole(args[1]);
      if (!l) return nullptr;
      len = *l;
      if (args.size() == 3) {
        auto d = whole(args[2]);
        if (!d) return nullptr;
        dec = *d;
      }
    }
    if (len < 1 || len > 255) return nullptr;
    if (dec > len) dec = len;
    // Only a bare RECNO() without decimals takes the integer path; RECNO()+1 is an Arith and goes
    // through Str.
    if (dynamic_cast<Recno*>(args[0].get()) && dec == 0) return std::make_unique<StrRecno>(len);
    return std::make_unique<Str>(std::move(args[0]), len, dec);
  }

  NodePtr term() {
    switch (tok_) {
      case Tok::kStr: {
        auto n = std::make_unique<LitText>(word_);
        next();
        return n;
      }
      case Tok::kNum: {
        auto n = std::make_unique<NumLit>(std::stod(word_));
        next();
        return n;
      }
      case Tok::kMinus: {  // a negative literal only
        next();
        if (tok_ != Tok::kNum) return nullptr;
        auto n = std::make_unique<NumLit>(-std::stod(word_));
        next();
        return n;
      }
      case Tok::kLParen: {
        next();
        NodePtr n = expr();
        if (!n || tok_ != Tok::kRParen) return nullptr;
        next();
        return n;
      }
      case Tok::kName: {
        std::string name = word_;
        // Looks at the raw text before the next token is read, because next() would split the
        // arrow into a minus and a bad character.
        if (arrow()) {
          if (name != alias_) return nullptr;
          next();
          if (tok_ != Tok::kName) return nullptr;
          name = word_;
          next();
          return field(name);
        }
        next();
        if (tok_ == Tok::kLParen) return call(name);
        return field(name);
      }
      default:
        return nullptr;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  const DbfFile& t_;
  std::string alias_;
  Tok tok_ = Tok::kEnd;
  std::string word_;
};

}  // namespace

// Defined here because destroying root_ needs the complete Node, which the header only declares.
KeyPlan::~KeyPlan() = default;

std::unique_ptr<KeyPlan> KeyPlan::compile(std::string_view text, const DbfFile& table,
                                          std::string_view alias) {
  // A key copied with every quote escaped reads as plain quotes, by the
  // evaluator's rule.
  std::string src(text);
  size_t quotes = 0, escaped = 0;
  for (size_t i = 0; i < src.size(); ++i)
    if (src[i] == '"') {
      ++quotes;
      if (i > 0 && src[i - 1] == '\\') ++escaped;
    }
  // Backslashes are dropped only if every quote has one. With a mix, the text goes to the parser
  // unchanged.
  if (quotes > 0 && quotes == escaped) {
    std::string r;
    for (size_t i = 0; i < src.size(); ++i)
      if (!(src[i] == '\\' && i + 1 < src.size() && src[i + 1] == '"')) r += src[i];
    src = std::move(r);
  }
  // The parser only views src and the table while it runs. The nodes keep copied literals and
  // plain offsets, so the plan needs neither afterwards.
  NodePtr root = Parser(src, table, alias).parse();
  if (!root || root->kind != Kind::kText) return nullptr;
  std::unique_ptr<KeyPlan> p(new KeyPlan());
  p->len_ = root->len;
  p->root_ = std::move(root);
  return p;
}

void KeyPlan::eval(const char* record, uint32_t recno, char* out) const {
  root_->text(record, recno, out);
}

void KeyPlan::key(const char* record, uint32_t recno, int size, char* out) const {
  // With equal sizes the value goes straight into out. Otherwise it passes through scratch_,
  // because the nodes write all len_ bytes and would run past a shorter out. A 10-byte value for
  // size 8 loses its last 2 bytes; a 6-byte one gains 2 blanks.
  if (len_ == size) return root_->text(record, recno, out);
  scratch_.resize(static_cast<size_t>(len_));
  root_->text(record, recno, scratch_.data());
  int n = std::min(len_, size);
  std::memcpy(out, scratch_.data(), static_cast<size_t>(n));
  std::memset(out + n, ' ', static_cast<size_t>(size - n));
}

}  // namespace rt::table
