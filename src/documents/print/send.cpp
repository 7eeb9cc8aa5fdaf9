/*
 * Turns a printer name into a destination and carries a print to it, as raw bytes or as a PDF.
 * FILETOPRINTER guards and reports, printPath picks the configuration keys and the form, and
 * PRNTYPEFILE or W32TYPEFILE reads the file and prepares the data. They and sendBytes end in
 * deliver, which writes a device directly and hands a queue a temporary job file. Errors travel up
 * as a Status, and the print file itself is only read here.
 */
#include "documents/print/send.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "documents/print/channel.h"
#include "documents/print/image.h"
#include "documents/print/render.h"
#include "rt/core/xtext.h"
#include "rt/io/cups.h"
#include "shell/base/cfg.h"
#include "store/store_hooks.h"

namespace print {

namespace {

bool isPort(const std::string& upper) {
  return upper == "LPT1" || upper == "LPT2" || upper == "LPT3" || upper == "PRN" ||
         upper == "LPT1:" || upper == "LPT2:" || upper == "PRN:";
}

rt::Result<Destination> plain(const std::string& name, const std::string& named) {
  const std::string up = rt::upperAscii(name);
  if (rt::beginsEq(up, "DEFAULT")) {
    auto q = rt::io::cupsDefaultQueue();
    if (!q.ok())
      return rt::Status::NotFound("Brak domyslnej drukarki (" + q.status().message() + ")");
    return Destination{Destination::kQueue, *q, named};
  }
  if (!name.empty() && name[0] == '/') return Destination{Destination::kDevice, name, named};
  return Destination{Destination::kQueue, name, named};
}

rt::Status writeDevice(const std::string& path, std::string_view bytes) {
  // O_CREAT and O_TRUNC let a plain file stand in for a printer, and each print replaces the one
  // before. O_NOCTTY keeps a terminal device from becoming the program's controlling terminal.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return rt::Status::Io("Drukarka " + path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close may overwrite errno, so the reason for the failed write is kept first.
      const int e = errno;
      ::close(fd);
      return rt::Status::Io("Drukarka " + path + ": " + std::strerror(e));
    }
    done += static_cast<size_t>(n);
  }
  // Some write errors surface only at close, so the print counts as written only after it
  // succeeds.
  if (::close(fd) != 0) return rt::Status::Io("Drukarka " + path + ": " + std::strerror(errno));
  return rt::Status::Ok();
}

}  // namespace

rt::Result<Destination> resolveDestination(Session& s, std::string_view printer_name,
                                           std::string_view port) {
  std::string name = rt::trimAll(printer_name);
  if (name.empty()) name = std::string(port.empty() ? "LPT1" : port);
  const std::string up = rt::upperAscii(name);
  if (isPort(up)) {
    // Every port but LPT2 reads LPT1_NAME, PRN included. An empty printer name with port LPT2
    // became LPT2 above and so reads LPT2_NAME.
    const std::string which = up.rfind("LPT2", 0) == 0 ? "LPT2_NAME" : "LPT1_NAME";
    const std::string mapped = rt::trimAll(shell::GETCFGVALUE(s, which).text());
    // A port mapped to another port counts as unmapped and goes to the default queue, so the
    // lookup is done once and cannot circle.
    if (mapped.empty() || isPort(rt::upperAscii(mapped))) {
      auto d = plain("DEFAULT", name);
      if (!d.ok())
        return rt::Status::NotFound("Brak drukarki dla " + name + ": " + d.status().message());
      return d;
    }
    return plain(mapped, name);
  }
  return plain(name, name);
}

bool destinationReady(const Destination& d, std::string* why) {
  if (d.kind == Destination::kDevice) {
    if (::access(d.target.c_str(), W_OK) == 0) return true;
    const size_t slash = d.target.find_last_of('/');
    const std::string dir = slash == 0 ? "/" : d.target.substr(0, slash);
    // A missing file is ready when its directory is writable, since writeDevice creates it. For
    // /tmp/lp0 that directory is /tmp, and for /lp0 it is the root.
    if (::access(d.target.c_str(), F_OK) != 0 && ::access(dir.c_str(), W_OK) == 0) return true;
    if (why) *why = d.target + ": " + std::strerror(errno);
    return false;
  }
  std::string reason;
  switch (rt::io::cupsQueueState(d.target, &reason)) {
    case rt::io::QueueState::kReady:
      return true;
    case rt::io::QueueState::kMissing:
      if (why)
        *why = "Cannot Create Printer " + d.target + (reason.empty() ? "" : " (" + reason + ")");
      return false;
    case rt::io::QueueState::kStopped:
      if (why) *why = "Drukarka " + d.target + " zatrzymana";
      return false;
    case rt::io::QueueState::kRejecting:
      if (why) *why = "Drukarka " + d.target + " nie przyjmuje wydrukow";
      return false;
  }
  return false;
}

std::string selectLines(std::string_view bytes, LineRange r, std::string_view margin) {
  if (r.from <= 1 && r.to <= 0 && margin.empty()) return std::string(bytes);
  std::string out;
  long no = 1;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = i;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    if (end < bytes.size()) {
      // CR LF is one line end; stepping over the LF here keeps it from counting as an empty line
      // of its own.
      if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
      ++end;
    }
    if (no >= r.from && (r.to <= 0 || no <= r.to)) {
      out += margin;
      out.append(bytes.substr(i, end - i));
    }
    if (r.to > 0 && no >= r.to) break;
    ++no;
    i = end;
  }
  return out;
}

