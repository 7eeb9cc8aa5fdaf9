#include "store/output_copy.h"

#include <map>

#include "rt/io/output_copy.h"
#include "store/station.h"

namespace store {

namespace {

// The copy running for each session. The session has no place of its own
// for it, and the messages to copy are shown deep inside the store.
std::map<const shell::Session*, rt::io::OutputCopy*>& running() {
  static std::map<const shell::Session*, rt::io::OutputCopy*> copies;
  return copies;
}

}  // namespace

OutputCopy::OutputCopy(shell::Session& s, std::string_view file) : s_(s) {
  if (running().count(&s)) return;
  const std::string path = s.path(file);
  if (const size_t slash = path.find_last_of('/'); slash != std::string::npos)
    logFailure(s, s.fs().makeDirs(path.substr(0, slash)), path);
  copy_ = std::make_unique<rt::io::OutputCopy>(s.fs(), path);
  running()[&s] = copy_.get();
}

OutputCopy::~OutputCopy() { (void)finish(); }

rt::Status OutputCopy::finish(std::string_view tail) {
  if (!copy_) return rt::Status::Ok();
  running().erase(&s_);
  copy_->write(tail);
  rt::Status st = copy_->close();
  copy_.reset();
  return st;
}

void copyLine(shell::Session& s, std::string_view text) {
  if (auto it = running().find(&s); it != running().end()) it->second->line(text);
}

void outputLine(shell::Session& s, std::string_view text) {
  rt::term::Terminal& t = s.term();
  const int bottom = t.screen().rows() - 1;
  t.screen().scroll(0, 0, bottom, t.screen().cols() - 1, 1, t.colors().standard);
  t.say(bottom, 0, text);
  t.refresh();
  copyLine(s, text);
}

}  // namespace store
