/*
 * Shows a print file on the screen and offers what can be done with it: print it, copy it, export
 * the current table, make a PDF or mail one. READTEXT loads the whole file into memory and hands
 * it to a Viewer, which indexes the line starts once and then repeats drawing, waiting for a key
 * and handling it until Esc or the PDF key ends the loop. Key actions ask their questions in a
 * small window that restores the screen behind it, and report failures as messages. The functions
 * after the class do the PDF, export and mail work without the viewer, so other code can call them
 * too.
 */
#include "documents/print/viewer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "documents/print/channel.h"
#include "documents/print/render.h"
#include "documents/print/send.h"
#include "documents/print/view.h"
#include "rt/core/xtext.h"
#include "rt/io/spawn.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "rt/text/printer_text.h"
#include "rt/ui/form.h"
#include "shell/base/cfg.h"
#include "shell/base/dialogs.h"
#include "shell/base/kalk.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/store_hooks.h"

namespace print {

namespace k = rt::term;

namespace {

// Upper limit of the horizontal scroll position, counted in shown characters.
constexpr int kMaxColumn = 750;
constexpr std::string_view kKeysLine = "Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     Esc-Wyjscie";

// Line starts of the file; a line ends at CR LF, LF or CR.
std::vector<size_t> lineStarts(std::string_view b) {
  // The first entry is there even for an empty file, so there is at least one line to draw.
  std::vector<size_t> starts{0};
  starts.reserve(b.size() / 64 + 2);
  const char* p = b.data();
  const char* end = p + b.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    // A lone CR ends a line too; the next LF or CR decides which comes first.
    const char* hit = !nl ? cr : !cr ? nl : std::min(nl, cr);
    if (!hit) break;
    const char* next = hit + 1;
    if (*hit == '\r' && next < end && *next == '\n') ++next;
    // No start is recorded at the very end of the file, so "a\r\nb\r\n" gives 0 and 3, two lines
    // and not an empty third.
    if (next < end) starts.push_back(static_cast<size_t>(next - b.data()));
    p = next;
  }
  return starts;
}

// Gives line i without its line end; i must be below starts.size(). The result points into b and
// is valid only as long as b is.
std::string_view lineAt(std::string_view b, const std::vector<size_t>& starts, size_t i) {
  const size_t from = starts[i];
  size_t to = i + 1 < starts.size() ? starts[i + 1] : b.size();
  while (to > from && (b[to - 1] == '\n' || b[to - 1] == '\r')) --to;
  return b.substr(from, to - from);
}

// Overstrike triples shown as the one letter they print.
std::string asPrinted(std::string_view line) {
  if (line.find('\b') == std::string_view::npos) return std::string(line);
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backspace at the start or the end of the line has no pair of characters around it and is
    // copied as it is.
    if (line[i] == '\b' && !out.empty() && i + 1 < line.size()) {
      // The first character of the triple is already in out, so it is replaced by the letter, and
      // the backspace and the character after it are skipped. A pair that forms no known letter
      // gives 0 and all three stay.
      if (const char32_t pl = overstrikeLetter(out.back(), line[i + 1])) {
        out.back() = static_cast<char>(rt::fromUnicode(pl));
        ++i;
        continue;
      }
    }
    out += line[i];
  }
  return out;
}

// A one-line question in the message window's place.
struct Answer {
  rt::Value value;
  // Starts as true, so an answer counts as refused until the form has been read.
  bool abandoned = true;
};

// Asks for one value, or for two when `second` is given; the second is edited in place and shares
// the picture of the first. The window is put back before returning, so callers may show a message
// or another dialog at once.
Answer ask(Session& s, std::string_view label, rt::Value initial, std::string_view picture,
           std::string_view label2 = {}, rt::Value* second = nullptr) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved =
      sc.save(shell::kOknoTop, shell::kOknoLeft, shell::kOknoSaveBottom, shell::kOknoRight);
  sc.clear(shell::kOknoTop, shell::kOknoLeft, shell::kOknoBottom, shell::kOknoRight,
           t.colors().standard);
  sc.box(shell::kOknoTop, shell::kOknoLeft, shell::kOknoBottom, shell::kOknoRight, k::kBoxDouble,
         t.colors().standard);
  Answer a;
  a.value = std::move(initial);
  rt::ui::Form f(t);
  // With two questions the first moves up a row, leaving an empty row between them.
  f.sayGet(shell::kOknoTextRow - (second ? 1 : 0), shell::kOknoLeft + 1, label, a.value, picture);
  if (second) f.sayGet(shell::kOknoTextRow + 1, shell::kOknoLeft + 1, label2, *second, picture);
  f.read();
  a.abandoned = f.abandoned();
  sc.restore(saved);
  return a;
}

