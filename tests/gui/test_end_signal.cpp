// The desktop program ended from outside (a logout, a shut-down, Ctrl+C in its terminal): the real program under
// Qt's offscreen platform, sent SIGTERM or SIGINT once it has started. It ends through its normal shut-down: the
// settings changed in the session are written and the target's stop marker is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <thread>

#include "RecordingSink.h"
#include "TempDir.h"
#include "app/AppSetting.h"
#include "app/ManagerApp.h"

namespace fs = std::filesystem;

namespace {

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(EndSignal, TheProgramEndsCleanlyAndKeepsTheSessionsSettings) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    dvtest::TempDir home, config, runtime, data;
    dvtest::RecordingSink sink;
    // A project to open on the command line: the session's last project, held in memory until the program ends.
    const fs::path project = data / "site.dvd";
    {
      CManagerApp maker(data / "maker");
      maker.secretKeyFile = data / "key";
      ASSERT_TRUE(maker.SaveProject(project.string()));
    }
    // Every service on a closed loopback port; the export folder of an earlier transfer.
    dvtest::WriteBytes(home / "Servers.json",
                       "{\"gsiTiles\": \"http://127.0.0.1:9\", \"gsiMaps\": \"http://127.0.0.1:9\", "
                       "\"kunijiban\": \"http://127.0.0.1:9\", \"gsiLogin\": \"http://127.0.0.1:9\"}");
    fs::create_directories(home / "DvData");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    env.insert("HOME", QString::fromStdString(config.path().string()));
    program.setProcessEnvironment(env);
    program.start(DVBORING_PATH, {"--home", QString::fromStdString(home.path().string()),
                                  QString::fromStdString(project.string())});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The proxy file is created at the start of start-up, after the signals are taken over; the connection check
    // that follows says that the tile server cannot be reached, in a message box that no one answers.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(home / "Proxy.json"); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    ASSERT_TRUE(program.waitForFinished(30000)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    CAppSetting written;
    ASSERT_TRUE(written.Read(home / "setting", data / "unused-key"));
    EXPECT_EQ(written.lastProjectPath, project.string());
    EXPECT_TRUE(fs::exists(home / "DvData/stop.txt"));
  }
}
