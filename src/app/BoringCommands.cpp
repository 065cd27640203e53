#include "BoringCommands.h"

#include "BoringAddDlg.h"
#include "BoringInfoDlg.h"
#include "MainWindow.h"
#include "Panels.h"
#include "app/ManagerApp.h"
#include "boringlog/BoringLogWindow.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"
#include "mapview/MapView.h"
#include "ui/FolderDlg.h"
#include "ui/ProgressDlg.h"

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
}  // namespace

CBoringCommands::CBoringCommands(CMainFrame& frame, CManagerApp& app) : QObject(&frame), frame_(frame), app_(app) {}

std::optional<std::string> CBoringCommands::ListFileCheck(const std::string& folder) {
  if (CBoringFile::ListFileExists(folder)) return std::nullopt;
  return "ボーリングデータファイルが存在しません。\nファイル名=" + CBoringFile::ListFilePath(folder).string() +
         "\n\nボーリングデータフォルダを指定してください。";
}

std::string CBoringCommands::MovedPointsQuestion(const dvboring::CCrossAry& crosses,
                                                 const std::vector<dvboring::MovedPoint>& moved,
                                                 const std::string& cancelText) {
  std::string text = "ボーリングの位置が変わるため、次の境界線の点の平面上の位置が変わります（距離はそのまま）。\n\n";
  constexpr std::size_t kShown = 15;
  for (std::size_t i = 0; i < moved.size() && i < kShown; ++i) {
    const dvboring::MovedPoint& m = moved[i];
    const dvboring::CBorder* border = crosses.borders.FindById(m.borderId);
    text += " ・" + crosses.crosses[static_cast<std::size_t>(m.section)].name + "　" +
            (border ? border->name : std::to_string(m.borderId)) + "　" + std::to_string(m.index + 1) + " 点目　距離 " +
            ff::FormatFixed(m.distance, 3) + " m（平面上で " + ff::FormatFixed(m.shift, 3) + " m 移動、元の位置は " +
            ff::FormatFixed(m.keptDistance, 3) + " m）\n";
  }
  if (moved.size() > kShown) text += " ほか " + std::to_string(moved.size() - kShown) + " 点\n";
  text += "\n交差する断面との取り合いも変わります。\n"
          "[はい] 点を元の平面上の位置に保ちます（距離を付け直します）。\n"
          "[いいえ] 点の距離をそのままにします。\n"
          "[キャンセル] " + cancelText;
  return text;
}

void CBoringCommands::ChangeProjectBoringFolder() {
  CFolderDlg dialog("ボーリングデータフォルダの変更", Q(app_.doc.boringFolder), &CBoringCommands::ListFileCheck,
                    &frame_);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string folder = dialog.folder().toStdString();
  const std::string previousList = app_.mainList.folder;
  // The sections' plan lines with the list the project has, to tell which line points the new list moves.
  const std::vector<dvboring::SectionPlan> plansBefore = dvboring::PlansOf(app_.doc.crosses, app_.mainList);
  app_.LoadMainList(folder, false);
  app_.OnZoneChange(app_.doc.jobsite.zone);  // the new list's plane positions
  // Which sections would lose borings with the new list: asked before anything of the project changes.
  dvboring::CCrossAry validated = app_.doc.crosses;
  {
    QuietMessages quiet;
    validated.ValidateAll(app_.mainList, true);  // the user is asked before the borings go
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
    return;
  }
  // Borings found at other places move the sections' lines in plan: their points keep their distances (and so move
  // on the ground) unless the user keeps them where they were.
  const std::vector<dvboring::MovedPoint> moved =
      dvboring::PointsMovedInPlan(validated, plansBefore, dvboring::PlansOf(validated, app_.mainList));
  if (!moved.empty()) {
    const ff::win::MessageAnswer answer = ff::win::ShowMessage(MovedPointsQuestion(validated, moved),
                                                               ff::win::MessageKind::Question,
                                                               ff::win::MessageButtons::YesNoCancel);
    if (answer == ff::win::MessageAnswer::Cancel) {
      app_.LoadMainList(previousList, false);
      app_.OnZoneChange(app_.doc.jobsite.zone);
      return;
    }
    if (answer == ff::win::MessageAnswer::Yes) dvboring::KeepPlanPlaces(validated, moved);
  }
  app_.project.SetBoringFolder(folder, validated);
  // The new list was loaded above for the question; when the step changed nothing (the same folder chosen again) it
  // still needs the zone's coordinates.
  app_.OnZoneChange(app_.doc.jobsite.zone);
}

void CBoringCommands::ChangeDefaultBoringFolder() {
  CFolderDlg dialog("既定値：ボーリングデータフォルダの変更", Q(app_.settings.defaultBoringFolder),
                    &CBoringCommands::ListFileCheck, &frame_);
  if (dialog.exec() != QDialog::Accepted) return;
  app_.settings.defaultBoringFolder = dialog.folder().toStdString();
  app_.LoadMainList(app_.settings.defaultBoringFolder, false);
  app_.OnZoneChange(app_.doc.jobsite.zone);
}

std::optional<std::string> CBoringCommands::AskImportFolder(const std::string& initial) {
  CFolderDlg dialog("ボーリングデータの取り込み", Q(initial), {}, &frame_);
  if (dialog.exec() != QDialog::Accepted || dialog.folder().isEmpty()) return std::nullopt;
  return dialog.folder().toStdString();
}

