#include "MainWindow.h"

#include <algorithm>
#include <filesystem>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"
#include "ff/win/RunExe.h"
#include "geo/LatLon.h"
#include "ff/Text.h"
#include "gis/GeoPackage.h"
#include "AreaDlg.h"
#include "BoringAddDlg.h"
#include "BoringInfoDlg.h"
#include "boringlog/BoringLogWindow.h"
#include "ui/FolderDlg.h"
#include "ui/ProgressDlg.h"
#include "Panels.h"
#include "dem/DemDialogs.h"
#include "export/CmdExportDlg.h"
#include "mapview/MapProject.h"
#include "mapview/MapView.h"
#include "section/BorderDlgs.h"
#include "section/CrossCheckDlg.h"
#include "section/CrossDlg.h"
#include "section/SoilDlgs.h"
#include "boringtable/BoringTableModel.h"
#include "boringtable/BoringTablePanel.h"
#include "view3d/View3DWindow.h"
#include "project/ProjectSignals.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QInputDialog>
#include <QListWidget>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSettings>
#include <QToolBar>
#include <QUrl>

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

/// Messages of a trial run are not shown (the user is asked about its outcome instead).
class QuietMessages : public ff::win::IMessageSink {
 public:
  QuietMessages() : previous_(ff::win::SetMessageSink(this)) {}
  ~QuietMessages() override { ff::win::SetMessageSink(previous_); }
  QuietMessages(const QuietMessages&) = delete;
  QuietMessages& operator=(const QuietMessages&) = delete;
  ff::win::MessageAnswer Show(const std::string&, const std::string&, ff::win::MessageKind,
                              ff::win::MessageButtons) override {
    return ff::win::MessageAnswer::Ok;
  }

 private:
  ff::win::IMessageSink* previous_;
};
const char* kFilter = "Dorvane・Brelt_3D 基本データ作成ツール(*.dvd)";
const char* kLegalNotice =
    "Copyright (C) Qorin. All rights reserved.\n"
    "本プログラムは著作権法および国際条約により保護されています。本プログラムの全部または一部を無断で複製・配布することは"
    "法律で禁じられています。\n"
    "地図：地理院タイル。ボーリングデータ：KuniJiban。";
}  // namespace

