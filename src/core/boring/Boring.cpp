/*
 * Derives figures from a borehole's penetration tests and layers: N at a depth, mean N per layer,
 * and column intervals split where the N range changes. Interpolate finds the valid tests around a
 * depth, AverageN uses these neighbours as the limits of a trapezoid sum, and ComputeLayerAverageN
 * applies that down the layers. The column builder works on its own from blow counts and asks
 * ISoilRanges for the ranges. Tests and layers must be in depth order. Store and Load carry just
 * the header fields, so the derived values have to be computed again once the log is present.
 */
#include "boring/Boring.h"

#include "archive/Archive.h"

namespace {

// The valid penetration tests (depth and N value both given), in list order.
std::vector<const tagBORING*> ValidTests(const std::vector<tagBORING>& tests) {
  // The pointers lead into the caller's vector and are valid only while that vector is unchanged.
  std::vector<const tagBORING*> valid;
  for (const auto& t : tests) {
    if (!ff::IsMissing(t.depth) && !ff::IsMissing(t.nValue)) valid.push_back(&t);
  }
  return valid;
}

// The tests bracketing a depth: `upper` is the shallower neighbour, `lower` the deeper one (indices into the valid
// list, -1 for none). A test within the tolerance of the depth is both.
struct Neighbours {
  int upper = -1;
  int lower = -1;
};

// Returns N at depth x and reports the tests used in nb. Above the first or below the last test
// the nearest N holds, and one side of nb stays -1. Between tests it is linear: with N 10 at 1 m
// and N 20 at 2 m, x = 1.25 gives 10 + 0.25 * 10 / 1 = 12.5.
double Interpolate(const std::vector<const tagBORING*>& valid, double x, Neighbours& nb) {
  nb = {};
  if (valid.empty()) return ff::kMissing;
  const int last = static_cast<int>(valid.size()) - 1;
  if (x < valid.front()->depth - ff::kEps) {
    nb.lower = 0;
  } else if (x > valid.back()->depth + ff::kEps) {
    nb.upper = last;
  } else {
    for (int i = 0; i <= last; ++i) {
      const double d = valid[static_cast<std::size_t>(i)]->depth;
      // upper moves down with each test not deeper than x, while lower takes the first one not
      // shallower. Of several tests at depth x the first becomes both, so the division below never
      // sees two equal depths.
      if (d <= x + ff::kEps) nb.upper = i;
      if (nb.lower < 0 && d >= x - ff::kEps) nb.lower = i;
      if (nb.upper >= 0 && nb.lower >= 0) break;
    }
  }
  if (nb.upper >= 0 && nb.lower >= 0 && nb.upper != nb.lower) {
    const tagBORING& up = *valid[static_cast<std::size_t>(nb.upper)];
    const tagBORING& low = *valid[static_cast<std::size_t>(nb.lower)];
    return up.nValue + (x - up.depth) * (low.nValue - up.nValue) / (low.depth - up.depth);
  }
  if (nb.upper >= 0) return valid[static_cast<std::size_t>(nb.upper)]->nValue;
  return valid[static_cast<std::size_t>(nb.lower)]->nValue;
}

}  // namespace

// Resets the fields of this class only; called on a CBoring, it leaves the coordinates, marker
// fields and drawSoils as they were.
void CBoringXmlFile::Clear() {
  serialNo = -1;
  name.clear();
  latLon.Clear();
  fileLatLon.Clear();
  datum = geo::Datum::Unknown;
  surveyStart.Clear();
  surveyEnd.Clear();
  surveyStartText.clear();
  surveyEndText.clear();
  collarElevation = ff::kMissing;
  totalLength = ff::kMissing;
  surveyName.clear();
  waterReadings.clear();
  waterLevel = ff::kMissing;
  waterLevelUsed = ff::kMissing;
  nValues.clear();
  layers.clear();
  xmlPath.clear();
  dtdVersion = 0;
}

void CBoringXmlFile::Assign(const CBoringXmlFile& from) {
  // The qualified operator copies just this class's fields, even when the object is a CBoring.
  if (this != &from) CBoringXmlFile::operator=(from);
}

bool CBoringXmlFile::Equals(const CBoringXmlFile& o) const {
  return serialNo == o.serialNo && name == o.name && latLon.Equals(o.latLon) && fileLatLon.Equals(o.fileLatLon) &&
         datum == o.datum && surveyStart.Equals(o.surveyStart) &&
         surveyEnd.Equals(o.surveyEnd) && surveyStartText == o.surveyStartText && surveyEndText == o.surveyEndText &&
         collarElevation == o.collarElevation && totalLength == o.totalLength &&
         surveyName == o.surveyName && waterLevel == o.waterLevel && waterLevelUsed == o.waterLevelUsed &&
         waterReadings == o.waterReadings &&
         nValues == o.nValues && layers == o.layers && xmlPath == o.xmlPath && dtdVersion == o.dtdVersion;
}

