// A benchmark's temporary folder, made on first use and removed when the
// run ends normally (a run killed midway leaves it behind).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench_temp {

struct TempFolder {
  std::string path;
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A fresh folder "/tmp/" + stem + a unique suffix.
inline std::string makeFolder(const std::string& stem) {
  std::string tmpl = "/tmp/" + stem + "XXXXXX";
  const char* made = mkdtemp(tmpl.data());
  return made ? std::string(made) : std::string();
}

}  // namespace bench_temp
