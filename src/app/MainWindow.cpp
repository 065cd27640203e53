/*
 * Builds the main window around the map view and ties the menus, toolbar, docks and status bar to
 * the application's project. Commands change the project, and its notices come back through
 * signals_ to the title, the status bar and the panels that follow them. The area tool is a
 * modeless session, so SetBusy shuts the commands that could disturb it until its dialog reports
 * the end. The build order matters: the view comes first, then the actions that read its state,
 * then the toolbar that shares those actions, and the saved layout is restored once the bars and
 * docks exist.
 */
#include "MainWindow.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QMenuBar>
#include <QSignalBlocker>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"
#include "ff/win/RunExe.h"
#include "geo/LatLon.h"
#include "AreaDlg.h"
#include "CatalogDlgs.h"
#include "BoringCommands.h"
#include "GeoPackageExport.h"
#include "HistoryPanel.h"
#include "MessageBoxes.h"
#include "RecentFilesMenu.h"
#include "SectionSteps.h"
#include "boringlog/BoringLogWindow.h"
#include "ui/ProgressDlg.h"
#include "Panels.h"
#include "dem/DemDialogs.h"
#include "export/CmdExportDlg.h"
#include "mapview/MapProject.h"
#include "mapview/MapView.h"
#include "section/CrossCheckDlg.h"
#include "section/SoilDlgs.h"
#include "boringtable/BoringTablePanel.h"
#include "view3d/View3DWindow.h"
#include "project/ProjectSignals.h"

#include <QDockWidget>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSettings>
#include <QToolBar>

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* kFilter = "Dorvane・Brelt_3D 基本データ作成ツール(*.dvd)";
const char* kLegalNotice =
    "Copyright (C) Qorin. All rights reserved.\n"
    "本プログラムは著作権法および国際条約により保護されています。本プログラムの全部または一部を無断で複製・配布することは"
    "法律で禁じられています。\n"
    "地図：地理院タイル。ボーリングデータ：KuniJiban。";
}  // namespace

CMainFrame::CMainFrame(CManagerApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  signals_ = new CProjectSignals(app_.project, this);
  sections_ = new CSectionSteps(*this, app_);
  borings_ = new CBoringCommands(*this, app_);
  view_ = new CManagerView(std::make_unique<CAppMapProject>(app_), signals_, app_.OnlineEnvironment(), app_.proxy,
                           std::make_shared<online::FetchPool>(), this);
  setCentralWidget(view_);
  // The borings are shown or hidden as the user left them.
  view_->SetLayer(CManagerView::Layer::Borings, QSettings().value("map/showBorings", false).toBool());
  // The view must exist and have its borings layer set by now, because the actions take their
  // first check marks from it.
  CreateActions();
  // Reuses scaleAction_ and the mapKinds_ actions, which CreateActions has just made.
  CreateToolBar();
  CreateStatusBar();
  CreateDockWindows();
  setAcceptDrops(true);
  connect(view_, &CManagerView::viewChanged, this, &CMainFrame::UpdateStatus);
  // GetBoring can give null for a group and index it does not hold; then no log opens.
  connect(view_, &CManagerView::logRequested, this, [this](int group, int index) {
    if (const CBoring* b = app_.mainList.GetBoring(group, index)) borings_->OpenBoringLog(b->xmlPath);
  });
  // With `outside` set the pane shows its labels without values, the same text CreateStatusBar
  // starts it with.
  connect(view_, &CManagerView::cursorMoved, this, [this](double lon, double lat, bool outside) {
    CLatLon ll;
    ll.SetLatitudeDegrees(lat);
    ll.SetLongitudeDegrees(lon);
    positionPane_->setText(outside ? QString("  緯度:   経度: ")
                                   : "  緯度: " + Q(ll.FormatLatitude(5)) + "    経度: " + Q(ll.FormatLongitude(5)));
  });
  // Waiting for the elevation downloader keeps the window painting and answering.
  app_.runner.pumpEvents = [] { QApplication::processEvents(QEventLoop::AllEvents, 50); };
  // The size for a first start: with nothing saved, restoreGeometry gets an empty array, returns
  // false and leaves this size as it is.
  resize(1200, 800);
  // The window's size and the places of its bars and panels, as the user left them.
  QSettings settings;
  restoreGeometry(settings.value("mainWindow/geometry").toByteArray());
  // Qt matches the saved state to toolbars and docks by objectName, so this has to follow their
  // creation, and renaming an object loses the place the user gave it.
  restoreState(settings.value("mainWindow/state").toByteArray());
  connect(signals_, &CProjectSignals::changed, this, &CMainFrame::OnProjectChange);
  UpdateTitle();
  UpdateStatus();
}

CMainFrame::~CMainFrame() = default;

// The title is refreshed on every notice because any edit can change the modified mark. The panes
// depend only on the zone and the view, so they wait for a new zone or a whole new project.
void CMainFrame::OnProjectChange(const ProjectChange& change) {
  if (change.Has(kPartWhole | kPartZone)) UpdateStatus();
  UpdateTitle();
}

// Runs after construction, when the view still has the settings from before start-up, and hands it
// the proxy and map record that Startup loaded. If Startup fails it returns false and leaves the
// view alone.
bool CMainFrame::Start(const std::string& projectPath) {
  if (!app_.Startup(projectPath)) return false;
  view_->agent().SetProxy(app_.proxy);  // the proxy file was read during start-up
  view_->ApplyMapRecord(app_.doc.map);
  UpdateTitle();
  UpdateStatus();
  return true;
}

