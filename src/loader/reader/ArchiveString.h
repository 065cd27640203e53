// Archive strings of the model file: a length prefix, then UTF-16LE characters (after the marker FF FE FF) or
// single-byte characters of the Japanese ANSI code page (CP932, old files), converted to UTF-16 on reading.
//
//   length prefix: one byte below 0xFF; else FF and 16 bits below 0xFFFF; else FF FFFF and 32 bits below
//   0xFFFFFFFF; else FF FFFF FFFFFFFF and 64 bits. A first FF followed by 16-bit FFFE marks UTF-16, after which
//   the prefix is read again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reader/ByteReader.h"

namespace dvl {

struct StringHeader {
  std::uint64_t length = 0;  ///< in characters (bytes for single-byte text, UTF-16 units otherwise)
  bool wide = false;
};

template <class Source>
StringHeader ReadStringHeader(Source& in) {
  StringHeader h;
  std::uint8_t b = in.U8();
  if (b < 0xFF) return {b, false};
  std::uint16_t w = in.U16();
  if (w == 0xFFFE) {
    h.wide = true;
    b = in.U8();
    if (b < 0xFF) return {b, true};
    w = in.U16();
  }
  if (w < 0xFFFF) return {w, h.wide};
  const std::uint32_t d = in.U32();
  if (d < 0xFFFFFFFFu) return {d, h.wide};
  return {in.U64(), h.wide};
}

std::u16string ReadArchiveString(ByteReader& in);
std::u16string ReadArchiveString(FileSource& in);
/// Consumes a string without converting it.
void SkipArchiveString(ByteReader& in);

/// CP932 bytes as UTF-16; a byte sequence that is not CP932 becomes U+FFFD.
std::u16string AnsiToUtf16(std::string_view bytes);

}  // namespace dvl