CMainFrame::CMainFrame(CManagerApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  signals_ = new CProjectSignals(app_.project, this);
  view_ = new CManagerView(std::make_unique<CAppMapProject>(app_), signals_, app_.OnlineEnvironment(), app_.proxy,
                           std::make_shared<online::FetchPool>(), this);
  setCentralWidget(view_);
  CreateActions();
  CreateToolBar();
  CreateStatusBar();
  CreateDockWindows();
  setAcceptDrops(true);
  connect(view_, &CManagerView::viewChanged, this, &CMainFrame::UpdateStatus);
  connect(view_, &CManagerView::logRequested, this, [this](int group, int index) {
    if (const CBoring* b = app_.mainList.GetBoring(group, index)) OpenBoringLog(b->xmlPath);
  });
  connect(view_, &CManagerView::cursorMoved, this, [this](double lon, double lat, bool outside) {
    CLatLon ll;
    ll.SetLatitudeDegrees(lat);
    ll.SetLongitudeDegrees(lon);
    positionPane_->setText(outside ? QString("  緯度:   経度: ")
                                   : "  緯度: " + Q(ll.FormatLatitude(5)) + "    経度: " + Q(ll.FormatLongitude(5)));
  });
  // Waiting for the elevation downloader keeps the window painting and answering.
  app_.runner.pumpEvents = [] { QApplication::processEvents(QEventLoop::AllEvents, 50); };
  resize(1200, 800);
  // The window's size and the places of its bars and panels, as the user left them.
  QSettings settings;
  restoreGeometry(settings.value("mainWindow/geometry").toByteArray());
  restoreState(settings.value("mainWindow/state").toByteArray());
  connect(signals_, &CProjectSignals::changed, this, &CMainFrame::OnProjectChange);
  UpdateEditActions();
  UpdateTitle();
  UpdateStatus();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnProjectChange(const ProjectChange& change) {
  const bool whole = change.Has(kPartWhole);
  if (whole || change.Has(kPartSite | kPartZone)) {
    UpdateFlowButtons();
    UpdateStatus();
  }
  if (whole || change.Has(kPartSections | kPartBorders)) RefreshCrossList();
  if (whole || change.Has(kPartLists)) RefreshGroupPanel();
  if (whole || change.Has(kPartArea)) UpdateTableArea();
  if (change.parts != kPartHistory) view_->update();
  UpdateEditActions();
  UpdateTitle();
}

void CMainFrame::UpdateEditActions() {
  const CProjectDocument& project = app_.project;
  undo_->setEnabled(project.CanUndo() && !busy_);
  redo_->setEnabled(project.CanRedo() && !busy_);
  undo_->setText(project.CanUndo() ? "元に戻す：" + Q(project.UndoText()) : QString("元に戻す"));
  redo_->setText(project.CanRedo() ? "やり直し：" + Q(project.RedoText()) : QString("やり直し"));
  const QSignalBlocker quiet(historyList_);
  historyList_->clear();
  historyList_->addItem("（変更前の状態）");
  for (std::size_t i = 0; i < project.StepCount(); ++i) historyList_->addItem(Q(project.StepText(i)));
  // Steps undone are listed after the current row, as the redo steps.
  for (int i = static_cast<int>(project.Position()) + 1; i < historyList_->count(); ++i) {
    historyList_->item(i)->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
  }
  historyList_->setCurrentRow(static_cast<int>(project.Position()));
  historyList_->setEnabled(!busy_);
}

bool CMainFrame::Start(const std::string& projectPath) {
  if (!app_.Startup(projectPath)) return false;
  view_->agent().SetProxy(app_.proxy);  // the proxy file was read during start-up
  view_->ApplyMapRecord(app_.doc.map);
  RefreshGroupPanel();
  UpdateFlowButtons();
  RefreshCrossList();
  UpdateTitle();
  UpdateStatus();
  return true;
}

void CMainFrame::CreateActions() {
  QMenu* file = menuBar()->addMenu("ファイル(&F)");
  file->addAction("新規作成(&N)", QKeySequence("Ctrl+N"), this, &CMainFrame::NewProject);
  file->addAction("開く(&O)...", QKeySequence("Ctrl+O"), this, &CMainFrame::OpenProject);
  file->addAction("上書き保存(&S)", QKeySequence("Ctrl+S"), this, &CMainFrame::SaveProject);
  file->addAction("名前を付けて保存(&A)...", QKeySequence("Ctrl+A"), this, &CMainFrame::SaveProjectAs);
  file->addSeparator();
  recentMenu_ = file->addMenu("最近使ったファイル");
  clearRecent_ = file->addAction("履歴ファイルリストの削除(&R)", this, [this] {
    if (RecentFiles().isEmpty()) return;
    if (ff::win::ShowMessage("メニューに表示している履歴ファイルリストを削除します。\nよろしいですか？",
                             ff::win::MessageKind::Question, ff::win::MessageButtons::YesNo) == ff::win::MessageAnswer::Yes) {
      QSettings().setValue("recentFiles", QStringList());
      RebuildRecentMenu();
    }
  });
  QMenu* exportMenu = file->addMenu("エクスポート(&E)");
  exportMenu->addAction("GeoPackage...", this, &CMainFrame::ExportGeoPackageAs);
  file->addSeparator();
  file->addAction("終了(&X)", this, &QWidget::close);
  RebuildRecentMenu();

  QMenu* edit = menuBar()->addMenu("編集(&E)");
  undo_ = edit->addAction("元に戻す", QKeySequence("Ctrl+Z"), this, [this] { app_.project.Undo(); });
  redo_ = edit->addAction("やり直し", QKeySequence("Ctrl+Y"), this, [this] { app_.project.Redo(); });
  edit->addSeparator();
  historyList_ = new QListWidget(this);
  historyDock_ = new QDockWidget("操作履歴", this);
  historyDock_->setObjectName("historyPanel");
  historyDock_->setWidget(historyList_);
  addDockWidget(Qt::RightDockWidgetArea, historyDock_);
  historyDock_->hide();
  connect(historyList_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) app_.project.GoTo(static_cast<std::size_t>(row));
  });
  edit->addAction("操作履歴(&H)", this, [this] {
    historyDock_->show();
    historyDock_->raise();
  });

  QMenu* show = menuBar()->addMenu("表示(&V)");
  QAction* scale = show->addAction("スケールの表示/非表示");
  scaleAction_ = scale;
  scale->setCheckable(true);
  scale->setChecked(view_->LayerShown(CManagerView::Layer::Scale));
  connect(scale, &QAction::toggled, this, [this](bool on) { view_->SetLayer(CManagerView::Layer::Scale, on); });
  QAction* borings = show->addAction("ボーリングの表示/非表示");
  borings->setCheckable(true);
  borings->setChecked(view_->LayerShown(CManagerView::Layer::Borings));
  connect(borings, &QAction::toggled, this, [this](bool on) { view_->SetLayer(CManagerView::Layer::Borings, on); });
  QAction* kunijiban = show->addAction("KuniJibanの表示/非表示");
  kunijiban->setCheckable(true);
  kunijiban->setChecked(view_->LayerShown(CManagerView::Layer::Online));
  connect(kunijiban, &QAction::toggled, this, [this](bool on) { view_->SetLayer(CManagerView::Layer::Online, on); });
  QAction* legend = show->addAction("凡例の表示/非表示");
  legend->setCheckable(true);
  legend->setChecked(view_->LayerShown(CManagerView::Layer::Legend));
  connect(legend, &QAction::toggled, this, [this](bool on) { view_->SetLayer(CManagerView::Layer::Legend, on); });
  show->addAction("全体表示", view_, &CManagerView::FitToArea);
  show->addSeparator();
  auto* kinds = new QActionGroup(this);
  const char* names[] = {"標準地図", "淡色地図", "白地図", "写真"};
  for (int k = 0; k < 4; ++k) {
    QAction* a = show->addAction(names[k]);
    mapKinds_[k] = a;  // the toolbar shows the same actions, so that both carry the check mark
    a->setCheckable(true);
    a->setChecked(k == view_->agent().mapKind());
    kinds->addAction(a);
    connect(a, &QAction::triggered, this, [this, k] {
      view_->agent().SetMapKind(k);
      app_.doc.mapKindCode = k + 2;
      view_->update();
    });
  }

  QMenu* mapMenu = menuBar()->addMenu("地図(&G)");
  mapMenu->addAction("現在の表示範囲を既定値にする", this, [this] {
    if (ff::win::ShowMessage("現在の表示範囲を既定値にします。よろしいですか？", ff::win::MessageKind::Question,
                             ff::win::MessageButtons::OkCancel) == ff::win::MessageAnswer::Ok) {
      view_->CaptureMapRecord(app_.settings.defaultMap);
    }
  });
  mapMenu->addAction("地理院タイルキャッシュクリア", this, [this] {
    if (map::ClearTileCaches(view_->agent(), &view_->kunijiban(), *this)) view_->update();
  });
  mapMenu->addAction("地理院 ログイン情報設定", this, &CMainFrame::OpenLoginDialog);
  mapMenu->addAction("プロキシ サーバー設定", this, [this] {
    CProxyDlg dialog(app_.proxy, this);
    if (dialog.exec() != QDialog::Accepted) return;
    app_.proxy = online::ProxyFromFields(dialog.Fields());
    online::ProxyConfig agentCopy = view_->agent().proxy();
    const bool online = online::ApplyProxySettings(app_.OnlineEnvironment(), app_.proxy, agentCopy, *this);
    view_->agent().SetProxy(agentCopy);
    view_->agent().SetOnline(online);
    view_->update();
  });

  // Commands that have no place of their own in the window are gathered here.
  QMenu* boringMenu = menuBar()->addMenu("ツール(&T)");
  boringMenu->addAction("ボーリング情報", this, &CMainFrame::OpenBoringInfo);
  boringMenu->addSeparator();
  boringMenu->addAction("ボーリングデータの取り込み...", this, &CMainFrame::ImportBorings);
  boringMenu->addAction("既定値：ボーリングデータフォルダの変更...", this, &CMainFrame::ChangeDefaultBoringFolder);
  boringMenu->addAction("追加ボーリングデータの設定...", this, &CMainFrame::EditAddedBorings);
  boringMenu->addSeparator();
  QAction* list = boringMenu->addAction("ボーリング一覧");
  list->setCheckable(true);
  list->setChecked(true);
  connect(list, &QAction::toggled, this, [this](bool on) { groupDock_->setVisible(on); });
  QAction* table = boringMenu->addAction("ボーリング一覧表");
  table->setCheckable(true);
  connect(table, &QAction::toggled, this, [this](bool on) {
    if (on) {
      ShowBoringTable();
    } else {
      tableDock_->hide();
    }
  });
  boringMenu->addSeparator();
  boringMenu->addAction("3D表示", this, &CMainFrame::Open3DView);
  connect(boringMenu, &QMenu::aboutToShow, this, [this, list, table] {
    list->setChecked(groupDock_->isVisible());
    const QSignalBlocker block(table);
    table->setChecked(tableDock_->isVisible());
  });

  QMenu* soil = menuBar()->addMenu("柱状図(&H)");
  soil->addAction("凡例の色調...", this, &CMainFrame::SoilTypeTable);
  soil->addAction("地層の色調対応表...", this, &CMainFrame::SoilNameTable);

  QMenu* settings = menuBar()->addMenu("設定(&S)");
  settings->addAction("環境設定", this, [this] {
    CSettingDlg dialog(app_.settings.targetPath, app_.settings.xmlViewerPath, this);
    if (dialog.exec() != QDialog::Accepted) return;
    app_.settings.targetPath = dialog.targetPath();
    app_.settings.xmlViewerPath = dialog.viewerPath();
  });

  QMenu* help = menuBar()->addMenu("ヘルプ(&H)");
  help->addAction("取り扱い説明書(PDF)(&H)", this, [this] {
    OpenWithShell((app_.programFolder() / "SystemData" / "BaseManual.pdf").string());
  });
  help->addAction("バージョン情報(&A)", this, [this] {
    QMessageBox about(this);
    about.setWindowTitle("バージョン情報");
    about.setText(QString(ff::win::kAppTitle) + ", Version 1.05");
    about.setInformativeText(kLegalNotice);
    QPushButton* readme = about.addButton("Readme表示", QMessageBox::ActionRole);
    about.addButton(QMessageBox::Ok);
    about.exec();
    if (about.clickedButton() == readme) OpenWithShell((app_.programFolder() / "Readme.txt").string());
  });
}

