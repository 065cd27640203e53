#include "mapview/MapView.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>

#include "ff/win/MessageBox.h"
#include "mapview/BoringInfoTool.h"
#include "mapview/MapProject.h"
#include "mapview/PanTool.h"
#include "mapview/SectionPickTool.h"
#include "online/KunijibanAgent.h"
#include "project/ProjectSignals.h"
#include "ui/FileDialogs.h"
#include "ui/ProgressDlg.h"

namespace {

/// The KuniJiban texts of a marker's documents: "ボーリングデータ：" and the available ones.
std::string MarkerInfoText(const online::KjMarkerInfo& info) {
  // A separator goes in only once something is listed: xml and soilMap give "XML, 土性図". With no
  // document the heading stands alone, a case ShowMarkerInfoAt handles before calling.
  std::string items;
  const auto add = [&](bool available, const char* name) {
    if (!available) return;
    if (!items.empty()) items += ", ";
    items += name;
  };
  add(info.xml, "XML");
  add(info.columnar, "柱状図");
  add(info.soilMap, "土性図");
  return "ボーリングデータ：" + items;
}

/// Great-circle distance in kilometres on a sphere of radius 6378.137 km between two points in degrees.
double GreatCircleKm(double lon1, double lat1, double lon2, double lat2) {
  const double k = M_PI / 180.0;
  const double c = std::sin(lat1 * k) * std::sin(lat2 * k) + std::cos(lat1 * k) * std::cos(lat2 * k) * std::cos((lon2 - lon1) * k);
  // Rounding can push the cosine of two coinciding points slightly above 1, where acos gives NaN;
  // the clamp turns that into a distance of 0.
  return std::acos(std::clamp(c, -1.0, 1.0)) * 6378.137;
}

}  // namespace

/// Shows the KuniJiban agent's messages. Its background fetches report from worker threads: their messages are
/// queued to the user-interface thread (the only answer they could get is Ok).
struct CManagerView::Reporter : ff::win::IMessageSink {
  explicit Reporter(QObject* view) : owner(view) {}
  ff::win::MessageAnswer Show(const std::string& text, const std::string& caption, ff::win::MessageKind kind,
                              ff::win::MessageButtons buttons) override {
    if (QThread::currentThread() == owner->thread()) return ff::win::ShowMessage(text, kind, buttons, caption);
    // The texts are captured by value because the caller goes on without waiting, and its strings
    // may be gone when the message appears. With the view as context object, Qt drops the call if
    // the view is destroyed first.
    QMetaObject::invokeMethod(owner, [text, caption, kind] { ff::win::ShowMessage(text, kind, ff::win::MessageButtons::Ok, caption); },
                              Qt::QueuedConnection);
    return ff::win::MessageAnswer::Ok;
  }
  QObject* owner;
};

CManagerView::CManagerView(std::unique_ptr<IMapProject> project, CProjectSignals* projectSignals,
                           const online::OnlineEnv& environment, const online::ProxyConfig& proxy,
                           std::shared_ptr<online::FetchPool> pool, QWidget* parent)
    : QWidget(parent), project_(std::move(project)), reporter_(std::make_unique<Reporter>(this)) {
  // Downloads finish on background threads; the repaint is queued to this widget's thread (and dropped once the
  // widget is gone).
  const auto repaint = [this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); };
  agent_ = std::make_unique<map::CMapAgent>(environment, pool, repaint);
  agent_->SetProxy(proxy);
  agent_->LoadPlaceholder();
  kunijiban_ = std::make_unique<online::CKunijibanAgent>(environment, std::move(pool), *reporter_, repaint);
  kunijiban_->SetProxy(proxy);
  layers_ = std::make_unique<CMapLayers>(*project_, *kunijiban_);
  // A large list is indexed on a worker thread, which asks for the paint of the new index when it is done.
  layers_->onIndexReady = [this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); };
  pan_ = std::make_unique<CPanTool>(*this, *project_);
  area_ = std::make_unique<CAreaTool>(*this, *project_);
  section_ = std::make_unique<CSectionPickTool>(*this, *project_);
  boringInfo_ = std::make_unique<CBoringInfoTool>(*this, *project_);
  tool_ = pan_.get();
  if (projectSignals) connect(projectSignals, &CProjectSignals::changed, this, &CManagerView::OnProjectChange);
  askJpegPath = [this] { return ui::AskSaveFile(this, "jpeg", QString(), QString(), "JPEG File (*.jpg);;All Files (*)", "jpg"); };
  // Failed downloads come back by themselves once their delay has passed, also while nobody pans or zooms.
  retryTimer_ = new QTimer(this);
  retryTimer_->setInterval(1000);
  connect(retryTimer_, &QTimer::timeout, this, &CManagerView::RetryFailedDownloads);
  retryTimer_->start();
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
}

