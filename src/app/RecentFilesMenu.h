// CRecentFilesMenu: ファイル → 最近使ったファイル (at most 10, newest first, kept in the user settings, one list per
// program folder) and 履歴ファイルリストの削除, which empties the list after a question.
#pragma once

#include <QObject>
#include <QStringList>
#include <string>

class QAction;
class QMenu;

class CRecentFilesMenu : public QObject {
  Q_OBJECT

 public:
  /// Adds the submenu and the clear command to `fileMenu`; the list is the one of programFolder.
  CRecentFilesMenu(QMenu& fileMenu, const QString& programFolder);

  QStringList Files() const;
  /// Puts a path first (once) and rebuilds the menu.
  void Add(const std::string& path);
  QAction* clearAction() const { return clear_; }

 signals:
  /// A file of the list was chosen.
  void openRequested(const QString& path);

 private:
  void Rebuild();

  QString key_;  ///< the list's key in the user settings
  QMenu* menu_ = nullptr;
  QAction* clear_ = nullptr;
};
