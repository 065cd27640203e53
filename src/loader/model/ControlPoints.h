// Control points of a stratum surface and the image fixer: the points the model builder's user placed to steer a
// surface, and the pairs of scanned-image and plan points of a surface fitted to an image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GeoLib/Point.h"
#include "KLib/SmartPointer.h"

namespace dvl {
class ByteReader;
}

namespace dvl::model {

using GeoLib::Point_3T;

/// A control point: its kind (0 position point, 1 slope point) and position.
class ControlPointBase : public KLib::SmartPointerBase {
 public:
  enum Kind : std::uint8_t { kPosition = 0, kSlope = 1 };

  explicit ControlPointBase(Kind k) : kind(k) {}
  ControlPointBase(const ControlPointBase&) = default;
  ControlPointBase& operator=(const ControlPointBase&) = default;
  ~ControlPointBase() override = default;

  /// Reads the point's body as stored in a control point list of version listVersion.
  virtual void ReadBody(ByteReader& in, std::int32_t listVersion) = 0;

  Kind kind;
  Point_3T position;
};

/// A point the surface passes through, with two flag bytes.
class PositionPoint : public ControlPointBase {
 public:
  PositionPoint() : ControlPointBase(kPosition) {}
  void ReadBody(ByteReader& in, std::int32_t listVersion) override;

  std::uint8_t flag = 0;
  std::uint8_t flag2 = 0;
};

/// A point with a dip direction given as text (for example "N30E"); the text is parsed into two angles.
class SlopePoint : public ControlPointBase {
 public:
  SlopePoint() : ControlPointBase(kSlope) {}
  void ReadBody(ByteReader& in, std::int32_t listVersion) override;

  /// Sets the text and the two angles parsed from it.
  void SetText(std::u16string t);

  std::u16string text;
  double strike = 0;  ///< bearing of the direction, degrees clockwise from north
  double dip = 0;     ///< inclination, degrees (0 when the text has none)
};

/// Builds the text of an old slope point from its two stored orientation values (bearing and dip, degrees).
std::u16string SlopeTextFromAngles(double strike, double dip);

/// An ordered list of control point handles; either kind may appear in either list.
template <class Point>
class ControlPointList_T : public KLib::SmartPointerBase {
 public:
  std::vector<KLib::SmartPointer<ControlPointBase>> points;
};

class ControlSegment : public KLib::SmartPointerBase {
 public:
  Point_3T start;
  Point_3T end;
};

class ControlSegmentList : public KLib::SmartPointerBase {
 public:
  std::vector<KLib::SmartPointer<ControlSegment>> segments;
};

}  // namespace dvl::model

namespace Caribration {

/// Image points on a scanned image and the matching reference points in the model's plan, with the fitted
/// transformation (kept, not exposed).
class ScanerImage3DFixer : public KLib::SmartPointerBase {
 public:
  std::vector<GeoLib::Point_3T> imagePoints;
  std::vector<GeoLib::Point_3T> referencePoints;
  GeoLib::Point_3T point1;
  GeoLib::Point_3T point2;
  double value1 = 0;
  double value2 = 0;
  double parameters[4] = {0, 0, 0, 0};
};

}  // namespace Caribration
