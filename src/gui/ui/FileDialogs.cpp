/*
 * Runs Qt's own file and folder dialogs and keeps the last folder used for each kind in the user
 * settings. Every Ask function picks a start folder, passes the dialog through Prepare, runs it
 * modally and stores the folder of the result before returning the path; a cancelled dialog
 * returns an empty string and leaves the settings alone. AskSaveFile also completes the name with
 * WithFilterSuffix. The model that Prepare installs changes only display texts, so sorting and
 * file access keep working on Qt's own data.
 */
#include "ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace ui {

namespace {

QString SettingsKey(const QString& kind) { return "fileDialogs/" + kind; }

/// Qt's dialog (not the desktop's), so that its model can be given the Japanese columns.
void Prepare(QFileDialog& dialog) {
  // Has to come before setProxyModel, which does nothing while the dialog is a native one.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The dialog is the model's parent and deletes it, so nothing is left over when the caller's
  // dialog goes out of scope.
  dialog.setProxyModel(new CJapaneseFileModel(&dialog));
}

}  // namespace

QString StartFolder(const QString& kind) {
  const QString last = QSettings().value(SettingsKey(kind)).toString();
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

void RememberFolder(const QString& kind, const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  // A name just chosen for saving need not exist yet; isDir() is then false and its parent is
  // stored: "/data/a.pdf" stores "/data".
  QSettings().setValue(SettingsKey(kind), info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString AskSaveFile(QWidget* parent, const QString& kind, const QString& caption, const QString& name,
                    const QString& filter, const QString& suffix, QString* selectedFilter) {
  const QFileInfo offered(name);
  // An absolute name whose folder is gone counts as having none, and the dialog starts in
  // StartFolder.
  const bool withFolder = !name.isEmpty() && offered.isAbsolute() && offered.absoluteDir().exists();
  QFileDialog dialog(parent, caption, withFolder ? offered.absolutePath() : StartFolder(kind), filter);
  Prepare(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt adds this only to a name without a suffix. "No.1" already has the suffix "1", so
  // WithFilterSuffix completes it below.
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  if (!name.isEmpty()) dialog.selectFile(withFolder ? offered.fileName() : name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString chosenFilter = dialog.selectedNameFilter();
  const QString path = WithFilterSuffix(dialog.selectedFiles().front(), chosenFilter.isEmpty() ? filter : chosenFilter,
                                        suffix);
  if (selectedFilter) *selectedFilter = chosenFilter;
  RememberFolder(kind, path);
  return path;
}

QString WithFilterSuffix(const QString& path, const QString& filter, const QString& suffix) {
  // Only letters and digits count after "*.", so "*.*" yields no extension and the path stays as
  // typed.
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  QStringList extensions;
  for (auto it = pattern.globalMatch(filter); it.hasNext();) extensions << it.next().captured(1).toLower();
  if (extensions.isEmpty()) return path;
  if (extensions.contains(QFileInfo(path).suffix().toLower())) return path;
  // With "*.jpg *.jpeg" and no suffix given, "No.1" becomes "No.1.jpg".
  return path + "." + (suffix.isEmpty() ? extensions.front() : suffix);
}

QString AskOpenFile(QWidget* parent, const QString& kind, const QString& caption, const QString& filter) {
  QFileDialog dialog(parent, caption, StartFolder(kind), filter);
  Prepare(dialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().front();
  RememberFolder(kind, path);
  return path;
}

QString AskFolder(QWidget* parent, const QString& kind, const QString& caption, const QString& start) {
  QFileDialog dialog(parent, caption, !start.isEmpty() && QFileInfo(start).isDir() ? start : StartFolder(kind));
  Prepare(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().front();
  RememberFolder(kind, path);
  return path;
}

QVariant CJapaneseFileModel::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
  const QModelIndex source = mapToSource(index);
  // Qt formats these columns with the system's locale; the program speaks Japanese whatever the system is set to.
  switch (index.column()) {
    case 1:
      if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
      // QLocale() is the default locale, which InstallJapaneseTranslations sets to Japanese;
      // without that call the system's form would return.
      return QLocale().formattedDataSize(files->size(source));
    case 2:
      if (files->isDir(source)) return QStringLiteral("フォルダー");
      return QIdentityProxyModel::data(index, role);
    case 3: {
      const QDateTime modified = files->lastModified(source);
      return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat) : QString();
    }
    default:
      return QIdentityProxyModel::data(index, role);
  }
}

}  // namespace ui
