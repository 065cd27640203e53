// The questions a host asks DvLoader, written once and asked twice: by the Windows host program (through the DLL's
// decorated exports, under Wine) and by the Linux test in process (through the Linux library), so that the two
// answer texts can be compared line by line.
//
// A job file holds one job a line (UTF-8):
//   load SHOW PATH     DV_LoadData(PATH, SHOW)                              -> "load RESULT"
//   release            DV_Release()                                         -> "release"
//   dump               range, surface count, and for every surface index from -1 to the count: both name
//                      exports, the control points and the image positions, each index from -1 to its count
//   height S X Y       DV_GetTisoSurfaceHeight(S, X, Y), X and Y as the hexadecimal bits of a double
// Every real number is written as the hexadecimal bits of its double and every name as its UTF-16 code units, so the
// texts are equal only when the answers are equal to the bit. A message of the library is written where it comes,
// as "message" and its UTF-16 code units.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "DvLoader.h"

namespace dvhost {

/// The ten functions (the name function twice: the DLL exports it under a const and a non-const result).
struct Api {
  decltype(&DV_LoadData) loadData = nullptr;
  decltype(&DV_Release) release = nullptr;
  decltype(&DV_GetRange) getRange = nullptr;
  decltype(&DV_GetTisoSurfaceCount) surfaceCount = nullptr;
  decltype(&DV_GetTisoSurfaceName) surfaceName = nullptr;
  wchar_t* (DV_CALL* surfaceNameMutable)(int) noexcept = nullptr;
  decltype(&DV_GetTisoSurfaceHeight) surfaceHeight = nullptr;
  decltype(&DV_GetCPCount) cpCount = nullptr;
  decltype(&DV_GetCPXYZ) cpXYZ = nullptr;
  decltype(&DV_GetImagePositionCount_Old) imageCount = nullptr;
  decltype(&DV_GetImagePosition_Old) imagePosition = nullptr;
};

inline std::string& Output() {
  static std::string out;
  return out;
}

inline void Emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Emit(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Output() += line;
}

inline unsigned long long Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return static_cast<unsigned long long>(b);
}

inline double FromBits(const std::string& hex) {
  const std::uint64_t b = std::strtoull(hex.c_str(), nullptr, 16);
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

/// The UTF-16 code units of a wide string (UTF-16 on Windows, UTF-32 elsewhere), in hexadecimal.
inline std::string Utf16Hex(const wchar_t* text) {
  std::string out;
  char unit[8];
  auto put = [&](unsigned u) {
    std::snprintf(unit, sizeof unit, "%04x", u);
    out += unit;
  };
  for (const wchar_t* p = text; p && *p; ++p) {
    const auto c = static_cast<std::uint32_t>(*p);
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out.empty() ? "-" : out;
}

/// UTF-8 text as a wide string of the platform.
inline std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t c = n == 1 ? b : b & (0x3Fu >> (n - 1));
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3Fu);
    }
    i += static_cast<std::size_t>(n);
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

inline void MessageLine(const wchar_t* text) { Emit("message %s\n", Utf16Hex(text).c_str()); }

inline void Dump(const Api& api) {
  constexpr double kUntouched = 7777.5;  // what an output holds when the library leaves it alone
  constexpr int kFlagUntouched = -99;
  double r[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  api.getRange(r[0], r[1], r[2], r[3]);
  Emit("range %llx %llx %llx %llx\n", Bits(r[0]), Bits(r[1]), Bits(r[2]), Bits(r[3]));
  const int count = api.surfaceCount();
  Emit("count %d\n", count);
  for (int s = -1; s <= count; ++s) {
    const std::string name = Utf16Hex(api.surfaceName(s));
    Emit("name %d %s %s\n", s, name.c_str(), Utf16Hex(api.surfaceNameMutable(s)).c_str());
    const int points = api.cpCount(s);
    Emit("cp %d %d\n", s, points);
    for (int i = -1; i <= points; ++i) {
      double x = kUntouched, y = kUntouched, z = kUntouched;
      int flag = kFlagUntouched;
      api.cpXYZ(x, y, z, flag, s, i);
      Emit("cp %d %d %llx %llx %llx %d\n", s, i, Bits(x), Bits(y), Bits(z), flag);
    }
    const int images = api.imageCount(s);
    Emit("image %d %d\n", s, images);
    for (int i = -1; i <= images; ++i) {
      double ix = kUntouched, iy = kUntouched, wx = kUntouched, wy = kUntouched;
      api.imagePosition(ix, iy, wx, wy, s, i);
      Emit("image %d %d %llx %llx %llx %llx\n", s, i, Bits(ix), Bits(iy), Bits(wx), Bits(wy));
    }
  }
}

/// Runs the jobs of a job file's text; the answers go to Output().
inline void RunJobs(const Api& api, const std::string& jobs) {
  std::size_t at = 0;
  while (at < jobs.size()) {
    std::size_t end = jobs.find('\n', at);
    if (end == std::string::npos) end = jobs.size();
    std::string line = jobs.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("load ", 0) == 0) {
      const std::size_t space = line.find(' ', 5);
      const int show = std::atoi(line.substr(5, space - 5).c_str());
      const std::wstring path = Wide(std::string_view(line).substr(space + 1));
      const int result = api.loadData(path.c_str(), show);
      Emit("load %d\n", result);
    } else if (line == "release") {
      api.release();
      Emit("release\n");
    } else if (line == "dump") {
      Dump(api);
    } else if (line.rfind("height ", 0) == 0) {
      char xs[32] = {}, ys[32] = {};
      int s = 0;
      if (std::sscanf(line.c_str(), "height %d %31s %31s", &s, xs, ys) != 3) continue;
      Emit("height %d %s %s %llx\n", s, xs, ys, Bits(api.surfaceHeight(s, FromBits(xs), FromBits(ys))));
    }
  }
}

}  // namespace dvhost
