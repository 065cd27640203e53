/*
 * Turns the service's answers into marker tiles and marker information by walking a Boost property
 * tree. The tree keeps scalars as text, so the readers convert each value on demand and stop at
 * the first one that does not fit. ParseMarkerJson fills a local tile and moves it out only after
 * every value was read.
 */
#include "online/KjMarkerJson.h"

#include <boost/property_tree/ptree.hpp>
#include <cmath>

#include "online/JsonTree.h"

namespace online {

namespace pt = boost::property_tree;

namespace {

bool Parse(std::string_view text, pt::ptree& tree) { return ParseJsonTree(text, tree); }

bool ReadDensity(const pt::ptree& values, std::vector<int>& density) {
  for (const auto& row : values) {
    // The tree has no array type: a scalar has text and no children, while an empty array has
    // neither and passes as a row without cells.
    if (row.second.empty() && !row.second.data().empty()) return false;  // a row must be an array
    for (const auto& cell : row.second) {
      if (!cell.second.empty()) return false;
      const auto count = cell.second.get_value_optional<int>();
      if (!count) return false;
      density.push_back(*count);
    }
  }
  return true;
}

bool ReadMarkers(const pt::ptree& values, KjMarkerMap& markers) {
  for (const auto& element : values) {
    const pt::ptree& m = element.second;
    const auto id = m.get_optional<std::int32_t>("id");
    const auto latitude = m.get_optional<double>("latitude");
    const auto longitude = m.get_optional<double>("longitude");
    const auto clientClass = m.get_optional<std::int32_t>("client_class_id");
    const auto approval = m.get_optional<std::string>("approval");
    if (!id || !latitude || !longitude || !clientClass || !approval) return false;
    // Later code compares the coordinates with area bounds and converts them to pixels, which
    // needs finite numbers.
    if (!std::isfinite(*latitude) || !std::isfinite(*longitude)) return false;
    KjMarker marker;
    marker.id = *id;
    marker.latitude = *latitude;
    marker.longitude = *longitude;
    marker.clientClass = *clientClass;
    marker.approved = *approval != "notapproved";
    markers[marker.id] = marker;
  }
  return true;
}

}  // namespace

KjJsonStatus ParseMarkerJson(std::string_view text, int x, KjMarkerTile& tile) {
  tile = KjMarkerTile();
  pt::ptree tree;
  if (!Parse(text, tree)) return KjJsonStatus::Unreadable;
  // An answer without this key is accepted; when present, it must read as an integer equal to x.
  if (const auto source = tree.get_child_optional("header.xyz.source.x")) {
    const auto sx = source->get_value_optional<int>();
    if (!sx || *sx != x) return KjJsonStatus::WrongTile;
  }
  const auto values = tree.get_child_optional("data.values");
  if (!values) return KjJsonStatus::Unreadable;
  KjMarkerTile read;
  const bool ok = tree.get_child_optional("header.xyz.mosaic.zoom") ? ReadDensity(*values, read.density)
                                                                    : ReadMarkers(*values, read.markers);
  if (!ok) return KjJsonStatus::Unreadable;
  tile = std::move(read);
  return KjJsonStatus::Ok;
}

KjMarkerInfo ParseMarkerInfo(std::string_view text) {
  KjMarkerInfo info;
  pt::ptree tree;
  if (!Parse(text, tree)) return info;
  const auto available = [&](const char* path) {
    // A missing path and text that is not a number both give an empty optional, so neither throws.
    const auto v = tree.get_optional<int>(path);
    return v && *v > 0;
  };
  info.xml = available("data.values.boring_xml_url");
  info.columnar = available("data.values.boring_view_url");
  info.soilMap = available("data.values.soilmap_view_url");
  return info;
}

}  // namespace online
