/*
 * Edits the boundary lines of one geological section on a graph, with a second, non-modal window
 * for the current border's name, colours and points. Both windows work directly on the same
 * CCrossAry reference, so a change shows at once and there is no separate apply step for points. A
 * change to the lines is made in crosses_ first and then goes through CBorderInputDlg::Edited,
 * which records an undo state, refreshes the widgets and emits sectionsEdited. The information
 * window reports its changes by signals and leaves the history to its owner. Cancelling puts back
 * a copy: of the current section's lines in the information window, of the whole collection in the
 * section dialog.
 */
#include "BorderDlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "DialogParts.h"
#include "DraftRuleDlg.h"
#include "SectionGraphView.h"
#include "SectionPicture.h"
#include "boring/Plausible.h"
#include "ff/Text.h"
#include "SectionPrintDlg.h"
#include "SoilDlgs.h"
#include "boring/BoringFile.h"
#include "ff/Missing.h"
#include "ff/win/MessageBox.h"
#include "gis/SectionDxf.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"
#include "ui/Colors.h"
#include "ui/NumberEdit.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Three decimals, so 12.3456 reads 12.346. A missing value gives empty text, which
// ApplyViewSettings reads back as missing, that is automatic.
QString Metres(double v) { return ff::IsMissing(v) ? QString() : QString::number(v, 'f', 3); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// 境界線入力

CBorderInputDlg::CBorderInputDlg(dvboring::CCrossAry& crosses, const CBoringFile& borings, CSoilSetting& soils,
                                 QWidget* parent)
    : QDialog(parent), crosses_(crosses), copy_(crosses), borings_(borings), soils_(soils) {
  setWindowTitle("境界線入力");
  setSizeGripEnabled(true);
  // The state at opening is the base of the undo history, so Undo cannot go back past it.
  history_.Reset(crosses_);

  view_ = new CSectionGraphView(this);
  connect(view_, &CSectionGraphView::menuRequested, this, &CBorderInputDlg::RequestContextMenu);
  connect(view_, &CSectionGraphView::pressed, this, &CBorderInputDlg::MousePressed);
  connect(view_, &CSectionGraphView::dragged, this, &CBorderInputDlg::MouseDragged);
  connect(view_, &CSectionGraphView::released, this, &CBorderInputDlg::MouseReleased);

  sectionName_ = new QLabel(this);
  coordinates_ = new QLabel(" 距離: ---.---m   標高: ---.---m", this);
  coordinates_->setMinimumWidth(300);
  connect(view_, &CSectionGraphView::cursorMoved, this, [this](double d, double e, bool outside) {
    coordinates_->setText(outside ? QString(" 距離: ---.---m   標高: ---.---m")
                                  : QString::asprintf(" 距離: %0.3fm   標高: %0.3fm", d, e));
  });
  note_ = new QLabel("※グラフ枠外の柱状図は標高の無いデータです", this);
  note_->setStyleSheet("color: #c00000;");

  borderList_ = new QTableWidget(0, 2, this);
  borderList_->setHorizontalHeaderLabels({"名称", "色"});
  borderList_->verticalHeader()->hide();
  borderList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  borderList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  borderList_->setSelectionMode(QAbstractItemView::SingleSelection);
  borderList_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  borderList_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  borderList_->setColumnWidth(1, 40);
  borderList_->setMinimumWidth(200);
  // RefreshBorderList moves the current cell itself; filling_ keeps that from being taken for a
  // choice by the user. The row is negative when the table loses its current cell.
  connect(borderList_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_ && row >= 0) SelectBorder(row);
  });
  connect(borderList_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    SelectBorder(row);
    EditBorder();
  });

  auto* add = new QPushButton("追加", this);
  edit_ = new QPushButton("変更", this);
  delete_ = new QPushButton("削除", this);
  connect(add, &QPushButton::clicked, this, &CBorderInputDlg::AddBorder);
  connect(edit_, &QPushButton::clicked, this, &CBorderInputDlg::EditBorder);
  connect(delete_, &QPushButton::clicked, this, &CBorderInputDlg::DeleteBorder);
  auto* fit = new QPushButton("全体表示", this);
  connect(fit, &QPushButton::clicked, this, &CBorderInputDlg::FitView);
  undo_ = new QPushButton("元に戻す", this);
  redo_ = new QPushButton("やり直し", this);
  undo_->setToolTip("元に戻す (Ctrl+Z)");
  redo_->setToolTip("やり直し (Ctrl+Y)");
  connect(undo_, &QPushButton::clicked, this, &CBorderInputDlg::Undo);
  connect(redo_, &QPushButton::clicked, this, &CBorderInputDlg::Redo);
  AddUndoShortcuts(this, [this] { Undo(); }, [this] { Redo(); });
  auto* picture = new QPushButton("画像保存...", this);
  connect(picture, &QPushButton::clicked, this, &CBorderInputDlg::SavePictureAs);
  auto* print = new QPushButton("印刷...", this);
  connect(print, &QPushButton::clicked, this, &CBorderInputDlg::PrintSection);
  rangeTop_ = new QLineEdit(this);
  rangeBottom_ = new QLineEdit(this);
  for (QLineEdit* edit : {rangeTop_, rangeBottom_}) {
    edit->setPlaceholderText("自動");
    edit->setAlignment(Qt::AlignRight);
    connect(edit, &QLineEdit::editingFinished, this, &CBorderInputDlg::ApplyViewSettings);
  }
  exaggeration_ = new QComboBox(this);
  // The item data is what the section stores: 0.0 stands for the automatic ratio, and
  // ShowSectionView finds the entry again by this value.
  exaggeration_->addItem("自動", 0.0);
  for (const double v : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) exaggeration_->addItem(QString("%1 倍").arg(v), v);
  // Connected after the items are in, because a combo box emits currentIndexChanged when its first
  // item is added. ApplyViewSettings would then run before waterReading_, which it reads, exists.
  connect(exaggeration_, &QComboBox::currentIndexChanged, this, &CBorderInputDlg::ApplyViewSettings);
  waterReading_ = new QComboBox(this);
  for (const char* text : {"平均", "最初の測定", "最後の測定", "最も浅い", "最も深い"}) {
    // The data is the item count before the insertion, so the entries carry 0 to 4 in order.
    // ApplyViewSettings casts that number to WaterReading, so the order of these texts must follow
    // the enumerators.
    waterReading_->addItem(text, waterReading_->count());
  }
  waterReading_->setToolTip("地下水位の線が通る、各ボーリングの孔内水位の測定値");
  connect(waterReading_, &QComboBox::currentIndexChanged, this, &CBorderInputDlg::ApplyViewSettings);
  groundNote_ = new QLabel(this);
  auto* viewBox = new QGroupBox("表示", this);
  auto* viewLayout = new QGridLayout(viewBox);
  viewLayout->addWidget(new QLabel("上端標高(m)", this), 0, 0);
  viewLayout->addWidget(rangeTop_, 0, 1);
  viewLayout->addWidget(new QLabel("下端標高(m)", this), 1, 0);
  viewLayout->addWidget(rangeBottom_, 1, 1);
  viewLayout->addWidget(new QLabel("鉛直倍率", this), 2, 0);
  viewLayout->addWidget(exaggeration_, 2, 1);
  ground_ = new QCheckBox("地表面", this);
  water_ = new QCheckBox("地下水位", this);
  // One handler copies both boxes to the graph, so it does not matter which of them was toggled.
  // These switches live in the graph alone: they are not stored with the section and leave no undo
  // step.
  for (QCheckBox* box : {ground_, water_}) {
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this] {
      view_->graph().showGround = ground_->isChecked();
      view_->graph().showWater = water_->isChecked();
      view_->Redraw();
    });
  }
  nearby_ = new QDoubleSpinBox(this);
  nearby_->setRange(0, 1000);
  nearby_->setDecimals(0);
  nearby_->setSuffix(" m 以内");
  // Qt shows this text in place of the minimum value, so a distance of 0 reads as "not shown". The
  // initial 50 is set before the signal is connected, so it does not start BuildBorings while the
  // dialog is half built.
  nearby_->setSpecialValueText("表示しない");
  nearby_->setValue(50);
  connect(nearby_, &QDoubleSpinBox::valueChanged, this, [this] {
    BuildBorings();
    RefreshAll();
  });
  viewLayout->addWidget(new QLabel("近くのボーリング", this), 5, 0);
  viewLayout->addWidget(nearby_, 5, 1);
  auto* lineRow = new QHBoxLayout;
  lineRow->addWidget(ground_);
  lineRow->addWidget(water_);
  viewLayout->addLayout(lineRow, 4, 0, 1, 2);
  viewLayout->addWidget(new QLabel("水位", this), 6, 0);
  viewLayout->addWidget(waterReading_, 6, 1);
  viewLayout->addWidget(groundNote_, 7, 0, 1, 2);
  auto* zoomHint = new QLabel("ホイール：拡大縮小（Ctrl：距離のみ、Shift：標高のみ）", this);
  zoomHint->setWordWrap(true);
  viewLayout->addWidget(zoomHint, 3, 0, 1, 2);
  menu_ = new QMenu(this);
  menu_->addAction("全体表示", this, &CBorderInputDlg::FitView);
  menu_->addSeparator();
  menu_->addAction("画像として保存...", this, &CBorderInputDlg::SavePictureAs);
  menu_->addSeparator();
  // Both colour dialogs work on soils_ itself, and the columns hold layers prepared from it, so
  // they are rebuilt after an accepted change.
  menu_->addAction("凡例の色調...", this, [this] {
    CSoilTypeListDlg dialog(soils_, this);
    if (dialog.exec() == QDialog::Accepted) SoilsChanged();
  });
  menu_->addAction("地層の色調対応表...", this, [this] {
    CSoilNameListDlg dialog(soils_, this);
    if (dialog.exec() == QDialog::Accepted) SoilsChanged();
  });
  auto* menuButton = new QPushButton("メニュー", this);
  connect(menuButton, &QPushButton::clicked, this,
          [this, menuButton] { ShowContextMenu(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });

  auto* group = new QGroupBox("境界線", this);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(borderList_);
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(add);
  listButtons->addWidget(edit_);
  listButtons->addWidget(delete_);
  groupLayout->addLayout(listButtons);

  auto* side = new QVBoxLayout;
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel("断面：", this));
  nameRow->addWidget(sectionName_, 1);
  side->addLayout(nameRow);
  side->addWidget(group, 1);
  side->addWidget(viewBox);
  side->addWidget(fit);
  auto* undoRow = new QHBoxLayout;
  undoRow->addWidget(undo_);
  undoRow->addWidget(redo_);
  side->addLayout(undoRow);
  side->addWidget(picture);
  side->addWidget(print);
  side->addWidget(menuButton);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CBorderInputDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CBorderInputDlg::reject);

  auto* bottom = new QGridLayout;
  bottom->addWidget(new QLabel("マウス座標", this), 0, 0);
  bottom->addWidget(coordinates_, 0, 1);
  bottom->addWidget(new QLabel("[Shift]キーを押すと、ボーリング境界線の中央にスナップします", this), 1, 0, 1, 2);
  bottom->addWidget(note_, 2, 0, 1, 2);
  bottom->setColumnStretch(1, 1);
  auto* bottomRow = new QHBoxLayout;
  bottomRow->addLayout(bottom, 1);
  bottomRow->addWidget(buttons, 0, Qt::AlignBottom);

  auto* top = new QHBoxLayout;
  top->addLayout(side);
  top->addWidget(view_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottomRow);
  resize(1100, 700);

  // These two come last because they touch nearly every widget made above. BuildBorings goes
  // first: it fills columns_ and hands the graph its pointers, which RefreshAll then relies on for
  // the crossings and the note.
  BuildBorings();
  RefreshAll();
}

