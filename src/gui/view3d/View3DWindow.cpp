/*
 * Shows the borings, sections and surfaces of a project in a window and keeps the picture in step
 * with the project, the elevation folder and the boring logs. Rebuild is the centre: it collects
 * the input, asks the cache for logs, builds the scene and hands both to the view, from which the
 * menu and the status line are then filled. The cache reads logs on a worker thread and passes
 * them to the window's thread, where logsRead leads to another Rebuild that finds them. Project
 * notices and folder changes start a timer, and a rebuild follows when the fingerprint or the
 * elevation key differs. The clip box and the hidden borings are kept by the window, so they
 * outlast a scene.
 */
#include "view3d/View3DWindow.h"

#include <QSaveFile>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "boring/BoringFile.h"
#include "ff/win/MessageBox.h"
#include "project/ManagerDoc.h"
#include "project/ProjectSignals.h"
#include "soil/SoilSetting.h"
#include "ui/FileDialogs.h"
#include "view3d/View3D.h"

// ---- CColumnLogCache

CColumnLogCache::CColumnLogCache(QObject* parent) : QObject(parent), worker_([this] { Work(); }) {}

// The worker uses the mutex, the queue and the results, so it has to end before those members go.
// Paths still queued are dropped, but a file being read is finished first, so closing can take as
// long as one read.
CColumnLogCache::~CColumnLogCache() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex: otherwise the worker could test its wait condition, miss the change and
    // fall asleep after the notification, and join would hang.
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

// Takes no lock because logs_ is filled in TakeResults on the owner's thread; call it from that
// thread. Null means that there is no log yet, whether the file was not asked for, is still
// waiting or could not be read.
const scene3d::ColumnLog* CColumnLogCache::Find(const std::string& path) const {
  const auto it = logs_.find(path);
  return it == logs_.end() ? nullptr : &it->second;
}

// Queues a path the first time it is asked for. It is marked as known here and not when it has
// been read, so a rebuild may pass its whole list again, and a file that failed is not queued a
// second time. For "a", "", "a", "b" on a new cache, a and b are queued and asked_ grows by 2.
void CColumnLogCache::Request(const std::vector<std::string>& paths) {
  std::vector<std::string> fresh;
  for (const std::string& p : paths) {
    if (p.empty() || known_.count(p)) continue;
    known_[p] = true;
    fresh.push_back(p);
  }
  if (fresh.empty()) return;
  // asked_, answered_ and known_ are used on the owner's thread alone, so they stay outside the
  // mutex.
  asked_ += fresh.size();
  {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), fresh.begin(), fresh.end());
  }
  // One wake is enough for several paths: there is a single worker, and it empties the queue
  // before it sleeps again.
  wake_.notify_one();
}

// The worker's loop, one path a turn. The mutex is held while a path is taken and while a result
// is stored, but not during the read, so a slow file does not block Request on the window's
// thread.
void CColumnLogCache::Work() {
  while (true) {
    std::string path;
    {
      std::unique_lock lock(mutex_);
      // The condition is tested before sleeping, so paths queued before the thread got here are
      // not missed.
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      path = std::move(queue_.front());
      queue_.pop_front();
    }
    Result r;
    r.path = path;
    r.ok = scene3d::ReadColumnLog(path, r.log, r.why);
    bool post = false;
    {
      std::lock_guard lock(mutex_);
      // A read that ends during shutdown is thrown away, so nothing more is posted to an object
      // that is being destroyed.
      if (stop_) return;
      results_.push_back(std::move(r));
      // One report for a run of reads: the owner takes every result that has come in by then.
      post = !posted_;
      // If three reads end before the owner's event loop runs, the first one posts and the other
      // two just add their results; the one TakeResults call then gets all three.
      posted_ = true;
    }
    // Queued, so that the call runs on the thread this object lives in, where logs_ may be changed
    // without a lock.
    if (post) QMetaObject::invokeMethod(this, [this] { TakeResults(); }, Qt::QueuedConnection);
  }
}

// The results are taken and posted_ is cleared under one lock. A result stored after that finds
// posted_ false and posts again; with two separate locks, one stored in between would wait
// unreported. The logs are then moved into the map without holding up the worker.
void CColumnLogCache::TakeResults() {
  std::vector<Result> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(results_);
    posted_ = false;
  }
  for (Result& r : taken) {
    // Failed reads count as answered too.
    ++answered_;
    if (r.ok) {
      logs_[r.path] = std::move(r.log);
    } else {
      unreadable_.push_back(r.path + "（" + r.why + "）");
    }
  }
  // One signal for the whole batch, so the window rebuilds once and not once per file.
  if (!taken.empty()) emit logsRead();
}