void CMainFrame::CreateDockWindows() {
  flow_ = new CFlowPanel(this);
  auto* flowDock = new QDockWidget("フローチャート", this);
  flowDock->setObjectName("flowPanel");
  flowDock->setWidget(flow_);
  flowDock->setFeatures(QDockWidget::DockWidgetMovable);
  addDockWidget(Qt::LeftDockWidgetArea, flowDock);
  connect(flow_->site, &QPushButton::clicked, this, &CMainFrame::SiteStep);
  connect(flow_->dem, &QPushButton::clicked, this, &CMainFrame::DemStep);
  connect(flow_->transfer, &QPushButton::clicked, this, &CMainFrame::TransferStep);
  connect(flow_->area, &QPushButton::clicked, this, &CMainFrame::AreaStep);
  connect(flow_->crossBorings, &QPushButton::clicked, this, [this] {
    flow_->Highlight(flow_->crossBorings);
    EditProjectBorings();
  });
  connect(flow_->crossAdd, &QPushButton::clicked, this, [this] { CrossStep(false); });
  connect(flow_->crossChange, &QPushButton::clicked, this, [this] { CrossStep(true); });
  connect(flow_->crossDelete, &QPushButton::clicked, this, &CMainFrame::DeleteCross);
  connect(flow_->crossBorder, &QPushButton::clicked, this, [this] { BorderStep(); });
  connect(flow_->crossCheck, &QPushButton::clicked, this, &CMainFrame::CrossCheckStep);
  connect(flow_, &CFlowPanel::crossSelected, this, [this](int i) {
    app_.doc.crosses.SetCurrent(i);
    view_->update();
  });

  groups_ = new CGroupPanel(app_, this);
  groupDock_ = new QDockWidget("ボーリング", this);
  groupDock_->setObjectName("groupPanel");
  groupDock_->setWidget(groups_);
  addDockWidget(Qt::RightDockWidgetArea, groupDock_);
  connect(groups_, &CGroupPanel::visibilityChanged, view_, qOverload<>(&QWidget::update));
  connect(groups_, &CGroupPanel::hideRequested, groupDock_, &QWidget::hide);
  connect(groups_, &CGroupPanel::changeFolder, this, &CMainFrame::ChangeProjectBoringFolder);

  table_ = new CBoringTablePanel(this);
  tableDock_ = new QDockWidget("ボーリング一覧表", this);
  tableDock_->setObjectName("boringTable");
  tableDock_->setWidget(table_);
  addDockWidget(Qt::BottomDockWidgetArea, tableDock_);
  tableDock_->hide();
  connect(tableDock_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
    if (shown && tableStale_) RefreshBoringTable();
    if (!shown) view_->SetHighlighted({});
  });
  connect(table_, &CBoringTablePanel::selectionChanged, this,
          [this](std::vector<std::pair<double, double>> lonLats) { view_->SetHighlighted(std::move(lonLats)); });
  connect(table_, &CBoringTablePanel::boringActivated, this, [this](int group, int index, const QString& xmlPath) {
    ShowBoringOnMap(group, index);
    OpenBoringLog(xmlPath.toStdString());
  });
  connect(view_, &CManagerView::areaChanged, this, &CMainFrame::UpdateTableArea);
  UpdateFlowButtons();
}