// Holds the file's bytes as they were when the viewer opened. Showing, copying, the PDF and
// printing after blank lines use those bytes, while plain printing, range printing and mailing go
// by the file's name and read what is on disk then.
class Viewer {
 public:
  Viewer(Session& s, std::string file, std::string bytes)
      : s_(s), file_(std::move(file)), bytes_(std::move(bytes)), starts_(lineStarts(bytes_)) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // compared.
    const std::string base = rt::upperAscii(file_.substr(file_.find_last_of("\\/") + 1));
    rows_ = base == "POMOC.TXT" ? 23 : 24;
  }

  void run() {
    k::Terminal& t = s_.term();
    const k::Region saved = t.screen().saveAll();
    for (;;) {
      draw();
      const int key = t.inkey(0);
      // Besides Esc, the loop ends when handle returns false, which it does after making a PDF.
      if (key == k::K_ESC || !handle(key)) break;
    }
    t.screen().restore(saved);
  }

 private:
  size_t lines() const { return starts_.size(); }
  // The highest first line that still fills the screen: 100 lines on 24 rows give 76. A file
  // shorter than the screen gives 0, since the unsigned difference would otherwise wrap round.
  size_t lastTop() const { return lines() > rows_ ? lines() - rows_ : 0; }

  void draw() {
    k::Terminal& t = s_.term();
    k::Screen& sc = t.screen();
    const k::Attr a = t.colors().standard;
    sc.clear(0, 0, rows_ - 1, 79, a);
    for (size_t r = 0; r < rows_ && top_ + r < lines(); ++r) {
      // Overstrikes and control sequences are resolved before the line is cut at left_, so
      // scrolling counts the characters seen and not the bytes of the file.
      const rt::ShownLine l = rt::showPrinterLine(asPrinted(lineAt(bytes_, starts_, top_ + r)));
      // A line that ends left of the window is skipped, because substr throws for a start beyond
      // the end; its row stays blank from the clear above.
      if (static_cast<size_t>(left_) < l.text.size())
        sc.put(static_cast<int>(r), 0,
               std::string_view(l.text).substr(static_cast<size_t>(left_), 80), a);
    }
    sc.clear(24, 0, 24, 79, a);
    const k::Attr hi = t.colors().enhanced;
    sc.put(24, 0, rt::padRight(file_, 23), hi);
    int col = 23;
    // The key names stand out from the words around them.
    for (std::string_view w : {"Keys: ", "^V<> PgUp PgDn", "     ", "F5", "-Druk (", "Alt_F5",
                               ")     ", "Esc", "-Wyjscie"}) {
      const bool key = w == "^V<> PgUp PgDn" || w == "F5" || w == "Alt_F5" || w == "Esc";
      col = sc.put(24, col, w, key ? hi : a);
    }
  }

  bool handle(int key) {
    const size_t page = rows_;
    switch (key) {
      case k::K_UP:
        if (top_ > 0) --top_;
        return true;
      case k::K_DOWN:
        if (top_ < lastTop()) ++top_;
        return true;
      case k::K_PGUP:
        // Compared before subtracting, as top_ is unsigned and would wrap below zero.
        top_ = top_ > page ? top_ - page : 0;
        return true;
      case k::K_PGDN:
        top_ = std::min(lastTop(), top_ + page);
        return true;
      case k::K_CTRL_PGUP:
        top_ = 0;
        return true;
      case k::K_CTRL_PGDN:
        top_ = lastTop();
        return true;
      case k::K_LEFT:
        left_ = std::max(0, left_ - 8);
        return true;
      case k::K_RIGHT:
        left_ = std::min(kMaxColumn, left_ + 8);
        return true;
      case k::K_HOME:
        left_ = std::max(0, left_ - 40);
        return true;
      case k::K_END:
        // Moves in steps of 40 up to column 400, then jumps to the limit: from 360 it goes to 400,
        // from 368 straight to 750.
        left_ = left_ + 40 > 400 ? kMaxColumn : left_ + 40;
        return true;
      case k::K_ENTER:
        left_ = 0;
        return true;
      default:
        break;
    }
    if (key == k::K_F5) {
      if (DRUKOWAC(s_)) FILETOPRINTER(s_, file_);
    } else if (key == k::altF(5)) {
      printRange();
    } else if (key == k::ctrlF(5)) {
      printAfterBlankLines();
    } else if (key == k::altKey('w')) {
      copyText();
    } else if (key == k::altKey('b')) {
      copyTable();
    } else if (key == k::altKey('p')) {
      toPdf();
      return false;
    } else if (key == k::altKey('e')) {
      mail();
    } else if (key == k::altKey('k') && !s_.term().hasHotKey(key)) {
      shell::KALK(s_);
    }
    return true;
  }

  void printRange() {
    rt::Value to(0);
    const Answer from =
        ask(s_, "Druk od wiersza :", rt::Value(0), "999999", "     do wiersza :", &to);
    if (from.abandoned) return;
    LineRange r{static_cast<long>(from.value.num()), static_cast<long>(to.num())};
    if (r.from < 1) r.from = 1;
    if (r.to < 1 || r.empty()) {
      store::showMessage(s_, "Zly zakres wierszy", 2);
      return;
    }
    if (DRUKOWAC(s_)) FILETOPRINTER(s_, file_, r);
  }

  // Moves the print down the paper: 3 puts three CR LF pairs before the text. The result goes
  // through the station's direct print file, which is erased only after the printer took it and
  // otherwise stays.
  void printAfterBlankLines() {
    const Answer n = ask(s_, "ILE zrobic pustych wierszy:", rt::Value(0), "99");
    if (n.abandoned) return;
    std::string feed;
    for (int i = 0; i < static_cast<int>(n.value.num()); ++i) feed += "\r\n";
    const std::string tmp = directFile(s_);
    rt::Status st = s_.fs().makeDirs(s_.paths().lower("rob"));
    if (st.ok()) st = rt::io::writeFileAtomic(s_.fs(), s_.paths().lower(tmp), feed + bytes_);
    if (!st.ok()) {
      store::showMessage(s_, st.message(), 3);
      return;
    }
    if (DRUKOWAC(s_) && FILETOPRINTER(s_, tmp))
      if (rt::Status r = s_.fs().remove(s_.path(tmp)); !r.ok())
        store::showMessage(s_, r.message(), 3);
  }

  void copyText() {
    // The blanks of the initial value set the width of the field, here 25 characters; they are
    // trimmed off before the name is used.
    const Answer a =
        ask(s_, "Kopiowac do pliku TXT:", rt::Value(std::string(25, ' ')), std::string(25, 'X'));
    const std::string target = rt::trimAll(a.value.text());
    // Enter has to be the key that closed the form; leaving it in another way copies nothing, even
    // with a name typed in.
    if (a.abandoned || s_.term().lastKey() != k::K_ENTER) {
      store::showMessage(s_, "Nie kopiuje (brak Enter)", 2);
      return;
    }
    if (target.empty()) {
      store::showMessage(s_, "Nie kopiuje (nie podano pliku)", 2);
      return;
    }
    if (rt::Status st = checkPrintName(target); !st.ok()) {
      store::showMessage(s_, st.message(), 3);
      return;
    }
    store::showMessage(s_, "Kopiuje " + file_ + " -> " + target, -1);
    const std::string path = s_.paths().lower(target);
    rt::Status st;
    // The target's folder is made first; a bare name without a slash needs none.
    if (const size_t slash = path.find_last_of('/'); slash != std::string::npos)
      st = s_.fs().makeDirs(path.substr(0, slash));
    if (st.ok()) st = rt::io::writeFileAtomic(s_.fs(), path, bytes_);
    if (!st.ok())
      store::showMessage(s_, "Nie skopiowano do " + target + ": " + st.message(), 3);
    else
      store::showMessage(s_, "Skopiowano do " + target, 2);
  }

  void copyTable() {
    // Checked before the question, so nobody types a name when no table is open.
    if (!s_.areas().current().used()) {
      store::showMessage(s_, "Brak bazy", 2);
      return;
    }
    const Answer a =
        ask(s_, "Kopiowac do pliku DBF:", rt::Value(std::string(8, ' ')), std::string(8, '!'));
    const std::string name = rt::trimAll(a.value.text());
    if (a.abandoned || s_.term().lastKey() != k::K_ENTER) {
      store::showMessage(s_, "Nie kopiuje (brak Enter)", 2);
      return;
    }
    if (name.empty()) {
      store::showMessage(s_, "Nie kopiuje (nie podano pliku)", 2);
      return;
    }
    std::string target;
    if (rt::Status st = exportTable(s_, name, &target); !st.ok())
      store::showMessage(s_, st.message(), 3);
    else
      store::showMessage(s_, "Skopiowano do " + target, 2);
  }

  // Writes the text as the station's hand-over file and lets convertHandOver do the rest, the same
  // path a hand-over left by a print takes. The PDF gets its name from the viewed file, not from
  // the hand-over.
  void toPdf() {
    const std::string hand = pdfHandOver(s_);
    if (rt::Status st = rt::io::writeFileAtomic(s_.fs(), s_.paths().lower(hand), bytes_);
        !st.ok()) {
      store::showMessage(s_, st.message(), 3);
      return;
    }
    convertHandOver(s_, file_);
  }

  void mail() {
    const std::string program = rt::trimAll(shell::GETCFGVALUE(s_, "MAIL_PROGRAM").text());
    if (program.empty() || rt::trimAll(s_.vars()[shell::M_SMTP]).empty()) {
      store::showMessage(s_, "Brak programu poczty lub serwera SMTP", 3);
      return;
    }
    std::string address = rt::trimAll(s_.vars()[shell::M_E_MAIL]);
    // Padded with blanks to the width of the field, so there is room to type; the blanks are
    // trimmed again before mailing.
    address.resize(40, ' ');
    std::string text = "Pozdrawiam";
    text.resize(50, ' ');
    rt::Value body(text);
    const Answer a = ask(s_, "e_mail:", rt::Value(address), std::string(40, 'X'), "tekst:", &body);
    if (a.abandoned) return;
    store::showMessage(s_, "Wysylam ...", -1);
    if (rt::Status st = mailPdf(s_, file_, rt::trimAll(a.value.text()), rt::trimAll(body.text()));
        !st.ok())
      store::showMessage(s_, st.message(), 3);
    else
      store::showMessage(s_, "Wyslano do " + rt::trimAll(a.value.text()), 2);
  }

  Session& s_;
  std::string file_;
  // Must stay declared before starts_, which is computed from it: members are initialised in the
  // order of declaration.
  std::string bytes_;
  std::vector<size_t> starts_;
  size_t rows_ = 24;
  // Index of the first line shown; the scroll keys keep it from 0 to lastTop().
  size_t top_ = 0;
  // First column shown, kept from 0 to kMaxColumn.
  int left_ = 0;
};

