/*
 * Shows the size of the area to transfer and edits the Z magnification and mesh pitch stored in
 * the document. The sizes are worked out once at opening; the grid counts follow each keystroke in
 * the pitch field through GridText. The document is written only when the dialog closes: accept()
 * stores the two values, and reject() puts back the record copied at opening.
 */
#include "export/CmdExportDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ff/Text.h"

namespace {
// Rounds to whole metres, so 1234.6 shows as "1235 m"; a missing value leaves just the unit.
QString Metres(double v) { return ff::IsMissing(v) ? QString(" m") : QString::number(v, 'f', 0) + " m"; }
}  // namespace

// The document is held by reference and must outlive the dialog; copy_ is taken before anything
// can change.
CCmdExportDlg::CCmdExportDlg(CManagerDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc), copy_(doc.exportSettings) {
  setWindowTitle("Brelt_3Dへ転送");
  // Without an area both sizes are missing, and GridText then shows "-" for both directions.
  const auto [w, h] = doc.area.IsSet() ? doc.area.Extent(doc.jobsite.zone) : std::pair{ff::kMissing, ff::kMissing};
  width_ = w;
  height_ = h;

  auto* transferData = new QGroupBox("転送データ", this);
  auto* dataForm = new QFormLayout(transferData);
  dataForm->addRow("幅", new QLabel(Metres(width_), this));
  dataForm->addRow("高さ", new QLabel(Metres(height_), this));
  const bool fromDem = doc.jobsite.groundSource == 0;
  const std::int64_t points = doc.area.IsSet() ? doc.area.CellCount(doc.jobsite.zone, doc.dem.MeshSize()) : 0;
  auto* count = new QLabel(fromDem ? QString::number(points) + " 点" : QString("- 点"), this);
  count->setEnabled(fromDem);
  auto* hint = new QLabel("（目安:10万点）\n※データ数が多いと曲面推定に時間がかかります", this);
  hint->setEnabled(fromDem);
  dataForm->addRow("標高データ  データ数", count);
  dataForm->addRow("", hint);

  auto* params = new QGroupBox("Brelt3D パラメータ", this);
  auto* paramForm = new QFormLayout(params);
  zScale_ = new CNumberEdit(this);
  zScale_->SetRange(0.1, 99.9);
  zScale_->SetDecimals(1);
  zScale_->setMaxLength(4);
  zScale_->SetValue(doc.exportSettings.zScale);
  meshPitch_ = new CNumberEdit(this);
  meshPitch_->SetRange(0.5, 99.9);
  meshPitch_->SetDecimals(0);
  meshPitch_->SetValue(doc.exportSettings.meshPitch);
  // The pitch was set before the signal is connected below, so the first text has to be worked out
  // here.
  grid_ = new QLabel(GridText(meshPitch_->text()), this);
  connect(meshPitch_, &QLineEdit::textChanged, this, [this](const QString& t) { grid_->setText(GridText(t)); });
  paramForm->addRow("Z方向倍率", zScale_);
  auto* pitchRow = new QHBoxLayout;
  pitchRow->addWidget(meshPitch_);
  pitchRow->addWidget(new QLabel("m  （XY共通）", this));
  pitchRow->addStretch();
  paramForm->addRow("メッシュピッチ", pitchRow);
  paramForm->addRow("メッシュ格子数", grid_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("実行", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("キャンセル", QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &CCmdExportDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CCmdExportDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Brelt_3D へデータを転送します", this));
  layout->addWidget(transferData);
  layout->addWidget(params);
  layout->addWidget(buttons);
}

QString CCmdExportDlg::GridText(const QString& pitchText) const {
  const double pitch = ff::ParseDouble(pitchText.toStdString());
  const auto count = [&](double extent) {
    // Written as !(pitch > 0) so that a NaN is refused along with zero and negative values before
    // the division.
    if (ff::IsMissing(extent) || ff::IsMissing(pitch) || !(pitch > 0)) return QString("-");
    // Counts grid points, not cells, hence the + 1: 1000 m at a pitch of 30 gives trunc(33.3) + 1
    // = 34, and 100 m at 50 gives 3.
    const double n = std::trunc(extent / pitch) + 1;
    return n < 0 ? QString("-") : QString::number(static_cast<long long>(n));
  };
  return QString("横: %1   縦: %2").arg(count(width_), count(height_));
}

void CCmdExportDlg::accept() {
  // Both fields are checked before either is stored, so a refused pitch does not leave a new
  // magnification in the document. If the first check fails, the second is not run.
  if (!zScale_->Validate() || !meshPitch_->Validate()) return;
  if (const auto z = zScale_->Value()) doc_.exportSettings.zScale = *z;
  if (const auto m = meshPitch_->Value()) doc_.exportSettings.meshPitch = *m;
  changed_ = doc_.exportSettings.NotEquals(copy_);
  QDialog::accept();
}

// Esc and the window's close button also arrive here through QDialog, so they restore the settings
// just as Cancel does.
void CCmdExportDlg::reject() {
  doc_.exportSettings = copy_;
  changed_ = false;
  QDialog::reject();
}
