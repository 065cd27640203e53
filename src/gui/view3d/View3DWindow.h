// C3DWindow (3D表示): the project's borings, sections with their boundary lines, the area and the ground surface in
// 3D, in a window of its own beside the map. It follows the project's notices by itself (Follow): a burst of notices
// becomes one check, shortly after, of a fingerprint of what the scene is built from (scene3d::SceneFingerprint), and
// the scene is rebuilt when that changed. The borings' logs are read on a thread of the
// window; columns whose log is not read yet are drawn grey, and coloured as their logs arrive.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMenu>
#include <QMainWindow>
#include <QSpinBox>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scene3d/Scene3D.h"

class CBoringFile;
class CManagerDoc;
class CProjectSignals;
class CSoilSetting;
class CView3D;

/// The logs of boring files, read on a thread of its own; asked for by path, reported on the owner's thread.
class CColumnLogCache : public QObject {
  Q_OBJECT

 public:
  explicit CColumnLogCache(QObject* parent = nullptr);
  ~CColumnLogCache() override;

  /// The log read from a file, or null (not read yet, or unreadable).
  const scene3d::ColumnLog* Find(const std::string& path) const;
  /// Queues the paths not read or asked for yet.
  void Request(const std::vector<std::string>& paths);
  /// Files asked for and not answered yet.
  std::size_t pending() const { return asked_ - answered_; }
  /// Files that could not be read, "path（why）" each.
  const std::vector<std::string>& unreadable() const { return unreadable_; }

 signals:
  void logsRead();

 private:
  void Work();
  void TakeResults();

  struct Result {
    std::string path;
    bool ok = false;
    scene3d::ColumnLog log;
    std::string why;
  };
  std::map<std::string, scene3d::ColumnLog> logs_;  // the owner's thread only
  std::map<std::string, bool> known_;               // asked for (owner's thread)
  std::vector<std::string> unreadable_;
  std::size_t asked_ = 0, answered_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::vector<Result> results_;
  bool stop_ = false;
  bool posted_ = false;
  std::thread worker_;
};

class C3DWindow : public QMainWindow {
  Q_OBJECT

 public:
  C3DWindow(const CManagerDoc& doc, const CBoringFile& list, const CSoilSetting& soils, QWidget* parent = nullptr);
  ~C3DWindow() override;

  CView3D& view() { return *view_; }
  /// From now on the scene follows the project: every notice but the history alone leads to RefreshIfChanged,
  /// once for a burst of notices, kFollowDelayMs after the last.
  void Follow(CProjectSignals& notices);
  /// Builds the scene from the project now.
  void Rebuild(bool fit = false);
  /// Rebuilds when the fingerprint of the project, or the elevation files of its folder, changed since the last
  /// build; the title follows the site's name.
  void RefreshIfChanged();
  /// 再読込: builds the scene again, reading the elevation files again.
  void Reload();
  /// The status line (what is shown, the ground's source, borings that cannot be shown).
  QString statusText() const { return status_->text(); }
  QString statusTip() const { return status_->toolTip(); }
  /// Waits (pumping events) until every requested log has been read, at most timeoutMs.
  void WaitForLogs(int timeoutMs);
  bool SavePicture(const QString& path, double scale);
  void SetBoringSet(scene3d::BoringSet set);
  /// The folder that the elevation download fills (the program folder's "Download"): the elevation files of
  /// projects whose elevation comes from the download are looked for there.
  void SetElevationDownloadFolder(const std::filesystem::path& folder);

  /// The clip box in plane coordinates and elevations (x east, y north): only what lies inside is drawn. With
  /// clip false everything is drawn again.
  void SetClipBox(bool clip, const scene3d::Vec3& low = {}, const scene3d::Vec3& high = {});
  /// 切り取り...: asks for the box (its sides as survey X, Y and elevation ranges).
  void AskClipBox();
  /// The crossing check's tolerance (m): differences over it are marked on the boundary surfaces.
  void SetCrossingTolerance(double metres);
  /// Hides a boring's column (by its file path) or shows it again; the choice is the window's, kept over every
  /// rebuild while the window lives, and the ground and sections stay as they are.
  void SetBoringHidden(const std::string& xmlPath, bool hidden);
  /// すべて表示: every hidden boring shown again.
  void ShowAllBorings();
  const std::set<std::string>& hiddenBorings() const { return hidden_; }
  /// The borders whose surfaces the view can show, as menu entries (checked: shown).
  QMenu& surfaceMenu() { return *surfaceMenu_; }

  static constexpr int kFollowDelayMs = 50;
  /// The most points of the elevation files that the ground surface is triangulated through.
  static constexpr std::size_t kMaxElevationPoints = 20000;

 signals:
  void logRequested(const QString& xmlPath);
  void borderInputRequested(int section);
  /// The user chose whether a boring's collar goes into the ground surface: the project keeps it
  /// (CPrmJobsite::groundUse), and the window follows as it follows every edit.
  void groundUseRequested(const std::string& xmlPath, bool use);

 private:
  void AskSavePicture(double scale);
  void UpdateStatus();
  void UpdateTitle();
  void UpdateSurfaceMenu();
  /// What the ground points of the elevation files depend on (the folder and its modification time, the area, the
  /// zone, the mesh size), with the folder; empty where the ground is not taken from them.
  std::string ElevationKey(std::filesystem::path& folder) const;
  /// The ground points of the elevation files, when the project's ground surface comes from the elevation model and
  /// its files for the area are found; else null (the collars are taken). Read again when the folder, its files, the
  /// area, the zone or the mesh size change.
  const std::vector<scene3d::Vec3>* ElevationPoints();

  const CManagerDoc& doc_;
  const CBoringFile& list_;
  const CSoilSetting& soils_;
  CView3D* view_ = nullptr;
  CColumnLogCache* logs_ = nullptr;
  QTimer watch_;  ///< single shot: the check after a burst of notices
  QFileSystemWatcher folderWatch_;  ///< the folder of the elevation files
  std::uint64_t fingerprint_ = 0;
  scene3d::BoringSet set_ = scene3d::BoringSet::Area;
  QComboBox* setBox_ = nullptr;
  QSpinBox* exaggeration_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* readout_ = nullptr;  ///< the point under the cursor
  QMenu* surfaceMenu_ = nullptr;
  double crossingTolerance_ = 0.5;
  std::set<std::string> hidden_;     ///< the file paths of the hidden borings
  std::size_t hiddenShown_ = 0;      ///< of them, borings of the scene built last
  QAction* showAll_ = nullptr;       ///< すべて表示, enabled while borings are hidden
  bool clip_ = false;
  scene3d::Vec3 clipLow_, clipHigh_;  ///< the clip box in plane coordinates
  std::filesystem::path downloadFolder_;
  std::string elevationKey_;
  std::vector<scene3d::Vec3> elevationPoints_;
  int elevationFiles_ = 0;
  bool groundFromElevation_ = false;  ///< the shown surface goes through elevationPoints_
};
