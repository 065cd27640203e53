#include "MainWindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"
#include "ff/win/RunExe.h"
#include "geo/LatLon.h"
#include "mapview/MapView.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
const char* kFilter = "Dorvane・Brelt_3D 基本データ作成ツール(*.dvd)";
}  // namespace

CMainFrame::CMainFrame(CManagerApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  view_ = new CManagerView(app_, std::make_shared<online::FetchPool>(), this);
  setCentralWidget(view_);
  CreateActions();
  CreateStatusBar();
  connect(view_, &CManagerView::viewChanged, this, &CMainFrame::UpdateStatus);
  connect(view_, &CManagerView::cursorMoved, this, [this](double lon, double lat, bool outside) {
    CLatLon ll;
    ll.SetLatitudeDegrees(lat);
    ll.SetLongitudeDegrees(lon);
    positionPane_->setText(outside ? QString("  緯度:   経度: ")
                                   : "  緯度: " + Q(ll.FormatLatitude(5)) + "    経度: " + Q(ll.FormatLongitude(5)));
  });
  resize(1200, 800);
  UpdateTitle();
  UpdateStatus();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateActions() {
  QMenu* file = menuBar()->addMenu("ファイル(&F)");
  file->addAction("新規作成(&N)", QKeySequence("Ctrl+N"), this, &CMainFrame::NewProject);
  file->addAction("開く(&O)...", QKeySequence("Ctrl+O"), this, &CMainFrame::OpenProject);
  file->addAction("上書き保存(&S)", QKeySequence("Ctrl+S"), this, &CMainFrame::SaveProject);
  file->addAction("名前を付けて保存(&A)...", QKeySequence("Ctrl+A"), this, &CMainFrame::SaveProjectAs);
  file->addSeparator();
  file->addAction("終了(&X)", this, &QWidget::close);

  QMenu* show = menuBar()->addMenu("表示(&V)");
  QAction* scale = show->addAction("スケールの表示/非表示");
  scale->setCheckable(true);
  scale->setChecked(view_->scaleShown);
  connect(scale, &QAction::toggled, this, [this](bool on) {
    view_->scaleShown = on;
    view_->update();
  });
  QAction* borings = show->addAction("ボーリングの表示/非表示");
  borings->setCheckable(true);
  borings->setChecked(view_->boringsShown);
  connect(borings, &QAction::toggled, this, [this](bool on) {
    view_->boringsShown = on;
    view_->update();
  });
  show->addSeparator();
  auto* kinds = new QActionGroup(this);
  const char* names[] = {"標準地図", "淡色地図", "白地図", "写真"};
  for (int k = 0; k < 4; ++k) {
    QAction* a = show->addAction(names[k]);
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
  mapMenu->addAction("地理院タイルキャッシュクリア", this, [this] {
    if (map::ClearTileCaches(view_->agent(), nullptr, *this)) view_->update();
  });
}

void CMainFrame::CreateStatusBar() {
  zonePane_ = new QLabel(this);
  zoomPane_ = new QLabel(this);
  positionPane_ = new QLabel("  緯度:   経度: ", this);
  spare_ = new QLabel(this);
  statusBar()->addWidget(zonePane_);
  statusBar()->addWidget(zoomPane_);
  statusBar()->addWidget(positionPane_, 1);
  statusBar()->addWidget(spare_);
}

QString CMainFrame::TitleText() const {
  const std::string& name = app_.doc.projectFileName;
  return (name.empty() ? QString("無題") : Q(name)) + " - " + ff::win::kAppTitle;
}

void CMainFrame::UpdateTitle() { setWindowTitle(TitleText()); }

void CMainFrame::UpdateStatus() {
  zonePane_->setText(" 平面直角座標系  " + QString::number(app_.doc.jobsite.zone));
  zoomPane_->setText(" ズームレベル  " + QString::number(view_->agent().viewport().zoom));
}

ff::win::MessageAnswer CMainFrame::Show(const std::string& text, const std::string& caption,
                                        ff::win::MessageKind kind, ff::win::MessageButtons buttons) {
  using ff::win::MessageAnswer;
  using ff::win::MessageButtons;
  QMessageBox box(this);
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  switch (kind) {
    case ff::win::MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case ff::win::MessageKind::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case ff::win::MessageKind::Question: box.setIcon(QMessageBox::Question); break;
    case ff::win::MessageKind::Plain: break;
  }
  switch (buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
  }
}

void CMainFrame::ApplyMapView(const CPrmMap& map) { view_->ApplyMapRecord(map); }
void CMainFrame::CaptureMapView(CPrmMap& map) { view_->CaptureMapRecord(map); }
void CMainFrame::RedrawMap() { view_->update(); }
void CMainFrame::ZoneChanged(int) { UpdateStatus(); }

std::optional<std::string> CMainFrame::AskSavePath(const std::string& initialFolder, const std::string& initialName) {
  const QString path = QFileDialog::getSaveFileName(this, QString(), Q(initialFolder) + "/" + Q(initialName), kFilter);
  if (path.isEmpty()) return std::nullopt;
  return (path.endsWith(".dvd", Qt::CaseInsensitive) ? path : path + ".dvd").toStdString();
}

void CMainFrame::OpenWithShell(const std::string& path) { ff::win::CRunExe::OpenWithShell(path); }

ff::win::MessageAnswer CMainFrame::AskToSaveChanges() {
  if (!app_.modified) return ff::win::MessageAnswer::No;
  const std::string name = app_.doc.projectPath.empty() ? "無題" : app_.doc.projectPath;
  const auto answer = ff::win::ShowMessage("ファイル '" + name + "' の内容は変更されています。\n保存しますか？",
                                           ff::win::MessageKind::Question, ff::win::MessageButtons::YesNoCancel);
  if (answer == ff::win::MessageAnswer::Yes) SaveProject();
  return answer;
}

void CMainFrame::NewProject() {
  if (AskToSaveChanges() == ff::win::MessageAnswer::Cancel) return;
  app_.NewProjectCommand();
  view_->ApplyMapRecord(app_.settings.defaultMap);
  UpdateTitle();
  UpdateStatus();
}

void CMainFrame::OpenProject() {
  const auto answer = AskToSaveChanges();
  if (answer == ff::win::MessageAnswer::Cancel) return;
  if (answer == ff::win::MessageAnswer::No) app_.modified = false;
  const QString path = QFileDialog::getOpenFileName(this, QString(), Q(app_.settings.lastProjectPath), kFilter);
  if (!path.isEmpty()) OpenProjectFile(path);
}

bool CMainFrame::OpenProjectFile(const QString& path) {
  if (!app_.OpenProject(path.toStdString())) return false;
  UpdateTitle();
  UpdateStatus();
  view_->update();
  return true;
}

void CMainFrame::SaveProject() {
  app_.SaveProject(app_.doc.projectPath);
  UpdateTitle();
}

void CMainFrame::SaveProjectAs() {
  app_.SaveProject("");
  UpdateTitle();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (AskToSaveChanges() == ff::win::MessageAnswer::Cancel) {
    event->ignore();
    return;
  }
  app_.modified = false;
  event->accept();
}
