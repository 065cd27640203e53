/*
 * Shows six values of one boring in a fixed, read-only grid and offers two ways on from it: its
 * XML file in a viewer, or a request for its log window. A successful ShowBoring fills the grid
 * and stores the path that both buttons act on, so the buttons stay disabled until a first read
 * succeeds.
 */
#include "BoringInfoDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "boring/Boring.h"
#include "boring/BoringReader.h"
#include "ff/Missing.h"
#include "ff/win/RunExe.h"

namespace {
// The order is shared with the values array in ShowBoring and the row numbers of Value; a new row
// also needs each literal 6 changed.
const char* const kRows[] = {"ボーリング名", "緯度", "経度", "孔口標高", "総掘深長", "孔内水位"};
}

CBoringInfoDlg::CBoringInfoDlg(std::string viewer, QWidget* parent) : QDialog(parent), viewer_(std::move(viewer)) {
  setWindowTitle("ボーリング情報");
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(6, 1, this);
  grid_->horizontalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < 6; ++r) {
    grid_->setVerticalHeaderItem(r, new QTableWidgetItem(kRows[r]));
    grid_->setItem(r, 0, new QTableWidgetItem);
  }
  grid_->verticalHeader()->setDefaultSectionSize(26);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Six rows of 26 pixels, both frame edges and 4 to spare: a frame width of 1 gives 156 + 2 + 4 =
  // 162.
  grid_->setFixedHeight(6 * 26 + 2 * grid_->frameWidth() + 4);
  layout->addWidget(grid_);
  auto* buttons = new QHBoxLayout;
  open_ = new QPushButton("XMLを開く", this);
  open_->setEnabled(false);
  log_ = new QPushButton("柱状図", this);
  log_->setEnabled(false);
  auto* close = new QPushButton("閉じる", this);
  buttons->addWidget(open_);
  buttons->addWidget(log_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(open_, &QPushButton::clicked, this, &CBoringInfoDlg::OpenXml);
  connect(log_, &QPushButton::clicked, this, [this] {
    if (!path_.empty()) emit logRequested(QString::fromStdString(path_));
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(380, 0);
}

bool CBoringInfoDlg::ShowBoring(const std::string& xmlPath) {
  CBoringXmlFile b;
  // The file is read into a local first, so a failed read leaves the boring shown before, and its
  // path, in place.
  if (!ReadBoring(xmlPath, &b, nullptr)) return false;
  // A missing value gives an empty cell; 12.3456 gives "12.346".
  const auto number = [](double v) { return ff::IsMissing(v) ? QString() : QString::number(v, 'f', 3); };
  const QString values[] = {QString::fromStdString(b.name), QString::fromStdString(b.latLon.FormatLatitude(2)),
                            QString::fromStdString(b.latLon.FormatLongitude(2)), number(b.collarElevation),
                            number(b.totalLength), number(b.waterLevel)};
  for (int r = 0; r < 6; ++r) grid_->item(r, 0)->setText(values[r]);
  path_ = xmlPath;
  open_->setEnabled(true);
  log_->setEnabled(true);
  return true;
}

QString CBoringInfoDlg::Value(int row) const { return grid_->item(row, 0)->text(); }

void CBoringInfoDlg::OpenXml() {
  if (path_.empty()) return;
  // The viewer gets the file as its one argument; no shell is involved.
  if (viewer_.empty() ||
      !QProcess::startDetached(QString::fromStdString(viewer_), {QString::fromStdString(path_)})) {
    ff::win::CRunExe::OpenWithShellOrSay(path_);
  }
}

// Accepting, rejecting and closing the visible dialog all come through here, so the owner can undo
// its map tool and busy state on this one signal.
void CBoringInfoDlg::done(int result) {
  QDialog::done(result);
  emit closed();
}
