// Fuzz target: DV_LoadData on arbitrary bytes, then every query on whatever was read. A crash, a sanitizer report,
// a leak or a hang is a defect of the library.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "DvLoader.h"
#include "Messages.h"

namespace {

// The loader reads files: each input goes to one file of this process, in memory-backed /dev/shm when there is one.
const std::wstring& InputPath() {
  static const std::wstring path = [] {
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string narrow = std::string(folder) + "/dvloader-fuzz-" + std::to_string(::getpid()) + ".dvm";
    return std::wstring(narrow.begin(), narrow.end());
  }();
  return path;
}

void Quiet(const wchar_t*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dvl::SetMessageSink(&Quiet);
  const std::wstring& path = InputPath();
  const std::string narrow(path.begin(), path.end());
  std::FILE* f = std::fopen(narrow.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  DV_LoadData(path.c_str(), 1);
  double r[4];
  DV_GetRange(r[0], r[1], r[2], r[3]);
  const int count = DV_GetTisoSurfaceCount();
  for (int s = -1; s <= count && s < 8; ++s) {
    DV_GetTisoSurfaceName(s);
    const int points = DV_GetCPCount(s);
    for (int i = -1; i <= points && i < 64; ++i) {
      double x, y, z;
      int flag = 0;
      DV_GetCPXYZ(x, y, z, flag, s, i);
      // Positions from the file: on a vertex of the surface when the control points sit on it.
      DV_GetTisoSurfaceHeight(s, x, y);
    }
    for (double p : {0.0, 0.5, 1.0, 2.0, -1.0, 1e6}) DV_GetTisoSurfaceHeight(s, p, p / 2);
    const int images = DV_GetImagePositionCount_Old(s);
    for (int i = -1; i <= images && i < 64; ++i) {
      double ix = 0, iy = 0, wx = 0, wy = 0;
      DV_GetImagePosition_Old(ix, iy, wx, wy, s, i);
    }
  }
  DV_Release();
  return 0;
}
