// What a user reads and types in the desktop program: Qt's print dialogs in Japanese, file names made from a
// boring's name kept whole, and the keyboard of the menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include <QMenu>
#include <QMenuBar>
#include <map>
#include <optional>

#include <QFileDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "BoringXmlText.h"
#include "AreaDlg.h"
#include "Panels.h"
#include "dem/DemDialogs.h"
#include "export/CmdExportDlg.h"
#include "ui/ProgressDlg.h"
#include "ui/DialogPlacement.h"
#include "MainWindow.h"
#include "RecentFilesMenu.h"
#include "boringtable/BoringTablePanel.h"
#include "mapview/MapView.h"
#include "app/ManagerApp.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "boringlog/BoringLogWindow.h"
#include "ui/FileDialogs.h"

namespace fs = std::filesystem;

namespace {

// The English words left on a window's buttons, labels, group boxes and tabs (lists of paper sizes aside).
QStringList EnglishTexts(const QWidget& window) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
  static const QStringList allowed{"PDF"};
  QStringList texts;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    QStringList shown;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) shown << b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w)) shown << l->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) shown << g->title();
    if (const auto* t = qobject_cast<const QTabWidget*>(w)) {
      for (int i = 0; i < t->count(); ++i) shown << t->tabText(i);
    }
    for (const QString& text : shown) {
      for (auto it = word.globalMatch(text); it.hasNext();) {
        if (!allowed.contains(it.next().captured(0))) {
          texts << text;
          break;
        }
      }
    }
  }
  return texts;
}

}  // namespace

// The log window's 印刷 opens Qt's print dialog, whose properties dialog has the paper and job tabs.
TEST(DesktopTexts, PrintDialogsAreJapanese) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer);
  dialog.setMinMax(1, 3);
  dialog.open();
  QApplication::processEvents();
  EXPECT_EQ(EnglishTexts(dialog), QStringList()) << EnglishTexts(dialog).join(" / ").toStdString();

  QAbstractButton* properties = dialog.findChild<QAbstractButton*>("properties");
  ASSERT_NE(properties, nullptr);
  QStringList propertyTexts;
  bool seen = false;
  // The properties dialog runs modally: it is read and closed from within its own loop.
  QTimer::singleShot(0, &dialog, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != &dialog && w->isVisible() && qobject_cast<QDialog*>(w)) {
        seen = true;
        propertyTexts = EnglishTexts(*w);
        qobject_cast<QDialog*>(w)->reject();
      }
    }
  });
  properties->click();
  EXPECT_TRUE(seen);
  EXPECT_EQ(propertyTexts, QStringList()) << propertyTexts.join(" / ").toStdString();
  dialog.reject();
}

// A boring's name with dots of its own stays whole in the names offered for its files: "No.1" is not "No" with
// the extension ".1".
TEST(DesktopTexts, FileNamesKeepTheBoringsNameWhole) {
  const struct {
    const char* path;
    const char* filter;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {"/d/柱状図_No.1", "PDF ファイル (*.pdf)", "", "/d/柱状図_No.1.pdf"},
      {"/d/柱状図_No.1.pdf", "PDF ファイル (*.pdf)", "", "/d/柱状図_No.1.pdf"},
      {"/d/柱状図_No.1.PDF", "PDF ファイル (*.pdf)", "", "/d/柱状図_No.1.PDF"},
      {"/d/B.2", "PNG 画像 (*.png)", "png", "/d/B.2.png"},
      {"/d/断面.A", "画像 (*.png *.svg *.pdf)", "png", "/d/断面.A.png"},
      {"/d/断面.svg", "画像 (*.png *.svg *.pdf)", "png", "/d/断面.svg"},
      {"/d/site.v2", "Dorvane(*.dvd)", "", "/d/site.v2.dvd"},
      {"/d/any.thing", "すべて (*)", "", "/d/any.thing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::WithFilterSuffix(QString::fromUtf8(c.path), QString::fromUtf8(c.filter), c.suffix).toStdString(),
              c.expected)
        << c.path << " " << c.filter;
  }

  dvtest::TempDir dir;
  dvtest::RecordingSink sink;
  for (const auto& [name, doc] : {std::pair{"No.1", "柱状図_No.1.pdf"}, {"No.2", "柱状図_No.2.pdf"},
                                  {"B-1/2", "柱状図_B-1_2.pdf"}}) {
    const fs::path xml = dir / "b.xml";
    std::ofstream(xml, std::ios::binary) << dvtest::BoringXmlText(name, 140.9, 38.24, "7.5");
    std::unique_ptr<CBoringLogWindow> w(CBoringLogWindow::Open(xml.string(), nullptr, nullptr));
    ASSERT_NE(w, nullptr) << name;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(w->PrintDocName().toStdString(), doc);
  }
}