// Runs before CreateDockWindows, so groupDock_ and tableDock_ may be used here only inside slots
// that run later, not while the menus are being built.
void CMainFrame::CreateActions() {
  QMenu* file = menuBar()->addMenu("ファイル(&F)");
  file->addAction("新規作成(&N)", QKeySequence("Ctrl+N"), this, &CMainFrame::NewProject);
  file->addAction("開く(&O)...", QKeySequence("Ctrl+O"), this, &CMainFrame::OpenProject);
  file->addAction("上書き保存(&S)", QKeySequence("Ctrl+S"), this, &CMainFrame::SaveProject);
  file->addAction("名前を付けて保存(&A)...", QKeySequence("Ctrl+A"), this, &CMainFrame::SaveProjectAs);
  file->addSeparator();
  recent_ = new CRecentFilesMenu(*file, QString::fromStdString(app_.programFolder().string()));
  // Only Cancel stops the opening. No goes on without saving, and a Yes whose save failed arrives
  // here as Cancel too.
  connect(recent_, &CRecentFilesMenu::openRequested, this, [this](const QString& path) {
    if (AskToSaveChanges() != ff::win::MessageAnswer::Cancel) OpenProjectFile(path);
  });
  QMenu* exportMenu = file->addMenu("エクスポート(&E)");
  exportMenu->addAction("&GeoPackage...", this, &CMainFrame::ExportGeoPackageAs);
  file->addSeparator();
  file->addAction("終了(&X)", QKeySequence("Ctrl+Q"), this, &QWidget::close);

  // The panel also adds its own dock to this window, so it has to be made before the constructor
  // restores the window state.
  history_ = new CHistoryPanel(*signals_, *menuBar()->addMenu("編集(&E)"), *this);

  QMenu* show = menuBar()->addMenu("表示(&V)");
  using Layer = CManagerView::Layer;
  const std::pair<const char*, Layer> layers[] = {{"スケールの表示/非表示(&S)", Layer::Scale},
                                                  {"ボーリングの表示/非表示(&B)", Layer::Borings},
                                                  {"KuniJibanの表示/非表示(&K)", Layer::Online},
                                                  {"凡例の表示/非表示(&L)", Layer::Legend}};
  for (const auto& [text, layer] : layers) {
    QAction* a = show->addAction(text);
    a->setCheckable(true);
    // Set before the connection below, so that taking over the view's present state does not call
    // SetLayer.
    a->setChecked(view_->LayerShown(layer));
    // `layer = layer` makes a real copy: before C++20 a lambda cannot capture a structured binding
    // by its name.
    connect(a, &QAction::toggled, view_, [this, layer = layer](bool on) { view_->SetLayer(layer, on); });
    if (layer == Layer::Scale) scaleAction_ = a;  // also on the toolbar
  }
  // The catalogue's borings of the project's area as a layer of its own, found when switched on and again when the
  // area changes or a folder is published.
  catalogAction_ = show->addAction("カタログのボーリングの表示/非表示(&C)");
  catalogAction_->setCheckable(true);
  // Switching off drops the positions found, so switching on again always makes a fresh search.
  connect(catalogAction_, &QAction::toggled, this, [this](bool on) {
    if (on) {
      RefreshCatalogLayer();
    } else {
      catalogLayer_.clear();
      view_->SetCatalogMarkers({});
    }
  });
  connect(view_, &CManagerView::areaChanged, this, [this] {
    if (catalogAction_->isChecked()) RefreshCatalogLayer();
  });
  show->addAction("全体表示(&A)", view_, &CManagerView::FitToArea);
  show->addSeparator();
  // An action group is exclusive by default, which keeps exactly one of the four map kinds
  // checked.
  auto* kinds = new QActionGroup(this);
  const char* names[] = {"標準地図(&1)", "淡色地図(&2)", "白地図(&3)", "写真(&4)"};
  for (int k = 0; k < 4; ++k) {
    QAction* a = show->addAction(names[k]);
    mapKinds_[k] = a;  // the toolbar shows the same actions, so that both carry the check mark
    a->setCheckable(true);
    a->setChecked(k == view_->agent().mapKind());
    kinds->addAction(a);
    // Connected to triggered, not toggled: the action losing its check mark toggles as well and
    // would set its own kind again.
    connect(a, &QAction::triggered, this, [this, k] {
      view_->SetMapKind(k);
      // The document keeps the kind as the index plus 2: the first entry (k = 0) is stored as 2
      // and the photo (k = 3) as 5. It is written straight to the document, so changing the map
      // kind adds no step to the history.
      app_.doc.mapKindCode = k + 2;
    });
  }

  QMenu* mapMenu = menuBar()->addMenu("地図(&G)");
  mapMenu->addAction("現在の表示範囲を既定値にする(&D)", this, [this] {
    if (ff::win::ShowMessage("現在の表示範囲を既定値にします。よろしいですか？", ff::win::MessageKind::Question,
                             ff::win::MessageButtons::OkCancel) == ff::win::MessageAnswer::Ok) {
      // Overwrites the default view in the settings; NewProject applies that record to the view
      // after it has emptied the project.
      view_->CaptureMapRecord(app_.settings.defaultMap);
    }
  });
  mapMenu->addAction("地理院タイルキャッシュクリア(&C)", this, [this] {
    view_->ClearTileCaches(*this);
  });
  mapMenu->addAction("地理院 ログイン情報設定(&L)...", this, &CMainFrame::OpenLoginDialog);
  mapMenu->addAction("プロキシ サーバー設定(&P)...", this, [this] {
    CProxyDlg dialog(app_.proxy, this);
    if (dialog.exec() != QDialog::Accepted) return;
    app_.proxy = online::ProxyFromFields(dialog.Fields());
    // ApplyProxySettings gets a copy of the agent's proxy. The view then takes over the copy and
    // the online state in one call.
    online::ProxyConfig agentCopy = view_->agent().proxy();
    const bool online = online::ApplyProxySettings(app_.OnlineEnvironment(), app_.proxy, agentCopy, *this);
    view_->SetConnection(agentCopy, online);
  });

  // Commands that have no place of their own in the window are gathered here.
  QMenu* boringMenu = menuBar()->addMenu("ツール(&T)");
  boringMenu->addAction("ボーリング情報(&I)", borings_, &CBoringCommands::OpenBoringInfo);
  boringMenu->addSeparator();
  boringMenu->addAction("ボーリングデータの取り込み(&M)...", borings_, &CBoringCommands::ImportBorings);
  boringMenu->addAction("既定値：ボーリングデータフォルダの変更(&D)...", borings_, &CBoringCommands::ChangeDefaultBoringFolder);
  boringMenu->addAction("追加ボーリングデータの設定(&A)...", borings_, &CBoringCommands::EditAddedBorings);
  boringMenu->addAction("カタログへ登録(&C)...", this, [this] {
    dvboring::PublishToCatalog(app_, this);
    if (catalogAction_->isChecked()) RefreshCatalogLayer();
  });
  boringMenu->addSeparator();
  QAction* list = boringMenu->addAction("ボーリング一覧(&L)");
  list->setCheckable(true);
  // Checked before the slot is connected, because the slot uses groupDock_, which
  // CreateDockWindows makes only later.
  list->setChecked(true);
  connect(list, &QAction::toggled, this, [this](bool on) { groupDock_->setVisible(on); });
  QAction* table = boringMenu->addAction("ボーリング一覧表(&T)");
  table->setCheckable(true);
  // Showing goes through ShowBoringTable, which also raises the dock and gives it its first
  // height.
  connect(table, &QAction::toggled, this, [this](bool on) {
    if (on) {
      ShowBoringTable();
    } else {
      tableDock_->hide();
    }
  });
  boringMenu->addSeparator();
  boringMenu->addAction("3D表示(&3)", this, &CMainFrame::Open3DView);
  // The docks can also be closed or brought back without these entries, so both check marks are
  // read from the docks each time the menu opens.
  connect(boringMenu, &QMenu::aboutToShow, this, [this, list, table] {
    list->setChecked(groupDock_->isVisible());
    // The table's slot would raise the dock and perhaps size it, so its signal is held back. The
    // list's slot only repeats the visibility the dock already has and needs no block.
    const QSignalBlocker block(table);
    table->setChecked(tableDock_->isVisible());
  });

  QMenu* soil = menuBar()->addMenu("柱状図(&B)");
  soil->addAction("凡例の色調(&L)...", this, &CMainFrame::SoilTypeTable);
  soil->addAction("地層の色調対応表(&N)...", this, &CMainFrame::SoilNameTable);

  QMenu* settings = menuBar()->addMenu("設定(&S)");
  settings->addAction("環境設定(&E)...", this, [this] {
    // The dialog works on the values passed in; the settings change only when it is accepted.
    CSettingDlg dialog(app_.settings.targetPath, app_.settings.xmlViewerPath, this);
    if (dialog.exec() != QDialog::Accepted) return;
    app_.settings.targetPath = dialog.targetPath();
    app_.settings.xmlViewerPath = dialog.viewerPath();
  });
  settings->addAction("カタログの設定(&C)...", this, [this] {
    dvboring::CCatalogSettingsDlg dialog(app_, this);
    dialog.exec();
  });

  QMenu* help = menuBar()->addMenu("ヘルプ(&H)");
  help->addAction("取り扱い説明書(&M)", this, [this] {
    OpenWithShell((app_.programFolder() / "SystemData" / "Manual.html").string());
  });
  help->addAction("バージョン情報(&A)", this, [this] {
    QMessageBox about(this);
    about.setWindowTitle("バージョン情報");
    about.setText(QString(ff::win::kAppTitle) + ", Version 1.05");
    about.setInformativeText(kLegalNotice);
    QPushButton* readme = about.addButton("Readme表示", QMessageBox::ActionRole);
    about.addButton(QMessageBox::Ok);
    about.exec();
    // Either button ends exec(), so the choice is read afterwards, once the box has closed.
    if (about.clickedButton() == readme) OpenWithShell((app_.programFolder() / "Readme.txt").string());
  });

  // On the toolbar, and wherever an action shows without its menu, its text goes without the mnemonic's "(&X)".
  static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|\\.\\.\\.$"));
  // Runs last so that it reaches the actions of the menus built above, submenus included.
  // "開く(&O)..." becomes "開く", and "&GeoPackage..." becomes "GeoPackage".
  for (QAction* a : findChildren<QAction*>()) {
    if (!a->text().contains('&') && !a->text().endsWith("...")) continue;
    // A doubled ampersand stands for a real one. It is parked as character 1 while the single
    // mnemonic marks are removed, then put back as one: "A&&B" gives "A&B".
    QString plain = QString(a->text()).remove(mnemonic).replace("&&", QChar(1));
    a->setIconText(plain.remove('&').replace(QChar(1), '&'));
  }
}

