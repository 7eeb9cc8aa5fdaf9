/*
 * Delivers keys and decides when to redraw. waitKey() refreshes the display, takes a key from the
 * type-ahead or else from the backend's readKey(), runs a hot key in place and returns the first
 * ordinary key.
 */
#include "rt/term/terminal.h"

#include <algorithm>

namespace rt::term {

Status Terminal::setColor(std::string_view text) {
  auto c = parseColors(text, colors_);
  if (!c.ok()) return c.status();
  colors_ = *c;
  return Status::Ok();
}

void Terminal::refresh() {
  if (!full_redraw_ && screen_.version() == drawn_version_) return;
  draw(screen_, full_redraw_);
  full_redraw_ = false;
  drawn_version_ = screen_.version();
}

int Terminal::nextKey() {
  if (typeahead_.empty()) {
    int k = readKey(0);
    // The polled key moves into the type-ahead, so the next wait still gets it.
    if (k) typeahead_.push_back(k);
  }
  return typeahead_.empty() ? 0 : typeahead_.front();
}

void Terminal::keyboard(const std::vector<int>& keys) {
  typeahead_.clear();
  stuffKeys(keys);
}

void Terminal::stuffKeys(const std::vector<int>& keys) {
  for (int k : keys)
    if (k) typeahead_.push_back(k);
}

void Terminal::clearKeys() {
  typeahead_.clear();
  while (readKey(0)) {
  }
}

void Terminal::setHotKey(int code, HotKey fn) {
  if (fn)
    hot_keys_[code] = std::move(fn);
  else
    hot_keys_.erase(code);
}

int Terminal::waitKey(double limit) {
  // Fixed once, so time spent in hot key routines counts against the limit.
  const double deadline = limit > 0 ? clock() + limit : 0;
  for (;;) {
    refresh();
    int k = 0;
    if (!typeahead_.empty()) {
      k = typeahead_.front();
      typeahead_.pop_front();
    } else {
      const double left = limit < 0 ? -1 : limit == 0 ? 0 : std::max(0.0, deadline - clock());
      k = readKey(left);
      if (k == 0) {
        if (limit < 0) continue;
        if (limit == 0 || clock() >= deadline) return 0;
        continue;
      }
    }
    auto hot = hot_keys_.find(k);
    if (hot != hot_keys_.end() && !running_hot_keys_.count(k)) {
      running_hot_keys_.insert(k);
      HotKey fn = hot->second;  // the routine may change the table
      fn();
      running_hot_keys_.erase(k);
      // A poll reports no key after running one routine, even if more keys are queued.
      if (limit == 0) return 0;
      continue;
    }
    last_key_ = k;
    return k;
  }
}

}  // namespace rt::term
