#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "ArchiveBytes.h"
#include "BoringXmlText.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "ff/win/Secret.h"

namespace fs = std::filesystem;
using dvtest::D;
using dvtest::I32;
using dvtest::Str;

namespace {

// A settings file of version 20241021: no last project, no last add folder; a clear password.
std::string Settings20241021() {
  // The order of the values is the format, as nothing in the bytes names a field; a value moved
  // here lands in another setting. The default zone must stay last, because the zone check below
  // replaces the final four bytes.
  return I32(20241021) + Str("/opt/target/run") + Str("") + Str("/data") + Str("r") +
         I32(12) + D(1.0) + D(140.0) + D(38.0) + I32(1) +  // default map
         Str("user") + Str("secret") + I32(4321) + I32(7);
}

}  // namespace

// Follows one file through a read at the older version, a rewrite at the current one, and two
// further reads, with the right key and with a different one.
TEST(Settings, OlderVersionClearPasswordAndRewrite) {
  dvtest::TempDir dir;
  // The test makes neither the folder k nor the key, so the settings code has to create both by
  // the time Write protects the password.
  const fs::path file = dir / "setting", key = dir / "k/secret.key";
  dvtest::WriteBytes(file, Settings20241021());
  CAppSetting s;
  ASSERT_TRUE(s.Read(file, key));
  EXPECT_EQ(s.targetPath, "/opt/target/run");
  EXPECT_EQ(s.defaultBoringFolder, "/data");
  EXPECT_EQ(s.lastProjectPath, "");
  EXPECT_EQ(s.defaultMap.zoom, 12);
  EXPECT_EQ(s.defaultMap.baseMapKind, 1);
  EXPECT_EQ(s.gsiLoginId, "user");
  EXPECT_EQ(s.gsiPassword, "secret");
  EXPECT_TRUE(s.passwordWasClear());
  EXPECT_EQ(s.targetProcessId, 4321);
  EXPECT_EQ(s.defaultZone, 7);

  // The older version has no such field, so finding this path in the rewritten file shows that the
  // newer layout was used.
  s.lastProjectPath = "/p/a.dvd";
  ASSERT_TRUE(s.Write(file, key));
  const std::string bytes = dvtest::ReadBytes(file);
  // The version comes first in the file. Write puts its own number there, although the object was
  // read from a 20241021 file.
  EXPECT_EQ(bytes.substr(0, 4), I32(20241022));
  // Str gives the form in which the old file held the password, so a clear copy would be found.
  // The search for the project path below shows that strings in this form can be found at all.
  EXPECT_EQ(bytes.find(dvtest::Str("secret")), std::string::npos);  // never in the clear
  EXPECT_NE(bytes.find(dvtest::Str("/p/a.dvd")), std::string::npos);

  CAppSetting again;
  ASSERT_TRUE(again.Read(file, key));
  EXPECT_EQ(again.gsiPassword, "secret");
  EXPECT_FALSE(again.passwordWasClear());
  EXPECT_EQ(again.lastProjectPath, "/p/a.dvd");

  // Another user's key cannot open it: the password is lost, not guessed.
  CAppSetting other;
  // Read still returns true: a password that cannot be opened empties that one field and leaves
  // the others, such as the login id, intact.
  ASSERT_TRUE(other.Read(file, dir / "other/secret.key"));
  EXPECT_EQ(other.gsiPassword, "");
  EXPECT_EQ(other.gsiLoginId, "user");
}

TEST(Settings, OldestFormAndDamage) {
  dvtest::TempDir dir;
  const fs::path file = dir / "setting";
  // This version ends after four strings, so the map and the zone have to come from the defaults,
  // zoom 6 and zone 1.
  dvtest::WriteBytes(file, I32(20161207) + Str("t") + Str("") + Str("") + Str(""));
  CAppSetting s;
  ASSERT_TRUE(s.Read(file, dir / "key"));
  EXPECT_EQ(s.targetPath, "t");
  EXPECT_EQ(s.defaultMap.zoom, 6);
  EXPECT_EQ(s.defaultZone, 1);

  // The object is reused and still holds "t" from the read above. A read that fails part way must
  // put the defaults back, so neither the old value nor the path from the cut file may remain.
  dvtest::WriteBytes(file, Settings20241021().substr(0, 40));
  EXPECT_FALSE(s.Read(file, dir / "key"));
  EXPECT_EQ(s.targetPath, CAppSetting::kDefaultTargetPath);  // defaults, not half a file

  // A default zone outside 1..19 would reach every new project: zone 1 instead.
  for (const std::int32_t zone : {0, 20, -5}) {
    std::string bytes = Settings20241021();
    // The zone is the last integer, so this changes nothing else. 0 and 20 are the nearest values
    // outside the range; the file is still accepted and just the zone is corrected.
    bytes.replace(bytes.size() - 4, 4, I32(zone));
    dvtest::WriteBytes(file, bytes);
    ASSERT_TRUE(s.Read(file, dir / "key"));
    EXPECT_EQ(s.defaultZone, 1) << zone;
  }
}

