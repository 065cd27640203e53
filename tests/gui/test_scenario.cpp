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
#include <fstream>
#include <sstream>
#include <thread>

#include "DialogAnswer.h"
#include "LoopbackServer.h"
#include "PngBytes.h"
#include "MainWindow.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "AreaDlg.h"
#include "app/ManagerApp.h"
#include "export/CmdExportDlg.h"
#include "mapview/MapView.h"
#include "online/TileServerCheck.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}


}  // namespace

TEST(Scenario, DemoSiteFromStartUpToTransfer) {
  // The map servers: every standard-map tile is a plain green picture.
  const std::string tile = dvtest::PngOf(qRgb(180, 210, 180));
  std::atomic<int> checkRequests{0}, tileRequests{0};
  dvtest::LoopbackServer server([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/xyz/std/15/28817/12802.png") ++checkRequests;
    if (req.path.rfind("/xyz/", 0) == 0 && req.path.size() > 4 && req.path.substr(req.path.size() - 4) == ".png") {
      ++tileRequests;
      res.set_content(tile, "image/png");
    } else {
      res.status = 404;
    }
  });

  // The program folder with the shipped soil tables, the servers, and the target stand-in.
  dvtest::TempDir home, data;
  fs::copy(fs::path(DV_SOURCE_DIR) / "resources/Systems", home / "Systems", fs::copy_options::recursive);
  std::ofstream(home / "Servers.json") << "{\"gsiTiles\": \"" << server.origin() << "\", \"gsiMaps\": \""
                                       << server.origin() << "\", \"kunijiban\": \"" << server.origin() << "\"}";
  fs::create_directories(home / "target");
  const fs::path target = home / "target/dvtarget";
  fs::copy_file(DV_TARGET_STANDIN, target);

  // The demo boring folder imported and the demo project written, as the run script does.
  fs::copy(fs::path(DV_SOURCE_DIR) / "samples/demo/borings", data.path(), fs::copy_options::recursive);
  const fs::path project = home / "demo.dvd";
  const std::string env = "DVBORING_SECRET_KEY='" + (home / "secret.key").string() + "' ";
  const std::string tool = env + "'" DVBTOOL_PATH "' --home '" + home.path().string() + "' ";
  ASSERT_EQ(std::system((tool + "import '" + data.path().string() + "' > /dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system((tool + "project '" DV_SOURCE_DIR "/samples/demo/project.txt' '" + project.string() +
                         "' --borings '" + data.path().string() + "' > /dev/null").c_str()),
            0);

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
  for (const auto& m : sink.shown) ADD_FAILURE() << "message: " << m.text;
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
