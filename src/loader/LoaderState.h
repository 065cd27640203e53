// The process-wide state behind the ten exported functions: the loaded model, the surface the height index was
// last built for, the compression flag of the reader and the name buffer. Single-threaded by contract.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/Model.h"
#include "reader/ModelReader.h"

namespace dvl {

struct LoaderState {
  std::unique_ptr<model::LoadedModel> model;
  std::int32_t lastBuiltSurface = 0;  ///< surface of the last height-index build
  bool compressed = false;            ///< the reader's compression flag
  std::unique_ptr<wchar_t[]> nameBuffer;
  std::uint64_t indexBuilds = 0;  ///< height-index builds so far (a diagnostic for the tests)
};

LoaderState& State();

/// DV_LoadData with its cause: opens the file, replaces the model and reads it; shows the version messages when
/// showMessages is set.
LoadResult LoadModel(const wchar_t* path, bool showMessages);

/// The surface of the current case, or nullptr without a model or for an index out of range.
model::StratumSurface* Surface(int surfaceIndex);

/// The height query of DV_GetTisoSurfaceHeight, building the index when the surface changes.
double SurfaceHeight(int surfaceIndex, double x, double y);

/// UTF-16 text as a zero-terminated wide string of the platform (UTF-32 outside Windows; a lone surrogate becomes
/// U+FFFD).
std::unique_ptr<wchar_t[]> ToWide(const std::u16string& text);

}  // namespace dvl
