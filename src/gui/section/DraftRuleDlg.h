// 自動作成: the rule a boundary line draft is made by — the bottom of the lowest layer or the top of the shallowest
// layer of chosen soil types (the types of 凡例の色調), or the top of the layer where N values reach a number for a
// number of tests in a row or a thickness (a bearing layer).
#pragma once

#include <QDialog>

#include "section/Crossings.h"

class QCheckBox;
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
  QRadioButton& byTopOfTypes() { return *byTop_; }
  QDoubleSpinBox& consecutive() { return *k_; }
  QDoubleSpinBox& metres() { return *m_; }
  QListWidget& types() { return *types_; }
  QDoubleSpinBox& nValue() { return *n_; }
  /// 近くのボーリングも使う: the borings shown near the section give points too.
  QCheckBox& nearby() { return *nearby_; }
  /// The rule as chosen.
  dvboring::DraftRule Rule() const;

  /// Refuses a soil-type rule without a type checked, and a number field whose text is not a number in its range (the
  /// rule uses what the fields show).
  void accept() override;

 private:
  QRadioButton* byTypes_ = nullptr;
  QRadioButton* byN_ = nullptr;
  QRadioButton* byTop_ = nullptr;
  QDoubleSpinBox* k_ = nullptr;
  QDoubleSpinBox* m_ = nullptr;
  QListWidget* types_ = nullptr;
  QDoubleSpinBox* n_ = nullptr;
  QCheckBox* nearby_ = nullptr;
};