CManagerView::~CManagerView() {
  // The agents stop their downloads before the view they report to goes.
  kunijiban_.reset();
  agent_.reset();
}

void CManagerView::OnProjectChange(const ProjectChange& change) {
  // The borings shown and their groups' visibility: the index of the borings is built again.
  if (change.parts & (kPartLists | kPartWhole)) layers_->ListsChanged();
  // The area, the sections, the borings shown and their groups' visibility: anything but the history alone.
  if (CProjectSignals::ChangesContents(change)) update();
}

bool CManagerView::LayerShown(Layer layer) const {
  switch (layer) {
    case Layer::Scale: return scaleShown_;
    case Layer::Borings: return boringsShown_;
    case Layer::Online: return onlineShown_;
    case Layer::Legend: return legendShown_;
  }
  return false;
}

void CManagerView::SetLayer(Layer layer, bool shown) {
  switch (layer) {
    case Layer::Scale: scaleShown_ = shown; break;
    case Layer::Borings: boringsShown_ = shown; break;
    case Layer::Online: onlineShown_ = shown; break;
    case Layer::Legend: legendShown_ = shown; break;
  }
  update();
  // Hiding the KuniJiban layer empties the note at once, without waiting for the next paint or
  // timer tick.
  UpdateMarkersNote();
}

void CManagerView::SetMapKind(int kind) {
  agent_->SetMapKind(kind);
  update();
}

void CManagerView::ApplyMapRecord(const CPrmMap& m) {
  map::CViewport& v = agent_->viewport();
  // A stored zoom outside the viewport's limits is brought to the nearest one, and a magnification
  // of zero or less becomes 1.0, since the scale is used as a factor of the map's size.
  v.zoom = std::clamp(m.zoom, map::CViewport::kMinZoom, map::CViewport::kMaxZoom);
  v.scale = m.magnification > 0 ? m.magnification : 1.0;
  v.centreLon = m.centerLongitude;
  v.centreLat = m.centerLatitude;
  if (m.baseMapKind != agent_->mapKind()) agent_->SetMapKind(m.baseMapKind);
  update();
  emit viewChanged();
}

void CManagerView::CaptureMapRecord(CPrmMap& m) const {
  const map::CViewport& v = agent_->viewport();
  m.zoom = v.zoom;
  m.magnification = v.scale;
  m.centerLongitude = v.centreLon;
  m.centerLatitude = v.centreLat;
  m.baseMapKind = agent_->mapKind();
}

void CManagerView::paintEvent(QPaintEvent*) {
  // Drawn off screen first (the widget is opaque), then copied in one go.
  if (frame_.size() != size()) frame_ = QImage(size(), QImage::Format_RGB32);
  {
    // The inner block ends this painter before the frame is used as the source of the copy.
    QPainter p(&frame_);
    PaintMap(p, size());
  }
  QPainter(this).drawImage(0, 0, frame_);
  UpdateMarkersNote();
}

unsigned CManagerView::LayersShown(unsigned wanted) const {
  // These three layers have no switch here: they are drawn whenever they are wanted. The others
  // also need their flag, so asking for everything with the borings switched off gives all bits
  // but kBorings.
  unsigned shown = wanted & (CMapLayers::kTiles | CMapLayers::kSections | CMapLayers::kMarks);
  if (scaleShown_) shown |= wanted & CMapLayers::kScale;
  // While a tool's overlay stands for the area, drawing the stored one too would show two
  // rectangles.
  if (!tool_->HidesArea()) shown |= wanted & CMapLayers::kArea;
  if (onlineShown_) shown |= wanted & CMapLayers::kOnline;
  if (boringsShown_) shown |= wanted & CMapLayers::kBorings;
  return shown;
}

