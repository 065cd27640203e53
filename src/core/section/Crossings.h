// Where sections cross each other in plan, how their boundary lines compare there, and boundary line drafts from
// the borings' logs.
//
// A section's plan line runs through its borings in order; a distance along the section is measured along that
// line from its first boring, as the section graph and the export measure it. Two sections cross where their plan
// lines meet (a shared boring is such a point). At a crossing each border drawn on both sections has an elevation
// on each (linear between the line's points), and the two should agree or the surface the ground-model builder
// joins from them folds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "section/Cross.h"

namespace dvboring {

/// A section's plan line: its borings' plane positions with their distances along the line.
class SectionPlan {
 public:
  struct Vertex {
    double east = 0, north = 0;  ///< plane rectangular coordinates, m
    double distance = 0;         ///< along the line from the first vertex, m
  };
  std::vector<Vertex> vertices;

  /// From plane positions (east, north) in order.
  static SectionPlan FromPoints(const std::vector<std::pair<double, double>>& eastNorth);
  /// The section's borings that the list holds, at their plane positions.
  static SectionPlan Of(const CCross& cross, const CBoringFile& borings);
  /// The borings of a section read for its graph, with the distances the graph uses.
  static SectionPlan Of(const CCrossBoring& borings);

  double Length() const { return vertices.empty() ? 0.0 : vertices.back().distance; }
  /// The plane position at distance d; false beyond either end.
  bool PositionAt(double d, double& east, double& north) const;
  /// The distance of the place on the line nearest to (east, north); missing without a vertex.
  double NearestDistance(double east, double north) const;
};

/// A line point whose place in plan moves when its section's borings do (another boring folder, other borings):
/// the distance it has, and the distance on the new line nearest to where it was.
struct MovedPoint {
  int section = -1;
  std::int32_t borderId = -1;
  int index = -1;  ///< in the line's points
  double distance = 0;
  double keptDistance = 0;
  double shift = 0;  ///< metres in plan between where the point was and where its distance puts it now
};
/// The points of every section's lines that move by more than `tolerance` metres in plan between the plans
/// `before` and `after` (one per section, in order). Sections without a line in plan after the change (fewer than
/// two places) are left out: their points have nowhere to go.
std::vector<MovedPoint> PointsMovedInPlan(const CCrossAry& crosses, const std::vector<SectionPlan>& before,
                                          const std::vector<SectionPlan>& after, double tolerance = 1e-3);
/// Gives each moved point its kept distance (the place in plan it had); the points keep their order.
void KeepPlanPlaces(CCrossAry& crosses, const std::vector<MovedPoint>& moved);

/// One place where the plan lines of sections A and B meet (A's index is the smaller).
struct SectionCrossing {
  int sectionA = -1, sectionB = -1;
  double east = 0, north = 0;
  double distanceA = 0, distanceB = 0;
};

/// Every crossing of every pair of sections, by section A, section B and distance on A. A touch at an end or a
/// shared boring counts; where lines run along each other, the ends of the shared stretch count.
std::vector<SectionCrossing> FindCrossings(const std::vector<SectionPlan>& plans);
/// The plans of every section of the project, in its order.
std::vector<SectionPlan> PlansOf(const CCrossAry& crosses, const CBoringFile& borings);

/// The line's elevation at distance d, linear between its points (points with a missing value are left out);
/// missing where the line does not reach d.
double LineElevationAt(const CBorderLine& line, double d);

/// The band between two lines of a section over the distances both reach: at every point of either line there (in
/// order of distance, from the later of their starts to the earlier of their ends) the elevation of each line.
/// Empty when they share no stretch of the section.
struct BandPoint {
  double distance, first, second;
};
std::vector<BandPoint> BandBetween(const CBorderLine& first, const CBorderLine& second);

/// A fill of a section: a border with a fill colour and the band between its line and the line of the next border
/// in the list that has a line on the section.
struct SectionFill {
  std::int32_t borderId = -1, nextId = -1;
  std::uint32_t color = 0;  ///< 0x00BBGGRR
  std::vector<BandPoint> band;
};
/// The fills of the section, in the order of the borders (those whose band is empty left out).
std::vector<SectionFill> FillsOf(const CCross& cross, const CBorderMng& borders);

/// One border at one crossing: its elevation on each section.
struct CrossingDifference {
  SectionCrossing crossing;
  std::int32_t borderId = -1;
  double elevationA = 0, elevationB = 0;
  double difference = 0;  ///< elevationA − elevationB
};

/// For every crossing and every border drawn on both sections there, the two elevations, in the order of
/// FindCrossings and then of the project's borders.
std::vector<CrossingDifference> CompareAtCrossings(const CCrossAry& crosses, const std::vector<SectionPlan>& plans);
/// Those whose difference is larger than the tolerance (m).
std::vector<CrossingDifference> OverTolerance(const std::vector<CrossingDifference>& all, double tolerance);

/// The rule of a boundary line draft.
struct DraftRule {
  enum class Kind {
    BottomOfTypes,  ///< the bottom of the lowest layer whose soil type is one of soilTypes
    /// The top of the layer that holds the first test of the first run of tests whose N values all reach nValue,
    /// where the run is `consecutive` tests long or, with metres > 0, spans that many metres from its first test to
    /// its last (a bearing layer: one hard test on a boulder is not one).
    TopOfN,
    TopOfTypes,  ///< the top of the shallowest layer whose soil type is one of soilTypes (the top of rock)
  } kind = Kind::BottomOfTypes;
  std::vector<std::string> soilTypes;
  double nValue = 50;
  int consecutive = 1;
  double metres = 0;
  /// The borings near the section (CCrossBoring::nearby, at their projected distances) give points too, except
  /// where a boring of the section (or a nearby one nearer to the line) lies within 0.01 m along it.
  bool includeNearby = false;
};

/// The soil type of a layer (the classification of the soil tables; empty when it has none).
using SoilTypeOf = std::function<std::string(const tagSOIL& layer)>;

/// The depth the rule finds in one boring (read in full), or missing.
double DraftDepth(const CBoring& boring, const DraftRule& rule, const SoilTypeOf& typeOf);

/// The proposed line of a border on a section: one point per boring where the rule finds a depth (collar elevation
/// minus the depth, at the boring's distance), none where it does not; at a crossing with a section that has a line
/// of the same border there, that section's elevation instead, so that the drafts tie. In order of distance; empty
/// when the rule finds no depth in any of the section's borings.
/// `borings` are the section's borings read for its graph; `plans` every section's plan (PlansOf), with the
/// section's own plan taken from `borings`.
/// `nothingFound`, when given, receives the names of the section's borings where the rule finds no depth (and of
/// the nearby ones it uses, with their offset: "No.5 (+23 m)").
std::vector<CBorderPos> DraftLine(const CCrossAry& crosses, int section, std::int32_t borderId,
                                  const CCrossBoring& borings, std::vector<SectionPlan> plans, const DraftRule& rule,
                                  const SoilTypeOf& typeOf, std::vector<std::string>* nothingFound = nullptr);

}  // namespace dvboring
