// The program's file and folder dialogs: Qt's own dialog with every column in Japanese (dates and sizes in the
// Japanese form, "フォルダー" in the type column, whatever locale the system is set to), starting in the folder a
// file of the same kind was last opened or saved in, else in the user's documents folder: never in the program
// folder or a boring data folder the user did not choose.
//
// The kinds are short names ("project", "jpeg", "picture", "csv", "log", "program"); the last folder of each is kept
// in the user settings under "fileDialogs/<kind>".
#pragma once

#include <QIdentityProxyModel>
#include <QString>

class QWidget;

namespace ui {

/// The folder a dialog for kind starts in: the last folder remembered for kind when it still exists, else the
/// user's documents folder (else the home folder).
QString StartFolder(const QString& kind);
/// Remembers the folder of a file chosen for kind (or the folder itself, when path is a folder).
void RememberFolder(const QString& kind, const QString& path);

/// Asks for a file to save, offering name (a file name, or empty) in StartFolder(kind); a name with a folder of its
/// own (an absolute path) is offered in that folder instead. The name chosen gets the filter's extension when it
/// has none of them (WithFilterSuffix; suffix, without the dot, is the one added). Empty when cancelled; otherwise its folder is remembered for kind.
/// selectedFilter, when given, receives the filter the user chose.
QString AskSaveFile(QWidget* parent, const QString& kind, const QString& caption, const QString& name,
                    const QString& filter, const QString& suffix = {}, QString* selectedFilter = nullptr);
/// path with the extension the filter asks for: unchanged when its extension is one of the filter's ("*.pdf",
/// letter case ignored) or the filter names none; otherwise suffix (else the filter's first extension) is added, so
/// that a name with a dot of its own ("No.1") keeps it whole ("No.1.pdf").
QString WithFilterSuffix(const QString& path, const QString& filter, const QString& suffix = {});
/// Asks for an existing file in StartFolder(kind); empty when cancelled.
QString AskOpenFile(QWidget* parent, const QString& kind, const QString& caption, const QString& filter);
/// Asks for a folder, starting at start when that folder exists, else at StartFolder(kind); empty when cancelled.
QString AskFolder(QWidget* parent, const QString& kind, const QString& caption, const QString& start);

/// The columns of a file dialog's model in Japanese: the date as the Japanese short form ("2024/12/14 10:05"), the
/// size with the Japanese number form, "フォルダー" as the type of a folder. Installed by the dialogs above.
class CJapaneseFileModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace ui