void CManagerView::PaintMap(QPainter& p, const QSize& size) {
  layers_->Paint(p, *agent_, size, LayersShown(~0u));
  tool_->PaintOverlay(p, agent_->viewport());  // marks of the window's own, like the rubber band
}

void CManagerView::SetHighlighted(std::vector<std::pair<double, double>> lonLats) {
  layers_->highlighted = std::move(lonLats);
  update();
}

void CManagerView::SetCatalogMarkers(std::vector<std::pair<double, double>> lonLats) {
  layers_->catalogMarkers = std::move(lonLats);
  update();
}

int CManagerView::RetryFailedDownloads() {
  int asked = agent_->RetryDueTiles();
  const map::CViewport& v = agent_->viewport();
  // Below zoom 9 the KuniJiban layer draws nothing, so there is nothing to ask for.
  // MissingMarkersNote tests the same range; the two must stay in step, or the note would announce
  // retries that are not made.
  if (onlineShown_ && v.zoom >= 9 && v.zoom <= map::kMaxTileZoom) {
    // The agent works on the last viewport it was given, so this comes before the retry.
    kunijiban_->SetViewport(v);
    kunijiban_->SetProxy(agent_->proxy());
    asked += kunijiban_->RetryDueMarkers();
  }
  UpdateMarkersNote();
  return asked;
}

QString CManagerView::MissingMarkersNote() const {
  const map::CViewport& v = agent_->viewport();
  if (!onlineShown_ || v.zoom < 9 || v.zoom > map::kMaxTileZoom) return {};
  kunijiban_->SetViewport(v);
  const int missing = kunijiban_->MissingMarkerTiles();
  if (missing == 0) return {};
  return QString(" KuniJiban：%1 タイルのマーカーを取得できていません（自動で再取得します） ").arg(missing);
}

void CManagerView::UpdateMarkersNote() {
  const QString note = MissingMarkersNote();
  if (note == markersNote_) return;
  // Stored before the signal, so that a slot leading back here finds the note unchanged and the
  // signal is not repeated.
  markersNote_ = note;
  emit markersNoteChanged(note);
}

CManagerView::AreaPart CManagerView::AreaPartAt(const QPoint& at) const { return area_->PartAt(at); }

void CManagerView::SetTool(CMapTool* tool) {
  if (!tool) tool = pan_.get();
  // Choosing the active tool again skips Deactivate but still runs Activate. tool_ changes before
  // Activate, so code called from there already sees the new tool.
  if (tool != tool_) tool_->Deactivate();
  tool_ = tool;
  tool_->Activate();
  setCursor(tool_->cursor());
  update();
}

void CManagerView::SetAreaTool(bool on) {
  if (on) {
    // Switching on replaces whichever tool is active. Switching off acts only if this tool is the
    // active one, so a late "off" does not end another tool; the section and boring-info switches
    // work the same way.
    SetTool(area_.get());
  } else if (tool_ == area_.get()) {
    SetTool(nullptr);
  }
}

bool CManagerView::areaTool() const { return tool_ == area_.get(); }

void CManagerView::SetSectionTool(int section) {
  if (section >= 0) {
    // The section is set before the tool is activated, so that Activate starts with the right one.
    section_->SetSection(section);
    SetTool(section_.get());
  } else if (tool_ == section_.get()) {
    SetTool(nullptr);
  }
}

int CManagerView::sectionTool() const { return tool_ == section_.get() ? section_->section() : -1; }

void CManagerView::SetBoringInfoTool(bool on) {
  if (on) {
    SetTool(boringInfo_.get());
  } else if (tool_ == boringInfo_.get()) {
    SetTool(nullptr);
  }
}

bool CManagerView::boringInfoTool() const { return tool_ == boringInfo_.get(); }

std::optional<std::pair<int, int>> CManagerView::BoringNear(const QPoint& at, bool insideArea) const {
  const map::CViewport& v = agent_->viewport();
  if (insideArea) {
    const CPrmArea& area = project_->area();
    if (!area.IsSet()) return std::nullopt;
    const map::LonLat ll = v.PixelToLonLat(at.x(), at.y());
    CLatLon point;
    point.SetLatitudeDegrees(ll.lat);
    point.SetLongitudeDegrees(ll.lon);
    if (!area.Contains(point)) return std::nullopt;
  }
  return layers_->BoringAt(v, at.x(), at.y());
}