// ---- C3DWindow

C3DWindow::C3DWindow(const CManagerDoc& doc, const CBoringFile& list, const CSoilSetting& soils, QWidget* parent)
    : QMainWindow(parent), doc_(doc), list_(list), soils_(soils) {
  setWindowTitle("3D表示");
  view_ = new CView3D(this);
  setCentralWidget(view_);
  logs_ = new CColumnLogCache(this);

  QToolBar* bar = addToolBar("3D表示");
  bar->setObjectName("view3d");
  bar->addAction("全体表示", view_, &CView3D::FitAll);
  bar->addAction("再読込", this, &C3DWindow::Reload)->setToolTip("標高データのファイルを読み直して表示を作り直します");
  bar->addAction("上から", this, [this] { view_->ShowFrom(CView3D::ViewFrom::Above); });
  bar->addAction("南から", this, [this] { view_->ShowFrom(CView3D::ViewFrom::South); });
  bar->addAction("東から", this, [this] { view_->ShowFrom(CView3D::ViewFrom::East); });
  bar->addSeparator();
  bar->addWidget(new QLabel(" 鉛直倍率 ", this));
  exaggeration_ = new QSpinBox(this);
  exaggeration_->setRange(static_cast<int>(Camera3D::kMinExaggeration), static_cast<int>(Camera3D::kMaxExaggeration));
  exaggeration_->setValue(static_cast<int>(view_->camera().exaggeration));
  exaggeration_->setSuffix(" 倍");
  bar->addWidget(exaggeration_);
  // Connected after setValue, so filling in the camera's present value does not call back into the
  // view.
  connect(exaggeration_, &QSpinBox::valueChanged, this, [this](int v) { view_->SetExaggeration(static_cast<float>(v)); });
  bar->addSeparator();
  auto* ground = new QCheckBox("地表面", this);
  // Here and in the switches below, the start state is set before the connection and so does not
  // reach the options. It has to agree with the defaults of CSceneRenderer::Options.
  ground->setChecked(true);
  connect(ground, &QCheckBox::toggled, this, [this](bool on) {
    view_->options().ground = on;
    view_->update();
  });
  bar->addWidget(ground);
  auto* curtains = new QCheckBox("断面", this);
  curtains->setChecked(true);
  connect(curtains, &QCheckBox::toggled, this, [this](bool on) {
    view_->options().curtains = on;
    view_->update();
  });
  bar->addWidget(curtains);
  // The button switches all boundary surfaces together, while its menu, filled by
  // UpdateSurfaceMenu, hides single ones by their border id.
  auto* surfaces = new QToolButton(this);
  surfaces->setText("境界面");
  surfaces->setCheckable(true);
  surfaces->setChecked(true);
  surfaces->setToolTip("断面の境界線を結んだ境界面（▼で境界ごとに切り替え）");
  surfaceMenu_ = new QMenu(surfaces);
  surfaces->setMenu(surfaceMenu_);
  surfaces->setPopupMode(QToolButton::MenuButtonPopup);
  connect(surfaces, &QToolButton::toggled, this, [this](bool on) {
    view_->options().surfaces = on;
    view_->update();
  });
  bar->addWidget(surfaces);
  auto* marks = new QCheckBox("N値・水位", this);
  marks->setChecked(true);
  marks->setToolTip("N値を柱の東側に長さで（50 以上は最長）、孔内水位を十字で示します（ボーリング 500 本まで）");
  connect(marks, &QCheckBox::toggled, this, [this](bool on) {
    view_->options().columnMarks = on;
    view_->update();
  });
  bar->addWidget(marks);
  auto* names = new QCheckBox("名前", this);
  connect(names, &QCheckBox::toggled, this, [this](bool on) {
    view_->options().names = on;
    view_->update();
  });
  bar->addWidget(names);
  auto* legend = new QCheckBox("凡例", this);
  legend->setChecked(true);
  connect(legend, &QCheckBox::toggled, this, [this](bool on) {
    view_->options().legend = on;
    view_->update();
  });
  bar->addWidget(legend);
  bar->addWidget(new QLabel(" 地表面の透明度 ", this));
  auto* clear = new QSpinBox(this);
  clear->setRange(0, 100);
  clear->setSuffix(" %");
  // The box shows transparency, the renderer takes opacity. Rounding matters because the constant
  // is widened to double: a float 0.8 would give 19.9999988, which a plain cast would turn into 19
  // and not 20.
  clear->setValue(static_cast<int>(std::lround((1.0 - static_cast<double>(CSceneRenderer::kGroundOpacity)) * 100)));
  connect(clear, &QSpinBox::valueChanged, this, [this](int percent) {
    view_->options().groundOpacity = static_cast<float>(100 - percent) / 100.0f;
    view_->update();
  });
  bar->addWidget(clear);
  bar->addAction("切り取り...", this, &C3DWindow::AskClipBox)
      ->setToolTip("平面の範囲と標高の範囲を指定して、その内側だけを表示します");
  showAll_ = bar->addAction("すべて表示", this, &C3DWindow::ShowAllBorings);
  showAll_->setToolTip("右クリックの「非表示」で隠したボーリングをすべて表示します");
  showAll_->setEnabled(false);
  bar->addSeparator();
  bar->addWidget(new QLabel(" ボーリング ", this));
  setBox_ = new QComboBox(this);
  setBox_->addItems({"エリア内", "表示中のグループ"});
  // Connected after addItems, which moves the index from -1 to 0. Connected earlier, that would
  // run SetBoringSet and Rebuild while the status label does not exist yet.
  connect(setBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
    SetBoringSet(i == 0 ? scene3d::BoringSet::Area : scene3d::BoringSet::ShownGroups);
  });
  bar->addWidget(setBox_);
  bar->addSeparator();
  bar->addAction("画像保存...", this, [this] { AskSavePicture(1.0); });
  bar->addAction("画像保存（2倍）...", this, [this] { AskSavePicture(2.0); });

  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);
  readout_ = new QLabel(this);
  statusBar()->addPermanentWidget(readout_);
  statusBar()->addPermanentWidget(
      new QLabel("左ドラッグ: 回転　中ドラッグ/Shift+左: 移動　ホイール: 拡大縮小　Ctrl+クリック: 距離", this));
  view_->SetLogLookup([this](const std::string& path) { return logs_->Find(path); });
  connect(view_, &CView3D::readoutChanged, readout_, &QLabel::setText);
  connect(view_, &CView3D::distanceMeasured, this, [this](const QString& text) { statusBar()->showMessage(text, 20000); });

  connect(view_, &CView3D::logRequested, this, &C3DWindow::logRequested);
  connect(view_, &CView3D::borderInputRequested, this, &C3DWindow::borderInputRequested);
  connect(view_, &CView3D::groundUseRequested, this,
          [this](const QString& path, bool use) { emit groundUseRequested(path.toStdString(), use); });
  connect(view_, &CView3D::hideRequested, this,
          [this](const QString& path) { SetBoringHidden(path.toStdString(), true); });
  connect(view_, &CView3D::glFailed, this, [](const QString& reason) {
    ff::win::ShowMessage(reason.toStdString(), ff::win::MessageKind::Exclamation);
  });
  // The camera stays where the user put it. The rebuild asks for the same paths again, but the
  // cache skips known ones, so this does not go round in a loop.
  connect(logs_, &CColumnLogCache::logsRead, this, [this] { Rebuild(false); });
  // Each start() sets the single shot back to its full delay, so a burst of notices ends in one
  // check, kFollowDelayMs after the last of them.
  watch_.setSingleShot(true);
  watch_.setInterval(kFollowDelayMs);
  connect(&watch_, &QTimer::timeout, this, &C3DWindow::RefreshIfChanged);
  connect(&folderWatch_, &QFileSystemWatcher::directoryChanged, this, [this] { watch_.start(); });
  resize(1100, 760);
  // Has to come last: it uses the view, the log cache, the surface menu and the status label made
  // above.
  Rebuild(true);
}

