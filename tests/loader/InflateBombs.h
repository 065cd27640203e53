// Helpers of the tests of hostile compressed bodies: zlib streams of gibibytes of zeros built without holding them,
// and loads in a child process whose peak memory the parent reads.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "LoaderTestSupport.h"

namespace dvtest {

inline constexpr std::uint64_t kMiB = 1u << 20;

// A zlib stream of prefix followed by mebibytes × 1 MiB zero bytes, built without holding the zeros: the prefix
// and one 1 MiB block of zeros are deflated with a full flush (which empties the history, so every further block
// of zeros is the same bytes), the zero block repeats, then an empty final stored block and the Adler-32 of all.
inline std::string PrefixThenZeros(const std::string& prefix, std::uint64_t mebibytes) {
  const std::string zero(kMiB, '\0');
  z_stream zs{};
  deflateInit(&zs, 9);
  std::string piece(2 * kMiB, '\0');
  const auto run = [&](const std::string& in) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(piece.data());
    zs.avail_out = static_cast<uInt>(piece.size());
    deflate(&zs, Z_FULL_FLUSH);
    return piece.substr(0, piece.size() - zs.avail_out);
  };
  std::string out = run(prefix);  // the 2-byte header and the prefix's block
  const std::string block = run(zero);
  deflateEnd(&zs);
  uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(prefix.data()),
                        static_cast<uInt>(prefix.size()));
  // The checksum of a block of zeros is the same for each; combining it is cheaper than summing 1 MiB again.
  const uLong zeroAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zero.data()),
                                  static_cast<uInt>(zero.size()));
  out.reserve(out.size() + block.size() * mebibytes + 9);
  for (std::uint64_t i = 0; i < mebibytes; ++i) {
    out += block;
    adler = adler32_combine(adler, zeroAdler, static_cast<z_off_t>(kMiB));
  }
  out += std::string("\x01\x00\x00\xff\xff", 5);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
  return out;
}

struct ChildLoad {
  int status = -1;       ///< the LoadCode of the child's load
  long peakKiB = 0;      ///< the child's peak resident memory
  long baselineKiB = 0;  ///< the parent's resident memory when the child started
};

inline long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

/// Loads the file in a child process; the child's exit status is the load's LoadCode.
inline ChildLoad LoadInChild(const std::string& bytes) {
  dvtest::ModelFile file(bytes);
  ChildLoad result;
  result.baselineKiB = ResidentKiB();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const dvl::LoadResult r = file.Load();
    std::fflush(nullptr);
    ::_exit(static_cast<int>(r.code));
  }
  int status = 0;
  struct rusage usage {};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
    result.peakKiB = usage.ru_maxrss;
  }
  return result;
}

}  // namespace dvtest