bool CManagerView::ShowMarkerInfoAt(const QPoint& at) {
  kunijiban_->SetViewport(agent_->viewport());
  const auto id = kunijiban_->MarkerAt(at.x(), at.y());
  // False means that no marker lies here. Once one is hit the result is true, even when its
  // information could not be fetched, because the user has been given a message.
  if (!id) return false;
  kunijiban_->SetProxy(agent_->proxy());
  const auto info = kunijiban_->FetchMarkerInfo(*id);
  if (!info) {
    ff::win::ShowMessage("ボーリング情報を取得できませんでした。\nネットワーク接続状態を確認してください。");
  } else if (!info->xml && !info->columnar && !info->soilMap) {
    // An answer that could not be read, or one that offers nothing: say so rather than show an empty list.
    ff::win::ShowMessage("ボーリング情報を取得できませんでした。");
  } else {
    ff::win::ShowMessage(MarkerInfoText(*info), ff::win::MessageKind::Information);
  }
  return true;
}

void CManagerView::mousePressEvent(QMouseEvent* e) {
  // The active tool first; a press it leaves goes to the pan tool.
  if (tool_->Press(*e) || tool_ == pan_.get()) return;
  pan_->Press(*e);
}

void CManagerView::mouseMoveEvent(QMouseEvent* e) {
  // A drag of the pan tool has the move; otherwise the tool (rubber band, hover).
  if (!pan_->Move(*e) && tool_ != pan_.get()) tool_->Move(*e);
  const QPoint at = e->position().toPoint();
  const auto ll = agent_->viewport().PixelToLonLat(at.x(), at.y());
  emit cursorMoved(ll.lon, ll.lat, false);
}

void CManagerView::mouseReleaseEvent(QMouseEvent* e) {
  if (tool_->Release(*e) || tool_ == pan_.get()) return;
  pan_->Release(*e);
}

void CManagerView::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click the tool leaves reloads the tile under the cursor, with the left button only.
  if (tool_->DoubleClick(*e) || e->button() != Qt::LeftButton) return;
  pan_->Stop();
  const QPoint at = e->position().toPoint();
  agent_->ReloadTileAt(at.x(), at.y());
  update();
}

void CManagerView::keyPressEvent(QKeyEvent* e) {
  // A key no tool takes goes to the base class, which lets it travel on to the parent widget.
  if (!tool_->Key(*e)) QWidget::keyPressEvent(e);
}

QMenu* CManagerView::CreateContextMenu(std::optional<QPoint> at) {
  if (!tool_->AllowsContextMenu()) return nullptr;
  auto* menu = new QMenu(this);
  // Without a position there is no boring to look for, and the menu holds just the two picture
  // commands.
  if (const auto near = at ? BoringNear(*at, false) : std::nullopt) {
    const auto [group, index] = *near;
    menu->addAction("柱状図を表示", this, [this, group, index] { emit logRequested(group, index); });
    menu->addSeparator();
  }
  menu->addAction("jpegファイルに保存", this, &CManagerView::SaveJpegCommand);
  menu->addAction("クリップボードにコピー", this, &CManagerView::CopyToClipboard);
  return menu;
}

void CManagerView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = CreateContextMenu(e->pos());
  if (!menu) return;
  menu->exec(e->globalPos());
  // The view is the menu's parent, so without this each right click would leave a menu behind
  // until the view is destroyed.
  menu->deleteLater();
}

void CManagerView::wheelEvent(QWheelEvent* e) {
  QPoint at = e->position().toPoint();
  // A wheel position outside the widget zooms about the centre instead.
  if (!rect().contains(at)) at = rect().center();
  if (agent_->ZoomByWheel(e->angleDelta().y() > 0, at.x(), at.y())) {
    update();
    emit viewChanged();
  }
}

void CManagerView::leaveEvent(QEvent*) {
  tool_->Leave();
  // The true flag marks the cursor as gone; the zeros are not a position.
  emit cursorMoved(0, 0, true);
}

