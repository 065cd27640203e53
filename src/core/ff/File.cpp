#include "ff/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ff/Codec.h"
#include "ff/Text.h"

namespace ff {

namespace fs = std::filesystem;

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return bytes;
}

namespace {

constexpr std::string_view kTempInfix = ".tmp";
constexpr std::size_t kTempSuffixLength = 6;  // the XXXXXX of mkstemp

bool IsTempNameOf(const std::string& name, const std::string& target) {
  if (name.size() != target.size() + kTempInfix.size() + kTempSuffixLength) return false;
  if (name.compare(0, target.size(), target) != 0) return false;
  if (name.compare(target.size(), kTempInfix.size(), kTempInfix) != 0) return false;
  for (std::size_t i = target.size() + kTempInfix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

mode_t CurrentUmask() {
  // The kernel reports the mask without changing it; umask() itself can only be read by setting it, which would
  // race with other threads creating files.
  if (const auto status = ReadFileBytes("/proc/self/status")) {
    const auto at = status->find("\nUmask:");
    if (at != std::string::npos) {
      return static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

void RemoveStaleTemporaries(const fs::path& target) {
  const std::string name = target.filename().string();
  if (name.empty()) return;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (!IsTempNameOf(path.filename().string(), name)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A save that is still running holds a lock on its temporary file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  RemoveStaleTemporaries(target_);
  std::string pattern = target_.string() + std::string(kTempInfix) + "XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  // Held until the file is renamed or removed, so that another save of the same file does not take it for stale.
  lockFd_ = ::open(pattern.c_str(), O_RDONLY | O_CLOEXEC);
  if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
  // mkstemp creates the file with mode 0600; keep the mode of the file being replaced, or give a new file the mode
  // the user's umask leaves of 0666.
  struct stat old {};
  ::fchmod(fd, ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask()));
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    ::close(fd);
    ::unlink(pattern.c_str());
    Unlock();
    return;
  }
  temp_ = pattern;
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Unlock() {
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

bool AtomicFile::Commit(bool sync) {
  if (!stream_) return false;
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  if (sync) ok = ok && ::fsync(::fileno(stream_)) == 0;
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    std::remove(temp_.c_str());
  }
  Unlock();
  temp_.clear();
  return ok;
}

void AtomicFile::Abandon() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_.empty()) {
    std::remove(temp_.c_str());
    temp_.clear();
  }
  Unlock();
}

bool WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  AtomicFile file(path);
  if (!file.stream()) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
  return file.Commit();
}

bool WriteNewCacheFile(const fs::path& path, std::string_view bytes) {
#ifdef O_TMPFILE
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The kernel applies the umask to the mode given here, as it does for any new file.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    bool written = true;
    for (std::string_view left = bytes; written && !left.empty();) {
      const ssize_t n = ::write(fd, left.data(), left.size());
      if (n > 0) {
        left.remove_prefix(static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        written = false;
      }
    }
    int linkError = 0;
    if (written) {
      // Linking an open unnamed file by its descriptor needs no privilege through its /proc entry.
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) linkError = errno;
    }
    const bool closed = ::close(fd) == 0;
    if (!written) return false;
    if (linkError == EEXIST) return true;
    if (linkError == 0) {
      if (closed) return true;
      std::remove(path.c_str());
      return false;
    }
    // Without /proc the unnamed file cannot be linked: the ordinary save below.
  }
#endif
  AtomicFile file(path);
  if (!file.stream()) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
  return file.Commit(false);
}

std::string EncodeTextLines(const std::vector<std::string>& lines, TextEncoding encoding) {
  std::string utf8;
  for (const auto& line : lines) {
    utf8 += line;
    utf8 += "\r\n";
  }
  if (encoding == TextEncoding::Utf8Bom) return "\xEF\xBB\xBF" + utf8;
  return Utf8ToCp932(utf8);
}

std::vector<std::string> DecodeTextLines(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    return SplitLines(bytes);
  }
  return SplitLines(Cp932ToUtf8(bytes));
}

}  // namespace ff