namespace {

// Hands finished bytes (the print's own or a PDF) to the destination.
rt::Status deliver(Session& s, const Destination& d, const std::string& data, bool pdf,
                   const std::string& title) {
  if (d.kind == Destination::kDevice) return writeDevice(d.target, data);
  std::string why;
  if (!destinationReady(d, &why)) return rt::Status::Io(why);
  // The job goes to the spooler from a station file of its own; the
  // spooler has its copy once the job is accepted.
  const std::string job = s.paths().lower("rob\\druk" + stationDigits(s) + (pdf ? ".pdf" : ".job"));
  if (rt::Status st = s.fs().makeDirs(job.substr(0, job.find_last_of('/'))); !st.ok()) return st;
  if (rt::Status st = rt::io::writeFileAtomic(s.fs(), job, data); !st.ok()) return st;
  auto id = rt::io::cupsSubmit(d.target, job, title, !pdf);
  // The job file goes whether or not the submission worked, so failed jobs do not pile up. A
  // failure to remove it is returned only when the spooler accepted the job.
  rt::Status removed = s.fs().remove(job);
  if (!id.ok()) return rt::Status::Io("StartDoc() failed: " + id.status().message());
  return removed;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The pictures of a print sent as it is: raster graphics for a page
// printer, bit images for a needle printer, nothing for the others (the
// lines around them say it in words).
std::string rawPictures(Session& s, std::string_view bytes) {
  const PrinterKind k = printerKind(s);
  if (isPagePrinter(k)) return withPclPictures(bytes);
  if (k == PrinterKind::kNeedle) return withEscpPictures(bytes);
  return withoutImages(bytes);
}

}  // namespace

rt::Status sendBytes(Session& s, const Destination& d, std::string_view bytes, bool pdf,
                     const std::string& title) {
  if (!pdf) return deliver(s, d, rawPictures(s, bytes), false, title);
  RenderOptions o;
  o.title = title;
  auto r = renderPdf(bytes, o);
  if (!r.ok()) return r.status();
  return deliver(s, d, *r, true, title);
}

rt::Status PRNTYPEFILE(Session& s, const Destination& d, const std::string& path,
                       std::string_view margin, LineRange r) {
  auto bytes = rt::io::readWholeFile(s.fs(), path);
  if (!bytes.ok()) return bytes.status();
  // Lines are selected before the pictures are converted, because binary picture data may contain
  // CR or LF values that selectLines would count as line ends.
  return deliver(s, d, rawPictures(s, selectLines(*bytes, r, margin)), false, baseName(path));
}

rt::Status W32TYPEFILE(Session& s, const Destination& d, const std::string& path, int margin,
                       LineRange r) {
  auto bytes = rt::io::readWholeFile(s.fs(), path);
  if (!bytes.ok()) return bytes.status();
  RenderOptions o;
  o.margin = margin;
  // The range goes to the renderer instead of selectLines, so the renderer still sees the control
  // sequences ahead of the first printed line, such as landscape set at the top.
  o.from = r.from;
  o.to = r.to;
  auto pdf = renderPdf(*bytes, o);
  if (!pdf.ok()) return pdf.status();
  return deliver(s, d, *pdf, true, o.title);
}

rt::Status printPath(Session& s, const std::string& path, LineRange r, std::string_view margin) {
  if (r.empty()) return rt::Status::Ok();
  const std::string base = rt::upperAscii(baseName(path));
  // A file name containing ELTRON in any letter case uses the label printer's keys. Labels are
  // sent raw even if their type says WIN32.
  const bool label = base.find("ELTRON") != std::string::npos;
  const std::string name = shell::GETCFGVALUE(s, label ? "ELTRONNAME" : "PRINTERNAME").text();
  const std::string type = shell::GETCFGVALUE(s, label ? "ELTRONTYPE" : "PRINTERTYPE").text();
  auto d = resolveDestination(s, name, MOJSET_LPT(s));
  if (!d.ok()) return d.status();
  rt::Status st;
  // The renderer takes a count of blanks, so only the margin's length is used here, while the raw
  // path puts the margin text itself before every line.
  if (!label && rt::beginsEq(rt::upperAscii(rt::trimAll(type)), "WIN32"))
    st = W32TYPEFILE(s, *d, path, static_cast<int>(margin.size()), r);
  else
    st = PRNTYPEFILE(s, *d, path, margin, r);
  if (!st.ok())
    return rt::Status(st.code(), st.message() + " - wydruk zostaje w pliku " + baseName(path));
  return st;
}

bool FILETOPRINTER(Session& s, std::string_view file, LineRange r, std::string_view margin) {
  if (s.term().lastKey() == rt::term::K_ESC) return false;
  const rt::Status st = printPath(s, s.path(rt::trimAll(file)), r, margin);
  if (!st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  // An empty range makes printPath succeed without sending, so it is turned into false here:
  // nothing reached the printer.
  return !r.empty();
}

}  // namespace print
