/*
 * Moves typed values between memory and a C stream through one fixed buffer, in the single
 * direction chosen at construction. The typed writers and readers end in Write and Read, which
 * check the direction and drain or refill the buffer; strings, counts and lists are built from the
 * smaller items. Nothing in the stream tells the type of an item, so reads must follow the same
 * sequence as the writes. Call Close on a storing archive while its stream is still open, since
 * the last bytes wait in the buffer until then.
 */
#include "archive/Archive.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ff/Codec.h"

namespace ar {

// Numbers are copied as raw memory, so the machine's byte order becomes the file's.
static_assert(std::endian::native == std::endian::little, "the archive code assumes a little-endian machine");

namespace {
const char* CauseText(ArchiveError::Cause cause) {
  switch (cause) {
    case ArchiveError::Cause::EndOfFile: return "archive: unexpected end of file";
    case ArchiveError::Cause::ReadOnly: return "archive: write on a loading archive";
    case ArchiveError::Cause::WriteOnly: return "archive: read on a storing archive";
    case ArchiveError::Cause::WriteFailed: return "archive: the file could not be written";
    case ArchiveError::Cause::BadValue: return "archive: a value outside the range it must lie in";
  }
  return "archive error";
}
}  // namespace

ArchiveError::ArchiveError(Cause cause) : std::runtime_error(CauseText(cause)), cause_(cause) {}

Archive::Archive(std::FILE* stream, Mode mode) : stream_(stream), mode_(mode) {}

// If bytes are still buffered, the stream must be open here. After a successful Close the buffer
// is empty and this writes nothing.
Archive::~Archive() {
  if (IsStoring()) {
    try {
      Flush();
    } catch (const ArchiveError&) {
      // Close() reports write failures; a destructor must not throw.
    }
  }
}

void Archive::RequireStoring() const {
  if (!IsStoring()) throw ArchiveError(ArchiveError::Cause::ReadOnly);
}

void Archive::RequireLoading() const {
  if (!IsLoading()) throw ArchiveError(ArchiveError::Cause::WriteOnly);
}

void Archive::Flush() {
  if (pos_ == 0) return;
  const std::size_t n = pos_;
  // Reset before the write, so that after a failure the destructor does not send the same bytes
  // again.
  pos_ = 0;
  if (!stream_ || std::fwrite(buffer_, 1, n, stream_) != n) throw ArchiveError(ArchiveError::Cause::WriteFailed);
}

void Archive::Write(const void* data, std::size_t n) {
  RequireStoring();
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // A full buffer is flushed only when another byte needs room. With 4090 bytes held, a double
    // puts 6 bytes in, flushes 4096, then stores its last 2.
    if (pos_ == sizeof buffer_) Flush();
    const std::size_t k = std::min(n, sizeof buffer_ - pos_);
    std::memcpy(buffer_ + pos_, p, k);
    pos_ += k;
    p += k;
    n -= k;
  }
}

void Archive::Read(void* data, std::size_t n) {
  RequireLoading();
  auto* p = static_cast<unsigned char*>(data);
  while (n > 0) {
    if (pos_ == end_) {
      end_ = stream_ ? std::fread(buffer_, 1, sizeof buffer_, stream_) : 0;
      pos_ = 0;
      // A null stream and a read error also end here as EndOfFile. Bytes already copied to the
      // caller's memory stay there.
      if (end_ == 0) throw ArchiveError(ArchiveError::Cause::EndOfFile);
    }
    const std::size_t k = std::min(n, end_ - pos_);
    std::memcpy(p, buffer_ + pos_, k);
    pos_ += k;
    p += k;
    n -= k;
  }
}

bool Archive::AtEnd() {
  RequireLoading();
  if (pos_ < end_) return false;
  // With the buffer used up, only another read can tell whether the stream has ended. The bytes it
  // fetches stay buffered for the next Read, so none are lost.
  end_ = stream_ ? std::fread(buffer_, 1, sizeof buffer_, stream_) : 0;
  pos_ = 0;
  return end_ == 0;
}

void Archive::Close() {
  if (IsStoring()) {
    Flush();
    // fwrite may leave bytes in the C library's own buffer, so a full disk may show up only at
    // this point.
    if (stream_ && std::fflush(stream_) != 0) throw ArchiveError(ArchiveError::Cause::WriteFailed);
  }
}

void Archive::WriteByte(std::uint8_t v) { Write(&v, 1); }
void Archive::WriteInt32(std::int32_t v) { Write(&v, 4); }
void Archive::WriteUInt16(std::uint16_t v) { Write(&v, 2); }
void Archive::WriteUInt32(std::uint32_t v) { Write(&v, 4); }
void Archive::WriteDouble(double v) { Write(&v, 8); }

