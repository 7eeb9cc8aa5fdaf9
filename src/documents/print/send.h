// Sending a print file to the station's printer. The printer name and
// type of "vat.ini" name the destination: a CUPS queue, the default queue
// ("DEFAULT…"), a device or plain file ("/…"), or a parallel port ("LPT1",
// "LPT2", "PRN", and an empty name), which maps to the queue or device
// "vat.ini" gives for it (Lpt1, Lpt2), else to the default queue. Type
// "WIN32" renders the file to PDF for the queue; any other sends the
// bytes as they are. A destination that cannot take the job says why and
// the print file stays.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace print {

using shell::Session;

struct Destination {
  enum Kind { kQueue, kDevice } kind = kQueue;
  std::string target;  // the queue's name or the device's path
  std::string named;   // as the configuration named it, for messages
};

// Where a printer name leads; `port` stands for an empty name.
rt::Result<Destination> resolveDestination(Session& s, std::string_view printer_name,
                                           std::string_view port = "LPT1");

// Whether the destination takes a job now (a queue there and not stopped,
// a device that can be opened for writing); `why` says what is wrong.
bool destinationReady(const Destination& d, std::string* why = nullptr);

// A line range of a print: 1-based, both ends included; 0 leaves an end open.
struct LineRange {
  long from = 0, to = 0;
  bool empty() const { return from > 0 && to > 0 && from > to; }
};

// The lines of `bytes` in the range, each after `margin` (lines end at CR
// LF, LF or CR; a line's end and a form feed in it stay as they were).
std::string selectLines(std::string_view bytes, LineRange r, std::string_view margin = {});

// Sends bytes (raw) or renders them (pdf) to the destination. The job's
// title is the print file's name.
rt::Status sendBytes(Session& s, const Destination& d, std::string_view bytes, bool pdf,
                     const std::string& title);

// PRNTYPEFILE(file, margin, from, to): the file's lines in the range,
// each after the margin, raw to the destination.
rt::Status PRNTYPEFILE(Session& s, const Destination& d, const std::string& path,
                       std::string_view margin, LineRange r);
// W32TYPEFILE(file, printer, margin, from, to): the file rendered (control
// sequences and overstrike interpreted) as PDF to the destination.
rt::Status W32TYPEFILE(Session& s, const Destination& d, const std::string& path, int margin,
                       LineRange r);

// Sends the file at `path` (a path on disk) to the configured printer,
// the line range only. Nothing is sent for an empty range.
rt::Status printPath(Session& s, const std::string& path, LineRange r = {},
                     std::string_view margin = {});

// FILETOPRINTER(file [, from [, to]]): the file of system name `file` to
// the configured printer; nothing after Esc as the last key. A failure is
// shown in the message window; true when the printer took it.
bool FILETOPRINTER(Session& s, std::string_view file, LineRange r = {},
                   std::string_view margin = {});

}  // namespace print
