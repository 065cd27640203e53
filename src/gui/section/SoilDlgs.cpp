/*
 * Three dialogs for the soil colour tables: soil names mapped to types, types with colours by N
 * value, and a picker for one type. The two table dialogs edit a working copy and touch the shared
 * settings only in accept(), after the checks have passed and something has changed. They keep
 * that copy differently: the name dialog lets the grid hold the edits and reads it back when
 * needed, while the type dialog writes each edit into the copy at once and refills its grids from
 * it. The picker serves the name dialog and only hands back a name.
 */
#include "SoilDlgs.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ff/Missing.h"
#include "ff/win/MessageBox.h"
#include "ui/Colors.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Strips all white space at the ends, the full-width space included, unlike Typed.
std::string S(const QString& s) { return s.trimmed().toStdString(); }

/// Text typed into a grid cell without the blanks (space, tab) around it; full-width spaces stay, since soil names
/// of logs are spelled with them.
std::string Typed(const QString& s) {
  qsizetype from = 0, to = s.size();
  const auto blank = [](QChar c) { return c == ' ' || c == '\t'; };
  while (from < to && blank(s[from])) ++from;
  while (to > from && blank(s[to - 1])) --to;
  return s.mid(from, to - from).toStdString();
}

/// A cell that shows `text` as read from the table; ReadCell gives it back byte for byte while it is not edited.
QTableWidgetItem* ReadItem(const std::string& text) {
  auto* item = new QTableWidgetItem(Q(text));
  // The original bytes travel with the item, because the conversion to QString replaces invalid
  // UTF-8 and could not be undone.
  item->setData(Qt::UserRole, QByteArray::fromStdString(text));
  return item;
}

std::string ReadCell(const QTableWidgetItem* item) {
  if (!item) return {};
  const QVariant read = item->data(Qt::UserRole);
  // The stored bytes count only while they still decode to the text shown. An unedited "Sand "
  // keeps its trailing blank; the same text typed into a new row goes through Typed and becomes
  // "Sand". A missing item reads as empty.
  if (read.isValid() && Q(read.toByteArray().toStdString()) == item->text()) return read.toByteArray().toStdString();
  return Typed(item->text());
}

// Rows count from 0 in the code and from 1 in messages: row 0 gives "1行目".
QString RowText(int row) { return QString::number(row + 1) + "行目"; }
const char* kCsvFilter = "CSVファイル (*.csv)";

QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

