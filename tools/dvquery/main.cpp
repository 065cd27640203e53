// dvquery: asks a Dorvane model file what a host program would, through the ten functions of DvLoader only.
//
//   dvquery info MODEL              the range and, per surface, its name, control points and image positions (JSON)
//   dvquery height MODEL SURFACE    reads "x y" lines from standard input and prints the surface's height at each
//                                   ("%.17g"; no value prints as 2.2250738585072014e-308). SURFACE is an index or
//                                   a surface name.
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "DvLoader.h"

namespace {

int Usage() {
  std::cerr << "usage: dvquery info MODEL\n"
               "       dvquery height MODEL SURFACE   (reads \"x y\" lines from standard input)\n";
  return 2;
}

// UTF-8 text as the platform's wide string (UTF-32, or UTF-16 where wchar_t has 16 bits).
std::wstring Wide(const std::string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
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

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A wide string as a JSON string literal (UTF-8).
std::string JsonString(const wchar_t* text) {
  std::string out = "\"";
  for (const wchar_t* p = text; *p; ++p) {
    auto c = static_cast<char32_t>(*p);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
      ++p;
    }
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

// A number as JSON: exact ("%.17g"), null when it has no JSON form.
std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

bool Load(const std::string& model) {
  if (DV_LoadData(Wide(model).c_str(), 1) == 1) return true;
  std::cerr << "dvquery: cannot read " << model << " (missing, damaged, or of a version the library does not read)\n";
  return false;
}

int Info(const std::string& model) {
  if (!Load(model)) return 1;
  double range[4] = {0, 0, 0, 0};
  DV_GetRange(range[0], range[1], range[2], range[3]);
  std::string out = "{\n  \"range\": [";
  for (int i = 0; i < 4; ++i) out += (i ? ", " : "") + JsonNumber(range[i]);
  out += "],\n  \"surfaces\": [";
  const int count = DV_GetTisoSurfaceCount();
  for (int s = 0; s < count; ++s) {
    out += s ? ",\n    {\n" : "\n    {\n";
    out += "      \"name\": " + JsonString(DV_GetTisoSurfaceName(s)) + ",\n";
    out += "      \"controlPoints\": [";
    const int points = DV_GetCPCount(s);
    for (int i = 0; i < points; ++i) {
      double x, y, z;
      int flag = 0;
      DV_GetCPXYZ(x, y, z, flag, s, i);
      out += (i ? ",\n        [" : "\n        [") + JsonNumber(x) + ", " + JsonNumber(y) + ", " + JsonNumber(z) +
             ", " + std::to_string(flag) + "]";
    }
    out += points ? "\n      ],\n" : "],\n";
    out += "      \"imagePositions\": [";
    const int positions = DV_GetImagePositionCount_Old(s);
    for (int i = 0; i < positions; ++i) {
      const double none = std::numeric_limits<double>::quiet_NaN();
      double ix = none, iy = none, wx = none, wy = none;
      DV_GetImagePosition_Old(ix, iy, wx, wy, s, i);
      out += (i ? ",\n        [" : "\n        [") + JsonNumber(ix) + ", " + JsonNumber(iy) + ", " + JsonNumber(wx) +
             ", " + JsonNumber(wy) + "]";
    }
    out += positions ? "\n      ]\n    }" : "]\n    }";
  }
  out += count ? "\n  ]\n}\n" : "]\n}\n";
  std::cout << out;
  DV_Release();
  return 0;
}

// The surface named by an index or, failing that, by its name; −1 when there is none.
int FindSurface(const std::string& which) {
  const int count = DV_GetTisoSurfaceCount();
  char* end = nullptr;
  errno = 0;
  const long index = std::strtol(which.c_str(), &end, 10);
  if (!which.empty() && *end == '\0' && errno == 0) return index >= 0 && index < count ? static_cast<int>(index) : -1;
  const std::wstring name = Wide(which);
  for (int s = 0; s < count; ++s) {
    if (name == DV_GetTisoSurfaceName(s)) return s;
  }
  return -1;
}

// Standard output in large blocks: the heights of a long input go out without a system call per line.
class Output {
 public:
  ~Output() { Flush(); }
  void Height(double v) {
    if (buffer_.size() - used_ < 64) Flush();
    // The shortest text printf("%.17g") gives, by std::to_chars: the same characters, without the format parsing.
    const auto r = std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size() - 1, v,
                                 std::chars_format::general, 17);
    used_ = static_cast<std::size_t>(r.ptr - buffer_.data());
    buffer_[used_++] = '\n';
  }
  void Flush() {
    if (used_ > 0) std::fwrite(buffer_.data(), 1, used_, stdout);
    used_ = 0;
    std::fflush(stdout);
  }

 private:
  std::array<char, 1 << 16> buffer_{};
  std::size_t used_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

const char* SkipBlanks(const char* p, const char* end) {
  while (p != end && IsBlank(*p)) ++p;
  return p;
}

// One decimal number as a stream reads it ("%lf" style: optional sign, digits with an optional point, optional
// exponent; no "inf", "nan" or hexadecimal), or nullptr. A magnitude beyond the largest double is no number;
// one below the smallest becomes 0 or a subnormal, as strtod gives it.
const char* ParseNumber(const char* p, const char* end, double& value) {
  const char* q = p;
  if (q != end && *q == '+') ++q;                                   // a stream takes '+'; from_chars does not
  const char* first = q == p && q != end && *q == '-' ? q + 1 : q;  // past a '-' (not after a '+')
  if (first == end || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) return nullptr;
  const auto r = std::from_chars(q, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    const std::string text(q, r.ptr);
    value = std::strtod(text.c_str(), nullptr);
    if (std::isinf(value)) return nullptr;
  } else if (r.ec != std::errc()) {
    return nullptr;
  }
  return r.ptr;
}

// "x y" with blanks around and between, read as a stream reads two numbers (which needs no blank between "1-2");
// false for anything else.
bool ParsePoint(const char* p, const char* end, double& x, double& y) {
  p = ParseNumber(SkipBlanks(p, end), end, x);
  if (!p) return false;
  p = ParseNumber(SkipBlanks(p, end), end, y);
  return p && SkipBlanks(p, end) == end;
}

int Height(const std::string& model, const std::string& which) {
  if (!Load(model)) return 1;
  const int surface = FindSurface(which);
  if (surface < 0) {
    std::cerr << "dvquery: " << model << " has no surface " << which << " (it has " << DV_GetTisoSurfaceCount()
              << ")\n";
    DV_Release();
    return 1;
  }
  // Standard input in large blocks, split into lines in place; a line that spans two blocks is carried over.
  Output out;
  std::vector<char> buffer(1 << 16);
  std::size_t kept = 0;  // bytes of an unfinished line at the start of the buffer
  long number = 0;
  bool atEnd = false;
  while (!atEnd) {
    if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
    const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, stdin);
    atEnd = got == 0;
    const char* p = buffer.data();
    const char* end = buffer.data() + kept + got;
    for (;;) {
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!newline) {
        if (!atEnd || p == end) break;
        newline = end;  // the last line, without a line end
      }
      ++number;
      const char* lineEnd = newline;
      bool blank = true;
      for (const char* c = p; c != lineEnd && blank; ++c) blank = *c == ' ' || *c == '\t' || *c == '\r';
      if (!blank) {
        double x, y;
        if (!ParsePoint(p, lineEnd, x, y)) {
          out.Flush();
          std::cerr << "dvquery: line " << number << ": expected \"x y\", got \"" << std::string(p, lineEnd)
                    << "\"\n";
          DV_Release();
          return 1;
        }
        out.Height(DV_GetTisoSurfaceHeight(surface, x, y));
      }
      p = newline == end ? end : newline + 1;
    }
    kept = static_cast<std::size_t>(end - p);
    std::memmove(buffer.data(), p, kept);
  }
  out.Flush();
  DV_Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "height") == 0) return Height(argv[2], argv[3]);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage();
    return 0;
  }
  return Usage();
}
