// The boring log sheet (柱状図) under Qt's offscreen platform: its drawing at chosen pixels (soil colours, hatching,
// the N-value graph and its 50+ edge mark), the page split of a deep boring, PDF and PNG files (the PDF read back
// with pdftotext), a file that cannot be read, and the window opened from the information dialog and the map.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWheelEvent>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>

#include "BoringInfoDlg.h"
#include "BoringXmlText.h"
#include "GuiTestMain.h"
#include "MainWindow.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "boring/BoringImport.h"
#include "boring/BoringReader.h"
#include "boringlog/BoringLogGraph.h"
#include "boringlog/BoringLogView.h"
#include "boringlog/BoringLogWindow.h"
#include "mapview/MapView.h"
#include "soil/SoilSetting.h"
#include "ui/Colors.h"
#include "ui/FileDialogs.h"

namespace fs = std::filesystem;
using Graph = CBoringLogGraph;

int main(int argc, char** argv) { return dvtest::RunGuiTests(argc, argv); }

namespace {

// 254 dpi: ten pixels per millimetre of paper.
constexpr double kDpi = 254;
constexpr double kS = 10;

const QColor kLowN(200, 40, 40), kHighN(40, 40, 200), kClay(120, 200, 120);

// Soil tables: 試験土 of a type without hatching in two N-value classes (from 0 and above 10), 粘土 of a clay type.
CSoilSetting TestSoils() {
  CSoilSetting soils;
  soils.types.types = {{"無地", {{0, ToColorRef(kLowN)}, {10, ToColorRef(kHighN)}}}, {"粘性土", {{0, ToColorRef(kClay)}}}};
  soils.names.rows = {{"試験土", "無地"}, {"粘土", "粘性土"}};
  return soils;
}

CBoringLogPenetrationTest SptTest(double depth, double blows, double penetration) {
  CBoringLogPenetrationTest t;
  t.depth = depth;
  t.totalBlows = t.nValue = blows;
  t.totalPenetration = penetration;
  return t;
}

// A 50 m boring: 試験土 to 2 m, 粘土 to 30 m, 試験土 to 50 m; tests of N 5 at 1 m, 20 at 10 m, a refusal of 50 blows
// over 12 cm at 40 m and 20 at 45 m; water at 1.5 m.
CBoringLog DeepLog() {
  CBoringLog log;
  log.boringName = "BH-7";
  log.collarElevation = 10.0;
  log.totalLength = 50.0;
  for (const auto& [bottom, name] : {std::pair{2.0, "試験土"}, {30.0, "粘土"}, {50.0, "試験土"}}) {
    CBoringLogLayer& l = log.layers.emplace_back();
    l.bottomDepth = bottom;
    l.soilName = name;
  }
  log.layers[1].description = "暗灰色の粘土。全体に均質で含水比が高く、指で容易に押し込める。貝殻片を少量含む。";
  log.penetrationTests = {SptTest(1.0, 5, 30), SptTest(10.0, 20, 30), SptTest(40.0, 50, 12), SptTest(45.0, 20, 30)};
  CBoringLogWaterLevel& w = log.groundWater.emplace_back();
  w.depth = 1.5;
  w.date = "2024-05-10";
  return log;
}

QPoint Pixel(double xMm, double yMm) {
  return QPoint(static_cast<int>(std::lround(xMm * kS)), static_cast<int>(std::lround(yMm * kS)));
}

double Middle(const Graph& g, Graph::Column c) { return (g.ColumnMm(c).first + g.ColumnMm(c).second) / 2; }

bool Dark(QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }

int CountPixels(const QImage& image, const QRect& r, const std::function<bool(QColor)>& test) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
  }
  return n;
}

// Runs a program with arguments; its standard output, or nothing when it cannot run.
std::optional<QString> RunTool(const QString& program, const QStringList& args) {
  const QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(found, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

void WriteXml(const fs::path& file, const std::string& name) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << dvtest::BoringXmlText(name, 140.9, 38.24, "7.5");
}

}  // namespace

TEST(BoringLogGraph, PageSplitOfDeepBorings) {
  struct Case {
    double totalLength;
    double lastTest;  // start depth of a test, or missing
    Graph::Paper paper;
    int pages;
  } cases[] = {
      {0.0, ff::kMissing, Graph::Paper::A4, 1},   // nothing known: still one page
      {22.0, ff::kMissing, Graph::Paper::A4, 1},  // an A4 page holds 22 m
      {22.01, ff::kMissing, Graph::Paper::A4, 2},
      {20.0, 21.6, Graph::Paper::A4, 2},  // the test's 45 cm reach past 22 m
      {50.0, ff::kMissing, Graph::Paper::A4, 3},
      {50.0, ff::kMissing, Graph::Paper::A3, 2},  // an A3 page holds 34 m
      {68.0, ff::kMissing, Graph::Paper::A3, 2},
  };
  for (const auto& c : cases) {
    CBoringLog log;
    log.totalLength = c.totalLength;
    if (!ff::IsMissing(c.lastTest)) log.penetrationTests.push_back(SptTest(c.lastTest, 10, 30));
    Graph g(log, nullptr);
    g.SetPaper(c.paper);
    EXPECT_EQ(g.PageCount(), c.pages) << c.totalLength << (c.paper == Graph::Paper::A3 ? " A3" : " A4");
  }
  Graph g(DeepLog(), nullptr);
  EXPECT_EQ(g.PageDepthRange(1), std::make_pair(22.0, 44.0));
  EXPECT_EQ(g.PageSizeMm(), QSizeF(210, 297));
  // The body fits the page: the last metre of a page ends above the footer.
  EXPECT_LE(g.DepthYMm(0, 22.0), 297 - Graph::kMargin - Graph::kFooterHeight);
}