C3DWindow::~C3DWindow() = default;

// Serves both the combo box and callers in code. The camera frames the scene again, since another
// set of borings may lie elsewhere.
void C3DWindow::SetBoringSet(scene3d::BoringSet set) {
  set_ = set;
  if (setBox_->currentIndex() != (set == scene3d::BoringSet::Area ? 0 : 1)) {
    // Without the block, moving the box to the new set would call this method again through its
    // signal and build the scene twice.
    const QSignalBlocker block(setBox_);
    setBox_->setCurrentIndex(set == scene3d::BoringSet::Area ? 0 : 1);
  }
  Rebuild(true);
}

void C3DWindow::Follow(CProjectSignals& notices) {
  connect(&notices, &CProjectSignals::changed, this, [this](const ProjectChange& change) {
    if (CProjectSignals::ChangesContents(change)) watch_.start();
  });
}

// Compares before building, so a notice that changes nothing in the scene costs no rebuild. The
// folder is just an output that ElevationKey needs; it is not used here.
void C3DWindow::RefreshIfChanged() {
  UpdateTitle();
  std::filesystem::path folder;
  if (scene3d::SceneFingerprint(doc_, list_, soils_) != fingerprint_ || ElevationKey(folder) != elevationKey_) {
    Rebuild(false);
  }
}