TEST(Startup, FirstRunSecondInstanceAndShutdown) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  app.lockFile = home / "lock";
  ASSERT_TRUE(app.Startup(""));
  EXPECT_FALSE(app.starting);
  // A missing settings file is created with the defaults; the added-list folder is created.
  CAppSetting written;
  ASSERT_TRUE(written.Read(home / "setting", home / "key"));
  EXPECT_EQ(written.targetPath, "");  // no place of its own here: the transfer asks for it
  EXPECT_EQ(written.defaultZone, 1);
  EXPECT_TRUE(fs::is_directory(home / "AddBoring"));
  ASSERT_EQ(app.mainList.GroupCount(), 1u);
  EXPECT_EQ(app.mainList.GetGroup(0)->name, "[ボーリング]");

  CManagerApp second(home.path());
  second.lockFile = home / "lock";
  second.secretKeyFile = home / "key";
  EXPECT_FALSE(second.Startup(""));
  EXPECT_EQ(sink.Last(), "すでに起動しています。");
  second.Shutdown();  // a refused instance saves nothing

  app.settings.defaultZone = 5;
  bool stopped = false;
  app.Shutdown([&] { stopped = true; });
  EXPECT_TRUE(stopped);
  ASSERT_TRUE(written.Read(home / "setting", home / "key"));
  EXPECT_EQ(written.defaultZone, 5);
  CManagerApp third(home.path());
  third.lockFile = home / "lock";
  third.secretKeyFile = home / "key";
  EXPECT_TRUE(third.Startup(""));  // the lock went with the first instance
}

TEST(Startup, ProgramsWithOtherHomesRunSideBySide) {
  dvtest::TempDir runtime, one, two;
  dvtest::RecordingSink sink;
  // A std::string must not be built from the null that getenv returns for an unset variable. Unset
  // and empty both become "", and both end in unsetenv below.
  const std::string oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  {
    // The default lock file, as the program picks it: one per program folder.
    CManagerApp first(one.path()), other(two.path()), same(one.path() / ".");
    // Only the key is redirected; lockFile keeps its default, which is what this test is about.
    // The path ending in "/." names the first folder again and must lead to the same lock.
    for (CManagerApp* a : {&first, &other, &same}) a->secretKeyFile = runtime / "key";
    ASSERT_TRUE(first.Startup(""));
    EXPECT_TRUE(other.Startup(""));
    EXPECT_FALSE(same.Startup(""));
    EXPECT_EQ(sink.Last(), "すでに起動しています。");
    same.Shutdown();
    other.Shutdown();
    first.Shutdown();
  }
  // The inner block has ended, so the apps are destroyed before the variable changes back.
  if (oldRuntime.empty()) {
    ::unsetenv("XDG_RUNTIME_DIR");
  } else {
    ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
  }
}

