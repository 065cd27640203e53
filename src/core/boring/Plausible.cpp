/*
 * Runs a boring's numbers through one Checker and returns the first that fails, or nothing. Once a
 * fault is held, later checks change nothing, so the order of the calls decides which fault is
 * reported. A missing value passes at each step, so an incomplete boring is still accepted.
 */
#include "boring/Plausible.h"

#include <cmath>
#include <initializer_list>

#include "boring/Boring.h"
#include "boring/BoringLog.h"
#include "ff/Missing.h"
#include "ff/Text.h"

namespace plausible {

namespace {

std::string Number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Ten significant digits without trailing zeros: 46.5 prints as "46.5" and 5000 as "5000".
  return ff::Format("%.10g", v);
}

/// Collects the first fault of a series of checks.
class Checker {
 public:
  void Check(const char* what, double v, double min, double max) {
    if (!fault_ && !InRange(v, min, max)) fault_ = Fault{what, v, min, max};
  }
  void Finite(const char* what, double v) {
    // The infinite bounds mark a fault that has no range; UserText tests them to choose its
    // wording, so they must stay non-finite.
    if (!fault_ && !ff::IsMissing(v) && !std::isfinite(v)) fault_ = Fault{what, v, -HUGE_VAL, HUGE_VAL};
  }
  void Position(double latitude, double longitude) {
    Check("緯度", latitude, kLatitudeMin, kLatitudeMax);
    Check("経度", longitude, kLongitudeMin, kLongitudeMax);
  }
  void Depth(const char* what, double v) { Check(what, v, kDepthMin, kDepthMax); }
  std::optional<Fault> Result() const { return fault_; }

 private:
  std::optional<Fault> fault_;
};

}  // namespace

bool InRange(double value, double min, double max) {
  if (ff::IsMissing(value)) return true;
  return std::isfinite(value) && value >= min && value <= max;
}

std::string Fault::UserText() const {
  if (!std::isfinite(min) || !std::isfinite(max)) return what + " " + Number(value) + " は数値として扱えません。";
  return what + " " + Number(value) + " が範囲（" + Number(min) + "～" + Number(max) + "）の外です。";
}

std::string Fault::Describe() const {
  return what + " " + Number(value) + " outside " + Number(min) + ".." + Number(max);
}

std::optional<Fault> CheckRecord(const CBoringXmlFile& b) {
  Checker c;
  // A position that is not a number of degrees at all (beyond what its parts hold) reads as missing: it is
  // checked on the packed value too.
  c.Finite("緯度", b.latLon.latitude);
  c.Finite("経度", b.latLon.longitude);
  c.Position(b.latLon.LatitudeDegrees(), b.latLon.LongitudeDegrees());
  // Position has already let this latitude through, because its degrees read as missing while the
  // packed value does not. Dividing by 10000 gives a number to test and report: a packed 999990000
  // becomes 99999, which lies outside 20 to 46.
  if (!ff::IsMissing(b.latLon.latitude) && ff::IsMissing(b.latLon.LatitudeDegrees())) {
    c.Check("緯度", b.latLon.latitude / 10000.0, kLatitudeMin, kLatitudeMax);
  }
  if (!ff::IsMissing(b.latLon.longitude) && ff::IsMissing(b.latLon.LongitudeDegrees())) {
    c.Check("経度", b.latLon.longitude / 10000.0, kLongitudeMin, kLongitudeMax);
  }
  c.Check("孔口標高", b.collarElevation, kElevationMin, kElevationMax);
  c.Depth("総掘進長", b.totalLength);
  // Unlike the other depths, a water level may be negative, down to -5000.
  c.Check("孔内水位", b.waterLevel, -kDepthMax, kDepthMax);
  for (const auto& t : b.nValues) {
    c.Depth("標準貫入試験の深度", t.depth);
    c.Finite("打撃回数", t.blowCount);
  }
  for (const auto& l : b.layers) c.Depth("層の下端深度", l.bottomDepth);
  return c.Result();
}

std::optional<Fault> CheckLog(const CBoringLog& log) {
  Checker c;
  c.Position(log.latitude, log.longitude);
  c.Check("孔口標高", log.collarElevation, kElevationMin, kElevationMax);
  c.Depth("総掘進長", log.totalLength);
  for (const auto& l : log.layers) c.Depth("層の下端深度", l.bottomDepth);
  // The array holds pointers, so the three interval lists are walked without being copied.
  for (const auto* intervals : {&log.colorTones, &log.densities, &log.notes}) {
    for (const auto& i : *intervals) {
      c.Depth("区間の上端深度", i.top);
      c.Depth("区間の下端深度", i.bottom);
    }
  }
  for (const auto& t : log.penetrationTests) {
    c.Depth("標準貫入試験の深度", t.depth);
    // Blow counts and penetrations need only be finite; no range is applied to them.
    for (int k = 0; k < 3; ++k) {
      c.Finite("打撃回数", t.blows[k]);
      c.Finite("貫入量", t.penetrations[k]);
    }
    c.Finite("打撃回数", t.totalBlows);
    c.Finite("貫入量", t.totalPenetration);
    c.Finite("N値", t.nValue);
  }
  for (const auto& w : log.groundWater) c.Check("孔内水位", w.depth, -kDepthMax, kDepthMax);
  return c.Result();
}

}  // namespace plausible