/// The Delete key empties the selected cells of the grid that has the focus.
bool ClearSelectedCells(QKeyEvent* event, QTableWidget* grid) {
  // While a cell is being edited its editor has the focus, not the grid, so Delete then works on
  // the text as usual. True means the key is used up and must not be passed on.
  if (event->key() != Qt::Key_Delete || !grid->hasFocus()) return false;
  for (QTableWidgetItem* item : grid->selectedItems()) {
    // Cells that cannot be edited, such as the colour cells, are passed over.
    if (item->flags() & Qt::ItemIsEditable) item->setText(QString());
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// 地層の色調対応表

CSoilNameListDlg::CSoilNameListDlg(CSoilSetting& soils, QWidget* parent) : QDialog(parent), soils_(soils) {
  setWindowTitle("地層の色調対応表");
  setSizeGripEnabled(true);
  // The whole setting is copied, not just the names, since ChooseType and accept() look up types
  // in work_.types. The caller's object is held by reference and has to outlive the dialog.
  work_.Assign(soils_);
  grid_ = new QTableWidget(0, 3, this);
  grid_->setHorizontalHeaderLabels({"地層名", "地層分類（色調用）", ""});
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
  grid_->setColumnWidth(2, 40);

  auto* add = new QPushButton("追加", this);
  auto* insert = new QPushButton("挿入", this);
  auto* remove = new QPushButton("削除", this);
  auto* exportCsv = new QPushButton("CSV書き出し", this);
  auto* importCsv = new QPushButton("CSV読み込み", this);
  connect(add, &QPushButton::clicked, this, &CSoilNameListDlg::AddRow);
  connect(insert, &QPushButton::clicked, this, &CSoilNameListDlg::InsertRow);
  connect(remove, &QPushButton::clicked, this, &CSoilNameListDlg::RemoveRow);
  connect(exportCsv, &QPushButton::clicked, this, [this] {
    QString path = ui::AskSaveFile(this, "csv", "CSV書き出し", QString(), kCsvFilter);
    if (path.isEmpty()) return;
    if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
    ExportCsv(path);
  });
  connect(importCsv, &QPushButton::clicked, this, [this] {
    const QString path = ui::AskOpenFile(this, "csv", "CSV読み込み", kCsvFilter);
    if (!path.isEmpty()) ImportCsv(path);
  });

  for (QPushButton* b : {add, insert, remove, exportCsv, importCsv}) b->setMinimumWidth(b->sizeHint().width() + 16);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {add, insert, remove}) side->addWidget(b);
  side->addSpacing(16);
  side->addWidget(exportCsv);
  side->addWidget(importCsv);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(grid_, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(OkCancel(this));
  resize(620, 520);
  Fill();
}

// Fills an existing row; the table takes over the items and the button and deletes those they
// replace.
void CSoilNameListDlg::SetRow(int row, const CSoilName& name) {
  grid_->setItem(row, 0, ReadItem(name.soilName));
  grid_->setItem(row, 1, ReadItem(name.typeName));
  auto* choose = new QPushButton("...", grid_);
  connect(choose, &QPushButton::clicked, this, [this, choose] {
    // The row of the button, wherever rows were inserted or removed since.
    for (int r = 0; r < grid_->rowCount(); ++r) {
      if (grid_->cellWidget(r, 2) == choose) ChooseType(r);
    }
  });
  grid_->setCellWidget(row, 2, choose);
}

void CSoilNameListDlg::Fill() {
  // Going through zero rows drops the old items and buttons first. The grid is rebuilt from
  // work_.names, so edits that ReadGrid has not taken over are gone afterwards.
  grid_->setRowCount(0);
  grid_->setRowCount(static_cast<int>(work_.names.rows.size()));
  for (int i = 0; i < grid_->rowCount(); ++i) SetRow(i, work_.names.rows[static_cast<std::size_t>(i)]);
}

// Rebuilds work_.names from the grid in row order, so index i in the list is also grid row i.
// accept() relies on this when it moves the cursor to a faulty row.
void CSoilNameListDlg::ReadGrid() {
  work_.names.rows.clear();
  for (int r = 0; r < grid_->rowCount(); ++r) {
    CSoilName row;
    row.soilName = ReadCell(grid_->item(r, 0));
    row.typeName = ReadCell(grid_->item(r, 1));
    work_.names.rows.push_back(row);
  }
}

void CSoilNameListDlg::AddRow() {
  const int row = grid_->rowCount();
  grid_->insertRow(row);
  SetRow(row, {});
  grid_->setCurrentCell(row, 0);
}

void CSoilNameListDlg::InsertRow() {
  const int row = grid_->currentRow();
  // Without a current row there is no place to insert at. Otherwise the new row takes the current
  // index and the old one moves down: inserting at row 2 makes the former row 2 row 3.
  if (row < 0) return;
  grid_->insertRow(row);
  SetRow(row, {});
  grid_->setCurrentCell(row, 0);
}

void CSoilNameListDlg::RemoveRow() {
  const int row = grid_->currentRow();
  if (row >= 0) grid_->removeRow(row);
}

void CSoilNameListDlg::ChooseType(int row) {
  const QTableWidgetItem* item = grid_->item(row, 1);
  // Offers the types of the working copy and preselects the one now in the cell, if the table has
  // it.
  CSoilTypeSelectDlg select(work_.types, item ? item->text() : QString(), this);
  if (select.exec() != QDialog::Accepted) return;
  // The new item carries no stored bytes, so ReadCell takes the name from its text.
  grid_->setItem(row, 1, new QTableWidgetItem(select.chosen()));
}

bool CSoilNameListDlg::ExportCsv(const QString& path) {
  // What the user sees is what is written: the grid's rows, also those not yet confirmed.
  ReadGrid();
  if (!work_.names.ExportPairs(path.toStdString())) {
    ff::win::ShowMessage("ファイルの書き出しに失敗しました。");
    return false;
  }
  return true;
}

bool CSoilNameListDlg::ImportCsv(const QString& path) {
  // Kept so that a failed import can be undone whatever it left in the list. The grid is refilled
  // only on success, so after a failure it still shows what the user had typed.
  const CSoilNameAry saved = work_.names;
  if (!work_.names.ImportPairs(path.toStdString())) {
    work_.names = saved;
    ff::win::ShowMessage("ファイルの読み込みに失敗しました。");
    return false;
  }
  Fill();
  return true;
}

void CSoilNameListDlg::accept() {
  // The grid holds the latest edits, so it has to be read before anything is checked or compared.
  ReadGrid();
  if (!work_.names.AllComplete()) {
    ff::win::ShowMessage("未入力の行があります。");
    return;
  }
  // A soil name twice would colour by its first row only; a type 凡例の色調 does not have colours nothing.
  const auto& rows = work_.names.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    // Comparing only with earlier rows reports each pair once, at the later row: the same name in
    // rows 0 and 2 is found at i = 2, j = 0 and reported as row 3 repeating row 1. Names have to
    // match byte for byte.
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[j].soilName == rows[i].soilName) {
        ff::win::ShowMessage((RowText(row) + "の地層名「" + Q(rows[i].soilName) + "」は" + RowText(static_cast<int>(j)) +
                              "と重複しています。").toStdString());
        grid_->setCurrentCell(row, 0);
        return;
      }
    }
    if (!work_.types.FindType(rows[i].typeName)) {
      ff::win::ShowMessage((RowText(row) + "の地層分類（色調用）「" + Q(rows[i].typeName) +
                            "」は凡例の色調にありません。").toStdString());
      grid_->setCurrentCell(row, 1);
      return;
    }
  }
  // With nothing changed the dialog ends as rejected, so no file is written and the caller sees no
  // Accepted result.
  if (work_.names.Equals(soils_.names)) {
    reject();
    return;
  }
  // The settings in memory change before the file is written. A failed write therefore only brings
  // a message, and the dialog still ends as accepted with the new names in force.
  soils_.names.Assign(work_.names);
  if (!soils_.names.WriteSystemFile()) {
    ff::win::ShowMessage("地層の色調対応表をファイルに保存できませんでした。\n変更はプログラムの終了まで有効です。");
  }
  QDialog::accept();
}

