/*
 * Shows the two corners of the project's area as degrees, minutes and seconds and writes each
 * valid edit straight into the document, so there is no separate apply step. An edit in the grid
 * passes a range check, goes into the document through ReadGrid, and comes back through Refresh,
 * which redraws the rows, colour and sizes from the document. While the code itself fills cells,
 * filling_ is set, which keeps the grid's change signal from starting the cycle again. The copy of
 * the area taken at construction serves both to undo on Cancel and to tell on OK whether anything
 * changed.
 */
#include "AreaDlg.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "ff/Text.h"
#include "ui/Colors.h"
#include "ui/NumberEdit.h"
#include "ui/SpanningHeader.h"
#include "ff/win/MessageBox.h"

namespace {

// A missing value becomes an empty cell, which ReadGrid turns back into a missing value, so a
// half-typed corner survives the round trip through Refresh.
QString Part(std::int32_t v) { return ff::IsMissing(v) ? QString() : QString::number(v); }
QString Seconds(double v) { return ff::IsMissing(v) ? QString() : QString::number(v, 'f', 5); }

}  // namespace

// copy_ is taken in the initialiser list, before any control exists that could edit the area, so
// it holds the state Cancel must return to.
CAreaDlg::CAreaDlg(CManagerDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc), copy_(doc.area) {
  setWindowTitle("範囲選択");
  setModal(false);
  grid_ = new QTableWidget(2, 6, this);
  grid_->setHorizontalHeader(new CSpanningHeader({{0, 2, "緯度"}, {3, 5, "経度"}}, grid_));
  grid_->setHorizontalHeaderLabels({"度", "分", "秒", "度", "分", "秒"});
  grid_->setVerticalHeaderLabels({"1", "2"});
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Both corners in full, with no empty space below them.
  grid_->verticalHeader()->setDefaultSectionSize(26);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With both scroll bars off, the height has to hold everything: the header, two rows of 26
  // pixels (52), the frame above and below, and 2 pixels to spare.
  grid_->setFixedHeight(grid_->horizontalHeader()->sizeHint().height() + 2 * 26 + 2 * grid_->frameWidth() + 2);
  grid_->setMinimumWidth(440);
  // QTableWidget emits itemChanged for changes made by code as well as by the user, hence the
  // filling_ test before anything else.
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_) return;
    // Full-width digits typed with the input method on are read as the numbers they are.
    if (const QString folded = FoldNumberText(item->text()); folded != item->text()) {
      // Without the flag, setText would re-enter this handler and the same edit would be checked
      // and read twice.
      filling_ = true;
      item->setText(folded);
      filling_ = false;
    }
    // A cell takes a number in its range (degrees within Japan's extent, minutes and seconds below 60) or nothing.
    const QString problem = CellProblem(item->column(), item->text());
    if (!problem.isEmpty()) {
      ff::win::ShowMessage(problem.toStdString(), ff::win::MessageKind::Exclamation, ff::win::MessageButtons::Ok,
                           "入力確認");
      // The refused text never reached the document, so redrawing from it brings back the cell's
      // last accepted value.
      Refresh();
      return;
    }
    ReadGrid();
  });
  colour_ = new QPushButton(this);
  colour_->setFixedWidth(60);
  connect(colour_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(FromColorRef(static_cast<std::uint32_t>(doc_.area.color)), this);
    // Cancelling the colour dialog gives an invalid colour; the area then keeps its own.
    if (!chosen.isValid()) return;
    doc_.area.color = static_cast<std::int32_t>(ToColorRef(chosen));
    Refresh();
    emit areaEdited();
  });
  auto* clear = new QPushButton("選択クリア", this);
  connect(clear, &QPushButton::clicked, this, [this] {
    doc_.area.corner1.Clear();
    doc_.area.corner2.Clear();
    Refresh();
    emit areaEdited();
  });
  width_ = new QLabel(this);
  height_ = new QLabel(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CAreaDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CAreaDlg::reject);

  auto* sizes = new QGridLayout;
  sizes->addWidget(new QLabel("線の色", this), 0, 0);
  sizes->addWidget(colour_, 0, 1);
  sizes->addWidget(clear, 0, 3);
  sizes->addWidget(new QLabel("幅：", this), 1, 0);
  sizes->addWidget(width_, 1, 1);
  sizes->addWidget(new QLabel("高さ：", this), 1, 2);
  sizes->addWidget(height_, 1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("左ドラッグで、範囲を選択します", this));
  layout->addWidget(grid_);
  swapped_ = new QLabel("※範囲の1と2を入れ替えました（1が北西の角、2が南東の角です）", this);
  swapped_->setStyleSheet("color: #c00000;");
  swapped_->hide();
  layout->addWidget(swapped_);
  layout->addLayout(sizes);
  layout->addWidget(buttons);
  Refresh();
}

