// CManagerView: the map view of the main window. It draws, in this order, the tiles with the scale bar, the
// project's area, the cross-section lines, the KuniJiban markers or density grid and the borings of the main list,
// and turns the mouse into panning, wheel zoom, tile reload, marker information and the actions of the map tools
// (area, cross section, boring information). It saves the picture as JPEG, copies it to the clipboard and fits the
// map to the project's area. Positions are window pixels of the map agent's viewport.
//
// Painting goes through one off-screen image of the client size. The boring symbols are stamped from small
// pre-rendered sprites (one per fill colour and radius) so that a hundred thousand borings still paint within a
// frame; the sprites are drawn with the same QPainter calls the symbols would be.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <array>
#include <deque>
#include <vector>

#include "map/MapAgent.h"
#include "project/ProjectRecords.h"
#include "project/ProjectSignals.h"

class CManagerApp;
class QMenu;
class QTimer;

namespace online {
class CKunijibanAgent;
}

class CManagerView : public QWidget {
  Q_OBJECT

 public:
  CManagerView(CManagerApp& app, std::shared_ptr<online::FetchPool> pool, QWidget* parent = nullptr);
  ~CManagerView() override;

  map::CMapAgent& agent() { return *agent_; }
  online::CKunijibanAgent& kunijiban() { return *kunijiban_; }

  // The layer toggles of the 表示 menu; they last for the run.
  bool scaleShown = true;
  bool boringsShown = false;
  bool onlineShown = false;  ///< KuniJiban markers (zoom 13 and above) or density grid (zoom 9 to 12)
  bool legendShown = false;  ///< kept for the menu; no legend is drawn
  enum class Layer { Scale, Borings, Online, Legend };
  bool LayerShown(Layer layer) const;
  /// Sets a layer's flag and repaints.
  void SetLayer(Layer layer, bool shown);
  void ToggleLayer(Layer layer) { SetLayer(layer, !LayerShown(layer)); }
  /// From now on the map is drawn again whenever the project's contents or the lists change.
  void Follow(CProjectSignals& notices) {
    connect(&notices, &CProjectSignals::changed, this, [this](const ProjectChange& change) {
      if (CProjectSignals::ChangesContents(change)) update();
    });
  }
  /// The base map (0 標準地図, 1 淡色地図, 2 白地図, 3 写真), drawn at once.
  void SetMapKind(int kind) {
    agent_->SetMapKind(kind);
    update();
  }
  /// Empties the tile caches after the question (told through messages); the map is drawn again from the server.
  void ClearTileCaches(ff::win::IMessageSink& messages) {
    if (map::ClearTileCaches(*agent_, kunijiban_.get(), messages)) update();
  }
  /// The connection settings changed: the proxy of the tile requests and whether the server answers.
  void SetConnection(const online::ProxyConfig& proxy, bool online) {
    agent_->SetProxy(proxy);
    agent_->SetOnline(online);
    update();
  }

  /// The part of the area a press at a window pixel grabs while the area tool is on.
  enum class AreaPart { None, Move, West, East, North, South };
  AreaPart AreaPartAt(const QPoint& at) const;
  /// The area tool: on while the area dialog is open.
  void SetAreaTool(bool on);
  bool areaTool() const { return areaTool_; }
  /// The cross-section tool: on (section = index into the project's sections) while the section dialog edits that
  /// section; -1 turns it off. A left press on a hovered boring inside the area appends it to the section, a right
  /// press removes the section's last boring (asking first when boundary lines have points past the new end); a
  /// left press on a boring outside the area tells why in statusNote.
  void SetSectionTool(int section);
  int sectionTool() const { return sectionTool_; }
  /// Positions (longitude, latitude) to mark on the map: the rows selected in the boring-add dialog.
  void SetHighlighted(std::vector<std::pair<double, double>> lonLats);
  const std::vector<std::pair<double, double>>& highlighted() const { return highlighted_; }
  /// The boring-information tool: a left press on a hovered boring emits boringPicked.
  void SetBoringInfoTool(bool on);
  bool boringInfoTool() const { return boringInfoTool_; }
  /// The boring the cross-section or boring-information tool marks: group and boring index, or -1, -1.
  std::pair<int, int> hoveredBoring() const { return {hoverGroup_, hoverIndex_}; }
  /// The first boring (visible groups in order, borings in order) drawn closer than r + 2 pixels to a window pixel;
  /// with insideArea only while the pixel lies inside the project's area.
  std::optional<std::pair<int, int>> BoringNear(const QPoint& at, bool insideArea) const;

  /// The symbol radius of a boring at a zoom level: 3, 4 from zoom 14, 5 from zoom 16.
  static int SymbolRadius(int zoom) { return zoom >= 16 ? 5 : zoom >= 14 ? 4 : 3; }
  /// The three labels of a scale bar of the given length: "0", the middle and the end ("m" below 2000 m, else "km").
  static std::array<QString, 3> ScaleBarLabels(double metres);
  /// The fill of a density cell with count borings (count > 0).
  static QColor DensityColour(int count);


