// The writing side of the print channel: the printer kinds an operator's
// printer setting names and the control sequences every print routine
// takes from here, the station's print files, and the printer output of a
// session redirected into a file (INITDRUK / CLOSEDRUK) that print
// routines write to. What lands in the file is the print's oracle: bytes
// exactly as written, CP852 letters, overstrike triples and sequences.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace print {

using shell::Session;

// What M_DRUKARKA names.
enum class PrinterKind {
  kNeedle,    // anything else: ESC/P
  kPage,      // "PACKARD…": PCL
  kPageFeed,  // "PACKARDL": PCL with extra line feeds between name lines
  kReceipt,   // "CITIZEN", "CITIZEN2"
  kFiscal,    // containing "COM": the fiscal printer
};
PrinterKind printerKind(std::string_view drukarka);
PrinterKind printerKind(Session& s);
bool isPagePrinter(PrinterKind k);
// "LASER" anywhere in the setting.
bool isLaser(Session& s);

enum class Role {
  kBody,    // condensed invoice lines
  kTitle,   // large title
  kNormal,  // normal (needle printers; nothing on a page printer)
  kBold,    // bold heading
};
// The sequence of a role for the kind. A page printer's symbol set is
// PC-852 (17U), so its Polish letters print as the CP852 bytes they are.
std::string sequence(PrinterKind k, Role r);
std::string sequence(Session& s, Role r);
// DRUK(spacing, mode) of a needle printer: line spacing spacing/180 inch
// and the print mode byte; without arguments 28 and 1.
std::string DRUK(int spacing = 28, int mode = 1);
inline constexpr std::string_view kPageEject = "\f";
// The set-up of the wide reports (the VAT registers, 160 columns) on a
// page printer: reset, landscape, `pitch` characters an inch.
std::string landscapeReport(int pitch = 20);

// The station number as two digits, and the station's files.
std::string stationDigits(Session& s);
std::string viewFile(Session& s);      // "rob\wydrukNN.prn"
std::string directFile(Session& s);    // "rob\drukNN.prn"
std::string templateFile(Session& s);  // "rob\zebraNN.prn"
std::string pdfHandOver(Session& s);   // "PDFNN.TXT"

// A print file name a routine gave: a relative system name of letters,
// digits, "_", "-", "." and "\" (a drive letter allowed), no "..". Any
// other is refused, so no data can steer a print into another place.
rt::Status checkPrintName(std::string_view name);

// Lines of the printer output go into the file while it is redirected.
class PrintOut {
 public:
  virtual ~PrintOut() = default;
  virtual void write(std::string_view bytes) = 0;
  // The text and CR LF.
  void line(std::string_view text);
};

// INITDRUK(file): printer output into the file (created empty), until
// CLOSEDRUK. A redirection already running is set aside and comes back
// at CLOSEDRUK.
rt::Status INITDRUK(Session& s, std::string_view file);
// CLOSEDRUK(): back to where output went before; the first failure of
// the file's writes, if any (a full disk), so no short print passes as whole.
rt::Status CLOSEDRUK(Session& s);
// Where print routines write. Without INITDRUK the output is dropped.
PrintOut& out(Session& s);
bool redirected(Session& s);

// MOJSET_LPT(): the parallel port used: M_LPT ("LPT1" or "LPT2") with the
// marker "LPT.TXT", else "LPT1".
std::string MOJSET_LPT(Session& s);
// MARGINES(): asks "Lewy margines:" (two digits) and gives that many
// blanks; none after Esc.
std::string MARGINES(Session& s);

}  // namespace print
