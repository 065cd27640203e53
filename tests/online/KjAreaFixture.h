// The KuniJiban service of the tests for an area: marker tiles and boring files on a fake server.
#pragma once

#include <string>
#include <vector>

#include "FakeServices.h"
#include "ff/Text.h"
#include "map/TileMath.h"
#include "online/KunijibanAgent.h"

namespace dvtest::kj {

/// A boring exchange file (header only) with serial number id.
inline std::string BoringXml(int id) {
  return ff::Format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ボーリング情報 DTD_version=\"4.00\"><標題情報><調査基本情報>"
      "<ボーリング名>B-%d</ボーリング名><ボーリング連番>%d</ボーリング連番></調査基本情報><経度緯度情報>"
      "<経度_度>136</経度_度><経度_分>36</経度_分><経度_秒>10</経度_秒><緯度_度>36</緯度_度><緯度_分>34</緯度_分>"
      "<緯度_秒>40</緯度_秒></経度緯度情報><孔口標高>10.5</孔口標高><総掘進長>20</総掘進長></標題情報>"
      "</ボーリング情報>\n",
      id, id);
}

struct MarkerSpec {
  int id;
  double lat;
  double lon;
  int clientClass;
  const char* approval;
};

inline std::string MarkerJson(int x, const std::vector<MarkerSpec>& markers) {
  std::string values;
  for (const auto& m : markers) {
    if (!values.empty()) values += ",";
    values += ff::Format("{\"id\":%d,\"latitude\":%.17g,\"longitude\":%.17g,\"client_class_id\":%d,\"approval\":\"%s\"}",
                         m.id, m.lat, m.lon, m.clientClass, m.approval);
  }
  return ff::Format("{\"header\":{\"xyz\":{\"source\":{\"x\":%d}}},\"data\":{\"values\":[", x) + values + "]}}";
}

inline std::string MarkersTarget(int z, int x, int y) {
  return ff::Format("/viewer/server/markers.php?x=%d&y=%d&z=%d", x, y, z);
}
inline std::string XmlTarget(int id) { return ff::Format("/viewer/refer/?data=boring&type=xml&id=%d", id); }

/// Two zoom-16 tiles side by side; the area runs from 0.2 into the first to 0.5 into the second, rows 0.2..0.8.
struct AreaFixture {
  int X = 0, Y = 0;
  online::KjArea area;
  map::LonLat inside;  ///< marker 102

  explicit AreaFixture(dvtest::FakeServices& services) {
    const map::TileXY t = map::LonLatToTile(16, 136.6, 36.58);
    X = static_cast<int>(t.x);
    Y = static_cast<int>(t.y);
    const map::LonLat nw = map::TileToLonLat(16, X + 0.2, Y + 0.2);
    const map::LonLat se = map::TileToLonLat(16, X + 1.5, Y + 0.8);
    area = {nw.lon, nw.lat, se.lon, se.lat};
    inside = map::TileToLonLat(16, X + 0.5, Y + 0.5);
    const map::LonLat west = map::TileToLonLat(16, X + 0.1, Y + 0.5);
    const map::LonLat east = map::TileToLonLat(16, X + 1.3, Y + 0.5);
    services.Set(MarkersTarget(16, X, Y), MarkerJson(X, {{102, inside.lat, inside.lon, 3, "approved"},
                                                         {101, nw.lat, nw.lon, 5, "notapproved"},  // on the corner
                                                         {103, west.lat, west.lon, 1, "approved"}}));  // outside
    services.Set(MarkersTarget(16, X + 1, Y), MarkerJson(X + 1, {{104, east.lat, area.east, 2, "x"},  // east edge
                                                                 {105, east.lat, east.lon, 2, "approved"}}));
    for (int id : {101, 102, 103, 104}) services.Set(XmlTarget(id), BoringXml(id));
    // The live service answers an id without XML with status 200 and an HTML page.
    services.Set(XmlTarget(105), dvtest::FakeServices::Answer{200, "<html><body>no data</body></html>", "text/html"});
  }
};

}  // namespace dvtest::kj
