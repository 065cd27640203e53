// From start-up to the transfer, as a user goes through it with the demo site: the program starts on the demo
// project against loopback map servers, the user draws a new area and transfers; the export folder is written and
// the target program (the stand-in) is started with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <thread>

#include "DialogAnswer.h"
#include "LoopbackServer.h"
#include "PngBytes.h"
#include "MainWindow.h"
#include "RecordingSink.h"
#include "ff/File.h"
#include "TempDir.h"
#include "AreaDlg.h"
#include "app/ManagerApp.h"
#include "export/CmdExportDlg.h"
#include "boring/BoringGroup.h"
#include "ff/Codec.h"
#include "section/BorderDlgs.h"
#include "section/CrossDlg.h"
#include "section/SectionGraphView.h"
#include "Panels.h"
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QTableWidget>
#include "mapview/MapView.h"
#include "online/TileServerCheck.h"

namespace fs = std::filesystem;

namespace {

/// The file's bytes; empty when it is missing (tests wait for files to appear).
std::string Read(const fs::path& file) { return ff::ReadFileBytes(file).value_or(std::string()); }

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}


}  // namespace

/// The demo site as the run script prepares it: loopback map servers (every standard-map tile a plain green picture),
/// a program folder with the shipped soil tables and the target stand-in, the demo borings imported and the demo
/// project written by dvbtool.
struct DemoSite {
  std::string tile = dvtest::PngOf(qRgb(180, 210, 180));
  std::atomic<int> checkRequests{0}, tileRequests{0};
  dvtest::LoopbackServer server{[this](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/xyz/std/15/28817/12802.png") ++checkRequests;
    if (req.path.rfind("/xyz/", 0) == 0 && req.path.size() > 4 && req.path.substr(req.path.size() - 4) == ".png") {
      ++tileRequests;
      res.set_content(tile, "image/png");
    } else {
      res.status = 404;
    }
  }};
  dvtest::TempDir home, data;
  fs::path target, project;

  DemoSite() {
    fs::copy(fs::path(DV_SOURCE_DIR) / "resources/Systems", home / "Systems", fs::copy_options::recursive);
    std::ofstream(home / "Servers.json") << "{\"gsiTiles\": \"" << server.origin() << "\", \"gsiMaps\": \""
                                         << server.origin() << "\", \"kunijiban\": \"" << server.origin() << "\"}";
    fs::create_directories(home / "target");
    target = home / "target/dvtarget";
    fs::copy_file(DV_TARGET_STANDIN, target);
    fs::copy(fs::path(DV_SOURCE_DIR) / "samples/demo/borings", data.path(), fs::copy_options::recursive);
    project = home / "demo.dvd";
    const std::string env = "DVBORING_SECRET_KEY='" + (home / "secret.key").string() + "' ";
    const std::string tool = env + "'" DVBTOOL_PATH "' --home '" + home.path().string() + "' ";
    EXPECT_EQ(std::system((tool + "import '" + data.path().string() + "' > /dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system((tool + "project '" DV_SOURCE_DIR "/samples/demo/project.txt' '" + project.string() +
                           "' --borings '" + data.path().string() + "' > /dev/null").c_str()),
              0);
  }
};