CBorderInputDlg::~CBorderInputDlg() = default;

// Reads the columns of the current section and of the borings near it, then connects the graph to
// them. It runs at opening and again when the nearby distance changes, so the messages about
// unreadable or missing borings can appear each time. Without a current section the columns stay
// empty.
void CBorderInputDlg::BuildBorings() {
  columns_.Clear();
  if (const dvboring::CCross* cross = crosses_.Current()) {
    columns_.ForSection(*cross, borings_);
    columns_.AddNearby(*cross, borings_, nearby_ ? nearby_->value() : 50.0);
  }
  if (!columns_.unreadable.empty()) {
    // A boring whose file cannot be read in full gets no column rather than part of one.
    std::string files;
    for (const auto& f : columns_.unreadable) files += "\n" + f;
    ff::win::ShowMessage("次のボーリングデータファイルは最後まで読み込めないため、断面に表示しません。" + files);
  }
  if (!columns_.missing.empty()) {
    // Entries kept while their boring data folder is missing: said, not drawn.
    std::string names;
    for (const auto& n : columns_.missing) names += (names.empty() ? "" : "、") + n;
    ff::win::ShowMessage("次のボーリングはボーリングデータが見つからないため、断面に表示しません。\n" + names);
  }
  for (CBoring* b : columns_.items) b->BuildDrawSoils(soils_);
  for (CBoring* b : columns_.nearby) b->BuildDrawSoils(soils_);
  CSectionGraph& g = view_->graph();
  // The graph gets pointers, not copies, so edits to the borders and soils show at the next
  // redraw. The pointer to the section is taken again in RefreshAll, since an undo replaces the
  // whole collection.
  g.SetBorings(&columns_);
  g.borders = &crosses_.borders;
  g.soils = &soils_;
  g.cross = crosses_.Current();
  // Fitted here in any case, because ShowSectionView returns without fitting when the graph
  // already holds the section's range and ratio, while the new columns may have changed the
  // extent.
  g.Fit();
  ShowSectionView();
  ReadGround();
}

void CBorderInputDlg::SetGroundSource(GroundSource source) {
  groundSource_ = std::move(source);
  // Forgetting the axis makes ReadGround ask the new source; otherwise it would return early, as
  // the section itself has not changed.
  groundAxis_.reset();
  ReadGround();
  view_->Redraw();
}

// Fills the graph's ground profile from the ground source. Without a source, or when the source
// returns nothing, the profile stays empty and the label says that the line joins the boring tops
// instead.
void CBorderInputDlg::ReadGround() {
  CSectionGraph& g = view_->graph();
  // The elevation files are read again only when the section's axis changed (not for another nearby distance).
  const auto sameAxis = [&] {
    if (!groundAxis_ || groundAxis_->size() != columns_.axis.size()) return false;
    for (std::size_t i = 0; i < columns_.axis.size(); ++i) {
      const auto &a = (*groundAxis_)[i], &b = columns_.axis[i];
      if (a.east != b.east || a.north != b.north || a.distance != b.distance) return false;
    }
    return true;
  };
  if (sameAxis()) return;
  // Remembered even if no profile comes out of it, so that an empty result is not asked for again
  // each time the nearby distance changes.
  groundAxis_ = columns_.axis;
  g.groundProfile.clear();
  if (groundSource_ && crosses_.Current()) {
    for (const auto& [d, e] : groundSource_(columns_)) g.groundProfile.push_back({d, e});
  }
  groundNote_->setText(g.groundProfile.empty() ? "地表面：孔口標高を結ぶ線" : "地表面：標高データから");
}

