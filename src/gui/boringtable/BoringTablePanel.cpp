/*
 * Shows the boring table with its search and range fields, selection, row menu and CSV export.
 * Edits in the fields go through ApplyFilter to the model, whose signals then update the count and
 * the selection. A model reset clears the view's selection, so the panel saves it at
 * rowsAboutToBeRebuilt and puts it back at rowsRebuilt: by list index for a filter or sort, by
 * group and index when SetRows brings new rows. Follow ties the panel to the project's list, which
 * is collected only while the panel is visible; stale_ puts it off until showEvent otherwise.
 */
#include "boringtable/BoringTablePanel.h"

#include <QCheckBox>
#include <algorithm>
#include <optional>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include "boringtable/BoringTableModel.h"
#include "boring/BoringFile.h"
#include "project/ProjectRecords.h"
#include "project/ProjectSignals.h"
#include "ff/win/MessageBox.h"

namespace {

/// The value of a range field: missing when blank; nullopt when the text is not a number.
std::optional<double> FieldValue(const QLineEdit& field) {
  // " 12.5 " gives 12.5, blanks give kMissing, and "-" gives nullopt, which lets ApplyFilter mark
  // the field.
  const QString text = field.text().trimmed();
  if (text.isEmpty()) return ff::kMissing;
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// The English locale is fixed so that 12345 reads 12,345 whatever the system's settings.
QString Thousands(int n) { return QLocale(QLocale::English).toString(n); }

}  // namespace

void CBoringTablePanel::Follow(CProjectSignals& notices, const CBoringFile& list, const CPrmArea& area) {
  // Only the addresses are kept, so the list and the area must live as long as the panel may use
  // them. Nothing is collected here: stale_ leaves that to the next show or list change.
  list_ = &list;
  area_ = &area;
  stale_ = true;
  connect(&notices, &CProjectSignals::changed, this, [this](const ProjectChange& change) {
    // A refill works out the in-area flags along with the rows, so the area needs no separate step
    // when both changed.
    if (change.Has(kPartWhole | kPartLists)) {
      Refill();
    } else if (change.Has(kPartArea) && isVisible() && !stale_) {
      model_->UpdateInArea(AreaTestOf());
    }
  });
}

void CBoringTablePanel::Refill() {
  if (!list_) return;
  // Collecting rows for a hidden panel would be wasted work; several changes while it is hidden
  // end in one refill.
  if (!isVisible()) {
    stale_ = true;
    return;
  }
  stale_ = false;
  SetRows(boringtable::CollectRows(*list_, AreaTestOf()));
}

boringtable::AreaTest CBoringTablePanel::AreaTestOf() const {
  // An empty test stands for no area set. Otherwise the test holds the pointer and asks the area
  // as it is at the time of the call.
  if (!area_ || !area_->IsSet()) return {};
  const CPrmArea* area = area_;
  return [area](const CLatLon& p) { return area->Contains(p); };
}

void CBoringTablePanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt marks a widget visible before it delivers the show event, so Refill's isVisible() check
  // passes here.
  if (stale_) Refill();
}