// Replaces all twelve items with new ones built from the document; setItem hands each to the
// table, which deletes the one it replaces. Pointers to grid items therefore don't outlive a call.
void CAreaDlg::Refresh() {
  filling_ = true;
  const CLatLon* corners[2] = {&doc_.area.corner1, &doc_.area.corner2};
  for (int row = 0; row < 2; ++row) {
    const DmsParts lat = corners[row]->LatitudeParts(), lon = corners[row]->LongitudeParts();
    const QString texts[6] = {Part(lat.degrees), Part(lat.minutes), Seconds(lat.seconds),
                              Part(lon.degrees), Part(lon.minutes), Seconds(lon.seconds)};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(row, c, item);
    }
  }
  colour_->setStyleSheet(QString("background-color: %1").arg(FromColorRef(static_cast<std::uint32_t>(doc_.area.color)).name()));
  // The extent is asked for only when the area is set; otherwise both sizes are missing and the
  // labels show just the unit.
  const auto [w, h] = doc_.area.IsSet() ? doc_.area.Extent(doc_.jobsite.zone) : std::pair{ff::kMissing, ff::kMissing};
  const auto metres = [](double v) { return ff::IsMissing(v) ? QString(" m") : QString::number(v, 'f', 0) + " m"; };
  width_->setText(metres(w));
  height_->setText(metres(h));
  filling_ = false;
}

// Reads all twelve cells, not only the edited one, so the document always matches the whole grid.
// It ends with Refresh, which shows the corners in their final order, and then tells the map.
void CAreaDlg::ReadGrid() {
  const auto text = [this](int row, int column) {
    const QTableWidgetItem* item = grid_->item(row, column);
    return item ? item->text().toStdString() : std::string();
  };
  CLatLon* corners[2] = {&doc_.area.corner1, &doc_.area.corner2};
  for (int row = 0; row < 2; ++row) {
    // Text that gives no integer, such as an empty cell, falls back to the missing value and not
    // to 0, which would be a real coordinate part.
    corners[row]->SetLatitudeParts(ff::ParseInt(text(row, 0), ff::kMissingInt), ff::ParseInt(text(row, 1), ff::kMissingInt),
                                   ff::ParseDouble(text(row, 2), 5));
    corners[row]->SetLongitudeParts(ff::ParseInt(text(row, 3), ff::kMissingInt), ff::ParseInt(text(row, 4), ff::kMissingInt),
                                    ff::ParseDouble(text(row, 5), 5));
  }
  // The corners are put in order only once both are typed in full: a corner still being typed (its minutes and
  // seconds empty) is not moved, so that the next cell typed stays in its row.
  bool complete = true;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 6; ++column) complete = complete && !ff::Trim(text(row, column)).empty();
  }
  if (complete && doc_.area.IsSet()) {
    // Normalize works in place, so the typed corners are copied first; comparing with them
    // afterwards shows whether the note about swapped rows is due. A later complete entry already
    // in order hides the note again.
    const CPrmArea typed = doc_.area;
    doc_.area.Normalize();
    // A corner typed north-east of the other is moved to its place: say so, as the rows change under the user.
    swapped_->setVisible(!doc_.area.Equals(typed));
  }
  Refresh();
  emit areaEdited();
}

// Both halves of the grid have the same layout, so column % 3 picks the part: column 4 gives 1,
// the minutes of longitude, 0 to 59. Only degrees need the column itself, since latitude (0) and
// longitude (3) have different ranges.
QString CAreaDlg::CellProblem(int column, const QString& text) {
  CNumberEdit check;
  switch (column % 3) {
    case 0:
      check.SetMode(CNumberEdit::Mode::Integer);
      if (column == 0) {
        check.SetRange(20, 46);  // latitude of Japan's extent
      } else {
        check.SetRange(122, 154);  // longitude
      }
      break;
    case 1:
      check.SetMode(CNumberEdit::Mode::Integer);
      check.SetRange(0, 59);
      break;
    default:
      // The upper limit is the largest value below 60 that five decimals can express.
      check.SetRange(0, 59.99999);
      check.SetDecimals(5);
      break;
  }
  return check.Problem(text);
}

void CAreaDlg::accept() {
  // Compared with the opening copy, so edits that were later undone by hand report no change.
  const bool changed = doc_.area.NotEquals(copy_);
  QDialog::accept();
  emit finishedEditing(changed);
}

void CAreaDlg::reject() {
  // The area is restored before areaEdited goes out, so the map redraws the old rectangle.
  doc_.area = copy_;
  QDialog::reject();
  emit areaEdited();
  emit finishedEditing(false);
}
