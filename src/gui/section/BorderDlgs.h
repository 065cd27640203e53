// The boundary input dialog (境界線入力): the current section drawn as a graph, the list of borders, and the mouse
// editing of the current border's line; and the boundary information dialog (境界線情報) it opens, which names a
// border, picks its colour, lists the points of its line and selects the mouse mode.
//
// Both work on the project's sections directly. The input dialog keeps the copy taken when it opened, which Cancel
// puts back, and one undo history for everything edited while it is open (Ctrl+Z, Ctrl+Y).
#pragma once

#include <QDialog>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "EditHistory.h"
#include "section/Crossings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;
class CBoringFile;
class CSoilSetting;
class CSectionGraphView;
class CBorderInfoDlg;

class CBorderInputDlg : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { AddRemove, Move };

  /// Opens on the current section of `crosses`; its borings are read in full from their files now.
  CBorderInputDlg(dvboring::CCrossAry& crosses, const CBoringFile& borings, CSoilSetting& soils,
                  QWidget* parent = nullptr);
  ~CBorderInputDlg() override;

  CSectionGraphView& view() { return *view_; }
  QTableWidget& borderList() { return *borderList_; }
  /// The boundary information dialog while it is open, else null.
  CBorderInfoDlg* infoDialog() const { return info_; }
  QLabel& coordinates() { return *coordinates_; }
  QLabel& outsideNote() { return *note_; }

  /// 追加: a new border, made current, and the information dialog on it.
  void AddBorder();
  /// 変更: the information dialog on the current border.
  void EditBorder();
  /// 削除: the current border after the confirmation.
  void DeleteBorder();
  /// The confirmation text of 削除 for the current border.
  QString DeleteQuestion() const;
  /// 全体表示.
  void FitView();
  /// The view's elevation range (上端・下端標高, empty: the borings') and vertical exaggeration (鉛直倍率, 自動: the
  /// graph stretched over the window).
  QLineEdit& rangeTopEdit() { return *rangeTop_; }
  QLineEdit& rangeBottomEdit() { return *rangeBottom_; }
  QComboBox& exaggerationBox() { return *exaggeration_; }
  /// 水位: which water reading of each boring the groundwater line takes (kept with the section's view).
  QComboBox& waterReadingBox() { return *waterReading_; }
  /// Where the ground surface along the section comes from: a function giving (distance, elevation) along the
  /// section's borings' axis (the project's elevation files); an empty result, or no function, draws the surface
  /// from collar to collar. Called now and whenever the section's borings are read again.
  using GroundSource = std::function<std::vector<std::pair<double, double>>(const dvboring::CCrossBoring&)>;
  void SetGroundSource(GroundSource source);
  /// 地表面 and 地下水位: whether the ground surface and the groundwater line are drawn.
  QCheckBox& groundBox() { return *ground_; }
  QCheckBox& waterBox() { return *water_; }
  /// 近くのボーリング: borings within this many metres of the section's line drawn projected onto it (0: none).
  QDoubleSpinBox& nearbyBox() { return *nearby_; }
  /// Reads the range and the exaggeration into the graph (a value that is not a number is refused with a message).
  /// They are kept with the section (its view in the project): a change is an undo step of the dialog.
  void ApplyViewSettings();
  /// Shows the current section's kept view in the fields and the graph.
  void ShowSectionView();
  /// 印刷...: the print dialog on the section as shown.
  void PrintSection();
  /// Selects border i (list row) as the current border.
  void SelectBorder(int i);
  /// The soil tables changed: the columns are built again.
  void SoilsChanged();

  void Undo();
  void Redo();
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  /// After an edit of the sections: records it for undo, refreshes the lists and redraws.
  void Edited();

  /// The mouse on the graph (public so that tests can drive it with exact positions). In 点の追加・削除 a left click
  /// appends a point, with Ctrl it goes into the nearest segment of the line; a click outside the section's distance
  /// range adds nothing and says so. In 点の移動 a drag moves a point up and down, with Ctrl also along the section.
  void MousePressed(const QPointF& at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void MouseDragged(const QPointF& at, Qt::KeyboardModifiers modifiers);
  void MouseReleased(const QPointF& at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  Mode mode() const { return mode_; }
  void SetMode(Mode mode);

  /// Puts distance d of the section in the middle of the view (a crossing the check points to).
  void ShowDistance(double d);
  /// 自動作成: asks for the rule (CDraftRuleDlg), then ProposeDraft.
  void AskDraft();
  /// The current border's line on this section drafted from the logs by the rule, drawn dashed until applied.
  void ProposeDraft(const dvboring::DraftRule& rule);
  const std::vector<dvboring::CBorderPos>& draft() const { return draft_; }
  /// 適用: the draft becomes the current border's line (asking first when that line has points), one undo step.
  void ApplyDraft();
  /// 取消: the draft is dropped.
  void DiscardDraft();

  /// Saves the graph as a picture; the format follows the extension (.png, .svg, .pdf; .dxf: the section as a DXF
  /// drawing, whose failure is told here with its reason). False when it cannot be written.
  bool SavePicture(const QString& path);
  /// Asks for a file name (the section's name in the folder last used for pictures), then SavePicture; a failure is
  /// reported.
  void SavePictureAs();
  /// The file name SavePictureAs offers: the section's name, characters a file name cannot hold replaced by "_".
  QString PictureFileName() const;
  /// The graph's context menu (全体表示, pictures, soil tables). A right click opens it, except in 点の追加・削除 while
  /// the boundary information dialog is open (the right click removes the last point there); the menu key and the
  /// メニュー button always do.
  QMenu& contextMenu() { return *menu_; }
  void RequestContextMenu(const QPoint& at, bool byMouse);

  /// OK keeps the edits when they changed anything, else acts as Cancel.
  void accept() override;
  /// Cancel puts back the copy taken when the dialog opened.
  void reject() override;

 signals:
  /// The sections' borders or lines were changed in place (an edit, its undo or redo, the copy put back by
  /// Cancel): views of the project can show them before the dialog closes.
  void sectionsEdited();

 private:
  void BuildBorings();
  /// The ground surface from the ground source into the graph (none: the collars).
  void ReadGround();
  void RefreshBorderList();
  void RefreshAll();
  /// Puts back a state of the undo history; the section stays selected, and the border with id `borderId` is
  /// selected when the state has it (else the border current in the state).
  void Restore(const dvboring::CCrossAry& state, int borderId);
  void OpenInfo();
  void ShowContextMenu(const QPoint& globalAt);
  int CurrentBorderId() const;
  /// The crossing lines and marks of the other sections on the graph.
  void RefreshCrossings();
  void SetDraft(std::vector<dvboring::CBorderPos> points);

  dvboring::CCrossAry& crosses_;
  dvboring::CCrossAry copy_;
  const CBoringFile& borings_;
  CSoilSetting& soils_;
  dvboring::CCrossBoring columns_;
  CEditHistory<dvboring::CCrossAry> history_;

  CSectionGraphView* view_ = nullptr;
  QTableWidget* borderList_ = nullptr;
  QLabel* sectionName_ = nullptr;
  QLabel* coordinates_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* redo_ = nullptr;
  QLineEdit* rangeTop_ = nullptr;
  QLineEdit* rangeBottom_ = nullptr;
  QComboBox* exaggeration_ = nullptr;
  QComboBox* waterReading_ = nullptr;
  QLabel* groundNote_ = nullptr;
  GroundSource groundSource_;
  std::optional<std::vector<dvboring::CCross::AxisPoint>> groundAxis_;  ///< the axis the ground was read for
  QCheckBox* ground_ = nullptr;
  QCheckBox* water_ = nullptr;
  QDoubleSpinBox* nearby_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* delete_ = nullptr;
  CBorderInfoDlg* info_ = nullptr;
  QMenu* menu_ = nullptr;
  Mode mode_ = Mode::AddRemove;
  int dragging_ = -1;  ///< index of the point being moved, or -1
  double dragDistance_ = 0;  ///< its distance when the drag began, which it keeps unless Ctrl is held
  std::size_t infoOpenedAt_ = 0;  ///< the undo position when the information dialog opened
  bool filling_ = false;
  std::vector<dvboring::CBorderPos> draft_;  ///< a proposed line not applied yet
  std::int32_t draftBorderId_ = -1;
};

class CBorderInfoDlg : public QDialog {
  Q_OBJECT

 public:
  /// Edits the current border of `crosses` and its line on the current section. Modeless.
  CBorderInfoDlg(dvboring::CCrossAry& crosses, QWidget* parent = nullptr);

  QLineEdit& nameEdit() { return *name_; }
  QTableWidget& points() { return *points_; }
  QRadioButton& addMode() { return *addMode_; }
  QRadioButton& moveMode() { return *moveMode_; }
  /// The colour the border takes on OK (0x00BBGGRR).
  std::uint32_t color() const { return color_; }
  void SetColor(std::uint32_t color);
  /// 線種: 確定（実線） or 推定（破線）, and 塗りつぶし: the fill down to the next border's line and its colour, which
  /// the border takes on OK.
  QComboBox& styleBox() { return *style_; }
  QCheckBox& fillBox() { return *fill_; }
  std::uint32_t fillColor() const { return fillColor_; }
  void SetFillColor(std::uint32_t color);
  /// Shows the current border and its line again (after a change of border or an edit elsewhere).
  void Refresh();

  /// 挿入, 削除 (the selected row), 全クリア.
  void InsertPoint();
  void RemovePoint();
  void ClearPoints();

  /// The section's distance range (0 .. length): typed distances outside it are refused; 挿入 uses it for a line of
  /// fewer than two points.
  void SetDistanceRange(double length) { length_ = length; }

  /// Refuses an empty name and a name another border has; otherwise the border takes the name, the colour, the line
  /// style and the fill.
  void accept() override;
  /// Cancel (and the window's close button): the section's lines go back to what they were when the dialog opened.
  void reject() override;
  /// Closes without putting anything back (the input dialog closing or deleting the border).
  void CloseKeepingEdits();

  /// 自動作成..., and 適用 / 取消 while a draft is shown.
  QPushButton& draftButton() { return *draft_; }
  QPushButton& applyDraftButton() { return *applyDraft_; }
  QPushButton& discardDraftButton() { return *discardDraft_; }
  void SetDraftPending(bool pending);

 signals:
  void draftRequested();
  void draftApplied();
  void draftDiscarded();
  /// The line or the border was edited through this dialog.
  void edited();
  /// Cancel put the section's lines back as they were when the dialog opened.
  void cancelled();
  void modeChanged(CBorderInputDlg::Mode mode);
  void closed();

 protected:
  void done(int result) override;

 private:
  void ReadCell(int row, int column);
  dvboring::CBorderLine* Line();

  dvboring::CCrossAry& crosses_;
  QLineEdit* name_ = nullptr;
  QPushButton* colourCell_ = nullptr;
  QTableWidget* points_ = nullptr;
  QRadioButton* addMode_ = nullptr;
  QRadioButton* moveMode_ = nullptr;
  QLabel* leftHint_ = nullptr;
  QLabel* rightHint_ = nullptr;
  QPushButton* draft_ = nullptr;
  QPushButton* applyDraft_ = nullptr;
  QPushButton* discardDraft_ = nullptr;
  std::uint32_t color_ = 0;
  QComboBox* style_ = nullptr;
  QCheckBox* fill_ = nullptr;
  QPushButton* fillCell_ = nullptr;
  std::uint32_t fillColor_ = 0xC8E6FF;
  int borderId_ = -1;
  bool filling_ = false;
  int openedSection_ = -1;               ///< the section edited, when the dialog opened
  dvboring::CBorderLineAry openedLines_;  ///< its lines then, which Cancel puts back
  bool keepEdits_ = false;
  double length_ = HUGE_VAL;
};
