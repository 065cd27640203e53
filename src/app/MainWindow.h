// CMainFrame: the main window. It holds the map view, the panels, the menu bar, the status bar and the title, shows
// the application object's messages in message boxes, and carries the file commands and the flow's site, area,
// elevation and transfer steps. The section steps (CSectionSteps), the boring commands (CBoringCommands) and the
// 編集 menu over the history (CHistoryPanel) are objects of their own. No view is refreshed from here: every view
// follows the project's notices (CProjectSignals).
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <memory>

#include "BoringCommands.h"
#include "GeoPackageExport.h"
#include "HistoryPanel.h"
#include "MessageBoxes.h"
#include "RecentFilesMenu.h"
#include "SectionSteps.h"
#include "app/AppHost.h"
#include "ff/win/Message.h"

class CManagerApp;
class CManagerView;
class CFlowPanel;
class CGroupPanel;
class QDockWidget;
class QToolBar;
class CBoringInfoDlg;
class CCrossDlg;
class CBoringTablePanel;
class C3DWindow;
class QListWidget;
struct ProjectChange;
class CProjectSignals;

class CMainFrame : public QMainWindow, public IAppHost, public ff::win::IMessageSink {
  Q_OBJECT

 public:
  explicit CMainFrame(CManagerApp& app, QWidget* parent = nullptr);
  ~CMainFrame() override;

  CManagerView& view() { return *view_; }
  CProjectSignals& projectSignals() { return *signals_; }
  CSectionSteps& sections() { return *sections_; }
  CBoringCommands& borings() { return *borings_; }
  /// Start-up of the application object (with an optional project path), then the window takes what it read: the
  /// proxy and the project's map view. False when start-up refused to run.
  bool Start(const std::string& projectPath);
  /// "file name - Brelt_3D 基本データ作成ツール" ("無題" for a new project).
  QString TitleText() const;
  void UpdateTitle();
  void UpdateStatus();
  /// The save-before-discard question: Yes (saved), No, or Cancel. No leaves the project as it is (modified): only
  /// what then replaces it (an open that succeeds, a new project, closing) clears the history.
  ff::win::MessageAnswer AskToSaveChanges();

  // The 編集 menu over the project's one history.
  QAction* undoAction() const { return history_->undoAction(); }
  /// The catalogue's borings the map shows as a layer of their own (empty when switched off).
  const std::vector<std::pair<double, double>>& catalogLayer() const { return catalogLayer_; }
  /// Finds them again for the project's area; a failure is told and switches the layer off.
  void RefreshCatalogLayer();
  QAction* redoAction() const { return history_->redoAction(); }
  QListWidget& historyList() { return history_->list(); }
  QDockWidget& historyDock() { return history_->dock(); }