TEST(BoringLogGraph, SoilColoursHatchingAndTheNValueGraphAtChosenPixels) {
  const CSoilSetting soils = TestSoils();
  Graph g(DeepLog(), &soils);
  g.SetFill(Graph::Fill::NClass);  // the N-value classes of the soil tables
  const QImage page0 = g.RenderPage(0, kDpi);
  const QImage page1 = g.RenderPage(1, kDpi);
  ASSERT_EQ(page0.size(), QSize(2100, 2970));
  const double column = Middle(g, Graph::kSoilColumn);

  // The first layer in its N-value class (N 5: from 0), the last one in the class above 10 (N 50 and 20), on the
  // page that shows 22 to 44 m.
  EXPECT_EQ(page0.pixelColor(Pixel(column, g.DepthYMm(0, 0.5))), kLowN);
  EXPECT_EQ(page1.pixelColor(Pixel(column, g.DepthYMm(1, 35.0))), kHighN);
  // The clay layer, which runs over the page break: its colour with the clay's lines, on both pages.
  for (const auto& [image, page, depth] : {std::tuple{&page0, 0, 10.0}, {&page1, 1, 22.5}}) {
    const auto [l, r] = g.ColumnMm(Graph::kSoilColumn);
    const QRect band(Pixel(l + 1, g.DepthYMm(page, depth)), Pixel(r - 1, g.DepthYMm(page, depth + 0.4)));
    EXPECT_GT(CountPixels(*image, band, [](QColor c) { return c == kClay; }), band.width() * band.height() / 2);
    EXPECT_GT(CountPixels(*image, band, [](QColor c) { return c.lightness() < kClay.lightness() - 40; }), band.width())
        << "hatching on page " << page;
  }
  // The unhatched type has no lines.
  const QRect plain(Pixel(g.ColumnMm(Graph::kSoilColumn).first + 1, g.DepthYMm(1, 32)),
                    Pixel(g.ColumnMm(Graph::kSoilColumn).second - 1, g.DepthYMm(1, 38)));
  EXPECT_EQ(CountPixels(page1, plain, [](QColor c) { return c != kHighN; }), 0);

  // N 20 at 10 m: a point two fifths across the graph; nothing at N 30 on that row.
  EXPECT_NEAR(g.NValueXMm(20) - g.ColumnMm(Graph::kNGraph).first,
              0.4 * (g.ColumnMm(Graph::kNGraph).second - g.ColumnMm(Graph::kNGraph).first), 1e-9);
  EXPECT_EQ(page0.pixelColor(Pixel(g.NValueXMm(20), g.DepthYMm(0, 10))), Graph::kNColor);
  EXPECT_FALSE(Dark(page0.pixelColor(Pixel(g.NValueXMm(30), g.DepthYMm(0, 10)))));
  EXPECT_FALSE(Dark(page0.pixelColor(Pixel(g.NValueXMm(10), g.DepthYMm(0, 10)))));

  // The refusal at 40 m (50 blows over 12 cm): at the graph's right edge with "50/12" to its left.
  const double edge = g.ColumnMm(Graph::kNGraph).second;
  EXPECT_EQ(page1.pixelColor(Pixel(edge - 0.4, g.DepthYMm(1, 40))), Graph::kNColor);
  const QRect label(Pixel(edge - 11, g.DepthYMm(1, 40) - 1.2), Pixel(edge - 1.3, g.DepthYMm(1, 40) + 1.2));
  EXPECT_GT(CountPixels(page1, label, Dark), 10);
  // Beside a point inside the graph there is no such text.
  const QRect none(Pixel(edge - 11, g.DepthYMm(0, 10) - 1.2), Pixel(edge - 1.3, g.DepthYMm(0, 10) + 1.2));
  EXPECT_EQ(CountPixels(page0, none, Dark), 0);
}

TEST(BoringLogGraph, EditedSoilTablesAreTakenAgain) {
  CSoilSetting soils = TestSoils();
  Graph g(DeepLog(), &soils);
  g.SetFill(Graph::Fill::NClass);
  const auto [l, r] = g.ColumnMm(Graph::kSoilColumn);
  const QRect band(Pixel(l + 1, g.DepthYMm(0, 10)), Pixel(r - 1, g.DepthYMm(0, 10.4)));
  const auto share = [&](const QColor& colour) {
    return CountPixels(g.RenderPage(0, kDpi), band, [&](QColor c) { return c == colour; }) * 2 >
           band.width() * band.height();
  };
  ASSERT_TRUE(share(kClay));
  // 粘土 moves to the type without hatching; its N 20 falls in the class above 10.
  soils.names.rows[1].typeName = "無地";
  g.SoilsChanged();
  EXPECT_TRUE(share(kHighN));
}

