// CBoringCommands: the window's commands on boring data: the project's and the default boring data folder, the
// import of a folder, the added list and the project's own list (the boring-add dialog), the boring-information
// dialog and the log windows. The lists they change are told to every view by the application object.
#pragma once

#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "section/Crossings.h"

class CBoringAddDlg;
class CBoringInfoDlg;
class CMainFrame;
class CManagerApp;

class CBoringCommands : public QObject {
  Q_OBJECT

 public:
  CBoringCommands(CMainFrame& frame, CManagerApp& app);

  /// ボーリングデータフォルダの変更 of the project: asks first when sections would lose borings.
  void ChangeProjectBoringFolder();
  /// 既定値：ボーリングデータフォルダの変更.
  void ChangeDefaultBoringFolder();
  /// ボーリングデータの取り込み: the import of a boring data folder into the main list, with a progress window.
  void ImportBorings();
  std::optional<std::string> AskImportFolder(const std::string& initial);
  /// 追加ボーリングデータの設定: the boring-add dialog on the added list (modal).
  void EditAddedBorings();
  /// ボーリング (flow step 1): the boring-add dialog on the project's own list (modeless; busy while open); its
  /// session is one step of the history.
  void EditProjectBorings();
  /// ボーリング情報: the boring-information dialog (modeless; busy while open). Null when closed.
  void OpenBoringInfo();
  CBoringInfoDlg* boringInfo() const { return boringInfo_; }
  /// 柱状図: the log window of a boring file, or the one already open for it raised. Several may be open; they
  /// close with the main window and follow the soil tables. A file that cannot be read is told and opens nothing.
  void OpenBoringLog(const std::string& xmlPath);
  /// The message shown for a folder without a boring list, or nothing.
  static std::optional<std::string> ListFileCheck(const std::string& folder);
  /// The question asked when a new boring folder moves line points in plan: the points (at most 15, then how many
  /// more), with their distance, how far they move and the distance that keeps them in place.
  /// `cancelText` says what キャンセル keeps.
  static std::string MovedPointsQuestion(const dvboring::CCrossAry& crosses,
                                         const std::vector<dvboring::MovedPoint>& moved,
                                         const std::string& cancelText = "フォルダを変更しません。");

 private:
  void HighlightSelected(CBoringAddDlg& dialog);
  /// The map follows the dialog's catalogue source: its borings as markers, those picked ringed.
  void ShowCatalogOf(CBoringAddDlg& dialog);
  /// The boring-add dialog's folder becomes the one it opens on next time, when it still exists.
  void RememberAddFolder(const std::filesystem::path& folder);

  CMainFrame& frame_;
  CManagerApp& app_;
  CBoringInfoDlg* boringInfo_ = nullptr;
};
