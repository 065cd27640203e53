/*
 * Lets the user choose one of 19 plane coordinate zones, by a row of the table or by a point on
 * the map picture. Both kinds of click go to the model, and when it returns true Refresh redraws
 * the ticks, text colours and region text from it. The widgets hold no choice of their own, so the
 * model has to exist before the first Refresh, and so do the table items and region_.
 */
#include "geo/SelAxisNoDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "geo/PlaneZoneTable.h"
#include "geo/ZoneAreaFile.h"
#include "ui/Colors.h"
#include "ui/SpanningHeader.h"

namespace {

QString Origin(double degrees) { return QString::fromStdString(Geo::ZoneOriginText(degrees)); }

}  // namespace

CSelAxisNoDlg::CSelAxisNoDlg(std::uint32_t currentZone, const std::filesystem::path& programFolder, QWidget* parent)
    : QDialog(parent), opened_(currentZone), folder_(programFolder) {
  setWindowTitle("平面直角座標系番号の選択");
  model_ = std::make_unique<CSelAxisNoModel>(currentZone, ReadZoneAreaFile(programFolder / "keiarea.csv"));

  grid_ = new QTableWidget(19, 4, this);
  grid_->setHorizontalHeader(new CSpanningHeader({{2, 3, "座標系原点の経緯度"}}, grid_));
  grid_->setHorizontalHeaderLabels({"", "系番号", "経度(東経)", "緯度(北緯)"});
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  for (int row = 0; row < 19; ++row) {
    // Zones are numbered from 1 and rows from 0, so row 0 is zone 1 and row 18 is zone 19. The
    // result is dereferenced directly, which relies on the zone table having an entry for each of
    // these numbers.
    const Geo::PlaneZone& zone = *Geo::FindPlaneZone(static_cast<std::uint32_t>(row + 1));
    auto* check = new QTableWidgetItem();
    // Without ItemIsUserCheckable a click cannot toggle the box by itself; the tick changes only
    // when Refresh sets it from the model.
    check->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(row, 0, check);
    const QString texts[3] = {QString::fromStdString(Geo::zoneLabel(static_cast<std::uint32_t>(row + 1))),
                              Origin(zone.originLongitude), Origin(zone.originLatitude)};
    for (int c = 1; c < 4; ++c) {
      auto* item = new QTableWidgetItem(texts[c - 1]);
      item->setBackground(FromColorRef(CSelAxisNoModel::kCellBackground));
      grid_->setItem(row, c, item);
    }
  }
  // All 19 rows and the four columns in view beside the 500-pixel map.
  grid_->verticalHeader()->setDefaultSectionSize(24);
  grid_->resizeColumnsToContents();
  // Set after resizeColumnsToContents(), which would otherwise replace this width.
  grid_->setColumnWidth(0, 28);
  // Sums the widths before the columns are widened, adding the 4 pixels in advance: a frame of 1
  // and columns of 28, 60, 90 and 90 give 2 + 32 + 64 + 94 + 94 = 286.
  int width = 2 * grid_->frameWidth();
  for (int c = 0; c < 4; ++c) width += grid_->columnWidth(c) + 4;
  grid_->setColumnWidth(1, grid_->columnWidth(1) + 4);
  grid_->setColumnWidth(2, grid_->columnWidth(2) + 4);
  grid_->setColumnWidth(3, grid_->columnWidth(3) + 4);
  // Leaves room for the vertical scroll bar as well, since the horizontal one is switched off and
  // a covered column could not be scrolled into view.
  grid_->setMinimumWidth(width + grid_->verticalScrollBar()->sizeHint().width());
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (model_->ClickRow(row + 1)) Refresh();
  });

  map_ = new QLabel(this);
  const QPixmap picture(QString::fromStdString((programFolder / "zone_map.png").string()));
  if (picture.isNull()) {
    map_->setText("（地図がありません）");
    map_->setAlignment(Qt::AlignCenter);
    map_->setFixedSize(500, 500);
  } else {
    map_->setPixmap(picture);
    // With the label exactly as large as the picture, a mouse position in the label is also a
    // pixel position in the picture, as ClickMap receives it.
    map_->setFixedSize(picture.size());
  }
  // QLabel has no click signal, so presses are caught in eventFilter.
  map_->installEventFilter(this);

  region_ = new QLabel(this);
  region_->setWordWrap(true);
  region_->setMinimumHeight(60);
  auto* help = new QPushButton("?", this);
  help->setFixedWidth(28);
  connect(help, &QPushButton::clicked, this, [this] {
    // Lives on the stack: exec() blocks until it is closed, and its child widgets are destroyed
    // with it when the lambda returns.
    QDialog info(this);
    info.setWindowTitle("平面直角座標系について");
    auto* layout = new QVBoxLayout(&info);
    auto* explanation = new QLabel(&info);
    const QPixmap image(QString::fromStdString((folder_ / "zone_info.png").string()));
    if (image.isNull()) {
      explanation->setText("（説明図がありません）");
    } else {
      explanation->setPixmap(image);
    }
    layout->addWidget(explanation);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &info);
    connect(ok, &QDialogButtonBox::accepted, &info, &QDialog::accept);
    layout->addWidget(ok);
    info.exec();
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(grid_, 1);
  top->addWidget(map_);
  auto* regionRow = new QHBoxLayout;
  regionRow->addWidget(new QLabel("適用区域", this));
  regionRow->addWidget(help);
  regionRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(regionRow);
  layout->addWidget(region_);
  layout->addWidget(buttons);
  // Comes last because Refresh writes to every table item and to region_.
  Refresh();
}

void CSelAxisNoDlg::Refresh() {
  for (int row = 0; row < 19; ++row) {
    // At most one row matches; a zone outside 1 to 19 leaves all the boxes empty.
    const bool checked = model_->checkedZone() == static_cast<std::uint32_t>(row + 1);
    grid_->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    for (int c = 1; c < 4; ++c) grid_->item(row, c)->setForeground(FromColorRef(model_->rowTextColour(row + 1)));
  }
  region_->setText(QString::fromStdString(model_->regionText()));
}

bool CSelAxisNoDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == map_ && event->type() == QEvent::MouseButtonPress) {
    // The type check above makes this cast valid. The position is relative to the watched label,
    // not to the dialog.
    const auto* e = static_cast<QMouseEvent*>(event);
    if (model_->ClickMap(e->position().x(), e->position().y())) Refresh();
    // Every press on the map is consumed, even one that changes nothing; other events go on to
    // QDialog.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