// Marks where other sections cross the current one and at what elevation their boundary lines pass
// there. Example: the current section is 2, and a crossing joins section 0 at 35 m with section 2
// at 80 m. The mark stands at 80 m, and the elevations are read from section 0's lines at 35 m.
void CBorderInputDlg::RefreshCrossings() {
  CSectionGraph& g = view_->graph();
  g.crossings.clear();
  const int current = crosses_.current;
  if (!crosses_.Current()) return;
  std::vector<dvboring::SectionPlan> plans = dvboring::PlansOf(crosses_, borings_);
  // The current section's plan is replaced by one made from the columns on screen, so the marks
  // fall on the same distance axis as the drawing. The index is valid because Current() was
  // checked above.
  plans[static_cast<std::size_t>(current)] = dvboring::SectionPlan::Of(columns_);
  for (const dvboring::SectionCrossing& c : dvboring::FindCrossings(plans)) {
    if (c.sectionA != current && c.sectionB != current) continue;
    const bool isA = c.sectionA == current;
    const dvboring::CCross& other = crosses_.crosses[static_cast<std::size_t>(isA ? c.sectionB : c.sectionA)];
    CSectionGraph::CrossingMark mark;
    mark.distance = isA ? c.distanceA : c.distanceB;
    mark.otherName = Q(other.name);
    for (const dvboring::CBorder& border : crosses_.borders.borders) {
      const int i = other.lines.IndexOf(border.id);
      // A border with no line in the other section, or with no elevation at the crossing, gives no
      // mark; the crossing itself is still shown with the section's name.
      if (i < 0) continue;
      const double e = dvboring::LineElevationAt(other.lines.lines[static_cast<std::size_t>(i)],
                                                 isA ? c.distanceB : c.distanceA);
      if (!ff::IsMissing(e)) mark.marks.push_back({e, FromColorRef(border.color)});
    }
    g.crossings.push_back(std::move(mark));
  }
}

// Brings a distance to the middle of the graph without changing the zoom or the vertical position.
// The elevation passed to ToScreen only completes the point, as just its x is used: with the
// centre at 400 and the distance at 550, the graph pans by -150.
void CBorderInputDlg::ShowDistance(double d) {
  CSectionGraph& g = view_->graph();
  const QPointF at = g.ToScreen(d, g.Extent().eMin);
  g.Pan(QPointF(g.area().center().x() - at.x(), 0));
  view_->Redraw();
}

void CBorderInputDlg::AskDraft() {
  if (!crosses_.Current() || !crosses_.borders.Current()) return;
  CDraftRuleDlg dialog(soils_, this);
  if (dialog.exec() == QDialog::Accepted) ProposeDraft(dialog.Rule());
}

// Computes a line for the current border from the borings and a rule, and shows it as a draft. The
// section's lines stay untouched until ApplyDraft, so a proposal leaves no undo step. Fewer than
// two points make no line: the reason is told and an earlier draft is dropped.
void CBorderInputDlg::ProposeDraft(const dvboring::DraftRule& rule) {
  if (!crosses_.Current() || CurrentBorderId() < 0) return;
  std::vector<std::string> nothing;
  auto points = dvboring::DraftLine(crosses_, crosses_.current, CurrentBorderId(), columns_,
                                    dvboring::PlansOf(crosses_, borings_), rule,
                                    [this](const tagSOIL& layer) { return ClassifySoil(soils_, layer.soilName, layer.soilSymbol).type; },
                                    &nothing);
  std::string names;
  for (const std::string& n : nothing) names += "\n ・" + n;
  if (points.empty()) {
    ff::win::ShowMessage("この断面のボーリングには、規則に当てはまる深度がありません。");
    SetDraft({});
    return;
  }
  if (points.size() < 2) {
    // One point is no line.
    ff::win::ShowMessage("規則に当てはまる深度は 1 点だけのため、線を作れません。\n\n当てはまらないボーリング：" + names);
    SetDraft({});
    return;
  }
  // Set before SetDraft, which looks up the draft's colour by this id.
  draftBorderId_ = CurrentBorderId();
  SetDraft(std::move(points));
  if (!nothing.empty()) {
    ff::win::ShowMessage("次のボーリングには規則に当てはまる深度がないため、点を置いていません。" + names);
  }
}

// Keeps the stored draft, its picture in the graph and the draft buttons of the information window
// in step; an empty list removes the draft from all three. If the border no longer exists, black
// is used.
void CBorderInputDlg::SetDraft(std::vector<dvboring::CBorderPos> points) {
  draft_ = std::move(points);
  CSectionGraph& g = view_->graph();
  g.draft.clear();
  for (const auto& p : draft_) g.draft.push_back({p.distance, p.elevation});
  const dvboring::CBorder* border = crosses_.borders.FindById(draftBorderId_);
  g.draftColor = border ? FromColorRef(border->color) : QColor(Qt::black);
  if (info_) info_->SetDraftPending(!draft_.empty());
  view_->Redraw();
}

// Turns the draft into the border's line in this section. Existing points are replaced, not
// merged, so the user is asked first when there are some. Answering no leaves the draft pending,
// to be applied or discarded later.
void CBorderInputDlg::ApplyDraft() {
  dvboring::CCross* cross = crosses_.Current();
  if (draft_.empty() || !cross || !crosses_.borders.FindById(draftBorderId_)) return;
  const int existing = cross->lines.IndexOf(draftBorderId_);
  const std::size_t kept = existing < 0 ? 0 : cross->lines.lines[static_cast<std::size_t>(existing)].points.size();
  if (kept > 0 && ff::win::ShowMessage("今の線の " + std::to_string(kept) +
                                           " 点を、自動作成した線で置き換えます。よろしいですか？",
                                       ff::win::MessageKind::Question,
                                       ff::win::MessageButtons::YesNo) != ff::win::MessageAnswer::Yes) {
    return;
  }
  // The points are copied before SetDraft({}) empties draft_. Edited comes last, so the
  // replacement is one undo step.
  cross->lines.LineFor(draftBorderId_).points = draft_;
  SetDraft({});
  Edited();
}

void CBorderInputDlg::DiscardDraft() { SetDraft({}); }

// Prepares the columns' layers again after the soil settings changed. history_ and copy_ hold the
// sections only, so neither Undo nor this dialog's Cancel takes soil settings back.
void CBorderInputDlg::SoilsChanged() {
  for (CBoring* b : columns_.items) b->BuildDrawSoils(soils_);
  for (CBoring* b : columns_.nearby) b->BuildDrawSoils(soils_);
  view_->Redraw();
}

// Borders are selected by index, but lines and drafts refer to them by id, which this looks up. It
// gives -1 when the index points at no border; callers test for that or have checked Current()
// before.
int CBorderInputDlg::CurrentBorderId() const {
  const auto& b = crosses_.borders;
  if (b.current < 0 || b.current >= static_cast<int>(b.borders.size())) return -1;
  return b.borders[static_cast<std::size_t>(b.current)].id;
}