TEST(BoringLogGraph, NTextsAndTheGraphsEdge) {
  struct Case {
    CBoringLogPenetrationTest test;
    const char* text;
    bool atEdge;
  } cases[] = {
      {SptTest(1, 20, 30), "20", false},
      {SptTest(1, 49, 30), "49", false},
      {SptTest(1, 50, 30), "50/30", true},
      {SptTest(1, 62, 30), "62/30", true},
      {SptTest(1, 50, 12), "50/12", true},
      {SptTest(1, 30, 5), "30/5", true},  // stopped at 5 cm: far more than N 30
      {SptTest(1, 0, 45), "0", false},    // sank under the rods' weight
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Graph::NText(c.test).toStdString(), c.text);
    EXPECT_EQ(Graph::AtGraphEdge(c.test), c.atEdge) << c.text;
  }
}

TEST(BoringLogGraph, PdfAndPngFiles) {
  dvtest::TempDir dir;
  const CSoilSetting soils = TestSoils();
  Graph g(DeepLog(), &soils);
  const QString pdf = QString::fromStdString((dir / "bh7.pdf").string());
  ASSERT_TRUE(g.SavePdf(pdf));
  const auto info = RunTool("pdfinfo", {pdf});
  ASSERT_TRUE(info) << "pdfinfo (poppler-utils, scripts/setup.sh) could not read the file";
  EXPECT_TRUE(info->contains(QRegularExpression("Pages:\\s+3\\b"))) << info->toStdString();
  EXPECT_TRUE(info->contains(QRegularExpression("Page size:.*\\(A4\\)"))) << info->toStdString();
  const auto third = RunTool("pdftotext", {"-f", "3", "-l", "3", "-enc", "UTF-8", pdf, "-"});
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->contains("BH-7"));
  EXPECT_TRUE(third->contains("ボーリング柱状図"));
  EXPECT_TRUE(third->contains("3 / 3")) << third->toStdString();

  // PNG: one file per page beside the name given; a single page keeps the name.
  const QString png = QString::fromStdString((dir / "bh7.png").string());
  const QStringList written = g.SavePng(png, 100);
  ASSERT_EQ(written.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(written[i].toStdString(), (dir / ("bh7_" + std::to_string(i + 1) + ".png")).string());
    EXPECT_EQ(QImage(written[i]).size(), QSize(827, 1169));  // A4 at 100 dpi
  }
  EXPECT_FALSE(fs::exists(dir / "bh7.png"));
  CBoringLog shallow = DeepLog();
  shallow.totalLength = 12;
  shallow.layers.resize(1);
  shallow.penetrationTests.resize(2);
  Graph one(shallow, &soils);
  one.SetPaper(Graph::Paper::A3);
  EXPECT_EQ(one.SavePng(png, 50), QStringList{png});
  EXPECT_EQ(QImage(png).size(), QSize(585, 827));  // A3 at 50 dpi
  // A folder that does not exist: nothing written, said so.
  EXPECT_TRUE(g.SavePng(QString::fromStdString((dir / "no" / "x.png").string()), 50).isEmpty());
  EXPECT_FALSE(g.SavePdf(QString::fromStdString((dir / "no" / "x.pdf").string())));
}