// An empty stored key differs from any real one, so ElevationPoints reads the files even where the
// folder's time has not changed, as when a file was overwritten in place. Logs already in the
// cache are not read again.
void C3DWindow::Reload() {
  elevationKey_.clear();  // the elevation files are read again
  Rebuild(false);
}

// low and high are absolute plane coordinates and elevation, with the corners in either order on
// each axis. The renderer's box is relative to the origin of the present scene, so this has to run
// again after every SetScene, as Rebuild does.
void C3DWindow::SetClipBox(bool clip, const scene3d::Vec3& low, const scene3d::Vec3& high) {
  CSceneRenderer::Options& o = view_->options();
  const scene3d::Vec3& origin = view_->scene().origin;
  o.clip = clip;
  // Kept in plane coordinates: a scene built again (another origin) is cut at the same place.
  clip_ = clip;
  clipLow_ = low;
  clipHigh_ = high;
  if (clip) {
    const auto rel = [&](const scene3d::Vec3& v) {
      // Subtracted in double and narrowed afterwards: the small difference keeps its centimetres
      // in a float, which a large plane coordinate might not.
      return QVector3D(static_cast<float>(v.x - origin.x), static_cast<float>(v.y - origin.y),
                       static_cast<float>(v.z - origin.z));
    };
    // Sorted axis by axis: elevations entered as 10 and -5 give a box from -5 to 10.
    o.clipLow = rel({std::min(low.x, high.x), std::min(low.y, high.y), std::min(low.z, high.z)});
    o.clipHigh = rel({std::max(low.x, high.x), std::max(low.y, high.y), std::max(low.z, high.z)});
  }
  view_->update();
}

void C3DWindow::AskClipBox() {
  const scene3d::Bounds& b = view_->scene().bounds;
  if (!b.valid) return;
  const scene3d::Vec3& o = view_->scene().origin;
  const CSceneRenderer::Options& now = view_->options();
  // Where a box is set it is offered again, else the whole scene.
  const auto absolute = [&](const QVector3D& v) {
    return scene3d::Vec3{static_cast<double>(v.x()) + o.x, static_cast<double>(v.y()) + o.y,
                         static_cast<double>(v.z()) + o.z};
  };
  // The bounds and the renderer's box are both relative to the scene's origin, so it is added back
  // to show survey values.
  const scene3d::Vec3 low = now.clip ? absolute(now.clipLow) : scene3d::Vec3{b.min.x + o.x, b.min.y + o.y, b.min.z + o.z};
  const scene3d::Vec3 high =
      now.clip ? absolute(now.clipHigh) : scene3d::Vec3{b.max.x + o.x, b.max.y + o.y, b.max.z + o.z};
  QDialog dialog(this);
  dialog.setWindowTitle("切り取り");
  auto* grid = new QGridLayout;
  const auto box = [&](double v) {
    auto* s = new QDoubleSpinBox(&dialog);
    // The range has to be set before the value: a QDoubleSpinBox starts with 0 to 99.99 and would
    // cut 1234.5 down to 99.99.
    s->setRange(-1e7, 1e7);
    s->setDecimals(2);
    s->setSuffix(" m");
    s->setValue(v);
    return s;
  };
  // Survey X is the northing, Y the easting.
  QDoubleSpinBox* spins[3][2] = {{box(low.y), box(high.y)}, {box(low.x), box(high.x)}, {box(low.z), box(high.z)}};
  const char* names[] = {"X（北）", "Y（東）", "標高"};
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(names[r], &dialog), r, 0);
    grid->addWidget(spins[r][0], r, 1);
    grid->addWidget(new QLabel("～", &dialog), r, 2);
    grid->addWidget(spins[r][1], r, 3);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* whole = buttons->addButton("解除", QDialogButtonBox::ResetRole);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // 2 is neither Rejected (0) nor Accepted (1), so exec tells removing the box apart from
  // cancelling.
  connect(whole, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(2); });
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  const int answer = dialog.exec();
  if (answer == 2) SetClipBox(false);
  if (answer != QDialog::Accepted) return;
  SetClipBox(true, {spins[1][0]->value(), spins[0][0]->value(), spins[2][0]->value()},
             {spins[1][1]->value(), spins[0][1]->value(), spins[2][1]->value()});
}