void CMainFrame::UpdateFlowButtons() { flow_->dem->setEnabled(app_.doc.jobsite.groundSource == 0); }

void CMainFrame::PlaceBesideMap(QWidget& dialog) const {
  // Over the right-hand side of the window (the group panel), not over the map the tool works on. A dialog the
  // user has placed before opens there instead (the placement is restored when it shows).
  dialog.adjustSize();
  const QRect window = frameGeometry();
  dialog.move(std::max(window.left(), window.right() - dialog.width() - 16), window.top() + 90);
}

void CMainFrame::RefreshCrossList() { flow_->RefreshCrossList(app_.doc.crosses); }

void CMainFrame::CrossStep(bool change) {
  dvboring::CCrossAry& crosses = app_.doc.crosses;
  if (change && !crosses.Current()) return;
  dvboring::CCrossAry restore = crosses;
  const CManagerDoc before = app_.doc;  // the dialog's OK becomes one step of the project's history
  if (!change) crosses.AddCross();
  auto* dialog = new CCrossDlg(crosses, std::move(restore), app_.mainList, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  crossDlg_ = dialog;
  // A boring clicked on the map is added to the section (a right click removes the last): the dialog records it.
  const auto edited = connect(view_, &CManagerView::sectionEdited, dialog, &CCrossDlg::SectionEdited);
  connect(dialog, &CCrossDlg::sectionChanged, this, [this] {
    RefreshCrossList();
    view_->update();
  });
  connect(dialog, &CCrossDlg::finishedEditing, this, [this, edited, before, change](bool) {
    disconnect(edited);
    view_->SetSectionTool(-1);
    crossDlg_ = nullptr;
    SetBusy(false);
    // キャンセル put back what was there: nothing differs and no step is kept.
    app_.project.Record(change ? "断面の変更" : "断面の追加", before);
    RefreshCrossList();
    view_->update();
  });
  SetBusy(true);
  view_->SetSectionTool(crosses.current);
  RefreshCrossList();
  view_->update();
  dialog->show();
}

void CMainFrame::DeleteCross() {
  dvboring::CCrossAry& crosses = app_.doc.crosses;
  const dvboring::CCross* cross = crosses.Current();
  if (!cross) return;
  if (ff::win::ShowMessage(cross->name + " を削除します。よろしいですか？", ff::win::MessageKind::Question,
                           ff::win::MessageButtons::YesNo) != ff::win::MessageAnswer::Yes) {
    return;
  }
  dvboring::CCrossAry removed = crosses;
  removed.RemoveCurrent();
  app_.project.SetSections(removed, "断面の削除");
}

void CMainFrame::BorderStep(double showDistance) {
  flow_->Highlight(flow_->crossBorder);
  if (!app_.doc.crosses.Current()) return;
  const CManagerDoc before = app_.doc;
  QApplication::setOverrideCursor(Qt::WaitCursor);  // the section's borings are read from their files
  CBorderInputDlg dialog(app_.doc.crosses, app_.mainList, app_.soils, this);
  QApplication::restoreOverrideCursor();
  if (showDistance >= 0) {
    dialog.show();  // laid out, so that the graph knows its size
    dialog.ShowDistance(showDistance);
  }
  if (dialog.exec() == QDialog::Accepted) app_.project.Record("境界線の変更", before);
  RefreshCrossList();
  view_->update();
}

void CMainFrame::CrossCheckStep() {
  flow_->Highlight(flow_->crossCheck);
  CCrossCheckDlg dialog(app_.doc.crosses, app_.mainList, this);
  int section = -1;
  double distance = 0;
  connect(&dialog, &CCrossCheckDlg::openRequested, &dialog, [&](int s, double d) {
    section = s;
    distance = d;
    dialog.accept();
  });
  if (dialog.exec() != QDialog::Accepted || section < 0) return;
  app_.doc.crosses.SetCurrent(section);
  RefreshCrossList();
  BorderStep(distance);
}

bool CMainFrame::CrossingsAgreeOrGoOn() {
  const auto& crosses = app_.doc.crosses;
  const double tolerance = CrossingTolerance();
  const auto over = dvboring::OverTolerance(
      dvboring::CompareAtCrossings(crosses, dvboring::PlansOf(crosses, app_.mainList)), tolerance);
  if (over.empty()) return true;
  const QString text = QString("断面が交わる位置で、境界線の標高が許容差（%1 m）を超えて異なります（%2 件）。\n\n")
                           .arg(QString::number(tolerance, 'f', 2))
                           .arg(static_cast<int>(over.size())) +
                       DescribeDifferences(crosses, over) +
                       "\nこのまま転送すると、3次元モデルの地層面が交差位置で折れ曲がります。転送を続けますか？";
  return ff::win::ShowMessage(text.toStdString(), ff::win::MessageKind::Question, ff::win::MessageButtons::YesNo) ==
         ff::win::MessageAnswer::Yes;
}

void CMainFrame::SoilTypeTable() {
  CSoilTypeListDlg dialog(app_.soils, this);
  if (dialog.exec() == QDialog::Accepted) SoilsChanged();
}

void CMainFrame::SoilNameTable() {
  CSoilNameListDlg dialog(app_.soils, this);
  if (dialog.exec() == QDialog::Accepted) SoilsChanged();
}

C3DWindow* CMainFrame::Open3DView() {
  if (view3d_) {
    view3d_->showNormal();
    view3d_->raise();
    view3d_->activateWindow();
    return view3d_;
  }
  view3d_ = new C3DWindow(app_.doc, app_.mainList, app_.soils, this);
  view3d_->setWindowFlag(Qt::Window);
  view3d_->setAttribute(Qt::WA_DeleteOnClose);
  connect(view3d_, &QObject::destroyed, this, [this] { view3d_ = nullptr; });
  connect(view3d_, &C3DWindow::logRequested, this, [this](const QString& path) { OpenBoringLog(path.toStdString()); });
  connect(view3d_, &C3DWindow::borderInputRequested, this, [this](int section) {
    if (busy_ || section < 0 || section >= static_cast<int>(app_.doc.crosses.crosses.size())) return;
    app_.doc.crosses.SetCurrent(section);
    RefreshCrossList();
    BorderStep();
  });
  view3d_->show();
  return view3d_;
}

void CMainFrame::SoilsChanged() {
  view_->update();
  for (CBoringLogWindow* log : findChildren<CBoringLogWindow*>(Qt::FindDirectChildrenOnly)) log->SoilsChanged();
}

void CMainFrame::RefreshGroupPanel() {
  groups_->Refresh();
  RefreshBoringTable();
}

void CMainFrame::RefreshBoringTable() {
  if (!table_) return;
  if (!tableDock_->isVisible()) {
    tableStale_ = true;
    return;
  }
  tableStale_ = false;
  table_->SetRows(boringtable::CollectRows(app_.mainList, TableAreaTest()));
}

boringtable::AreaTest CMainFrame::TableAreaTest() const {
  const CPrmArea& area = app_.doc.area;
  if (!area.IsSet()) return {};
  return [&area](const CLatLon& p) { return area.Contains(p); };
}

void CMainFrame::UpdateTableArea() {
  if (!table_ || !tableDock_->isVisible() || tableStale_) return;
  table_->model().UpdateInArea(TableAreaTest());
}

void CMainFrame::ShowBoringTable() {
  tableDock_->show();
  tableDock_->raise();
  if (tableStale_) RefreshBoringTable();
}

void CMainFrame::ShowBoringOnMap(int group, int index) {
  const CBoring* b = app_.mainList.GetBoring(group, index);
  if (!b || ff::IsMissing(b->latLon.latitude) || ff::IsMissing(b->latLon.longitude)) return;
  view_->CentreOn(b->latLon.LongitudeDegrees(), b->latLon.LatitudeDegrees());
}

void CMainFrame::ShowGroupPanel() { groupDock_->show(); }

void CMainFrame::ProjectModified() {}

void CMainFrame::SiteStep() {
  flow_->Highlight(flow_->site);
  CSiteDlg dialog(app_.doc.jobsite, app_.programFolder(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  app_.settings.defaultZone = dialog.site().zone;
  app_.project.SetSite(dialog.site());
}

void CMainFrame::SetBusy(bool busy) {
  busy_ = busy;
  menuBar()->setEnabled(!busy);
  UpdateEditActions();
  if (toolBar_) toolBar_->setEnabled(!busy);
  flow_->setEnabled(!busy);
  groups_->setEnabled(!busy);
}

void CMainFrame::AreaStep() {
  flow_->Highlight(flow_->area);
  const CManagerDoc before = app_.doc;  // the whole session with the area tool is one step
  auto* dialog = new CAreaDlg(app_.doc, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &CAreaDlg::areaEdited, view_, qOverload<>(&QWidget::update));
  connect(dialog, &CAreaDlg::areaEdited, this, &CMainFrame::UpdateTableArea);
  connect(view_, &CManagerView::areaChanged, dialog, &CAreaDlg::Refresh);
  connect(dialog, &CAreaDlg::finishedEditing, this, [this, before](bool) {
    view_->SetAreaTool(false);
    SetBusy(false);
    app_.project.Record("範囲の変更", before);
    view_->update();
    UpdateTableArea();  // Cancel puts the area back
  });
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

void CMainFrame::TransferStep() {
  flow_->Highlight(flow_->transfer);
  if (!CrossingsAgreeOrGoOn()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Reading many borings reports to a progress window that can stop the export; it shows with the first report.
  CProgressDlg progress("Brelt_3Dへ転送", this);
  app_.exporter.progress = &progress;
  app_.Transfer();
  app_.exporter.progress = nullptr;
  QApplication::restoreOverrideCursor();
}

bool CMainFrame::EditTransferSettings(CPrmExport&, bool& changed) {
  QApplication::restoreOverrideCursor();
  CCmdExportDlg dialog(app_.doc, this);
  const bool ok = dialog.exec() == QDialog::Accepted;
  changed = ok && dialog.changed();
  if (ok) QApplication::setOverrideCursor(Qt::WaitCursor);
  return ok;
}

void CMainFrame::OpenLoginDialog() {
  CUserSettingDlg dialog(app_.settings.gsiLoginId, app_.settings.gsiPassword,
                         app_.OnlineEnvironment().servers.gsiLogin + "/regist/agreement", this);
  if (dialog.exec() != QDialog::Accepted) return;
  app_.settings.gsiLoginId = dialog.id();
  app_.settings.gsiPassword = dialog.password();
}

std::optional<std::string> CMainFrame::ListFileCheck(const std::string& folder) {
  if (CBoringFile::ListFileExists(folder)) return std::nullopt;
  return "ボーリングデータファイルが存在しません。\nファイル名=" + CBoringFile::ListFilePath(folder).string() +
         "\n\nボーリングデータフォルダを指定してください。";
}

void CMainFrame::ChangeProjectBoringFolder() {
  CFolderDlg dialog("ボーリングデータフォルダの変更", Q(app_.doc.boringFolder), &CMainFrame::ListFileCheck, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string folder = dialog.folder().toStdString();
  const std::string previousList = app_.mainList.folder;
  app_.LoadMainList(folder, false);
  // Which sections would lose borings with the new list: asked before anything of the project changes.
  dvboring::CCrossAry validated = app_.doc.crosses;
  {
    QuietMessages quiet;
    validated.ValidateAll(app_.mainList);
  }
  std::string losing;
  for (std::size_t i = 0; i < validated.crosses.size(); ++i) {
    if (validated.crosses[i].BoringCount() < app_.doc.crosses.crosses[i].BoringCount()) {
      losing += " ・" + app_.doc.crosses.crosses[i].name + "\n";
    }
  }
  if (!losing.empty() &&
      ff::win::ShowMessage("ボーリングデータフォルダを変更すると、以下の断面から見つからないボーリングが削除されます。\n\n" +
                               losing + "\n変更してよろしいですか？",
                           ff::win::MessageKind::Question, ff::win::MessageButtons::YesNo) != ff::win::MessageAnswer::Yes) {
    app_.LoadMainList(previousList, false);  // No: the list the project had
    app_.OnZoneChange(app_.doc.jobsite.zone);
    view_->update();
    return;
  }
  app_.project.SetBoringFolder(folder, validated);
  // The new list was loaded above for the question; when the step changed nothing (the same folder chosen again) it
  // still needs the zone's coordinates and the panel.
  app_.OnZoneChange(app_.doc.jobsite.zone);
  RefreshGroupPanel();
}

void CMainFrame::ChangeDefaultBoringFolder() {
  CFolderDlg dialog("既定値：ボーリングデータフォルダの変更", Q(app_.settings.defaultBoringFolder),
                    &CMainFrame::ListFileCheck, this);
  if (dialog.exec() != QDialog::Accepted) return;
  app_.settings.defaultBoringFolder = dialog.folder().toStdString();
  app_.LoadMainList(app_.settings.defaultBoringFolder, false);
  app_.OnZoneChange(app_.doc.jobsite.zone);
  RefreshGroupPanel();
  view_->update();
}

std::optional<std::string> CMainFrame::AskImportFolder(const std::string& initial) {
  CFolderDlg dialog("ボーリングデータの取り込み", Q(initial), {}, this);
  if (dialog.exec() != QDialog::Accepted || dialog.folder().isEmpty()) return std::nullopt;
  return dialog.folder().toStdString();
}

void CMainFrame::ImportBorings() {
  int failCount = 0;
  CManagerApp::ImportResult result;
  {
    CProgressDlg progress("ボーリングデータの取り込み", this);
    result = app_.ImportCommand("", &progress, failCount);
  }
  // The import refreshed the panel and the map; the list's plane coordinates follow the site's zone.
  if (result == CManagerApp::ImportResult::Imported) app_.OnZoneChange(app_.doc.jobsite.zone);
}

void CMainFrame::EditAddedBorings() {
  CBoringAddDlg dialog(app_, CBoringAddDlg::Target::Added, this);
  connect(&dialog, &CBoringAddDlg::selectionChanged, this, [this, &dialog] { HighlightSelected(dialog); });
  // Every add or delete shows at once on the map.
  connect(&dialog, &CBoringAddDlg::listChanged, this, [this] {
    app_.MergeAddedGroup();
    RefreshGroupPanel();
    view_->update();
  });
  const bool changed = dialog.exec() == QDialog::Accepted;
  view_->SetHighlighted({});
  if (changed) RememberAddFolder(dialog.lastFolder());
  app_.MergeAddedGroup();
  RefreshGroupPanel();
  view_->update();
}

void CMainFrame::EditProjectBorings() {
  const CManagerDoc before = app_.doc;  // the dialog's session is one step
  auto* dialog = new CBoringAddDlg(app_, CBoringAddDlg::Target::Project, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &CBoringAddDlg::selectionChanged, this, [this, dialog] { HighlightSelected(*dialog); });
  connect(dialog, &CBoringAddDlg::listChanged, this, [this] {
    app_.project.MarkEditInProgress();  // recorded as one step when the dialog closes
    app_.MergeProjectGroup();
    RefreshGroupPanel();
    view_->update();
  });
  connect(dialog, &CBoringAddDlg::closed, this, [this, dialog, before](bool changed) {
    SetBusy(false);
    view_->SetHighlighted({});
    if (changed) RememberAddFolder(dialog->lastFolder());
    app_.project.Record("ボーリングの変更", before);
    // After a cancel the list came back from the dialog's copy: the main list follows it.
    app_.MergeProjectGroup();
    RefreshGroupPanel();
    RefreshCrossList();
    view_->update();
  });
  SetBusy(true);
  dialog->show();
}

void CMainFrame::RememberAddFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) app_.settings.lastAddFolder = folder.string();
}

void CMainFrame::HighlightSelected(CBoringAddDlg& dialog) {
  std::vector<std::pair<double, double>> marks;
  const CBoringGroup& group = dialog.group();
  for (const int row : dialog.SelectedRows()) {
    if (row < 0 || row >= static_cast<int>(group.size())) continue;
    const CBoring& b = group[static_cast<std::size_t>(row)];
    marks.emplace_back(b.latLon.LongitudeDegrees(), b.latLon.LatitudeDegrees());
  }
  view_->SetHighlighted(std::move(marks));
}

void CMainFrame::OpenBoringInfo() {
  if (boringInfo_) {  // a second open shows the dialog that is already there
    boringInfo_->raise();
    boringInfo_->activateWindow();
    return;
  }
  boringInfo_ = new CBoringInfoDlg(app_.settings.xmlViewerPath, this);
  boringInfo_->setAttribute(Qt::WA_DeleteOnClose);
  // A boring clicked on the map is read in full from its file; a file that cannot be read changes nothing.
  const auto picked = connect(view_, &CManagerView::boringPicked, boringInfo_, [this](int group, int index) {
    if (const CBoring* b = app_.mainList.GetBoring(group, index)) boringInfo_->ShowBoring(b->xmlPath);
  });
  connect(boringInfo_, &CBoringInfoDlg::logRequested, this,
          [this](const QString& path) { OpenBoringLog(path.toStdString()); });
  connect(boringInfo_, &CBoringInfoDlg::closed, this, [this, picked] {
    disconnect(picked);
    view_->SetBoringInfoTool(false);
    boringInfo_ = nullptr;
    SetBusy(false);
  });
  view_->SetBoringInfoTool(true);
  SetBusy(true);
  PlaceBesideMap(*boringInfo_);
  boringInfo_->show();
}

void CMainFrame::OpenBoringLog(const std::string& xmlPath) {
  for (CBoringLogWindow* open : findChildren<CBoringLogWindow*>(Qt::FindDirectChildrenOnly)) {
    if (open->xmlPath() == xmlPath) {
      open->showNormal();
      open->raise();
      open->activateWindow();
      return;
    }
  }
  CBoringLogWindow* window = CBoringLogWindow::Open(xmlPath, &app_.soils, this);
  if (window) window->show();
}

void CMainFrame::CreateToolBar() {
  QToolBar* bar = addToolBar("標準");
  toolBar_ = bar;
  bar->setObjectName("standard");
  bar->addAction("新規作成", this, &CMainFrame::NewProject);
  bar->addAction("開く", this, &CMainFrame::OpenProject);
  bar->addAction("上書き保存", this, &CMainFrame::SaveProject);
  bar->addSeparator();
  bar->addAction(scaleAction_);
  for (QAction* kind : mapKinds_) bar->addAction(kind);
  bar->addSeparator();
  // The tile attribution, which opens the tile catalogue page.
  const QString catalogue = QString::fromStdString(app_.OnlineEnvironment().servers.gsiMaps + "/development/ichiran.html");
  bar->addAction("出展：「地理院タイル」" + catalogue, this, [catalogue] { QDesktopServices::openUrl(QUrl(catalogue)); });
}

QStringList CMainFrame::RecentFiles() const { return QSettings().value("recentFiles").toStringList(); }

void CMainFrame::AddRecentFile(const std::string& path) {
  QStringList files = RecentFiles();
  const QString p = QString::fromStdString(path);
  files.removeAll(p);
  files.prepend(p);
  while (files.size() > 10) files.removeLast();
  QSettings().setValue("recentFiles", files);
  RebuildRecentMenu();
}

void CMainFrame::RebuildRecentMenu() {
  recentMenu_->clear();
  const QStringList files = RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(path), this, [this, path] {
      const auto answer = AskToSaveChanges();
      if (answer == ff::win::MessageAnswer::Cancel) return;
      OpenProjectFile(path);
    });
  }
  recentMenu_->setEnabled(!files.isEmpty());
  if (clearRecent_) clearRecent_->setEnabled(!files.isEmpty());
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const auto urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  const auto answer = AskToSaveChanges();
  if (answer == ff::win::MessageAnswer::Cancel) return;
  const QString path = urls.front().toLocalFile();  // only the first dropped file counts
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
    QTimer::singleShot(8000, spare_, [this, note] {
      if (spare_->text() == note) spare_->clear();
    });
  });
  statusBar()->addWidget(zonePane_);
  statusBar()->addWidget(zoomPane_);
  statusBar()->addWidget(positionPane_, 1);
  statusBar()->addWidget(spare_);
  statusBar()->addWidget(markersPane_);
}