// Sets the choice for a whole selection as one history step, so that one undo takes all of it
// back. The boring table and the 3D window both come through here.
void CMainFrame::SetGroundUse(const std::vector<std::string>& xmlPaths, bool use) {
  // A path with no entry yet counts as a change, whatever `use` is. Two paths already stored as
  // true and set to true again make no step; if one of them has no entry, one step writes both.
  const bool changes = std::any_of(xmlPaths.begin(), xmlPaths.end(), [&](const std::string& path) {
    const auto at = app_.doc.jobsite.groundUse.find(path);
    return at == app_.doc.jobsite.groundUse.end() || at->second != use;
  });
  if (!changes) return;  // no empty step in the history
  app_.project.Apply("地表面に使うボーリングの変更", [&](CManagerDoc& d) {
    for (const std::string& path : xmlPaths) d.jobsite.groundUse[path] = use;
  });
}

// Each dock gets an objectName, the key under which the saved window state finds it again. The
// docks made here are filled and connected before the constructor restores that state.
void CMainFrame::CreateDockWindows() {
  flow_ = new CFlowPanel(this);
  auto* flowDock = new QDockWidget("フローチャート", this);
  flowDock->setObjectName("flowPanel");
  flowDock->setWidget(flow_);
  // Leaving out the closable and floatable features means the user can move the flow chart but not
  // close or detach it.
  flowDock->setFeatures(QDockWidget::DockWidgetMovable);
  addDockWidget(Qt::LeftDockWidgetArea, flowDock);
  connect(flow_->site, &QPushButton::clicked, this, &CMainFrame::SiteStep);
  connect(flow_->dem, &QPushButton::clicked, this, &CMainFrame::DemStep);
  connect(flow_->transfer, &QPushButton::clicked, this, &CMainFrame::TransferStep);
  connect(flow_->area, &QPushButton::clicked, this, &CMainFrame::AreaStep);
  connect(flow_->crossBorings, &QPushButton::clicked, this, [this] {
    flow_->Highlight(flow_->crossBorings);
    borings_->EditProjectBorings();
  });
  // The flag tells the two uses of CrossStep apart: false for the add button, true for the change
  // button.
  connect(flow_->crossAdd, &QPushButton::clicked, sections_, [this] { sections_->CrossStep(false); });
  connect(flow_->crossChange, &QPushButton::clicked, sections_, [this] { sections_->CrossStep(true); });
  connect(flow_->crossDelete, &QPushButton::clicked, sections_, &CSectionSteps::DeleteCross);
  connect(flow_->crossBorder, &QPushButton::clicked, sections_, [this] { sections_->BorderStep(); });
  connect(flow_->crossCheck, &QPushButton::clicked, sections_, [this] {
    sections_->CrossCheckStep();
    // The check's tolerance may have changed: the 3D window marks the differences over it.
    if (view3d_) view3d_->SetCrossingTolerance(CrossingTolerance());
  });
  connect(flow_, &CFlowPanel::crossSelected, this, [this](int i) { app_.project.SelectSection(i); });
  flow_->borings = &app_.mainList;
  flow_->Follow(*signals_, app_.doc);

  groups_ = new CGroupPanel(app_, *signals_, this);
  groupDock_ = new QDockWidget("ボーリング", this);
  groupDock_->setObjectName("groupPanel");
  groupDock_->setWidget(groups_);
  addDockWidget(Qt::RightDockWidgetArea, groupDock_);
  // The dock is only hidden, not destroyed; ShowGroupPanel or the menu entry brings it back.
  connect(groups_, &CGroupPanel::hideRequested, groupDock_, &QWidget::hide);
  connect(groups_, &CGroupPanel::changeFolder, borings_, &CBoringCommands::ChangeProjectBoringFolder);

  // The side panels keep the window's full height; the table lies under the map only, so that the flow panel's
  // height does not squeeze it to a few rows.
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  table_ = new CBoringTablePanel(this);
  tableDock_ = new QDockWidget("ボーリング一覧表", this);
  tableDock_->setObjectName("boringTable");
  tableDock_->setWidget(table_);
  addDockWidget(Qt::BottomDockWidgetArea, tableDock_);
  // Hidden by default. The constructor restores the window state afterwards, which shows the table
  // again if it was open when the window was last closed.
  tableDock_->hide();
  table_->Follow(*signals_, app_.mainList, app_.doc.area);
  table_->FollowGroundChoices(app_.doc.jobsite.groundUse);
  connect(table_, &CBoringTablePanel::groundUseRequested, this,
          [this](const std::vector<std::string>& paths, bool use) { SetGroundUse(paths, use); });
  // The map's highlight belongs to the rows selected in the table, so it goes when the table does.
  // Qt also sends this signal when another tab covers the dock.
  connect(tableDock_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
    if (!shown) view_->SetHighlighted({});
  });
  connect(table_, &CBoringTablePanel::selectionChanged, this,
          [this](std::vector<std::pair<double, double>> lonLats) { view_->SetHighlighted(std::move(lonLats)); });
  // The map moves only if the boring has coordinates; the log is opened either way.
  connect(table_, &CBoringTablePanel::boringActivated, this, [this](int group, int index, const QString& xmlPath) {
    ShowBoringOnMap(group, index);
    borings_->OpenBoringLog(xmlPath.toStdString());
  });
}

