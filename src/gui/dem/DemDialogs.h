// The two dialogs of the elevation source: "標高取得方法" (download with a mesh size, or a folder of files) and
// "国土地理院 ログイン情報" (the login of the downloader, kept in the settings).
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include "project/ProjectRecords.h"

class CCmdDemDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CCmdDemDlg(const CPrmDem& dem, QWidget* parent = nullptr);
  /// The settings as the dialog shows them.
  CPrmDem Settings() const;
  /// OK: refused (with the message) when the folder source has no folder; closes as cancelled when nothing changed.
  void accept() override;

 private:
  void UpdateEnabled();

  CPrmDem original_;
  QRadioButton* download_ = nullptr;
  QRadioButton* folder_ = nullptr;
  QButtonGroup* mesh_ = nullptr;
  QLineEdit* path_ = nullptr;
  QWidget* browse_ = nullptr;
};

class CUserSettingDlg : public QDialog {
  Q_OBJECT

 public:
  /// registration: the address of the login service's registration page.
  CUserSettingDlg(const std::string& id, const std::string& password, const std::string& registration,
                  QWidget* parent = nullptr);
  std::string id() const { return id_->text().toStdString(); }
  std::string password() const { return password_->text().toStdString(); }

 private:
  QLineEdit* id_ = nullptr;
  QLineEdit* password_ = nullptr;
};
