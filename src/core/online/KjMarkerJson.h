// The JSON of the KuniJiban service: marker tiles (positions of borings, or a 16 x 16 density grid at low zoom) and
// the information of one marker.
#pragma once

#include <string_view>
#include <vector>

#include "boring/KjMarker.h"

namespace online {

/// The content of one marker tile: a density tile fills density (256 counts of a 16 x 16 grid, row 0 first), a
/// marker tile fills markers. A tile whose JSON could not be read has both empty.
struct KjMarkerTile {
  std::vector<int> density;
  KjMarkerMap markers;
};

enum class KjJsonStatus {
  Ok,
  Unreadable,  ///< not JSON, or a missing key or a value of the wrong type anywhere
  WrongTile,   ///< "header.xyz.source.x" names another tile column
};

/// Reads a marker tile's JSON for tile column x into tile. All or nothing: on any status but Ok, tile is empty.
/// A density tile is marked by "header.xyz.mosaic.zoom" and holds "data.values" as rows of integer counts; a marker
/// tile holds "data.values" as objects with "id", "latitude", "longitude", "client_class_id" and "approval"
/// (approved unless "notapproved"); a later marker with the same id replaces an earlier one.
KjJsonStatus ParseMarkerJson(std::string_view text, int x, KjMarkerTile& tile);

/// Which documents the service holds for one marker.
struct KjMarkerInfo {
  bool xml = false;       ///< the boring exchange XML file
  bool columnar = false;  ///< the columnar section
  bool soilMap = false;   ///< the soil map
};

/// Reads the marker information JSON: each of "data.values.boring_xml_url", "data.values.boring_view_url" and
/// "data.values.soilmap_view_url" counts as available when it reads as an integer greater than 0. Text that is not
/// JSON gives nothing available.
KjMarkerInfo ParseMarkerInfo(std::string_view text);

}  // namespace online