TEST(BoringLogWindow, ReadsTheFileZoomsAndSavesOrSaysWhyNot) {
  dvtest::TempDir dir;
  dvtest::RecordingSink sink;
  // A file that cannot be read: a message naming it and no window.
  EXPECT_EQ(CBoringLogWindow::Open((dir / "missing.xml").string(), nullptr, nullptr), nullptr);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.Last().find((dir / "missing.xml").string()), std::string::npos);
  EXPECT_NE(sink.Last().find("柱状図を表示できません"), std::string::npos);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<CBoringLogWindow*>(w), nullptr);

  WriteXml(dir / "k.xml", "PDF-K1");
  std::unique_ptr<CBoringLogWindow> w(CBoringLogWindow::Open((dir / "k.xml").string(), nullptr, nullptr));
  ASSERT_NE(w, nullptr);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_EQ(w->windowTitle().toStdString(), "柱状図 - PDF-K1");
  EXPECT_EQ(w->pageLabel()->text().toStdString(), "全 1 ページ");
  w->show();
  const double zoom = w->view().zoom();
  QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w->view().viewport(), &wheel);
  EXPECT_DOUBLE_EQ(w->view().zoom(), zoom * CBoringLogView::kZoomStep);
  w->view().ZoomOut();
  w->view().ZoomOut();
  EXPECT_DOUBLE_EQ(w->view().zoom(), zoom / CBoringLogView::kZoomStep);
  w->paperBox()->setCurrentIndex(1);
  EXPECT_EQ(w->graph().paper(), Graph::Paper::A3);
  // The scale, fill and column choices reach the sheet; the automatic scale names the one it took.
  EXPECT_EQ(w->scaleBox()->currentText().toStdString(), "自動（1:100）");
  w->scaleBox()->setCurrentIndex(w->scaleBox()->findText("1:500"));
  EXPECT_EQ(w->graph().Scale(), 500);
  EXPECT_FALSE(w->graph().AutoScale());
  EXPECT_EQ(w->scaleBox()->itemText(0).toStdString(), "自動");
  w->scaleBox()->setCurrentIndex(0);
  EXPECT_TRUE(w->graph().AutoScale());
  w->fillBox()->setCurrentIndex(1);
  EXPECT_EQ(w->graph().fill(), Graph::Fill::Mono);
  w->fillBox()->setCurrentIndex(2);
  EXPECT_EQ(w->graph().fill(), Graph::Fill::NClass);
  ASSERT_TRUE(w->hideEmptyBox()->isChecked());
  EXPECT_FALSE(w->graph().Shown(Graph::kSample));
  w->hideEmptyBox()->setChecked(false);
  EXPECT_TRUE(w->graph().Shown(Graph::kSample));

  // PDF保存 through the file question; the PDF names the boring.
  const QString pdf = QString::fromStdString((dir / "k.pdf").string());
  QString suggested;
  w->askSavePath = [&](const QString&, const QString& s, const QString&) {
    suggested = s;
    return pdf;
  };
  w->SavePdfCommand();
  // Offered where logs were saved last (here: never, so the documents folder), not beside the boring's file.
  EXPECT_EQ(suggested, QDir(ui::StartFolder("log")).filePath("柱状図_PDF-K1.pdf"));
  EXPECT_NE(QFileInfo(suggested).absolutePath(), QString::fromStdString(dir.path().string()));
  EXPECT_TRUE(w->statusLabel()->text().contains("保存しました"));
  const auto text = RunTool("pdftotext", {"-enc", "UTF-8", pdf, "-"});
  ASSERT_TRUE(text) << "pdftotext (poppler-utils, scripts/setup.sh) could not read the file";
  EXPECT_TRUE(text->contains("PDF-K1"));
  const auto info = RunTool("pdfinfo", {pdf});
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->contains(QRegularExpression("Page size:.*\\(A3\\)"))) << info->toStdString();

  // A file that cannot be written: said so.
  sink.shown.clear();
  EXPECT_FALSE(w->SavePdf(QString::fromStdString((dir / "no" / "k.pdf").string())));
  EXPECT_EQ(sink.shown.size(), 1u);
  w->askSavePath = [](const QString&, const QString&, const QString&) { return QString(); };  // cancelled
  w->SavePngCommand();
  EXPECT_EQ(sink.shown.size(), 1u);
}

namespace {

/// A main window whose main list holds one imported boring "K-1" (group 1, index 0).
struct FrameWithBoring {
  dvtest::TempDir home, xml;
  dvtest::RecordingSink sink;
  std::unique_ptr<CManagerApp> app;
  std::unique_ptr<CMainFrame> frame;
  FrameWithBoring() {
    WriteXml(xml.path() / "g" / "k.xml", "K-1");
    app = std::make_unique<CManagerApp>(home.path());
    frame = std::make_unique<CMainFrame>(*app);
    app->mainList.EnsureProjectGroup();
    CBoringImport import;
    int failed = 0;
    import.ImportFolder((xml.path() / "g").string(), app->mainList.AddGroup("g"), 3, failed);
  }
  QList<CBoringLogWindow*> Logs() const {
    return frame->findChildren<CBoringLogWindow*>(Qt::FindDirectChildrenOnly);
  }
};

}  // namespace

TEST(BoringLogWindow, OpensFromTheInformationDialogOncePerFileAndClosesWithTheMainWindow) {
  FrameWithBoring f;
  f.frame->show();
  f.frame->OpenBoringInfo();
  CBoringInfoDlg* dialog = f.frame->boringInfo();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->logButton()->isEnabled());  // nothing shown yet
  emit f.frame->view().boringPicked(1, 0);
  ASSERT_TRUE(dialog->logButton()->isEnabled());
  dialog->logButton()->click();
  ASSERT_EQ(f.Logs().size(), 1);
  QPointer<CBoringLogWindow> log = f.Logs()[0];
  EXPECT_EQ(log->windowTitle().toStdString(), "柱状図 - K-1");
  EXPECT_TRUE(log->isVisible());
  dialog->logButton()->click();  // the same file: the open window comes forward
  EXPECT_EQ(f.Logs().size(), 1);

  // A file that cannot be read: a message, no window.
  f.frame->OpenBoringLog((f.xml.path() / "gone.xml").string());
  EXPECT_EQ(f.Logs().size(), 1);
  EXPECT_NE(f.sink.Last().find("gone.xml"), std::string::npos);

  dialog->reject();
  f.frame->hide();  // as when the main window closes
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(log.isNull());
}