// The reference is good only until the next test is added, since the vector may move its elements.
tagBORING& CBoringXmlFile::AddNValue() { return nValues.emplace_back(); }

tagSOIL& CBoringXmlFile::AddLayer() { return layers.emplace_back(); }

tagSOIL* CBoringXmlFile::FindLayerByBottom(double depth) {
  for (auto& layer : layers) {
    if (layer.bottomDepth == depth) return &layer;
  }
  return nullptr;
}

double CBoringXmlFile::InterpolateN(double depth) const {
  Neighbours nb;
  return Interpolate(ValidTests(nValues), depth, nb);
}

// Integrates the N profile from a to b and divides by b - a. With N 10, 20 and 40 at 1, 2 and 3 m,
// a = 1.5 and b = 3: Na is 15, the piece down to 2 m gives 8.75, the one from 2 to 3 m gives 30,
// and 38.75 / 1.5 rounds to 25.8.
double CBoringXmlFile::AverageN(double a, double b) const {
  const auto valid = ValidTests(nValues);
  Neighbours na, nb;
  const double Na = Interpolate(valid, a, na);
  const double Nb = Interpolate(valid, b, nb);
  // Neither neighbour exists only when there is no valid test at all.
  if (na.upper < 0 && na.lower < 0) return ff::kMissing;
  if (na.lower < 0) return Na;  // a lies below every test
  if (nb.upper < 0) return Nb;  // b lies above every test
  // A zero thickness would divide by zero at the end.
  if (a == b) return Na;
  // Both depths lie in the same gap or at the same test, where the profile is straight, so the
  // mean of the two ends is exact.
  if (na.upper == nb.upper && na.lower == nb.lower) return ff::RoundStep((Na + Nb) / 2.0, 0.1);

  // Trapezoids of the piecewise-linear profile: a down to its lower neighbour L, the tests from L to b's upper
  // neighbour U, and U down to b. Outside the tests the profile is constant.
  const tagBORING& L = *valid[static_cast<std::size_t>(na.lower)];
  const tagBORING& U = *valid[static_cast<std::size_t>(nb.upper)];
  // With a above the first test, this piece is a rectangle of constant N instead of a trapezoid.
  double sum = na.upper < 0 ? (L.depth - a) * Na : (L.nValue + Na) * (L.depth - a) / 2.0;
  sum += nb.lower < 0 ? (b - U.depth) * Nb : (Nb + U.nValue) * (b - U.depth) / 2.0;
  // When L and U are the same test the loop does not run and the two end pieces make up the whole
  // sum.
  for (int i = na.lower + 1; i <= nb.upper; ++i) {
    const tagBORING& prev = *valid[static_cast<std::size_t>(i - 1)];
    const tagBORING& cur = *valid[static_cast<std::size_t>(i)];
    sum += (prev.nValue + cur.nValue) * (cur.depth - prev.depth) / 2.0;
  }
  return ff::RoundStep(sum / (b - a), 0.1);
}

void CBoringXmlFile::ComputeLayerAverageN() {
  double top = 0;
  for (auto& layer : layers) {
    layer.averageN = ff::kMissing;
    if (!ff::IsMissing(layer.bottomDepth)) {
      layer.averageN = AverageN(top, layer.bottomDepth);
      // A layer without a bottom does not move top, so the next one is averaged over both. With
      // bottoms 2, missing and 5, the third layer's mean runs from 2 to 5 m.
      top = layer.bottomDepth;
    }
  }
}

void CBoring::Assign(const CBoring& from) {
  if (this != &from) CBoring::operator=(from);
}

// Not virtual: a call through a CBoringXmlFile reference compares the base fields alone. Numbers
// are compared without tolerance.
bool CBoring::Equals(const CBoring& o) const {
  return east == o.east && north == o.north && markerKind == o.markerKind && markerFlag == o.markerFlag &&
         sectionDistance == o.sectionDistance && sourceKind == o.sourceKind && drawSoils == o.drawSoils &&
         CBoringXmlFile::Equals(o);
}

double CBoring::RoundedEast() const { return ff::RoundStep(east, 0.001); }
double CBoring::RoundedNorth() const { return ff::RoundStep(north, 0.001); }

