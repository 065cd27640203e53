// CBoringInfoDlg: "ボーリング情報", modeless. While it is open a click on a boring of the map shows that boring, read
// in full from its XML file; "XMLを開く" opens the file in the XML viewer of the settings (or the desktop's default
// program), "柱状図" asks for the boring's log window (logRequested), "閉じる" closes.
#pragma once

#include <QDialog>
#include <string>

class QPushButton;
class QTableWidget;

class CBoringInfoDlg : public QDialog {
  Q_OBJECT

 public:
  /// viewer: the XML viewer program of the settings; empty for the desktop's default.
  CBoringInfoDlg(std::string viewer, QWidget* parent = nullptr);

  /// Reads the boring's XML file and shows it; false (nothing changes) when it cannot be read.
  bool ShowBoring(const std::string& xmlPath);
  /// The value column of a row: 0 name, 1 latitude, 2 longitude, 3 collar elevation, 4 total length, 5 water level.
  QString Value(int row) const;
  const std::string& shownPath() const { return path_; }
  QPushButton* openButton() const { return open_; }
  QPushButton* logButton() const { return log_; }

 signals:
  void closed();
  /// "柱状図" was clicked: the file of the boring shown.
  void logRequested(const QString& xmlPath);

 protected:
  void done(int result) override;

 private:
  void OpenXml();
  std::string viewer_;
  std::string path_;
  QTableWidget* grid_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* log_ = nullptr;
};
