#include "ff/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  std::string pattern = target_.string() + ".tmpXXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  // mkstemp creates the file with mode 0600; keep the mode of the file being replaced, or the usual 0644.
  struct stat old {};
  ::fchmod(fd, ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return;
  }
  temp_ = pattern;
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Commit() {
  if (!stream_) return false;
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  ok = ok && ::fsync(::fileno(stream_)) == 0;
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    std::remove(temp_.c_str());
  }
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
}

bool WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  AtomicFile file(path);
  if (!file.stream()) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
  return file.Commit();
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
