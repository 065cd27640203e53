// CMapLayers: draws what the map shows over a map agent's viewport, in this order: the tiles with the scale bar, the
// project's area, the section lines, the KuniJiban markers or density grid, the borings of the main list and the
// marks of positions chosen elsewhere (the rows selected in the boring-add dialog). The map view paints its window
// with it and its pictures too (another agent, fewer layers).
//
// The boring symbols are stamped from small pre-rendered sprites (one per fill colour and radius) so that a hundred
// thousand borings still paint within a frame; the sprites are drawn with the same QPainter calls the symbols would
// be, and copied straight into the pixels of an image painted without transformation or clipping.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "map/MapAgent.h"

class IMapProject;
class CPrmArea;
class QPainter;

namespace online {
class CKunijibanAgent;
}

class CMapLayers {
 public:
  CMapLayers(const IMapProject& project, online::CKunijibanAgent& kunijiban);

  enum Layer : unsigned {
    kTiles = 1,
    kScale = 2,     ///< the scale bar (over the tiles)
    kArea = 4,
    kSections = 8,
    kOnline = 16,   ///< KuniJiban markers (zoom 13 and above) or density grid (zoom 9 to 12)
    kBorings = 32,
    kMarks = 64,    ///< the highlighted positions
  };
  /// Draws the layers given (a set of Layer bits) into painter over a window of the given size; the agent's
  /// viewport takes the window's size.
  void Paint(QPainter& painter, map::CMapAgent& agent, const QSize& size, unsigned layers);

  /// Positions (longitude, latitude) ringed by kMarks.
  std::vector<std::pair<double, double>> highlighted;
  /// Positions (longitude, latitude) of the team catalogue's borings, drawn by kMarks as markers of their own colour
  /// (kCatalogColour) below the rings.
  std::vector<std::pair<double, double>> catalogMarkers;
  static constexpr QRgb kCatalogColour = 0xffb0189c;

  /// The symbol radius of a boring at a zoom level: 3, 4 from zoom 14, 5 from zoom 16.
  static int SymbolRadius(int zoom) { return zoom >= 16 ? 5 : zoom >= 14 ? 4 : 3; }
  /// The three labels of a scale bar of the given length: "0", the middle and the end ("m" below 2000 m, else "km").
  static std::array<QString, 3> ScaleBarLabels(double metres);
  /// The fill of a density cell with count borings (count > 0).
  static QColor DensityColour(int count);
  /// The texts at a section line's first and last boring on the map: "A" and "A'" for "A-A'" (a name of two parts
  /// joined by one hyphen), else the whole name at both ends.
  static std::pair<QString, QString> SectionEndLabels(const std::string& name);
  /// Where an end label's box goes: beyond the end point `end`, away from the line's next point `inner`, clear of the
  /// point's symbol (radius r); size the text's.
  static QRectF SectionEndLabelBox(const QPoint& end, const QPoint& inner, int r, const QSizeF& size);
  /// An area in window pixels of a viewport: first corner at (left, top), second at (right, bottom), not normalised.
  static QRect AreaPixels(const CPrmArea& area, const map::CViewport& v);
  /// Draws an area's rectangle (in window pixels) with its colour and width.
  static void PaintAreaRect(QPainter& p, const CPrmArea& area, const QRect& pixels);

 private:
  void PaintTiles(QPainter& p, map::CMapAgent& agent);
  void PaintScaleBar(QPainter& p, const map::CViewport& v, const QSize& size);
  void PaintSections(QPainter& p, const map::CViewport& v);
  void PaintOnline(QPainter& p, map::CMapAgent& agent);
  void PaintBorings(QPainter& p, const map::CViewport& v);
  void PaintMarks(QPainter& p, const map::CViewport& v);
  void PaintCatalogMarkers(QPainter& p, const map::CViewport& v);

  const IMapProject& project_;
  online::CKunijibanAgent& kunijiban_;

  /// A boring symbol drawn once into a small image, and its opaque pixels as runs along rows for stamping.
  struct Sprite {
    int r = 0;
    QRgb fill = 0;
    QImage image;
    struct Run {
      int dy, dx, length, offset;  ///< row and first column relative to the centre; pixels[offset ..]
    };
    std::vector<Run> runs;
    std::vector<QRgb> pixels;
  };
  const Sprite& SymbolSprite(int r, QRgb fill);
  std::deque<Sprite> sprites_;  // a deque: references stay valid while sprites are added
  /// Web-Mercator positions (fractions of the world) of the borings in drawing order, with the packed latitude and
  /// longitude they were computed from: the tangent and logarithm of a boring are taken once, not at every paint.
  struct WorldPos {
    double packedLat = 0, packedLon = 0;
    double wx = 0, wy = 0;
    bool set = false;
  };
  std::vector<WorldPos> worldPos_;
};
