/*
 * Binds the widgets to the current section of a shared section list and writes each edit straight
 * into that list. An edit made here changes the section, records the whole list in the undo
 * history, redraws the grid and then emits sectionChanged so that the views follow. Undo and redo
 * copy a recorded list over the shared one instead. OK checks the name and the boring count,
 * writes the fields and compares the list with the copy taken at opening; Cancel puts that copy
 * back. Both report the outcome through finishedEditing.
 */
#include "CrossDlg.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DialogParts.h"
#include "boring/BoringFile.h"
#include "boring/BoringGroup.h"
#include "ff/win/MessageBox.h"
#include "ui/Colors.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

CCrossDlg::CCrossDlg(dvboring::CCrossAry& crosses, dvboring::CCrossAry restore, const CBoringFile& borings,
                     QWidget* parent)
    : QDialog(parent), crosses_(crosses), restore_(std::move(restore)), borings_(borings) {
  setWindowTitle("断面情報");
  setModal(false);
  // The history begins with the list as it stands now, so a section added just before the dialog
  // opened cannot be undone away here. Only Cancel removes it, through restore_.
  history_.Reset(crosses_);
  name_ = new QLineEdit(this);
  // editingFinished comes on Return or when the field loses the focus, so a typed name becomes one
  // undo step and not one per key.
  connect(name_, &QLineEdit::editingFinished, this, [this] {
    ApplyFields();
  });
  colourCell_ = new QPushButton(this);
  colourCell_->setFixedSize(60, 22);
  connect(colourCell_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(FromColorRef(color_), this, "線の色");
    if (!chosen.isValid()) return;
    SetColor(ToColorRef(chosen));
    ApplyFields();
  });
  grid_ = new QTableWidget(0, 3, this);
  grid_->setHorizontalHeaderLabels({"No.", "ボーリング名", "グループ"});
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setWordWrap(false);
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  auto* clear = new QPushButton("全クリア", this);
  connect(clear, &QPushButton::clicked, this, &CCrossDlg::ClearBorings);
  undo_ = new QPushButton("元に戻す", this);
  redo_ = new QPushButton("やり直し", this);
  undo_->setToolTip("元に戻す (Ctrl+Z)");
  redo_->setToolTip("やり直し (Ctrl+Y)");
  connect(undo_, &QPushButton::clicked, this, &CCrossDlg::Undo);
  connect(redo_, &QPushButton::clicked, this, &CCrossDlg::Redo);
  AddUndoShortcuts(this, [this] { Undo(); }, [this] { Redo(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CCrossDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CCrossDlg::reject);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel("名称", this), 0, 0);
  form->addWidget(name_, 0, 1);
  form->addWidget(new QLabel("線の色", this), 1, 0);
  form->addWidget(colourCell_, 1, 1, Qt::AlignLeft);
  auto* tools = new QHBoxLayout;
  tools->addWidget(clear);
  tools->addStretch();
  tools->addWidget(undo_);
  tools->addWidget(redo_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel("左クリック：　選択したボーリングを追加します", this));
  layout->addWidget(new QLabel("右クリック：　最後のボーリングを削除します", this));
  layout->addLayout(tools);
  layout->addWidget(grid_, 1);
  layout->addWidget(buttons);
  resize(480, 460);

  // Filling the field from code does not emit editingFinished, so opening the dialog records no
  // step.
  if (const dvboring::CCross* cross = crosses_.Current()) {
    name_->setText(Q(cross->name));
    SetColor(cross->color);
  }
  Refresh();
}

void CCrossDlg::SetColor(std::uint32_t color) {
  color_ = color;
  SetColourCell(colourCell_, color_);
}

void CCrossDlg::Refresh() {
  const dvboring::CCross* cross = crosses_.Current();
  const int n = cross ? cross->BoringCount() : 0;
  grid_->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // A boring whose group is not found still gets its row, with the group cell left empty. The
    // table owns the items and deletes the old ones when new ones take their cells.
    const CBoringGroup* group = borings_.GetGroup(cross->groupIndexes[k]);
    grid_->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    grid_->setItem(i, 1, new QTableWidgetItem(Q(cross->boringNames[k])));
    grid_->setItem(i, 2, new QTableWidgetItem(group ? Q(group->name) : QString()));
  }
  if (n > 0) grid_->scrollToBottom();
  undo_->setEnabled(history_.CanUndo());
  redo_->setEnabled(history_.CanRedo());
}