CBoringTablePanel::CBoringTablePanel(QWidget* parent) : QWidget(parent) {
  model_ = new CBoringTableModel(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(new QLabel("検索", this));
  search_ = new QLineEdit(this);
  search_->setPlaceholderText("ボーリング名・調査名・グループ（空白で区切ると すべてを含む行）");
  search_->setClearButtonEnabled(true);
  searchRow->addWidget(search_, 1);
  layout->addLayout(searchRow);

  auto* rangeRow = new QHBoxLayout;
  // Lets unfinished input such as "-" or "." through, so that a number can be typed from its first
  // character. ApplyFilter has to cope with those texts.
  const auto* number = new QRegularExpressionValidator(QRegularExpression(R"(-?\d*\.?\d*)"), this);
  const auto* year = new QRegularExpressionValidator(QRegularExpression(R"(\d{0,4})"), this);
  const char* labels[] = {"調査年", "孔口標高", "総掘進長"};
  const char* units[] = {"年", "m", "m"};
  for (int k = 0; k < 3; ++k) {
    rangeRow->addWidget(new QLabel(labels[k], this));
    for (int j = 0; j < 2; ++j) {
      auto* field = new QLineEdit(this);
      field->setValidator(k == 0 ? year : number);
      field->setFixedWidth(k == 0 ? 56 : 64);
      field->setPlaceholderText(j == 0 ? "下限" : "上限");
      // Lower and upper bounds alternate: k = 1, j = 1 is field 3, the upper elevation, which
      // ApplyFilter reads as values[3]. The two must keep the same order.
      ranges_[k * 2 + j] = field;
      rangeRow->addWidget(field);
      if (j == 0) rangeRow->addWidget(new QLabel("～", this));
      // ApplyFilter also reads inArea_, which is created further down, so no field's text may be
      // changed before then.
      connect(field, &QLineEdit::textChanged, this, &CBoringTablePanel::ApplyFilter);
    }
    rangeRow->addWidget(new QLabel(units[k], this));
    rangeRow->addSpacing(10);
  }
  inArea_ = new QCheckBox("範囲内のみ", this);
  rangeRow->addWidget(inArea_);
  clear_ = new QPushButton("条件クリア", this);
  rangeRow->addWidget(clear_);
  rangeRow->addStretch(1);
  layout->addLayout(rangeRow);

  view_ = new QTableView(this);
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSortingEnabled(true);
  // Turning sorting on makes the view sort by the header's current section. Moving the indicator
  // to -1 brings the model back to list order.
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->horizontalHeader()->setSortIndicatorShown(true);
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // uniform rows: no per-row measuring
  view_->setWordWrap(false);
  view_->setAlternatingRowColors(true);
  const int widths[] = {170, 90, 220, 84, 84, 90, 90, 80, 44, 56};
  // widths holds one entry per column in the order of Column. A column added there needs a width
  // here too, as the loop runs to Column::Count.
  for (int c = 0; c < static_cast<int>(boringtable::Column::Count); ++c) view_->setColumnWidth(c, widths[c]);
  layout->addWidget(view_, 1);

  auto* bottom = new QHBoxLayout;
  count_ = new QLabel(this);
  bottom->addWidget(count_, 1);
  csv_ = new QPushButton("CSV書き出し...", this);
  bottom->addWidget(csv_);
  layout->addLayout(bottom);

  connect(search_, &QLineEdit::textChanged, this, &CBoringTablePanel::ApplyFilter);
  connect(inArea_, &QCheckBox::toggled, this, &CBoringTablePanel::ApplyFilter);
  connect(clear_, &QPushButton::clicked, this, [this] {
    // The fields are emptied quietly and the table filtered once, not once per field.
    for (QLineEdit* f : ranges_) {
      // Blocks the textChanged that clear() would send, which is connected to ApplyFilter.
      const QSignalBlocker block(f);
      f->clear();
    }
    {
      const QSignalBlocker blockSearch(search_);
      const QSignalBlocker blockArea(inArea_);
      search_->clear();
      inArea_->setChecked(false);
    }
    ApplyFilter();
  });
  connect(csv_, &QPushButton::clicked, this, &CBoringTablePanel::ExportCommand);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // menu owns the QMenu until exec returns. There is no menu when no selected row has a file.
    if (auto menu = RowMenu()) menu->exec(view_->viewport()->mapToGlobal(at));
  });
  // The selection is kept over a rebuild of the shown rows as a flag per row of the list: no look-up per row.
  connect(model_, &CBoringTableModel::rowsAboutToBeRebuilt, this, [this] {
    if (refilling_) return;  // SetRows keeps the borings by group and index instead
    // Flags go by list index, which a sort or filter leaves alone. With shown {4, 1, 7} and view
    // rows 1 to 2 selected, flags 1 and 7 are set.
    keep_.assign(model_->rows().size(), 0);
    const std::vector<std::int32_t>& shown = model_->shown();
    for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
      for (int v = std::max(0, range.top()); v <= std::min(range.bottom(), static_cast<int>(shown.size()) - 1); ++v) {
        keep_[static_cast<std::size_t>(shown[static_cast<std::size_t>(v)])] = 1;
      }
    }
  });
  connect(model_, &CBoringTableModel::rowsRebuilt, this, [this] {
    // Runs of consecutive rows become one range each: a kept selection of every row stays one range.
    QItemSelection selection;
    const std::vector<std::int32_t>& shown = model_->shown();
    const int last = model_->columnCount() - 1;
    if (refilling_) {
      const std::vector<int> rows = model_->ViewRowsOf(keepBorings_);
      // View rows {2, 3, 4, 8} become two ranges, 2 to 4 and 8 to 8. This relies on ViewRowsOf
      // returning them in ascending order.
      for (std::size_t k = 0; k < rows.size();) {
        std::size_t end = k + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
        selection.select(model_->index(rows[k], 0), model_->index(rows[end - 1], last));
        k = end;
      }
    } else if (keep_.size() == model_->rows().size()) {
      // Walks the new view order and joins neighbouring flagged rows. A selected row that the
      // filter now hides is passed over, and it does not come back selected when the filter is
      // lifted, since the flags are taken afresh each time.
      for (std::size_t v = 0; v < shown.size();) {
        if (!keep_[static_cast<std::size_t>(shown[v])]) {
          ++v;
          continue;
        }
        std::size_t end = v + 1;
        while (end < shown.size() && keep_[static_cast<std::size_t>(shown[end])]) ++end;
        selection.select(model_->index(static_cast<int>(v), 0), model_->index(static_cast<int>(end) - 1, last));
        v = end;
      }
    }
    keep_.clear();
    {
      // Told once below, not once more for the selection put back.
      restoring_ = true;
      // restoring_ silences EmitSelection during this call, because selectionChanged fires at once
      // inside select().
      view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
      restoring_ = false;
    }
    UpdateCount();
    EmitSelection();
  });
  connect(model_, &CBoringTableModel::detailsProgress, this, &CBoringTablePanel::UpdateCount);
  // Must come after setModel, which gives the view a new selection model; a connection to an
  // earlier one would hear nothing.
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CBoringTablePanel::EmitSelection);
  connect(view_, &QTableView::activated, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    const boringtable::Row& r = model_->RowAt(index.row());
    emit boringActivated(r.group, r.index, QString::fromStdString(r.xmlPath));
  });
  askCsvPath = [this] {
    return ui::AskSaveFile(this, "csv", "CSV書き出し", "ボーリング一覧.csv", "CSVファイル (*.csv)");
  };
  UpdateCount();
}

