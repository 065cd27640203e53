// dv_zonemap: draws the pictures that ship with the program and the zone polygon file of the zone map.
//
//   dv_zonemap <boundary data folder> <out folder>
//
// The folder holds the municipal boundaries as GeoJSON (the national file and Tokyo's own file). Writes
// zone_map.png, keiarea.csv, zone_info.png and blank_img.png into the out folder. Before writing, every land pixel
// of the zone map is clicked through the zone dialog's own polygon test: a pixel that would pick another zone, or
// none, fails the run. Needs a Qt platform for the fonts (QT_QPA_PLATFORM=offscreen does).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "Areas.h"
#include "Pictures.h"
#include "geo/ZoneAreaFile.h"
#include "geo/ZonePolygon.h"

namespace {

using zonemap::kPictureSize;

// The lines of the zone polygon file: "KEI" before each zone's ring, vertices "x,y" with y counted upwards.
std::vector<std::string> ZoneAreaLines(const std::vector<zonemap::Ring>& rings) {
  std::vector<std::string> lines;
  for (const zonemap::Ring& ring : rings) {
    lines.emplace_back("KEI");
    for (const zonemap::PicturePoint& p : ring) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2f,%.2f", p.x, kPictureSize - p.y);
      std::string line = text;
      // Whole pixels without decimals.
      auto trim = [](std::string s) {
        if (s.size() > 3 && s.compare(s.size() - 3, 3, ".00") == 0) s.resize(s.size() - 3);
        return s;
      };
      const std::size_t comma = line.find(',');
      lines.push_back(trim(line.substr(0, comma)) + "," + trim(line.substr(comma + 1)));
    }
  }
  return lines;
}

// Land pixels whose click would not pick their own zone, through the zone dialog's parser and polygon test.
int CountMisses(const std::vector<std::string>& lines, const zonemap::LabelGrid& land) {
  const std::vector<CDPoly> polygons = ParseZoneAreaLines(lines);
  int misses = 0;
  for (int y = 0; y < land.height; ++y)
    for (int x = 0; x < land.width; ++x) {
      const int zone = land.At(x, y);
      if (zone <= 0) continue;
      int picked = 0;
      for (std::size_t i = 0; i < polygons.size() && picked == 0; ++i)
        if (polygons[i].Contains(x + 0.5, y + 0.5)) picked = static_cast<int>(i) + 1;
      if (picked != zone) {
        if (misses < 20) std::fprintf(stderr, "pixel %d,%d of zone %d picks %d\n", x, y, zone, picked);
        ++misses;
      }
    }
  return misses;
}

bool WriteText(const QString& path, const std::vector<std::string>& lines) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  for (const std::string& line : lines) {
    const std::string withEnd = line + "\r\n";
    if (file.write(withEnd.data(), static_cast<qint64>(withEnd.size())) != static_cast<qint64>(withEnd.size()))
      return false;
  }
  return file.flush();
}

int Fail(const QString& message) {
  std::fprintf(stderr, "dv_zonemap: %s\n", message.toLocal8Bit().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: dv_zonemap <boundary data folder> <out folder>\n");
    return 2;
  }
  const QString source = QString::fromLocal8Bit(argv[1]);
  const QDir out(QString::fromLocal8Bit(argv[2]));
  if (!out.exists() && !QDir().mkpath(out.path())) return Fail("cannot create " + out.path());

  QString error;
  const std::vector<zonemap::LandPiece> pieces = zonemap::ReadLandPieces(source, error);
  if (pieces.empty()) return Fail(error.isEmpty() ? "no land in " + source : error);

  const QImage fine = zonemap::RasteriseLand(pieces);
  const zonemap::LabelGrid land = zonemap::LandGrid(fine);
  std::vector<std::string> problems;
  const std::vector<zonemap::Ring> rings = zonemap::ZoneRingsFor(land, problems);
  for (const std::string& p : problems) std::fprintf(stderr, "dv_zonemap: %s\n", p.c_str());
  const std::vector<std::string> lines = ZoneAreaLines(rings);
  for (std::size_t i = 0; i < rings.size(); ++i)
    std::printf("zone %zu: %zu vertices\n", i + 1, rings[i].size());
  const int misses = CountMisses(lines, land);
  if (misses > 0 || !problems.empty()) return Fail(QString("%1 land pixels pick the wrong zone").arg(misses));

  if (!zonemap::DrawZoneMap(fine).save(out.filePath("zone_map.png"), "PNG")) return Fail("cannot write zone_map.png");
  if (!WriteText(out.filePath(kZoneAreaFileName), lines)) return Fail("cannot write keiarea.csv");
  if (!zonemap::DrawZoneInfo().save(out.filePath("zone_info.png"), "PNG")) return Fail("cannot write zone_info.png");
  if (!zonemap::DrawBlankTile().save(out.filePath("blank_img.png"), "PNG")) return Fail("cannot write blank_img.png");
  return 0;
}
