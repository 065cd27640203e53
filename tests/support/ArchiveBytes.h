// Storing to and loading from real files through the archive, for tests of serialized forms.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "TempDir.h"
#include "archive/Archive.h"

namespace dvtest {

inline std::string StoreToBytes(const std::function<void(ar::Archive&)>& write) {
  TempDir dir;
  std::FILE* f = std::fopen((dir / "a.bin").c_str(), "wb");
  {
    ar::Archive a(f, ar::Archive::Mode::Store);
    write(a);
    a.Close();
  }
  std::fclose(f);
  return ReadBytes(dir / "a.bin");
}

inline void LoadFromBytes(const std::string& bytes, const std::function<void(ar::Archive&)>& read) {
  TempDir dir;
  WriteBytes(dir / "a.bin", bytes);
  std::FILE* f = std::fopen((dir / "a.bin").c_str(), "rb");
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  ar::Archive a(f, ar::Archive::Mode::Load);
  read(a);
}

/// Little-endian bytes of an int32, written out for hand-made layouts.
inline std::string I32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

/// An archive string of ASCII text in the UTF-16 form.
inline std::string Str(const std::string& ascii) {
  std::string s("\xFF\xFE\xFF", 3);
  s += static_cast<char>(ascii.size());
  for (char c : ascii) s += std::string{c, '\0'};
  return s;
}

}  // namespace dvtest
