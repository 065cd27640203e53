// A Windows host of DvLoader.dll, as the programs that use the library are written: it loads the DLL with
// LoadLibraryW, finds the ten functions by their decorated names with GetProcAddress, and runs the jobs of a job file
// (HostJobs.h), writing the answers to standard output.
//   dvloader_wine_host.exe DLL JOBS
// Exit status: 0 done, 2 bad arguments or unreadable job file, 3 the DLL or one of its functions is missing.
//
// The program exports DvLoaderMessageSink, so the library's messages are written to the answers instead of showing a
// box; built with DV_HOST_BOXES it does not, and the library's own message boxes appear (the program then closes
// every box it is shown and writes its text).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "HostJobs.h"

#if !defined(DV_HOST_BOXES)
extern "C" __declspec(dllexport) void DvLoaderMessageSink(const wchar_t* text) { dvhost::MessageLine(text); }
#else
namespace {
// Closes each message box as soon as it is activated, after writing its text.
LRESULT CALLBACK CloseBoxes(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t text[512] = {};
    // The static text of a message box; other windows that are activated have none.
    if (::GetDlgItemTextW(box, 0xFFFF, text, 512) > 0) {
      wchar_t caption[128] = {};
      ::GetWindowTextW(box, caption, 128);
      dvhost::Emit("box %s %s\n", dvhost::Utf16Hex(caption).c_str(), dvhost::Utf16Hex(text).c_str());
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace
#endif

namespace {

template <class Function>
bool Find(HMODULE dll, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
  if (!function) std::printf("missing %s\n", name);
  return function != nullptr;
}

bool FindAll(HMODULE dll, dvhost::Api& api) {
  bool ok = true;
#if defined(_WIN64)
  ok &= Find(dll, "?DV_LoadData@@YAHPEB_WH@Z", api.loadData);
  ok &= Find(dll, "?DV_Release@@YAXXZ", api.release);
  ok &= Find(dll, "?DV_GetRange@@YAXAEAN000@Z", api.getRange);
  ok &= Find(dll, "?DV_GetTisoSurfaceCount@@YAHXZ", api.surfaceCount);
  ok &= Find(dll, "?DV_GetTisoSurfaceName@@YAPEB_WH@Z", api.surfaceName);
  ok &= Find(dll, "?DV_GetTisoSurfaceName@@YAPEA_WH@Z", api.surfaceNameMutable);
  ok &= Find(dll, "?DV_GetTisoSurfaceHeight@@YANHNN@Z", api.surfaceHeight);
  ok &= Find(dll, "?DV_GetCPCount@@YAHH@Z", api.cpCount);
  ok &= Find(dll, "?DV_GetCPXYZ@@YAXAEAN00AEAHHH@Z", api.cpXYZ);
  ok &= Find(dll, "?DV_GetImagePositionCount_Old@@YAHH@Z", api.imageCount);
  ok &= Find(dll, "?DV_GetImagePosition_Old@@YAXAEAN000HH@Z", api.imagePosition);
#else
  ok &= Find(dll, "?DV_LoadData@@YGHPB_WH@Z", api.loadData);
  ok &= Find(dll, "?DV_Release@@YGXXZ", api.release);
  ok &= Find(dll, "?DV_GetRange@@YGXAAN000@Z", api.getRange);
  ok &= Find(dll, "?DV_GetTisoSurfaceCount@@YGHXZ", api.surfaceCount);
  ok &= Find(dll, "?DV_GetTisoSurfaceName@@YGPB_WH@Z", api.surfaceName);
  ok &= Find(dll, "?DV_GetTisoSurfaceName@@YGPA_WH@Z", api.surfaceNameMutable);
  ok &= Find(dll, "?DV_GetTisoSurfaceHeight@@YGNHNN@Z", api.surfaceHeight);
  ok &= Find(dll, "?DV_GetCPCount@@YGHH@Z", api.cpCount);
  ok &= Find(dll, "?DV_GetCPXYZ@@YGXAAN00AAHHH@Z", api.cpXYZ);
  ok &= Find(dll, "?DV_GetImagePositionCount_Old@@YGHH@Z", api.imageCount);
  ok &= Find(dll, "?DV_GetImagePosition_Old@@YGXAAN000HH@Z", api.imagePosition);
#endif
  return ok;
}

bool ReadFile(const wchar_t* path, std::string& text) {
  std::FILE* f = ::_wfopen(path, L"rb");
  if (!f) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dvloader_wine_host DLL JOBS\n");
    return 2;
  }
  std::string jobs;
  if (!ReadFile(argv[2], jobs)) {
    std::fprintf(stderr, "host: cannot read the job file\n");
    return 2;
  }
  const HMODULE dll = ::LoadLibraryW(argv[1]);
  if (!dll) {
    std::printf("missing DLL (error %lu)\n", ::GetLastError());
    return 3;
  }
  dvhost::Api api;
  if (!FindAll(dll, api)) return 3;
#if defined(DV_HOST_BOXES)
  const HHOOK hook = ::SetWindowsHookExW(WH_CBT, CloseBoxes, nullptr, ::GetCurrentThreadId());
#endif
  dvhost::RunJobs(api, jobs);
#if defined(DV_HOST_BOXES)
  if (hook) ::UnhookWindowsHookEx(hook);
#endif
  ::_setmode(::_fileno(stdout), _O_BINARY);  // the answers as they are, without CR before each LF
  std::fwrite(dvhost::Output().data(), 1, dvhost::Output().size(), stdout);
  std::fflush(stdout);
  return 0;
}
