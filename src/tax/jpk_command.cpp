/*
 * Turns the command's words into one tax file and an exit code. The options are parsed first, then
 * the period is split into month and year, and the year and month decide which writer runs. A
 * session on the current directory with a headless terminal serves the reading and the writing.
 * Wrong usage ends with 2, any later failure with 1, and the path of a valid file goes to stdout
 * alone, with errors on stderr.
 */
#include "tax/jpk_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rt/term/headless.h"
#include "shell/base/globals.h"
#include "shell/base/session.h"
#include "tax/jpk_v7m.h"
#include "tax/jpk_vat1.h"

namespace tax {

namespace {

constexpr const char* kUsage =
    "Usage: sklad jpk --period MM.RR [--out FILE] [--surplus N] [--correction]\n"
    "  Writes the month's tax file of the data tree in the current directory:\n"
    "  JPK_V7M(3) from 02.2026, JPK_V7M(2) from 01.2022, JPK_VAT(1) before.\n"
    "  --surplus N    the surplus of input VAT carried over (P_39), in zloty\n"
    "  --correction   a correction of a file already sent (CelZlozenia 2)\n"
    "  The schemas are read from SKLAD_SCHEMAS (default: schemas/ in the tree).\n";

int fail(const std::string& why) {
  std::fprintf(stderr, "sklad jpk: %s\n", why.c_str());
  return 1;
}

}  // namespace

int jpkCommand(int argc, char** argv) {
  std::string period, out;
  double surplus = 0;
  int cel = 1;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given as the last word has no value, so it falls through to the usage text and
    // exit code 2.
    if ((a == "--period" || a == "--out" || a == "--surplus") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--period") period = v;
      if (a == "--out") out = v;
      if (a == "--surplus") {
        char* end = nullptr;
        surplus = std::strtod(v.c_str(), &end);
        // An empty value is tested by itself because strtod stops at its terminator just as it
        // does after a whole number; "12x" is refused for the text left over.
        if (v.empty() || *end != '\0' || surplus < 0) return fail("bad --surplus: " + v);
      }
    } else if (a == "--correction") {
      cel = 2;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!shell::isMonthPeriod(period)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const int month = std::atoi(period.substr(0, 2).c_str());
  const int yy = std::atoi(period.substr(3, 2).c_str());
  // The tens digit picks the century: "04.98" is 1998, "03.26" is 2026.
  const int year = period[3] == '9' ? 1900 + yy : 2000 + yy;

  rt::term::HeadlessTerminal term;
  shell::Session s({.root = ".", .term = &term});
  rt::Result<JpkFile> f = rt::Status::Invalid("");
  if (v7mVersion(year, month) != 0) {
    f = writeV7m(s, {.year = year, .month = month, .cel = cel, .surplus = surplus}, out);
  } else {
    // The older layout takes a date range, here the first to the last day of the month, with sales
    // and purchases together.
    const Vat1Options o{.from = rt::Date::fromYmd(year, month, 1),
                        .to = rt::Date::fromYmd(year, month, rt::daysInMonth(year, month)),
                        .cel = cel,
                        .sides = "SZ"};
    auto docs = collectRange(s, o.from, o.to, o.sides);
    if (!docs.ok()) return fail(docs.status().message());
    f = writeVat1(s, o, jpkRows(*docs, Layout::kVat1), out);
  }
  if (!f.ok()) return fail(f.status().message());
  // A file that fails its schema stays on disk for inspection, but the command still ends with 1.
  if (!f->valid)
    return fail("the file does not pass its schema, kept as " + f->path + ":\n" + f->message);
  std::printf("%s\n", f->path.c_str());
  return 0;
}

}  // namespace tax
