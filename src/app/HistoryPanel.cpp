/*
 * Offers the project's undo history as two menu commands and a dockable list. Clicks call Undo,
 * Redo or GoTo on the document; its changed signal then leads to Update, which rebuilds texts,
 * states and rows from the document, so the panel keeps no history of its own.
 */
#include "HistoryPanel.h"

#include <QAction>
#include <QDockWidget>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>

#include "project/ProjectSignals.h"

CHistoryPanel::CHistoryPanel(CProjectSignals& notices, QMenu& editMenu, QMainWindow& window)
    : QObject(&window), notices_(notices) {
  CProjectDocument& project = notices_.project();
  // The lambdas hold a reference to the document, which must therefore outlive this panel.
  undo_ = editMenu.addAction("元に戻す(&U)", QKeySequence("Ctrl+Z"), this, [&project] { project.Undo(); });
  redo_ = editMenu.addAction("やり直し(&R)", QKeySequence("Ctrl+Y"), this, [&project] { project.Redo(); });
  editMenu.addSeparator();
  list_ = new QListWidget(&window);
  dock_ = new QDockWidget("操作履歴", &window);
  // QMainWindow finds a dock by its object name when it saves and restores a layout, so the name
  // should stay the same.
  dock_->setObjectName("historyPanel");
  dock_->setWidget(list_);
  window.addDockWidget(Qt::RightDockWidgetArea, dock_);
  dock_->hide();
  connect(list_, &QListWidget::currentRowChanged, this, [&project](int row) {
    // Row 0 is the state before the first step and row n the state after n steps, so the row is
    // the position to go to. An empty list reports -1, which is ignored.
    if (row >= 0) project.GoTo(static_cast<std::size_t>(row));
  });
  editMenu.addAction("操作履歴(&H)", this, [this] {
    dock_->show();
    dock_->raise();
  });
  connect(&notices_, &CProjectSignals::changed, this, &CHistoryPanel::Update);
  Update();
}

void CHistoryPanel::SetBusy(bool busy) {
  busy_ = busy;
  Update();
}

void CHistoryPanel::Update() {
  const CProjectDocument& project = notices_.project();
  const auto q = [](const std::string& s) { return QString::fromStdString(s); };
  // A step's name in a menu text: an "&" of its own is no mnemonic.
  const auto menuText = [&](const std::string& s) { return q(s).replace("&", "&&"); };
  undo_->setEnabled(project.CanUndo() && !busy_);
  redo_->setEnabled(project.CanRedo() && !busy_);
  undo_->setText(project.CanUndo() ? "元に戻す(&U)：" + menuText(project.UndoText()) : QString("元に戻す(&U)"));
  redo_->setText(project.CanRedo() ? "やり直し(&R)：" + menuText(project.RedoText()) : QString("やり直し(&R)"));
  // Clearing the list and setting its row would emit currentRowChanged and so call GoTo from
  // within an update.
  const QSignalBlocker quiet(list_);
  list_->clear();
  list_->addItem("（変更前の状態）");
  for (std::size_t i = 0; i < project.StepCount(); ++i) list_->addItem(q(project.StepText(i)));
  // Steps undone are listed after the current row, as the redo steps.
  for (int i = static_cast<int>(project.Position()) + 1; i < list_->count(); ++i) {
    list_->item(i)->setForeground(list_->palette().brush(QPalette::Disabled, QPalette::Text));
  }
  // With five steps and position 3, rows 0 to 5 exist, row 3 is current and rows 4 and 5 are
  // greyed.
  list_->setCurrentRow(static_cast<int>(project.Position()));
  list_->setEnabled(!busy_);
}
