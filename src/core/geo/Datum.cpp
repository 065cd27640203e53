#include "geo/Datum.h"

#include <proj.h>

#include <cmath>
#include <memory>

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

// One context and one transformation per thread: a PROJ context must not be shared between threads, and setting
// the transformation up (a look-up in proj.db) costs far more than a point.
struct ThreadShift {
  PJ_CONTEXT* context = nullptr;
  PJ* shift = nullptr;
  bool tried = false;

  ~ThreadShift() {
    if (shift) proj_destroy(shift);
    if (context) proj_context_destroy(context);
  }

  PJ* Get() {
    if (tried) return shift;
    tried = true;
    context = proj_context_create();
    if (!context) return nullptr;
    proj_log_level(context, PJ_LOG_NONE);
    // Never fetch grids from the network: only what is installed is used.
    proj_context_set_enable_network(context, 0);
    PJ* raw = proj_create_crs_to_crs(context, "EPSG:4301", "EPSG:6668", nullptr);
    if (!raw) return nullptr;
    // Longitude first, degrees, whatever axis order the datum's definition has.
    shift = proj_normalize_for_visualization(context, raw);
    proj_destroy(raw);
    return shift;
  }
};

}  // namespace

bool TokyoToJgd2011(double& latitude, double& longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  thread_local ThreadShift thread;
  PJ* shift = thread.Get();
  if (!shift) return false;
  const PJ_COORD in = proj_coord(longitude, latitude, 0, 0);
  const PJ_COORD out = proj_trans(shift, PJ_FWD, in);
  if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi) || out.lp.lam == HUGE_VAL) return false;
  longitude = out.xy.x;
  latitude = out.xy.y;
  return true;
}

}  // namespace geo