  /// The message box Show opens (for pictures of it).
  std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, const std::string& caption,
                                              ff::win::MessageKind kind, ff::win::MessageButtons buttons) {
    return ui::MakeMessageBox(this, text, caption, kind, buttons);
  }
  // IMessageSink: a message box.
  ff::win::MessageAnswer Show(const std::string& text, const std::string& caption, ff::win::MessageKind kind,
                              ff::win::MessageButtons buttons) override;

  // IAppHost
  void ApplyMapView(const CPrmMap& map) override;
  void CaptureMapView(CPrmMap& map) override;
  std::optional<std::string> AskSavePath(const std::string& initialFolder, const std::string& initialName) override;
  void OpenWithShell(const std::string& path) override;
  void AddRecentFile(const std::string& path) override { recent_->Add(path); }
  /// The recent-file list (at most 10, newest first), kept in the user settings.
  QStringList RecentFiles() const { return recent_->Files(); }
  CRecentFilesMenu& recentFiles() { return *recent_; }
  QAction* clearRecentAction() const { return recent_->clearAction(); }
  void ShowGroupPanel() override;
  bool EditTransferSettings(CPrmExport& settings, bool& changed) override;
  void OpenLoginDialog() override;
  std::optional<std::string> AskTargetProgram() override;
  /// The program is asked to end from outside (SIGTERM, SIGINT): the work under way is cancelled, the window's
  /// state kept, and every event loop left, so that main's normal shut-down runs. Nothing is asked.
  void EndFromOutside();
  void ChangeProjectBoringFolder() override { borings_->ChangeProjectBoringFolder(); }
  std::optional<std::string> AskImportFolder(const std::string& initial) override {
    return borings_->AskImportFolder(initial);
  }

  // Steps of the command flow panel.
  void SiteStep();
  /// 範囲設定: the area dialog, modeless, with the map's area tool on; the session is one step of the history.
  void AreaStep();
  /// A modeless step dialog is open: the menu bar and the panels are disabled and the window does not close.
  bool busy() const { return busy_; }
  void SetBusy(bool busy);
  void DemStep();
  void TransferStep();
  /// Puts a tool dialog over the right-hand side of the window, away from the map.
  void PlaceBesideMap(QWidget& dialog) const;

  // The boring commands and the section steps, as the menus and panels call them.
  void ImportBorings() { borings_->ImportBorings(); }
  void ChangeDefaultBoringFolder() { borings_->ChangeDefaultBoringFolder(); }
  void EditAddedBorings() { borings_->EditAddedBorings(); }
  void EditProjectBorings() { borings_->EditProjectBorings(); }
  void OpenBoringInfo() { borings_->OpenBoringInfo(); }
  CBoringInfoDlg* boringInfo() const { return borings_->boringInfo(); }
  void OpenBoringLog(const std::string& xmlPath) { borings_->OpenBoringLog(xmlPath); }
  static std::optional<std::string> ListFileCheck(const std::string& folder) {
    return CBoringCommands::ListFileCheck(folder);
  }
  void CrossStep(bool change) { sections_->CrossStep(change); }
  CCrossDlg* crossDialog() const { return sections_->crossDialog(); }
  void DeleteCross() { sections_->DeleteCross(); }
  void BorderStep(double showDistance = -1) { sections_->BorderStep(showDistance); }
  void CrossCheckStep() { sections_->CrossCheckStep(); }
  bool CrossingsAgreeOrGoOn() { return sections_->CrossingsAgreeOrGoOn(); }

  /// 柱状図 → 凡例の色調 and 地層の色調対応表.
  void SoilTypeTable();
  void SoilNameTable();
  /// ツール → 3D表示: the 3D window of the project (one; a second open raises it). It stays open beside the map and
  /// follows the project's edits by itself; a click on a boring opens its log, a double click on a section its
  /// boundary input.
  C3DWindow* Open3DView();
  C3DWindow* view3d() const { return view3d_; }
  /// The soil tables changed: every view that draws soil colours is told.
  void SoilsChanged();
  CFlowPanel& flowPanel() { return *flow_; }
  CGroupPanel& groupPanel() { return *groups_; }
  /// ボーリング一覧表: the boring table at the bottom of the window.
  CBoringTablePanel& boringTable() { return *table_; }
  QDockWidget& boringTableDock() { return *tableDock_; }
  /// Shows the table (filled from the main list when it was out of date).
  void ShowBoringTable();
  /// Centres the map on a boring of the main list and rings it.
  void ShowBoringOnMap(int group, int index);

  // File commands.
  void NewProject();
  void OpenProject();
  bool OpenProjectFile(const QString& path);
  /// False when nothing was saved (the file dialog cancelled or the write failed).
  bool SaveProject();
  bool SaveProjectAs();
  /// ファイル → エクスポート → GeoPackage: see GeoPackageExport.h.
  void ExportGeoPackageAs() { ::ExportGeoPackageAs(*this, app_); }
  bool ExportGeoPackage(const QString& path, bool allBorings) {
    return ::ExportGeoPackage(*this, app_, path, allBorings);
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  /// Keeps the 3D window's placement when it closes.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void SaveWindowState();
  bool endingFromOutside_ = false;  ///< EndFromOutside ran: messages are no longer shown
  bool tableSized_ = false;         ///< the boring table was given its first height in this run
  void CreateActions();
  /// The title and the status bar follow the project's notices.
  void OnProjectChange(const ProjectChange& change);
  void CreateStatusBar();
  void CreateDockWindows();
  void CreateToolBar();
  /// Whether the borings' collars go into the ground surface: one step of the project (the 3D view's and the boring
  /// table's menus).
  void SetGroundUse(const std::vector<std::string>& xmlPaths, bool use);

  CManagerApp& app_;
  CProjectSignals* signals_ = nullptr;  ///< the project's notifications as a signal, for every view
  CSectionSteps* sections_ = nullptr;
  CBoringCommands* borings_ = nullptr;
  CHistoryPanel* history_ = nullptr;
  CRecentFilesMenu* recent_ = nullptr;
  CManagerView* view_ = nullptr;
  QLabel* zonePane_ = nullptr;
  QLabel* zoomPane_ = nullptr;
  QLabel* positionPane_ = nullptr;
  QLabel* spare_ = nullptr;
  QLabel* markersPane_ = nullptr;  ///< says when KuniJiban markers of the shown map are missing
  CFlowPanel* flow_ = nullptr;
  CGroupPanel* groups_ = nullptr;
  QDockWidget* groupDock_ = nullptr;
  CBoringTablePanel* table_ = nullptr;
  QDockWidget* tableDock_ = nullptr;
  bool busy_ = false;
  C3DWindow* view3d_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* scaleAction_ = nullptr;
  QAction* catalogAction_ = nullptr;                          ///< 表示 → the catalogue's borings
  std::vector<std::pair<double, double>> catalogLayer_;      ///< their positions while the layer is on
  QAction* mapKinds_[4] = {};
};
