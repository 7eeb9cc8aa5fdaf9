/*
 * Text and number helpers that answer unusable input with a fallback value, and file helpers that
 * look for files or add lines to them in the working directory. The append routines share two
 * steps: find the end of the file, then write there and cut back to that end if the write fails.
 * They return nothing and give up silently when a file cannot be opened.
 */
#include "shell/base/textutil.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "shell/base/session.h"

namespace shell {

namespace {

// Takes digits only: an inner blank, a sign or an empty text gives -1, which K_MIES refuses.
int toInt(std::string_view s) {
  std::string t = rt::trimAll(s);
  if (t.empty()) return -1;
  for (char c : t)
    if (c < '0' || c > '9') return -1;
  return std::atoi(t.c_str());
}

}  // namespace

std::string K_MIES(std::string_view mm, std::string_view yy) {
  const int m = toInt(mm);
  int y = toInt(yy);
  if (m < 1 || m > 12 || y < 0) return "";
  const std::string yt = rt::trimAll(yy);
  // One or two digits get a century: 95 becomes 1995, 14 becomes 2014 and 5 becomes 2005; longer
  // years stay as they are.
  if (yt.size() <= 2) y += yt[0] == '9' && yt.size() == 2 ? 1900 : 2000;
  return std::to_string(rt::daysInMonth(y, m));
}

double A_DO_N(double a, int n) {
  double r = 1;
  const long k = std::labs(static_cast<long>(n));
  for (long i = 0; i < k; ++i) r *= a;
  if (n >= 0) return r;
  // A zero base with a negative power gives 0 instead of a division by zero; 2 to the power -3
  // gives 1/8.
  return r == 0 ? 0 : 1 / r;
}

std::string DTOC_X(rt::Date d) {
  static const char* const kRoman[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                       "VII", "VIII", "IX",  "X",  "XI", "XII"};
  if (d.empty()) return "  .  .    ";
  int y, m, day;
  d.ymd(y, m, day);
  std::string out = rt::strNum(day, 2, 0);
  // Day 5 comes as a blank and a 5, so 5 March 2014 ends as 05.III.2014.
  if (out[0] == ' ') out[0] = '0';
  out += '.';
  out += kRoman[m - 1];
  out += '.';
  out += std::to_string(y);
  return out;
}

std::string STR2(double n) {
  const double r = rt::roundHalfAway(n, 0);
  // Rounding comes before the range test: 0.5 gives 01, while 99.5 rounds to 100 and gives 00.
  if (r < 1 || r > 99) return "00";
  const int v = static_cast<int>(r);
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string STR3(double n) {
  std::string s = rt::strNum(n, 3, 0);
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

std::string USUN_SPACJE(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

bool FILE_X(Session& s, std::string_view name) {
  const std::string n = USUN_SPACJE(name);
  if (n.empty()) return false;
  // The mapping lower-cases the name and falls back to a spelling that
  // exists in another case, which covers both tries.
  for (const std::string& v : {rt::upperAscii(n), rt::lowerAscii(n)})
    if (s.fs().exists(s.path(v))) return true;
  return false;
}

namespace {

// Opens for appending: the file and the place of its end.
bool openForAppend(Session& s, const std::string& path, bool create,
                   std::unique_ptr<rt::io::File>* f, uint64_t* end) {
  auto r = s.fs().open(path, rt::io::Open::kReadWrite);
  if (!r.ok()) {
    // A file that exists but cannot be opened is left alone; only a missing one is created.
    if (!create || s.fs().exists(path)) return false;
    r = s.fs().open(path, rt::io::Open::kCreate);
    if (!r.ok()) return false;
  }
  auto size = (*r)->size();
  if (!size.ok()) return false;
  *end = *size;
  *f = std::move(*r);
  return true;
}

// A write the disk breaks off is cut away again, so that a reader never
// finds half a line.
void appendOrUndo(rt::io::File& f, uint64_t end, const std::string& data) {
  if (!f.write(end, data.data(), data.size()).ok()) (void)f.truncate(end);
}

}  // namespace

void DOKLEJ_TXT(Session& s, std::string_view file, std::string_view line) {
  std::unique_ptr<rt::io::File> f;
  uint64_t end = 0;
  if (!openForAppend(s, s.path(file), true, &f, &end)) return;
  std::string data(line);
  data += "\r\n";
  appendOrUndo(*f, end, data);
}

// The source is read whole before the target is opened, and the target must already exist. The
// limit n counts lines taken, not the blank ones passed over; without it all are taken.
void FDOKLEJ(Session& s, std::string_view target, std::string_view source, std::optional<int> n) {
  auto text = rt::io::readWholeFile(s.fs(), s.path(source));
  if (!text.ok()) return;
  std::unique_ptr<rt::io::File> f;
  uint64_t end = 0;
  if (!openForAppend(s, s.path(target), false, &f, &end)) return;
  std::string data;
  int taken = 0;
  size_t pos = 0;
  const std::string& t = *text;
  while (pos < t.size() && (!n || taken < *n)) {
    size_t eol = t.find('\n', pos);
    if (eol == std::string::npos) eol = t.size();
    std::string line = t.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The end-of-file mark of DOS text files is not a line.
    if (!line.empty() && line.back() == '\x1A') line.pop_back();
    if (rt::trimAll(line).empty()) continue;
    data += line;
    data += "\r\n";
    ++taken;
  }
  // All lines go out in one write, so a failure takes back the whole addition.
  if (!data.empty()) appendOrUndo(*f, end, data);
}

}  // namespace shell
