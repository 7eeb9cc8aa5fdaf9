// Helpers for the fiscal tests: a station on a temporary data directory
// whose "vat.ini" points its ports at a pseudo-terminal or at a TCP port
// of 127.0.0.1, with the messages the operator would have read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rt/io/streams.h"
#include "store/store_testing.h"

namespace fiscal::testing {

struct Station {
  Station() : st(dir.path()), messages(st.session) {}
  shell::Session& s() { return st.session; }
  // "vat.ini" with a System section of these lines.
  void vat(const std::string& lines) {
    store::testing::spit(dir.file("vat.ini"), "[System]\r\n" + lines + "\r\n");
  }
  void serialOn(int port, const std::string& device) {
    vat("Com" + std::to_string(port) + "Device=" + device);
  }
  void write(const std::string& name, const std::string& bytes) {
    store::testing::spit(dir.file(name), bytes);
  }
  bool said(std::string_view part) const {
    for (const auto& m : messages.shown)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  store::testing::TempDir dir;
  store::testing::Station st;
  store::testing::Messages messages;
};

}  // namespace fiscal::testing
