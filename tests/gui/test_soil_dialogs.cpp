// The soil table dialogs: their grids and buttons, the checks on OK, what is written (and when nothing is), the CSV
// export and import with their messages, and the type selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <fstream>

#include "RecordingSink.h"
#include "ff/File.h"
#include "TempDir.h"
#include "section/SoilDlgs.h"

namespace fs = std::filesystem;

namespace {

/// The file's bytes; empty when it is missing (tests wait for files to appear).
std::string Read(const fs::path& file) { return ff::ReadFileBytes(file).value_or(std::string()); }

/// The tables read from files in a temporary Systems folder (ASCII names, so that the bytes are plain to write).
struct Tables {
  dvtest::TempDir dir;
  CSoilSetting soils;
  std::string nameFile = "SOIL_NAME,1\r\n2\r\nclay,C\r\nsand,S\r\n";
  std::string typeFile = "SOIL_TYPE,1\r\n2\r\nC\r\n1\r\n0,255\r\nS\r\n2\r\n0,65280\r\n10,16711680\r\n";
  Tables() {
    std::ofstream(dir / "SoilName.csv", std::ios::binary) << nameFile;
    std::ofstream(dir / "SoilType.csv", std::ios::binary) << typeFile;
    soils.LoadSystemTables(dir.path());
  }
};

}  // namespace

TEST(SoilNameDialog, UntouchedWritesNothingIncompleteIsRefusedChangedIsWritten) {
  Tables t;
  dvtest::RecordingSink sink;
  {
    CSoilNameListDlg dialog(t.soils);
    ASSERT_EQ(dialog.grid().rowCount(), 2);
    EXPECT_EQ(dialog.grid().item(1, 0)->text().toStdString(), "sand");
    fs::remove(t.dir / "SoilName.csv");  // a write would bring it back
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(fs::exists(t.dir / "SoilName.csv"));
    std::ofstream(t.dir / "SoilName.csv", std::ios::binary) << t.nameFile;
  }
  CSoilNameListDlg dialog(t.soils);
  dialog.show();
  dialog.AddRow();
  dialog.grid().item(2, 0)->setText("silt");
  dialog.accept();
  EXPECT_EQ(sink.Last(), "未入力の行があります。");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(t.soils.names.rows.size(), 2u);

  // The type comes from the selection dialog of the button in the third column.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<CSoilTypeSelectDlg*>(w); d && d->isVisible()) {
        EXPECT_EQ(d->grid().currentRow(), 0);  // no type yet: the first row
        d->grid().setCurrentCell(1, 0);
        d->accept();
      }
    }
  });
  qobject_cast<QPushButton*>(dialog.grid().cellWidget(2, 2))->click();
  EXPECT_EQ(dialog.grid().item(2, 1)->text().toStdString(), "S");
  // 挿入 before the first row, then 削除 of it again: the table stays as typed.
  dialog.grid().setCurrentCell(0, 0);
  dialog.InsertRow();
  EXPECT_EQ(dialog.grid().rowCount(), 4);
  dialog.RemoveRow();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(t.soils.names.rows.size(), 3u);
  EXPECT_EQ(t.soils.TypeNameOf("silt"), "S");
  EXPECT_EQ(Read(t.dir / "SoilName.csv"), "SOIL_NAME,1\r\n3\r\nclay,C\r\nsand,S\r\nsilt,S\r\n");
}

TEST(SoilNameDialog, CsvExportAndImport) {
  Tables t;
  dvtest::RecordingSink sink;
  CSoilNameListDlg dialog(t.soils);
  dialog.AddRow();
  dialog.grid().item(2, 0)->setText("gravel");
  dialog.grid().item(2, 1)->setText("G");
  // The export writes the rows as the grid shows them, without header or count.
  const fs::path out = t.dir / "pairs.csv";
  ASSERT_TRUE(dialog.ExportCsv(QString::fromStdString(out.string())));
  EXPECT_EQ(Read(out), "clay,C\r\nsand,S\r\ngravel,G\r\n");
  EXPECT_FALSE(dialog.ExportCsv(QString::fromStdString((t.dir / "no/such/pairs.csv").string())));
  EXPECT_EQ(sink.Last(), "ファイルの書き出しに失敗しました。");

  // A file with a blank line stops there: the previous rows come back with the message.
  std::ofstream(t.dir / "bad.csv", std::ios::binary) << "loam,L\r\n\r\npeat,P\r\n";
  EXPECT_FALSE(dialog.ImportCsv(QString::fromStdString((t.dir / "bad.csv").string())));
  EXPECT_EQ(sink.Last(), "ファイルの読み込みに失敗しました。");
  EXPECT_EQ(dialog.working().rows.size(), 3u);
  EXPECT_EQ(dialog.grid().rowCount(), 3);
  // The system file itself is refused at its count line.
  EXPECT_FALSE(dialog.ImportCsv(QString::fromStdString((t.dir / "SoilName.csv").string())));

  std::ofstream(t.dir / "good.csv", std::ios::binary) << "loam,L\r\npeat,P\r\n";
  EXPECT_TRUE(dialog.ImportCsv(QString::fromStdString((t.dir / "good.csv").string())));
  ASSERT_EQ(dialog.grid().rowCount(), 2);
  EXPECT_EQ(dialog.grid().item(1, 0)->text().toStdString(), "peat");
}

