// Text codecs. Text in memory is UTF-8; it meets UTF-16LE in archives and Windows code page 932 (the Japanese code
// page, a superset of Shift_JIS) in text files and old archive strings.
#pragma once

#include <string>
#include <string_view>

namespace ff {

/// True when bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
/// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);

/// UTF-8 to UTF-16 code units; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
/// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
/// UTF-16LE bytes (an odd last byte is dropped) to UTF-8.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
/// UTF-8 to UTF-16LE bytes.
std::string Utf8ToUtf16LeBytes(std::string_view utf8);

/// Code page 932 bytes to UTF-8; bytes that are not valid CP932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
/// UTF-8 to code page 932 bytes; a character the code page cannot hold is written as "?".
std::string Utf8ToCp932(std::string_view utf8);

}  // namespace ff
