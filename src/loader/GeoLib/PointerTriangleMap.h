// GeoLib PointerTriangleMap: a uniform plan grid over triangles, to find the triangle that contains a position.
//
// Triangles are inserted with their plan bounding boxes and listed in every cell the box touches. Until the map is
// laid out its grid box is unknown and everything goes into cell 0; LayOut then sizes the grid from the triangle
// count (at least d × d cells, about max(k, 1) triangles per cell with k = ⌊2·log10(n + 1)⌋), sets the box from
// the triangles' bounds and lists every triangle again, dropping triangles whose plan corners repeat an earlier
// one. Locate tests the triangles of the position's cell and of three neighbours, in list order, and takes the
// first that contains the position; edges and corners belong to a triangle, for either winding.
//
// A cell lists triangle numbers; the plan corners of every triangle are kept in one flat array beside the
// triangles so that a query reads one cache line per candidate.
#pragma once

#include <cstdint>
#include <vector>

#include "GeoLib/Point.h"
#include "GeoLib/PointerTriangle.h"
#include "KLib/SmartPointer.h"

namespace GeoLib {

/// The common interface of triangle indexes.
class PointerTriangleBase {
 public:
  virtual ~PointerTriangleBase() = default;
  /// Adds a triangle; it is listed by its plan bounding box.
  virtual void InsertTriangle(KLib::SmartPointer<CPointerTriangle_3T> triangle) = 0;
  /// Sizes the grid to the triangles inserted (see the class comment).
  virtual void LayOut() = 0;
};

class PointerTriangleMap : public PointerTriangleBase {
 public:
  /// A located triangle with the three orientations of the position against its edges ab, bc and ca.
  struct Hit {
    const CPointerTriangle_3T* triangle = nullptr;
    double wc = 0;  ///< orient2d(a, b, P)
    double wa = 0;  ///< orient2d(b, c, P)
    double wb = 0;  ///< orient2d(c, a, P)
  };

  explicit PointerTriangleMap(std::int32_t cellsPerAxis);

  void InsertTriangle(KLib::SmartPointer<CPointerTriangle_3T> triangle) override;
  void LayOut() override;

  /// The first triangle (in the visiting order of the class comment) that contains p; an empty hit when none.
  Hit Locate(const Point_2T& p) const;

  std::int32_t CellsPerAxis() const { return d_; }
  std::uint64_t TriangleCount() const { return triangleCount_; }
  std::uint64_t OutsideCount() const { return outsideCount_; }
  bool LaidOut() const { return !unlaidOut_; }
  const Box2& Bounds() const { return bounds_; }
  /// The triangles listed in one cell, as insertion numbers, in list order.
  const std::vector<std::uint32_t>& Cell(std::size_t index) const { return cells_[index]; }

 private:
  struct PlanTriangle {
    Point_2T a, b, c;
  };

  static Box2 BoxOf(const PlanTriangle& t);
  std::int32_t Column(double coordinate, double origin, double extent, bool count);
  std::int32_t Cell1(double coordinate, double origin, double extent) const;
  void List(std::uint32_t index, bool count);
  static bool Contains(const PlanTriangle& t, const Point_2T& p, Hit& hit);

  std::int32_t d_;
  Point_2T origin_{0, 0};
  Point_2T extent_{1, 1};
  Box2 bounds_;
  std::uint64_t triangleCount_ = 0;
  std::uint64_t outsideCount_ = 0;
  bool unlaidOut_ = true;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<KLib::SmartPointer<CPointerTriangle_3T>> triangles_;
  std::vector<PlanTriangle> plan_;
};

}  // namespace GeoLib
