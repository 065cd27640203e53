// A small disk for tests of full and read-only file systems: a tmpfs of its own, mounted where the test may mount
// (root with the privilege to mount), unmounted when the test ends. Where it cannot be mounted, FileSizeLimit makes
// writes fail past a size as on a full disk (a limit on the size of every file this process writes).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "TempDir.h"

namespace dvtest {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes = 2 << 20) : bytes_(bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  /// False where no tmpfs could be mounted: the test skips what needs it, saying so.
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return dir_.path() / name; }

  /// Takes all but about free bytes of the disk with a filler file (tmpfs counts whole pages of 4 KiB).
  bool LeaveFree(std::size_t free) {
    const auto filler = dir_.path() / ".filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const std::string block(4096, 'f');
    off_t size = 0;
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) size += 4096;
    const off_t keep = size > static_cast<off_t>(free) ? size - static_cast<off_t>(free) : 0;
    const bool ok = ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return ok;
  }
  /// Gives back the space of the filler file.
  void Free() {
    std::error_code ec;
    std::filesystem::remove(dir_.path() / ".filler", ec);
  }
  /// Remounts the disk read-only (on) or writable again: root writes into a folder of any mode, not into a
  /// read-only file system.
  bool ReadOnly(bool on) {
    const std::string options = "size=" + std::to_string(bytes_) + ",mode=0755";
    return ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0),
                   options.c_str()) == 0;
  }

 private:
  TempDir dir_;
  std::size_t bytes_;
  bool mounted_ = false;
};

/// While it lives, every file this process writes fails to grow past bytes (EFBIG, SIGXFSZ ignored), as writes to a
/// disk that is full at that size do. Child processes inherit the limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace dvtest