// "rob\wydruk01.prn" gives "wydruk01" and "a.b.txt" gives "a.b". A dot in first place does not
// count as the start of an extension.
std::string baseStem(std::string_view file) {
  std::string f = rt::trimAll(file);
  const size_t slash = f.find_last_of("\\/");
  if (slash != std::string::npos) f = f.substr(slash + 1);
  if (const size_t dot = f.rfind('.'); dot != std::string::npos && dot > 0) f = f.substr(0, dot);
  return f;
}

// Splits at blanks and tabs; a run of them makes no empty words. Quotes have no special meaning,
// so one word cannot contain a blank.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string w;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) words.push_back(std::move(w));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(std::move(w));
  return words;
}

// Accepts 1 to max ASCII letters, digits and underscores. Separators, dots and colons are refused,
// so the name cannot lead to another folder or bring its own extension.
bool plainName(std::string_view n, size_t max) {
  if (n.empty() || n.size() > max) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

}  // namespace

void READTEXT(Session& s, std::string_view file) {
  const std::string name = rt::trimAll(file);
  auto bytes = rt::io::readWholeFile(s.fs(), s.path(name));
  if (!bytes.ok()) {
    store::showMessage(s, "Brak pliku " + name, 2);
    return;
  }
  Viewer(s, name, std::move(*bytes)).run();
}