void CBoringTablePanel::SetRows(std::vector<boringtable::Row> rows, bool readDetails) {
  // New rows: the selected borings that are still shown stay selected, found by group and index.
  keepBorings_ = SelectedBorings();
  // The model emits both rebuild signals inside its SetRows, so the flag has to be set around that
  // call. It switches the handlers to keepBorings_, as old list indices mean nothing in the new
  // list.
  refilling_ = true;
  model_->SetRows(std::move(rows), readDetails);
  refilling_ = false;
  keepBorings_.clear();
}

void CBoringTablePanel::ApplyFilter() {
  boringtable::Filter f;
  f.text = search_->text().toStdString();
  double values[6];
  for (int i = 0; i < 6; ++i) {
    const auto v = FieldValue(*ranges_[i]);
    // A text that is not a number yet ("-", ".") filters nothing and is marked.
    ranges_[i]->setStyleSheet(v ? QString() : QString("QLineEdit { background: #ffe0e0; }"));
    // Blank and unfinished fields both end as kMissing; only the colour tells them apart.
    values[i] = v.value_or(ff::kMissing);
  }
  // A blank year becomes 0, the same as a typed 0. The field takes at most four digits, so the
  // cast cannot overflow.
  const auto yearOf = [](double v) { return ff::IsMissing(v) ? 0 : static_cast<std::int32_t>(v); };
  f.yearFrom = yearOf(values[0]);
  f.yearTo = yearOf(values[1]);
  f.elevationMin = values[2];
  f.elevationMax = values[3];
  f.lengthMin = values[4];
  f.lengthMax = values[5];
  f.onlyInArea = inArea_->isChecked();
  model_->SetFilter(f);
}