void CBorderInputDlg::RefreshBorderList() {
  // Changing the rows and the current cell emits currentCellChanged. Without the flag that would
  // call SelectBorder, then RefreshAll, and so this method again in the middle of its loop.
  filling_ = true;
  const auto& list = crosses_.borders.borders;
  borderList_->setRowCount(static_cast<int>(list.size()));
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const auto& b = list[static_cast<std::size_t>(i)];
    borderList_->setItem(i, 0, new QTableWidgetItem(Q(b.name)));
    auto* colour = new QTableWidgetItem;
    colour->setFlags(Qt::ItemIsEnabled);  // the colour stays visible in the selected row
    colour->setBackground(FromColorRef(b.color));
    borderList_->setItem(i, 1, colour);
  }
  const int current = crosses_.borders.current;
  if (current >= 0 && current < static_cast<int>(list.size())) {
    borderList_->setCurrentCell(current, 0);
  } else {
    borderList_->clearSelection();
  }
  edit_->setEnabled(!list.empty());
  delete_->setEnabled(!list.empty());
  filling_ = false;
}

// Brings the graph, the list, the information window and the buttons into line with crosses_. It
// neither changes the sections nor records a state, so it also serves for a mere change of
// selection. The section pointer is renewed first because the later steps draw on it.
void CBorderInputDlg::RefreshAll() {
  const dvboring::CCross* cross = crosses_.Current();
  view_->graph().cross = cross;
  sectionName_->setText(cross ? Q(cross->name) : QString());
  note_->setVisible(view_->graph().HasBoringOutsideFrame());
  RefreshCrossings();
  // A draft belongs to the border it was made for.
  if (!draft_.empty() && draftBorderId_ != CurrentBorderId()) SetDraft({});
  RefreshBorderList();
  if (info_) info_->Refresh();
  undo_->setEnabled(history_.CanUndo());
  redo_->setEnabled(history_.CanRedo());
  view_->Redraw();
}

// Ends an edit: callers change crosses_ first and then call this once, which makes one undo step.
// Recording comes before the refresh because the refresh sets the undo and redo buttons from the
// history, and the signal comes last, when everything agrees.
void CBorderInputDlg::Edited() {
  history_.Record(crosses_);
  RefreshAll();
  emit sectionsEdited();
}

namespace {
/// Id of the border current in a recorded state (the one being edited when it was recorded), or -1.
int CurrentIdOf(const dvboring::CCrossAry& state) {
  const auto& b = state.borders;
  return b.current >= 0 && b.current < static_cast<int>(b.borders.size())
             ? b.borders[static_cast<std::size_t>(b.current)].id
             : -1;
}
}  // namespace

void CBorderInputDlg::Undo() {
  if (!history_.CanUndo()) return;
  // The border the undone step edited becomes current again (when it still exists before that step).
  const int edited = CurrentIdOf(history_.Current());
  // The id was read before Undo() moves the history back. Example: state 1 was recorded after
  // editing border 3 and state 2 after editing border 5. Undoing state 2 brings back state 1 but
  // selects border 5, the one whose line visibly changes.
  Restore(history_.Undo(), edited);
}

void CBorderInputDlg::Redo() {
  if (!history_.CanRedo()) return;
  const dvboring::CCrossAry& state = history_.Redo();
  // Here the border comes from the state entered, since that state was recorded with the redone
  // edit's border current.
  Restore(state, CurrentIdOf(state));
}

void CBorderInputDlg::Restore(const dvboring::CCrossAry& state, int borderId) {
  // The choice of section is not part of an undo step, so the index survives the assignment that
  // replaces the whole collection. If the wanted border is not in the restored state, the state's
  // own selection stands. Nothing is recorded here, because the history has already moved.
  const int section = crosses_.current;
  crosses_ = state;
  crosses_.current = section;
  const auto& list = crosses_.borders.borders;
  const auto found = std::find_if(list.begin(), list.end(), [&](const dvboring::CBorder& b) { return b.id == borderId; });
  if (found != list.end()) crosses_.borders.SetCurrent(static_cast<int>(found - list.begin()));
  // The index refers to a point of the line as it was before the assignment, so a drag in progress
  // ends here.
  dragging_ = -1;
  ShowSectionView();
  RefreshAll();
  emit sectionsEdited();
}

// Selecting a border is no edit, so nothing is recorded. A drag ends because its index counts
// points of the border selected before.
void CBorderInputDlg::SelectBorder(int i) {
  if (i < 0 || i >= static_cast<int>(crosses_.borders.borders.size())) return;
  crosses_.borders.SetCurrent(i);
  dragging_ = -1;
  RefreshAll();
}

void CBorderInputDlg::AddBorder() {
  crosses_.borders.Add();
  // Recorded before the information window opens. If the window is opened by this call, its undo
  // position includes the new border, so cancelling it leaves the border in the list.
  Edited();
  OpenInfo();
}

void CBorderInputDlg::EditBorder() {
  if (!crosses_.borders.Current()) return;
  OpenInfo();
}

void CBorderInputDlg::OpenInfo() {
  // There is one information window at a time. A further call brings it up to date and to the
  // front, and keeps the state that its Cancel goes back to.
  if (!info_) {
    info_ = new CBorderInfoDlg(crosses_, this);
    info_->setAttribute(Qt::WA_DeleteOnClose);
    connect(info_, &CBorderInfoDlg::edited, this, &CBorderInputDlg::Edited);
    // A cancelled session of the information dialog leaves no undo step behind.
    connect(info_, &CBorderInfoDlg::cancelled, this, [this] {
      // The window has already put the section's old lines back. If the history cannot return to
      // the position noted at opening, the restored sections are recorded as a step of their own,
      // so the history still ends in what is shown.
      if (!history_.ReturnTo(infoOpenedAt_, crosses_)) history_.Record(crosses_);
      RefreshAll();
    });
    // Taken once for each new window, together with the copy of the lines that its constructor
    // makes; both describe the moment of opening.
    infoOpenedAt_ = history_.Position();
    connect(info_, &CBorderInfoDlg::modeChanged, this, &CBorderInputDlg::SetMode);
    connect(info_, &CBorderInfoDlg::draftRequested, this, &CBorderInputDlg::AskDraft);
    connect(info_, &CBorderInfoDlg::draftApplied, this, &CBorderInputDlg::ApplyDraft);
    connect(info_, &CBorderInfoDlg::draftDiscarded, this, &CBorderInputDlg::DiscardDraft);
    connect(info_, &CBorderInfoDlg::closed, this, [this] {
      // Sent from done(), before the window is deleted, so info_ does not outlive it. The draft
      // goes too, because its buttons are in that window, and with info_ null the mouse no longer
      // edits the graph.
      info_ = nullptr;
      SetDraft({});
      dragging_ = -1;
      view_->Redraw();
    });
    // The new window starts with its add button checked but emits no modeChanged for that, so the
    // mode is set here to match.
    SetMode(Mode::AddRemove);
  }
  info_->SetDistanceRange(view_->graph().SectionLength());
  info_->Refresh();
  info_->SetDraftPending(!draft_.empty());
  info_->show();
  info_->raise();
}