TEST(BoringLogWindow, OpensFromTheMapsContextMenuOnABoring) {
  FrameWithBoring f;
  CManagerView& view = f.frame->view();
  view.resize(400, 300);
  map::CViewport& v = view.agent().viewport();
  v.zoom = 15;
  v.scale = 1.0;
  v.window = {0, 0, 400, 300};
  const CBoring& boring = *f.app->mainList.GetBoring(1, 0);
  v.centreLon = boring.latLon.LongitudeDegrees();
  v.centreLat = boring.latLon.LatitudeDegrees();
  int x = 0, y = 0;
  v.LonLatToPixel(v.centreLon, v.centreLat, x, y);

  std::unique_ptr<QMenu> away(view.CreateContextMenu(QPoint(x + 40, y)));
  ASSERT_NE(away, nullptr);
  for (QAction* a : away->actions()) EXPECT_NE(a->text().toStdString(), "柱状図を表示");

  std::unique_ptr<QMenu> menu(view.CreateContextMenu(QPoint(x + 2, y - 1)));
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "柱状図を表示");
  menu->actions()[0]->trigger();
  ASSERT_EQ(f.Logs().size(), 1);
  EXPECT_EQ(f.Logs()[0]->xmlPath(), boring.xmlPath);
  EXPECT_EQ(f.Logs()[0]->windowTitle().toStdString(), "柱状図 - K-1");
}

// Columns at their own depths: a note at 7 to 9 m and a tone from 6.95 m over layers that end at 1.8 and 20 m, a
// step of 1 blow over 17 cm, a layer whose name the tables lack drawn in the type its words name.
TEST(BoringLogGraph, ColumnsAtTheirOwnDepthsStepTextsAndFallbackColours) {
  CSoilSetting soils = TestSoils();
  const QColor gravel(230, 160, 40);
  soils.types.types.push_back({"礫質土", {{0, ToColorRef(gravel)}}});
  CBoringLog log;
  log.totalLength = 20;
  for (const auto& [bottom, name] : {std::pair{1.8, "試験土"}, {20.0, "玉石混じり砂礫"}}) {
    CBoringLogLayer& l = log.layers.emplace_back();
    l.bottomDepth = bottom;
    l.soilName = name;
  }
  log.notes = {{7.0, 9.0, "貝殻混じり"}};
  log.colorTones = {{0, 6.95, "褐"}, {6.95, 20, "暗灰"}};
  CBoringLogPenetrationTest t = SptTest(12.0, 3, 30);
  for (int i = 0; i < 3; ++i) {
    t.blows[i] = 1;
    t.penetrations[i] = i == 0 ? 17 : i == 1 ? 8 : 5;
  }
  log.penetrationTests = {t};
  Graph g(log, &soils);
  const QImage page = g.RenderPage(0, kDpi);
  const auto band = [&](Graph::Column c, double from, double to) {
    return QRect(Pixel(g.ColumnMm(c).first + 1, g.DepthYMm(0, from)), Pixel(g.ColumnMm(c).second - 1, g.DepthYMm(0, to)));
  };
  EXPECT_GT(CountPixels(page, band(Graph::kDescription, 7.0, 7.4), Dark), 20);  // the note at 7 m
  EXPECT_EQ(CountPixels(page, band(Graph::kDescription, 0.2, 6.9), Dark), 0);   // nothing at the layer tops
  // The tone's boundary at 6.95 m, not at the layer's 1.8 m.
  const int x = static_cast<int>(std::lround(Middle(g, Graph::kColorTone) * kS));
  EXPECT_TRUE(Dark(page.pixelColor(x, static_cast<int>(std::lround(g.DepthYMm(0, 6.95) * kS)))));
  EXPECT_FALSE(Dark(page.pixelColor(x, static_cast<int>(std::lround(g.DepthYMm(0, 1.8) * kS)))));
  // "1/17" needs more ink than a single digit would in the first step's cell.
  EXPECT_GT(CountPixels(page, band(Graph::kBlows1, 11.85, 12.15), Dark), 12);
  // 玉石混じり砂礫 is not in the name table: drawn in the gravel type's colour.
  EXPECT_GT(CountPixels(page, band(Graph::kSoilColumn, 10, 10.5), [&](QColor c) { return c == gravel; }),
            band(Graph::kSoilColumn, 10, 10.5).width() * band(Graph::kSoilColumn, 10, 10.5).height() / 3);
}

namespace {

// Word boxes of a PDF page through pdftotext -bbox, in mm from the page's top left corner.
struct Word {
  QString text;
  QRectF mm;
};
std::vector<Word> PdfWords(const QString& pdf, int page) {
  const auto html = RunTool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-bbox", "-enc",
                                          "UTF-8", pdf, "-"});
  std::vector<Word> words;
  if (!html) return words;
  static const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  constexpr double kMmPerPoint = 25.4 / 72;
  for (auto it = word.globalMatch(*html); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * kMmPerPoint,
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * kMmPerPoint)});
  }
  return words;
}

// Thin layers at the top, a short soft test, a test not driven at all, an older file's count over 30 cm and a note
// at one depth.
CBoringLog ShortTestsLog() {
  CBoringLog log;
  log.boringName = "S-1";
  log.collarElevation = 3.0;
  log.totalLength = 8;
  for (const auto& [bottom, name] : {std::pair{0.1, "表土"}, {0.2, "盛土"}, {8.0, "粘土"}}) {
    CBoringLogLayer& l = log.layers.emplace_back();
    l.bottomDepth = bottom;
    l.soilName = name;
  }
  log.notes = {{3.0, 3.0, "木片"}};
  CBoringLogPenetrationTest soft = SptTest(1.0, 2, 25);  // N 2.4 after conversion
  soft.remarks = "モンケン自沈";
  CBoringLogPenetrationTest none = SptTest(2.0, 0, 0);
  none.remarks = "貫入不能";
  CBoringLogPenetrationTest old = SptTest(5.0, 0, 34);  // sank 34 cm, counted as one span
  old.blows[0] = 0;
  old.penetrations[0] = 34;
  log.penetrationTests = {soft, none, old};
  return log;
}

}  // namespace