TEST(Scenario, DemoSiteFromStartUpToTransfer) {
  DemoSite site;
  std::atomic<int>& checkRequests = site.checkRequests;
  std::atomic<int>& tileRequests = site.tileRequests;
  const dvtest::TempDir& home = site.home;
  const fs::path& target = site.target;
  const fs::path& project = site.project;

  // Start-up with the project on the command line.
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "secret.key";
  app.lockFile = home / "lock";
  CMainFrame frame(app);
  app.host = &frame;
  app.tileServerCheck = [&] { online::checkTileServer(app.OnlineEnvironment(), app.proxy, sink); };
  ASSERT_TRUE(frame.Start(project.string()));
  app.settings.targetPath = target.string();
  EXPECT_EQ(checkRequests.load(), 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_EQ(frame.windowTitle().toStdString(), "demo.dvd - Brelt_3D 基本データ作成ツール");
  EXPECT_EQ(app.doc.jobsite.zone, 10);
  EXPECT_EQ(app.doc.crosses.crosses.size(), 3u);
  int borings = 0;
  for (std::size_t g = 0; g < app.mainList.GroupCount(); ++g) {
    borings += static_cast<int>(app.mainList.GetGroup(static_cast<int>(g))->size());
  }
  EXPECT_EQ(borings, 39);

  // The window shows the site: tiles come from the loopback server.
  frame.resize(1000, 700);
  frame.show();
  ASSERT_TRUE(WaitFor([&] { return tileRequests.load() > 1; }));

  // A new area drawn with the area tool, then OK.
  frame.AreaStep();
  CManagerView& view = frame.view();
  // From outside the demo area (a press inside it would move it) across the whole window.
  const QPoint from(5, 5), to(view.width() - 5, view.height() - 5);
  ASSERT_EQ(view.AreaPartAt(from), CManagerView::AreaPart::None);
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, to);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
  auto* area = frame.findChild<CAreaDlg*>();
  ASSERT_NE(area, nullptr);
  area->accept();
  EXPECT_FALSE(frame.busy());
  EXPECT_TRUE(app.modified);
  const auto nw = view.agent().viewport().PixelToLonLat(from.x(), from.y());
  EXPECT_NEAR(app.doc.area.corner1.LongitudeDegrees(), nw.lon, 1e-6);

  // The transfer: its dialog answered OK; the export folder is written and the target started with it.
  dvtest::AnswerNextDialog<CCmdExportDlg>([](CCmdExportDlg& d) { d.accept(); });
  frame.TransferStep();
  // One message, which says where the export went and that the target has it.
  ASSERT_EQ(sink.shown.size(), 1u) << sink.Last();
  EXPECT_EQ(sink.Last().rfind("転送データを書き出し、転送先プログラムに渡しました。\nフォルダ名=", 0), 0u) << sink.Last();
  const fs::path out = home / "DvData";
  for (const char* name : {"boring.gbor", "request.txt", "area.txt", "soil.tit", "run.txt"}) {
    EXPECT_TRUE(fs::exists(out / name)) << name;
  }
  EXPECT_NE(Read(out / "boring.gbor").find("No.1"), std::string::npos);
  const fs::path log = home / "target/target.log";
  ASSERT_TRUE(WaitFor([&] { return Read(log).find("started") != std::string::npos; }));
  EXPECT_NE(Read(log).find("started [-DvBoring] [" + out.string() + "/]"), std::string::npos);
  const std::int32_t pid = app.runner.processId;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor([&] { return Read(home / "target/DvPid.txt") == std::to_string(pid) + "\r\n"; }));

  // Closing: no save question after the user saves; shut-down tells the target to stop.
  app.SaveProject(app.doc.projectPath);
  app.modified = false;
  EXPECT_TRUE(frame.close());
  app.Shutdown();
  EXPECT_TRUE(fs::exists(out / "stop.txt"));
  EXPECT_TRUE(WaitFor([&] { return Read(log).find("ended") != std::string::npos; }));
  ::kill(pid, SIGKILL);  // in case it is still there
}