QImage CManagerView::RenderWindow() {
  QImage image(size(), QImage::Format_RGB32);
  QPainter p(&image);
  // The window's layers without the section lines and the tool's marks.
  if (boringsShown_) layers_->WaitForIndex();  // a picture is drawn once: with every boring
  layers_->Paint(p, *agent_, size(),
                 LayersShown(CMapLayers::kTiles | CMapLayers::kScale | CMapLayers::kArea | CMapLayers::kOnline |
                             CMapLayers::kBorings));
  return image;
}

QImage CManagerView::RenderArea() {
  pictureCancelled_ = false;
  const CPrmArea& area = project_->area();
  if (!area.IsSet()) return {};
  const map::CViewport& view = agent_->viewport();
  const QRect pixels = CMapLayers::AreaPixels(area, view).normalized();
  // The picture is the area's pixel rectangle: its right and bottom edges are where the second corner lies.
  const int width = pixels.width() - 1, height = pixels.height() - 1;
  constexpr int kJpegLimit = 65500;
  if (width <= 0 || height <= 0 || width > kJpegLimit || height > kJpegLimit) return {};
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};

  // A map agent of its own covers the picture, centred on the area; the view's viewport stays as it is.
  map::CMapAgent picture(agent_->env(), nullptr);
  picture.SetProxy(agent_->proxy());
  picture.SetOnline(agent_->online());
  picture.SetMapKind(agent_->mapKind());
  map::CViewport& v = picture.viewport();
  v = view;
  v.window = {0, 0, width, height};
  const map::LonLat centre = view.PixelToLonLat((pixels.left() + pixels.left() + width) / 2.0,
                                                (pixels.top() + pixels.top() + height) / 2.0);
  v.centreLon = centre.lon;
  v.centreLat = centre.lat;
  // Every tile of the picture and one tile around it, from the disk cache or downloaded now.
  const map::TileXY a = map::LonLatToTile(v.zoom, v.PixelToLonLat(0, 0).lon, v.PixelToLonLat(0, 0).lat);
  const map::LonLat far = v.PixelToLonLat(width, height);
  const map::TileXY b = map::LonLatToTile(v.zoom, far.lon, far.lat);
  if (std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y)) {
    const int last = (1 << v.zoom) - 1;
    const int tx1 = std::clamp(static_cast<int>(std::floor(a.x)) - 1, 0, last);
    const int ty1 = std::clamp(static_cast<int>(std::floor(a.y)) - 1, 0, last);
    const int tx2 = std::clamp(static_cast<int>(std::floor(b.x)) + 1, 0, last);
    const int ty2 = std::clamp(static_cast<int>(std::floor(b.y)) + 1, 0, last);
    std::vector<std::pair<int, int>> tiles, missing;
    std::error_code ec;
    for (int ty = ty1; ty <= ty2; ++ty) {
      for (int tx = tx1; tx <= tx2; ++tx) {
        tiles.emplace_back(tx, ty);
        if (picture.online() && !std::filesystem::exists(picture.TileFilePath(v.zoom, tx, ty), ec)) {
          missing.emplace_back(tx, ty);
        }
      }
    }
    if (!missing.empty() && !FetchTilesWithProgress(v.zoom, missing)) {
      pictureCancelled_ = true;
      return {};
    }
    // Tiles in the disk cache now are drawn; a tile that could not be fetched stays the placeholder.
    for (const auto& [tx, ty] : tiles) {
      if (std::filesystem::exists(picture.TileFilePath(v.zoom, tx, ty), ec)) picture.LoadTileNow(v.zoom, tx, ty);
    }
  }
  QPainter p(&image);
  if (boringsShown_) layers_->WaitForIndex();
  layers_->Paint(p, picture, QSize(width, height),
                 LayersShown(CMapLayers::kTiles | CMapLayers::kScale | CMapLayers::kOnline | CMapLayers::kBorings));
  kunijiban_->SetViewport(view);
  return image;
}