void CSoilNameListDlg::keyPressEvent(QKeyEvent* event) {
  if (!ClearSelectedCells(event, grid_)) QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------------
// 凡例の色調

CSoilTypeListDlg::CSoilTypeListDlg(CSoilSetting& soils, QWidget* parent) : QDialog(parent), soils_(soils) {
  setWindowTitle("凡例の色調");
  setSizeGripEnabled(true);
  // From here on work_ is the truth and the grids only display it; the handlers below carry each
  // edit into it.
  work_.Assign(soils_.types);
  types_ = new QTableWidget(0, 1, this);
  types_->setHorizontalHeaderLabels({"名称"});
  types_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  types_->setSelectionMode(QAbstractItemView::SingleSelection);
  classes_ = new QTableWidget(0, 2, this);
  classes_->setHorizontalHeaderLabels({"N値", "色"});
  classes_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  classes_->setSelectionMode(QAbstractItemView::SingleSelection);

  connect(types_, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
    // Filling the grids fires the same signals as the user does. Without the flag, half-filled
    // grids would be written back into work_ or trigger another fill.
    if (filling_) return;
    FillClasses();
    UpdateButtons();
  });
  connect(types_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_) return;
    if (item->row() < static_cast<int>(work_.types.size())) {
      work_.types[static_cast<std::size_t>(item->row())].name = S(item->text());
    }
  });
  connect(classes_, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { UpdateButtons(); });
  connect(classes_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    CSoilType* type = SelectedType();
    // Only the N value column holds text to read; a change to a colour cell ends here.
    if (filling_ || !type || item->column() != 0) return;
    const auto row = static_cast<std::size_t>(item->row());
    if (row >= type->colorClasses.size()) return;
    const QString text = item->text().trimmed();
    bool ok = true;
    // An emptied cell is stored as the missing value, which FillClasses shows as an empty cell
    // again.
    const int value = text.isEmpty() ? ff::kMissingInt : text.toInt(&ok);
    if (!ok) {
      ff::win::ShowMessage("N値には整数を入力してください。");
      // Refilling brings back the last valid number, for instance after "12.5" was typed. It also
      // replaces the item this handler was given, so the item must not be used afterwards.
      FillClasses();
      return;
    }
    type->colorClasses[row].nValue = value;
  });
  connect(classes_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    CSoilType* type = SelectedType();
    if (column != 1 || !type || row >= static_cast<int>(type->colorClasses.size())) return;
    const QColor chosen = QColorDialog::getColor(
        FromColorRef(type->colorClasses[static_cast<std::size_t>(row)].color), this, "色の選択");
    // An invalid colour means the colour dialog was cancelled. SetClassColor looks up the type and
    // checks the row again.
    if (chosen.isValid()) SetClassColor(row, ToColorRef(chosen));
  });

  auto* addType = new QPushButton("追加", this);
  insertType_ = new QPushButton("挿入", this);
  removeType_ = new QPushButton("削除", this);
  addClass_ = new QPushButton("追加", this);
  insertClass_ = new QPushButton("挿入", this);
  removeClass_ = new QPushButton("削除", this);
  connect(addType, &QPushButton::clicked, this, &CSoilTypeListDlg::AddType);
  connect(insertType_, &QPushButton::clicked, this, &CSoilTypeListDlg::InsertType);
  connect(removeType_, &QPushButton::clicked, this, &CSoilTypeListDlg::RemoveType);
  connect(addClass_, &QPushButton::clicked, this, &CSoilTypeListDlg::AddClass);
  connect(insertClass_, &QPushButton::clicked, this, &CSoilTypeListDlg::InsertClass);
  connect(removeClass_, &QPushButton::clicked, this, &CSoilTypeListDlg::RemoveClass);

  const auto group = [this](const char* title, QTableWidget* grid, std::initializer_list<QPushButton*> buttons) {
    auto* box = new QGroupBox(title, this);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons) row->addWidget(b);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(grid, 1);
    layout->addLayout(row);
    return box;
  };
  auto* top = new QHBoxLayout;
  top->addWidget(group("地層分類（色調用）", types_, {addType, insertType_, removeType_}), 1);
  top->addWidget(group("色調設定", classes_, {addClass_, insertClass_, removeClass_}), 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(OkCancel(this));
  resize(620, 480);
  FillTypes();
  // Needed once by hand, since the fill itself runs with the type grid's handler switched off.
  UpdateButtons();
}

