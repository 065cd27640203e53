// 自動作成: the rule a boundary line draft is made by — the bottom of the lowest layer of chosen soil types (the types
// of 凡例の色調), or the top of the layer holding the first test whose N value reaches a number.
#pragma once

#include <QDialog>

#include "section/Crossings.h"

class QDoubleSpinBox;
class QListWidget;
class QRadioButton;
class CSoilSetting;

class CDraftRuleDlg : public QDialog {
  Q_OBJECT

 public:
  CDraftRuleDlg(const CSoilSetting& soils, QWidget* parent = nullptr);

  QRadioButton& byTypes() { return *byTypes_; }
  QRadioButton& byN() { return *byN_; }
  QListWidget& types() { return *types_; }
  QDoubleSpinBox& nValue() { return *n_; }
  /// The rule as chosen.
  dvboring::DraftRule Rule() const;

  /// Refuses a soil-type rule without a type checked.
  void accept() override;

 private:
  QRadioButton* byTypes_ = nullptr;
  QRadioButton* byN_ = nullptr;
  QListWidget* types_ = nullptr;
  QDoubleSpinBox* n_ = nullptr;
};
