// Start-up of the desktop program on the demo site, from the application object to a painted main window: the
// settings, the boring lists (39 borings in four groups), the demo project with its sections, the tile server
// check against a loopback server, the window with its panels, and the first paint. Aim: under 1 s.
//
// Process creation and Qt's own initialisation are outside the loop; they are measured once in main().
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LoopbackServer.h"
#include "MainWindow.h"
#include "PngBytes.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"
#include "mapview/MapView.h"
#include "online/TileServerCheck.h"

namespace fs = std::filesystem;

namespace {

class QuietSink : public ff::win::IMessageSink {
 public:
  ff::win::MessageAnswer Show(const std::string&, const std::string&, ff::win::MessageKind,
                              ff::win::MessageButtons) override {
    return ff::win::MessageAnswer::Ok;
  }
};

struct DemoHome {
  dvtest::TempDir home, data;
  fs::path project;
  std::string tile;
  dvtest::LoopbackServer server{[this](const httplib::Request&, httplib::Response& res) {
    res.set_content(tile, "image/png");
  }};

  DemoHome() {
    tile = dvtest::PngOf(qRgb(200, 220, 200));
    fs::copy(fs::path(DV_SOURCE_DIR) / "resources", home.path(), fs::copy_options::recursive);
    std::ofstream(home / "Servers.json") << "{\"gsiTiles\": \"" << server.origin() << "\"}";
    fs::copy(fs::path(DV_SOURCE_DIR) / "samples/demo/borings", data.path(), fs::copy_options::recursive);
    project = home / "demo.dvd";
    const std::string tool = "DVBORING_SECRET_KEY='" + (home / "key").string() + "' '" DVBTOOL_PATH "' --home '" +
                             home.path().string() + "' ";
    if (std::system((tool + "import '" + data.path().string() + "' > /dev/null 2>&1").c_str()) != 0 ||
        std::system((tool + "project '" DV_SOURCE_DIR "/samples/demo/project.txt' '" + project.string() +
                     "' --borings '" + data.path().string() + "' > /dev/null")
                        .c_str()) != 0) {
      std::abort();
    }
  }
};

DemoHome* gDemo = nullptr;

void StartUpToPaintedWindow(benchmark::State& state) {
  QuietSink sink;
  ff::win::SetMessageSink(&sink);
  for (auto _ : state) {
    CManagerApp app(gDemo->home.path());
    app.secretKeyFile = gDemo->home / "key";
    app.lockFile = gDemo->home / "lock";
    CMainFrame frame(app);
    app.host = &frame;
    app.tileServerCheck = [&] { online::checkTileServer(app.OnlineEnvironment(), app.proxy, sink); };
    if (!frame.Start(gDemo->project.string())) state.SkipWithError("start-up failed");
    frame.show();
    QImage first = frame.grab().toImage();  // the first paint of every widget
    benchmark::DoNotOptimize(first);
    frame.close();
    app.Shutdown();
  }
  ff::win::SetMessageSink(nullptr);
}
BENCHMARK(StartUpToPaintedWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QElapsedTimer qtInit;
  qtInit.start();
  QApplication qapp(argc, argv);
  QFont font("IPAGothic");
  QApplication::setFont(font);
  std::fprintf(stderr, "Qt initialisation: %lld ms\n", static_cast<long long>(qtInit.elapsed()));
  DemoHome demo;
  gDemo = &demo;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
