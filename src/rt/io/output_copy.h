// A copy of a program's running output in a text file, as the console's
// alternate file kept one: each line reaches the file as soon as it is
// written, so after a failure the copy still holds what was shown before
// it. The first failed write ends the copy and is kept for the caller to
// report; the work whose output is copied goes on regardless.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "rt/io/file.h"

namespace rt::io {

class OutputCopy {
 public:
  // Creates the file, or empties it when it exists. A file that cannot be
  // created gives a copy that writes nothing and reports why.
  OutputCopy(Fs& fs, const std::string& path);
  OutputCopy(const OutputCopy&) = delete;
  OutputCopy& operator=(const OutputCopy&) = delete;

  // One line: the text and CR LF.
  void line(std::string_view text);
  // Bytes as they are (a form feed, a line without its end).
  void write(std::string_view bytes);
  // Flushes the file to disk and closes it; the first failure, if any.
  Status close();
  const Status& status() const { return status_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<File> file_;
  uint64_t size_ = 0;
  Status status_;
};

}  // namespace rt::io