void CBoring::BuildDrawSoils(const ISoilRanges& soils) {
  // A layer without a bottom or a test without a depth has no place in the column.
  std::vector<tagSOIL> placed;
  for (const auto& layer : layers) {
    if (!ff::IsMissing(layer.bottomDepth)) placed.push_back(layer);
  }
  std::vector<tagBORING> tests;
  for (const auto& t : nValues) {
    if (!ff::IsMissing(t.depth)) tests.push_back(t);
  }
  drawSoils = BuildColumnIntervals(placed, tests, soils);
}

// Starts with one interval per layer and inserts splits in front of a layer's own interval. For a
// layer down to 3 m with tests at 1 and 2 m in ranges 0 and 1, the result is a split at 1.5 m with
// range 0, then the layer bottom at 3 m with range 1.
std::vector<tagDRAWSOIL> BuildColumnIntervals(const std::vector<tagSOIL>& layers, const std::vector<tagBORING>& tests,
                                              const ISoilRanges& soils) {
  std::vector<tagDRAWSOIL> intervals;
  for (const auto& layer : layers) intervals.push_back({layer.soilName, layer.bottomDepth, true, -1, layer.soilSymbol});

  double top = 0;
  std::size_t cursor = 0;  // into tests; not reset between intervals
  double previousDepth = ff::kMissing;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    const double bottom = intervals[i].depth;
    // Copies, because the insert below may move the elements and would leave references dangling.
    const std::string soilName = intervals[i].soilName;
    const std::string symbol = intervals[i].soilSymbol;
    // With a single range the tests cannot change the colour. A count of 0 does not stop here; the
    // index is then left to NRangeIndex.
    if (soils.NRangeCount(soilName, symbol) == 1) {
      intervals[i].nRangeIndex = 0;
      top = bottom;
      continue;
    }
    for (std::size_t j = cursor; j < tests.size(); ++j) {
      const tagBORING& test = tests[j];
      if (test.depth > bottom + ff::kEps) break;
      cursor = j;
      // The cursor may still point at a test of the layer above, which is skipped here. A test on
      // the boundary itself belongs to the upper layer and is not used twice.
      if (test.depth < top + ff::kEps) continue;
      const int index = soils.NRangeIndex(soilName, symbol, test.blowCount);
      // While no range is known, a test just sets it without a split, so previousDepth always
      // comes from this layer when a split is made.
      if (intervals[i].nRangeIndex == -1) {
        intervals[i].nRangeIndex = index;
      } else if (intervals[i].nRangeIndex != index) {
        // The colour changes inside the layer: split halfway between the two tests.
        const tagDRAWSOIL split{soilName, (previousDepth + test.depth) / 2.0, false, intervals[i].nRangeIndex, symbol};
        intervals.insert(intervals.begin() + static_cast<std::ptrdiff_t>(i), split);
        // The insert pushed the layer's own interval one place down; follow it, so that it keeps
        // the true bottom and takes the new range.
        ++i;
        intervals[i].nRangeIndex = index;
      }
      previousDepth = test.depth;
    }
    top = bottom;
  }
  return intervals;
}

namespace {
// The comparison is strict: version 20241022 itself, like a small number such as 4, has no marker
// fields.
constexpr std::int32_t kMarkerFieldsAfter = 20241022;
}

// The order and widths must match Load item by item; the flag takes an int32 here, not a byte.
void CBoring::Store(ar::Archive& archive, std::int32_t version) const {
  archive.WriteDouble(east);
  archive.WriteDouble(north);
  if (version > kMarkerFieldsAfter) {
    archive.WriteInt32(markerKind);
    archive.WriteInt32(markerFlag ? 1 : 0);
    archive.WriteInt32(sourceKind);
  }
  archive.WriteString(name);
  latLon.Store(archive);
  archive.WriteDouble(collarElevation);
  archive.WriteDouble(totalLength);
  archive.WriteString(xmlPath);
}

// Overwrites the header fields only. Tests, layers and dates already in the record stay, so begin
// with a fresh or cleared one.
void CBoring::Load(ar::Archive& archive, std::int32_t version) {
  east = archive.ReadDouble();
  north = archive.ReadDouble();
  if (version > kMarkerFieldsAfter) {
    markerKind = archive.ReadInt32();
    markerFlag = archive.ReadInt32() != 0;
    sourceKind = archive.ReadInt32();
  } else {
    // The same values as the member defaults, set here so that a reused record does not keep its
    // old ones.
    markerKind = 0;
    markerFlag = true;
    sourceKind = 0;
  }
  name = archive.ReadString();
  latLon.Load(archive);
  collarElevation = archive.ReadDouble();
  totalLength = archive.ReadDouble();
  xmlPath = archive.ReadString();
}
