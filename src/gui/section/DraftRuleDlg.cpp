/*
 * Lets the user choose one of three rules for placing boundary points and hands the choice over as
 * a DraftRule. The constructor fills the fields from the user settings, and the radio buttons
 * decide whether the type list or the three number fields can be edited. On OK, accept first
 * checks the text of the number fields and commits it to the boxes, then builds the rule, refuses
 * it if it names no soil type, and saves the choices for next time. Rule reads the widgets as they
 * stand, so call it after the dialog was accepted.
 */
#include "DraftRuleDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "ff/win/MessageBox.h"
#include "soil/SoilSetting.h"
#include "ui/NumberEdit.h"

namespace {
constexpr const char* kTypesKey = "sections/draftTypes";
constexpr const char* kNKey = "sections/draftN";
// A plain yes or no for the N value rule. It is read only when kRuleKey holds nothing, and accept
// writes both keys so that they agree.
constexpr const char* kKindKey = "sections/draftByN";
constexpr const char* kRuleKey = "sections/draftRule";  // 0 bottom of types, 1 top of N, 2 top of types
constexpr const char* kConsecutiveKey = "sections/draftConsecutive";
constexpr const char* kMetresKey = "sections/draftMetres";
constexpr const char* kNearbyKey = "sections/draftNearby";

// The range and decimals are set before the value because setValue fits the value to them: a
// remembered 2000 in a box of 1 to 1000 shows 1000.
QDoubleSpinBox* NumberBox(QWidget* parent, double low, double high, int decimals, double value) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(low, high);
  box->setDecimals(decimals);
  box->setValue(value);
  return box;
}
}  // namespace

