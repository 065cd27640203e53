// The site dialog and the two docking panels of the main window: the command flow panel (フローチャート) with the
// step buttons, and the group panel (ボーリング) with the boring groups of the main list.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QWidget>
#include <filesystem>

#include "online/ProxySettings.h"
#include "project/ProjectRecords.h"
#include "section/Cross.h"

class CManagerApp;
class CManagerDoc;
class CProjectSignals;

/// "現場情報": the site name (at most 60 bytes of the Japanese code page) and the zone, on a copy of the record.
class CSiteDlg : public QDialog {
  Q_OBJECT

 public:
  CSiteDlg(const CPrmJobsite& site, const std::filesystem::path& programFolder, QWidget* parent = nullptr);
  const CPrmJobsite& site() const { return site_; }
  /// OK with an unchanged copy closes as Cancel.
  void accept() override;

 private:
  CPrmJobsite original_, site_;
  std::filesystem::path folder_;
  QLineEdit* name_ = nullptr;
  QLabel* zone_ = nullptr;
  QString lastName_;
};

/// "環境設定": the target program and the XML viewer.
class CSettingDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultViewer = "（既定のプログラム）";
  CSettingDlg(const std::string& targetPath, const std::string& viewerPath, QWidget* parent = nullptr);
  std::string targetPath() const { return target_->text().toStdString(); }
  /// Empty when the field reads "（既定のプログラム）".
  std::string viewerPath() const;
  /// OK with an empty target path is refused with its message.
  void accept() override;

 private:
  QLineEdit* target_ = nullptr;
  QLineEdit* viewer_ = nullptr;
};

/// The proxy settings dialog: use a proxy, its address and port, and the Basic authentication user and password.
class CProxyDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CProxyDlg(const online::ProxyConfig& config, QWidget* parent = nullptr);
  online::ProxyDialogFields Fields() const;
  QLineEdit& portEdit() { return *port_; }
  QLineEdit& addressEdit() { return *address_; }
  /// OK is refused (with the message, the offending field focused) while a needed field is empty.
  void accept() override;

 private:
  void UpdateEnabled();
  QCheckBox* useProxy_ = nullptr;
  QCheckBox* useAuth_ = nullptr;
  QRadioButton* manual_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
};

class CFlowPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CFlowPanel(QWidget* parent = nullptr);
  QPushButton* site = nullptr;
  QPushButton* area = nullptr;
  QPushButton* dem = nullptr;
  QPushButton* transfer = nullptr;
  // The cross-section section: the boring-add dialog on the project list, the section dialog (new / change),
  // delete, the boundary input, and the list of sections.
  QGroupBox* crossFrame = nullptr;
  QPushButton* crossBorings = nullptr;
  QPushButton* crossAdd = nullptr;
  QPushButton* crossChange = nullptr;
  QPushButton* crossDelete = nullptr;
  QPushButton* crossBorder = nullptr;
  QPushButton* crossCheck = nullptr;
  QListWidget* crossList = nullptr;
  /// Highlights the button of the step last chosen.
  void Highlight(QPushButton* button);
  /// Fills the list from the project's sections and selects the current one; 変更, 削除 and 境界線入力 are enabled
  /// only while there is a section.
  void RefreshCrossList(const dvboring::CCrossAry& crosses);
  /// The boring list the sections' entries are looked up in (may be null): a section with entries whose boring is
  /// not in it (its folder missing) is marked in the list, its tooltip naming them.
  const CBoringFile* borings = nullptr;
  /// The panel follows the project from now on: the list of sections, the current one, and 標高取得方法 (enabled
  /// only while the ground surface comes from the elevation model).
  void Follow(CProjectSignals& notices, const CManagerDoc& doc);

 signals:
  /// The user selected section i in the list.
  void crossSelected(int i);

 private:
  bool filling_ = false;
};

class CGroupPanel : public QWidget {
  Q_OBJECT

 public:
  /// The panel follows the lists through the project's notices; its check boxes show and hide groups (told to
  /// every view as a change of the lists).
  CGroupPanel(CManagerApp& app, CProjectSignals& notices, QWidget* parent = nullptr);
  /// Fills the grid from the main list.
  void Refresh();

 signals:
  void changeFolder();
  void hideRequested();

 private:
  CManagerApp& app_;
  QLabel* folder_ = nullptr;
  QTableWidget* grid_ = nullptr;
  bool filling_ = false;
  bool telling_ = false;  ///< the panel's own change of the shown groups is being told
  /// Shows or hides groups (all, or only `only`) and tells the views.
  void SetShown(bool on, int only);
};