// Builds the question for deleting the current border. A border is shared by all sections, so
// deleting it also removes its lines elsewhere; those sections are listed by name, with a hint how
// to clear only this section's line.
QString CBorderInputDlg::DeleteQuestion() const {
  const dvboring::CBorder* border =
      const_cast<dvboring::CBorderMng&>(crosses_.borders).Current();
  if (!border) return {};
  const QString name = Q(border->name);
  QString text = name + " を削除します。よろしいですか？";
  std::vector<int> others;
  for (const int s : crosses_.SectionsWithLineFor(border->id)) {
    if (s != crosses_.current) others.push_back(s);
  }
  if (!others.empty()) {
    text += "\n\n注）以下の断面の" + name + "も削除されます。\n";
    for (const int s : others) text += " ・" + Q(crosses_.crosses[static_cast<std::size_t>(s)].name) + "\n";
    text += "\n当断面の" + name + "のみ削除する場合は[変更]のボタンをクリックして、[全クリア]で行ってください。";
  }
  return text;
}

void CBorderInputDlg::DeleteBorder() {
  if (!crosses_.borders.Current()) return;
  if (ff::win::ShowMessage(DeleteQuestion().toStdString(), ff::win::MessageKind::Question,
                           ff::win::MessageButtons::YesNo) != ff::win::MessageAnswer::Yes) {
    return;
  }
  // Closed before the border goes, so that the window neither puts old lines back nor stays open
  // on a border that no longer exists. This also clears info_ before Edited refreshes.
  if (info_) info_->CloseKeepingEdits();
  crosses_.RemoveCurrentBorder();
  Edited();
}

void CBorderInputDlg::FitView() { view_->FitView(); }

void CBorderInputDlg::ApplyViewSettings() {
  // An empty field is valid and means automatic: it returns true with a missing value. Text that
  // is no number, or not a finite one, returns false. Full-width digits are folded first, so １２
  // reads as 12.
  const auto read = [](QLineEdit* edit, double& value) {
    const QString text = FoldNumberText(edit->text()).trimmed();
    value = ff::kMissing;
    if (text.isEmpty()) return true;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
  };
  double top = ff::kMissing, bottom = ff::kMissing;
  CSectionGraph& g = view_->graph();
  if (!read(rangeTop_, top) || !read(rangeBottom_, bottom)) {
    ff::win::ShowMessage("標高の範囲には数値を入力してください（空欄は自動）。");
    // The fields go back to the range the graph uses, so rejected text does not stay on screen.
    rangeTop_->setText(ff::IsMissing(g.rangeTop()) ? QString() : Metres(g.rangeTop()));
    rangeBottom_->setText(ff::IsMissing(g.rangeBottom()) ? QString() : Metres(g.rangeBottom()));
    return;
  }
  // Checked only when both ends are given. Top 10 with bottom 10 is refused; top 10 with an empty
  // bottom is accepted, leaving that end automatic.
  if (!ff::IsMissing(top) && !ff::IsMissing(bottom) && top <= bottom) {
    ff::win::ShowMessage("上端標高は下端標高より高くしてください。");
    return;
  }
  dvboring::SectionView view{top, bottom, exaggeration_->currentData().toDouble(),
                             static_cast<dvboring::WaterReading>(waterReading_->currentData().toInt())};
  if (!view.IsPlausible()) {
    ff::win::ShowMessage("標高の範囲は -11000 ～ 9000 m で入力してください。");
    ShowSectionView();
    return;
  }
  // The view is kept with the section: an edit of the project (one undo step) when it changes.
  dvboring::CCross* cross = crosses_.Current();
  // editingFinished also comes when a field merely loses focus, so an unchanged view must not
  // become an undo step.
  if (cross && !(cross->view == view)) {
    cross->view = view;
    ShowSectionView();
    Edited();
    return;
  }
  ShowSectionView();
  RefreshAll();
}

// Shows the section's stored view in the fields and in the graph. Without a section a default view
// is used. It runs after an undo as well, since the view is part of the recorded state.
void CBorderInputDlg::ShowSectionView() {
  const dvboring::CCross* cross = crosses_.Current();
  const dvboring::SectionView view = cross ? cross->view : dvboring::SectionView{};
  {
    // Setting the combo boxes would otherwise call ApplyViewSettings while some fields still show
    // the old view, and that half-filled mixture would be stored in the section.
    const QSignalBlocker blockTop(rangeTop_), blockBottom(rangeBottom_), blockRatio(exaggeration_),
        blockWater(waterReading_);
    waterReading_->setCurrentIndex(waterReading_->findData(static_cast<int>(view.water)));
    rangeTop_->setText(Metres(view.top));
    rangeBottom_->setText(Metres(view.bottom));
    int i = exaggeration_->findData(view.exaggeration);
    if (i < 0) {
      // A ratio the list does not offer (set by another copy or by hand) is shown as it is.
      exaggeration_->addItem(QString("%1 倍").arg(view.exaggeration), view.exaggeration);
      // The added entry stays in the list, so the next findData finds it and it is added only
      // once.
      i = exaggeration_->count() - 1;
    }
    exaggeration_->setCurrentIndex(i);
  }
  CSectionGraph& g = view_->graph();
  if (g.waterReading != view.water) {
    g.waterReading = view.water;
    view_->Redraw();
  }
  // Two missing ends count as equal. When nothing differs the method returns before Fit(), so a
  // step that only moved a point does not throw away the user's zoom.
  const auto same = [](double a, double b) { return a == b || (ff::IsMissing(a) && ff::IsMissing(b)); };
  if (same(g.rangeTop(), view.top) && same(g.rangeBottom(), view.bottom) && g.exaggeration() == view.exaggeration) {
    return;
  }
  g.SetElevationRange(view.top, view.bottom);
  g.SetExaggeration(view.exaggeration);
  g.Fit();
}

void CBorderInputDlg::PrintSection() {
  const dvboring::CCross* cross = crosses_.Current();
  CSectionPrintDlg dialog(view_->graph(), cross ? Q(cross->name) : QString(), this);
  dialog.exec();
}

void CBorderInputDlg::SetMode(Mode mode) {
  mode_ = mode;
  dragging_ = -1;
}

// Handles a press according to the mode. When adding, a left press puts in a point and a right
// press takes the last one away, each as its own undo step. When moving, a left press only picks
// the point that the drag will change.
void CBorderInputDlg::MousePressed(const QPointF& at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // The graph edits only while the boundary information dialog is open, and only inside the drawing area.
  if (!info_ || !crosses_.borders.Current() || !crosses_.Current()) return;
  if (!QRectF(view_->rect()).contains(at)) return;
  const CSectionGraph& g = view_->graph();
  const bool shift = modifiers & Qt::ShiftModifier;
  if (mode_ == Mode::AddRemove) {
    if (button == Qt::LeftButton) {
      const SectionPoint p = g.ClickPosition(at, shift);
      // A point off the section has no place in plan: the export would move or drop it.
      const double length = g.SectionLength();
      if (p.distance < -ff::kEps || p.distance > length + ff::kEps) {
        ff::win::ShowMessage(QString("断面の範囲外には点を追加できません。\n\n（距離 0.000 ～ %1 m の範囲でクリックしてください。）")
                                 .arg(length, 0, 'f', 3)
                                 .toStdString(),
                             ff::win::MessageKind::Exclamation);
        return;
      }
      dvboring::CBorderLine& line = crosses_.Current()->lines.LineFor(CurrentBorderId());
      // With Ctrl the point goes into the nearest segment, numbered by its end point: for segment
      // 2 the new point is inserted at index 2, between the old points 1 and 2. Any result below 1
      // falls back to AddPoint, as without Ctrl.
      const int segment = (modifiers & Qt::ControlModifier) ? g.NearestSegment(at, CurrentBorderId()) : -1;
      if (segment > 0) {
        line.points.insert(line.points.begin() + segment, dvboring::CBorderPos{p.distance, p.elevation, -1});
      } else {
        line.AddPoint(p.distance, p.elevation);
      }
      Edited();
    } else if (button == Qt::RightButton) {
      crosses_.RemoveLastPointOfCurrent();
      Edited();
    }
    return;
  }
  if (button != Qt::LeftButton) return;
  // Becomes -1 when no point of the current border is hit, and the drag and release handlers then
  // do nothing.
  dragging_ = g.HitTest(at, CurrentBorderId());
  if (dragging_ >= 0) {
    // Kept for the whole drag, so letting go of Ctrl midway returns the point to the distance it
    // had when pressed.
    dragDistance_ = crosses_.Current()->lines.LineFor(CurrentBorderId()).points[static_cast<std::size_t>(dragging_)].distance;
  }
}