TEST(Scenario, DemoSiteSectionAndBoundaryToTransfer) {
  DemoSite site;
  dvtest::RecordingSink sink;
  CManagerApp app(site.home.path());
  app.secretKeyFile = site.home / "secret.key";
  app.lockFile = site.home / "lock";
  CMainFrame frame(app);
  app.host = &frame;
  ASSERT_TRUE(frame.Start(site.project.string()));
  app.settings.targetPath = site.target.string();
  frame.resize(1200, 800);
  frame.show();
  QApplication::processEvents();
  CManagerView& view = frame.view();
  view.SetLayer(CManagerView::Layer::Borings, true);
  EXPECT_EQ(frame.flowPanel().crossList->count(), 3);
  EXPECT_TRUE(frame.flowPanel().crossBorder->isEnabled());

  // 追加: a new section; the user clicks three borings on the map, then OK.
  frame.CrossStep(false);
  ASSERT_NE(frame.crossDialog(), nullptr);
  EXPECT_TRUE(frame.busy());
  std::vector<const CBoring*> picked;
  for (const char* name : {"No.2", "No.6", "No.10"}) {
    const CBoring* b = nullptr;
    for (std::size_t g = 0; g < app.mainList.GroupCount() && !b; ++g) {
      const CBoringGroup& group = *app.mainList.GetGroup(static_cast<int>(g));
      if (const int i = group.FindByName(name); i >= 0) b = &group[static_cast<std::size_t>(i)];
    }
    ASSERT_NE(b, nullptr) << name;
    int x = 0, y = 0;
    view.agent().viewport().LonLatToPixel(b->latLon.LongitudeDegrees(), b->latLon.LatitudeDegrees(), x, y);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(x, y));
    picked.push_back(b);
  }
  ASSERT_EQ(app.doc.crosses.Current()->BoringCount(), 3);
  EXPECT_EQ(frame.crossDialog()->grid().rowCount(), 3);
  frame.crossDialog()->nameEdit().setText("D-D'");
  frame.crossDialog()->accept();
  EXPECT_FALSE(frame.busy());
  EXPECT_TRUE(app.modified);
  ASSERT_EQ(app.doc.crosses.crosses.size(), 4u);
  EXPECT_EQ(frame.flowPanel().crossList->item(3)->text().toStdString(), "D-D'");

  // 境界線入力: a new border; one point snapped with Shift onto the bottom of the middle boring's first layer.
  double snappedElevation = 0;
  dvtest::AnswerNextDialog<CBorderInputDlg>([&](CBorderInputDlg& d) {
    d.AddBorder();
    const CSectionGraph& g = d.view().graph();
    ASSERT_EQ(g.borings()->items.size(), 3u);
    const CBoring& middle = *g.borings()->items[1];
    ASSERT_FALSE(middle.drawSoils.empty());
    snappedElevation = middle.collarElevation - middle.drawSoils[0].depth;
    const QPointF near = g.ToScreen(middle.sectionDistance, snappedElevation) + QPointF(3, 2);
    d.MousePressed(near, Qt::LeftButton, Qt::ShiftModifier);
    d.MouseReleased(near, Qt::LeftButton, Qt::ShiftModifier);
    d.infoDialog()->accept();
    d.accept();
  });
  frame.BorderStep();
  const dvboring::CBorder& border = app.doc.crosses.borders.borders.back();
  const auto& line = app.doc.crosses.crosses[3].lines.LineFor(border.id);
  ASSERT_EQ(line.points.size(), 1u);
  EXPECT_DOUBLE_EQ(line.points[0].elevation, snappedElevation);

  // The transfer writes the section's plan line and the boundary at the middle boring's position.
  dvtest::AnswerNextDialog<CCmdExportDlg>([](CCmdExportDlg& d) { d.accept(); });
  frame.TransferStep();
  // One message, which says where the export went and that the target has it.
  ASSERT_EQ(sink.shown.size(), 1u) << sink.Last();
  EXPECT_EQ(sink.Last().rfind("転送データを書き出し、転送先プログラムに渡しました。\nフォルダ名=", 0), 0u) << sink.Last();
  const fs::path out = site.home / "DvData";
  std::string crs;
  for (const CBoring* b : picked) crs += QString::asprintf("%.3f,%.3f\r\n", b->RoundedEast(), b->RoundedNorth()).toStdString();
  EXPECT_EQ(Read(out / "D-D'.crs"), crs);
  EXPECT_EQ(Read(out / (border.name + ".bdr")),
            QString::asprintf("%.3f,%.3f,%.3f\r\n", picked[1]->RoundedEast(), picked[1]->RoundedNorth(), snappedElevation)
                .toStdString());
  EXPECT_NE(ff::Cp932ToUtf8(Read(out / "request.txt")).find(border.name + ".bdr"), std::string::npos);
  app.modified = false;
  frame.close();
  app.Shutdown();
  if (app.runner.processId > 0) ::kill(app.runner.processId, SIGKILL);
}