void CMainFrame::PlaceBesideMap(QWidget& dialog) const {
  // Over the right-hand side of the window (the group panel), not over the map the tool works on. A dialog the
  // user has placed before opens there instead (the placement is restored when it shows).
  dialog.adjustSize();
  const QRect window = frameGeometry();
  // With the window from 0 to 1199 and a dialog 400 wide, x is 1199 - 400 - 16 = 783. A dialog
  // wider than the window would start left of it, so max() holds it at the window's left edge. The
  // width is final only after adjustSize.
  dialog.move(std::max(window.left(), window.right() - dialog.width() - 16), window.top() + 90);
}

void CMainFrame::SoilTypeTable() {
  CSoilTypeListDlg dialog(app_.soils, this);
  if (dialog.exec() == QDialog::Accepted) SoilsChanged();
}

void CMainFrame::SoilNameTable() {
  CSoilNameListDlg dialog(app_.soils, this);
  if (dialog.exec() == QDialog::Accepted) SoilsChanged();
}

// Keeps at most one 3D window: a second call brings the open one to the front, out of its
// minimised state if need be. The pointer returned belongs to a window that deletes itself on
// closing, so it must not be kept.
C3DWindow* CMainFrame::Open3DView() {
  if (view3d_) {
    view3d_->showNormal();
    view3d_->raise();
    view3d_->activateWindow();
    return view3d_;
  }
  view3d_ = new C3DWindow(app_.doc, app_.mainList, app_.soils, this);
  // The main window is the parent, for ownership; this flag makes the view a top-level window all
  // the same.
  view3d_->setWindowFlag(Qt::Window);
  view3d_->setAttribute(Qt::WA_DeleteOnClose);
  view3d_->SetElevationDownloadFolder(app_.programFolder() / "Download");
  view3d_->SetCrossingTolerance(CrossingTolerance());
  view3d_->Follow(*signals_);
  // Closing deletes the window, so the pointer must be cleared here. Open3DView, SaveWindowState
  // and the crossing check all test view3d_ before using it.
  connect(view3d_, &QObject::destroyed, this, [this] { view3d_ = nullptr; });
  // Where the user left it; the first time, within the screen of the main window.
  if (const QByteArray saved = QSettings().value("view3d/geometry").toByteArray();
      saved.isEmpty() || !view3d_->restoreGeometry(saved)) {
    if (const QScreen* screen = this->screen()) {
      const QRect free = screen->availableGeometry();
      // Limits the size to nine tenths of the free screen but does not enlarge it: on a free area
      // of 1920 x 1040 the window is at most 1728 x 936.
      const QSize size = view3d_->size().boundedTo(free.size() * 0.9);
      view3d_->resize(size);
      view3d_->move(free.center() - QPoint(size.width() / 2, size.height() / 2));
    }
  }
  // Lets eventFilter save the geometry at the close event, the last chance before the window
  // deletes itself.
  view3d_->installEventFilter(this);
  connect(view3d_, &C3DWindow::logRequested, borings_,
          [this](const QString& path) { borings_->OpenBoringLog(path.toStdString()); });
  connect(view3d_, &C3DWindow::groundUseRequested, this,
          [this](const std::string& path, bool use) { SetGroundUse({path}, use); });
  connect(view3d_, &C3DWindow::borderInputRequested, sections_, [this](int section) {
    // The 3D window stays usable while a step dialog is open, so the busy state is checked here.
    // The index is checked against the present document: with three sections only 0 to 2 pass.
    if (busy_ || section < 0 || section >= static_cast<int>(app_.doc.crosses.crosses.size())) return;
    // BorderStep takes no section, so the wanted one is selected first.
    app_.project.SelectSection(section);
    sections_->BorderStep();
  });
  view3d_->show();
  return view3d_;
}