void C3DWindow::SetCrossingTolerance(double metres) {
  crossingTolerance_ = metres;
  Rebuild(false);
}

// Runs after each new scene, as the borders with a surface can change. The hidden ids are kept in
// the view's options, so a surface switched off stays off when its entry is made again.
void C3DWindow::UpdateSurfaceMenu() {
  surfaceMenu_->clear();
  const scene3d::SceneInput& in = view_->input();
  for (const auto& [border, mesh] : view_->scene().surfaces) {
    const auto found = std::find_if(in.borders.begin(), in.borders.end(),
                                    [id = border](const scene3d::BorderInput& b) { return b.id == id; });
    QAction* a = surfaceMenu_->addAction(found != in.borders.end() ? QString::fromStdString(found->name) : "境界");
    a->setCheckable(true);
    a->setChecked(!view_->options().hiddenSurfaces.count(border));
    // The id is copied into the lambda because the action outlives the loop and its references.
    connect(a, &QAction::toggled, this, [this, id = border](bool on) {
      if (on) {
        view_->options().hiddenSurfaces.erase(id);
      } else {
        view_->options().hiddenSurfaces.insert(id);
      }
      view_->update();
    });
  }
  if (surfaceMenu_->isEmpty()) surfaceMenu_->addAction("境界面なし（境界線が 2 断面以上にある境界がありません）")->setEnabled(false);
}

void C3DWindow::UpdateTitle() {
  const QString site = QString::fromStdString(doc_.jobsite.siteName);
  setWindowTitle(site.isEmpty() ? QString("3D表示") : "3D表示 - " + site);
}

void C3DWindow::SetElevationDownloadFolder(const std::filesystem::path& folder) {
  downloadFolder_ = folder;
  Rebuild(false);
}

// Joins what the elevation points depend on into one text: folder, its time, the area's corners,
// the zone and the mesh kind. Empty means that the ground does not come from elevation files:
// another ground source, no area or no folder. The folder comes back through the parameter.
std::string C3DWindow::ElevationKey(std::filesystem::path& folder) const {
  folder.clear();
  if (doc_.jobsite.groundSource != 0 || !doc_.area.IsSet()) return {};
  folder = doc_.dem.source == 1 ? std::filesystem::path(doc_.dem.folder) : downloadFolder_;
  if (folder.empty()) return {};
  std::error_code ec;
  const auto changed = std::filesystem::last_write_time(folder, ec);  // files added or removed
  // A folder whose time cannot be read counts as 0, so the key changes once it can be read.
  const std::string key = folder.string() + "|" + std::to_string(ec ? 0 : changed.time_since_epoch().count()) + "|" +
                          std::to_string(doc_.area.corner1.latitude) + "," + std::to_string(doc_.area.corner1.longitude) +
                          "," + std::to_string(doc_.area.corner2.latitude) + "," +
                          std::to_string(doc_.area.corner2.longitude) + "|" + std::to_string(doc_.jobsite.zone) + "|" +
                          std::to_string(doc_.dem.meshKind);
  return key;
}

