/*
 * Turns the printer setting into a printer kind, each role into that kind's control bytes, and
 * routes a session's print output into files. INITDRUK checks the name, makes the folder, opens
 * the file and pushes it on a stack kept among the session's services; out() hands print routines
 * the top of that stack and CLOSEDRUK pops it. While the stack is empty, out() gives a sink that
 * drops what it gets. Each successful INITDRUK therefore needs its own CLOSEDRUK, innermost first.
 */
#include "documents/print/channel.h"

#include "rt/core/xtext.h"
#include "rt/io/output_copy.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/textutil.h"
#include "shell/base/vars.h"

namespace print {

namespace {

constexpr char kEsc = '\x1B';

std::string esc(std::string_view s) { return std::string(1, kEsc) + std::string(s); }

// The redirections of a session's printer output, innermost last.
class FileOut : public PrintOut {
 public:
  FileOut(Session& s, const std::string& path) : copy_(s.fs(), path) {}
  void write(std::string_view bytes) override { copy_.write(bytes); }
  rt::io::OutputCopy& copy() { return copy_; }

 private:
  rt::io::OutputCopy copy_;
};

class NoOut : public PrintOut {
 public:
  void write(std::string_view) override {}
};

// The files are held by pointer, so a PrintOut& taken from out() stays valid when a nested
// INITDRUK grows the vector. It dies with the CLOSEDRUK that pops its file.
struct Redirections {
  std::vector<std::unique_ptr<FileOut>> files;
  NoOut none;
};

Redirections& redirections(Session& s) { return s.services<Redirections>(); }

}  // namespace

PrinterKind printerKind(std::string_view drukarka) {
  const std::string d = rt::upperAscii(rt::trimAll(drukarka));
  // The longer name is tested first: "PACKARDL LASER" also begins with "PACKARD" and would
  // otherwise come out as kPage.
  if (rt::beginsEq(d, "PACKARDL")) return PrinterKind::kPageFeed;
  if (rt::beginsEq(d, "PACKARD")) return PrinterKind::kPage;
  if (d == "CITIZEN" || d == "CITIZEN2") return PrinterKind::kReceipt;
  if (d.find("COM") != std::string::npos) return PrinterKind::kFiscal;
  return PrinterKind::kNeedle;
}

PrinterKind printerKind(Session& s) { return printerKind(s.vars()[shell::M_DRUKARKA]); }

bool isPagePrinter(PrinterKind k) { return k == PrinterKind::kPage || k == PrinterKind::kPageFeed; }

bool isLaser(Session& s) {
  return rt::upperAscii(s.vars()[shell::M_DRUKARKA]).find("LASER") != std::string::npos;
}

std::string sequence(PrinterKind k, Role r) {
  if (isPagePrinter(k)) {
    const char* pitch = r == Role::kTitle ? "(s6H" : r == Role::kBold ? "(s12H" : "(s20H";
    const char* size = r == Role::kTitle ? "(s14V" : r == Role::kBold ? "(s12V" : "(s10V";
    const char* weight = r == Role::kBold ? "(s4B" : "(s0B";
    // Without this line kNormal would get the body's set-up, because the choices above fall
    // through to those values.
    if (r == Role::kNormal) return "";
    return esc("&l0O") + esc("(17U") + esc("(s0P") + esc(pitch) + esc(size) + esc("(s0S") +
           esc(weight) + esc("(s4101T") + esc("(s2Q");
  }
  switch (r) {
    case Role::kBody:
      // The blank is a number here: byte 32 as the line spacing of ESC 3, followed by ESC ! with
      // mode byte 5.
      return esc("3") + ' ' + esc("!") + '\x05';
    case Role::kTitle:
      return esc("!") + '!';
    case Role::kNormal:
      return esc("!") + '\x01';
    case Role::kBold:
      return esc("!") + '\x99';
  }
  return "";
}

std::string sequence(Session& s, Role r) { return sequence(printerKind(s), r); }

std::string DRUK(int spacing, int mode) {
  // Both numbers go out as one raw byte, not as digits, so they must fit a byte: DRUK(24, 5) gives
  // ESC 3 0x18 ESC ! 0x05.
  return esc("3") + static_cast<char>(spacing) + esc("!") + static_cast<char>(mode);
}

std::string landscapeReport(int pitch) {
  return esc("E") + esc("&l1O") + esc("(s" + std::to_string(pitch) + "H");
}

std::string stationDigits(Session& s) { return shell::STR2(s.vars()[shell::STACJA]); }
std::string viewFile(Session& s) { return "rob\\wydruk" + stationDigits(s) + ".prn"; }
std::string directFile(Session& s) { return "rob\\druk" + stationDigits(s) + ".prn"; }
std::string templateFile(Session& s) { return "rob\\zebra" + stationDigits(s) + ".prn"; }
std::string pdfHandOver(Session& s) { return "PDF" + stationDigits(s) + ".TXT"; }

rt::Status checkPrintName(std::string_view name) {
  const std::string n = rt::trimAll(name);
  auto refuse = [&] { return rt::Status::Invalid("Niedozwolona nazwa pliku wydruku: " + n); };
  if (n.empty() || n[0] == '\\' || n[0] == '/') return refuse();
  size_t from = 0;
  // The drive is stepped over, with one backslash after it, so that the colon never reaches the
  // letter check below. A bare "C:" leaves an empty part and is refused.
  if (n.size() >= 2 && n[1] == ':') {
    const char d = n[0];
    if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z'))) return refuse();
    from = 2;
    if (from < n.size() && n[from] == '\\') ++from;
  }
  size_t part = from;
  // Runs one step past the end so that the last part is checked like the others: "rob\x.prn" is
  // checked as "rob" at i = 3 and as "x.prn" at i = 9. A doubled or trailing backslash gives an
  // empty part and is refused.
  for (size_t i = from; i <= n.size(); ++i) {
    if (i == n.size() || n[i] == '\\') {
      const std::string_view p = std::string_view(n).substr(part, i - part);
      if (p.empty() || p == "." || p == "..") return refuse();
      part = i + 1;
      continue;
    }
    const char c = n[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return refuse();
  }
  return rt::Status::Ok();
}

void PrintOut::line(std::string_view text) {
  std::string l(text);
  l += "\r\n";
  write(l);
}

rt::Status INITDRUK(Session& s, std::string_view file) {
  if (rt::Status st = checkPrintName(file); !st.ok()) return st;
  const std::string path = s.paths().lower(rt::trimAll(file));
  if (const size_t slash = path.find_last_of('/'); slash != std::string::npos)
    if (rt::Status st = s.fs().makeDirs(path.substr(0, slash)); !st.ok()) return st;
  auto f = std::make_unique<FileOut>(s, path);
  rt::Status st = f->copy().status();
  // The file is pushed after it has opened, so a failed INITDRUK leaves the output going where it
  // went before and needs no CLOSEDRUK.
  if (!st.ok()) return st;
  redirections(s).files.push_back(std::move(f));
  return rt::Status::Ok();
}

rt::Status CLOSEDRUK(Session& s) {
  auto& files = redirections(s).files;
  if (files.empty()) return rt::Status::Ok();
  // The status is taken before pop_back destroys the file. The pop happens on a failed close too,
  // so the outer redirection comes back in either case.
  rt::Status st = files.back()->copy().close();
  files.pop_back();
  return st;
}

PrintOut& out(Session& s) {
  Redirections& r = redirections(s);
  if (r.files.empty()) return r.none;
  return *r.files.back();
}

bool redirected(Session& s) { return !redirections(s).files.empty(); }

std::string MOJSET_LPT(Session& s) {
  if (shell::marker(s, shell::Marker::kLpt)) {
    const std::string port = rt::upperAscii(rt::trimAll(s.vars()[shell::M_LPT]));
    // Any other port name, such as "LPT3", falls back to LPT1.
    if (port == "LPT2") return "LPT2";
  }
  return "LPT1";
}

std::string MARGINES(Session& s) {
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved =
      sc.save(shell::kOknoTop, shell::kOknoLeft, shell::kOknoSaveBottom, shell::kOknoRight);
  sc.clear(shell::kOknoTop, shell::kOknoLeft, shell::kOknoBottom, shell::kOknoRight,
           t.colors().standard);
  sc.box(shell::kOknoTop, shell::kOknoLeft, shell::kOknoBottom, shell::kOknoRight,
         rt::term::kBoxDouble, t.colors().standard);
  rt::Value n(0);
  rt::ui::Form f(t);
  f.sayGet(shell::kOknoTextRow, shell::kOknoLeft + 2, "Lewy margines:", n, "99");
  f.read();
  // Restored before the Esc check, so the screen comes back whichever way the form was left.
  sc.restore(saved);
  if (f.abandoned()) return "";
  const int blanks = static_cast<int>(n.num());
  // A negative count cast to size_t would ask for a huge string, so it counts as no margin.
  return std::string(static_cast<size_t>(blanks > 0 ? blanks : 0), ' ');
}

}  // namespace print
