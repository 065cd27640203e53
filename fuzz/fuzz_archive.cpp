// Fuzzes the archive reader through the records stored with it: strings of both forms, counts, integer lists and a
// boring group in both versions. Every malformed input must end in the archive error, never a crash or a huge
// allocation.
#include <cstdint>
#include <cstdio>

#include "archive/Archive.h"
#include "boring/BoringGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return 0;
  try {
    ar::Archive a(f, ar::Archive::Mode::Load);
    const std::uint8_t selector = a.ReadByte();
    CBoringGroup group;
    switch (selector % 4) {
      case 0: group.Load(a, 4); break;
      case 1: group.Load(a, 20241023); break;
      case 2:
        for (int i = 0; i < 8; ++i) (void)a.ReadString();
        break;
      default:
        for (int i = 0; i < 4; ++i) (void)a.ReadIntList();
        break;
    }
  } catch (const ar::ArchiveError&) {
  }
  std::fclose(f);
  return 0;
}