namespace {

// The mnemonic letter of a menu text ("開く(&O)..." gives 'O'), or nothing; "&&" is a plain "&".
std::optional<QChar> Mnemonic(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toUpper();
  }
  return std::nullopt;
}

// Every item of menu (and of its submenus) with a mnemonic of its own, unique within its menu: a list of faults.
void CheckMenu(const QMenu& menu, const QString& path, QStringList& faults) {
  std::map<QChar, QString> used;
  for (QAction* a : menu.actions()) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    const QString where = path + " → " + a->text();
    const auto m = Mnemonic(a->text());
    if (!m) {
      faults << where + ": no mnemonic";
    } else if (const auto [it, fresh] = used.emplace(*m, a->text()); !fresh) {
      faults << where + ": " + QString(*m) + " also on " + it->second;
    }
    if (a->menu()) CheckMenu(*a->menu(), where, faults);
  }
}

}  // namespace

// Every menu and item can be reached from the keyboard: one mnemonic each, none shared within a menu; Ctrl+Q
// ends the program.
TEST(DesktopTexts, EveryMenuAndItemHasAMnemonicOfItsOwn) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  frame.recentFiles().Add((home / "a.dvd").string());
  frame.recentFiles().Add((home / "b.dvd").string());
  QStringList faults;
  std::map<QChar, QString> used;
  for (QAction* top : frame.menuBar()->actions()) {
    const auto m = Mnemonic(top->text());
    if (!m) {
      faults << top->text() + ": no mnemonic";
    } else if (const auto [it, fresh] = used.emplace(*m, top->text()); !fresh) {
      faults << top->text() + ": " + QString(*m) + " also on " + it->second;
    }
    if (top->menu()) {
      emit top->menu()->aboutToShow();  // menus filled when they open
      CheckMenu(*top->menu(), top->text(), faults);
    }
  }
  EXPECT_EQ(faults, QStringList()) << faults.join("\n").toStdString();

  QAction* quit = nullptr;
  for (QAction* a : frame.findChildren<QAction*>()) {
    if (a->shortcut() == QKeySequence("Ctrl+Q")) quit = a;
  }
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->text().toStdString(), "終了(&X)");
}

// Enter in a dialog presses OK, also while a "..." button beside a field has the focus (which would open a file
// dialog instead).
TEST(DesktopTexts, EnterPressesOkNotTheButtonWithTheFocus) {
  dvtest::RecordingSink sink;
  CDialogPlacement::Install();
  CSettingDlg dialog("/opt/target/dvtarget", "", nullptr);
  bool fileDialog = false;
  // A file dialog opened by mistake is closed at once, so that the test goes on to fail instead of waiting.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* files = qobject_cast<QFileDialog*>(w); files && files->isVisible()) {
        fileDialog = true;
        files->reject();
      }
    }
  });
  watch.start(0);
  dialog.show();
  QApplication::processEvents();
  QPushButton* browse = nullptr;
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
    if (b->text() == "...") browse = b;
  }
  ASSERT_NE(browse, nullptr);
  browse->setFocus();
  QTest::keyClick(browse, Qt::Key_Return);
  EXPECT_FALSE(fileDialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
}

// Closing the main window while a step dialog is open is refused with a word in the status bar, not silently.
TEST(DesktopTexts, ARefusedCloseIsSaid) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  frame.show();
  frame.SetBusy(true);
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(),
            "操作中のダイアログ（範囲選択など）を閉じてから終了してください。");
  frame.SetBusy(false);
  EXPECT_TRUE(frame.close());
}