// Moves the picked point in the section's line and only redraws. Recording waits for the release,
// so a whole drag is one undo step.
void CBorderInputDlg::MouseDragged(const QPointF& at, Qt::KeyboardModifiers modifiers) {
  if (dragging_ < 0 || mode_ != Mode::Move || !crosses_.Current()) return;
  dvboring::CBorderLine& line = crosses_.Current()->lines.LineFor(CurrentBorderId());
  if (dragging_ >= static_cast<int>(line.points.size())) return;
  // With Ctrl the distance is held to the section: at a length of 120 m, a cursor at 130 m gives
  // 120. The max with 0 keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  const SectionPoint p = view_->graph().ClickPosition(at, modifiers & Qt::ShiftModifier);
  auto& point = line.points[static_cast<std::size_t>(dragging_)];
  // A drag moves the point up and down; along the section only with Ctrl, and then within the section.
  point.distance = (modifiers & Qt::ControlModifier)
                       ? std::clamp(p.distance, 0.0, std::max(0.0, view_->graph().SectionLength()))
                       : dragDistance_;
  point.elevation = p.elevation;
  view_->Redraw();
}

void CBorderInputDlg::MouseReleased(const QPointF& at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (button != Qt::LeftButton || dragging_ < 0) return;
  // The release position counts as the last move. The drag is then ended before Edited, so the
  // refresh and the signal run with no drag active.
  MouseDragged(at, modifiers);
  dragging_ = -1;
  Edited();
}

void CBorderInputDlg::RequestContextMenu(const QPoint& at, bool byMouse) {
  // While points are added, the right button removes the last point and nothing else.
  if (byMouse && info_ && mode_ == Mode::AddRemove) return;
  // Reached for every other request, including one not made with the mouse while points are added.
  // The menu button calls ShowContextMenu itself and is not held back by the mode.
  ShowContextMenu(view_->mapToGlobal(at));
}

void CBorderInputDlg::ShowContextMenu(const QPoint& globalAt) { menu_->exec(globalAt); }

// The suffix decides the writer. DXF is written from the section's data and reports its own error
// text; other suffixes are drawn from the graph, and a failure there is left to the caller to
// report.
bool CBorderInputDlg::SavePicture(const QString& path) {
  if (QFileInfo(path).suffix().toLower() == "dxf") {
    const dvboring::CCross* cross = crosses_.Current();
    if (!cross) return false;
    std::string error;
    gis::SectionDxfOptions options;
    // CrossingsOf needs an index, while Current() gives a pointer; its offset from the first
    // section is that index.
    const auto index = static_cast<std::size_t>(cross - crosses_.crosses.data());
    if (index < crosses_.crosses.size()) options.crossings = gis::CrossingsOf(crosses_, index, borings_);
    // The drawing shows what the graph shows: its exaggeration, ground surface and water reading.
    options.exaggeration = cross->view.exaggeration;
    for (const SectionPoint& p : view_->graph().groundProfile) options.ground.emplace_back(p.distance, p.elevation);
    options.water = cross->view.water;
    if (gis::WriteSectionDxf(path.toStdString(), *cross, columns_, crosses_.borders, soils_, options, error)) {
      return true;
    }
    ff::win::ShowMessage(error, ff::win::MessageKind::Exclamation);
    return false;
  }
  return SaveSectionPicture(view_->graph(), Q(crosses_.Current() ? crosses_.Current()->name : std::string()), path);
}

QString CBorderInputDlg::PictureFileName() const {
  const dvboring::CCross* cross = const_cast<dvboring::CCrossAry&>(crosses_).Current();
  QString name = cross ? Q(cross->name).trimmed() : QString();
  // These characters cannot stand in a Windows file name: a section called A/B is offered as
  // A_B.png. A blank name becomes 断面図.png.
  for (const QChar c : QString("\\/:*?\"<>|")) name.replace(c, '_');
  if (name.isEmpty()) name = "断面図";
  return name + ".png";
}

void CBorderInputDlg::SavePictureAs() {
  QString selected;
  QString path = ui::AskSaveFile(this, "picture", "画像として保存", PictureFileName(),
                                 "PNG 画像 (*.png);;SVG 画像 (*.svg);;PDF ファイル (*.pdf);;DXF 図面 (*.dxf)",
                                 QString(), &selected);
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) {
    // Without a typed suffix the chosen filter decides: "plan" with the SVG filter is saved as
    // plan.svg, and PNG is the fallback. A typed suffix wins over the filter.
    path += selected.contains("svg")   ? ".svg"
            : selected.contains("pdf") ? ".pdf"
            : selected.contains("dxf") ? ".dxf"
                                       : ".png";
  }
  if (QFileInfo(path).suffix().toLower() == "dxf") {
    SavePicture(path);  // tells its own failure, with the reason
  } else if (!SavePicture(path)) {
    ff::win::ShowMessage("画像を保存できませんでした。\nファイル名=" + path.toStdString());
  }
}

// The edits are already in crosses_, so accepting only decides the result. Points changed in the
// information window are kept, but a name or colour not yet confirmed there is not taken over. If
// all edits were undone, the dialog ends as rejected, so Accepted means that something differs
// from the opening state.
void CBorderInputDlg::accept() {
  if (info_) info_->CloseKeepingEdits();
  if (crosses_.Equals(copy_)) {
    reject();
    return;
  }
  QDialog::accept();
}

void CBorderInputDlg::reject() {
  // Closed in the keeping way first, so that the window's own cancel does not touch the history
  // before the whole copy is put back.
  if (info_) info_->CloseKeepingEdits();
  const bool changed = !crosses_.Equals(copy_);
  crosses_ = copy_;
  // Listeners have followed every edit live, so they must hear of the return as well; with nothing
  // changed there is nothing to tell.
  if (changed) emit sectionsEdited();
  QDialog::reject();
}

// ---------------------------------------------------------------------------------------------------------------------
// 境界線情報