bool CManagerView::FetchTilesWithProgress(int zoom, const std::vector<std::pair<int, int>>& tiles) {
  // The downloads run on the map's download pool; the window keeps painting and answering meanwhile. キャンセル
  // drops the picture at once: the running downloads are told to stop and nobody waits for them.
  CProgressDlg progress("JPEG保存", this);
  progress.SetLine1("地図タイルを取得しています...");
  progress.SetRange(static_cast<int>(tiles.size()));
  const auto batch = agent_->FetchTilesInBackground(zoom, tiles);
  int shown = 0;
  while (shown < batch->total && !progress.Cancelled()) {
    // This runs other events of the application too, so the view's own handlers can be called
    // inside this loop. The picture is not disturbed by a pan or zoom, since its viewport is
    // already a separate copy.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int done = batch->finished.load();
    // Workers only raise the counter; the dialog is moved on here, in the user-interface thread.
    // With 3 shown and 5 finished it takes two steps.
    while (shown < done) {
      progress.Step();
      ++shown;
    }
    // The short sleep keeps the wait from using a whole processor core.
    if (shown < batch->total) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  // True means the user did not cancel, not that every tile arrived. A cancel noticed after the
  // last tile still gives false.
  if (!progress.Cancelled()) return true;
  batch->cancelled = true;
  return false;
}

bool CManagerView::SaveJpeg(const QString& path, bool areaOnly) {
  const QImage image = areaOnly ? RenderArea() : RenderWindow();
  // Whole or not at all: a temporary file beside it, renamed when written.
  QSaveFile file(path);
  if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "JPG") || !file.commit()) return false;
  ff::win::ShowMessage("JPEG 保存しました", ff::win::MessageKind::Information);
  return true;
}

std::string CManagerView::ColourName(std::int32_t bgr) {
  // The nearest of the colours a user names; the area's frame is drawn in any colour the dialog gives it.
  static const std::pair<std::int32_t, const char*> kNames[] = {
      {0xFF00FF, "紫"}, {0x0000FF, "赤"}, {0x00FF00, "緑"}, {0x008000, "緑"}, {0xFF0000, "青"}, {0x800000, "紺"},
      {0x00FFFF, "黄"}, {0xFFFF00, "水色"}, {0x00A5FF, "オレンジ"}, {0x000000, "黒"}, {0xFFFFFF, "白"},
      {0x808080, "灰色"}, {0x800080, "紫"}, {0xCBC0FF, "ピンク"}, {0x2A2AA5, "茶色"}};
  const auto channel = [](std::int32_t c, int shift) { return (c >> shift) & 0xFF; };
  const char* best = kNames[0].second;
  long bestDistance = -1;
  for (const auto& [colour, name] : kNames) {
    long d = 0;
    for (const int shift : {0, 8, 16}) {
      const long diff = channel(colour, shift) - channel(bgr, shift);
      d += diff * diff;
    }
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  }
  return best;
}

void CManagerView::SaveJpegCommand() {
  const auto answer = ff::win::ShowMessage(
      "選択範囲に限定して出力しますか？\n\n「はい」　" + ColourName(project_->area().color) +
          "の領域ラインで画像がカットされます\n「いいえ」画面全域をそのままJPEG保存します",
      ff::win::MessageKind::Question, ff::win::MessageButtons::YesNoCancel, "JPEG保存の範囲");
  if (answer == ff::win::MessageAnswer::Cancel) return;
  const bool areaOnly = answer == ff::win::MessageAnswer::Yes;
  if (areaOnly && !project_->area().IsSet()) {
    ff::win::ShowMessage("範囲が設定されていないため、選択範囲のJPEG保存はできません。\n範囲選択で範囲を設定してください。");
    return;
  }
  const QString path = askJpegPath ? askJpegPath() : QString();
  if (path.isEmpty()) return;
  // A picture the user cancelled while its tiles were fetched ends quietly.
  if (!SaveJpeg(path, areaOnly) && !pictureCancelled_) {
    ff::win::ShowMessage("JPEGファイルを保存できませんでした。\nファイル名=" + path.toStdString());
  }
}

void CManagerView::CopyToClipboard() { QGuiApplication::clipboard()->setImage(RenderWindow()); }

