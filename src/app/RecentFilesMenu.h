// CRecentFilesMenu: ファイル → 最近使ったファイル (at most 10, newest first, kept in the user settings) and
// 履歴ファイルリストの削除, which empties the list after a question.
#pragma once

#include <QObject>
#include <QStringList>
#include <string>

class QAction;
class QMenu;

class CRecentFilesMenu : public QObject {
  Q_OBJECT

 public:
  /// Adds the submenu and the clear command to `fileMenu`.
  explicit CRecentFilesMenu(QMenu& fileMenu);

  static QStringList Files();
  /// Puts a path first (once) and rebuilds the menu.
  void Add(const std::string& path);
  QAction* clearAction() const { return clear_; }

 signals:
  /// A file of the list was chosen.
  void openRequested(const QString& path);

 private:
  void Rebuild();

  QMenu* menu_ = nullptr;
  QAction* clear_ = nullptr;
};