TEST(BoringLogGraph, ShortTestsNotesAtOneDepthAndSpanningStepsAtChosenPixels) {
  const CSoilSetting soils = TestSoils();
  Graph g(ShortTestsLog(), &soils);
  const QImage page = g.RenderPage(0, kDpi);
  const auto [gl, gr] = g.ColumnMm(Graph::kNGraph);
  // 2 blows over 25 cm: a point at N 2.4, none at the edge; its count beside it.
  EXPECT_EQ(page.pixelColor(Pixel(g.NValueXMm(2.4), g.DepthYMm(0, 1.0))), Graph::kNColor);
  EXPECT_FALSE(Dark(page.pixelColor(Pixel(gr - 0.4, g.DepthYMm(0, 1.0)))));
  EXPECT_GT(CountPixels(page, QRect(Pixel(g.NValueXMm(2.4) + 1.3, g.DepthYMm(0, 1.0) - 1),
                                    Pixel(g.NValueXMm(2.4) + 8, g.DepthYMm(0, 1.0) + 0.8)), Dark), 10);
  // 0 blows over 0 cm: no point at the edge, 貫入不能 beside it.
  const QRect edgeRow(Pixel(gr - 0.5, g.DepthYMm(0, 2.0) - 0.6), Pixel(gr - 0.25, g.DepthYMm(0, 2.0) + 0.6));
  EXPECT_EQ(CountPixels(page, edgeRow, [](QColor c) { return c == Graph::kNColor; }), 0);
  EXPECT_GT(CountPixels(page, QRect(Pixel(gr - 10, g.DepthYMm(0, 2.0) - 1.2), Pixel(gr - 0.7, g.DepthYMm(0, 2.0) + 1.2)),
                        Dark), 20);
  // The note at 3 m: a tick at its depth and its text beside it.
  const auto [dl, dr] = g.ColumnMm(Graph::kDescription);
  EXPECT_TRUE(Dark(page.pixelColor(Pixel(dl + 0.6, g.DepthYMm(0, 3.0)))));
  EXPECT_GT(CountPixels(page, QRect(Pixel(dl + 1, g.DepthYMm(0, 3.0) - 2.5), Pixel(dr - 1, g.DepthYMm(0, 3.0) + 2.5)),
                        Dark), 20);
  // "自沈/34" across the three step columns: the lines between them are cleared behind the text at 5 m, and drawn
  // where no test is.
  for (const Graph::Column c : {Graph::kBlows2, Graph::kBlows3}) {
    const double line = g.ColumnMm(c).first;
    // A line would darken each of the strip's 20 rows; the text's strokes darken a few.
    EXPECT_LT(CountPixels(page, QRect(Pixel(line, g.DepthYMm(0, 5.0) - 1.0), Pixel(line, g.DepthYMm(0, 5.0) + 0.9)),
                          [](QColor colour) { return colour.lightness() < 60; }),
              6)
        << c;
    EXPECT_TRUE(Dark(page.pixelColor(Pixel(line, g.DepthYMm(0, 6.5)))));
  }

  // The PDF's words: the thin layers' depths below the column titles, one above the other without overlap; the
  // remarks beside their tests.
  dvtest::TempDir dir;
  const QString pdf = QString::fromStdString((dir / "s1.pdf").string());
  ASSERT_TRUE(g.SavePdf(pdf));
  const std::vector<Word> words = PdfWords(pdf, 1);
  ASSERT_FALSE(words.empty()) << "pdftotext (poppler-utils) could not read the file";
  const auto find = [&](const QString& text, double left, double right) -> std::optional<QRectF> {
    for (const Word& w : words) {
      if (w.text == text && w.mm.center().x() > left && w.mm.center().x() < right) return w.mm;
    }
    return std::nullopt;
  };
  const auto [depthLeft, depthRight] = g.ColumnMm(Graph::kDepth);
  const auto first = find("0.10", depthLeft, depthRight), second = find("0.20", depthLeft, depthRight);
  ASSERT_TRUE(first && second);
  EXPECT_GE(first->top(), g.BodyTopMm() - 0.1);
  EXPECT_GE(second->top(), first->bottom() - 0.3);
  for (const char* remark : {"モンケン自沈", "貫入不能"}) EXPECT_TRUE(find(remark, gl, gr)) << remark;
  EXPECT_TRUE(find("2/25", gl, gr));
}

