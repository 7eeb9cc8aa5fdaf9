// Print queues of the CUPS spooler: whether a queue is there and takes
// jobs, the default queue's name, and handing a file over as a job. The
// server is the one the environment names (CUPS_SERVER, else the
// system's), read afresh at every call.
#pragma once

#include <string>

#include "rt/core/status.h"

namespace rt::io {

enum class QueueState { kMissing, kReady, kStopped, kRejecting };

// The state of a named queue; kMissing also when no spooler answers
// (`why` then says so).
QueueState cupsQueueState(const std::string& queue, std::string* why = nullptr);

// The name of the default queue; kNotFound when there is none.
Result<std::string> cupsDefaultQueue();

// Submits the file as one job and returns the job's number. `raw` sends
// the bytes unchanged to the device; otherwise the spooler sees the file's
// own type (a PDF goes through its PDF filters).
Result<int> cupsSubmit(const std::string& queue, const std::string& path, const std::string& title,
                       bool raw);

}  // namespace rt::io