// The soil tables are in app_.soils, outside the document, so an accepted edit is told by a notice
// and records no step here.
void CMainFrame::SoilsChanged() { app_.project.Notify(kPartSoils); }

void CMainFrame::ShowBoringTable() {
  // Has to be read before show(), which makes the dock visible. tableSized_ limits the sizing to
  // the first showing in this run.
  const bool first = !tableDock_->isVisible() && !tableSized_;
  tableDock_->show();
  tableDock_->raise();
  if (first) {
    // Half the window, unless the user's own height came back with the window's state.
    tableSized_ = true;
    // The stored flag makes the sizing happen once per user; in later runs the height comes from
    // the saved window state. The height is half the window but at least 360: a window 800 high
    // gives 400, one 600 high gives 360.
    if (!QSettings().value("mainWindow/tableSized", false).toBool()) {
      QSettings().setValue("mainWindow/tableSized", true);
      // Once the dock has its place in the window's layout.
      QTimer::singleShot(0, this, [this] { resizeDocks({tableDock_}, {std::max(360, height() / 2)}, Qt::Vertical); });
    }
  }
}

// Does nothing for an unknown boring or one lacking either coordinate, so the map keeps its place.
void CMainFrame::ShowBoringOnMap(int group, int index) {
  const CBoring* b = app_.mainList.GetBoring(group, index);
  if (!b || ff::IsMissing(b->latLon.latitude) || ff::IsMissing(b->latLon.longitude)) return;
  view_->CentreOn(b->latLon.LongitudeDegrees(), b->latLon.LatitudeDegrees());
}

void CMainFrame::ShowGroupPanel() { groupDock_->show(); }