// Lays out everything Startup picks up, checks the combined list, then starts again with a saved
// project to see the coordinates move to the project's zone.
TEST(Startup, ListsTargetPidAndCommandLineProject) {
  dvtest::TempDir home, data;
  dvtest::RecordingSink sink;
  // The default boring folder, the added list, the target's process id file and a project on the command line.
  CBoringFile list;
  // The settings below ask for zone 6. With a different zone here the test can tell which of the
  // two the coordinates belong to.
  list.zone = 1;
  list.AddGroup("G").Add(CBoring());
  list.WriteToFolder(data.path().string());
  CBoringFile added;
  CBoring b;
  b.name = "A1";
  // Degrees are stored scaled: 360000.0 stands for 36 degrees and 1360000.0 below for 136.
  b.latLon.latitude = 360000.0;
  b.latLon.longitude = 1360000.0;
  added.AddGroup("追加").Add(b);
  fs::create_directories(home / "AddBoring");
  added.WriteToFolder((home / "AddBoring").string());
  // The id file lies in the folder of the target program. run.exe itself is never created, so
  // Startup has to manage without it, and the line end after the number must not spoil the value.
  dvtest::WriteBytes(home / "target/DvPid.txt", "4242\r\n");
  CAppSetting s;
  s.defaultBoringFolder = data.path().string();
  s.targetPath = (home / "target/run.exe").string();
  s.defaultZone = 6;
  // Has to come before Startup, which would otherwise find no settings file and create one with
  // the defaults.
  ASSERT_TRUE(s.Write(home / "setting", home / "key"));

  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  app.lockFile = home / "lock";
  CManagerDoc project;
  project.NewProject({data.path().string(), CPrmMap(), 6});
  ASSERT_TRUE(app.Startup(""));
  EXPECT_EQ(app.runner.processId, 4242);
  EXPECT_EQ(app.doc.jobsite.zone, 6);  // a new project takes the default zone
  ASSERT_EQ(app.mainList.GroupCount(), 3u);  // [ボーリング], G, 追加
  EXPECT_EQ(app.mainList.GetGroup(2)->name, "追加");
  EXPECT_EQ((*app.mainList.GetGroup(2))[0].name, "A1");
  // Zone 1 coordinates (list file zone 1): 136E lies 6.5 degrees east of the zone's meridian, about 586 km at 36N.
  EXPECT_NEAR((*app.mainList.GetGroup(2))[0].east, 586000.0, 2000.0);

  app.doc.jobsite.siteName = "site";
  ASSERT_TRUE(app.SaveProject((home / "p.dvd").string()));
  // Releases the lock file, which the next instance needs for its own Startup.
  app.Shutdown();

  CManagerApp next(home.path());
  next.secretKeyFile = home / "key";
  next.lockFile = home / "lock";
  ASSERT_TRUE(next.Startup((home / "p.dvd").string()));
  EXPECT_EQ(next.doc.jobsite.siteName, "site");
  EXPECT_EQ(next.mainList.zone, 6);  // lists recomputed for the project's zone
  EXPECT_NEAR((*next.mainList.GetGroup(2))[0].east, 0.0, 1e-6);  // 136E is the central meridian of zone 6
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Takes the command through its refusals (open project, no subfolder, Cancel), then a full import,
// then a repeat that is declined. The app and the folder carry over, so each stage relies on what
// the earlier ones left.
TEST(ImportCommand, Flow) {
  dvtest::TempDir home, data;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  app.lockFile = home / "lock";
  const std::string folder = data.path().string();

  // A non-empty name is enough to count as an open project; no such file exists.
  app.doc.projectFileName = "open.dvd";
  int fails = 0;
  EXPECT_EQ(app.ImportCommand(folder, nullptr, fails), CManagerApp::ImportResult::NotRun);
  EXPECT_EQ(sink.Last(), "開いているファイルを閉じてから、実行してください。\n"
                         "ファイルを閉じるには「ファイル」メニューの「新規作成」を選択します。");
  app.doc.projectFileName.clear();

  dvtest::WriteBytes(data / "direct.xml", dvtest::BoringXmlText("D", 136, 36, "1"));
  EXPECT_EQ(app.ImportCommand(folder, nullptr, fails), CManagerApp::ImportResult::NotRun);
  EXPECT_EQ(sink.Last(), "ボーリングデータフォルダ内にフォルダが１つもありません。\n"
                         "※ボーリングデータ(XML)は１つ下のフォルダに格納してください。");

  sink.answers = {ff::win::MessageAnswer::Cancel};
  // One file for each outcome: a.xml is readable but its elevation of 3000 is above the 2000
  // limit, b.xml is good, c.xml cannot be read.
  dvtest::WriteBytes(data / "g/a.xml", dvtest::BoringXmlText("A", 136, 36, "3000"));
  dvtest::WriteBytes(data / "g/b.xml", dvtest::BoringXmlText("B", 136, 36, "3"));
  dvtest::WriteBytes(data / "g/c.xml", "broken");
  EXPECT_EQ(app.ImportCommand(folder, nullptr, fails), CManagerApp::ImportResult::NotRun);
  EXPECT_EQ(sink.Last(), "ボーリングデータの取り込みを行います。よろしいですか？");

  // Records the path instead of opening it, so the test sees which file the user would get.
  struct Host : IAppHost {
    std::string opened;
    void OpenWithShell(const std::string& p) override { opened = p; }
  } host;
  app.host = &host;
  sink.shown.clear();
  // The Cancel above is used up and nothing else is queued, yet the run goes through and the error
  // file is opened: an unqueued question counts as agreed.
  EXPECT_EQ(app.ImportCommand(folder, nullptr, fails), CManagerApp::ImportResult::Imported);
  // Only the unreadable c.xml counts; a.xml is dropped for its elevation without raising the
  // number.
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(sink.Last(), "ボーリングデータの取り込み中に読み込めないデータがありました。\nエラーファイルを表示しますか？");
  EXPECT_EQ(host.opened, (data / "error.txt").string());
  EXPECT_EQ(app.settings.defaultBoringFolder, folder);
  EXPECT_TRUE(fs::exists(data / "boring.mbo"));
  EXPECT_EQ(app.mainList.GetGroup(0)->name, "[ボーリング]");
  EXPECT_EQ(app.mainList.FindGroup("g"), 1);

  // Importing again asks first; No keeps the existing list.
  sink.answers = {ff::win::MessageAnswer::Ok, ff::win::MessageAnswer::No};
  // Two questions appear in turn, so two answers are queued: Ok for the import itself, No for
  // doing it again.
  EXPECT_EQ(app.ImportCommand(folder, nullptr, fails), CManagerApp::ImportResult::NotRun);
  EXPECT_EQ(sink.Last(), "取り込み済のデータが存在します。再度、取り込みを行いますか？");
}

#include "app/KjImport.h"

TEST(KjImport, FolderImporterAndArea) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "123.xml", dvtest::BoringXmlText("K1", 136.2, 36.1, "5"));
  // This is well-formed XML and must still be counted as failed, because it holds no boring.
  dvtest::WriteBytes(dir / "124.xml", "<html>not a boring</html>");
  CFolderBoringImporter importer;
  // The second argument ends up as sourceKind of the borings, and the serial number comes from the
  // file name: 123.xml gives 123.
  const auto result = importer.ImportFolder(dir.path(), 2);
  ASSERT_EQ(result.group.size(), 1u);
  EXPECT_EQ(result.group[0].sourceKind, 2);
  EXPECT_EQ(result.group[0].serialNo, 123);
  EXPECT_EQ(result.failed, 1);

  CPrmArea area;
  EXPECT_FALSE(KjAreaOf(area).has_value());
  // The corners are south-east and north-west, so neither holds both minima. The result has to be
  // sorted on each axis: west is the smaller of 136.5 and 136.0, north the larger of 36.0 and
  // 36.5.
  area.corner1.SetLatitudeDegrees(36.0);
  area.corner1.SetLongitudeDegrees(136.5);
  area.corner2.SetLatitudeDegrees(36.5);
  area.corner2.SetLongitudeDegrees(136.0);
  const auto kj = KjAreaOf(area);
  ASSERT_TRUE(kj.has_value());
  EXPECT_NEAR(kj->west, 136.0, 1e-9);
  EXPECT_NEAR(kj->north, 36.5, 1e-9);
  EXPECT_NEAR(kj->east, 136.5, 1e-9);
  EXPECT_NEAR(kj->south, 36.0, 1e-9);
}