CBorderInfoDlg::CBorderInfoDlg(dvboring::CCrossAry& crosses, QWidget* parent) : QDialog(parent), crosses_(crosses) {
  setWindowTitle("境界線情報");
  // The graph behind must keep taking clicks, as points are added and moved there while this
  // window is open.
  setModal(false);
  name_ = new QLineEdit(this);
  colourCell_ = new QPushButton(this);
  colourCell_->setFixedSize(60, 22);
  connect(colourCell_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(FromColorRef(color_), this, "線の色");
    if (chosen.isValid()) SetColor(ToColorRef(chosen));
  });
  style_ = new QComboBox(this);
  style_->addItem("確定（実線）", static_cast<int>(dvboring::BorderStyle::Confirmed));
  style_->addItem("推定（破線）", static_cast<int>(dvboring::BorderStyle::Inferred));
  fill_ = new QCheckBox("次の境界線まで塗る", this);
  fill_->setToolTip("この境界線と、一覧で次にある境界線の間を塗りつぶします");
  fillCell_ = new QPushButton(this);
  fillCell_->setFixedSize(60, 22);
  connect(fill_, &QCheckBox::toggled, fillCell_, &QWidget::setEnabled);
  connect(fillCell_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(FromColorRef(fillColor_), this, "塗りつぶしの色");
    if (chosen.isValid()) SetFillColor(ToColorRef(chosen));
  });
  points_ = new QTableWidget(0, 2, this);
  points_->setHorizontalHeaderLabels({"距離(m)", "標高(m)"});
  points_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  points_->setSelectionBehavior(QAbstractItemView::SelectRows);
  points_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Filling the table emits cellChanged too; filling_ lets only the user's typing through.
  connect(points_, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (!filling_) ReadCell(row, column);
  });
  auto* insert = new QPushButton("挿入", this);
  auto* remove = new QPushButton("削除", this);
  auto* clear = new QPushButton("全クリア", this);
  connect(insert, &QPushButton::clicked, this, &CBorderInfoDlg::InsertPoint);
  connect(remove, &QPushButton::clicked, this, &CBorderInfoDlg::RemovePoint);
  connect(clear, &QPushButton::clicked, this, &CBorderInfoDlg::ClearPoints);
  draft_ = new QPushButton("自動作成...", this);
  draft_->setToolTip("柱状図から、この断面の境界線の案を作ります（破線で表示し、[適用]で線にします）");
  applyDraft_ = new QPushButton("適用", this);
  discardDraft_ = new QPushButton("取消", this);
  // The draft buttons only pass the request on; the section dialog computes, applies and drops the
  // draft.
  connect(draft_, &QPushButton::clicked, this, &CBorderInfoDlg::draftRequested);
  connect(applyDraft_, &QPushButton::clicked, this, &CBorderInfoDlg::draftApplied);
  connect(discardDraft_, &QPushButton::clicked, this, &CBorderInfoDlg::draftDiscarded);
  SetDraftPending(false);

  addMode_ = new QRadioButton("点の追加・削除", this);
  moveMode_ = new QRadioButton("点の移動", this);
  addMode_->setChecked(true);
  leftHint_ = new QLabel(this);
  rightHint_ = new QLabel(this);
  const auto showHints = [this] {
    const bool adding = addMode_->isChecked();
    leftHint_->setText(adding ? "左クリック：　境界線に点を追加します\n（Ctrl+クリック：　近い線分に点を挿入します）"
                              : "左ドラッグ：　点を上下に移動します\n（Ctrl+ドラッグ：　距離も動かします）");
    rightHint_->setText(adding ? "右クリック：　最後の点を削除します" : "右クリック：　－");
  };
  showHints();
  // The two radio buttons exclude each other, so this one's signal covers both directions.
  // showHints is captured by value because the local lambda ends with the constructor.
  connect(addMode_, &QRadioButton::toggled, this, [this, showHints](bool adding) {
    showHints();
    emit modeChanged(adding ? CBorderInputDlg::Mode::AddRemove : CBorderInputDlg::Mode::Move);
  });
  auto* modes = new QGroupBox("マウス操作", this);
  auto* modeLayout = new QVBoxLayout(modes);
  modeLayout->addWidget(addMode_);
  modeLayout->addWidget(moveMode_);
  modeLayout->addWidget(leftHint_);
  modeLayout->addWidget(rightHint_);

  // This is a window of its own, so the undo keys need to be set up here as well. They act on the
  // section dialog's history; with a parent of another type they do nothing.
  AddUndoShortcuts(this, [parent] { if (auto* d = qobject_cast<CBorderInputDlg*>(parent)) d->Undo(); },
                   [parent] { if (auto* d = qobject_cast<CBorderInputDlg*>(parent)) d->Redo(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CBorderInfoDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CBorderInfoDlg::reject);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel("名称", this), 0, 0);
  form->addWidget(name_, 0, 1);
  form->addWidget(new QLabel("線の色", this), 1, 0);
  form->addWidget(colourCell_, 1, 1, Qt::AlignLeft);
  form->addWidget(new QLabel("線種", this), 2, 0);
  form->addWidget(style_, 2, 1, Qt::AlignLeft);
  auto* fillRow = new QHBoxLayout;
  fillRow->addWidget(fill_);
  fillRow->addWidget(fillCell_);
  fillRow->addStretch(1);
  form->addLayout(fillRow, 3, 0, 1, 2);
  auto* pointButtons = new QHBoxLayout;
  pointButtons->addWidget(insert);
  pointButtons->addWidget(remove);
  pointButtons->addWidget(clear);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(points_, 1);
  layout->addLayout(pointButtons);
  auto* draftButtons = new QHBoxLayout;
  draftButtons->addWidget(draft_);
  draftButtons->addWidget(applyDraft_);
  draftButtons->addWidget(discardDraft_);
  layout->addLayout(draftButtons);
  layout->addWidget(modes);
  layout->addWidget(buttons);
  resize(320, 480);
  // What reject() goes back to. The section is noted too, so that the lines cannot be put into a
  // different section.
  openedSection_ = crosses_.current;
  if (const dvboring::CCross* cross = crosses_.Current()) openedLines_ = cross->lines;
  Refresh();
}

void CBorderInfoDlg::SetDraftPending(bool pending) {
  applyDraft_->setEnabled(pending);
  discardDraft_->setEnabled(pending);
}

void CBorderInfoDlg::SetColor(std::uint32_t color) {
  color_ = color;
  SetColourCell(colourCell_, color_);
}

void CBorderInfoDlg::SetFillColor(std::uint32_t color) {
  fillColor_ = color & 0xFFFFFF;
  SetColourCell(fillCell_, fillColor_);
}

// The current border's line in the current section, or null if it has none yet. It is looked up on
// each use because an undo replaces the lines, which would leave a kept pointer invalid.
// InsertPoint uses LineFor instead, as it must also work for a border without a line.
dvboring::CBorderLine* CBorderInfoDlg::Line() {
  dvboring::CCross* cross = crosses_.Current();
  if (!cross || borderId_ < 0) return nullptr;
  const int i = cross->lines.IndexOf(borderId_);
  return i < 0 ? nullptr : &cross->lines.lines[static_cast<std::size_t>(i)];
}

