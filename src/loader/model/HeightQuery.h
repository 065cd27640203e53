// The height query: the elevation of a surface's first mesh at a plan position.
//
// The first query for a surface builds its index: every triangle's corners are merged into a vertex pool (so
// corners within 0.001 of an earlier one take its coordinates), the pooled triangles go into a triangle map of
// 50 × 50 cells at least, and the map is laid out. Queries for the same surface reuse the index; a query for
// another surface rebuilds it.
#pragma once

#include <cstdint>

#include "model/Model.h"

namespace dvl {

/// The no-value answer of the real-valued queries: the smallest positive normal double.
inline constexpr double kNoValue = 2.2250738585072014e-308;

/// Builds the index of one mesh into the case, replacing the case's index.
void BuildHeightIndex(model::SurfaceCase& target, const model::SurfaceMesh& mesh);

/// The height at (x, y) in an index, or kNoValue when no triangle contains the position or it is degenerate.
double HeightAt(const GeoLib::PointerTriangleMap& index, double x, double y);

}  // namespace dvl
