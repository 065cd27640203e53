// A host program of DvLoader: it loads the library at run time, as a plug-in host does, and calls each of its ten
// functions. Usage: dvloader_host_example LIBRARY MODEL
//
// The header gives the signatures; the names to look up are the library's (C++) symbol names. The host also
// takes over the library's messages by defining DvLoaderMessageSink (the program is linked with its symbols
// exported).
#include <dlfcn.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "DvLoader.h"

extern "C" __attribute__((visibility("default"))) void DvLoaderMessageSink(const wchar_t* text) {
  std::printf("message: %ls\n", text);
}

namespace {

template <class Function>
Function Find(void* library, const char* symbol) {
  void* address = ::dlsym(library, symbol);
  if (!address) {
    std::fprintf(stderr, "host: %s is missing\n", symbol);
    std::exit(1);
  }
  return reinterpret_cast<Function>(address);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dvloader_host_example LIBRARY MODEL\n");
    return 2;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "host: %s\n", ::dlerror());
    return 1;
  }
  const auto loadData = Find<decltype(&DV_LoadData)>(library, "_Z11DV_LoadDataPKwi");
  const auto release = Find<decltype(&DV_Release)>(library, "_Z10DV_Releasev");
  const auto getRange = Find<decltype(&DV_GetRange)>(library, "_Z11DV_GetRangeRdS_S_S_");
  const auto surfaceCount = Find<decltype(&DV_GetTisoSurfaceCount)>(library, "_Z22DV_GetTisoSurfaceCountv");
  const auto surfaceName = Find<decltype(&DV_GetTisoSurfaceName)>(library, "_Z21DV_GetTisoSurfaceNamei");
  const auto surfaceHeight = Find<decltype(&DV_GetTisoSurfaceHeight)>(library, "_Z23DV_GetTisoSurfaceHeightidd");
  const auto cpCount = Find<decltype(&DV_GetCPCount)>(library, "_Z13DV_GetCPCounti");
  const auto cpXYZ = Find<decltype(&DV_GetCPXYZ)>(library, "_Z11DV_GetCPXYZRdS_S_Riii");
  const auto imageCount =
      Find<decltype(&DV_GetImagePositionCount_Old)>(library, "_Z28DV_GetImagePositionCount_Oldi");
  const auto imagePosition =
      Find<decltype(&DV_GetImagePosition_Old)>(library, "_Z23DV_GetImagePosition_OldRdS_S_S_ii");

  // A model path is a wide string: UTF-32 here, UTF-16 on Windows.
  std::wstring path;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(argv[2]); *p; ++p) {
    path += static_cast<wchar_t>(*p);  // the test passes an ASCII path
  }
  if (loadData(path.c_str(), 1) != 1) {
    std::printf("load failed\n");
    return 1;
  }
  double r0 = 0, r1 = 0, r2 = 0, r3 = 0;
  getRange(r0, r1, r2, r3);
  std::printf("range %g %g %g %g\n", r0, r1, r2, r3);
  for (int s = 0; s < surfaceCount(); ++s) {
    std::printf("surface %d %ls height(2,3)=%.17g\n", s, surfaceName(s), surfaceHeight(s, 2, 3));
    for (int i = 0; i < cpCount(s); ++i) {
      double x, y, z;
      int flag = 0;
      cpXYZ(x, y, z, flag, s, i);
      std::printf("  control point %g %g %g %d\n", x, y, z, flag);
    }
    for (int i = 0; i < imageCount(s); ++i) {
      double ix = 0, iy = 0, wx = 0, wy = 0;
      imagePosition(ix, iy, wx, wy, s, i);
      std::printf("  image position %g %g -> %g %g\n", ix, iy, wx, wy);
    }
  }
  release();
  std::printf("after release: %d surfaces, height %.17g\n", surfaceCount(), surfaceHeight(0, 2, 3));
  // A version the library does not read: its message comes to DvLoaderMessageSink above.
  loadData((path + L".too-new").c_str(), 1);
  release();
  ::dlclose(library);
  return 0;
}