std::string pdfNameFor(std::string_view file) { return "PDF\\" + baseStem(file) + ".pdf"; }

// Takes `path` ready for the file system, but `pdf` as a system name still to be converted. The
// source is read first, so a missing one leaves no new folder behind.
rt::Status makePdf(Session& s, const std::string& path, std::string_view pdf) {
  auto bytes = rt::io::readWholeFile(s.fs(), path);
  if (!bytes.ok()) return bytes.status();
  const std::string out = s.paths().lower(pdf);
  if (rt::Status st = s.fs().makeDirs(out.substr(0, out.find_last_of('/'))); !st.ok()) return st;
  return renderPdfFile(s.fs(), *bytes, out);
}

bool convertHandOver(Session& s, std::string_view file) {
  const std::string hand = s.path(pdfHandOver(s));
  if (!s.fs().exists(hand)) return false;
  const std::string pdf = pdfNameFor(file);
  if (rt::Status st = makePdf(s, hand, pdf); !st.ok()) {
    store::showMessage(s, "PDF nie powstal: " + st.message(), 3);
    return false;
  }
  // Removed only after the PDF was made, so a failed conversion leaves the hand-over in place.
  // Failing to remove it is told, but the result is still true because the PDF exists.
  if (rt::Status st = s.fs().remove(hand); !st.ok()) store::showMessage(s, st.message(), 3);
  store::showMessage(s, "PDF w pliku " + pdf, 2);
  return true;
}