// The pointer leads into work_.types and is valid only until a type is added, inserted or removed.
// It is null when no row is current or the row has no entry in the list.
CSoilType* CSoilTypeListDlg::SelectedType() {
  const int row = types_->currentRow();
  if (row < 0 || row >= static_cast<int>(work_.types.size())) return nullptr;
  return &work_.types[static_cast<std::size_t>(row)];
}

void CSoilTypeListDlg::FillTypes() {
  filling_ = true;
  types_->setRowCount(static_cast<int>(work_.types.size()));
  for (int i = 0; i < types_->rowCount(); ++i) {
    types_->setItem(i, 0, new QTableWidgetItem(Q(work_.types[static_cast<std::size_t>(i)].name)));
  }
  // The flag is no counter: FillClasses sets and clears it itself, so it can only be called once
  // the types are in place.
  filling_ = false;
  FillClasses();
}

void CSoilTypeListDlg::FillClasses() {
  filling_ = true;
  const CSoilType* type = SelectedType();
  const int n = type ? static_cast<int>(type->colorClasses.size()) : 0;
  // Read before the row count changes, because removing rows can move the current cell. The index
  // is restored only if the type shown now has that many classes.
  const int selected = classes_->currentRow();
  classes_->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    const CSoilNColor& c = type->colorClasses[static_cast<std::size_t>(i)];
    classes_->setItem(i, 0, new QTableWidgetItem(ff::IsMissing(c.nValue) ? QString() : QString::number(c.nValue)));
    auto* colour = new QTableWidgetItem;
    // Without the editable flag the cell takes no typing and the Delete key leaves it alone; its
    // colour is changed by a click.
    colour->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    colour->setBackground(FromColorRef(c.color));
    classes_->setItem(i, 1, colour);
  }
  if (selected >= 0 && selected < n) classes_->setCurrentCell(selected, 0);
  shownType_ = types_->currentRow();
  filling_ = false;
}

