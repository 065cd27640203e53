// The program's file dialogs: where they start (the folder used last for the kind of file, else the documents
// folder) and their columns in Japanese whatever the system's locale (the tests run under the C locale, whose dates
// read "14 Dec 2024").
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "TempDir.h"
#include "ui/FileDialogs.h"

namespace {

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

QString Documents() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

TEST(FileDialogs, StartInTheFolderUsedLastForTheKindElseTheDocuments) {
  dvtest::TempDir dir;
  std::filesystem::create_directories(dir / "pictures");
  EXPECT_EQ(ui::StartFolder("unused-kind"), Documents());
  ui::RememberFolder("picture", Q(dir / "pictures/a.png"));  // a file: its folder
  ui::RememberFolder("csv", Q(dir.path()));                   // a folder: itself
  EXPECT_EQ(ui::StartFolder("picture"), Q(dir / "pictures"));
  EXPECT_EQ(ui::StartFolder("csv"), Q(dir.path()));
  std::filesystem::remove_all(dir / "pictures");
  EXPECT_EQ(ui::StartFolder("picture"), Documents());  // a folder that is gone is not offered

  // The dialog itself opens there, with the Japanese columns, and a name offered with a folder opens in that one.
  struct Case {
    const char* name;
    QString offered;
    QString folder;
  } cases[] = {
      {"file name only", "list.csv", Q(dir.path())},
      {"with a folder", Q(dir / "sub/list.csv"), Q(dir / "sub")},
  };
  std::filesystem::create_directories(dir / "sub");
  for (const Case& c : cases) {
    QString opened;
    bool japanese = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      opened = dialog->directory().absolutePath();
      japanese = dynamic_cast<ui::CJapaneseFileModel*>(dialog->proxyModel()) != nullptr;
      dialog->reject();
    });
    EXPECT_EQ(ui::AskSaveFile(nullptr, "csv", "CSV書き出し", c.offered, "CSVファイル (*.csv)"), QString()) << c.name;
    EXPECT_EQ(opened, c.folder) << c.name;
    EXPECT_TRUE(japanese) << c.name;
  }
}

TEST(FileDialogs, ColumnsInJapanese) {
  dvtest::TempDir dir;
  std::filesystem::create_directories(dir / "調査");
  QFile file(Q(dir / "a.csv"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(2048, 'x'));
  file.flush();  // written before the time is set, or the close would set it again
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 12, 14), QTime(10, 5)), QFileDevice::FileModificationTime));
  file.close();

  QFileSystemModel files;
  ui::CJapaneseFileModel model;
  model.setSourceModel(&files);
  const QModelIndex root = files.setRootPath(Q(dir.path()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return files.rowCount(root) >= 2; }, 30000));
  ASSERT_EQ(files.rowCount(root), 2);
  const auto cell = [&](const char* name, int column) {
    const QModelIndex source = files.index(Q(dir / name), column);
    return model.mapFromSource(source).data().toString();
  };
  EXPECT_EQ(cell("a.csv", 3), "2024/12/14 10:05");
  EXPECT_EQ(cell("a.csv", 1), QLocale(QLocale::Japanese).formattedDataSize(2048));
  EXPECT_EQ(cell("調査", 2), "フォルダー");
  EXPECT_EQ(cell("a.csv", 0), "a.csv");  // the other columns as the file model has them
}