// A name such as "LISTA" becomes "EXPORT\LISTA.dbf". The name is checked before a path is built
// from it, and the tests for a program table and an existing file come before anything is written.
// `target` is filled once the name is accepted, even if the file then turns out to exist.
rt::Status exportTable(Session& s, std::string_view name, std::string* target) {
  const std::string n = rt::trimAll(name);
  if (!plainName(n, 8)) return rt::Status::Invalid("Nie kopiuje - zla nazwa pliku " + n);
  if (store::findTable(rt::lowerAscii(n)))
    return rt::Status::Invalid("Nie kopiuje - " + n + " to tabela programu");
  const std::string sys = "EXPORT\\" + n + ".dbf";
  if (target) *target = sys;
  const std::string path = s.paths().lower(sys);
  if (s.paths().exists(sys))
    return rt::Status::Invalid("Nie kopiuje - plik " + sys + " juz istnieje");
  if (rt::Status st = s.fs().makeDirs(path.substr(0, path.find_last_of('/'))); !st.ok()) return st;
  return s.areas().current().copyTo(path);
}

rt::Status mailPdf(Session& s, std::string_view file, std::string_view address,
                   std::string_view text) {
  const std::string to(rt::trimAll(address));
  // An address is one word with an "@" that no program can read as an option.
  if (to.empty() || to[0] == '-' || to.find('@') == std::string::npos ||
      to.find_first_of(" \t\r\n") != std::string::npos)
    return rt::Status::Invalid("Zly adres e_mail: " + to);
  // A temporary PDF with the station's digits in its name, so stations with different digits do
  // not write over each other's.
  const std::string pdf = "rob\\mail" + stationDigits(s) + ".pdf";
  if (rt::Status st = makePdf(s, s.path(rt::trimAll(file)), pdf); !st.ok()) return st;
  const std::string pdf_path = s.path(pdf);
  const std::string subject = "Dowod " + baseStem(file);
  std::vector<std::string> argv;
  bool placed = false;
  // The setting is split before the replacement, so a text with blanks stays one argument: "mailer
  // {to} {text}" always gives three. A placeholder must be a whole word; "--to={to}" is passed on
  // unchanged.
  for (std::string word : splitWords(shell::GETCFGVALUE(s, "MAIL_PROGRAM").text())) {
    if (word == "{to}")
      word = to, placed = true;
    else if (word == "{subject}")
      word = subject, placed = true;
    else if (word == "{text}")
      word = std::string(text), placed = true;
    else if (word == "{file}")
      word = pdf_path, placed = true;
    else if (word == "{smtp}")
      word = rt::trimAll(s.vars()[shell::M_SMTP]), placed = true;
    argv.push_back(word);
  }
  if (argv.empty()) return rt::Status::NotFound("Brak programu poczty");
  // With no placeholder in the setting the arguments follow in a fixed order, where "--" marks the
  // end of the options before the address.
  if (!placed) argv.insert(argv.end(), {"-s", subject, "-a", pdf_path, "--", to});
  rt::io::SpawnOptions o;
  o.stdin_text = std::string(text) + "\n";
  o.env.push_back("SMTP_SERVER=" + rt::trimAll(s.vars()[shell::M_SMTP]));
  auto r = rt::io::spawnAndWait(argv, o);
  // The program has ended by now, so its attachment can go; this happens before the result is
  // looked at, so a failed mailing leaves no PDF behind either. The status of the removal is
  // returned only when the mailing itself succeeded.
  rt::Status removed = s.fs().remove(pdf_path);
  if (!r.ok()) return r.status();
  if (r->exit_code != 0)
    return rt::Status::Io("Poczta nie wyslana (" + argv[0] + ": kod " +
                          std::to_string(r->exit_code) + ")");
  return removed;
}

}  // namespace print
