// CManagerView: the map view of the main window. It draws the layers of CMapLayers (tiles with the scale bar, the
// project's area, the cross-section lines, the KuniJiban markers or density grid, the borings of the main list) and
// forwards the mouse and the keys to the active map tool (CMapTool: pan, area, section boring picking, boring
// information); wheel zoom, tile reload (double-click) and the context menu are its own. It reads the project through
// IMapProject, repaints itself on every change of the project's contents (CProjectSignals), saves the picture as
// JPEG, copies it to the clipboard and fits the map to the project's area. Positions are window pixels of the map
// agent's viewport.
//
// Painting goes through one off-screen image of the client size, kept between paints.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <array>
#include <vector>

#include "map/MapAgent.h"
#include "mapview/AreaTool.h"
#include "mapview/MapLayers.h"
#include "project/ProjectRecords.h"

class CBoringInfoTool;
class CPanTool;
class CProjectSignals;
class CSectionPickTool;
class IMapProject;
class QMenu;
class QTimer;
struct ProjectChange;

namespace online {
class CKunijibanAgent;
}

class CManagerView : public QWidget {
  Q_OBJECT

 public:
  /// project: what the view reads and its tools edit; projectSignals: the project's notifications, followed for
  /// repaints (may be null); environment and proxy: of the map's downloads (the proxy dialog sets the agent's copy).
  CManagerView(std::unique_ptr<IMapProject> project, CProjectSignals* projectSignals,
               const online::OnlineEnv& environment, const online::ProxyConfig& proxy,
               std::shared_ptr<online::FetchPool> pool, QWidget* parent = nullptr);
  ~CManagerView() override;

  map::CMapAgent& agent() { return *agent_; }
  online::CKunijibanAgent& kunijiban() { return *kunijiban_; }

  /// The layer toggles of the 表示 menu; they last for the run. Scale is shown at first, the others are not;
  /// Online is the KuniJiban markers (zoom 13 and above) or density grid (zoom 9 to 12); Legend is kept for the
  /// menu (no legend is drawn).
  enum class Layer { Scale, Borings, Online, Legend };
  bool LayerShown(Layer layer) const;
  /// Sets a layer's flag and repaints.
  void SetLayer(Layer layer, bool shown);
  void ToggleLayer(Layer layer) { SetLayer(layer, !LayerShown(layer)); }
  /// The base map (0 標準地図, 1 淡色地図, 2 白地図, 3 写真); repaints.
  void SetMapKind(int kind);

  /// The active tool (the pan tool when no other is on).
  CMapTool& tool() const { return *tool_; }
  /// Makes a tool active; nullptr: the pan tool.
  void SetTool(CMapTool* tool);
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
  using AreaPart = CAreaTool::Part;
  AreaPart AreaPartAt(const QPoint& at) const;
  /// The area tool: on while the area dialog is open.
  void SetAreaTool(bool on);
  bool areaTool() const;
  /// The cross-section tool: on (section = index into the project's sections) while the section dialog edits that
  /// section; -1 turns it off. A left press on a hovered boring inside the area appends it to the section, a right
  /// press removes the section's last boring (asking first when boundary lines have points past the new end); a
  /// left press on a boring outside the area tells why in statusNote.
  void SetSectionTool(int section);
  int sectionTool() const;
  /// Positions (longitude, latitude) to mark on the map: the rows selected in the boring-add dialog.
  void SetHighlighted(std::vector<std::pair<double, double>> lonLats);
  const std::vector<std::pair<double, double>>& highlighted() const { return layers_->highlighted; }
  /// Positions (longitude, latitude) of the team catalogue's borings shown as markers of their own colour (while the
  /// boring-add dialog's catalogue source is open); empty: none.
  void SetCatalogMarkers(std::vector<std::pair<double, double>> lonLats);
  const std::vector<std::pair<double, double>>& catalogMarkers() const { return layers_->catalogMarkers; }
  /// The boring-information tool: a left press on a hovered boring emits boringPicked.
  void SetBoringInfoTool(bool on);
  bool boringInfoTool() const;
  /// The boring the cross-section or boring-information tool marks: group and boring index, or -1, -1.
  std::pair<int, int> hoveredBoring() const { return tool_->hoveredBoring(); }
  /// The first boring (visible groups in order, borings in order) drawn singly closer than r + 2 pixels to a window
  /// pixel, found through the layers' index (none over a cluster mark); with insideArea only while the pixel lies
  /// inside the project's area.
  std::optional<std::pair<int, int>> BoringNear(const QPoint& at, bool insideArea) const;

  /// Waits until the borings' index of the lists as they are now is built (a large list is indexed on a worker
  /// thread and drawn when it is done; pictures and benchmarks wait for it).
  void WaitForBoringIndex() { layers_->WaitForIndex(); }
  /// The cluster marks of the last paint (window pixel and count).
  const std::vector<CMapLayers::ClusterMark>& clusterMarks() const { return layers_->lastClusters(); }

  static int SymbolRadius(int zoom) { return CMapLayers::SymbolRadius(zoom); }
  static std::array<QString, 3> ScaleBarLabels(double metres) { return CMapLayers::ScaleBarLabels(metres); }
  /// The marker click: true when a KuniJiban marker lies at the window pixel (its information shown when the
  /// service answered).
  bool ShowMarkerInfoAt(const QPoint& at);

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
  /// The name of a colour (0x00BBGGRR) as the user would call it: the nearest of a few named colours.
  static std::string ColourName(std::int32_t bgr);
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
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  /// The layers shown (CMapLayers bits) of the window or its pictures.
  unsigned LayersShown(unsigned wanted) const;
  /// Downloads the tiles into the disk cache with a progress window; false when cancelled.
  bool FetchTilesWithProgress(int zoom, const std::vector<std::pair<int, int>>& tiles);
  void OnProjectChange(const ProjectChange& change);
  void UpdateMarkersNote();

  std::unique_ptr<IMapProject> project_;
  std::unique_ptr<map::CMapAgent> agent_;
  std::unique_ptr<online::CKunijibanAgent> kunijiban_;
  struct Reporter;
  std::unique_ptr<Reporter> reporter_;  ///< messages of the KuniJiban agent's background fetches
  std::unique_ptr<CMapLayers> layers_;

  bool scaleShown_ = true;
  bool boringsShown_ = false;
  bool onlineShown_ = false;
  bool legendShown_ = false;

  std::unique_ptr<CPanTool> pan_;
  std::unique_ptr<CAreaTool> area_;
  std::unique_ptr<CSectionPickTool> section_;
  std::unique_ptr<CBoringInfoTool> boringInfo_;
  CMapTool* tool_ = nullptr;

  QImage frame_;  ///< the off-screen picture of paintEvent, kept between paints
  bool pictureCancelled_ = false;  ///< the last area picture was cancelled while its tiles were fetched
  QTimer* retryTimer_ = nullptr;
  QString markersNote_;  ///< as last told through markersNoteChanged
};
