/*
 * Turns two GeoJSON boundary files into one flat list of land pieces, one per usable polygon, each
 * tagged with a zone, a view and a prefecture number. ReadLandPieces runs ReadFile on the national
 * file and then on Tokyo's, handing both the same prefecture map and piece list, so the numbering
 * carries on from one file to the next. For each polygon, the feature's name and the mean of the
 * outer ring decide the zone, and the mean alone the view. A failure in either file discards
 * everything read so far and leaves a message in error.
 */
#include "Areas.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <string>

namespace zonemap {

namespace {

constexpr const char* kNationalFile = "N03-21_210101.json";
constexpr const char* kTokyoFile = "N03-21_13_210101.json";
constexpr const char* kTokyo = "東京都";

// GeoJSON positions put longitude first, so x is longitude and y latitude. Further values such as
// a height are ignored, and a position with fewer than two is dropped.
std::vector<QPointF> ReadRing(const QJsonArray& coordinates) {
  std::vector<QPointF> ring;
  ring.reserve(static_cast<std::size_t>(coordinates.size()));
  for (const QJsonValue& c : coordinates) {
    const QJsonArray pair = c.toArray();
    if (pair.size() >= 2) ring.emplace_back(pair[0].toDouble(), pair[1].toDouble());
  }
  return ring;
}

// The polygons of a Polygon or MultiPolygon geometry, each a list of rings.
std::vector<std::vector<std::vector<QPointF>>> ReadPolygons(const QJsonObject& geometry) {
  // Stays empty for a missing geometry or another type, so such a feature adds no pieces.
  std::vector<std::vector<std::vector<QPointF>>> polygons;
  const QString type = geometry.value("type").toString();
  const QJsonArray coordinates = geometry.value("coordinates").toArray();
  auto readPolygon = [](const QJsonArray& rings) {
    std::vector<std::vector<QPointF>> polygon;
    for (const QJsonValue& r : rings) polygon.push_back(ReadRing(r.toArray()));
    return polygon;
  };
  if (type == "Polygon") polygons.push_back(readPolygon(coordinates));
  if (type == "MultiPolygon")
    for (const QJsonValue& p : coordinates) polygons.push_back(readPolygon(p.toArray()));
  return polygons;
}

// A point well inside a small ring for the zone and view decisions: the mean of its vertices.
QPointF MeanOf(const std::vector<QPointF>& ring) {
  QPointF sum;
  for (const QPointF& p : ring) sum += p;
  // An empty ring gives (0, 0) instead of a division by zero.
  return ring.empty() ? sum : sum / static_cast<double>(ring.size());
}

bool ReadFile(const QString& path, bool skipTokyo, bool onlyTokyo, std::map<std::string, int>& prefectures,
              std::vector<LandPiece>& pieces, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read " + path;
    return false;
  }
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (document.isNull()) {
    error = path + ": " + parseError.errorString();
    return false;
  }
  for (const QJsonValue& f : document.object().value("features").toArray()) {
    const QJsonObject feature = f.toObject();
    const QJsonObject properties = feature.value("properties").toObject();
    AreaName name{properties.value("N03_001").toString().toStdString(),
                  properties.value("N03_002").toString().toStdString(),
                  properties.value("N03_003").toString().toStdString(),
                  properties.value("N03_004").toString().toStdString()};
    const bool tokyo = name.prefecture == kTokyo;
    if ((skipTokyo && tokyo) || (onlyTokyo && !tokyo)) continue;
    // The size is taken before the insertion, so the third new name gets 3; a known name keeps its
    // number.
    const auto [entry, added] =
        prefectures.emplace(name.prefecture, static_cast<int>(prefectures.size()) + 1);
    (void)added;
    for (auto& polygon : ReadPolygons(feature.value("geometry").toObject())) {
      // The first ring is the outer one; with fewer than three points it encloses nothing.
      if (polygon.empty() || polygon.front().size() < 3) continue;
      const QPointF at = MeanOf(polygon.front());
      LandPiece piece;
      piece.zone = ZoneOf(name, at.x(), at.y());
      if (piece.zone == 0) {
        error = "no zone for " + QString::fromStdString(name.prefecture);
        return false;
      }
      piece.prefecture = entry->second;
      piece.view = ViewOf(at.x(), at.y());
      // The move empties polygon, so the mean must be taken before this.
      piece.rings = std::move(polygon);
      pieces.push_back(std::move(piece));
    }
  }
  return true;
}

}  // namespace

std::vector<LandPiece> ReadLandPieces(const QString& folder, QString& error) {
  std::map<std::string, int> prefectures;
  std::vector<LandPiece> pieces;
  // Tokyo is skipped here and is the only one taken below, so none of its land appears twice.
  if (!ReadFile(folder + "/" + kNationalFile, true, false, prefectures, pieces, error)) return {};
  if (!ReadFile(folder + "/" + kTokyoFile, false, true, prefectures, pieces, error)) return {};
  return pieces;
}

}  // namespace zonemap
