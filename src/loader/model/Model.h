// The loaded model: what the loader keeps of a model file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GeoLib/Point.h"
#include "GeoLib/PointPool2_3.h"
#include "GeoLib/PointerTriangleMap.h"
#include "KLib/SmartPointer.h"
#include "LargeAllocator.h"
#include "model/ControlPoints.h"

namespace dvl::model {

struct Triangle3 {
  Point_3T a, b, c;
};
static_assert(sizeof(Triangle3) == 72, "a triangle is nine packed doubles, as in the file");

struct SurfaceMesh {
  dvl::LargeVector<Triangle3> triangles;
  Point_3T pointA;
  Point_3T pointB;
  std::int32_t flag = 0;
};

struct StratumSurface {
  /// The three point containers exist, empty, for every surface, whatever its record holds.
  StratumSurface()
      : positionPoints(KLib::MakeShared<ControlPointList_T<PositionPoint>>()),
        slopePoints(KLib::MakeShared<ControlPointList_T<SlopePoint>>()),
        segments(KLib::MakeShared<ControlSegmentList>()) {}

  std::array<SurfaceMesh, 4> meshes;  ///< the height query uses the first
  std::u16string name;
  KLib::SmartPointer<ControlPointList_T<PositionPoint>> positionPoints;
  KLib::SmartPointer<ControlPointList_T<SlopePoint>> slopePoints;
  KLib::SmartPointer<ControlSegmentList> segments;
  KLib::SmartPointer<Caribration::ScanerImage3DFixer> imageFixer;  ///< empty when the record predates it
};

struct SurfaceCase {
  std::vector<StratumSurface> surfaces;
  KLib::SmartPointer<GeoLib::PointPool2_3> queryPool;       ///< vertex pool of the height-query index
  std::unique_ptr<GeoLib::PointerTriangleMap> queryIndex;  ///< triangle index of the height-query index
};

struct LoadedModel {
  /// Area record fields 1, 2, 4, 3, 5, 6; zeros when the file has no area section.
  std::array<double, 6> range{};
  std::array<SurfaceCase, 2> cases;
  SurfaceCase& CurrentCase() { return cases[0]; }
};

}  // namespace dvl::model