TEST(Scenario, DemoSiteAsGeoPackageFromTheFileMenu) {
  DemoSite site;
  dvtest::RecordingSink sink;
  CManagerApp app(site.home.path());
  app.secretKeyFile = site.home / "secret.key";
  app.lockFile = site.home / "lock";
  CMainFrame frame(app);
  app.host = &frame;
  ASSERT_TRUE(frame.Start(site.project.string()));

  // ファイル → エクスポート → GeoPackage...
  QAction* exportAction = nullptr;
  for (QAction* top : frame.menuBar()->actions()) {
    if (top->text() != "ファイル(&F)") continue;
    for (QAction* a : top->menu()->actions()) {
      if (a->menu() && a->text() == "エクスポート(&E)") {
        for (QAction* b : a->menu()->actions()) {
          if (b->iconText() == "GeoPackage") exportAction = b;
        }
      }
    }
  }
  EXPECT_NE(exportAction, nullptr);

  const fs::path gpkg = site.home / "demo.gpkg";
  ASSERT_TRUE(frame.ExportGeoPackage(QString::fromStdString(gpkg.string()), false));
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.Last().find("GeoPackage を書き出しました。"), std::string::npos) << sink.Last();
  EXPECT_NE(sink.Last().find("断面 3 本、境界線 6 本、境界面 2 面"), std::string::npos) << sink.Last();
  EXPECT_GT(fs::file_size(gpkg), 0u);

  // A file that cannot be written is told, and nothing else changes.
  const fs::path missing = site.home / "no/such.gpkg";
  EXPECT_FALSE(frame.ExportGeoPackage(QString::fromStdString(missing.string()), true));
  EXPECT_NE(sink.Last().find("ファイル名=" + missing.string()), std::string::npos) << sink.Last();
  EXPECT_FALSE(app.modified);
}

// Every screenshot flag exits 1 when its file was not written (a missing folder, a read-only disk, no such dialog)
// and 0 with the picture there; the program reaches only a closed loopback port.
TEST(Screenshots, AFlagExitsWithOneWhenTheFileWasNotWritten) {
  dvtest::TempDir dir;
  const std::string closed = "http://127.0.0.1:9";
  const auto run = [&](const std::string& flags) {
    fs::create_directories(dir / "home");
    dvtest::WriteBytes(dir / "home/Servers.json", "{\"gsiTiles\": \"" + closed + "\", \"gsiMaps\": \"" + closed +
                                                      "\", \"gsiLogin\": \"" + closed + "\", \"kunijiban\": \"" +
                                                      closed + "\"}");
    const std::string command = "QT_QPA_PLATFORM=offscreen DVBORING_SECRET_KEY='" + (dir / "key").string() + "' '" +
                                DVBORING_PATH + "' --home '" + (dir / "home").string() + "' " + flags +
                                " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--screenshot '" + (dir / "window.png").string() + "'"), 0);
  EXPECT_TRUE(dvtest::ReadBytes(dir / "window.png").starts_with("\x89PNG"));
  EXPECT_EQ(run("--screenshot '" + (dir / "missing/window.png").string() + "'"), 1);
  EXPECT_EQ(run("--screenshot-dialog proxy '" + (dir / "missing/proxy.png").string() + "'"), 1);
  EXPECT_EQ(run("--screenshot-dialog no-such-dialog '" + (dir / "d.png").string() + "'"), 1);
  EXPECT_FALSE(fs::exists(dir / "d.png"));
}