// Called after every edit, so it rewrites the points each time but the name, colours and style
// only when another border becomes current. Text typed in the name field therefore survives a
// click that adds a point. With no border the id becomes -1, and the point methods then do
// nothing.
void CBorderInfoDlg::Refresh() {
  const dvboring::CBorder* border = crosses_.borders.Current();
  if (!border) {
    borderId_ = -1;
    return;
  }
  if (border->id != borderId_) {  // another border: its name and colour
    borderId_ = border->id;
    name_->setText(Q(border->name));
    SetColor(border->color);
    style_->setCurrentIndex(style_->findData(static_cast<int>(border->style)));
    fill_->setChecked(border->fill != dvboring::kNoFill);
    // Set explicitly because toggled is not emitted when the box already had this state. A border
    // without a fill still gets a colour on the button, which accept() stores only if the box is
    // ticked.
    fillCell_->setEnabled(fill_->isChecked());
    SetFillColor(border->fill != dvboring::kNoFill ? border->fill : 0xC8E6FF);
  }
  filling_ = true;
  // Read before the row count changes, which can move the current row. The selection is restored
  // only if that row still exists.
  const int selected = points_->currentRow();
  const dvboring::CBorderLine* line = Line();
  const int n = line ? static_cast<int>(line->points.size()) : 0;
  points_->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    const auto& p = line->points[static_cast<std::size_t>(i)];
    points_->setItem(i, 0, new QTableWidgetItem(Metres(p.distance)));
    points_->setItem(i, 1, new QTableWidgetItem(Metres(p.elevation)));
    points_->item(i, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    points_->item(i, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (selected >= 0 && selected < n) points_->setCurrentCell(selected, 0);
  filling_ = false;
}

// Takes one typed cell into the line. The stored value changes only after all checks have passed;
// on a failure Refresh writes the old value back into the cell.
void CBorderInfoDlg::ReadCell(int row, int column) {
  dvboring::CBorderLine* line = Line();
  if (!line || row < 0 || row >= static_cast<int>(line->points.size())) return;
  auto& p = line->points[static_cast<std::size_t>(row)];
  double& value = column == 0 ? p.distance : p.elevation;
  // Full-width digits typed with the input method on are the numbers they show; a point keeps both its values.
  const QString text = FoldNumberText(points_->item(row, column)->text()).trimmed();
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (text.isEmpty() || !ok || !std::isfinite(v)) {
    ff::win::ShowMessage("数値を入力してください。");
    Refresh();
    return;
  }
  // The same bounds as the project file's reader: a value beyond them would make the file unreadable.
  const bool plausible = column == 0 ? dvboring::PlausibleBorderPoint(v, ff::kMissing)
                                     : dvboring::PlausibleBorderPoint(ff::kMissing, v);
  // The check was given a missing value for the other coordinate, so only the number just typed is
  // judged, not its neighbour in the row.
  if (!plausible) {
    ff::win::ShowMessage(column == 0 ? ff::Format("距離は %.0f～%.0f m の範囲で入力してください。",
                                                  -dvboring::kMaxSectionDistance, dvboring::kMaxSectionDistance)
                                     : ff::Format("標高は %.0f～%.0f m の範囲で入力してください。",
                                                  plausible::kElevationMin, plausible::kElevationMax));
    Refresh();
    return;
  }
  // The tolerance lets the ends themselves through despite rounding: with a length of 120.5, both
  // 0 and 120.5 pass and 130 is refused.
  if (column == 0 && (v < -ff::kEps || v > length_ + ff::kEps)) {
    ff::win::ShowMessage(QString("距離が断面の範囲外です。\n\n（0.000 ～ %1 m の範囲で入力してください。）")
                             .arg(length_, 0, 'f', 3)
                             .toStdString());
    Refresh();
    return;
  }
  value = v;
  // The owner records the step and refreshes this table, so a typed 12.5 then reads 12.500. That
  // rewrite does not come back here because of filling_.
  emit edited();
}

// Adds a point to be typed over, in a place that depends on how many there are: at 0 / 0 in an
// empty line, at an end of the section next to a single point, otherwise in the middle of a
// segment.
void CBorderInfoDlg::InsertPoint() {
  dvboring::CCross* cross = crosses_.Current();
  if (!cross || borderId_ < 0) return;
  dvboring::CBorderLine& line = cross->lines.LineFor(borderId_);
  auto& points = line.points;
  const double end = std::isfinite(length_) ? length_ : 0.0;
  if (points.empty()) {
    points.push_back({0.0, 0.0, -1});
  } else if (points.size() == 1) {
    // A second point at the other end of the section, at the same elevation, to be typed over.
    const auto& only = points.front();
    // With a section of 100 m, a single point at 30 gets its partner at 100. One that already lies
    // at 100, to within a millimetre, gets it at 0.
    points.push_back({std::abs(only.distance - end) < 1e-3 ? 0.0 : end, only.elevation, -1});
    if (points.back().distance < only.distance) std::swap(points.front(), points.back());
  } else {
    // The middle of the segment that ends at the selected row (the first segment for the first row, the last one
    // without a selection).
    const int row = points_->currentRow();
    // The index is that of the segment's end point. With four points, row 0 gives 1, row 2 gives
    // 2, and no selection gives 3, the last segment.
    const std::size_t at = row <= 0 ? (row == 0 ? 1 : points.size() - 1)
                                    : std::min(static_cast<std::size_t>(row), points.size() - 1);
    const auto& a = points[at - 1];
    const auto& b = points[at];
    const auto mid = [](double x, double y) {
      if (ff::IsMissing(x)) return y;
      if (ff::IsMissing(y)) return x;
      // Half the sum, rounded to the millimetre the table shows: 10 and 12.3456 give 22.3456 * 500
      // = 11172.8, rounded 11173, so 11.173. If one value is missing, the other is used as it is.
      return std::round((x + y) * 500.0) / 1000.0;
    };
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(at),
                  dvboring::CBorderPos{mid(a.distance, b.distance), mid(a.elevation, b.elevation), -1});
  }
  emit edited();
}

void CBorderInfoDlg::RemovePoint() {
  dvboring::CBorderLine* line = Line();
  const int row = points_->currentRow();
  if (!line || row < 0) return;
  line->RemovePoint(row);
  emit edited();
}

void CBorderInfoDlg::ClearPoints() {
  if (dvboring::CBorderLine* line = Line()) {
    // Empties this section's line only; the border and its lines in other sections remain.
    line->ClearPoints();
    emit edited();
  }
}

void CBorderInfoDlg::accept() {
  dvboring::CBorder* border = crosses_.borders.FindById(borderId_);
  // The border may have gone while the window was open, for instance through an undo; there is
  // then nothing to store, and the window just closes.
  if (!border) {
    QDialog::accept();
    return;
  }
  const std::string name = name_->text().trimmed().toStdString();
  if (name.empty()) {
    ff::win::ShowMessage("名称を入力してください。");
    name_->setFocus();
    return;
  }
  // Finding the border itself under this name is no clash, so an unchanged name passes.
  if (const dvboring::CBorder* same = crosses_.borders.FindByName(name); same && same->id != border->id) {
    ff::win::ShowMessage("既に同じ名称があります。名称を変更してください。");
    name_->setFocus();
    return;
  }
  // Name, colours and style reach the border only here, unlike the points, which are already in
  // place. The signal is sent before closing, while the owner still holds this window, and makes
  // them one undo step.
  border->name = name;
  border->color = color_;
  border->style = static_cast<dvboring::BorderStyle>(style_->currentData().toInt());
  border->fill = fill_->isChecked() ? fillColor_ : dvboring::kNoFill;
  emit edited();
  QDialog::accept();
}

void CBorderInfoDlg::reject() {
  dvboring::CCross* cross = crosses_.Current();
  // The lines go back only if the user cancelled, the section is still the one opened and
  // something differs. They are restored before the signal, because the owner's handler may record
  // crosses_ as it then stands.
  if (!keepEdits_ && cross && crosses_.current == openedSection_ && !(cross->lines == openedLines_)) {
    cross->lines = openedLines_;
    emit cancelled();
  }
  QDialog::reject();
}

void CBorderInfoDlg::CloseKeepingEdits() {
  // Set before close(), because closing a QDialog calls reject(), which would otherwise put the
  // old lines back.
  keepEdits_ = true;
  close();
}

void CBorderInfoDlg::done(int result) {
  // accept() and reject() both end here. The signal goes first so that the owner drops its pointer
  // before the window is hidden and, with WA_DeleteOnClose, deleted.
  emit closed();
  QDialog::done(result);
}
