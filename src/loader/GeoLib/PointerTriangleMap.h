// GeoLib PointerTriangleMap: a uniform plan grid over triangles, to find the triangle that contains a position.
//
// Triangles are inserted with their plan bounding boxes and listed in every cell the box touches. Until the map is
// laid out its grid box is unknown and everything goes into cell 0; LayOut then sizes the grid from the triangle
// count (at least d × d cells, about max(k, 1) triangles per cell with k = ⌊2·log10(n + 1)⌋), sets the box from
// the triangles' bounds and lists every triangle again, dropping triangles whose plan corners repeat an earlier
// one. Locate tests the triangles of the position's cell and of three neighbours, in list order, and takes the
// first that contains the position; edges and corners belong to a triangle, for either winding.
//
// A cell lists triangle numbers. LayOut packs the cell lists into one array in cell order, each entry with the
// triangle's plan box in single precision (rounded outward), and the corners of every triangle are kept in one flat
// array: a query reads a few consecutive cache lines and the corners of the one or two triangles whose box holds the
// position.
#pragma once

#include <cstdint>
#include <vector>

#include "GeoLib/Point.h"
#include "GeoLib/PointerTriangle.h"
#include "KLib/SmartPointer.h"
#include "LargeAllocator.h"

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
  /// A located triangle, its corners, and the three orientations of the position against its edges ab, bc, ca.
  struct Hit {
    const CPointerTriangle_3T* triangle = nullptr;
    Point_3T a, b, c;
    double wc = 0;  ///< orient2d(a, b, P)
    double wa = 0;  ///< orient2d(b, c, P)
    double wb = 0;  ///< orient2d(c, a, P)
  };

  explicit PointerTriangleMap(std::int32_t cellsPerAxis);

  /// Makes room for n triangles.
  void Reserve(std::size_t n);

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
  std::vector<std::uint32_t> Cell(std::size_t index) const;

 private:
  struct Corners {
    Point_3T a, b, c;
  };
  // One entry of the packed cell lists.
  struct Entry {
    float minX, minY, maxX, maxY;
    std::uint32_t index;
  };

  static Box2 BoxOf(const Corners& t);
  std::int32_t Column(double coordinate, double origin, double extent, bool count);
  std::int32_t Cell1(double coordinate, double origin, double extent) const;
  void List(std::uint32_t index, bool count);
  void Unpack();
  bool Contains(std::uint32_t index, const Point_2T& p, Hit& hit) const;

  std::int32_t d_;
  Point_2T origin_{0, 0};
  Point_2T extent_{1, 1};
  Box2 bounds_;
  std::uint64_t triangleCount_ = 0;
  std::uint64_t outsideCount_ = 0;
  bool unlaidOut_ = true;
  std::vector<std::vector<std::uint32_t>> cells_;  ///< the cell lists while not packed
  dvl::LargeVector<KLib::SmartPointer<CPointerTriangle_3T>> triangles_;
  dvl::LargeVector<Corners> corners_;  ///< of every triangle, copied from its pooled vertices
  // The packed cell lists, which LayOut makes: the entries of cell i are entries_[start_[i]] … entries_[start_[i + 1]
  // − 1]. A triangle inserted after LayOut unpacks them into cells_ again.
  bool packed_ = false;
  dvl::LargeVector<std::uint32_t> start_;
  dvl::LargeVector<Entry> entries_;
};

}  // namespace GeoLib
