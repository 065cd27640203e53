// Fuzzes the boring exchange XML reader (full read of record and log, header read) on arbitrary documents. Runs on a file because the
// readers take a path, as the program's callers do.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "boring/BoringReader.h"

namespace {
std::string ScratchPath() {
  static const std::string path = "/tmp/fuzz_boring_xml." + std::to_string(::getpid()) + ".xml";
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CBoring boring;
  CBoringLog log;
  ReadBoring(path, &boring, &log);
  ReadBoringHeader(path, boring);
  return 0;
}
