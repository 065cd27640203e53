// The framing of the model file: section sizes, section bodies (with an optional data version header), packed
// counts and keyed records.
//
// A body is read whole when compression is off. When it is on, the body is a zlib stream that is inflated as its
// parse asks for bytes (BodyStream): a malformed body fails at its first bad record, and a kept body holds what its
// records need, not what the stream could produce. Once the parse is done the rest of its compressed bytes is read
// and dropped without inflating it, as a body the reader drops is (an inflate error there would be ignored anyway),
// piece by piece in constant memory. No body may inflate past 1 GiB, and all of them together not past the file's
// inflate budget.
//
//   section size   1 byte b0 ≠ FF | FF b1≠FF b2 (16 bits) | FF FF b2≠FF b3 b4 b5 (32 bits) | FF FF FF + 8 bytes,
//                  big-endian after the escape bytes; only the low 32 bits give the body length; 0 ends a list
//   packed count   the value plus one in base 128, least significant group first, bit 7 = more bytes follow
//   keyed record   (packed key, packed length, bytes)* ended by key 0; a later key replaces an earlier one; a
//                  negative length drops every field read so far and ends the record
//   data version   a body longer than 7 bytes starting with int32 0xABCD and int32 dv ≥ 2000010102 has the
//   header         data version dv and its content after these 8 bytes
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "reader/ByteReader.h"

namespace dvl {

inline constexpr std::size_t kReadChunk = 0xC00000;     ///< 12 MiB: the largest file read of a body
inline constexpr std::size_t kInflateBlock = 0xA00000;  ///< 10 MiB: inflate input and output blocks
inline constexpr std::size_t kSkipPiece = 1u << 20;     ///< 1 MiB: pieces of a body that is read only to be dropped
/// 1 GiB: the most a section body may inflate to, far above any real model (a million triangles inflate to about
/// 85 MB). Past it the file is refused as malformed instead of filling the host's memory or taking minutes.
inline constexpr std::uint64_t kKeptBodyCap = std::uint64_t{1} << 30;

/// Bytes in memory grown with realloc: a large block grows in place (the system remaps its pages) instead of being
/// copied, and new bytes are not cleared before they are written.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  /// Makes room for n bytes in all without growing again.
  void Reserve(std::size_t n);
  /// Adds n unwritten bytes at the end and returns them.
  std::uint8_t* Extend(std::size_t n);
  /// Drops bytes from the end.
  void Truncate(std::size_t n) {
    if (n < size_) size_ = n;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// What the reading of one file shares across its sections.
struct ReadContext {
  bool* compressed = nullptr;  ///< the process-wide compression flag
  /// Bytes that inflation may still produce in this load. A deflate stream expands at most 1032-fold, so only a
  /// compressed stream nested in another compressed one (a "zip bomb") can exceed a budget of 1032 × the file
  /// size (plus 16 MiB for small files); such a file fails instead of exhausting the host's memory.
  std::uint64_t inflateBudget = 0;
  /// The most one body may inflate to.
  std::uint64_t keptBodyCap = kKeptBodyCap;

  static std::uint64_t BudgetFor(std::uint64_t fileSize);
};

template <class Source>
std::uint64_t ReadSectionSize(Source& in) {
  const std::uint8_t b0 = in.U8();
  if (b0 != 0xFF) return b0;
  std::uint8_t b[8];
  in.Read(b, 2);
  if (b[0] != 0xFF) return static_cast<std::uint64_t>(b[0]) << 8 | b[1];
  if (b[1] != 0xFF) {
    in.Read(b + 2, 3);
    return static_cast<std::uint64_t>(b[1]) << 24 | static_cast<std::uint64_t>(b[2]) << 16 |
           static_cast<std::uint64_t>(b[3]) << 8 | b[4];
  }
  in.Read(b, 8);
  std::uint64_t v = 0;
  for (std::uint8_t x : b) v = v << 8 | x;
  return v;
}

/// A packed count (the stored value minus one, as a signed 32-bit value; the byte 0x00 gives −1).
std::int32_t ReadPackedCount(ByteReader& in);

/// The fields of a keyed record, each a reader over its own bytes.
class KeyedRecord {
 public:
  /// The field's bytes, or nullptr when the key is absent.
  const ByteReader* Find(std::int32_t key) const;
  std::size_t FieldCount() const { return fields_.size(); }

 private:
  friend KeyedRecord ReadKeyedRecord(ByteReader& in);
  std::map<std::int32_t, ByteReader> fields_;
};

KeyedRecord ReadKeyedRecord(ByteReader& in);

class BodyStream;

/// A section body: its content (after the data version header, if any) and its data version.
struct Body {
  Body();
  ~Body();
  Body(Body&&) noexcept;
  Body& operator=(Body&&) noexcept;

  ByteBuffer storage;  ///< the bytes of a body read whole, unless it is a view into its parent
  std::unique_ptr<BodyStream> stream;  ///< the inflater of a compressed body, whose content refills from it
  ByteReader content;
  std::int32_t dataVersion = 0;

  /// After the parse: the rest of a compressed body's input is consumed without being inflated, so that the file or
  /// the parent body goes on after it.
  void Finish();
};

/// Reads `size` bytes of the file (fewer when the file ends first) as a body; a compressed one is inflated as its
/// content is read. Call Finish() once the content is parsed.
Body ReadBodyFromFile(FileSource& in, std::uint32_t size, ReadContext& context, std::int32_t enclosingVersion);
/// Reads `size` bytes of a parent body (fewer when it ends first) as a nested body, the same way.
Body ReadBodyFromMemory(ByteReader& in, std::uint32_t size, ReadContext& context, std::int32_t enclosingVersion);

/// Reads `size` bytes of the file (fewer when the file ends first) as a body that is dropped: piece by piece and,
/// when compression is on, without inflating them, so that neither memory nor time depends on what the body would
/// inflate to.
void SkipBodyFromFile(FileSource& in, std::uint32_t size, ReadContext& context);
/// The same for a nested body in a parent body (fewer bytes when it ends first).
void SkipBodyFromMemory(ByteReader& in, std::uint32_t size, ReadContext& context);

/// Inflates a zlib stream (RFC 1950) whole; a damaged stream gives what was produced before the damage. Charges the
/// output to the budget; throws Malformed when it runs out or when the output passes cap bytes.
ByteBuffer Inflate(const std::uint8_t* data, std::size_t size, std::uint64_t& budget,
                   std::uint64_t cap = kKeptBodyCap);

/// The data version header check; sets content and data version of a body whose bytes are [data, data + size).
void SetContent(Body& body, const std::uint8_t* data, std::size_t size, std::int32_t enclosingVersion);

}  // namespace dvl
