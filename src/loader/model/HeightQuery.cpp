#include "model/HeightQuery.h"

#include <algorithm>

namespace dvl {

void BuildHeightIndex(model::SurfaceCase& target, const model::SurfaceMesh& mesh) {
  target.queryIndex.reset();
  target.queryPool.Reset();
  auto pool = KLib::MakeShared<GeoLib::PointPool2_3>();
  auto index = std::make_unique<GeoLib::PointerTriangleMap>(50);
  index->Reserve(mesh.triangles.size());
  pool->Reserve(mesh.triangles.size() / 2 + 16);  // a mesh has about half as many corners as triangles
  for (const model::Triangle3& t : mesh.triangles) {
    GeoLib::PooledPoint* a = pool->FindOrAdd(t.a);
    GeoLib::PooledPoint* b = pool->FindOrAdd(t.b);
    GeoLib::PooledPoint* c = pool->FindOrAdd(t.c);
    index->InsertTriangle(KLib::MakeShared<GeoLib::CPointerTriangle_3T>(a, b, c));
  }
  index->LayOut();
  target.queryPool = std::move(pool);
  target.queryIndex = std::move(index);
}

double HeightAt(const GeoLib::PointerTriangleMap& index, double x, double y) {
  const GeoLib::PointerTriangleMap::Hit hit = index.Locate({x, y});
  if (!hit.triangle) return kNoValue;
  // Barycentric weights: each orientation is twice the area of the sub-triangle opposite one corner.
  const double s = hit.wb + (hit.wa + hit.wc);
  if (s == 0.0) return kNoValue;
  return (hit.wc / s) * hit.c.z + ((hit.wb / s) * hit.b.z + (hit.wa / s) * hit.a.z);
}

}  // namespace dvl
