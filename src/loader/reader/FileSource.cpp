/*
 * Opens a model file by its wide path and reads it front to back through a C stream. Open yields a
 * source only for a regular file and closes the handle itself when a later step fails; after that
 * the source owns the stream until its destructor closes it. The size is taken once at opening,
 * and ReadSome advances the position by the bytes that arrived, so Remaining follows from the two.
 */
#include <string>

#include "Messages.h"
#include "reader/ByteReader.h"

#if defined(_WIN32)
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dvl {
namespace {

#if !defined(_WIN32)
// A UTF-32 path as the UTF-8 bytes the file system takes; nothing for a code point the encoding cannot carry.
bool PathBytes(const wchar_t* path, std::string& out) {
  for (const wchar_t* p = path; *p; ++p) {
    const auto c = static_cast<std::uint32_t>(*p);
    if (c >= 0x110000 || (c >= 0xD800 && c < 0xE000)) return false;
    AppendUtf8(out, c);
  }
  return true;
}
#endif

}  // namespace

std::unique_ptr<FileSource> FileSource::Open(const wchar_t* path) {
  if (!path || !*path) return nullptr;
#if defined(_WIN32)
  std::FILE* f = ::_wfsopen(path, L"rb", _SH_DENYWR);
  if (!f) return nullptr;
  struct _stat64 st {};
  if (::_fstat64(::_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(f);
    return nullptr;
  }
  return std::unique_ptr<FileSource>(new FileSource(f, static_cast<std::uint64_t>(st.st_size)));
#else
  std::string bytes;
  if (!PathBytes(path, bytes)) return nullptr;
  const int fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // On success the stream takes over fd and fclose closes both; only a failed fdopen leaves fd to
  // be closed here.
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileSource>(new FileSource(f, static_cast<std::uint64_t>(st.st_size)));
#endif
}

FileSource::~FileSource() { std::fclose(f_); }

std::size_t FileSource::ReadSome(void* dst, std::size_t n) {
  const std::size_t got = n == 0 ? 0 : std::fread(dst, 1, n, f_);
  position_ += got;
  return got;
}

}  // namespace dvl