QString CMainFrame::TitleText() const {
  // The mark follows the history: it goes when undo returns to the saved state and comes back with a redo.
  const std::string& name = app_.doc.projectFileName;
  return (name.empty() ? QString("無題") : Q(name)) + (app_.modified ? "*" : "") + " - " + ff::win::kAppTitle;
}

void CMainFrame::UpdateTitle() { setWindowTitle(TitleText()); }

void CMainFrame::UpdateStatus() {
  zonePane_->setText(" 平面直角座標系  " + QString::number(app_.doc.jobsite.zone));
  zoomPane_->setText(" ズームレベル  " + QString::number(view_->agent().viewport().zoom));
}

std::unique_ptr<QMessageBox> CMainFrame::MakeMessageBox(const std::string& text, const std::string& caption,
                                                         ff::win::MessageKind kind,
                                                         ff::win::MessageButtons buttons) {
  using ff::win::MessageButtons;
  auto box = std::make_unique<QMessageBox>(this);
  box->setWindowTitle(Q(caption));
  box->setText(Q(text));
  // Wide enough for its longest line, so that no line breaks in the middle of a word.
  int widest = 0;
  for (const QString& line : Q(text).split('\n')) widest = std::max(widest, box->fontMetrics().horizontalAdvance(line));
  box->setStyleSheet(QString("QLabel#qt_msgbox_label { min-width: %1px; }").arg(std::min(widest + 8, 900)));
  switch (kind) {
    case ff::win::MessageKind::Information: box->setIcon(QMessageBox::Information); break;
    case ff::win::MessageKind::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case ff::win::MessageKind::Question: box->setIcon(QMessageBox::Question); break;
    case ff::win::MessageKind::Plain: break;
  }
  switch (buttons) {
    case MessageButtons::Ok: box->setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::OkCancel: box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::YesNo: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::YesNoCancel:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  return box;
}

ff::win::MessageAnswer CMainFrame::Show(const std::string& text, const std::string& caption,
                                        ff::win::MessageKind kind, ff::win::MessageButtons buttons) {
  using ff::win::MessageAnswer;
  using ff::win::MessageButtons;
  if (QThread::currentThread() != thread()) {  // a background task reports: the box opens on the window's thread
    MessageAnswer answer = MessageAnswer::Cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = Show(text, caption, kind, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
  }
  const std::unique_ptr<QMessageBox> made = MakeMessageBox(text, caption, kind, buttons);
  QMessageBox& box = *made;
  switch (box.exec()) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
  }
}

void CMainFrame::ApplyMapView(const CPrmMap& map) { view_->ApplyMapRecord(map); }
void CMainFrame::CaptureMapView(CPrmMap& map) { view_->CaptureMapRecord(map); }
void CMainFrame::RedrawMap() {
  view_->update();
  UpdateTableArea();
}
void CMainFrame::ZoneChanged(int) { UpdateStatus(); }

std::optional<std::string> CMainFrame::AskSavePath(const std::string& initialFolder, const std::string& initialName) {
  // An untitled project has no folder of its own: the dialog starts where projects were last saved or opened.
  const QString name = initialFolder.empty() ? Q(initialName) : QDir(Q(initialFolder)).filePath(Q(initialName));
  const QString path = ui::AskSaveFile(this, "project", QString(), name, kFilter);
  if (path.isEmpty()) return std::nullopt;
  return (path.endsWith(".dvd", Qt::CaseInsensitive) ? path : path + ".dvd").toStdString();
}

void CMainFrame::OpenWithShell(const std::string& path) { ff::win::CRunExe::OpenWithShellOrSay(path); }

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
  view_->ApplyMapRecord(app_.settings.defaultMap);
  UpdateFlowButtons();
  RefreshCrossList();
  RefreshGroupPanel();
  UpdateTitle();
  UpdateStatus();
}

