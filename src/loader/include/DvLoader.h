// DvLoader: reads a ground model file of the Dorvane model builder and answers questions about it.
//
// The library keeps one model at a time, process-wide, and is single-threaded: call it from one thread at a time.
// Call DV_LoadData once per model file, then any queries, then DV_Release (or another DV_LoadData).
//
// The ten functions have C++ linkage. No exception leaves them. Wide strings are UTF-16 on Windows and UTF-32
// elsewhere. Reference parameters are outputs.
//
// Linux (libdvloader.so.1): the default calling convention; the symbols are the compiler's names of these
// declarations (for example _Z11DV_LoadDataPKwi), found with dlsym.
//
// Windows (DvLoader.dll, x86 and x64): the standard calling convention (__stdcall: the callee removes the
// arguments; x64 has one convention). A host finds each function with GetProcAddress under the name a Windows
// compiler gives its declaration here, and the DLL exports nothing else:
//   function                       x86                                        x64
//   DV_LoadData                    ?DV_LoadData@@YGHPB_WH@Z                   ?DV_LoadData@@YAHPEB_WH@Z
//   DV_Release                     ?DV_Release@@YGXXZ                         ?DV_Release@@YAXXZ
//   DV_GetRange                    ?DV_GetRange@@YGXAAN000@Z                  ?DV_GetRange@@YAXAEAN000@Z
//   DV_GetTisoSurfaceCount         ?DV_GetTisoSurfaceCount@@YGHXZ             ?DV_GetTisoSurfaceCount@@YAHXZ
//   DV_GetTisoSurfaceName          ?DV_GetTisoSurfaceName@@YGPB_WH@Z          ?DV_GetTisoSurfaceName@@YAPEB_WH@Z
//     (also declared wchar_t*)     ?DV_GetTisoSurfaceName@@YGPA_WH@Z          ?DV_GetTisoSurfaceName@@YAPEA_WH@Z
//   DV_GetTisoSurfaceHeight        ?DV_GetTisoSurfaceHeight@@YGNHNN@Z         ?DV_GetTisoSurfaceHeight@@YANHNN@Z
//   DV_GetCPCount                  ?DV_GetCPCount@@YGHH@Z                     ?DV_GetCPCount@@YAHH@Z
//   DV_GetCPXYZ                    ?DV_GetCPXYZ@@YGXAAN00AAHHH@Z              ?DV_GetCPXYZ@@YAXAEAN00AEAHHH@Z
//   DV_GetImagePositionCount_Old   ?DV_GetImagePositionCount_Old@@YGHH@Z      ?DV_GetImagePositionCount_Old@@YAHH@Z
//   DV_GetImagePosition_Old        ?DV_GetImagePosition_Old@@YGXAAN000HH@Z    ?DV_GetImagePosition_Old@@YAXAEAN000HH@Z
// DV_GetTisoSurfaceName is one function under both names, for hosts that declare its result with or without const.
// DV_LoadData opens the file with a wide path (_wfsopen) and denies other writers while it reads.
// A real-valued query that has no answer returns DBL_MIN (2.2250738585072014e-308), never 0 or NaN.
//
// Messages (a version the library cannot read, an internal error) go to standard error on Linux and to a message
// box (MessageBoxW, with an OK button) on Windows. A host takes them over by defining, in its program and exported from it (link the program with
// -rdynamic on Linux), the function
//     extern "C" void DvLoaderMessageSink(const wchar_t* text);
// The library looks it up each time it has something to say.
#pragma once

#if defined(_WIN32)
#define DV_CALL __stdcall
#if defined(DVLOADER_BUILDING)
#define DV_API  // the DLL's module-definition file exports the functions under their decorated names
#else
#define DV_API __declspec(dllimport)
#endif
#else
#define DV_CALL
#define DV_API __attribute__((visibility("default")))
#endif

/// Reads the model file at path, replacing the loaded model. Returns 1 when the whole file was read, 0 otherwise.
/// A file that cannot be opened leaves the previous model loaded; any other failure leaves a new, possibly partly
/// filled model. With showMessages non-zero a file version out of range is reported as a message.
DV_API int DV_CALL DV_LoadData(const wchar_t* path, int showMessages) noexcept;

/// Forgets the loaded model and everything it owns. Safe without a model.
DV_API void DV_CALL DV_Release() noexcept;

/// The model's plan range (four values of its area record); without a model the outputs are left unchanged.
DV_API void DV_CALL DV_GetRange(double& range0, double& range1, double& range2, double& range3) noexcept;

/// The number of stratum surfaces; 0 without a model.
DV_API int DV_CALL DV_GetTisoSurfaceCount() noexcept;

/// The name of a surface as a zero-terminated string owned by the library, valid until the next call of this
/// function; an empty string for an index out of range or without a model.
DV_API const wchar_t* DV_CALL DV_GetTisoSurfaceName(int surfaceIndex) noexcept;

/// The elevation of a surface at plan position (x, y), interpolated in the triangle that contains the position;
/// DBL_MIN outside the surface, in a degenerate triangle, for an index out of range, or without a model.
/// The search index is built for one surface at a time: group the queries by surface.
DV_API double DV_CALL DV_GetTisoSurfaceHeight(int surfaceIndex, double x, double y) noexcept;

/// The number of control points of a surface; 0 for an index out of range or without a model.
DV_API int DV_CALL DV_GetCPCount(int surfaceIndex) noexcept;

/// Control point pointIndex of a surface. x, y and z are always set, to DBL_MIN when the point does not exist;
/// flag (the point's flag byte, sign-extended) is written only when it exists.
DV_API void DV_CALL DV_GetCPXYZ(double& x, double& y, double& z, int& flag, int surfaceIndex, int pointIndex) noexcept;

/// The number of image positions of a surface; 0 when it has none, for an index out of range or without a model.
DV_API int DV_CALL DV_GetImagePositionCount_Old(int surfaceIndex) noexcept;

/// Image position positionIndex of a surface: the point on the scanned image and the matching plan point.
/// The outputs are left unchanged when the position does not exist.
DV_API void DV_CALL DV_GetImagePosition_Old(double& imageX, double& imageY, double& worldX, double& worldY,
                                            int surfaceIndex, int positionIndex) noexcept;
