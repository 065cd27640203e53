/*
 * Keeps the submenu in step with a path list held in QSettings, with no second copy in the object.
 * Adding and clearing both write the list there and then call Rebuild, which reads it back and
 * creates the entries afresh.
 */
#include "RecentFilesMenu.h"

#include <QMenu>
#include <QSettings>

#include "ff/win/MessageBox.h"

namespace {
constexpr int kMaxFiles = 10;
}

CRecentFilesMenu::CRecentFilesMenu(QMenu& fileMenu) : QObject(&fileMenu) {
  menu_ = fileMenu.addMenu("最近使ったファイル");
  clear_ = fileMenu.addAction("履歴ファイルリストの削除(&R)", this, [this] {
    if (Files().isEmpty()) return;
    if (ff::win::ShowMessage("メニューに表示している履歴ファイルリストを削除します。\nよろしいですか？",
                             ff::win::MessageKind::Question,
                             ff::win::MessageButtons::YesNo) == ff::win::MessageAnswer::Yes) {
      QSettings().setValue("recentFiles", QStringList());
      Rebuild();
    }
  });
  Rebuild();
}

QStringList CRecentFilesMenu::Files() { return QSettings().value("recentFiles").toStringList(); }

void CRecentFilesMenu::Add(const std::string& path) {
  QStringList files = Files();
  const QString p = QString::fromStdString(path);
  // Taking the path out before putting it in front moves a reopened file to the top instead of
  // listing it twice; the comparison is by exact text.
  files.removeAll(p);
  files.prepend(p);
  while (files.size() > kMaxFiles) files.removeLast();
  QSettings().setValue("recentFiles", files);
  Rebuild();
}

void CRecentFilesMenu::Rebuild() {
  menu_->clear();
  const QStringList files = Files();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    // The path is captured by value because the entry is chosen long after this loop has ended.
    menu_->addAction(QString("&%1 %2").arg(i + 1).arg(path), this, [this, path] { emit openRequested(path); });
  }
  menu_->setEnabled(!files.isEmpty());
  clear_->setEnabled(!files.isEmpty());
}