namespace {

// The labels and buttons of a shown window whose text does not fit the width they were given.
QStringList CutTexts(QWidget& window) {
  QStringList cut;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap() && !l->text().isEmpty()) {
      // A wrapping label needs the height of its lines at its width.
      if (l->heightForWidth(l->width()) > l->height() + 1) {
        cut << QString("%1 (%2 of %3 px high)").arg(l->text()).arg(l->height()).arg(l->heightForWidth(l->width()));
      }
      continue;
    }
    if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (text.isEmpty()) continue;
    if (w->sizeHint().width() > w->width() + 1) {
      cut << QString("%1 (%2 of %3 px)").arg(text).arg(w->width()).arg(w->sizeHint().width());
    }
  }
  return cut;
}

}  // namespace

// Every label and button of the main dialogs is whole at the size they open with, and the progress window keeps
// a long line whole (it wraps) with its counter.
TEST(DesktopTexts, TextsOfTheMainDialogsFit) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CPrmJobsite site;
  site.siteName = "仙台東部 若林区 地盤モデル（デモ）";
  std::vector<std::pair<const char*, std::unique_ptr<QDialog>>> dialogs;
  dialogs.emplace_back("site", std::make_unique<CSiteDlg>(site, home.path(), nullptr));
  dialogs.emplace_back("dem", std::make_unique<CCmdDemDlg>(CPrmDem(), nullptr));
  dialogs.emplace_back("transfer", std::make_unique<CCmdExportDlg>(app.doc, nullptr));
  dialogs.emplace_back("settings", std::make_unique<CSettingDlg>("/opt/target/dvtarget", "", nullptr));
  dialogs.emplace_back("proxy", std::make_unique<CProxyDlg>(app.proxy, nullptr));
  dialogs.emplace_back("area", std::make_unique<CAreaDlg>(app.doc, nullptr));
  dialogs.emplace_back("login", std::make_unique<CUserSettingDlg>("id", "pw", "https://example.jp/regist", nullptr));
  auto progress = std::make_unique<CProgressDlg>("ボーリングデータ取り込み");
  progress->SetLine1("ボーリングデータ読込み中");
  progress->SetLine2("千葉県/東京湾岸地区/護岸改修工事_2019年度_追加調査_BV-1021.xml （ 2513個目 / 4900個中 ）");
  dialogs.emplace_back("progress", std::move(progress));
  for (auto& [name, dialog] : dialogs) {
    dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(CutTexts(*dialog), QStringList()) << name << ": " << CutTexts(*dialog).join(" / ").toStdString();
    dialog->hide();
  }
}

// What the user set up in the window comes back at the next start: the borings shown, and the boring table opens
// tall enough to read (half the window the first time).
TEST(DesktopTexts, TheBoringsShownAndTheTablesHeightAreKept) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  // As on the very first start (other tests of this program may have closed windows before).
  for (const char* key : {"map/showBorings", "mainWindow/tableSized", "mainWindow/state", "mainWindow/geometry"}) {
    QSettings().remove(key);
  }
  CManagerApp app(home.path());
  {
    CMainFrame frame(app);
    frame.resize(1200, 800);
    frame.show();
    EXPECT_FALSE(frame.view().LayerShown(CManagerView::Layer::Borings));  // hidden on the very first start
    frame.view().SetLayer(CManagerView::Layer::Borings, true);
    frame.ShowBoringTable();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // At least ten rows in view.
    QTableView& rows = frame.boringTable().view();
    EXPECT_GE(rows.viewport()->height(), 10 * rows.verticalHeader()->defaultSectionSize());
    EXPECT_TRUE(frame.close());
  }
  CMainFrame again(app);
  EXPECT_TRUE(again.view().LayerShown(CManagerView::Layer::Borings));
  // The 表示 menu's item carries the same state.
  for (QAction* top : again.menuBar()->actions()) {
    if (top->text() != "表示(&V)") continue;
    for (QAction* a : top->menu()->actions()) {
      if (a->iconText() == "ボーリングの表示/非表示") EXPECT_TRUE(a->isChecked());
    }
  }
  // Hidden again: kept hidden.
  again.view().SetLayer(CManagerView::Layer::Borings, false);
  EXPECT_TRUE(again.close());
  CMainFrame third(app);
  EXPECT_FALSE(third.view().LayerShown(CManagerView::Layer::Borings));
  third.close();
}
