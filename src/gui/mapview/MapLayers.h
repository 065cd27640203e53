// CMapLayers: draws what the map shows over a map agent's viewport, in this order: the tiles with the scale bar, the
// project's area, the section lines, the KuniJiban markers or density grid, the borings of the main list and the
// marks of positions chosen elsewhere (the rows selected in the boring-add dialog). The map view paints its window
// with it and its pictures too (another agent, fewer layers).
//
// The boring symbols are stamped from small pre-rendered sprites (one per fill colour and radius) so that a hundred
// thousand borings still paint within a frame; the sprites are drawn with the same QPainter calls the symbols would
// be, and copied straight into the pixels of an image painted without transformation or clipping.
//
// The borings shown are held in a spatial index (map::CPointIndex, rebuilt when the lists change: on a worker thread
// for a large list, meanwhile the previous index is drawn). A paint visits only the index's squares of the window,
// squares of an eighth of a tile (24 to 48 pixels): below zoom 16 a square holding more than kMaxSingles borings
// is drawn as one cluster mark with its count at the borings' mean position, the others as single borings over
// the marks; from zoom 16 on every boring is drawn singly with its name. The hit test (BoringAt) looks at the same squares, so it
// finds exactly the single borings drawn, never those inside a cluster mark.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map/MapAgent.h"
#include "geo/LatLon.h"
#include "map/PointIndex.h"

class CBoringFile;
class IMapProject;
class CPrmArea;
class QPainter;

namespace online {
class CKunijibanAgent;
}

class CMapLayers {
 public:
  CMapLayers(const IMapProject& project, online::CKunijibanAgent& kunijiban);
  ~CMapLayers();
  CMapLayers(const CMapLayers&) = delete;
  CMapLayers& operator=(const CMapLayers&) = delete;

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

  /// The boring lists changed (any boring, group or group visibility): the index is built again, on a worker thread
  /// when the list holds more than kSyncIndexLimit borings (onIndexReady is then called from that thread) and an
  /// index was asked for before; otherwise at the first paint or hit test that needs it.
  void ListsChanged();
  std::function<void()> onIndexReady;
  /// Waits until the index of the lists as they are now is built (pictures, which are drawn once).
  void WaitForIndex();
  /// The boring drawn singly closer than SymbolRadius + 2 pixels to a window pixel of the viewport: the first of the
  /// visible groups in order, borings in order; none over a cluster mark.
  std::optional<std::pair<int, int>> BoringAt(const map::CViewport& v, int x, int y);

  /// A square of the index holding more borings than this is a cluster mark below zoom kSinglesFromZoom.
  static constexpr std::size_t kMaxSingles = 8;
  static constexpr int kSinglesFromZoom = 16;
  /// Lists up to this many borings are indexed on the window's thread at the paint that needs it.
  static constexpr std::size_t kSyncIndexLimit = 50000;
  /// The index level of the squares a paint looks at: an eighth of a tile.
  static int SquareLevel(int zoom) { return zoom + 3; }
  /// A cluster mark's text: the count up to 9999, then in units of 万 ("1.2万", "35万").
  static QString ClusterLabel(std::size_t count);
  /// The cluster marks of the last paint: window pixel and count (for tests).
  struct ClusterMark {
    int x = 0, y = 0;
    std::size_t count = 0;
  };
  const std::vector<ClusterMark>& lastClusters() const { return clusters_; }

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
    int half = 0;  ///< the image's centre pixel from its top-left corner
    QRgb fill = 0;
    QImage image;
    struct Run {
      int dy, dx, length, offset;  ///< row and first column relative to the centre; pixels[offset ..]
    };
    std::vector<Run> runs;
    std::vector<QRgb> pixels;
  };
  const Sprite& SymbolSprite(int r, QRgb fill);
  const Sprite& ClusterSprite(std::size_t count);
  static void TakeRuns(Sprite& sprite);
  std::deque<Sprite> sprites_;  // a deque: references stay valid while sprites are added
  std::unordered_map<std::size_t, Sprite> clusterSprites_;  ///< by the count their label stands for

  /// The index of the borings shown: points numbered in drawing order (the groups after the first, then the first),
  /// the first number of each group's borings in that order and the symbol of each.
  struct BoringIndex {
    map::CPointIndex points;
    std::vector<std::pair<int, std::uint32_t>> groupStarts;  ///< (group, first number)
    std::vector<std::uint8_t> symbols;                       ///< 0 imported, 1 downloaded, 2 the project's own
    std::uint64_t key = 0;                                   ///< ListKey of the lists it was built from
    /// The group and index of a number.
    std::pair<int, int> BoringOf(std::uint32_t ref) const;
  };
  /// What an index is built from, taken on the window's thread.
  struct IndexInput {
    std::vector<CLatLon> positions;
    std::vector<std::pair<int, std::uint32_t>> groupStarts;
    std::vector<std::uint8_t> symbols;
    std::uint64_t key = 0;
  };
  std::uint64_t ListKey(const CBoringFile& list) const;
  IndexInput TakeInput(const CBoringFile& list) const;
  static std::shared_ptr<const BoringIndex> BuildIndex(IndexInput input);
  /// The index to draw: the current one; when it is missing or out of date, built now for a small list, else
  /// by a worker while the previous one (or none) is drawn.
  const BoringIndex* Index();
  void StartBuild();
  std::size_t BoringCount() const;
  std::shared_ptr<const BoringIndex> index_;
  std::future<std::shared_ptr<const BoringIndex>> pending_;
  std::thread worker_;
  std::uint64_t pendingKey_ = 0;
  std::uint64_t generation_ = 0;  ///< counts ListsChanged
  std::vector<std::uint32_t> singles_;  ///< kept between paints
  std::vector<ClusterMark> clusters_;
};
