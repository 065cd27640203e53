#include "ff/win/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ff::win {

namespace {

// FNV-1a over the folder's absolute path: a short, stable file name part for any path length.
std::uint64_t PathHash(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::filesystem::path InstanceLock::DefaultPath(const std::filesystem::path& programFolder) {
  std::string name = "dvboring-" + std::to_string(::getuid());
  if (!programFolder.empty()) {
    // The same folder reached through another spelling or a link gets the same lock.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(programFolder, ec), ec);
    if (ec) folder = programFolder.lexically_normal();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(PathHash(folder.string())));
    name += "-";
    name += hash;
  }
  name += ".lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / name;
  std::error_code ec;
  return std::filesystem::temp_directory_path(ec) / name;
}

bool InstanceLock::Acquire(const std::filesystem::path& file) {
  Release();
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace ff::win
