// CHistoryPanel: the 編集 menu over the project's one history: 元に戻す and やり直し naming their step
// ("元に戻す：範囲の変更"), and 操作履歴, a dock listing the steps (the first row is the state before them) where
// choosing a row goes back or forth to it. Both follow the history through the project's notices.
#pragma once

#include <QObject>

class CProjectSignals;
class QAction;
class QDockWidget;
class QListWidget;
class QMainWindow;
class QMenu;

class CHistoryPanel : public QObject {
  Q_OBJECT

 public:
  /// Adds the actions to `editMenu` and the (hidden) dock to `window`.
  CHistoryPanel(CProjectSignals& notices, QMenu& editMenu, QMainWindow& window);

  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }
  QListWidget& list() { return *list_; }
  QDockWidget& dock() { return *dock_; }
  /// While a step dialog is open the history cannot be moved.
  void SetBusy(bool busy);

 private:
  void Update();

  CProjectSignals& notices_;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QDockWidget* dock_ = nullptr;
  QListWidget* list_ = nullptr;
  bool busy_ = false;
};