void CBoringCommands::ImportBorings() {
  int failCount = 0;
  CManagerApp::ImportResult result;
  {
    CProgressDlg progress("ボーリングデータの取り込み", &frame_);
    result = app_.ImportCommand("", &progress, failCount);
  }
  // The list's plane coordinates follow the site's zone.
  if (result == CManagerApp::ImportResult::Imported) app_.OnZoneChange(app_.doc.jobsite.zone);
}

void CBoringCommands::EditAddedBorings() {
  CBoringAddDlg dialog(app_, CBoringAddDlg::Target::Added, &frame_);
  connect(&dialog, &CBoringAddDlg::selectionChanged, this, [this, &dialog] { HighlightSelected(dialog); });
  ShowCatalogOf(dialog);
  // Every add or delete shows at once on the map.
  connect(&dialog, &CBoringAddDlg::listChanged, this, [this] { app_.MergeAddedGroup(); });
  const bool changed = dialog.exec() == QDialog::Accepted;
  frame_.view().SetHighlighted({});
  frame_.view().SetCatalogMarkers(frame_.catalogLayer());  // the standing layer, if on
  if (changed) RememberAddFolder(dialog.lastFolder());
  app_.MergeAddedGroup();
}

void CBoringCommands::EditProjectBorings() {
  const CManagerDoc before = app_.doc;  // the dialog's session is one step
  auto* dialog = new CBoringAddDlg(app_, CBoringAddDlg::Target::Project, &frame_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &CBoringAddDlg::selectionChanged, this, [this, dialog] { HighlightSelected(*dialog); });
  ShowCatalogOf(*dialog);
  connect(dialog, &CBoringAddDlg::listChanged, this, [this] {
    app_.project.MarkEditInProgress();  // recorded as one step when the dialog closes
    app_.MergeProjectGroup();
  });
  connect(dialog, &CBoringAddDlg::closed, this, [this, dialog, before](bool changed) {
    frame_.SetBusy(false);
    frame_.view().SetHighlighted({});
    frame_.view().SetCatalogMarkers(frame_.catalogLayer());  // the standing layer, if on
    if (changed) RememberAddFolder(dialog->lastFolder());
    app_.project.Record("ボーリングの変更", before);
    // After a cancel the list came back from the dialog's copy: the main list follows it.
    app_.MergeProjectGroup();
  });
  frame_.SetBusy(true);
  dialog->show();
}

void CBoringCommands::RememberAddFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) app_.settings.lastAddFolder = folder.string();
}

void CBoringCommands::ShowCatalogOf(CBoringAddDlg& dialog) {
  connect(&dialog, &CBoringAddDlg::catalogShown, this,
          [this](const std::vector<std::pair<double, double>>& lonLats) { frame_.view().SetCatalogMarkers(lonLats); });
  connect(&dialog, &CBoringAddDlg::catalogPicked, this,
          [this](const std::vector<std::pair<double, double>>& lonLats) { frame_.view().SetHighlighted(lonLats); });
}

void CBoringCommands::HighlightSelected(CBoringAddDlg& dialog) {
  std::vector<std::pair<double, double>> marks;
  const CBoringGroup& group = dialog.group();
  for (const int row : dialog.SelectedRows()) {
    if (row < 0 || row >= static_cast<int>(group.size())) continue;
    const CBoring& b = group[static_cast<std::size_t>(row)];
    marks.emplace_back(b.latLon.LongitudeDegrees(), b.latLon.LatitudeDegrees());
  }
  frame_.view().SetHighlighted(std::move(marks));
}

void CBoringCommands::OpenBoringInfo() {
  if (boringInfo_) {  // a second open shows the dialog that is already there
    boringInfo_->raise();
    boringInfo_->activateWindow();
    return;
  }
  boringInfo_ = new CBoringInfoDlg(app_.settings.xmlViewerPath, &frame_);
  boringInfo_->setAttribute(Qt::WA_DeleteOnClose);
  CManagerView& view = frame_.view();
  // A boring clicked on the map is read in full from its file; a file that cannot be read changes nothing.
  const auto picked = connect(&view, &CManagerView::boringPicked, boringInfo_, [this](int group, int index) {
    if (const CBoring* b = app_.mainList.GetBoring(group, index)) boringInfo_->ShowBoring(b->xmlPath);
  });
  connect(boringInfo_, &CBoringInfoDlg::logRequested, this,
          [this](const QString& path) { OpenBoringLog(path.toStdString()); });
  connect(boringInfo_, &CBoringInfoDlg::closed, this, [this, picked] {
    disconnect(picked);
    frame_.view().SetBoringInfoTool(false);
    boringInfo_ = nullptr;
    frame_.SetBusy(false);
  });
  view.SetBoringInfoTool(true);
  frame_.SetBusy(true);
  frame_.PlaceBesideMap(*boringInfo_);
  boringInfo_->show();
}

void CBoringCommands::OpenBoringLog(const std::string& xmlPath) {
  for (CBoringLogWindow* open : frame_.findChildren<CBoringLogWindow*>(Qt::FindDirectChildrenOnly)) {
    if (open->xmlPath() == xmlPath) {
      open->showNormal();
      open->raise();
      open->activateWindow();
      return;
    }
  }
  CBoringLogWindow* window = CBoringLogWindow::Open(xmlPath, &app_.soils, &frame_);
  if (!window) return;
  window->Follow(frame_.projectSignals());
  window->show();
}
