// The byte streams the model reader parses: a section body in memory (ByteReader) and the model file itself
// (FileSource). Both read little-endian items and throw Malformed when a read needs more bytes than remain.
//
// A compressed body is inflated as its parse asks for bytes: the body's own reader has a refill (see Sections.h)
// that inflates more when a read needs it, and may move the bytes read so far. Readers of parts of it (Sub, At)
// cover bytes already there and have none; they stay valid until the body's reader next reads past what is there,
// so a part is taken only once the body's reader is done with the bytes around it (ReadKeyedRecord).
#pragma once

#include <algorithm>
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

class ByteReader;

/// Where the reader of a body still being inflated gets more bytes.
class ByteRefill {
 public:
  /// Inflates until at least n bytes follow the reader's position or the body ends, and moves the reader onto the
  /// bytes (which may have moved).
  virtual void Refill(ByteReader& reader, std::uint64_t n) = 0;
  /// Inflates up to n bytes that follow all the reader has straight into dst, without keeping them; the number.
  virtual std::size_t Bypass(ByteReader& reader, std::uint8_t* dst, std::size_t n) = 0;

 protected:
  ~ByteRefill() = default;
};

/// A read cursor over bytes in memory that it does not own.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const std::uint8_t* data, std::size_t size) : base_(data), p_(data), end_(data + size) {}
  /// A copy reads the bytes there are now; only the body's own reader inflates more.
  ByteReader(const ByteReader& other) : base_(other.base_), p_(other.p_), end_(other.end_) {}
  ByteReader& operator=(const ByteReader& other) {
    base_ = other.base_;
    p_ = other.p_;
    end_ = other.end_;
    refill_ = nullptr;
    return *this;
  }
  ByteReader(ByteReader&& other) noexcept = default;
  ByteReader& operator=(ByteReader&& other) noexcept = default;

  /// Bytes there are now after the position (a body still being inflated may have more).
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
  /// Bytes after the position once up to `want` of them have been made available: fewer only when the body ends.
  std::uint64_t Available(std::uint64_t want) {
    if (want > Remaining() && refill_) refill_->Refill(*this, want);
    return Remaining();
  }
  bool AtEnd() { return Available(1) == 0; }
  const std::uint8_t* Position() const { return p_; }
  /// Bytes read since the start of the body.
  std::size_t Offset() const { return static_cast<std::size_t>(p_ - base_); }
  /// A reader over n bytes from an offset of the body, both within what has been read.
  ByteReader At(std::size_t offset, std::size_t n) const { return ByteReader(base_ + offset, n); }

  /// The next n bytes, consumed.
  const std::uint8_t* Take(std::size_t n) {
    if (n > Remaining()) Underflow(n);
    const std::uint8_t* p = p_;
    p_ += n;
    return p;
  }
  void Read(void* dst, std::size_t n) {
    if (n != 0) std::memcpy(dst, Take(n), n);
  }
  /// Copies the next n bytes into dst, fewer only when the body ends first. Bytes a body still being inflated does
  /// not have yet are inflated straight into dst and not kept (the input of a nested body).
  std::size_t TakeInto(std::uint8_t* dst, std::size_t n) {
    const std::size_t here = std::min(n, Remaining());
    if (here != 0) std::memcpy(dst, Take(here), here);
    if (here == n || !refill_) return here;
    return here + refill_->Bypass(*this, dst + here, n - here);
  }
  void Skip(std::size_t n) { Take(n); }
  /// Skips count items of width bytes; a count of 0 or less skips nothing (as a loop over the items would).
  void SkipItems(std::int64_t count, std::size_t width) {
    if (count <= 0) return;
    const auto n = static_cast<std::uint64_t>(count);
    if (width != 0 && n > Available(n * width) / width) throw Malformed(kPastEndOfBody);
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

  /// For the refill: the body's bytes start at base and size of them are there; the position stays at its offset.
  void Rebase(const std::uint8_t* base, std::size_t size) {
    const std::size_t at = Offset();
    base_ = base;
    p_ = base + at;
    end_ = base + size;
  }
  void SetRefill(ByteRefill* refill) { refill_ = refill; }

 private:
  template <class T>
  T Get() {
    T v;
    std::memcpy(&v, Take(sizeof v), sizeof v);
    return v;
  }
  void Underflow(std::size_t n) {
    if (refill_) refill_->Refill(*this, n);
    if (n > Remaining()) throw Malformed(kPastEndOfBody);
  }

  const std::uint8_t* base_ = nullptr;
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  ByteRefill* refill_ = nullptr;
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