QString CBoringTablePanel::CountText() const {
  const int total = static_cast<int>(model_->rows().size());
  QString text = QString("%1 件中 %2 件を表示").arg(Thousands(total), Thousands(model_->rowCount()));
  // The progress part appears only while details are still coming in, and detailsProgress
  // refreshes it with each batch.
  if (model_->readingDetails()) {
    text += QString("（調査情報を読み込み中 %1 / %2）").arg(Thousands(model_->detailsRead()), Thousands(total));
  }
  return text;
}

void CBoringTablePanel::UpdateCount() { count_->setText(CountText()); }

std::unique_ptr<QMenu> CBoringTablePanel::RowMenu() {
  std::vector<std::string> paths;
  bool allOff = true;
  for (const int v : SelectedViewRows()) {
    const boringtable::Row& r = model_->RowAt(v);
    if (r.xmlPath.empty()) continue;
    paths.push_back(r.xmlPath);
    // Once one row is found in use, allOff stays false and the look-ups stop. A row counts as off
    // only if it has an entry that says false; no entry, or no groundChoices_ at all, means in
    // use.
    if (allOff) {
      const auto choice = groundChoices_ ? groundChoices_->find(r.xmlPath) : std::map<std::string, bool>::const_iterator{};
      allOff = groundChoices_ && choice != groundChoices_->end() && !choice->second;
    }
  }
  if (paths.empty()) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  // A disabled line that serves as a heading, added only when more than one boring is affected.
  if (paths.size() > 1) menu->addAction(QString("選択した %1 本").arg(Thousands(static_cast<int>(paths.size()))))->setEnabled(false);
  QAction* off = menu->addAction("地表面に使わない");
  off->setCheckable(true);
  off->setChecked(allOff);
  off->setToolTip("3D表示と書き出しの地表面に、このボーリングの孔口標高を使いません");
  // Connected after setChecked, so setting the initial tick requests nothing. With a mixed
  // selection the item starts unticked, and ticking it leaves out all the selected borings. The
  // signal carries use, the opposite of the tick.
  connect(off, &QAction::toggled, this, [this, paths = std::move(paths)](bool leaveOut) {
    emit groundUseRequested(paths, !leaveOut);
  });
  return menu;
}

std::vector<int> CBoringTablePanel::SelectedViewRows() const {
  // From the selection's ranges, not from one index per row: a selection of every row is one range.
  std::vector<int> rows;
  if (!view_->selectionModel()) return rows;
  const int count = model_->rowCount();
  // Ranges may overlap: 5 to 6 and 2 to 5 both hold row 5, which is listed once. The sort below
  // then gives 2, 3, 4, 5, 6.
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
    for (int r = std::max(0, range.top()); r <= std::min(range.bottom(), count - 1); ++r) {
      if (!seen[static_cast<std::size_t>(r)]) {
        seen[static_cast<std::size_t>(r)] = true;
        rows.push_back(r);
      }
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::pair<int, int>> CBoringTablePanel::SelectedBorings() const {
  std::vector<std::pair<int, int>> out;
  for (const int v : SelectedViewRows()) {
    const boringtable::Row& r = model_->RowAt(v);
    out.emplace_back(r.group, r.index);
  }
  return out;
}

void CBoringTablePanel::EmitSelection() {
  if (restoring_) return;
  std::vector<std::pair<double, double>> lonLats;
  for (const int v : SelectedViewRows()) {
    const boringtable::Row& r = model_->RowAt(v);
    // Borings without a position are left out, so the list can be shorter than the selection. An
    // empty list is sent too, which tells listeners that nothing is left to mark.
    if (!ff::IsMissing(r.longitude) && !ff::IsMissing(r.latitude)) lonLats.emplace_back(r.longitude, r.latitude);
  }
  emit selectionChanged(std::move(lonLats));
}

bool CBoringTablePanel::ExportCsv(const QString& path) {
  // Passing shown() along with all rows gives the writer the current filter and sort order.
  if (boringtable::WriteCsv(path.toStdString(), model_->rows(), model_->shown())) return true;
  ff::win::ShowMessage("CSVファイルを書き込めませんでした。\n" + path.toStdString());
  return false;
}

void CBoringTablePanel::ExportCommand() {
  // An empty path, from a cancelled dialog or an unset askCsvPath, ends the command without a
  // message.
  const QString path = askCsvPath ? askCsvPath() : QString();
  if (path.isEmpty()) return;
  ExportCsv(path);
}
