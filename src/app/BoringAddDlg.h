// CBoringAddDlg: "追加ボーリングデータの設定" (the added list's "追加" group, shared by all projects) or
// "ボーリング" (the project's own "[ボーリング]" group). Borings come in from a folder of XML files or from the
// KuniJiban service for the project's area; rows can be deleted; OK keeps the edits, キャンセル restores the list
// (and the project's cross sections) as they were when the dialog opened.
#pragma once

#include <QDialog>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "boring/BoringFile.h"
#include "catalog/Catalog.h"
#include "section/Cross.h"

class CManagerApp;
class QTableWidget;
class QPushButton;

class CBoringAddDlg : public QDialog {
  Q_OBJECT

 public:
  enum class Target { Added, Project };
  CBoringAddDlg(CManagerApp& app, Target target, QWidget* parent = nullptr);
  ~CBoringAddDlg() override;

  Target target() const { return target_; }
  /// The group being edited.
  CBoringGroup& group();
  /// The folder used last (to remember when the dialog closes with changes).
  const std::filesystem::path& lastFolder() const { return lastFolder_; }
  /// Whether the cross sections changed (project list only).
  bool crossesChanged() const;

  /// "追加" after the folder dialog: imports the folder's XML files (sourceKind 1) into the group.
  void AddFromFolder(const std::filesystem::path& folder);
  /// "KuniJiban から取得": the download of the project's area, run off the window's thread.
  void AddFromKunijiban();
  /// The folder dialog of the download (title, start folder); empty: the desktop's folder dialog.
  std::function<std::optional<std::filesystem::path>(const std::string&, const std::filesystem::path&)> chooseFolder;
  /// "カタログから取得": the team catalogue's borings of the project's area; those picked are written into the
  /// program folder's "Download" (a file of the same content there is used instead) and added.
  void AddFromCatalog();
  /// The pick of the catalogue's borings (a seam for tests); empty: the pick dialog.
  std::function<std::vector<catalog::Entry>(const std::vector<catalog::Entry>&)> pickFromCatalog;
  /// The most borings the catalogue's find takes (0: all); more in the area is said in the pick dialog.
  std::size_t findLimit = catalog::kDefaultFindLimit;
  /// The wait before each file the service is asked for.
  std::chrono::milliseconds kunijibanPause{3000};
  /// "削除" and "全削除" (the latter asks first).
  void DeleteSelected();
  void DeleteAll();
  /// The selected rows, lowest first.
  std::set<int> SelectedRows() const;
  void SelectRows(const std::set<int>& rows);
  QTableWidget* grid() const { return grid_; }

  /// OK: unchanged closes as キャンセル; otherwise the list is written (the added list to its folder) and the
  /// dialog closes as changed.
  void accept() override;
  /// キャンセル: the list and the cross sections come back from the copies.
  void reject() override;

 signals:
  /// Borings were added or deleted.
  void listChanged();
  /// The dialog closed; changed: with OK and real changes.
  void closed(bool changed);
  /// The selected borings changed (the map highlights them).
  void selectionChanged();
  /// The catalogue's borings of the area, to show on the map (empty: none), and those picked, to ring.
  void catalogShown(const std::vector<std::pair<double, double>>& lonLats);
  void catalogPicked(const std::vector<std::pair<double, double>>& lonLats);
  /// The area holds more catalogue borings than findLimit; only the first findLimit by name are offered.
  void catalogLimitReached(std::size_t limit);

 private:
  void Refresh();
  void AfterChange();
  /// Appends borings read from folder, remembers the folder and reports the files that could not be read.
  void TakeImported(const CBoringGroup& imported, const std::filesystem::path& folder, int failed);
  void DeleteRows(const std::set<int>& rows);
  void UpdateButtons();
  CBoringFile& list();

  CManagerApp& app_;
  Target target_;
  CBoringFile listCopy_;
  dvboring::CCrossAry crossesCopy_;
  std::filesystem::path lastFolder_;
  QTableWidget* grid_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  int anchorRow_ = -1;
};
