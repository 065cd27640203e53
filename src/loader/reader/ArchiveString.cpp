/*
 * Turns archive strings into UTF-16 or steps over them. The header gives length and width, the
 * length is checked against what the source still holds, and only then are bytes taken and
 * decoded. A section body lends its bytes in place, while the file's are first copied into a
 * buffer; both then share one decoder.
 */
#include "reader/ArchiveString.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace dvl {
namespace {

// The number of bytes behind a header, or a throw when that cannot be held in memory.
std::size_t ByteCount(const StringHeader& h, std::uint64_t remaining, const char* pastEnd) {
  // Halving what remains avoids doubling an unchecked length, which could overflow. With 7 bytes
  // left the limit is 3 wide characters: a length of 4 throws, a length of 3 gives 6 bytes.
  const std::uint64_t limit = h.wide ? remaining / 2 : remaining;
  if (h.length > limit) throw Malformed(pastEnd);
  return static_cast<std::size_t>(h.wide ? h.length * 2 : h.length);
}

std::u16string Decode(const StringHeader& h, const std::uint8_t* bytes, std::size_t n) {
  if (!h.wide) return AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), n));
  std::u16string text(n / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

}  // namespace

// The bytes a header asks for, inflated first when the body is still being inflated.
std::uint64_t Wanted(const StringHeader& h) {
  // Doubling saturates, so a huge wide length asks for everything and then fails in ByteCount
  // instead of wrapping to a small request.
  return h.wide ? (h.length > UINT64_MAX / 2 ? UINT64_MAX : h.length * 2) : h.length;
}

std::u16string ReadArchiveString(ByteReader& in) {
  const StringHeader h = ReadStringHeader(in);
  const std::size_t n = ByteCount(h, in.Available(Wanted(h)), kPastEndOfBody);
  return Decode(h, in.Take(n), n);
}

std::u16string ReadArchiveString(FileSource& in) {
  const StringHeader h = ReadStringHeader(in);
  const std::size_t n = ByteCount(h, in.Remaining(), kPastEndOfFile);
  std::vector<std::uint8_t> bytes(n);
  in.Read(bytes.data(), n);
  return Decode(h, bytes.data(), n);
}

void SkipArchiveString(ByteReader& in) {
  const StringHeader h = ReadStringHeader(in);
  in.Skip(ByteCount(h, in.Available(Wanted(h)), kPastEndOfBody));
}

std::u16string AnsiToUtf16(std::string_view bytes) {
  std::u16string out;
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // An empty string counts as ASCII and returns here, so the converters below get at least one
  // byte.
  if (ascii) {
    out.reserve(bytes.size());
    for (char c : bytes) out += static_cast<char16_t>(c);
    return out;
  }
#if defined(_WIN32)
  // Without an output buffer this call only counts the UTF-16 units, which sizes the string for
  // the second call.
  const int n = ::MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(n));
  ::MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<wchar_t*>(out.data()),
                        n);
  return out;
#else
  iconv_t cd = ::iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter on this system: keep ASCII, mark the rest.
    for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
    return out;
  }
  std::string in(bytes);
  char* inp = in.data();
  std::size_t inLeft = in.size();
  // Two output bytes per input byte are enough: a CP932 character takes one or two bytes and gives
  // one UTF-16 unit.
  std::vector<char> buffer(in.size() * 2 + 16);
  while (inLeft > 0) {
    char* outp = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t rc = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    const std::size_t produced = buffer.size() - outLeft;
    for (std::size_t i = 0; i + 1 < produced; i += 2) {
      out += static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                   (static_cast<unsigned char>(buffer[i + 1]) << 8));
    }
    if (rc == static_cast<std::size_t>(-1) && inLeft > 0) {
      // An invalid or truncated sequence: one byte becomes U+FFFD and the conversion goes on after it.
      out += u'\uFFFD';
      ++inp;
      --inLeft;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  ::iconv_close(cd);
  return out;
#endif
}

}  // namespace dvl
