#include "geo/Datum.h"

#include <proj.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "ff/Text.h"

namespace geo {

Datum DatumFromCode(std::string_view text) {
  switch (ff::ParseInt(text, -1)) {
    case 0: return Datum::Tokyo;
    case 1: return Datum::Jgd2000;
    case 2: return Datum::Jgd2011;
    default: return Datum::Unknown;
  }
}

const char* DatumName(Datum datum) {
  switch (datum) {
    case Datum::Tokyo: return "日本測地系（旧）";
    case Datum::Jgd2000: return "JGD2000";
    case Datum::Jgd2011: return "JGD2011";
    case Datum::Unknown: break;
  }
  return "";
}

namespace {

// One context and one transformation for the process, set up on first use and used under a lock. Setting the
// transformation up is a look-up in proj.db that costs about as much as reading sixty boring files, while
// shifting a point costs next to nothing; readers start threads per batch of files (the import) or per table, so a
// transformation per thread was set up again and again. A PROJ context and its objects must not be used by two
// threads at once, hence the lock; only Tokyo-datum files take it.
class SharedShift {
 public:
  ~SharedShift() {
    if (shift_) proj_destroy(shift_);
    if (context_) proj_context_destroy(context_);
  }

  bool Apply(double& latitude, double& longitude) {
    const std::lock_guard<std::mutex> lock(mutex_);
    PJ* shift = Get();
    if (!shift) return false;
    const PJ_COORD in = proj_coord(longitude, latitude, 0, 0);
    const PJ_COORD out = proj_trans(shift, PJ_FWD, in);
    if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi) || out.lp.lam == HUGE_VAL) return false;
    longitude = out.xy.x;
    latitude = out.xy.y;
    return true;
  }

 private:
  PJ* Get() {
    if (tried_) return shift_;
    tried_ = true;
    context_ = proj_context_create();
    if (!context_) return nullptr;
    proj_log_level(context_, PJ_LOG_NONE);
    // Never fetch grids from the network: only what is installed is used.
    proj_context_set_enable_network(context_, 0);
    PJ* raw = proj_create_crs_to_crs(context_, "EPSG:4301", "EPSG:6668", nullptr);
    if (!raw) return nullptr;
    // Longitude first, degrees, whatever axis order the datum's definition has.
    shift_ = proj_normalize_for_visualization(context_, raw);
    proj_destroy(raw);
    return shift_;
  }

  std::mutex mutex_;
  PJ_CONTEXT* context_ = nullptr;
  PJ* shift_ = nullptr;
  bool tried_ = false;
};

}  // namespace

bool TokyoToJgd2011(double& latitude, double& longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  static SharedShift shift;
  return shift.Apply(latitude, longitude);
}

}  // namespace geo
