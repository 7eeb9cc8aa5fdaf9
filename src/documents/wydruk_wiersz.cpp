/*
 * Prints a document through a text template: it picks the template file, splits it into lines and
 * treats each line by its first character as plain text, an expression, a routine call or a layout
 * command. WIERSZ gets the file name from templateFor, reads the file whole and hands the bytes to
 * a TemplatePrint, whose run() passes each line to one() and ends with finish(). Expressions take
 * their values from TemplateBinder, built from the print context and the first invoice line. Page
 * breaks rest on a line counter and a line-start flag shared by the output methods, so text
 * written past them is not counted.
 */
#include "documents/wydruk_wiersz.h"

#include <cctype>
#include <map>

#include "documents/print/template.h"
#include "rt/core/xtext.h"
#include "rt/expr/expr.h"
#include "rt/io/file.h"
#include "rt/term/keys.h"
#include "rt/text/glyphs.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using rt::trimRight;

namespace {

bool has(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The word of the description that ends in ".TXT", from the blank before it.
std::string txtWord(const std::string& opis) {
  const size_t at = opis.find(".TXT");
  if (at == std::string::npos) return "";
  // Without a blank before the word, from is npos and from + 1 wraps to 0, so the length still
  // comes out right. In "LIST UMOWA.TXT" at is 10 and from is 4, which gives 9 characters,
  // "UMOWA.TXT".
  const size_t from = opis.rfind(' ', at);
  return opis.substr(from == std::string::npos ? 0 : from + 1, at + 4 - (from + 1));
}

// A name refused by checkPrintName counts as missing, so callers go on to their next candidate or
// to no template at all. The name is checked before the disk is asked.
bool fileExists(Session& s, const std::string& name) {
  return !name.empty() && print::checkPrintName(name).ok() && s.paths().exists(name);
}

// Names of a template's expressions: the header, the current line and the
// company, then the program's variables.
class TemplateBinder : public rt::expr::Binder {
 public:
  TemplateBinder(PrintContext& c, const InvoiceLine* line) : c_(c) {
    const InvoiceHeader& h = c.doc;
    // TYTUL depends on the document's date: before 1 January 2013 the title says "FAKTURA VAT NR
    // ", from that day on "FAKTURA NR ".
    header_ = {
        {"RD", h.rd},
        {"NRD", h.nrd},
        {"DATA", h.data},
        {"DATA_WYD", h.data_wyd},
        {"ODB", h.odb},
        {"NODB", h.nodb},
        {"NODB1", h.nodb1},
        {"UODB", h.uodb},
        {"KODB", h.kodb},
        {"MODB", h.modb},
        {"REGON", h.regon},
        {"SPZ", h.spz},
        {"TEZ", h.tez},
        {"ODBIORCA", h.odbiorca},
        {"ODBIORC1", h.odbiorc1},
        {"WALUTA", h.waluta},
        {"TYTUL", (h.data < rt::Date::fromYmd(2013, 1, 1) ? "FAKTURA VAT NR " : "FAKTURA NR ") +
                      c.number()}};
    const InvoiceCompany& f = c.firma;
    // Several keys repeat those of the header, so a template reaches the company's NODB only
    // through the alias FIRMA; a bare NODB is the buyer's.
    firma_ = {{"NODB", f.nodb}, {"NODB1", f.nodb1}, {"UODB", f.uodb},  {"KODB", f.kodb},
              {"MODB", f.modb}, {"TEL", f.tel},     {"REGON", f.regon}};
    // With no invoice line the map stays empty, and INDEKS or CENA is then an unknown name, not a
    // blank or zero value.
    if (line)
      line_ = {{"INDEKS", line->indeks},  {"NAZWA", line->nazwa}, {"JM", line->jm},
               {"ILOSC", line->ilosc},    {"CENA", line->cena},   {"PODATEK0", line->podatek0},
               {"PODATEK", line->podatek}};
  }
  std::optional<rt::expr::FieldBinding> field(std::string_view alias,
                                              std::string_view name) override {
    // An alias other than FIRMA, DD or DOW, the empty one included, is looked up in the header.
    const std::map<std::string, rt::Value>* m = alias == "FIRMA"                  ? &firma_
                                                : alias == "DD" || alias == "DOW" ? &line_
                                                                                  : &header_;
    auto it = m->find(std::string(name));
    // Only a name without an alias gets a second search among the line's fields; the header wins
    // when both have it.
    if (it == m->end() && alias.empty()) {
      it = line_.find(std::string(name));
      if (it == line_.end()) return std::nullopt;
    } else if (it == m->end()) {
      return std::nullopt;
    }
    // The getter holds its own copy of the value, so it does not depend on the iterator or the
    // map.
    const rt::Value v = it->second;
    return rt::expr::FieldBinding{[v] { return v; }, {}};
  }
  std::optional<rt::expr::Getter> variable(std::string_view name) override {
    return c_.s->vars().variable(name);
  }
  std::optional<rt::expr::Function> function(std::string_view name) override {
    return c_.s->vars().function(name);
  }

 private:
  PrintContext& c_;
  std::map<std::string, rt::Value> header_, firma_, line_;
};

std::string shown(const rt::Value& v) {
  if (v.isText()) return v.text();
  if (v.isNum()) return rt::trimAll(rt::strNum(v.num(), 12, 2));
  if (v.isDate()) return v.date().dtoc();
  if (v.isLogic()) return v.logic() ? "T" : "N";
  return "";
}

int numberAfter(const std::string& line, size_t from, int max) {
  // atoi gives 0 when no number follows, and the result is kept within 0 and max: "*WIE10" read
  // from position 4 gives 10, "*NAG25" with max 10 gives 10.
  const int n = std::atoi(line.substr(from).c_str());
  return std::min(std::max(n, 0), max);
}

class TemplatePrint {
 public:
  TemplatePrint(PrintContext& c, const InvoiceLine* line) : c_(c), binder_(c, line) {}

  void run(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string cur;
    for (char ch : bytes) {
      if (ch == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else if (ch != '\r' && ch != '\x1a') {
        cur += ch;
      }
    }
    // A last line without a line end still counts; a file that ends in a line end gets no extra
    // empty line.
    if (!cur.empty()) lines.push_back(cur);
    for (const std::string& l : lines) one(l);
    finish();
  }

 private:
  void one(const std::string& l) {
    // A form feed alone on its line is dropped without setting had_ff_, so finish() still ends an
    // unpaged print with one.
    if (l == "\f") return;
    if (l.empty()) return print("");
    if (l[0] == '"') {
      // Only a line that starts with a quote is evaluated. A compile or run error is printed in
      // its place as "?" and the message, and the rest of the template goes on.
      auto e = rt::expr::Expr::compile(l, binder_);
      rt::Result<rt::Value> v = e.ok() ? e->eval() : rt::Result<rt::Value>(e.status());
      return print(v.ok() ? shown(*v) : "?" + v.status().message());
    }
    if (l[0] == '&') return call(l.substr(1));
    // Lines with "*" print no text of their own; those that match no command serve as remarks.
    if (l[0] == '*') {
      if (beginsEq(l, "*NAG"))
        head_count_ = numberAfter(l, 4, 10);
      else if (beginsEq(l, "*WIE"))
        page_len_ = numberAfter(l, 4, 100);
      else if (beginsEq(l, "*KON"))
        closing(numberAfter(l, 4, 50));
      else if (beginsEq(l, "*POZ") && page_len_ > 0 &&
               page_len_ - counter_ < numberAfter(l, 4, 100))
        newPage(false);
      return;
    }
    print(l);
  }

  void call(const std::string& rest) {
    const size_t open = rest.find('(');
    const std::string name = rt::upperAscii(trimAll(rest.substr(0, open)));
    std::string argument;
    if (open != std::string::npos) {
      // The last bracket closes the argument, so brackets inside it survive; without one the
      // argument runs to the end of the line.
      const size_t close = rest.rfind(')');
      argument =
          rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    // The parts of the print-out itself, over this document.
    breakLine();
    if (name == "FV_NS_FAK") return FV_NS_FAK(c_);
    if (name == "FV_N_FAK") return FV_N_FAK(c_);
    if (name == "FV_BS_FAK") return FV_BS_FAK(c_);
    if (name == "FV_B_FAK") return FV_B_FAK(c_);
    if (name == "PLATNOSC_NA_FV") return PLATNOSC_NA_FV(c_);
    if (name == "BANK_12345") return BANK_12345(c_);
    Session& s = *c_.s;
    // A routine runs only when it is both allowed in templates and registered; otherwise "Brak "
    // and its name appear in the print-out.
    if (!print::callableInTemplates(s, name) || !s.routines().has(name)) {
      print("Brak " + name);
      return;
    }
    // The argument is passed as text and not evaluated: "&SLOWNIE(12)" hands over the characters
    // "12".
    const rt::Value arg(argument);
    auto r = s.routines().call(s, name, std::span<const rt::Value>(&arg, 1));
    if (r.ok() && r->isText() && !r->text().empty()) print(r->text());
  }

  // Output after a routine's own lines starts on a fresh line.
  void breakLine() {
    if (printed_ > 0 && !at_line_start_) print::out(*c_.s).write("\r\n");
    at_line_start_ = true;
  }

  void print(const std::string& text) {
    Session& s = *c_.s;
    // Breaks before the line that would reach two below the page length. With page length 10 the
    // break comes once counter_ is 7, so seven lines fit on page 1. After *KON with a number the
    // page foot is left out.
    if (page_len_ > 0 && counter_ + 1 >= page_len_ - 2) newPage(kon_ == 0);
    // The normal type is set before the first line unless that line begins with ESC and so brings
    // its own printer codes.
    if (printed_ == 0 && !(text.size() && text[0] == '\x1b'))
      print::out(s).write(print::sequence(s, print::Role::kNormal));
    // The line end is written before the next line, not after this one, so whoever writes next
    // must first check at_line_start_.
    if (printed_ > 0 && !at_line_start_) print::out(s).write("\r\n");
    print::out(s).write(text);
    at_line_start_ = false;
    if (text.find('\f') != std::string::npos) had_ff_ = true;
    // The page head is the first head_count_ lines printed on page 1, so *NAG has to stand above
    // them in the template.
    if (static_cast<int>(head_.size()) < head_count_ && page_ == 1) head_.push_back(text);
    ++printed_;
    ++counter_;
  }

  std::string pageLine() const {
    char mm[8];
    std::snprintf(mm, sizeof mm, "%02d", c_.doc.data.month());
    return trimRight(c_.doc.rd) + "-" + trimAll(c_.doc.nrd) + "/" + mm + "    strona " +
           std::to_string(page_);
  }

  void newPage(bool with_rule) {
    Session& s = *c_.s;
    if (!at_line_start_) print::out(s).write("\r\n");
    if (with_rule) {
      std::string rule;
      for (int i = 0; i < 51; ++i) rule += std::string(1, rt::kLineSingle) + " ";
      print::out(s).line(rule);
      print::out(s).line(pageLine());
    }
    print::out(s).write("\f");
    broke_ = true;
    ++page_;
    // The new page starts with a blank line and the stored head, and both are counted: with one
    // head line counter_ is 2 before the next text.
    counter_ = 0;
    print::out(s).line("");
    ++counter_;
    for (const std::string& h : head_) {
      print::out(s).line(h);
      ++counter_;
    }
    at_line_start_ = true;
  }

  void closing(int n) {
    // Set before print() is called, because a page break there looks at kon_ to decide on the
    // foot.
    kon_ = n;
    if (page_len_ > 0 && page_len_ - counter_ < n) {
      newPage(false);
    } else {
      print(std::string(101, rt::kLineSingle));
    }
  }

  void finish() {
    Session& s = *c_.s;
    if (!at_line_start_) print::out(s).write("\r\n");
    at_line_start_ = true;
    if (page_len_ > 0 && broke_ && kon_ == 0) {
      // Pads the last page to two lines below the page length, leaving room for the rule and the
      // "KONIEC" line. This happens only if a page break occurred and no closing part was asked
      // for.
      for (; counter_ < page_len_ - 2; ++counter_) print::out(s).line("");
      print::out(s).line(std::string(101, rt::kLineSingle));
      const std::string p = pageLine();
      print::out(s).line("KONIEC" + std::string(std::max<size_t>(1, 95 - 6 - p.size()), ' ') + p);
      print::out(s).write("\f");
    } else if (page_len_ == 0 && !had_ff_) {
      print::out(s).write("\f");
    }
  }

  PrintContext& c_;
  TemplateBinder binder_;
  int head_count_ = 0, page_len_ = 0, kon_ = 0, counter_ = 0, page_ = 1, printed_ = 0;
  bool at_line_start_ = true, had_ff_ = false, broke_ = false;
  std::vector<std::string> head_;
};

}  // namespace

std::string templateFor(PrintContext& c, std::string_view arg) {
  Session& s = *c.s;
  const std::string& opis = c.kind.opis;
  std::string name;
  bool fall_back = false;
  if (arg == "TXT.") {
    const size_t at = opis.find("TXT.");
    if (at == std::string::npos) return "";
    const size_t end = opis.find_first_of(" .", at + 4);
    name =
        opis.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4) + ".TXT";
    if (!fileExists(s, name)) {
      store::showMessage(s, "Brak " + name, 2);
      return "";
    }
    return name;
  }
  if (arg == "3.TXT") {
    name = txtWord(opis);
    // The digit goes in front of the four characters ".TXT": "UMOWA.TXT" becomes "UMOWA3.TXT".
    if (!name.empty()) name.insert(name.size() - 4, "3");
    fall_back = true;
  } else if (arg.empty()) {
    name = txtWord(opis);
    if (has(name, "STOPA")) name.clear();
    fall_back = true;
  } else {
    name = std::string(arg);
  }
  if (!name.empty()) store::showMessage(s, ">" + name + "<", 0.5);
  if (fall_back && !fileExists(s, name)) {
    // Fallback order: the marker's file, then MIESO.TXT, then WZOR.TXT. A name given outright as
    // the argument has no fallback.
    name = "WZOR.TXT";
    for (const std::string& f : {shell::markerName(shell::Marker::kSpec), std::string("MIESO.TXT")})
      if (fileExists(s, f)) {
        name = f;
        break;
      }
  }
  return fileExists(s, name) ? name : "";
}

bool WIERSZ(PrintContext& c, std::string_view arg) {
  const std::string file = templateFor(c, arg);
  if (file.empty()) return false;
  auto bytes = rt::io::readWholeFile(c.s->fs(), c.s->paths().map(file));
  if (!bytes.ok()) {
    store::showMessage(*c.s, bytes.status().message(), 3);
    return false;
  }
  // Line fields in a template refer to the first invoice line only.
  TemplatePrint(c, c.lines.empty() ? nullptr : &c.lines.front()).run(*bytes);
  return true;
}

std::string formatTemplate(const PrintContext& c, int last_key) {
  if (!c.kind.has("FORMAT")) return "";
  Session& s = *c.s;
  const std::string first = "FORMAT." + trimRight(c.doc.rd);
  const std::string second = first + "_";
  const bool a = fileExists(s, first), b = fileExists(s, second);
  // With both files present a WZ document takes the "_" file on F6. Others take the plain file
  // only if J_RAB_POZ begins with "T" and some line is priced below cena_n. The "_" file is not
  // used without the plain one.
  if (a && b) {
    if (beginsEq(c.doc.rd, "WZ")) return last_key == rt::term::K_F6 ? second : first;
    bool below_list = false;
    for (const InvoiceLine& l : c.lines) below_list = below_list || l.cena < l.cena_n;
    return beginsEq(s.vars()[shell::J_RAB_POZ], "T") && below_list ? first : second;
  }
  if (a) return first;
  const std::string by_layout = "FORMAT." + c.layout;
  return fileExists(s, by_layout) ? by_layout : "";
}

}  // namespace documents
