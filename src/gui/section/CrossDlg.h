// The section dialog (断面情報), modeless: the name and colour of the current section and the list of its borings,
// which the user extends by clicking borings on the map (a left click adds one, a right click removes the last).
// It edits the project's sections in place, so that the map shows every change at once; Cancel puts back the copy
// given when it opened. Every edit can be undone (Ctrl+Z) and redone (Ctrl+Y) while it is open.
#pragma once

#include <QDialog>

#include "EditHistory.h"
#include "section/Cross.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class CBoringFile;

class CCrossDlg : public QDialog {
  Q_OBJECT

 public:
  /// Edits the current section of `crosses`; `restore` is what Cancel puts back (for a new section, the sections
  /// before it was added).
  CCrossDlg(dvboring::CCrossAry& crosses, dvboring::CCrossAry restore, const CBoringFile& borings,
            QWidget* parent = nullptr);

  QLineEdit& nameEdit() { return *name_; }
  QTableWidget& grid() { return *grid_; }
  std::uint32_t color() const { return color_; }
  void SetColor(std::uint32_t color);

  /// The section was edited elsewhere (a boring clicked on the map, already told to the views by the project): record
  /// it and show it.
  void SectionEdited();
  /// 全クリア: the section's borings are removed (after a question when boundary lines have points on it).
  void ClearBorings();
  void Undo();
  void Redo();
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }

  /// An empty name and the name of another section are refused; a section of fewer than 2 borings is kept only when
  /// the user says so. Otherwise the section takes the name and colour. OK without any change acts as Cancel.
  void accept() override;
  void reject() override;

 signals:
  /// The dialog itself changed the section (name, colour, 全クリア, its undo and redo): the views are to be told.
  void sectionChanged();
  /// The dialog closed; changed is true when OK kept a change.
  void finishedEditing(bool changed);

 private:
  void Refresh();
  void ApplyFields();
  /// Puts back a state of the undo history (the section being edited stays the current one).
  void Restore(const dvboring::CCrossAry& state);

  dvboring::CCrossAry& crosses_;
  dvboring::CCrossAry restore_;
  const CBoringFile& borings_;
  CEditHistory<dvboring::CCrossAry> history_;
  QLineEdit* name_ = nullptr;
  QPushButton* colourCell_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* redo_ = nullptr;
  std::uint32_t color_ = 0;
};
