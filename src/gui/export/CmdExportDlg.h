// CCmdExportDlg ("Brelt_3Dへ転送"): the transfer settings before an export: the area's size, the estimated number of
// elevation points, the Z magnification and the mesh pitch with the resulting grid.
#pragma once

#include <QDialog>
#include <QLabel>

#include "project/ManagerDoc.h"
#include "ui/NumberEdit.h"

class CCmdExportDlg : public QDialog {
  Q_OBJECT

 public:
  /// Works on doc's transfer settings; OK stores them, Cancel puts the copy back.
  explicit CCmdExportDlg(CManagerDoc& doc, QWidget* parent = nullptr);
  /// After OK: whether the settings differ from those at opening.
  bool changed() const { return changed_; }
  /// "横: %s   縦: %s" for a mesh pitch text.
  QString GridText(const QString& pitchText) const;

  void accept() override;
  void reject() override;

 private:
  CManagerDoc& doc_;
  CPrmExport copy_;
  bool changed_ = false;
  double width_, height_;
  CNumberEdit* zScale_ = nullptr;
  CNumberEdit* meshPitch_ = nullptr;
  QLabel* grid_ = nullptr;
};