TEST(BoringLogGraph, FillChoicesPatternsAndTheLegend) {
  CSoilSetting soils = TestSoils();
  const QColor sand(250, 240, 150);
  soils.types.types.push_back({"砂質土", {{0, ToColorRef(sand)}, {10, ToColorRef(QColor(200, 150, 0))}}});
  soils.names.rows.push_back({"細砂", "砂質土"});  // the table's type: no estimate mark in the column's corner
  CBoringLog log;
  log.totalLength = 10;
  for (const auto& [bottom, name] : {std::pair{4.0, "細砂"}, {10.0, "粘土"}}) {
    CBoringLogLayer& l = log.layers.emplace_back();
    l.bottomDepth = bottom;
    l.soilName = name;
  }
  log.penetrationTests = {SptTest(1.0, 20, 30), SptTest(3.0, 3, 30)};
  Graph g(log, &soils);
  EXPECT_EQ(g.PatternsOnPage(0), (std::vector<logsheet::Pattern>{logsheet::Pattern::Sand, logsheet::Pattern::Clay}));
  const auto [l, r] = g.ColumnMm(Graph::kSoilColumn);
  const QRect sandBand(Pixel(l + 1, g.DepthYMm(0, 0.5)), Pixel(r - 1, g.DepthYMm(0, 3.5)));
  const auto count = [&](const QColor& colour) {
    return CountPixels(g.RenderPage(0, kDpi), sandBand, [&](QColor c) { return c == colour; });
  };
  const int area = sandBand.width() * sandBand.height();
  // The type's base colour over the whole layer, whatever its N-values; dots of sand on it.
  EXPECT_GT(count(sand), area / 2);
  EXPECT_GT(CountPixels(g.RenderPage(0, kDpi), sandBand, Dark), 50);
  // Black and white: white and the pattern only.
  g.SetFill(Graph::Fill::Mono);
  EXPECT_EQ(count(sand), 0);
  EXPECT_GT(count(Qt::white), area / 2);
  // The N-value classes: the test of N 20 at 1 m takes the class above 10, the one of N 3 the first.
  g.SetFill(Graph::Fill::NClass);
  const QImage classes = g.RenderPage(0, kDpi);
  EXPECT_EQ(classes.pixelColor(Pixel(r - 0.3, g.DepthYMm(0, 0.2))), QColor(200, 150, 0));
  EXPECT_EQ(classes.pixelColor(Pixel(r - 0.3, g.DepthYMm(0, 3.8))), sand);
  // The legend in the footer names the page's patterns.
  dvtest::TempDir dir;
  const QString pdf = QString::fromStdString((dir / "legend.pdf").string());
  ASSERT_TRUE(g.SavePdf(pdf));
  const double footerTop = 297 - Graph::kMargin - Graph::kFooterHeight;
  std::vector<QString> legend;
  for (const Word& w : PdfWords(pdf, 1)) {
    if (w.mm.top() > footerTop) legend.push_back(w.text);
  }
  EXPECT_NE(std::find(legend.begin(), legend.end(), "砂質土"), legend.end());
  EXPECT_NE(std::find(legend.begin(), legend.end(), "粘性土"), legend.end());
}

TEST(BoringLogGraph, ScalesAndColumnsLeftOut) {
  Graph g(DeepLog(), nullptr);
  EXPECT_EQ(g.Scale(), 100);
  EXPECT_TRUE(g.AutoScale());
  const struct {
    int scale, pages;
    double mmPerMetre;
  } cases[] = {{50, 5, 20}, {100, 3, 10}, {200, 2, 5}, {500, 1, 2}};
  for (const auto& c : cases) {
    g.SetScale(c.scale);
    EXPECT_EQ(g.PageCount(), c.pages) << c.scale;
    EXPECT_NEAR(g.DepthYMm(0, 4.0) - g.BodyTopMm(), 4 * c.mmPerMetre, 1e-9) << c.scale;
  }
  // Automatic: a 203 m boring at 1:200 on five pages instead of ten.
  CBoringLog deep;
  deep.totalLength = 203;
  Graph auto203(deep, nullptr);
  EXPECT_EQ(auto203.Scale(), 200);
  EXPECT_EQ(auto203.PageCount(), 5);
  auto203.SetScale(100);
  EXPECT_EQ(auto203.PageCount(), 10);

  // The boring has no tones, densities, samples or drilling days: those columns are left out and the description
  // is wider; shown again on request.
  EXPECT_FALSE(g.Shown(Graph::kColorTone));
  EXPECT_FALSE(g.Shown(Graph::kSample));
  EXPECT_TRUE(g.Shown(Graph::kSoilName));
  const double narrow = g.ColumnMm(Graph::kDescription).second - g.ColumnMm(Graph::kDescription).first;
  EXPECT_EQ(g.ColumnMm(Graph::kColorTone).first, g.ColumnMm(Graph::kColorTone).second);
  g.SetHideEmptyColumns(false);
  EXPECT_TRUE(g.Shown(Graph::kColorTone));
  EXPECT_TRUE(g.Shown(Graph::kDrilling));
  EXPECT_LT(g.ColumnMm(Graph::kDescription).second - g.ColumnMm(Graph::kDescription).first, narrow);
  EXPECT_NEAR(g.ColumnMm(Graph::kDrilling).second, 210 - Graph::kMargin, 1e-9);
}

