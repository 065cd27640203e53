// The geodetic datum a boring exchange file gives its latitude and longitude in (its 測地系 code), and the shift of
// old Tokyo-datum positions to JGD2011, the datum of the map, the plane coordinates and the export.
//
// The shift goes through PROJ: the most accurate transformation from Tokyo (EPSG:4301) to JGD2011 (EPSG:6668) whose
// area holds the point and whose grids are installed. With Debian's proj-data that is the published three-parameter
// geocentric translation "Tokyo to JGD2000 (1)" (dx -146.414 m, dy +507.337 m, dz +680.507 m; stated accuracy 10 m,
// in practice a few metres against the official grid), followed by the null JGD2000 to JGD2011 step outside the
// areas moved by the 2011 earthquake. Where the official grid files (TKY2JGD) are installed, PROJ takes them instead
// (0.2 to 0.3 m); nothing here needs to change for that.
#pragma once

#include <string_view>

namespace geo {

/// The 測地系 code of a file: 0 the old Tokyo datum, 1 JGD2000, 2 JGD2011; Unknown when missing or another value.
enum class Datum { Unknown, Tokyo, Jgd2000, Jgd2011 };

/// The datum of a 測地系 text ("0", "1", "2", also written "00", "01", "02"); Unknown for anything else.
Datum DatumFromCode(std::string_view text);
/// A short Japanese name of the datum for the user ("日本測地系（旧）", "JGD2000", "JGD2011"); empty for Unknown.
const char* DatumName(Datum datum);

/// Moves a Tokyo-datum position (decimal degrees) to JGD2011 in place. False, with the values untouched, when PROJ
/// cannot be set up (its database missing) or the point lies outside every transformation's area. Thread-safe: one PROJ
/// transformation serves the process, set up on first use and taken under a lock.
bool TokyoToJgd2011(double& latitude, double& longitude);

}  // namespace geo