void CManagerView::FitToArea() {
  const CPrmArea& area = project_->area();
  if (!area.IsSet()) return;
  map::CViewport& v = agent_->viewport();
  // The window must be up to date before its corners are converted below, as the viewport may not
  // have been painted at the current size yet.
  v.window = {0, 0, width(), height()};
  const double west = area.corner1.LongitudeDegrees(), north = area.corner1.LatitudeDegrees();
  const double east = area.corner2.LongitudeDegrees(), south = area.corner2.LatitudeDegrees();
  const map::LonLat wnw = v.PixelToLonLat(v.window.left, v.window.top);
  const map::LonLat wse = v.PixelToLonLat(v.window.right, v.window.bottom);
  const double areaWidth = GreatCircleKm(west, north, east, north);
  const double areaHeight = GreatCircleKm(west, north, west, south);
  const double windowWidth = GreatCircleKm(wnw.lon, wnw.lat, wse.lon, wnw.lat);
  const double windowHeight = GreatCircleKm(wnw.lon, wnw.lat, wnw.lon, wse.lat);
  // An area with one side of zero is still fitted by the other, whose ratio wins over HUGE_VAL;
  // with both zero there is no size to fit.
  if (!(areaWidth > 0) && !(areaHeight > 0)) return;
  // The factor by which the map may grow with the area still inside, keeping a tenth to spare: a
  // window 22 km wide and an area of 10 km give 22 / 11 = 2. The tighter direction decides; below
  // 1 the map has to shrink.
  const double ratio = std::min(areaHeight > 0 ? windowHeight / (areaHeight * 1.1) : HUGE_VAL,
                                areaWidth > 0 ? windowWidth / (areaWidth * 1.1) : HUGE_VAL);
  if (!std::isfinite(ratio) || !(ratio > 0)) return;

  // Steps of the scale table across zoom levels (each level doubles the size), as the wheel takes them: past 1.5
  // into the next level at 0.82, below 0.82 into the level before at 1.5.
  const auto& steps = map::CViewport::kScaleSteps;
  const int lastStep = static_cast<int>(steps.size()) - 1;
  int zoom = v.zoom;
  int step = 3;  // a scale that is not a step counts as 1.0
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    if (std::fabs(steps[static_cast<std::size_t>(i)] - v.scale) < 1e-13) step = i;
  }
  // Size is scale times 2 to the power of the zoom, which makes steps on different levels
  // comparable. From zoom 10 at 1.0 with ratio 2, zoom 11 at 1.0 gives 2 * 1024 / 2048 = 1 and
  // just fits.
  const double size0 = std::ldexp(v.scale, v.zoom);
  const auto fits = [&](int z, int s) {
    return ratio * size0 / std::ldexp(steps[static_cast<std::size_t>(s)], z) >= 1.0;
  };
  if (ratio > 1) {
    for (;;) {
      // The next step is tried first and taken only if it fits, so the loop ends on the largest
      // one that does.
      int z = zoom, s = step + 1;
      if (s > lastStep) {
        if (zoom >= map::CViewport::kMaxZoom) break;
        // A new level starts at index 1; neither direction moves to index 0.
        z = zoom + 1, s = 1;
      }
      if (!fits(z, s)) break;
      zoom = z, step = s;
    }
  } else {
    // Shrinks until the area fits, or stops at the smallest step of the lowest zoom, where it may
    // still not fit.
    while (!fits(zoom, step)) {
      if (step - 1 >= 1) {
        --step;
      } else if (zoom > map::CViewport::kMinZoom) {
        --zoom, step = lastStep;
      } else {
        break;
      }
    }
  }
  zoom = std::clamp(zoom, map::CViewport::kMinZoom, map::CViewport::kMaxZoom);
  v.zoom = zoom;
  v.scale = steps[static_cast<std::size_t>(step)];
  // Centre on the middle of the area's pixel rectangle.
  const QRect corners = CMapLayers::AreaPixels(area, v);
  const map::LonLat centre =
      v.PixelToLonLat((corners.left() + corners.right()) / 2.0, (corners.top() + corners.bottom()) / 2.0);
  v.centreLon = centre.lon;
  v.centreLat = centre.lat;
  update();
  emit viewChanged();
}

void CManagerView::CentreOn(double longitude, double latitude) {
  map::CViewport& v = agent_->viewport();
  // Zooms in to 16 when further out, but keeps a closer zoom; the scale stays as it is.
  if (v.zoom < 16) v.zoom = 16;
  v.centreLon = longitude;
  v.centreLat = latitude;
  update();
  emit viewChanged();
}