void CMainFrame::OpenProject() {
  const auto answer = AskToSaveChanges();
  if (answer == ff::win::MessageAnswer::Cancel) return;
  const QString path = ui::AskOpenFile(this, "project", QString(), kFilter);
  if (!path.isEmpty()) OpenProjectFile(path);
}

bool CMainFrame::OpenProjectFile(const QString& path) {
  if (!app_.OpenProject(path.toStdString())) return false;
  UpdateFlowButtons();
  RefreshCrossList();
  RefreshGroupPanel();
  UpdateTitle();
  UpdateStatus();
  view_->update();
  return true;
}

bool CMainFrame::SaveProject() {
  const bool saved = app_.SaveProject(app_.doc.projectPath);
  UpdateTitle();
  return saved;
}

bool CMainFrame::SaveProjectAs() {
  const bool saved = app_.SaveProject("");
  UpdateTitle();
  return saved;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (busy_) {  // a step dialog is open
    event->ignore();
    return;
  }
  if (AskToSaveChanges() == ff::win::MessageAnswer::Cancel) {
    event->ignore();
    return;
  }
  app_.project.ResetHistory();  // closing discards the project and its history
  QSettings settings;
  settings.setValue("mainWindow/geometry", saveGeometry());
  settings.setValue("mainWindow/state", saveState());
  event->accept();
}