  /// Draws every layer into painter over a window of the given size.
  void PaintMap(QPainter& painter, const QSize& size);
  /// The picture of the window as saved and copied: tiles with the scale bar, the area, the KuniJiban layer and the
  /// borings (no section lines, no rubber band).
  QImage RenderWindow();
  /// The picture of the project's area alone, at the current zoom and scale and centred on the area: every tile it
  /// needs (one tile of margin around it) is read from the disk cache or downloaded now. Tiles with the scale bar,
  /// the KuniJiban layer and the borings. A null image without an area.
  QImage RenderArea();
  /// Writes the window's picture (or the area's) as a JPEG file and confirms with "JPEG 保存しました"; a file that
  /// cannot be written shows nothing. True when written.
  bool SaveJpeg(const QString& path, bool areaOnly);
  /// The context menu's "jpegファイルに保存": asks for the range and the file, then SaveJpeg.
  void SaveJpegCommand();
  /// Asks for the JPEG file (a save dialog); an empty text cancels. Tests replace it.
  std::function<QString()> askJpegPath;
  /// The context menu's "クリップボードにコピー": the window's picture as an image on the clipboard.
  void CopyToClipboard();
  /// "全体表示": fits zoom and scale to the project's area and centres on it; nothing without an area.
  void FitToArea();
  /// Centres the map on a position (degrees), zooming in to 16 when the map shows less detail than that.
  void CentreOn(double longitude, double latitude);
  /// The context menu (nullptr while the cross-section tool is on). The caller owns it. With the window pixel of the
  /// right click on a boring (BoringNear) it also offers "柱状図を表示" (logRequested).
  QMenu* CreateContextMenu(std::optional<QPoint> at = std::nullopt);

  /// The timer that asks again for failed tiles and marker tiles whose delay has passed while the window sits idle
  /// (every second; tests shorten it).
  QTimer& retryTimer() { return *retryTimer_; }
  /// One tick of that timer: the number of tiles and marker tiles asked for again.
  int RetryFailedDownloads();
  /// The status bar's note when marker tiles of the shown map could not be fetched; empty otherwise.
  QString MissingMarkersNote() const;

  /// Copies the project's map record into the view (zoom, scale, centre, base map) and the view into one.
  void ApplyMapRecord(const CPrmMap& map);
  void CaptureMapRecord(CPrmMap& map) const;

 signals:
  /// The mouse moved over the map: its position (decimal degrees), or outside = true.
  void cursorMoved(double longitude, double latitude, bool outside);
  /// Zoom or scale changed.
  void viewChanged();
  /// The area tool changed the project's area.
  void areaChanged();
  /// The cross-section tool added or removed a boring of the section it edits.
  void sectionEdited(int section);
  /// The boring-information tool picked a boring of the main list.
  void boringPicked(int group, int index);
  /// "柱状図を表示" of the context menu on a boring of the main list.
  void logRequested(int group, int index);
  /// A short note for the status bar (why a click of a tool did nothing).
  void statusNote(const QString& note);
  /// MissingMarkersNote() changed.
  void markersNoteChanged(const QString& note);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PaintHighlighted(QPainter& p, const map::CViewport& v);
  /// The project's area in window pixels of a viewport: first corner at (left, top), second at (right, bottom),
  /// not normalised.
  QRect AreaPixels(const map::CViewport& v) const;
  std::vector<std::pair<double, double>> highlighted_;
  enum LayerBit : unsigned {
    kTiles = 1,
    kAreaRect = 2,
    kSections = 4,
    kOnline = 8,
    kBorings = 16,
    kRubberBand = 32,
  };
  void PaintLayers(QPainter& p, map::CMapAgent& agent, const QSize& size, unsigned layers);
  void PaintTiles(QPainter& p, map::CMapAgent& agent);
  void PaintScaleBar(QPainter& p, const map::CViewport& v, const QSize& size);
  void PaintArea(QPainter& p, const map::CViewport& v);
  void PaintRubberBand(QPainter& p, const map::CViewport& v);
  void PaintSections(QPainter& p, const map::CViewport& v);
  /// Downloads the tiles into the disk cache with a progress window; false when cancelled.
  bool FetchTilesWithProgress(int zoom, const std::vector<std::pair<int, int>>& tiles);
  void PaintOnline(QPainter& p, const map::CViewport& v);
  void PaintBorings(QPainter& p, const map::CViewport& v);
  void UpdateHover(const QPoint& at);
  bool AnyTool() const { return areaTool_ || sectionTool_ >= 0 || boringInfoTool_; }
  void FinishAreaDrag(const QPoint& at);
  /// The marker click: true when a marker was hit (its information shown when the service answered).
  bool ShowMarkerInfoAt(const QPoint& at);

  CManagerApp& app_;
  std::unique_ptr<map::CMapAgent> agent_;
  std::unique_ptr<online::CKunijibanAgent> kunijiban_;
  struct Reporter;
  std::unique_ptr<Reporter> reporter_;  ///< messages of the KuniJiban agent's background fetches

  bool panning_ = false;
  bool areaTool_ = false;
  int sectionTool_ = -1;
  bool boringInfoTool_ = false;
  int hoverGroup_ = -1;
  int hoverIndex_ = -1;
  bool areaDragging_ = false;
  AreaPart areaPart_ = AreaPart::None;
  QPoint dragPoint_;
  QPoint pressPoint_;
  double pressLon_ = 0, pressLat_ = 0;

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
  QImage frame_;  ///< the off-screen picture of paintEvent, kept between paints
  bool pictureCancelled_ = false;
  QTimer* retryTimer_ = nullptr;
  QString markersNote_;  ///< as last told through markersNoteChanged
  void UpdateMarkersNote();  ///< the last area picture was cancelled while its tiles were fetched
};