// A damaged key file (five bytes) cannot open the stored GSI password: the user is told, and saves keep the stored
// value as it was, so that the password opens again once the key is back.
TEST(Settings, ADamagedKeyFileNeverDropsTheStoredPassword) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  const fs::path key = home / "k/secret.key";
  // Each call stands for a new run of the program. The apps can overlap on one lock file here
  // because none of them calls Startup.
  const auto app = [&] {
    auto a = std::make_unique<CManagerApp>(home.path());
    a->secretKeyFile = key;
    a->lockFile = home / "lock";
    return a;
  };
  {
    auto first = app();
    first->LoadSettings();
    first->settings.gsiLoginId = "user";
    first->settings.gsiPassword = "pw";
    ASSERT_TRUE(first->SaveSettings());
  }
  const std::string stored = dvtest::ReadBytes(home / "setting");
  const std::string goodKey = dvtest::ReadBytes(key);
  // The key is present but too short. That differs from the missing key of the first run, which
  // was simply created; this one has to be reported.
  dvtest::WriteBytes(key, goodKey.substr(0, 5));

  auto damaged = app();
  sink.shown.clear();
  damaged->LoadSettings();
  EXPECT_EQ(damaged->settings.gsiPassword, "");
  EXPECT_EQ(sink.Last(), "「国土地理院 ログイン情報」のパスワードを読み込めませんでした。\n暗号鍵ファイルを読み込めません。\n"
                         "ファイル名=" + key.string() + "\n\n保存されているパスワードはそのまま残します。");
  // The password in memory is empty now, but only because it could not be opened. Writing that
  // empty value would destroy the stored one, so the file must stay the same byte for byte.
  ASSERT_TRUE(damaged->SaveSettings());
  EXPECT_EQ(dvtest::ReadBytes(home / "setting"), stored);
  // A new password cannot be protected with that key: the stored one stays, and the user is told.
  sink.shown.clear();
  damaged->settings.gsiPassword = "new";
  // The save reports success although the new password is not stored; the message is the only sign
  // of it.
  ASSERT_TRUE(damaged->SaveSettings());
  EXPECT_EQ(dvtest::ReadBytes(home / "setting"), stored);
  EXPECT_EQ(sink.Last(), "「国土地理院 ログイン情報」のパスワードを保存できませんでした。\n暗号鍵ファイルを読み書きできません。\n"
                         "ファイル名=" + key.string() + "\n\n前回保存したパスワードのままです。");

  dvtest::WriteBytes(key, goodKey);
  // A fresh app is needed, since damaged still holds "new" in memory.
  auto repaired = app();
  repaired->LoadSettings();
  EXPECT_EQ(repaired->settings.gsiPassword, "pw");
}

