#include "ff/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstring>
#include <set>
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

bool IsAlnum(std::string_view text) {
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The saves running in this process, for a signal handler that must remove their temporary files: fixed slots, so
// that the handler reads them without locks or allocation. A slot's path is read as a sequence lock: its version is
// odd while the path changes, and a copy taken between two equal even versions is the path as it was.
constexpr std::size_t kActiveSlots = 64;
constexpr std::size_t kActivePathMax = 4096;
struct ActiveSlot {
  std::atomic<bool> used{false};       // claimed by a save
  std::atomic<unsigned> version{0};    // odd while the path changes
  std::atomic<char> path[kActivePathMax] = {};  // "" when the slot holds none
};
ActiveSlot g_active[kActiveSlots];

void WritePath(ActiveSlot& slot, const char* path, std::size_t size) {
  slot.version.fetch_add(1, std::memory_order_acq_rel);
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = 0; i < size; ++i) slot.path[i].store(path[i], std::memory_order_relaxed);
  slot.path[size].store('\0', std::memory_order_relaxed);
  slot.version.fetch_add(1, std::memory_order_release);
}

/// Copies the slot's path into out (kActivePathMax bytes); false when it holds none or keeps changing.
bool ReadPath(const ActiveSlot& slot, char* out) noexcept {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned before = slot.version.load(std::memory_order_acquire);
    if (before & 1u) continue;
    std::size_t i = 0;
    for (; i + 1 < kActivePathMax; ++i) {
      out[i] = slot.path[i].load(std::memory_order_relaxed);
      if (out[i] == '\0') break;
    }
    out[i] = '\0';
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.version.load(std::memory_order_relaxed) == before) return out[0] != '\0';
  }
  return false;
}

bool IsActive(const std::string& path) {
  char copy[kActivePathMax];
  for (auto& slot : g_active) {
    if (slot.used.load() && ReadPath(slot, copy) && path == copy) return true;
  }
  return false;
}

}  // namespace

std::string TempBaseOf(std::string_view name) {
  // "<base>.tmpXXXXXX", optionally followed by an extension ("<stem>.tmpXXXXXX.gpkg") and a database's side file
  // ("-journal", "-wal", "-shm").
  for (std::size_t at = name.rfind(kTempInfix); at != std::string_view::npos && at > 0;
       at = at == 0 ? std::string_view::npos : name.rfind(kTempInfix, at - 1)) {
    const std::size_t end = at + kTempInfix.size() + kTempSuffixLength;
    if (end > name.size() || !IsAlnum(name.substr(at + kTempInfix.size(), kTempSuffixLength))) continue;
    std::string_view rest = name.substr(end);
    for (std::string_view side : {"-journal", "-wal", "-shm"}) {
      if (rest.ends_with(side)) {
        rest.remove_suffix(side.size());
        break;
      }
    }
    if (!rest.empty()) {
      if (rest.front() != '.' || rest.size() < 2 || rest.size() > 11 || !IsAlnum(rest.substr(1))) continue;
    }
    return std::string(name.substr(0, end)) + std::string(rest);
  }
  return {};
}

ActiveTemporary::ActiveTemporary(const std::string& path) {
  if (path.size() >= kActivePathMax) return;
  for (std::size_t i = 0; i < kActiveSlots; ++i) {
    bool expected = false;
    if (!g_active[i].used.compare_exchange_strong(expected, true)) continue;
    WritePath(g_active[i], path.c_str(), path.size());
    slot_ = static_cast<int>(i);
    return;
  }
}

ActiveTemporary::~ActiveTemporary() {
  if (slot_ < 0) return;
  ActiveSlot& slot = g_active[static_cast<std::size_t>(slot_)];
  WritePath(slot, "", 0);
  slot.used.store(false);
}

void RemoveActiveTemporaries() noexcept {
  char path[kActivePathMax];
  char side[kActivePathMax + 16];
  for (auto& slot : g_active) {
    if (!slot.used.load() || !ReadPath(slot, path)) continue;
    ::unlink(path);
    const std::size_t n = std::strlen(path);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      std::memcpy(side, path, n);
      std::strcpy(side + n, suffix);
      ::unlink(side);
    }
  }
}

namespace {

std::atomic<bool> g_signalled{false};

void OnEndSignal(int signal) {
  if (!g_signalled.exchange(true)) RemoveActiveTemporaries();
  // End as the signal would have ended the process, so that the caller sees how it ended.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void RemoveTemporariesOnEndSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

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

void RemoveStaleTemporariesIn(const fs::path& folder) {
  std::error_code ec;
  std::vector<std::pair<fs::path, std::string>> found;  // a temporary file and the file it belongs to
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string base = TempBaseOf(it->path().filename().string());
    if (!base.empty()) found.emplace_back(it->path(), std::move(base));
  }
  std::set<std::string> keptBases;
  // The temporary files themselves first, then the side files a database left beside them.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [path, base] : found) {
      const bool side = path.filename().string() != base;
      if ((pass == 1) != side) continue;
      if (IsActive(path.string()) || (side && IsActive((path.parent_path() / base).string()))) continue;
      if (side && keptBases.count(base)) continue;
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) continue;
      struct stat st {};
      // A save that is still running holds a lock on its temporary file.
      const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (stale) {
        ::unlink(path.c_str());
      } else if (!side) {
        keptBases.insert(base);
      }
      ::close(fd);
    }
  }
}

void RemoveStaleTemporaries(const fs::path& target) {
  RemoveStaleTemporariesIn(target.has_parent_path() ? target.parent_path() : fs::path("."));
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  RemoveStaleTemporaries(target_);
  std::string pattern = target_.string() + std::string(kTempInfix) + "XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  // Held until the file is renamed or removed, so that another save of the same file does not take it for stale.
  active_ = std::make_unique<ActiveTemporary>(pattern);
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
  active_.reset();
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