bool CMainFrame::ExportGeoPackage(const QString& path, bool allBorings) {
  gis::GpkgContent content;
  std::string error;
  bool ok = false;
  {
    CProgressDlg progress("GeoPackage の書き出し", this);
    if (!gis::CollectGpkgContent(app_.doc, app_.mainList, app_.soils, allBorings, &progress, content)) return false;
    ok = gis::WriteGeoPackage(path.toStdString(), content, error, &progress);
  }
  if (!ok) {
    ff::win::ShowMessage(error, ff::win::MessageKind::Exclamation);
    return false;
  }
  std::string text = "GeoPackage を書き出しました。\nファイル名=" + path.toStdString() +
                     ff::Format("\nボーリング %zu 本、地層 %zu 区間、標準貫入試験 %zu 点、断面 %zu 本、境界線 %zu 本",
                                content.borings.size(), content.layers.size(), content.tests.size(),
                                content.sections.size(), content.boundaries.size());
  if (!content.unreadable.empty()) {
    text += "\n\n次のボーリングデータファイルは最後まで読み込めないため、位置と一覧の値だけを書き出しました。";
    for (const auto& f : content.unreadable) text += "\n" + f;
  }
  ff::win::ShowMessage(text, content.unreadable.empty() ? ff::win::MessageKind::Information
                                                        : ff::win::MessageKind::Exclamation);
  return true;
}

