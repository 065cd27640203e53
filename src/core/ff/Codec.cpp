#include "ff/Codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>
#include <algorithm>

namespace ff {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at bytes[i]; returns false (and the length of the bad run, at least 1) when malformed.
bool DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) {
    cp = b0;
    return true;
  }
  std::size_t need = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return false;
  }
  if (i + need >= s.size()) return false;
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  len = need + 1;
  return true;
}


// One iconv conversion in a direction. iconv descriptors are not thread-safe, so each call opens its own; the cost
// is small next to the file I/O around every use.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as possible; returns the number of input bytes consumed. Stops at an invalid or incomplete
  // sequence.
  std::size_t Convert(std::string_view in, std::string& out) {
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - inLeft;
  }
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};

// Length of the CP932 character starting at b (1 or 2 bytes).
std::size_t Cp932CharLength(unsigned char b) {
  return ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < n;) {
    // Runs of ASCII, eight bytes at a time: most of an XML file is markup.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF) {  // two bytes (C0 and C1 would be overlong)
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {  // three bytes: no overlongs (E0 A0..) and no surrogates (ED ..9F)
      if (!cont(i + 1) || !cont(i + 2)) return false;
      if (c == 0xE0 && p[i + 1] < 0xA0) return false;
      if (c == 0xED && p[i + 1] > 0x9F) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {  // four bytes up to U+10FFFF
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      if (c == 0xF0 && p[i + 1] < 0x90) return false;
      if (c == 0xF4 && p[i + 1] > 0x8F) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t len = 0;
    if (!DecodeUtf8(utf8, i, cp, len)) cp = kReplacement;
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
        ++i;
      } else {
        cp = kReplacement;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return Utf16ToUtf8(units);
}

std::string Utf8ToUtf16LeBytes(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string out(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

namespace {

// The Unicode character of every code page 932 byte and byte pair, taken once from the system's converter, so that
// decoding is a table look-up (0: not a character of the code page).
struct Cp932Table {
  char16_t single[256] = {};
  std::vector<char16_t> pairs = std::vector<char16_t>(256 * 256, 0);

  Cp932Table() {
    Iconv cv("UTF-16LE", "CP932");
    if (!cv.ok()) return;
    const auto decode = [&](std::string_view in) -> char16_t {
      std::string out;
      cv.Reset();
      if (cv.Convert(in, out) != in.size() || out.size() != 2) return 0;
      return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    };
    for (int b = 0; b < 256; ++b) {
      if (Cp932CharLength(static_cast<unsigned char>(b)) == 1) {
        const char c = static_cast<char>(b);
        single[b] = b == 0 ? u'\0' : decode(std::string_view(&c, 1));
      } else {
        for (int t = 0x40; t <= 0xFC; ++t) {
          const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
          pairs[static_cast<std::size_t>(b * 256 + t)] = decode(std::string_view(two, 2));
        }
      }
    }
  }
};

const Cp932Table& Cp932() {
  static const Cp932Table table;
  return table;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  // Fast path: plain ASCII is the same in both.
  bool ascii = true;
  for (char c : cp932) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(cp932);

  const Cp932Table& table = Cp932();
  // Written in place: no input byte gives more than three bytes of UTF-8.
  const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
  const std::size_t n = cp932.size();
  std::string out(n * 3, '\0');
  char* o = out.data();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      *o++ = static_cast<char>(b);
      ++i;
      continue;
    }
    char16_t cp = 0;
    if (Cp932CharLength(b) == 1) {
      cp = table.single[b];
      ++i;
    } else if (i + 1 < n) {
      cp = table.pairs[static_cast<std::size_t>(b * 256 + p[i + 1])];
      i += 2;
    } else {
      ++i;  // a lead byte at the very end
    }
    // An invalid or truncated character becomes U+FFFD; decoding goes on after it. The table holds characters of
    // the basic plane only.
    const char32_t c = cp == 0 ? kReplacement : cp;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(utf8);

  std::string out;
  out.reserve(utf8.size());
  Iconv cv("CP932", "UTF-8");
  if (!cv.ok()) return std::string(utf8);
  while (!utf8.empty()) {
    const std::size_t used = cv.Convert(utf8, out);
    utf8.remove_prefix(used);
    if (utf8.empty()) break;
    // A character the code page cannot hold (or malformed UTF-8): one "?" for the whole character.
    char32_t cp = 0;
    std::size_t len = 0;
    DecodeUtf8(utf8, 0, cp, len);
    out += '?';
    utf8.remove_prefix(std::min(len, utf8.size()));
    cv.Reset();
  }
  return out;
}

}  // namespace ff
