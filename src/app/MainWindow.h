// CMainFrame: the main window. It holds the map view, the menu bar, the status bar and the title, shows the
// application object's messages in message boxes, and carries the file commands.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <filesystem>
#include <memory>

#include "app/AppHost.h"
#include "boring/BoringTable.h"
#include "ff/win/Message.h"

class CManagerApp;
class CManagerView;
class CFlowPanel;
class CGroupPanel;
class QDockWidget;
class QToolBar;
class QMessageBox;
class CBoringInfoDlg;
class CBoringAddDlg;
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
  /// Start-up of the application object (with an optional project path), then the window takes what it read: the
  /// proxy, the project's map view, the panels, the title and the status bar. False when start-up refused to run.
  bool Start(const std::string& projectPath);
  /// "file name - Brelt_3D 基本データ作成ツール" ("無題" for a new project).
  QString TitleText() const;
  void UpdateTitle();
  void UpdateStatus();
  /// The save-before-discard question: Yes (saved), No, or Cancel. No leaves the project as it is (modified): only
  /// what then replaces it (an open that succeeds, a new project, closing) clears the history.
  ff::win::MessageAnswer AskToSaveChanges();

  // The 編集 menu over the project's one history.
  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }
  /// 操作履歴: the list of steps (the first row is the state before them); choosing a row goes back or forth to it.
  QListWidget& historyList() { return *historyList_; }
  QDockWidget& historyDock() { return *historyDock_; }

  /// The message box Show opens (for pictures of it).
  std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, const std::string& caption,
                                              ff::win::MessageKind kind, ff::win::MessageButtons buttons);
  // IMessageSink: a message box.
  ff::win::MessageAnswer Show(const std::string& text, const std::string& caption, ff::win::MessageKind kind,
                              ff::win::MessageButtons buttons) override;

  // IAppHost
  void ApplyMapView(const CPrmMap& map) override;
  void CaptureMapView(CPrmMap& map) override;
  void RedrawMap() override;
  void ZoneChanged(int zone) override;
  std::optional<std::string> AskSavePath(const std::string& initialFolder, const std::string& initialName) override;
  void OpenWithShell(const std::string& path) override;
  void AddRecentFile(const std::string& path) override;
  /// The recent-file list (at most 10, newest first), kept in the user settings.
  QStringList RecentFiles() const;
  void RefreshGroupPanel() override;
  void ShowGroupPanel() override;
  bool EditTransferSettings(CPrmExport& settings, bool& changed) override;
  void OpenLoginDialog() override;
  void ProjectModified() override;

  // Steps of the command flow panel.
  void SiteStep();
  void AreaStep();
  /// A modeless step dialog is open: the menu bar and the panels are disabled and the window does not close.
  bool busy() const { return busy_; }
  void SetBusy(bool busy);
  void DemStep();
  void TransferStep();
  void ChangeProjectBoringFolder() override;
  std::optional<std::string> AskImportFolder(const std::string& initial) override;

  // Boring commands.
  /// ボーリングデータの取り込み: the import of a boring data folder into the main list, with a progress window.
  void ImportBorings();
  /// 既定値：ボーリングデータフォルダの変更.
  void ChangeDefaultBoringFolder();
  /// 追加ボーリングデータの設定: the boring-add dialog on the added list (modal).
  void EditAddedBorings();
  /// ボーリング (flow step 1): the boring-add dialog on the project's own list (modeless; busy while open).
  void EditProjectBorings();
  /// ボーリング情報: the boring-information dialog (modeless; busy while open). Null when closed.
  void OpenBoringInfo();
  CBoringInfoDlg* boringInfo() const { return boringInfo_; }
  /// 柱状図: the log window of a boring file, or the one already open for it raised. Several may be open; they
  /// close with the main window. A file that cannot be read is told and opens nothing.
  void OpenBoringLog(const std::string& xmlPath);
  /// The message shown for a folder without a boring list, or nothing.
  static std::optional<std::string> ListFileCheck(const std::string& folder);
  // Cross sections (the flow panel's 断面設定 section).
  /// 追加 (change false: a new section) and 変更 (the current section): the section dialog, modeless, with the map's
  /// cross-section tool on; busy while open.
  void CrossStep(bool change);
  CCrossDlg* crossDialog() const { return crossDlg_; }
  /// 削除: the current section, after the question.
  void DeleteCross();
  /// 境界線入力 on the current section; with a distance, the view shows that place of the section.
  void BorderStep(double showDistance = -1);
  /// 断面の整合チェック: the list of borders that differ where sections cross; a double click opens 境界線入力 there.
  void CrossCheckStep();
  /// Before the transfer: true when the sections agree at their crossings or the user goes on regardless.
  bool CrossingsAgreeOrGoOn();
  /// The list of sections in the flow panel follows the project.
  void RefreshCrossList() override;
  /// 柱状図 → 凡例の色調 and 地層の色調対応表.
  void SoilTypeTable();
  void SoilNameTable();
  /// ツール → 3D表示: the 3D window of the project (one; a second open raises it). It stays open beside the map and
  /// follows the project's edits by itself; a click on a boring opens its log, a double click on a section its
  /// boundary input.
  C3DWindow* Open3DView();
  C3DWindow* view3d() const { return view3d_; }
  /// The soil tables changed: the map and the open log windows are drawn again in the new colours.
  void SoilsChanged();
  CFlowPanel& flowPanel() { return *flow_; }
  QAction* clearRecentAction() const { return clearRecent_; }
  CGroupPanel& groupPanel() { return *groups_; }
  /// ボーリング一覧表: the boring table at the bottom of the window.
  CBoringTablePanel& boringTable() { return *table_; }
  QDockWidget& boringTableDock() { return *tableDock_; }
  /// Shows the table (filled from the main list when it was out of date).
  void ShowBoringTable();
  /// Centres the map on a boring of the main list and rings it.
  void ShowBoringOnMap(int group, int index);
  /// Enables 標高取得方法 only when the ground surface comes from the elevation model.
  void UpdateFlowButtons();

  // File commands.
  void NewProject();
  void OpenProject();
  /// ファイル → エクスポート → GeoPackage...: asks which borings and the file, then ExportGeoPackage.
  void ExportGeoPackageAs();
  bool OpenProjectFile(const QString& path);
  /// False when nothing was saved (the file dialog cancelled or the write failed).
  bool SaveProject();
  bool SaveProjectAs();
  /// Writes the site as a GeoPackage (the area's borings, or every boring of the list), with progress while the
  /// borings are read; the outcome is told. False when cancelled or not written.
  bool ExportGeoPackage(const QString& path, bool allBorings);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  /// Every view follows the project's notifications: nothing else refreshes them after an edit.
  void OnProjectChange(const ProjectChange& change);
  /// Undo and redo texts and states, and the history list, follow the history.
  void UpdateEditActions();
  void CreateStatusBar();
  void CreateDockWindows();
  void CreateToolBar();
  void RebuildRecentMenu();
  /// Puts a tool dialog over the right-hand side of the window, away from the map.
  void PlaceBesideMap(QWidget& dialog) const;

  CManagerApp& app_;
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
  bool tableStale_ = true;  ///< the main list changed while the table was hidden
  /// Refills the table from the main list when it is shown; otherwise marks it out of date.
  void RefreshBoringTable();
  /// The table's in-area column follows the project's area.
  void UpdateTableArea();
  /// The test of the project's area for the table; none without an area.
  boringtable::AreaTest TableAreaTest() const;
  bool busy_ = false;
  QMenu* recentMenu_ = nullptr;
  QAction* clearRecent_ = nullptr;
  CBoringInfoDlg* boringInfo_ = nullptr;
  CCrossDlg* crossDlg_ = nullptr;
  C3DWindow* view3d_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* scaleAction_ = nullptr;
  QAction* mapKinds_[4] = {};
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QDockWidget* historyDock_ = nullptr;
  QListWidget* historyList_ = nullptr;
  CProjectSignals* signals_ = nullptr;  ///< the project's notifications as a signal, for every view
  void HighlightSelected(CBoringAddDlg& dialog);
  /// The boring-add dialog's folder becomes the one it opens on next time, when it still exists.
  void RememberAddFolder(const std::filesystem::path& folder);
};
