/*
 * Appends at a running offset and syncs on close(); the first failure stays in status_ and turns
 * later writes into no-ops.
 */
#include "rt/io/output_copy.h"

namespace rt::io {

OutputCopy::OutputCopy(Fs& fs, const std::string& path) : path_(path) {
  auto f = fs.open(path, Open::kCreate);
  if (f.ok())
    file_ = std::move(*f);
  else
    status_ = f.status();
}

void OutputCopy::line(std::string_view text) {
  std::string l(text);
  l += "\r\n";
  write(l);
}

void OutputCopy::write(std::string_view bytes) {
  if (!file_ || !status_.ok() || bytes.empty()) return;
  status_ = file_->write(size_, bytes.data(), bytes.size());
  // Advances after a complete write, so size_ is where the next text belongs.
  if (status_.ok()) size_ += bytes.size();
}

Status OutputCopy::close() {
  if (file_) {
    if (status_.ok()) status_ = file_->sync();
    file_.reset();
  }
  return status_;
}

}  // namespace rt::io
