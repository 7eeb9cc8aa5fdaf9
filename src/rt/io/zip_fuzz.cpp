// Feeds arbitrary bytes to the ZIP reader as an archive to restore: the
// listing and the reading of every member through its CRC must give
// errors, never a crash or a hang.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rt/io/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string path = "/tmp/zip_fuzz_" + std::to_string(::getpid()) + ".zip";
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return 0;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
  (void)rt::io::testZip(path, [](const rt::io::ZipMember& m, std::string_view head) {
    return m.name.empty() && head.empty() ? rt::Status::Invalid("empty") : rt::Status::Ok();
  });
  return 0;
}