// Returns the window's own points, read again when the key has changed, or null when the ground
// has to come from the collars. The pointer is to a member that the next call may refill.
const std::vector<scene3d::Vec3>* C3DWindow::ElevationPoints() {
  std::filesystem::path folder;
  const std::string key = ElevationKey(folder);
  // Files added to or taken from the folder lead to a check as a notice of the project does.
  const QString watched = QString::fromStdString(folder.string());
  // At most one folder is watched. With no folder in use the old watch is removed and none added;
  // a folder that does not exist yet is tried again at the next rebuild.
  if (!folderWatch_.directories().contains(watched)) {
    if (!folderWatch_.directories().isEmpty()) folderWatch_.removePaths(folderWatch_.directories());
    if (!watched.isEmpty() && std::filesystem::is_directory(folder)) folderWatch_.addPath(watched);
  }
  if (key.empty()) {
    elevationKey_.clear();
    elevationPoints_.clear();
    return nullptr;
  }
  if (key != elevationKey_) {
    // Stored whatever the read brings, so a folder without usable points is not read again at
    // every rebuild.
    elevationKey_ = key;
    elevationPoints_ = scene3d::ElevationGroundPoints(folder, doc_, kMaxElevationPoints, &elevationFiles_);
  }
  // Fewer than three points cannot span a surface.
  return elevationPoints_.size() >= 3 ? &elevationPoints_ : nullptr;
}

// Builds the scene anew from the project. fit frames the camera on it; refreshes pass false to
// keep the user's view. Logs not read yet are simply missing from this scene and are added by the
// rebuild that follows logsRead.
void C3DWindow::Rebuild(bool fit) {
  fingerprint_ = scene3d::SceneFingerprint(doc_, list_, soils_);
  const scene3d::LogLookup lookup = [this](const std::string& path) { return logs_->Find(path); };
  const std::vector<scene3d::Vec3>* elevation = ElevationPoints();
  groundFromElevation_ = elevation != nullptr;
  scene3d::SceneInput input =
      scene3d::CollectSceneInput(doc_, list_, soils_, set_, lookup, elevation, crossingTolerance_);
  hiddenShown_ = scene3d::HideColumns(input, hidden_);
  std::vector<std::string> paths;
  paths.reserve(input.columns.size());
  for (const scene3d::ColumnInput& c : input.columns) paths.push_back(c.xmlPath);
  logs_->Request(paths);
  scene3d::Scene scene = scene3d::BuildScene(input);
  // The scene is built before the input is moved away; from here on both are read through the
  // view.
  view_->SetScene(std::move(input), std::move(scene), fit);
  // The new scene may have another origin, so the relative box is worked out again. SetScene has
  // to come first, since SetClipBox takes the origin from the view.
  if (clip_) SetClipBox(true, clipLow_, clipHigh_);
  UpdateTitle();
  UpdateSurfaceMenu();
  UpdateStatus();
}

void C3DWindow::SetBoringHidden(const std::string& xmlPath, bool hidden) {
  // Leaves without a rebuild when nothing changes: insert reports false for a boring already
  // hidden, and erase returns 0 for one that was not.
  if (hidden ? !hidden_.insert(xmlPath).second : hidden_.erase(xmlPath) == 0) return;
  showAll_->setEnabled(!hidden_.empty());
  Rebuild(false);
}

void C3DWindow::ShowAllBorings() {
  if (hidden_.empty()) return;
  hidden_.clear();
  showAll_->setEnabled(false);
  Rebuild(false);
}

