// CFolderDlg: asks for a folder: a field, a browse button ("読み込み先の指定") and, for folders that must already
// hold something, a button that clears the field. OK with a non-empty folder that fails the check shows the check's
// message and keeps the dialog open; an empty folder is accepted (the caller decides what it means).
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;

class CFolderDlg : public QDialog {
  Q_OBJECT

 public:
  /// Returns the message to show for a folder that cannot be taken, or nothing when it is fine.
  using Check = std::function<std::optional<std::string>(const std::string& folder)>;

  /// check empty: any folder is taken and there is no clear button.
  CFolderDlg(const QString& caption, const QString& initial, Check check = {}, QWidget* parent = nullptr);

  QString folder() const;
  void setFolder(const QString& folder);
  void accept() override;

 private:
  Check check_;
  QLineEdit* field_ = nullptr;
};
