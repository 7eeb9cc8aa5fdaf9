/*
 * Asks the print spooler about queues and hands it files through the CUPS library. Each entry
 * point resets the server choice first, then makes its request and frees what the library
 * allocated; failures carry the library's last error text.
 */
#include "rt/io/cups.h"

#include <cups/cups.h>

namespace rt::io {

namespace {

std::string lastError() {
  const char* e = cupsLastErrorString();
  return e && *e ? e : "no answer from the print spooler";
}

}  // namespace

QueueState cupsQueueState(const std::string& queue, std::string* why) {
  cupsSetServer(nullptr);
  cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
  if (!d) {
    if (why) *why = lastError();
    return QueueState::kMissing;
  }
  // An option the spooler did not report comes back null and leaves the state at kReady.
  const char* state = cupsGetOption("printer-state", d->num_options, d->options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", d->num_options, d->options);
  QueueState r = QueueState::kReady;
  if (state && std::string(state) == "5") r = QueueState::kStopped;
  // Tested last, so a queue both stopped and refusing jobs reports kRejecting.
  if (accepting && std::string(accepting) == "false") r = QueueState::kRejecting;
  if (why) {
    const char* reason = cupsGetOption("printer-state-message", d->num_options, d->options);
    *why = reason ? reason : "";
  }
  cupsFreeDests(1, d);
  return r;
}

Result<std::string> cupsDefaultQueue() {
  cupsSetServer(nullptr);
  cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!d) return Status::NotFound("no default print queue: " + lastError());
  // Copied first because freeing the destination also frees its name.
  std::string name = d->name;
  cupsFreeDests(1, d);
  return name;
}

Result<int> cupsSubmit(const std::string& queue, const std::string& path, const std::string& title,
                       bool raw) {
  cupsSetServer(nullptr);
  cups_option_t* options = nullptr;
  int n = 0;
  if (raw) n = cupsAddOption("raw", "true", n, &options);
  const int job =
      cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), path.c_str(), title.c_str(), n, options);
  cupsFreeOptions(n, options);
  // CUPS returns 0 instead of a job number on failure.
  if (job <= 0) return Status::Io("queue " + queue + ": " + lastError());
  return job;
}

}  // namespace rt::io
