// The byte streams the model reader parses: a section body in memory (ByteReader) and the model file itself
// (FileSource). Both read little-endian items and throw Malformed when a read needs more bytes than remain.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "GeoLib/Point.h"

namespace dvl {

static_assert(std::endian::native == std::endian::little, "the model reader assumes a little-endian machine");

/// The file cannot be read as a model: a read past the end of a body or of the file, a version below its
/// minimum, an unknown kind. `what` names the cause.
class Malformed : public std::exception {
 public:
  explicit Malformed(const char* cause) noexcept : cause_(cause) {}
  const char* what() const noexcept override { return cause_; }

 private:
  const char* cause_;
};

inline constexpr const char* kPastEndOfBody = "read past the end of a section body";

/// Structure versions start at 1: anything less makes the file malformed.
inline void RequireVersion(std::int32_t version, const char* cause) {
  if (version < 1) throw Malformed(cause);
}
inline constexpr const char* kPastEndOfFile = "read past the end of the file";

/// A read cursor over bytes in memory that it does not own.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
  bool AtEnd() const { return p_ == end_; }
  const std::uint8_t* Position() const { return p_; }

  /// The next n bytes, consumed.
  const std::uint8_t* Take(std::size_t n) {
    if (n > Remaining()) throw Malformed(kPastEndOfBody);
    const std::uint8_t* p = p_;
    p_ += n;
    return p;
  }
  void Read(void* dst, std::size_t n) {
    if (n != 0) std::memcpy(dst, Take(n), n);
  }
  void Skip(std::size_t n) { Take(n); }
  /// Skips count items of width bytes; a count of 0 or less skips nothing (as a loop over the items would).
  void SkipItems(std::int64_t count, std::size_t width) {
    if (count <= 0) return;
    const auto n = static_cast<std::uint64_t>(count);
    if (width != 0 && n > Remaining() / width) throw Malformed(kPastEndOfBody);
    Skip(static_cast<std::size_t>(n) * width);
  }
  /// A reader over the next n bytes, consumed from this one.
  ByteReader Sub(std::size_t n) { return ByteReader(Take(n), n); }

  std::uint8_t U8() { return *Take(1); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::uint64_t U64() { return Get<std::uint64_t>(); }
  std::int32_t I32() { return Get<std::int32_t>(); }
  double F64() { return Get<double>(); }
  GeoLib::Point_3T P3() {
    GeoLib::Point_3T p;
    p.x = F64();
    p.y = F64();
    p.z = F64();
    return p;
  }

 private:
  template <class T>
  T Get() {
    T v;
    std::memcpy(&v, Take(sizeof v), sizeof v);
    return v;
  }

  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

/// The model file, read front to back. Opened for reading with other writers denied where the platform can.
class FileSource {
 public:
  /// nullptr when path cannot be opened or is not a regular file.
  static std::unique_ptr<FileSource> Open(const wchar_t* path);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const { return size_; }
  std::uint64_t Remaining() const { return size_ > position_ ? size_ - position_ : 0; }

  /// Up to n bytes; fewer only at the end of the file.
  std::size_t ReadSome(void* dst, std::size_t n);
  void Read(void* dst, std::size_t n) {
    if (ReadSome(dst, n) != n) throw Malformed(kPastEndOfFile);
  }

  std::uint8_t U8() { return Get<std::uint8_t>(); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::uint64_t U64() { return Get<std::uint64_t>(); }
  std::int32_t I32() { return Get<std::int32_t>(); }

 private:
  FileSource(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {}
  template <class T>
  T Get() {
    T v;
    Read(&v, sizeof v);
    return v;
  }

  std::FILE* f_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace dvl