void CMainFrame::SiteStep() {
  flow_->Highlight(flow_->site);
  CSiteDlg dialog(app_.doc.jobsite, app_.programFolder(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The accepted zone is also kept as the default in the settings, outside the history, so undoing
  // the site step does not take it back.
  app_.settings.defaultZone = dialog.site().zone;
  app_.project.SetSite(dialog.site());
}

// The map is left enabled, since the area tool works on it. The window's own close button cannot
// be disabled this way, so closeEvent checks busy_ itself.
void CMainFrame::SetBusy(bool busy) {
  busy_ = busy;
  menuBar()->setEnabled(!busy);
  history_->SetBusy(busy);
  if (toolBar_) toolBar_->setEnabled(!busy);
  flow_->setEnabled(!busy);
  groups_->setEnabled(!busy);
}

// Opens the area dialog without blocking, because the user works on the map while it is open. The
// method returns at once; the finishedEditing slot ends the session.
void CMainFrame::AreaStep() {
  flow_->Highlight(flow_->area);
  const CManagerDoc before = app_.doc;  // the whole session with the area tool is one step
  auto* dialog = new CAreaDlg(app_.doc, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Edits during the session are only passed on to the followers; the history step is recorded
  // once, at the end.
  connect(dialog, &CAreaDlg::areaEdited, this, [this] { app_.project.Touch(kPartArea); });
  // The dialog is the receiver, so Qt drops this connection when the dialog deletes itself.
  connect(view_, &CManagerView::areaChanged, dialog, &CAreaDlg::Refresh);
  // `before` is captured by value because this method has long returned when the slot runs. The
  // flag for how the dialog ended is not needed, as Record gets the earlier document in both
  // cases.
  connect(dialog, &CAreaDlg::finishedEditing, this, [this, before](bool) {
    view_->SetAreaTool(false);
    SetBusy(false);
    app_.project.Record("範囲の変更", before);  // after キャンセル the area put back is told
  });
  // Set before the dialog shows, so that no other step can start between the two.
  SetBusy(true);
  view_->SetAreaTool(true);
  PlaceBesideMap(*dialog);
  dialog->show();
}

void CMainFrame::DemStep() {
  flow_->Highlight(flow_->dem);
  CCmdDemDlg dialog(app_.doc.dem, this);
  if (dialog.exec() != QDialog::Accepted) return;
  app_.project.SetDem(dialog.Settings());
}

// Checks first that the sections agree where they cross, and stops if the user does not want to go
// on. Questions during the transfer are asked by EditTransferSettings and AskTargetProgram, which
// take the wait cursor away while their dialogs are open.
void CMainFrame::TransferStep() {
  flow_->Highlight(flow_->transfer);
  if (!sections_->CrossingsAgreeOrGoOn()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Reading many borings reports to a progress window that can stop the export; it shows with the first report.
  CProgressDlg progress("Brelt_3Dへ転送", this);
  // The exporter gets a pointer to a local object, so it is cleared again right after Transfer,
  // before `progress` goes out of scope.
  app_.exporter.progress = &progress;
  const auto result = app_.Transfer();
  app_.exporter.progress = nullptr;
  QApplication::restoreOverrideCursor();
  // The other results leave the status bar as it was. With 12 layers of which 3 are estimated, the
  // text names 12 and then adds the sentence about the 3.
  if (result == CManagerApp::TransferResult::Exported || result == CManagerApp::TransferResult::Launched) {
    // The layers the target gets without a stratum label because only an estimate types them.
    QString text = QString::fromUtf8("転送しました（地層 %1 層）。").arg(app_.exporter.layerCount);
    if (app_.exporter.estimatedLayerCount > 0) {
      text += QString::fromUtf8("うち %1 層は土質名対応表にない土質名のため、推定した土質で表示し、地層名なしで転送しました。")
                  .arg(app_.exporter.estimatedLayerCount);
    }
    statusBar()->showMessage(text);
  }
}

// `changed` is set only when the dialog is accepted. On cancel the wait cursor stays off, and the
// caller's own restore then does nothing, because Qt ignores a restore with no override cursor
// left.
bool CMainFrame::EditTransferSettings(CPrmExport&, bool& changed) {
  QApplication::restoreOverrideCursor();
  CCmdExportDlg dialog(app_.doc, this);
  const bool ok = dialog.exec() == QDialog::Accepted;
  changed = ok && dialog.changed();
  if (ok) QApplication::setOverrideCursor(Qt::WaitCursor);
  return ok;
}

// Returns no value when the user answers No or cancels the settings dialog. The wait cursor is put
// back on every way out.
std::optional<std::string> CMainFrame::AskTargetProgram() {
  QApplication::restoreOverrideCursor();
  std::optional<std::string> chosen;
  if (ff::win::ShowMessage("転送先プログラム（Brelt_3D）が設定されていません。\n今、設定しますか？\n\n"
                           "「いいえ」を選ぶと、転送データだけを書き出します。",
                           ff::win::MessageKind::Question, ff::win::MessageButtons::YesNo) == ff::win::MessageAnswer::Yes) {
    CSettingDlg dialog(app_.settings.targetPath, app_.settings.xmlViewerPath, this);
    if (dialog.exec() == QDialog::Accepted) {
      app_.settings.xmlViewerPath = dialog.viewerPath();
      // The target path is handed to the caller and not stored here; of the two fields only the
      // viewer path goes into the settings.
      chosen = dialog.targetPath();
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return chosen;
}

void CMainFrame::OpenLoginDialog() {
  CUserSettingDlg dialog(app_.settings.gsiLoginId, app_.settings.gsiPassword,
                         app_.OnlineEnvironment().servers.gsiLogin + "/regist/agreement", this);
  if (dialog.exec() != QDialog::Accepted) return;
  app_.settings.gsiLoginId = dialog.id();
  app_.settings.gsiPassword = dialog.password();
}

void CMainFrame::CreateToolBar() {
  QToolBar* bar = addToolBar("標準");
  toolBar_ = bar;
  bar->setObjectName("standard");
  bar->addAction("新規作成", this, &CMainFrame::NewProject);
  bar->addAction("開く", this, &CMainFrame::OpenProject);
  bar->addAction("上書き保存", this, &CMainFrame::SaveProject);
  bar->addSeparator();
  // These are the same action objects as in the menu, so a check mark set in one place shows in
  // the other.
  bar->addAction(scaleAction_);
  for (QAction* kind : mapKinds_) bar->addAction(kind);
  bar->addSeparator();
  // The tile attribution, which opens the tile catalogue page.
  const QString catalogue = QString::fromStdString(app_.OnlineEnvironment().servers.gsiMaps + "/development/ichiran.html");
  // The desktop's opener, so that a desktop without a browser is said (with the address) rather than left silent.
  bar->addAction("出展：「地理院タイル」" + catalogue, this,
                 [this, catalogue] { OpenWithShell(catalogue.toStdString()); });
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts anything with URLs; whether it is a project file is decided in dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const auto urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  const auto answer = AskToSaveChanges();
  if (answer == ff::win::MessageAnswer::Cancel) return;
  const QString path = urls.front().toLocalFile();  // only the first dropped file counts
  // The ending is compared in lower case, so "plan.DVD" opens too. A URL that is not a local file
  // gives an empty path and ends in the message below.
  if (path.section('.', -1).toLower() == "dvd") {
    OpenProjectFile(path);
  } else {
    ff::win::ShowMessage(std::string("このファイルは ") + ff::win::kAppTitle + " のデータファイルではありません。");
  }
}

void CMainFrame::CreateStatusBar() {
  zonePane_ = new QLabel(this);
  zoomPane_ = new QLabel(this);
  positionPane_ = new QLabel("  緯度:   経度: ", this);
  spare_ = new QLabel(this);
  markersPane_ = new QLabel(this);
  markersPane_->setStyleSheet("color: #c00000;");
  connect(view_, &CManagerView::markersNoteChanged, markersPane_, &QLabel::setText);
  // A tool's note stays a few seconds, unless another replaced it meanwhile.
  connect(view_, &CManagerView::statusNote, this, [this](const QString& note) {
    spare_->setText(note);
    // The label is the timer's context, so a pending call is dropped if the label is destroyed
    // first.
    QTimer::singleShot(8000, spare_, [this, note] {
      if (spare_->text() == note) spare_->clear();
    });
  });
  statusBar()->addWidget(zonePane_);
  statusBar()->addWidget(zoomPane_);
  // The stretch factor gives this pane the spare width, which pushes the notes and the marker text
  // to the right.
  statusBar()->addWidget(positionPane_, 1);
  statusBar()->addWidget(spare_);
  statusBar()->addWidget(markersPane_);
}

QString CMainFrame::TitleText() const {
  // The mark follows the history: it goes when undo returns to the saved state and comes back with a redo.
  const std::string& name = app_.doc.projectFileName;
  // An untitled project with changes reads "無題* - " followed by the application's title.
  return (name.empty() ? QString("無題") : Q(name)) + (app_.modified ? "*" : "") + " - " + ff::win::kAppTitle;
}

void CMainFrame::UpdateTitle() { setWindowTitle(TitleText()); }

void CMainFrame::UpdateStatus() {
  zonePane_->setText(" 平面直角座標系  " + QString::number(app_.doc.jobsite.zone));
  zoomPane_->setText(" ズームレベル  " + QString::number(view_->agent().viewport().zoom));
}

// May be called from any thread and returns only when there is an answer.
ff::win::MessageAnswer CMainFrame::Show(const std::string& text, const std::string& caption,
                                        ff::win::MessageKind kind, ff::win::MessageButtons buttons) {
  using ff::win::MessageAnswer;
  // The comparison is also what keeps the blocking call from deadlocking: queued to its own
  // thread, it would wait for itself. Capturing by reference works because the calling thread
  // waits until the lambda has run.
  if (QThread::currentThread() != thread()) {  // a background task reports: the box opens on the window's thread
    MessageAnswer answer = MessageAnswer::Cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = Show(text, caption, kind, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
  }
  if (endingFromOutside_) {
    // No one is there to answer: the message goes to standard error, answered with the default button.
    std::fprintf(stderr, "dvboring: %s\n", text.c_str());
    // A plain OK box and an OK/Cancel box are answered Ok; the boxes with Yes and No are answered
    // No, so a question about saving would go on without saving.
    return buttons == ff::win::MessageButtons::Ok || buttons == ff::win::MessageButtons::OkCancel ? MessageAnswer::Ok
                                                                                                  : MessageAnswer::No;
  }
  return ui::AskMessageBox(this, text, caption, kind, buttons);
}

void CMainFrame::ApplyMapView(const CPrmMap& map) { view_->ApplyMapRecord(map); }
void CMainFrame::CaptureMapView(CPrmMap& map) { view_->CaptureMapRecord(map); }

std::optional<std::string> CMainFrame::AskSavePath(const std::string& initialFolder, const std::string& initialName) {
  // An untitled project has no folder of its own: the dialog starts where projects were last saved or opened.
  const QString name = initialFolder.empty() ? Q(initialName) : QDir(Q(initialFolder)).filePath(Q(initialName));
  const QString path = ui::AskSaveFile(this, "project", QString(), name, kFilter);
  // No value means the user cancelled the dialog.
  if (path.isEmpty()) return std::nullopt;
  // "plan" becomes "plan.dvd" and "plan.v2" becomes "plan.v2.dvd", while "plan.DVD" stays as
  // typed.
  return (path.endsWith(".dvd", Qt::CaseInsensitive) ? path : path + ".dvd").toStdString();
}

void CMainFrame::OpenWithShell(const std::string& path) { ff::win::CRunExe::OpenWithShellOrSay(path); }

// Callers need to test only for Cancel, which means stop. No also stands for "nothing to save",
// and Yes is returned only after the save succeeded.
ff::win::MessageAnswer CMainFrame::AskToSaveChanges() {
  if (!app_.modified) return ff::win::MessageAnswer::No;
  const std::string name = app_.doc.projectPath.empty() ? "無題" : app_.doc.projectPath;
  const auto answer = ff::win::ShowMessage("ファイル '" + name + "' の内容は変更されています。\n保存しますか？",
                                           ff::win::MessageKind::Question, ff::win::MessageButtons::YesNoCancel);
  // A save that fails or whose file dialog is cancelled cancels what asked: nothing is discarded unsaved.
  if (answer == ff::win::MessageAnswer::Yes && !SaveProject()) return ff::win::MessageAnswer::Cancel;
  return answer;
}

void CMainFrame::NewProject() {
  if (AskToSaveChanges() == ff::win::MessageAnswer::Cancel) return;
  app_.NewProjectCommand();
  // A new project has no view of its own, so the map goes to the default view kept in the
  // settings.
  view_->ApplyMapRecord(app_.settings.defaultMap);
  UpdateStatus();  // the zoom of the default view
}

void CMainFrame::OpenProject() {
  const auto answer = AskToSaveChanges();
  if (answer == ff::win::MessageAnswer::Cancel) return;
  const QString path = ui::AskOpenFile(this, "project", QString(), kFilter);
  if (!path.isEmpty()) OpenProjectFile(path);
}

// Does not ask about unsaved changes: the caller must have done so through AskToSaveChanges, as
// the menu, the recent files and dropping a file do.
bool CMainFrame::OpenProjectFile(const QString& path) {
  if (!app_.OpenProject(path.toStdString())) return false;
  UpdateStatus();  // the zoom of the project's view
  return true;
}

// The title follows the clean state the save marks.
bool CMainFrame::SaveProject() { return app_.SaveProject(app_.doc.projectPath); }
// An untitled project has an empty path as well, so for it SaveProject makes this same call.
bool CMainFrame::SaveProjectAs() { return app_.SaveProject(""); }

// The window closes only when no step dialog is open and the question about unsaved changes was
// not cancelled. Until then nothing is reset or stored, so a refused close leaves the project as
// it was.
void CMainFrame::closeEvent(QCloseEvent* event) {
  if (busy_) {  // a step dialog is open
    event->ignore();
    statusBar()->showMessage("操作中のダイアログ（範囲選択など）を閉じてから終了してください。", 10000);
    QApplication::beep();
    return;
  }
  if (AskToSaveChanges() == ff::win::MessageAnswer::Cancel) {
    event->ignore();
    return;
  }
  app_.project.ResetHistory();  // closing discards the project and its history
  SaveWindowState();
  event->accept();
}

// Only looks at the event and passes it on, so the 3D window still closes as usual.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view3d_ && event->type() == QEvent::Close) {
    QSettings().setValue("view3d/geometry", view3d_->saveGeometry());
  }
  return QMainWindow::eventFilter(watched, event);
}

// Writes the keys that the constructor and Open3DView read back.
void CMainFrame::SaveWindowState() {
  QSettings settings;
  settings.setValue("mainWindow/geometry", saveGeometry());
  settings.setValue("mainWindow/state", saveState());
  settings.setValue("map/showBorings", view_->LayerShown(CManagerView::Layer::Borings));
  // If the 3D window is already closed, the geometry eventFilter saved at its closing stays in
  // force.
  if (view3d_) settings.setValue("view3d/geometry", view3d_->saveGeometry());
}

void CMainFrame::EndFromOutside() {
  // Set before anything else, so that messages raised by the cancelled work are answered by Show
  // itself and open no box.
  endingFromOutside_ = true;
  // A wait for an outside program or a long import ends at its next report.
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* progress = qobject_cast<CProgressDlg*>(w)) progress->RequestCancel();
  }
  // This way out does not pass through closeEvent, so the window state has to be saved here.
  SaveWindowState();
  QApplication::exit(0);  // every running event loop, open dialogs' included
}

// Searches the catalogue again and replaces the markers; called when the layer is switched on, and
// while it is on after an area change or a publication.
void CMainFrame::RefreshCatalogLayer() {
  const dvboring::CatalogLayer layer = dvboring::FindCatalogLayer(app_, this);
  if (!layer.ok) {
    // Without the block, unchecking would run the toggled slot, which does the same clearing. The
    // layer stays off after a failure, so later area changes do not repeat the search until the
    // user switches it on again.
    const QSignalBlocker quiet(catalogAction_);
    catalogAction_->setChecked(false);
    catalogLayer_.clear();
    view_->SetCatalogMarkers({});
    return;
  }
  catalogLayer_ = layer.lonLats;
  view_->SetCatalogMarkers(catalogLayer_);
  // Told as a tool's note is (the status bar's pane for notes, a few seconds).
  emit view_->statusNote(
      layer.limitReached
          ? QString::fromStdString(catalog::LimitReachedText(catalog::kDefaultFindLimit)).replace('\n', ' ')
          : QString("カタログのボーリング: %1件").arg(catalogLayer_.size()));
}
