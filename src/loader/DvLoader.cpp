// The ten exported functions: argument checks and the exception barrier over the loader's state. Nothing thrown
// inside the library leaves it; a query that fails answers like a query without a model.
#include "DvLoader.h"

#include "LoaderState.h"
#include "model/HeightQuery.h"

using dvl::State;

DV_API int DV_CALL DV_LoadData(const wchar_t* path, int showMessages) noexcept {
  try {
    return dvl::LoadModel(path, showMessages != 0).code == dvl::LoadCode::Ok ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

DV_API void DV_CALL DV_Release() noexcept { State().model.reset(); }

DV_API void DV_CALL DV_GetRange(double& range0, double& range1, double& range2, double& range3) noexcept {
  const auto& model = State().model;
  if (!model) return;
  range0 = model->range[0];
  range1 = model->range[1];
  range2 = model->range[2];
  range3 = model->range[3];
}

DV_API int DV_CALL DV_GetTisoSurfaceCount() noexcept {
  const auto& model = State().model;
  return model ? static_cast<int>(model->CurrentCase().surfaces.size()) : 0;
}

DV_API const wchar_t* DV_CALL DV_GetTisoSurfaceName(int surfaceIndex) noexcept {
  static const wchar_t kEmpty[1] = {L'\0'};
  auto& state = State();
  if (!state.model) return kEmpty;
  state.nameBuffer.reset();
  const dvl::model::StratumSurface* surface = dvl::Surface(surfaceIndex);
  if (!surface) return kEmpty;
  try {
    state.nameBuffer = dvl::ToWide(surface->name);
  } catch (...) {
    return kEmpty;
  }
  return state.nameBuffer.get();
}

DV_API double DV_CALL DV_GetTisoSurfaceHeight(int surfaceIndex, double x, double y) noexcept {
  try {
    return dvl::SurfaceHeight(surfaceIndex, x, y);
  } catch (...) {
    // Out of memory while building the index: no index, no answer.
    if (State().model) State().model->CurrentCase().queryIndex.reset();
    return dvl::kNoValue;
  }
}

DV_API int DV_CALL DV_GetCPCount(int surfaceIndex) noexcept {
  const dvl::model::StratumSurface* surface = dvl::Surface(surfaceIndex);
  return surface ? static_cast<int>(surface->positionPoints->points.size()) : 0;
}

DV_API void DV_CALL DV_GetCPXYZ(double& x, double& y, double& z, int& flag, int surfaceIndex,
                                int pointIndex) noexcept {
  x = y = z = dvl::kNoValue;
  const dvl::model::StratumSurface* surface = dvl::Surface(surfaceIndex);
  if (!surface || pointIndex < 0) return;
  const auto& points = surface->positionPoints->points;
  if (static_cast<std::size_t>(pointIndex) >= points.size()) return;
  const dvl::model::ControlPointBase& point = *points[static_cast<std::size_t>(pointIndex)];
  x = point.position.x;
  y = point.position.y;
  z = point.position.z;
  // A slope point in the first list has no flag byte: it reports 0.
  flag = point.kind == dvl::model::ControlPointBase::kPosition
             ? static_cast<signed char>(static_cast<const dvl::model::PositionPoint&>(point).flag)
             : 0;
}

DV_API int DV_CALL DV_GetImagePositionCount_Old(int surfaceIndex) noexcept {
  const dvl::model::StratumSurface* surface = dvl::Surface(surfaceIndex);
  if (!surface || !surface->imageFixer) return 0;
  return static_cast<int>(surface->imageFixer->imagePoints.size());
}

DV_API void DV_CALL DV_GetImagePosition_Old(double& imageX, double& imageY, double& worldX, double& worldY,
                                            int surfaceIndex, int positionIndex) noexcept {
  const dvl::model::StratumSurface* surface = dvl::Surface(surfaceIndex);
  if (!surface || !surface->imageFixer || positionIndex < 0) return;
  const auto& fixer = *surface->imageFixer;
  const auto i = static_cast<std::size_t>(positionIndex);
  // The second list is read at the same index; a shorter second list leaves the outputs unchanged.
  if (i >= fixer.imagePoints.size() || i >= fixer.referencePoints.size()) return;
  imageX = fixer.imagePoints[i].x;
  imageY = fixer.imagePoints[i].y;
  worldX = fixer.referencePoints[i].x;
  worldY = fixer.referencePoints[i].y;
}