CDraftRuleDlg::CDraftRuleDlg(const CSoilSetting& soils, QWidget* parent) : QDialog(parent) {
  setWindowTitle("境界線の自動作成");
  byTypes_ = new QRadioButton("次の土質区分のうち最も深い層の下端", this);
  byTop_ = new QRadioButton("次の土質区分のうち最も浅い層の上端（岩盤上面など）", this);
  byN_ = new QRadioButton("N値が次の値以上で続く最初の試験を含む層の上端（支持層上面）", this);
  types_ = new QListWidget(this);
  // Types are remembered by name. A remembered name that the present type table lacks simply ticks
  // nothing.
  const QStringList remembered = QSettings().value(kTypesKey).toStringList();
  for (const auto& t : soils.types.types) {
    auto* item = new QListWidgetItem(QString::fromStdString(t.name), types_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(remembered.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
  }
  QSettings settings;
  n_ = NumberBox(this, 1, 1000, 0, settings.value(kNKey, 50.0).toDouble());
  k_ = NumberBox(this, 1, 50, 0, settings.value(kConsecutiveKey, 3).toDouble());
  m_ = NumberBox(this, 0, 100, 1, settings.value(kMetresKey, 0.0).toDouble());
  // A spin box shows this text in place of its minimum, so a thickness of 0 reads as "not used".
  m_->setSpecialValueText("使わない");
  nearby_ = new QCheckBox("断面の近くに表示しているボーリングも使う", this);
  nearby_->setChecked(settings.value(kNearbyKey, false).toBool());
  // Without a rule number the yes or no setting decides: true gives 1 and selects the N value
  // rule, false or absent gives 0. A number other than 1 or 2 falls back to the bottom of types.
  const int kind = settings.value(kRuleKey, settings.value(kKindKey, false).toBool() ? 1 : 0).toInt();
  (kind == 1 ? byN_ : kind == 2 ? byTop_ : byTypes_)->setChecked(true);
  const auto enable = [this] {
    types_->setEnabled(!byN_->isChecked());
    for (QDoubleSpinBox* box : {n_, k_, m_}) box->setEnabled(byN_->isChecked());
  };
  for (QRadioButton* r : {byTypes_, byTop_, byN_}) connect(r, &QRadioButton::toggled, this, enable);
  // The button was checked before the signals were connected, so the first enabling has to be done
  // by hand.
  enable();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CDraftRuleDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* nRow = new QHBoxLayout;
  nRow->addSpacing(20);
  nRow->addWidget(new QLabel("N値", this));
  nRow->addWidget(n_);
  nRow->addWidget(new QLabel("以上が", this));
  nRow->addWidget(k_);
  nRow->addWidget(new QLabel("回連続、または", this));
  nRow->addWidget(m_);
  nRow->addWidget(new QLabel("m 以上続く", this));
  nRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(byTypes_);
  layout->addWidget(byTop_);
  layout->addWidget(types_, 1);
  layout->addWidget(byN_);
  layout->addLayout(nRow);
  layout->addWidget(nearby_);
  layout->addWidget(new QLabel("各ボーリングで規則に当てはまる深度に点を置きます（当てはまらないボーリングには置きません）。\n"
                               "他の断面と交わる位置では、その断面の同じ境界線の標高を使います。",
                               this));
  layout->addWidget(buttons);
}

dvboring::DraftRule CDraftRuleDlg::Rule() const {
  dvboring::DraftRule rule;
  rule.includeNearby = nearby_->isChecked();
  if (byN_->isChecked()) {
    rule.kind = dvboring::DraftRule::Kind::TopOfN;
    rule.nValue = n_->value();
    rule.consecutive = static_cast<int>(k_->value());
    rule.metres = m_->value();
    return rule;
  }
  rule.kind = byTop_->isChecked() ? dvboring::DraftRule::Kind::TopOfTypes : dvboring::DraftRule::Kind::BottomOfTypes;
  for (int i = 0; i < types_->count(); ++i) {
    if (types_->item(i)->checkState() == Qt::Checked) rule.soilTypes.push_back(types_->item(i)->text().toStdString());
  }
  return rule;
}

void CDraftRuleDlg::accept() {
  // A spin box keeps its last good value while its text is out of range or not a number: read the text itself, so
  // that the rule is what the fields show or the dialog says why not.
  if (byN_->isChecked()) {
    const struct {
      QDoubleSpinBox* box;
      const char* name;
    } fields[] = {{n_, "N値"}, {k_, "連続回数"}, {m_, "層厚"}};
    for (const auto& f : fields) {
      const QString text = FoldNumberText(f.box->cleanText()).trimmed();
      bool ok = false;
      double v = text.toDouble(&ok);
      // The special text stands for 0 and is no number, so it would otherwise be refused.
      if (f.box == m_ && text == m_->specialValueText()) ok = true, v = 0;
      if (!ok || v < f.box->minimum() || v > f.box->maximum()) {
        ff::win::ShowMessage(QString("%1は %2 ～ %3 の範囲で入力してください。")
                                 .arg(f.name)
                                 .arg(f.box->minimum())
                                 .arg(f.box->maximum())
                                 .toStdString());
        f.box->setFocus();
        return;
      }
      // Commits the checked text, rounded to the box's decimals: 12.34 in the thickness field
      // becomes 12.3. Rule then reads this value and not the one kept from before.
      f.box->setValue(v);
    }
  }
  const dvboring::DraftRule rule = Rule();
  if (rule.kind != dvboring::DraftRule::Kind::TopOfN && rule.soilTypes.empty()) {
    ff::win::ShowMessage("土質区分を1つ以上選んでください。");
    return;
  }
  QStringList types;
  for (const auto& t : rule.soilTypes) types << QString::fromStdString(t);
  // With the N value rule the list of types is empty, because Rule returns before reading the
  // ticks. Skipping the write keeps the types remembered from an earlier choice.
  if (!types.isEmpty()) QSettings().setValue(kTypesKey, types);
  QSettings settings;
  settings.setValue(kNKey, n_->value());
  settings.setValue(kConsecutiveKey, k_->value());
  settings.setValue(kMetresKey, m_->value());
  settings.setValue(kNearbyKey, nearby_->isChecked());
  settings.setValue(kKindKey, byN_->isChecked());
  settings.setValue(kRuleKey, byN_->isChecked() ? 1 : byTop_->isChecked() ? 2 : 0);
  QDialog::accept();
}
