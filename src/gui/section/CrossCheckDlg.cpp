/*
 * Lists the borders whose elevations disagree where two sections cross, and lets the user open
 * either section at that spot. The constructor compares all crossings once into all_. Refresh then
 * filters that result by the tolerance into shown_ and fills the table from it, so a new tolerance
 * needs no new comparison. The tolerance is kept in QSettings, so it outlives the dialog. A double
 * click turns a table row back into its shown_ entry and emits openRequested with a section index
 * and a distance along that section.
 */
#include "CrossCheckDlg.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "boring/BoringFile.h"

namespace {

constexpr const char* kToleranceKey = "sections/crossingTolerance";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// An id that no border has gives an empty name, so callers need no null check.
QString BorderName(const dvboring::CCrossAry& crosses, std::int32_t id) {
  const dvboring::CBorder* b = crosses.borders.FindById(id);
  return b ? Q(b->name) : QString();
}

// The sign is tested before the cast to size_t, since -1 would wrap to a huge index; an index out
// of range gives an empty name.
QString SectionName(const dvboring::CCrossAry& crosses, int i) {
  return i >= 0 && i < static_cast<int>(crosses.crosses.size()) ? Q(crosses.crosses[static_cast<std::size_t>(i)].name)
                                                                  : QString();
}

}  // namespace

// Stored text that is not a number, a negative value, NaN or infinity falls back to 0.5; zero is
// accepted.
double CrossingTolerance() {
  bool ok = false;
  const double v = QSettings().value(kToleranceKey, 0.5).toDouble(&ok);
  return ok && std::isfinite(v) && v >= 0 ? v : 0.5;
}

void SetCrossingTolerance(double metres) { QSettings().setValue(kToleranceKey, metres); }

QString DescribeDifferences(const dvboring::CCrossAry& crosses,
                            const std::vector<dvboring::CrossingDifference>& differences, int limit) {
  QString text;
  int n = 0;
  for (const auto& d : differences) {
    // With limit 3 and five differences, three lines are written and the fourth pass adds the
    // remainder, 5 - 3 = 2. When the count equals the limit, no remainder line appears.
    if (n++ == limit) {
      text += QString("　ほか %1 箇所\n").arg(static_cast<int>(differences.size()) - limit);
      break;
    }
    // The four strings go into one arg call, which substitutes them together, so a name containing
    // "%1" is not itself expanded.
    text += QString("・%1 × %2　%3　差 %4 m\n")
                .arg(SectionName(crosses, d.crossing.sectionA), SectionName(crosses, d.crossing.sectionB),
                     BorderName(crosses, d.borderId), QString::number(std::abs(d.difference), 'f', 2));
  }
  return text;
}

CCrossCheckDlg::CCrossCheckDlg(const dvboring::CCrossAry& crosses, const CBoringFile& borings, QWidget* parent)
    : QDialog(parent), crosses_(crosses) {
  setWindowTitle("断面の整合チェック");
  setSizeGripEnabled(true);
  all_ = dvboring::CompareAtCrossings(crosses, dvboring::PlansOf(crosses, borings));

  tolerance_ = new QDoubleSpinBox(this);
  tolerance_->setRange(0.0, 100.0);
  tolerance_->setDecimals(2);
  tolerance_->setSingleStep(0.1);
  tolerance_->setSuffix(" m");
  // Set before the signal is connected: otherwise Refresh could run here while table_ and summary_
  // are not yet created.
  tolerance_->setValue(CrossingTolerance());
  connect(tolerance_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    SetCrossingTolerance(v);
    Refresh();
  });

  table_ = new QTableWidget(0, 10, this);
  table_->setHorizontalHeaderLabels(
      {"断面A", "断面B", "境界線", "X (北)", "Y (東)", "距離A", "距離B", "標高A", "標高B", "差 (A−B)"});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    // Row r shows shown_[r], so this lookup holds only while the table keeps that order; sorting
    // the widget would break it.
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    const auto& c = shown_[static_cast<std::size_t>(row)].crossing;
    // The columns of section B (its name, distance, elevation) open B; every other column opens A.
    const bool onB = column == 1 || column == 6 || column == 8;
    emit openRequested(onB ? c.sectionB : c.sectionA, onB ? c.distanceB : c.distanceA);
  });

  summary_ = new QLabel(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("許容差：", this));
  top->addWidget(tolerance_);
  top->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText("閉じる");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  layout->addWidget(summary_);
  layout->addWidget(new QLabel("行をダブルクリックすると、その断面の交差位置で境界線入力を開きます。", this));
  layout->addWidget(buttons);
  resize(900, 400);
  Refresh();
}

void CCrossCheckDlg::Refresh() {
  shown_ = dvboring::OverTolerance(all_, tolerance_->value());
  // Rows left over from a longer list are dropped here; setItem below replaces and deletes the old
  // items in the rest.
  table_->setRowCount(static_cast<int>(shown_.size()));
  const auto metres = [](double v) {
    auto* item = new QTableWidgetItem(QString::number(v, 'f', 3));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
  };
  for (int r = 0; r < static_cast<int>(shown_.size()); ++r) {
    const auto& d = shown_[static_cast<std::size_t>(r)];
    table_->setItem(r, 0, new QTableWidgetItem(SectionName(crosses_, d.crossing.sectionA)));
    table_->setItem(r, 1, new QTableWidgetItem(SectionName(crosses_, d.crossing.sectionB)));
    table_->setItem(r, 2, new QTableWidgetItem(BorderName(crosses_, d.borderId)));
    table_->setItem(r, 3, metres(d.crossing.north));
    table_->setItem(r, 4, metres(d.crossing.east));
    table_->setItem(r, 5, metres(d.crossing.distanceA));
    table_->setItem(r, 6, metres(d.crossing.distanceB));
    table_->setItem(r, 7, metres(d.elevationA));
    table_->setItem(r, 8, metres(d.elevationB));
    // The sign is kept here, unlike in DescribeDifferences, which prints the absolute value.
    table_->setItem(r, 9, metres(d.difference));
  }
  // Tests all_ rather than shown_, so "nothing to compare" reads differently from "nothing over
  // the tolerance", which reports 0 in the second count.
  if (all_.empty()) {
    summary_->setText("交差する断面の両方に描かれた境界線はありません。");
  } else {
    summary_->setText(QString("交差位置で比べた境界線 %1 件のうち、許容差を超えるもの %2 件")
                          .arg(static_cast<int>(all_.size()))
                          .arg(static_cast<int>(shown_.size())));
  }
}