// Reads the view's input and scene, the cache's counts and the members set by Rebuild, so it
// belongs after them. Parts that have nothing to report are left out of the line.
void C3DWindow::UpdateStatus() {
  const scene3d::SceneInput& in = view_->input();
  QString text = QString("ボーリング %1 本　断面 %2　交差 %3　平面直角座標系 %4")
                     .arg(in.columns.size())
                     .arg(in.curtains.size())
                     .arg(view_->scene().crossingList.size())
                     .arg(doc_.jobsite.zone);
  if (set_ == scene3d::BoringSet::Area && !doc_.area.IsSet()) text += "　（エリア未設定: 表示中のグループ）";
  if (hiddenShown_ > 0) text += QString("　非表示のボーリング %1 本").arg(hiddenShown_);
  if (!view_->scene().surfaces.empty()) text += QString("　境界面 %1").arg(view_->scene().surfaces.size());
  if (!in.mismatches.empty()) {
    text += QString("　交差位置の不一致 %1 件（許容差 %2 m）").arg(in.mismatches.size()).arg(crossingTolerance_, 0, 'f', 2);
  }
  if (groundFromElevation_) {
    text += QString("　地表面: 標高データ %1 点（ファイル %2）").arg(elevationPoints_.size()).arg(elevationFiles_);
  } else if (doc_.jobsite.groundSource == 0 && doc_.area.IsSet()) {
    text += "　地表面: 孔口標高（エリアの標高データなし）";
  } else {
    text += "　地表面: 孔口標高";
  }
  if (!in.withoutCollar.empty()) {
    // Named, a few at most in the line; all of them in its tip.
    constexpr std::size_t kNamed = 3;
    QStringList names;
    // With five names, three are shown and "ほか" stands for the other two; with two, both are shown
    // and nothing is added.
    for (std::size_t i = 0; i < std::min(kNamed, in.withoutCollar.size()); ++i) {
      names << QString::fromStdString(in.withoutCollar[i]);
    }
    if (in.withoutCollar.size() > kNamed) names << "ほか";
    text += QString("　孔口標高・座標のないボーリング %1 本（表示なし: %2）")
                .arg(in.withoutCollar.size())
                .arg(names.join("、"));
  }
  if (!in.collarOutliers.empty()) {
    QStringList names;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, in.collarOutliers.size()); ++i) {
      // An outlier holds an index into the columns of this same input, so the two must not be
      // mixed with those of another scene.
      names << QString::fromStdString(in.columns[in.collarOutliers[i].column].name);
    }
    if (in.collarOutliers.size() > 3) names << "ほか";
    text += QString("　孔口標高が周囲と %1 m 以上違うボーリング %2 本（%3）")
                .arg(scene3d::kCollarOutlierMetres, 0, 'f', 0)
                .arg(in.collarOutliers.size())
                .arg(names.join("、"));
  }
  if (logs_->pending() > 0) text += QString("　柱状図を読み込み中（残り %1）").arg(logs_->pending());
  if (!logs_->unreadable().empty()) text += QString("　読めないファイル %1 件（灰色）").arg(logs_->unreadable().size());
  status_->setText(text);
  status_->setToolTip(QString::fromStdString([&] {
    std::string all;
    if (!in.withoutCollar.empty()) all += "孔口標高・座標のないボーリング（表示なし）:\n";
    for (const std::string& name : in.withoutCollar) all += "　" + name + "\n";
    if (!in.collarOutliers.empty()) all += "孔口標高が周囲と合わないボーリング（赤線: 周囲の地表面まで）:\n";
    for (const scene3d::SceneInput::Outlier& w : in.collarOutliers) {
      const scene3d::ColumnInput& c = in.columns[w.column];
      all += QString("　%1　孔口 %2 m　周囲 %3 m　%4\n")
                 .arg(QString::fromStdString(c.name))
                 .arg(c.collar, 0, 'f', 2)
                 .arg(w.expected, 0, 'f', 1)
                 .arg(c.offGround ? "地表面に使わない" : "地表面に使う")
                 .toStdString();
    }
    for (const std::string& u : logs_->unreadable()) all += u + "\n";
    return all;
  }()));
}

// The cache delivers its logs through queued calls on this thread, so events have to be processed
// here; sleeping alone would not let the count fall. It returns quietly at the timeout, perhaps
// with logs still pending. Other events, such as clicks, are handled meanwhile too.
void C3DWindow::WaitForLogs(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (logs_->pending() > 0 && clock.elapsed() < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  QApplication::processEvents();
}

bool C3DWindow::SavePicture(const QString& path, double scale) {
  // A view of 1100 by 700 at scale 2 gives 2200 by 1400 pixels. The scale also goes to
  // RenderImage, so labels and lines grow with the picture.
  const QSize size(static_cast<int>(view_->width() * scale), static_cast<int>(view_->height() * scale));
  const QImage image = view_->RenderImage(size, scale);
  if (image.isNull()) {
    ff::win::ShowMessage("画像を作成できません。\n" + view_->glError().toStdString(), ff::win::MessageKind::Exclamation);
    return false;
  }
  // Whole or not at all: a temporary file beside it, renamed when written.
  QSaveFile file(path);
  // The steps run in order and stop at the first failure. Without a successful commit, a file
  // already at the path keeps its old contents.
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
    ff::win::ShowMessage(path.toStdString() + "\nファイルを保存できません。", ff::win::MessageKind::Exclamation);
    return false;
  }
  return true;
}

void C3DWindow::AskSavePicture(double scale) {
  QString path = ui::AskSaveFile(this, "view3d", "画像保存", "3D表示.png", "PNG画像 (*.png)");
  if (path.isEmpty()) return;
  // "site" becomes "site.png", while "site.PNG" is left as typed.
  if (!path.endsWith(".png", Qt::CaseInsensitive)) path += ".png";
  SavePicture(path, scale);
}
