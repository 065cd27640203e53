// The binary archive stream shared by the project file, the settings file and the boring list file: items written
// one after another, little-endian, without names or padding, through a 4096-byte buffer.
//
//   byte      1 byte (a bool is written 0 or 1; any non-zero byte reads as true)
//   int32     4 bytes, two's complement
//   double    8 bytes, IEEE 754 binary64
//   string    FF FE FF marker, length in UTF-16 units (1 byte below 255; FF + 16 bits below 0xFFFE;
//             FF FFFF + 32 bits below 0xFFFFFFFF; else FF FFFF FFFFFFFF + 64 bits), then UTF-16LE.
//             Also read: the old single-byte form (no marker, code page 932 characters).
//   count     16 bits below 0xFFFF, else FFFF + 32 bits (integer lists only)
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace ar {

class ArchiveError : public std::runtime_error {
 public:
  enum class Cause {
    EndOfFile,   ///< a read needs more bytes than the file still holds
    ReadOnly,    ///< a write on a loading archive
    WriteOnly,   ///< a read on a storing archive
    WriteFailed,  ///< the file refused the bytes (disk full, I/O error)
    BadValue      ///< a value read is outside the range the record allows (a damaged file)
  };
  explicit ArchiveError(Cause cause);
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

/// An archive bound to one open stream and one direction. The stream stays owned by the caller.
class Archive {
 public:
  enum class Mode { Store, Load };

  Archive(std::FILE* stream, Mode mode);
  ~Archive();  ///< flushes a storing archive, ignoring errors (call Close to see them)
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsStoring() const { return mode_ == Mode::Store; }
  bool IsLoading() const { return mode_ == Mode::Load; }

  void WriteByte(std::uint8_t v);
  void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
  void WriteInt32(std::int32_t v);
  void WriteUInt16(std::uint16_t v);
  void WriteUInt32(std::uint32_t v);
  void WriteDouble(double v);
  /// text: UTF-8; written in the UTF-16 form.
  void WriteString(const std::string& text);
  void WriteCount(std::uint32_t n);
  void WriteIntList(const std::vector<std::int32_t>& values);

  std::uint8_t ReadByte();
  bool ReadBool() { return ReadByte() != 0; }
  std::int32_t ReadInt32();
  std::uint16_t ReadUInt16();
  std::uint32_t ReadUInt32();
  double ReadDouble();
  /// Returns UTF-8 text, from either string form.
  std::string ReadString();
  std::uint32_t ReadCount();
  std::vector<std::int32_t> ReadIntList();
  /// Loading: whether the stream holds no more bytes.
  bool AtEnd();

  /// Flushes a storing archive; throws WriteFailed when the stream refuses the bytes.
  void Close();

 private:
  void Write(const void* data, std::size_t n);
  void Read(void* data, std::size_t n);
  void Flush();
  void RequireStoring() const;
  void RequireLoading() const;
  // Reads n bytes in slices, so that a length read from a damaged file never allocates before the bytes exist.
  std::string ReadBytes(std::uint64_t n);

  std::FILE* stream_;
  Mode mode_;
  unsigned char buffer_[4096];
  std::size_t pos_ = 0;  // next byte in buffer_
  std::size_t end_ = 0;  // loading: bytes held in buffer_
};

}  // namespace ar