void CCrossDlg::ApplyFields() {
  dvboring::CCross* cross = crosses_.Current();
  if (!cross) return;
  const std::string name = dvboring::TrimSectionName(name_->text().toStdString());
  // Losing the focus without a change ends here. The history would skip an equal state by itself,
  // but sectionChanged would still make the views redraw. The comparison uses the trimmed name, so
  // added spaces at the ends are no change.
  if (cross->name == name && cross->color == color_) return;
  cross->name = name;
  cross->color = color_;
  SectionEdited();
  emit sectionChanged();
}

void CCrossDlg::SectionEdited() {
  // Record comes before Refresh because Refresh enables the undo and redo buttons from the
  // history's new position.
  history_.Record(crosses_);
  Refresh();
}

void CCrossDlg::ClearBorings() {
  dvboring::CCross* cross = crosses_.Current();
  if (!cross || cross->BoringCount() == 0) return;
  // The question is asked about a copy, so a refusal leaves the shared section untouched. The
  // three arrays run in parallel, one entry per boring, and have to be emptied together: Refresh
  // reads them with the same index.
  dvboring::CCross after = *cross;
  after.groupIndexes.clear();
  after.boringIndexes.clear();
  after.boringNames.clear();
  if (!dvboring::ConfirmBoringRemoval(*cross, after, borings_, crosses_.borders)) return;
  cross->groupIndexes.clear();
  cross->boringIndexes.clear();
  cross->boringNames.clear();
  SectionEdited();
  emit sectionChanged();
}

void CCrossDlg::Undo() {
  if (history_.CanUndo()) Restore(history_.Undo());
}

void CCrossDlg::Redo() {
  if (history_.CanRedo()) Restore(history_.Redo());
}

void CCrossDlg::Restore(const dvboring::CCrossAry& state) {
  // Each recorded list carries its own current index. Keeping today's index makes the dialog go on
  // editing the same section after the whole list is replaced.
  const int current = crosses_.current;
  crosses_ = state;
  crosses_.current = current;
  // The name field and the colour must follow the restored section. Otherwise the next ApplyFields
  // would write the old values over it and record that as a new edit.
  if (const dvboring::CCross* cross = crosses_.Current()) {
    name_->setText(Q(cross->name));
    SetColor(cross->color);
  }
  Refresh();
  emit sectionChanged();
}

void CCrossDlg::accept() {
  // A name is kept without spaces at its ends; spaces alone are no name.
  const std::string name = dvboring::TrimSectionName(name_->text().toStdString());
  if (name.empty()) {
    ff::win::ShowMessage("名称を入力してください。");
    name_->setFocus();
    return;
  }
  name_->setText(QString::fromStdString(name));
  // Section names are file names on export: a name used twice, also in another case or width, would be written
  // under another name (and read as the same one on a file system that ignores case).
  for (int i = 0; i < static_cast<int>(crosses_.crosses.size()); ++i) {
    if (i != crosses_.current && dvboring::SameSectionName(crosses_.crosses[static_cast<std::size_t>(i)].name, name)) {
      ff::win::ShowMessage("既に同じ名称があります。名称を変更してください。");
      name_->setFocus();
      return;
    }
  }
  if (const dvboring::CCross* cross = crosses_.Current(); cross && cross->BoringCount() < 2) {
    if (ff::win::ShowMessage("断面のボーリングが2本未満です。断面図を描くには2本以上必要です。\nこのまま確定しますか？",
                             ff::win::MessageKind::Question,
                             ff::win::MessageButtons::YesNo) != ff::win::MessageAnswer::Yes) {
      return;
    }
  }
  ApplyFields();
  // Compared only after ApplyFields, so that a name or colour still waiting in the fields counts
  // as a change.
  const bool changed = !crosses_.Equals(restore_);
  if (!changed) crosses_ = restore_;
  QDialog::accept();
  emit finishedEditing(changed);
}

void CCrossDlg::reject() {
  const int current = crosses_.current;
  crosses_ = restore_;
  // The restored list can be shorter than the edited one, when a new section was cancelled, so the
  // old index may name no section in it. It is therefore handed to SetCurrent and not assigned as
  // in Restore.
  crosses_.SetCurrent(current);
  QDialog::reject();
  emit finishedEditing(false);
}