// The many-files command: every readable file's sheets in one PDF, in order; a file that cannot be read is named
// and left out.
TEST(BoringLogSheets, ManyFilesInOnePdfWithoutAWindow) {
  dvtest::TempDir dir;
  const std::string data = std::string(DV_DATA_DIR) + "/boring-xml/";
  const QString a = QString::fromStdString(data + "groovyjovy_boring-rs/docs/dtd/BED0400.XML");
  const QString b = QString::fromStdString(data + "GeoFUKUI_opendata/data/BOREHOLE_FUKUI_18000210672001807-BED0001.xml");
  const QString out = QString::fromStdString((dir / "site.pdf").string());
  const auto run = [](const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");  // the tool needs no display of its own
    p.setProcessEnvironment(env);
    p.start(DV_LOGSHEETS_PATH, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
  };
  const QString soils = QString::fromStdString(std::string(DV_SOURCE_DIR) + "/resources/Systems");
  const auto [status, errors] =
      run({"--soils", soils, "--fill", "mono", "--scale", "200", out, a, QString::fromStdString((dir / "none.xml").string()), b});
  EXPECT_EQ(status, 2) << errors.toStdString();  // written, one file left out
  EXPECT_TRUE(errors.contains("none.xml")) << errors.toStdString();
  const auto info = RunTool("pdfinfo", {out});
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->contains(QRegularExpression("Pages:\\s+2\\b"))) << info->toStdString();  // 30 m and 11 m at 1:200
  const auto text = RunTool("pdftotext", {"-enc", "UTF-8", out, "-"});
  ASSERT_TRUE(text);
  const qsizetype first = text->indexOf("B-2"), second = text->indexOf("新堤溜B.No.1");
  EXPECT_GE(first, 0);
  EXPECT_GT(second, first);  // in the order given
  EXPECT_TRUE(text->contains("縮尺 1:200"));

  EXPECT_EQ(run({out}).first, 1);                        // no boring file
  EXPECT_EQ(run({"--scale", "300", out, a}).first, 1);   // no such scale
  EXPECT_EQ(run({QString::fromStdString((dir / "no" / "x.pdf").string()), a}).first, 1);  // cannot be written
  EXPECT_FALSE(fs::exists(dir / "no" / "x.pdf"));
}

// A layer over a page break is named on each page it fills; the header's survey period as the table writes it.
TEST(BoringLogGraph, LongLayersAreNamedOnEveryPageAndTheHeaderItems) {
  CBoringLog log = DeepLog();
  log.surveyStart = "0000-00-00";
  log.surveyEnd = "1999-02-00";
  log.drillingRig = "YBM-05";
  log.siteAgent = "山田";
  Graph g(log, nullptr);
  dvtest::TempDir dir;
  const QString pdf = QString::fromStdString((dir / "long.pdf").string());
  ASSERT_TRUE(g.SavePdf(pdf));
  const auto [l, r] = g.ColumnMm(Graph::kSoilName);
  for (int page : {1, 2}) {  // 粘土 runs from 2 m on the first page to 30 m on the second
    int names = 0;
    for (const Word& w : PdfWords(pdf, page)) names += w.text == "粘土" && w.mm.center().x() > l && w.mm.center().x() < r;
    EXPECT_EQ(names, 1) << "page " << page;
  }
  const auto text = RunTool("pdftotext", {"-f", "1", "-l", "1", "-enc", "UTF-8", pdf, "-"});
  ASSERT_TRUE(text);
  // The font's tilde comes back from the PDF as either wave dash.
  EXPECT_TRUE(text->contains(QRegularExpression("[～〜]1999-02\\n"))) << text->toStdString();
  EXPECT_FALSE(text->contains("0000-00-00"));
  EXPECT_FALSE(text->contains("1999-02-00"));
  EXPECT_TRUE(text->contains("試錐機 YBM-05"));
  EXPECT_TRUE(text->contains("現場代理人 山田"));
}

// A layer drawn in a type estimated from its symbol (the name table lacks its name) carries the mark "推" in the
// column's corner and the footer says what the mark means; a layer the table types carries none.
TEST(BoringLogGraph, EstimatedTypesAreMarked) {
  const CSoilSetting soils = TestSoils();
  CBoringLog log;
  log.totalLength = 10;
  for (const auto& [bottom, name, symbol] : {std::tuple{3.0, "試験土", ""}, {10.0, "強風化粘板岩", "Cy"}}) {
    CBoringLogLayer& l = log.layers.emplace_back();
    l.bottomDepth = bottom;
    l.soilName = name;
    l.soilSymbol = symbol;
  }
  // Without a rock type in the tables the symbol's type is not drawn: nothing is estimated.
  {
    Graph g(log, &soils);
    EXPECT_FALSE(g.HasEstimatedTypes());
  }
  CSoilSetting withRock = soils;
  withRock.types.types.push_back({"岩", {{0, ToColorRef(QColor(120, 120, 120))}}});
  Graph g(log, &withRock);
  EXPECT_FALSE(g.IsEstimated(log.layers[0]));
  EXPECT_TRUE(g.IsEstimated(log.layers[1]));
  ASSERT_TRUE(g.HasEstimatedTypes());
  const QImage page = g.RenderPage(0, kDpi);
  const auto corner = [&](double depth) {
    const double right = g.ColumnMm(Graph::kSoilColumn).second;
    return QRect(Pixel(right - 2.4, g.DepthYMm(0, depth) + 0.3), Pixel(right - 0.3, g.DepthYMm(0, depth) + 2.3));
  };
  EXPECT_EQ(CountPixels(page, corner(0.0), Dark), 0);
  EXPECT_GT(CountPixels(page, corner(3.0), Dark), 10);
}