void CMainFrame::ExportGeoPackageAs() {
  // Which borings: those of the area (the project's own site), or every boring of the list.
  CPrmArea area = app_.doc.area;
  std::size_t inArea = 0, all = 0;
  if (area.IsSet()) area.Normalize();
  for (std::size_t g = 0; g < app_.mainList.GroupCount(); ++g) {
    const CBoringGroup& group = *app_.mainList.GetGroup(static_cast<int>(g));
    for (std::size_t i = 0; i < group.size(); ++i) {
      ++all;
      if (area.IsSet() && area.Contains(group[i].latLon)) ++inArea;
    }
  }
  const QStringList choices{QString("範囲内のボーリング（%1 本）").arg(inArea),
                            QString("一覧のすべてのボーリング（%1 本）").arg(all)};
  bool chosen = false;
  const QString choice = QInputDialog::getItem(this, "GeoPackage の書き出し", "書き出すボーリング:", choices,
                                               area.IsSet() ? 0 : 1, false, &chosen);
  if (!chosen) return;
  QString name = QString::fromStdString(std::filesystem::path(app_.doc.projectFileName).stem().string());
  if (name.isEmpty()) name = "site";
  const QString path = ui::AskSaveFile(this, "gpkg", "GeoPackage の書き出し", name + ".gpkg",
                                       "GeoPackage (*.gpkg)", "gpkg");
  if (path.isEmpty()) return;
  ExportGeoPackage(path, choice == choices[1]);
}