void CSoilTypeListDlg::UpdateButtons() {
  const bool type = SelectedType() != nullptr;
  insertType_->setEnabled(type);
  removeType_->setEnabled(type);
  addClass_->setEnabled(type);
  // Inserting or removing a class needs a current class as well as a type, while adding one needs
  // only the type.
  const bool cls = type && classes_->currentRow() >= 0 && classes_->currentRow() < classes_->rowCount();
  insertClass_->setEnabled(cls);
  removeClass_->setEnabled(cls);
}

void CSoilTypeListDlg::AddType() {
  work_.types.emplace_back();
  FillTypes();
  // Making the new last row current fires the handler that shows its still empty class list.
  types_->setCurrentCell(types_->rowCount() - 1, 0);
  UpdateButtons();
}

void CSoilTypeListDlg::InsertType() {
  const int row = types_->currentRow();
  if (row < 0 || row > static_cast<int>(work_.types.size())) return;
  work_.types.insert(work_.types.begin() + row, CSoilType{});
  // The current index now belongs to the new type: with A, B, C and row 1 current the list becomes
  // A, new, B, C. FillTypes already shows the new type's classes, which matters because
  // setCurrentCell on the same cell fires no change.
  FillTypes();
  types_->setCurrentCell(row, 0);
  UpdateButtons();
}

void CSoilTypeListDlg::RemoveType() {
  const int row = types_->currentRow();
  if (row < 0 || row >= static_cast<int>(work_.types.size())) return;
  work_.types.erase(work_.types.begin() + row);
  // The grid gives up its last row and the names move up, so removing B from A, B, C leaves C at
  // row 1. FillClasses, called at the end of the fill, then shows the classes of whichever type is
  // current.
  FillTypes();
  UpdateButtons();
}

void CSoilTypeListDlg::AddClass() {
  CSoilType* type = SelectedType();
  if (!type) return;
  // This may move the classes in memory but not the type itself, so the type pointer stays valid.
  type->colorClasses.emplace_back();
  FillClasses();
  classes_->setCurrentCell(classes_->rowCount() - 1, 0);
  UpdateButtons();
}

void CSoilTypeListDlg::InsertClass() {
  CSoilType* type = SelectedType();
  const int row = classes_->currentRow();
  if (!type || row < 0) return;
  // A row beyond the end of the list is treated as an append, which keeps the insert position
  // valid.
  if (row >= static_cast<int>(type->colorClasses.size())) {
    type->colorClasses.emplace_back();
  } else {
    type->colorClasses.insert(type->colorClasses.begin() + row, CSoilNColor{});
  }
  FillClasses();
  classes_->setCurrentCell(row, 0);
  UpdateButtons();
}