TEST(SoilTypeDialog, ButtonsFollowTheSelectionAndOkWritesTheClasses) {
  Tables t;
  dvtest::RecordingSink sink;
  CSoilTypeListDlg dialog(t.soils);
  dialog.show();
  ASSERT_EQ(dialog.types().rowCount(), 2);
  const auto enabled = [&](const char* text, int which) {
    int seen = 0;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
      if (b->text() == text && seen++ == which) return b->isEnabled();
    }
    return false;
  };
  // Nothing selected: only 追加 of the types.
  dialog.types().setCurrentCell(-1, -1);
  EXPECT_TRUE(enabled("追加", 0));
  EXPECT_FALSE(enabled("挿入", 0));
  EXPECT_FALSE(enabled("追加", 1));
  // A type selected shows its classes; a class selected enables its 挿入 and 削除.
  dialog.types().setCurrentCell(1, 0);
  ASSERT_EQ(dialog.classes().rowCount(), 2);
  EXPECT_EQ(dialog.classes().item(1, 0)->text().toStdString(), "10");
  EXPECT_EQ(dialog.classes().item(1, 1)->background().color(), QColor(0, 0, 255));
  EXPECT_TRUE(enabled("追加", 1));
  EXPECT_FALSE(enabled("挿入", 1));
  dialog.classes().setCurrentCell(1, 0);
  EXPECT_TRUE(enabled("挿入", 1));

  // A new class without a threshold makes the type incomplete.
  dialog.AddClass();
  dialog.accept();
  EXPECT_EQ(sink.Last(), "未入力の行があります。");
  dialog.classes().item(2, 0)->setText("30");
  dialog.SetClassColor(2, 0x0000FF);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Read(t.dir / "SoilType.csv"),
            "SOIL_TYPE,1\r\n2\r\nC\r\n1\r\n0,255\r\nS\r\n3\r\n0,65280\r\n10,16711680\r\n30,255\r\n");
  EXPECT_EQ(t.soils.ClassIndexOf("sand", 31), 2);
  EXPECT_EQ(t.soils.ColorOf("sand", 2), 0x0000FFu);

  // Untouched: nothing written.
  fs::remove(t.dir / "SoilType.csv");
  CSoilTypeListDlg again(t.soils);
  again.accept();
  EXPECT_EQ(again.result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(t.dir / "SoilType.csv"));
}

TEST(SoilTypeSelect, CurrentRowOkAndDoubleClick) {
  Tables t;
  CSoilTypeSelectDlg select(t.soils.types, "S");
  EXPECT_EQ(select.grid().currentRow(), 1);
  select.accept();
  EXPECT_EQ(select.chosen().toStdString(), "S");
  CSoilTypeSelectDlg unknown(t.soils.types, "X");
  EXPECT_EQ(unknown.grid().currentRow(), 0);
  emit unknown.grid().cellDoubleClicked(1, 0);
  EXPECT_EQ(unknown.result(), QDialog::Accepted);
  EXPECT_EQ(unknown.chosen().toStdString(), "S");
  CSoilTypeSelectDlg empty(CSoilTypeAry{}, "");
  empty.accept();  // no current row: nothing happens
  EXPECT_NE(empty.result(), QDialog::Accepted);
}

TEST(SoilNameDialog, RowsNotEditedAreWrittenBackAsRead) {
  Tables t;
  dvtest::RecordingSink sink;
  // "　砂" (a full-width space before 砂, as some logs spell it) in code page 932.
  const std::string spaced = "\x81\x40\x8d\xbb";
  std::ofstream(t.dir / "SoilName.csv", std::ios::binary) << "SOIL_NAME,1\r\n2\r\n" + spaced + ",S\r\nclay,C\r\n";
  t.soils.LoadSystemTables(t.dir.path());
  const std::string read = t.soils.names.rows[0].soilName;
  CSoilNameListDlg dialog(t.soils);
  dialog.AddRow();
  dialog.grid().item(2, 0)->setText(" silt\t");  // typed: the blanks around it go
  dialog.grid().item(2, 1)->setText("S ");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << sink.Last();
  EXPECT_EQ(Read(t.dir / "SoilName.csv"), "SOIL_NAME,1\r\n3\r\n" + spaced + ",S\r\nclay,C\r\nsilt,S\r\n");
  EXPECT_EQ(t.soils.TypeNameOf(read), "S");
}

TEST(SoilNameDialog, DuplicateNamesAndUnknownTypesAreRefusedNamingTheRow) {
  struct Case {
    const char* soil;
    const char* type;
    const char* message;
  } cases[] = {
      {"sand", "C", "3行目の地層名「sand」は2行目と重複しています。"},
      {"silt", "X", "3行目の地層分類（色調用）「X」は凡例の色調にありません。"},
  };
  for (const Case& c : cases) {
    Tables t;
    dvtest::RecordingSink sink;
    CSoilNameListDlg dialog(t.soils);
    dialog.show();
    dialog.AddRow();
    dialog.grid().item(2, 0)->setText(c.soil);
    dialog.grid().item(2, 1)->setText(c.type);
    dialog.accept();
    EXPECT_EQ(sink.Last(), c.message);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.grid().currentRow(), 2);
    EXPECT_EQ(Read(t.dir / "SoilName.csv"), t.nameFile);
  }
}

TEST(SoilTypeDialog, DuplicateTypeIsRefusedNamingTheRow) {
  Tables t;
  dvtest::RecordingSink sink;
  CSoilTypeListDlg dialog(t.soils);
  dialog.show();
  dialog.AddType();
  dialog.types().item(2, 0)->setText("C");
  dialog.AddClass();
  dialog.classes().item(0, 0)->setText("0");
  dialog.accept();
  EXPECT_EQ(sink.Last(), "3行目の地層分類「C」は1行目と重複しています。");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Read(t.dir / "SoilType.csv"), t.typeFile);
}
