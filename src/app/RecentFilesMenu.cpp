/*
 * Keeps the list of recently used project files in the user settings and shows it as a submenu.
 * The settings are the only store: each change writes them, then Rebuild() makes the menu anew
 * from them. A chosen entry leaves as the openRequested signal, and opening the file is left to
 * the receiver.
 */
#include "RecentFilesMenu.h"

#include <QCryptographicHash>
#include <QMenu>
#include <QSettings>

#include "ff/win/MessageBox.h"

namespace {
constexpr int kMaxFiles = 10;
}

CRecentFilesMenu::CRecentFilesMenu(QMenu& fileMenu, const QString& programFolder)
    : QObject(&fileMenu),
      // Programs run with other program folders (other installations, --home) keep lists of their own.
      key_("recentFiles/" +
           QString::fromLatin1(QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))) {
  menu_ = fileMenu.addMenu("最近使ったファイル(&F)");
  clear_ = fileMenu.addAction("履歴ファイルリストの削除(&R)", this, [this] {
    if (Files().isEmpty()) return;
    if (ff::win::ShowMessage("メニューに表示している履歴ファイルリストを削除します。\nよろしいですか？",
                             ff::win::MessageKind::Question,
                             ff::win::MessageButtons::YesNo) == ff::win::MessageAnswer::Yes) {
      QSettings().setValue(key_, QStringList());
      Rebuild();
    }
  });
  Rebuild();
}

QStringList CRecentFilesMenu::Files() const { return QSettings().value(key_).toStringList(); }

void CRecentFilesMenu::Add(const std::string& path) {
  QStringList files = Files();
  const QString p = QString::fromStdString(path);
  // Removing first keeps a path from appearing twice: adding c to a, b, c gives c, a, b. Paths are
  // compared as exact text.
  files.removeAll(p);
  files.prepend(p);
  while (files.size() > kMaxFiles) files.removeLast();
  QSettings().setValue(key_, files);
  Rebuild();
}

void CRecentFilesMenu::Rebuild() {
  menu_->clear();
  const QStringList files = Files();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    // "&1" to "&9", then "1&0"; an "&" of the path is no mnemonic.
    const QString number = i < 9 ? QString("&%1").arg(i + 1) : QString("1&0");
    // Only the label is escaped, so "R&D" is shown from "R&&D" while the signal carries the path
    // unchanged.
    menu_->addAction(number + " " + QString(path).replace("&", "&&"), this, [this, path] { emit openRequested(path); });
  }
  menu_->setEnabled(!files.isEmpty());
  clear_->setEnabled(!files.isEmpty());
}
