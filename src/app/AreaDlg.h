// CAreaDlg ("範囲選択"): modeless; edits the project's area in place so the map follows every change, and keeps a
// copy to restore on Cancel. The map's area tool draws or moves the rectangle while the dialog is open.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "project/ManagerDoc.h"

class CAreaDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAreaDlg(CManagerDoc& doc, QWidget* parent = nullptr);
  /// Shows the area's corners, colour and sizes again (after the map tool changed it).
  void Refresh();
  /// Reads both corners back from the grid, normalises them and refreshes.
  void ReadGrid();
  /// The message for a cell's text (column 0..5: latitude degrees, minutes, seconds, then longitude), or empty.
  static QString CellProblem(int column, const QString& text);
  QTableWidget& grid() { return *grid_; }
  QLabel& swapNote() { return *swapped_; }

  void accept() override;
  void reject() override;

 signals:
  /// The area changed (the map redraws).
  void areaEdited();
  /// The dialog closed; changed when it closed with OK on a changed area.
  void finishedEditing(bool changed);

 private:
  CManagerDoc& doc_;
  CPrmArea copy_;
  QTableWidget* grid_ = nullptr;
  QPushButton* colour_ = nullptr;
  QLabel* width_ = nullptr;
  QLabel* height_ = nullptr;
  QLabel* swapped_ = nullptr;
  bool filling_ = false;
};
