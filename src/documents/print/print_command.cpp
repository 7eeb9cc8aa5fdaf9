/*
 * Turns the arguments of `sklad print` into one job: a PDF written to a given path, or a
 * submission to a CUPS queue. printCommand settles the whole argument list before it reads the
 * file, then renders straight to the output or hands path and bytes to toQueue. That one resolves
 * and checks the queue, and submits either the original file or a temporary PDF. Usage errors
 * return 2, while failures at work go through fail and return 1.
 */
#include "documents/print/print_command.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "documents/print/render.h"
#include "rt/io/cups.h"
#include "rt/io/file.h"

namespace print {

namespace {

constexpr const char* kUsage =
    "usage: sklad print FILE [--pdf OUT.pdf | --queue NAME [--raw]]\n"
    "  --pdf OUT.pdf   render the print file into a PDF\n"
    "  --queue NAME    send it to that CUPS queue, rendered as PDF (--raw: as it is)\n"
    "  (neither)       send it rendered to the default queue\n";

int fail(const std::string& why) {
  std::fprintf(stderr, "sklad print: %s\n", why.c_str());
  return 1;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so "a.prn" comes back whole.
std::string baseName(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

int toQueue(const std::string& file, const std::string& bytes, std::string queue, bool raw) {
  if (queue.empty()) {
    auto q = rt::io::cupsDefaultQueue();
    if (!q.ok()) return fail(q.status().message());
    queue = *q;
  }
  // The queue's state is asked before any rendering, so a queue that cannot take the job leaves no
  // temporary file to clear up.
  std::string why;
  switch (rt::io::cupsQueueState(queue, &why)) {
    case rt::io::QueueState::kReady:
      break;
    case rt::io::QueueState::kMissing:
      return fail("no queue " + queue + (why.empty() ? "" : ": " + why));
    case rt::io::QueueState::kStopped:
      return fail("queue " + queue + " is stopped");
    case rt::io::QueueState::kRejecting:
      return fail("queue " + queue + " does not accept jobs");
  }
  // Raw sends the file by its path; `bytes` serves only the rendered way.
  if (raw) {
    auto id = rt::io::cupsSubmit(queue, file, baseName(file), true);
    if (!id.ok()) return fail(id.status().message());
    std::printf("%s-%d\n", queue.c_str(), *id);
    return 0;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/sklad-print-XXXXXX";
  // mkstemp replaces the X's in place, so from here on tmpl is the real path.
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return fail("cannot make a temporary file in " + tmpl);
  ::close(fd);
  RenderOptions o;
  o.title = baseName(file);
  rt::Status st = renderPdfFile(rt::io::Fs::real(), bytes, tmpl, o);
  if (!st.ok()) {
    std::remove(tmpl.c_str());
    return fail(st.message());
  }
  auto id = rt::io::cupsSubmit(queue, tmpl, o.title, false);
  // Removed before the result is looked at, so success and failure both clean up; cupsSubmit must
  // be done with the file when it returns.
  std::remove(tmpl.c_str());
  if (!id.ok()) return fail(id.status().message());
  std::printf("%s-%d\n", queue.c_str(), *id);
  return 0;
}

}  // namespace

int printCommand(int argc, char** argv) {
  std::string file, pdf, queue;
  bool raw = false, to_pdf = false, to_queue = false;
  // Starts at 0: argv here holds only the command's own arguments, without a program name.
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // A trailing --pdf or --queue has no value, fails the bound and ends in the usage branch.
    if (a == "--pdf" && i + 1 < argc) {
      pdf = argv[++i];
      to_pdf = true;
    } else if (a == "--queue" && i + 1 < argc) {
      queue = argv[++i];
      to_queue = true;
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // The to_queue flag tells `--queue ""`, an error, from no --queue at all, which means the
  // default queue.
  if (file.empty() || (to_pdf && (to_queue || raw)) || (raw && !to_queue) ||
      (to_queue && queue.empty()) || (to_pdf && pdf.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto bytes = rt::io::readWholeFile(rt::io::Fs::real(), file);
  if (!bytes.ok()) return fail(file + ": " + bytes.status().message());
  if (to_pdf) {
    RenderOptions o;
    o.title = baseName(file);
    if (rt::Status st = renderPdfFile(rt::io::Fs::real(), *bytes, pdf, o); !st.ok())
      return fail(pdf + ": " + st.message());
    return 0;
  }
  return toQueue(file, *bytes, queue, raw);
}

}  // namespace print