// Settings changed by a command are written when the command ends, not only at a normal exit, so that a program
// that is killed keeps them; a command that changes nothing writes nothing, and a write that failed is not tried
// (nor said) again until they change once more.
TEST(Startup, SettingsAreWrittenWhenACommandChangesThem) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  app.lockFile = home / "lock";
  ASSERT_TRUE(app.Startup(""));
  const fs::path file = home / "setting";
  ASSERT_TRUE(fs::exists(file));
  const auto stored = [&] {
    CAppSetting s;
    EXPECT_TRUE(s.Read(file, home / "key"));
    return s;
  };

  fs::remove(file);
  EXPECT_TRUE(app.RunGuarded([] {}));
  EXPECT_FALSE(fs::exists(file));  // nothing changed, nothing written

  const struct {
    const char* name;
    std::function<void()> change;
    std::function<bool(const CAppSetting&)> kept;
  } cases[] = {
      {"target path", [&] { app.settings.targetPath = "/opt/target/dvtarget"; },
       [](const CAppSetting& s) { return s.targetPath == "/opt/target/dvtarget"; }},
      {"default folder", [&] { app.settings.defaultBoringFolder = "/data/borings"; },
       [](const CAppSetting& s) { return s.defaultBoringFolder == "/data/borings"; }},
      {"last project", [&] { app.settings.lastProjectPath = "/data/site.dvd"; },
       [](const CAppSetting& s) { return s.lastProjectPath == "/data/site.dvd"; }},
      {"password", [&] { app.settings.gsiPassword = "secret"; },
       [](const CAppSetting& s) { return s.gsiPassword == "secret"; }},
      {"target process", [&] { app.runner.processId = 4321; },
       [](const CAppSetting& s) { return s.targetProcessId == 4321; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(app.RunGuarded(c.change));
    EXPECT_TRUE(c.kept(stored()));
  }
  // A command that fails keeps what it changed in the settings (they are not part of the project put back).
  EXPECT_FALSE(app.RunGuarded([&] {
    app.settings.defaultZone = 7;
    throw std::runtime_error("stop");
  }));
  EXPECT_EQ(stored().defaultZone, 7);

  // The file cannot be written: said once, not again for the same values.
  fs::remove(file);
  fs::create_directories(file / "in-the-way");
  sink.shown.clear();
  EXPECT_TRUE(app.RunGuarded([&] { app.settings.xmlViewerPath = "/usr/bin/viewer"; }));
  EXPECT_EQ(sink.Last(), "ファイルの書込みに失敗しました。");
  EXPECT_TRUE(app.RunGuarded([] {}));
  EXPECT_EQ(sink.shown.size(), 1u);
  fs::remove_all(file);
  app.Shutdown();
  EXPECT_EQ(stored().xmlViewerPath, "/usr/bin/viewer");
}

// The start removes the temporary files that saves of a killed run left in the folders it writes (the program
// folder, the export folder); other files stay.
TEST(Startup, RemovesTheTemporaryFilesOfAKilledRun) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  const std::vector<std::string> stale{"setting.tmpAb3xY9", "DvData/boring.gbor.tmpQ1w2E3",
                                       "DvData/GMLs/x.xml.tmp000000", "site.tmpZ9y8X7.gpkg",
                                       "site.tmpZ9y8X7.gpkg-journal"};
  const std::vector<std::string> kept{"notes.txt", "DvData/request.txt", "site.gpkg"};
  for (const auto& name : stale) dvtest::WriteBytes(home / name, "half");
  for (const auto& name : kept) dvtest::WriteBytes(home / name, "keep");
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  app.lockFile = home / "lock";
  ASSERT_TRUE(app.Startup(""));
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(home / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(home / name)) << name;
  app.Shutdown();
}