std::uint8_t Archive::ReadByte() {
  std::uint8_t v = 0;
  Read(&v, 1);
  return v;
}
std::int32_t Archive::ReadInt32() {
  std::int32_t v = 0;
  Read(&v, 4);
  return v;
}
std::uint16_t Archive::ReadUInt16() {
  std::uint16_t v = 0;
  Read(&v, 2);
  return v;
}
std::uint32_t Archive::ReadUInt32() {
  std::uint32_t v = 0;
  Read(&v, 4);
  return v;
}
double Archive::ReadDouble() {
  double v = 0;
  Read(&v, 8);
  return v;
}

void Archive::WriteString(const std::string& text) {
  RequireStoring();
  const std::string units = ff::Utf8ToUtf16LeBytes(text);
  // Counts 16-bit units, not characters: a character stored as a surrogate pair counts as two.
  const std::uint64_t length = units.size() / 2;
  // Marker of the UTF-16 form: the byte 0xFF followed by the 16-bit value 0xFFFE.
  WriteByte(0xFF);
  WriteUInt16(0xFFFE);
  // 0xFF announces a longer form, so 254 is the largest length that fits one byte; 255 is written
  // as FF and then the 16-bit value 00FF.
  if (length < 0xFF) {
    WriteByte(static_cast<std::uint8_t>(length));
  } else {
    WriteByte(0xFF);
    // 0xFFFE must not appear as a 16-bit length, because ReadString would take it for the marker.
    // A length of 65534 therefore uses the 32-bit form.
    if (length < 0xFFFE) {
      WriteUInt16(static_cast<std::uint16_t>(length));
    } else {
      WriteUInt16(0xFFFF);
      if (length < 0xFFFFFFFFu) {
        WriteUInt32(static_cast<std::uint32_t>(length));
      } else {
        WriteUInt32(0xFFFFFFFFu);
        Write(&length, 8);
      }
    }
  }
  Write(units.data(), units.size());
}

std::string Archive::ReadBytes(std::uint64_t n) {
  std::string out;
  char slice[4096];
  while (n > 0) {
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof slice));
    Read(slice, k);
    out.append(slice, k);
    n -= k;
  }
  return out;
}

std::string Archive::ReadString() {
  RequireLoading();
  bool wide = false;
  for (;;) {
    std::uint64_t length = ReadByte();
    if (length == 0xFF) {
      const std::uint16_t l16 = ReadUInt16();
      if (l16 == 0xFFFE) {
        // Switch to the UTF-16 form and read the length prefix again.
        wide = true;
        continue;
      }
      length = l16;
      if (l16 == 0xFFFF) {
        const std::uint32_t l32 = ReadUInt32();
        length = l32;
        if (l32 == 0xFFFFFFFFu) Read(&length, 8);
      }
    }
    if (wide) {
      // Doubling a larger length would wrap around in 64 bits and read too few bytes.
      if (length > UINT64_MAX / 2) throw ArchiveError(ArchiveError::Cause::EndOfFile);
      return ff::Utf16LeBytesToUtf8(ReadBytes(length * 2));
    }
    // Without the marker the length counts bytes, so it is not doubled.
    return ff::Cp932ToUtf8(ReadBytes(length));
  }
}

void Archive::WriteCount(std::uint32_t n) {
  // 0xFFFF is the escape value, so a count of 65535 already takes the long form: FFFF, then
  // 0000FFFF.
  if (n < 0xFFFF) {
    WriteUInt16(static_cast<std::uint16_t>(n));
  } else {
    WriteUInt16(0xFFFF);
    WriteUInt32(n);
  }
}

std::uint32_t Archive::ReadCount() {
  const std::uint16_t n16 = ReadUInt16();
  if (n16 != 0xFFFF) return n16;
  return ReadUInt32();
}

void Archive::WriteIntList(const std::vector<std::int32_t>& values) {
  WriteCount(static_cast<std::uint32_t>(values.size()));
  for (auto v : values) WriteInt32(v);
}

std::vector<std::int32_t> Archive::ReadIntList() {
  const std::uint32_t n = ReadCount();
  std::vector<std::int32_t> values;
  // No reserve(n): the count comes from the file, and the elements are read one by one as they exist.
  for (std::uint32_t i = 0; i < n; ++i) values.push_back(ReadInt32());
  return values;
}

}  // namespace ar
