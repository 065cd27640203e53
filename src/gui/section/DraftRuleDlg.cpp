/*
 * Lets the user choose between two rules for drafting a border and hands the choice out as a
 * DraftRule. The constructor fills the controls from the soil types and the user's settings, Rule
 * reads the controls at any time, and accept writes them back to the settings once the rule is
 * usable. Cancel stores nothing.
 */
#include "DraftRuleDlg.h"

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

namespace {
constexpr const char* kTypesKey = "sections/draftTypes";
constexpr const char* kNKey = "sections/draftN";
constexpr const char* kKindKey = "sections/draftByN";
}  // namespace

CDraftRuleDlg::CDraftRuleDlg(const CSoilSetting& soils, QWidget* parent) : QDialog(parent) {
  setWindowTitle("境界線の自動作成");
  byTypes_ = new QRadioButton("次の土質区分のうち最も深い層の下端", this);
  byN_ = new QRadioButton("N値が次の値以上となる最初の試験を含む層の上端", this);
  types_ = new QListWidget(this);
  // Types are remembered by name, so a renamed type comes back unchecked and a remembered name
  // that the table lacks is ignored.
  const QStringList remembered = QSettings().value(kTypesKey).toStringList();
  for (const auto& t : soils.types.types) {
    auto* item = new QListWidgetItem(QString::fromStdString(t.name), types_);
    // Without the selectable flag a row can only be checked, so no highlight is mistaken for a
    // choice.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(remembered.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
  }
  n_ = new QDoubleSpinBox(this);
  n_->setRange(1, 1000);
  n_->setDecimals(0);
  // Set after the range, which limits a stored value to 1–1000.
  n_->setValue(QSettings().value(kNKey, 50.0).toDouble());
  (QSettings().value(kKindKey, false).toBool() ? byN_ : byTypes_)->setChecked(true);
  const auto enable = [this] {
    types_->setEnabled(byTypes_->isChecked());
    n_->setEnabled(byN_->isChecked());
  };
  // The two radio buttons share a parent and exclude each other, so watching one of them covers
  // both directions.
  connect(byTypes_, &QRadioButton::toggled, this, enable);
  // The initial choice was made before the connection, so the controls have to be enabled once by
  // hand.
  enable();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CDraftRuleDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* nRow = new QHBoxLayout;
  nRow->addSpacing(20);
  nRow->addWidget(new QLabel("N値", this));
  nRow->addWidget(n_);
  nRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(byTypes_);
  layout->addWidget(types_, 1);
  layout->addWidget(byN_);
  layout->addLayout(nRow);
  layout->addWidget(new QLabel("各ボーリングで規則に当てはまる深度に点を置きます（当てはまらないボーリングには置きません）。\n"
                               "他の断面と交わる位置では、その断面の同じ境界線の標高を使います。",
                               this));
  layout->addWidget(buttons);
}

// Fills only the part that belongs to the chosen kind: with the N rule soilTypes stays empty even
// if types are checked.
dvboring::DraftRule CDraftRuleDlg::Rule() const {
  dvboring::DraftRule rule;
  if (byN_->isChecked()) {
    rule.kind = dvboring::DraftRule::Kind::TopOfN;
    rule.nValue = n_->value();
    return rule;
  }
  rule.kind = dvboring::DraftRule::Kind::BottomOfTypes;
  for (int i = 0; i < types_->count(); ++i) {
    if (types_->item(i)->checkState() == Qt::Checked) rule.soilTypes.push_back(types_->item(i)->text().toStdString());
  }
  return rule;
}

void CDraftRuleDlg::accept() {
  const dvboring::DraftRule rule = Rule();
  if (rule.kind == dvboring::DraftRule::Kind::BottomOfTypes && rule.soilTypes.empty()) {
    ff::win::ShowMessage("土質区分を1つ以上選んでください。");
    return;
  }
  QStringList types;
  for (const auto& t : rule.soilTypes) types << QString::fromStdString(t);
  // Under the N rule the list is empty here; skipping it keeps the types remembered from an
  // earlier use.
  if (!types.isEmpty()) QSettings().setValue(kTypesKey, types);
  QSettings().setValue(kNKey, n_->value());
  QSettings().setValue(kKindKey, byN_->isChecked());
  QDialog::accept();
}
