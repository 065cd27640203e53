// The readers under test take paths, as the program's callers do: each input is written to a scratch file first.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace dvfuzz {

inline std::string WriteScratch(const std::uint8_t* data, std::size_t size, const char* suffix) {
  const std::string path = "/tmp/dvfuzz." + std::to_string(::getpid()) + suffix;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace dvfuzz