void CSoilTypeListDlg::RemoveClass() {
  CSoilType* type = SelectedType();
  const int row = classes_->currentRow();
  if (!type || row < 0 || row >= static_cast<int>(type->colorClasses.size())) return;
  type->colorClasses.erase(type->colorClasses.begin() + row);
  // The same index is selected again if it still exists: removing row 1 of three classes selects
  // the former row 2.
  FillClasses();
  UpdateButtons();
}

void CSoilTypeListDlg::SetClassColor(int row, std::uint32_t color) {
  CSoilType* type = SelectedType();
  if (!type || row < 0 || row >= static_cast<int>(type->colorClasses.size())) return;
  type->colorClasses[static_cast<std::size_t>(row)].color = color;
  // The colour is set in the working copy only, so the grid has to be refilled to show it.
  FillClasses();
}

void CSoilTypeListDlg::accept() {
  // No grid is read here, since the handlers have already carried the edits into work_.
  if (!work_.AllComplete()) {
    ff::win::ShowMessage("未入力の行があります。");
    return;
  }
  for (std::size_t i = 0; i < work_.types.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // The name dialog refers to types by name, so each name has to be unique. As there, the
      // later of two equal rows is reported and made current.
      if (work_.types[j].name != work_.types[i].name) continue;
      ff::win::ShowMessage((RowText(static_cast<int>(i)) + "の地層分類「" + Q(work_.types[i].name) + "」は" +
                            RowText(static_cast<int>(j)) + "と重複しています。").toStdString());
      types_->setCurrentCell(static_cast<int>(i), 0);
      return;
    }
  }
  // Unchanged tables end as rejected, without a write.
  if (work_.Equals(soils_.types)) {
    reject();
    return;
  }
  // Memory first, then the file: if the write fails, the new colours still apply and the dialog
  // ends as accepted.
  soils_.types.Assign(work_);
  if (!soils_.types.WriteSystemFile()) {
    ff::win::ShowMessage("凡例の色調をファイルに保存できませんでした。\n変更はプログラムの終了まで有効です。");
  }
  QDialog::accept();
}

void CSoilTypeListDlg::keyPressEvent(QKeyEvent* event) {
  // At most one of the two grids has the focus, so Delete clears cells in that one only; other
  // keys go on to the dialog.
  if (ClearSelectedCells(event, types_) || ClearSelectedCells(event, classes_)) return;
  QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------------
// 地層分類（色調用）の選択

CSoilTypeSelectDlg::CSoilTypeSelectDlg(const CSoilTypeAry& types, const QString& current, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("地層分類（色調用）の選択");
  grid_ = new QTableWidget(static_cast<int>(types.types.size()), 1, this);
  grid_->setHorizontalHeaderLabels({"地層分類（色調用）"});
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The first row is preselected when the current name is empty or not in the table.
  int currentRow = 0;
  for (int i = 0; i < grid_->rowCount(); ++i) {
    const QString name = Q(types.types[static_cast<std::size_t>(i)].name);
    grid_->setItem(i, 0, new QTableWidgetItem(name));
    if (name == current && !current.isEmpty()) currentRow = i;
  }
  // An empty table gets no current row, and accept() then does nothing.
  if (grid_->rowCount() > 0) grid_->setCurrentCell(currentRow, 0);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    grid_->setCurrentCell(row, 0);
    accept();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addWidget(OkCancel(this));
  resize(300, 420);
}

void CSoilTypeSelectDlg::accept() {
  const int row = grid_->currentRow();
  // Without a selected row OK leaves the dialog open. chosen_ is set only past this point, so
  // cancelling does not change it.
  if (row < 0 || !grid_->item(row, 0)) return;
  chosen_ = grid_->item(row, 0)->text();
  QDialog::accept();
}
