// The command-line tool as a user runs it: exit codes and what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>

#include "BoringXmlText.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "ff/win/InstanceLock.h"
#include "online/ProxyConfig.h"
#include "soil/SoilSetting.h"

namespace fs = std::filesystem;

namespace {

// Starts the built tool through a shell and searches the text it prints for expected fragments;
// JsonNumbers() and At() turn JSON output back into values for the section checks. Commands hand
// their results on through files in temporary folders, so their order within a test matters. The
// tool inherits DVBORING_SECRET_KEY from this process, which is why tests that store or read
// settings set it before the first run. Where a project or a stored password is needed first, a
// test drives CManagerApp directly with the same key file, in a block that ends before the tool
// starts.
struct ToolRun {
  int status;
  std::string out;
};

// Args go to the shell as they are, so the caller escapes what the shell would interpret. Input is
// the format string of printf inside single quotes: "\\n" in a test arrives as a backslash and an
// n, and printf makes the line end. A percent sign or a single quote in it would therefore be
// misread. A folder, if given, becomes the current folder of the tool, against which its relative
// paths are resolved.
ToolRun Dvbtool(const std::string& args, const std::string& input = {}, const std::string& folder = {}) {
  // The status of a shell pipeline is that of its last command, so the exit code is the tool's and
  // not printf's. The redirection merges error messages into the same text as normal output.
  const std::string command = (folder.empty() ? std::string() : "cd '" + folder + "' && ") + "printf '" + input +
                              "' | " + DVBTOOL_PATH + " " + args + " 2>&1";
  ToolRun r{0, {}};
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // The output is read to its end before pclose(), since a tool still writing into a closed pipe
    // would be killed and its status lost.
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(p);
    // The wait status packs the exit code with other bits. A shell ended by a signal has no exit
    // code and gives -1, which no expected status equals.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

/// p.dvd in home: a project of the program folder's settings around the test boring (136.1-136.3 E, 36.0-36.2 N),
/// its ground from the collars, saved by the program.
bool SaveProjectAroundTheBoring(const dvtest::TempDir& home) {
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  app.LoadSettings();
  app.doc.jobsite.groundSource = 1;
  app.doc.area.corner1.SetLatitudeDegrees(36.2);
  app.doc.area.corner1.SetLongitudeDegrees(136.1);
  app.doc.area.corner2.SetLatitudeDegrees(36.0);
  app.doc.area.corner2.SetLongitudeDegrees(136.3);
  return app.SaveProject((home / "p.dvd").string());
}

}  // namespace

TEST(Dvbtool, ImportShowExportAndTheSmallCommands) {
  dvtest::TempDir home, data;
  dvtest::WriteBytes(data / "g/a.xml", dvtest::BoringXmlText("A1", 136.2, 36.1, "10"));
  dvtest::WriteBytes(data / "g/b.xml", dvtest::BoringXmlText("B1", 136.21, 36.11, "3000"));
  fs::create_directories(home / "Systems");
  fs::copy_file(fs::path(DV_SOURCE_DIR) / "resources/Systems/SoilType.csv", home / "Systems/SoilType.csv");
  // A soil name table of the user's own, empty: kept as it is when dvbtool gives the folder the shipped files.
  dvtest::WriteBytes(home / "Systems/SoilName.csv", "SOIL_NAME,1\r\n0\r\n");
  const std::string h = "--home " + home.path().string() + " ";
  setenv("DVBORING_SECRET_KEY", (home / "key").c_str(), 1);

  ToolRun r = Dvbtool(h + "import " + data.path().string());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("imported 1 borings in 1 groups"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("孔口標高=3000.000 > 2000.0："), std::string::npos) << r.out;

  r = Dvbtool("show " + (data / "boring.mbo").string());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"name\": \"A1\""), std::string::npos) << r.out;
  r = Dvbtool(h + "show " + (home / "setting").string());
  EXPECT_NE(r.out.find("\"defaultBoringFolder\": \"" + data.path().string() + "\""), std::string::npos) << r.out;
  r = Dvbtool("show " + (home / "Systems/SoilType.csv").string());
  EXPECT_NE(r.out.find("\"kind\": \"soilTypes\""), std::string::npos) << r.out;

  // A project around the boring, saved by the program, then exported by the tool.
  ASSERT_TRUE(SaveProjectAroundTheBoring(home));
  r = Dvbtool(h + "export " + (home / "p.dvd").string() + " --out " + (home / "out").string());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[dem]"), std::string::npos) << r.out;
  EXPECT_EQ(fs::exists(home / "out/boringHide.gbor"), true);
  // The home's name table is empty: the one layer (砂) is typed by its words and goes without a stratum label.
  EXPECT_NE(r.out.find("layers: 1, of them typed by the fallback (no stratum label): 1"), std::string::npos) << r.out;
  r = Dvbtool(h + "show " + (home / "p.dvd").string());
  EXPECT_NE(r.out.find("\"kind\": \"project\""), std::string::npos) << r.out;

  // A project from a text description: a section through the imported boring.
  dvtest::WriteBytes(home / "site.txt",
                     "# demo\nsite=現場A\nzone=6\nground=1\narea=36.2,136.1,36.0,136.3\nmap=13,1.0,136.2,36.1\n"
                     "section=S1,0x0000FF,A1\n");
  r = Dvbtool(h + "project " + (home / "site.txt").string() + " " + (home / "q.dvd").string() + " --borings " +
              data.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 7: a section needs two borings"), std::string::npos) << r.out;
  dvtest::WriteBytes(home / "site.txt", "site=現場A\nzone=6\nsection=S1,0x0000FF,A1,A1\n");
  r = Dvbtool(h + "project " + (home / "site.txt").string() + " " + (home / "q.dvd").string() + " --borings " +
              data.path().string());
  EXPECT_EQ(r.status, 0) << r.out;
  r = Dvbtool(h + "show " + (home / "q.dvd").string());
  EXPECT_NE(r.out.find("\"siteName\": \"現場A\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"boringName\": \"A1\""), std::string::npos) << r.out;
  const auto compact = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  };
  EXPECT_NE(compact(r.out).find("\"view\":{\"top\":null,\"bottom\":null,\"exaggeration\":0,\"waterReading\":0}"),
            std::string::npos)
      << r.out;
  {
    // A section's view and a border's style and fill as the block after the records keeps them.
    CManagerApp app(home.path());
    app.settings.defaultBoringFolder = data.path().string();
    ASSERT_TRUE(app.OpenProject((home / "q.dvd").string()));
    app.doc.crosses.crosses[0].view = {12.5, -30, 5, dvboring::WaterReading::Last};
    dvboring::CBorder& border = app.doc.crosses.borders.Add();
    border.style = dvboring::BorderStyle::Inferred;
    border.fill = 0x00FF00;
    ASSERT_TRUE(app.SaveProject((home / "q.dvd").string()));
  }
  r = Dvbtool(h + "show " + (home / "q.dvd").string());
  EXPECT_NE(compact(r.out).find("\"view\":{\"top\":12.5,\"bottom\":-30,\"exaggeration\":5,\"waterReading\":2}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(compact(r.out).find("\"style\":\"inferred\",\"fill\":65280"), std::string::npos) << r.out;
  // Elevation files from a folder beside the description, of the 10 m mesh; a mesh size that does not exist.
  dvtest::WriteBytes(home / "site.txt", "site=現場A\nzone=6\nground=0\ndem=elev,10\nsection=S1,0x0000FF,A1,A1\n");
  r = Dvbtool(h + "project " + (home / "site.txt").string() + " " + (home / "q.dvd").string() + " --borings " +
              data.path().string());
  EXPECT_EQ(r.status, 0) << r.out;
  r = Dvbtool(h + "show " + (home / "q.dvd").string());
  EXPECT_NE(r.out.find("\"source\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"meshKind\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"folder\": \"" + (home / "elev").string() + "\""), std::string::npos) << r.out;
  dvtest::WriteBytes(home / "site.txt", "site=現場A\nzone=6\ndem=elev,7\n");
  r = Dvbtool(h + "project " + (home / "site.txt").string() + " " + (home / "q.dvd").string() + " --borings " +
              data.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 3: bad dem"), std::string::npos) << r.out;
  // Boundary lines: two lines of one border on the section, and a line on a section that is not there.
  dvtest::WriteBytes(home / "site.txt",
                     "site=現場A\nzone=6\nsection=S1,0x0000FF,A1,A1\nborder=砂層上面,0x00FF00,S1,0,1.5,10,-2.25\n"
                     "border=砂層上面,0x0000FF,S1,12,-3\n");
  r = Dvbtool(h + "project " + (home / "site.txt").string() + " " + (home / "q.dvd").string() + " --borings " +
              data.path().string());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("(1 sections, 1 borders)"), std::string::npos) << r.out;
  r = Dvbtool(h + "show " + (home / "q.dvd").string());
  EXPECT_NE(r.out.find("\"name\": \"砂層上面\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"color\": 65280"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"elevation\": -2.25"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"distance\": 12"), std::string::npos) << r.out;
  // A bad colour of a section or a border, or a point no section holds, is a bad line with its number (before, a
  // section's colour ended the tool with an uncaught exception).
  for (const char* bad : {"border=b,0x1,S2,0,0\n", "border=b,0x1,S1,0\n", "border=b,0x1,S1,0,x\n", "border=b,red,S1,0,0\n",
                          "border=b,0x1,S1,0,1e308\n", "border=b,0x1,S1,0,-20000\n", "section=S2,red,A1,A1\n",
                          "section=S2,,A1,A1\n", "section=S2,0x1000000,A1,A1\n",
                          "section=S2,99999999999999999999999,A1,A1\n"}) {
    dvtest::WriteBytes(home / "site.txt", std::string("site=A\nzone=6\nsection=S1,0x0000FF,A1,A1\n") + bad);
    r = Dvbtool(h + "project " + (home / "site.txt").string() + " " + (home / "q.dvd").string() + " --borings " +
                data.path().string());
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.out.find("line 4: "), std::string::npos) << r.out;
  }

  struct Case {
    std::string args, input;
    int status;
    std::string expected;
  } cases[] = {
      {"mesh", "139.7671 35.6812\\n", 0, "53394611\n"},
      {"mesh", "x y\\n", 1, "line 1"},
      {"cover 139.7671 35.6812 139.7672 35.6810", "", 0, "53394611\n"},
      {"cover 1 2", "", 1, "usage"},
      {"xy 9", "139.8333333333 36\\n", 0, "0.0000 0.0000\n"},
      {"boring /no/such.xml", "", 1, "cannot read"},
      {"show /no/such.dvd", "", 1, "no such file"},
      {"frobnicate", "", 2, "unknown command"},
      {"project /no/such.txt out.dvd", "", 1, "cannot read"},
  };
  for (const auto& c : cases) {
    r = Dvbtool(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
  }
}

// Writes that fail are failures: no success line, exit status 1.
TEST(Dvbtool, ImportAndExportReportWhatCouldNotBeWritten) {
  dvtest::TempDir home, data;
  dvtest::WriteBytes(data / "g/a.xml", dvtest::BoringXmlText("A1", 136.2, 36.1, "10"));
  const std::string h = "--home " + home.path().string() + " ";
  setenv("DVBORING_SECRET_KEY", (home / "key").c_str(), 1);

  struct Case {
    const char* name;
    fs::path blocked;  // a folder where the command must write a file
    std::string error;
  } cases[] = {
      {"boring list", data / "boring.mbo", "import: cannot write " + (data / "boring.mbo").string()},
      {"settings", home / "setting", "import: cannot write the settings file " + (home / "setting").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(c.blocked);
    fs::create_directories(c.blocked / "x");
    const ToolRun r = Dvbtool(h + "import " + data.path().string());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.error), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("imported"), std::string::npos) << r.out;
    fs::remove_all(c.blocked);
  }
  ASSERT_EQ(Dvbtool(h + "import " + data.path().string()).status, 0);

  ASSERT_TRUE(SaveProjectAroundTheBoring(home));
  fs::create_directories(home / "out/request.txt/x");
  ToolRun r = Dvbtool(h + "export " + (home / "p.dvd").string() + " --out " + (home / "out").string());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("転送データの書き込みに失敗しました。"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("exported to"), std::string::npos) << r.out;
  dvtest::WriteBytes(home / "file", "x");
  r = Dvbtool(h + "export " + (home / "p.dvd").string() + " --out " + (home / "file").string());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("cannot empty or create the export folder"), std::string::npos) << r.out;
}

// The elevation downloader started by "dvbtool export" with a program folder given relative to the current folder:
// it is found, it is told an absolute download folder, and it gets the proxy of the program folder's Proxy.json.
TEST(Dvbtool, ExportWithARelativeProgramFolderAndItsProxy) {
  // The program folder is "h" inside the work folder, so that it can be named relative to the
  // current folder.
  dvtest::TempDir work;
  const fs::path home = work / "h";
  setenv("DVBORING_SECRET_KEY", (work / "key").c_str(), 1);
  fs::create_directories(home);
  {
    dvtest::RecordingSink sink;
    CManagerApp app(home);
    app.secretKeyFile = work / "key";
    app.LoadSettings();
    app.settings.gsiLoginId = "id";
    app.settings.gsiPassword = "pw";
    ASSERT_TRUE(app.SaveSettings());
    // With these two values at 0 the export starts the downloader. The other export tests set
    // groundSource to 1 and provide no downloader.
    app.doc.jobsite.groundSource = 0;
    app.doc.dem.source = 0;
    app.doc.area.corner1.SetLatitudeDegrees(36.01);
    app.doc.area.corner1.SetLongitudeDegrees(139.82);
    app.doc.area.corner2.SetLatitudeDegrees(36.0);
    app.doc.area.corner2.SetLongitudeDegrees(139.83);
    ASSERT_TRUE(app.SaveProject((work / "p.dvd").string()));
    online::ProxyConfig proxy;
    proxy.UseProxyServer = proxy.UseAuth = true;
    proxy.ProxyServer = "proxy.example";
    proxy.ProxyPort = 3128;
    proxy.UserName = "yamada";
    proxy.PassWord = "s3cret";
    // The proxy password is stored with the key file that the tool will find through the
    // environment variable.
    ASSERT_TRUE(online::saveProxyConfig(proxy, home / "Proxy.json", work / "key"));
  }
  // A downloader that keeps its request and reports success.
  dvtest::WriteBytes(home / "GridPuller/GridPuller",
                     "#!/bin/sh\ncp request.xml seen.xml\npwd > where.txt\nprintf 'OK\\r\\n' > result.txt\n");
  // A newly written file is not executable, and the script could not be started without this.
  fs::permissions(home / "GridPuller/GridPuller", fs::perms::owner_all);

  // All three paths are relative to the work folder, which Dvbtool() makes current first.
  const ToolRun r = Dvbtool("--home h export p.dvd --out out", {}, work.path().string());
  const std::string seen = dvtest::ReadBytes(home / "GridPuller/seen.xml");
  // ReadBytes() gives an empty string for a missing file, so this stops the test if the downloader
  // was not started in its own folder. The exit status is not checked; what counts is the request
  // the script kept.
  ASSERT_FALSE(seen.empty()) << r.out;
  EXPECT_NE(seen.find("<UseProxy>1</UseProxy>"), std::string::npos) << seen;
  EXPECT_NE(seen.find("<UseAuth>1</UseAuth>"), std::string::npos) << seen;
  EXPECT_NE(seen.find("<Server>proxy.example</Server>"), std::string::npos) << seen;
  // The folder was given as "h" but must arrive absolute and with a closing slash, because the
  // downloader runs in another current folder.
  EXPECT_NE(seen.find("<DlFolder>" + (home / "Download").string() + "/</DlFolder>"), std::string::npos) << seen;
}

// The password is saved with a good key, shown, and shown again after the key file has been
// overwritten.
TEST(Dvbtool, ShowSaysAStoredPasswordIsThereWhenItsKeyCannotBeRead) {
  dvtest::TempDir work;
  setenv("DVBORING_SECRET_KEY", (work / "key").c_str(), 1);
  {
    dvtest::RecordingSink sink;
    CManagerApp app(work.path());
    app.secretKeyFile = work / "key";
    app.LoadSettings();
    app.settings.gsiPassword = "pw";
    ASSERT_TRUE(app.SaveSettings());
  }
  ToolRun r = Dvbtool("show " + (work / "setting").string());
  EXPECT_NE(r.out.find("\"gsiPasswordSet\": true"), std::string::npos) << r.out;
  // With a good key the field is absent altogether, not false.
  EXPECT_EQ(r.out.find("gsiPasswordUnreadable"), std::string::npos) << r.out;
  dvtest::WriteBytes(work / "key", "short");  // a damaged key file
  r = Dvbtool("show " + (work / "setting").string());
  EXPECT_NE(r.out.find("\"gsiPasswordSet\": true"), std::string::npos) << r.out;
  // Both fields are true now, which keeps a password that cannot be decrypted apart from one that
  // was never set.
  EXPECT_NE(r.out.find("\"gsiPasswordUnreadable\": true"), std::string::npos) << r.out;
}

TEST(Dvbtool, LogPrintsLayersTestsAndWaterAsJson) {
  const std::string file = std::string(DV_DATA_DIR) + "/boring-xml/groovyjovy_boring-rs/docs/dtd/BED0210.XML";
  ToolRun r = Dvbtool("log " + file);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* part : {"\"layers\": [", "\"penetrationTests\": [", "\"groundWater\": [", "\"name\": \"B-2\"",
                           "\"bottomDepth\": 1.8,", "\"soilName\": \"埋土\"", "\"soilName\": \"軟岩\"",
                           "\"nValue\": 17,", "\"depth\": 5.05,", "\"date\": \"2001-05-21\""}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
  // The first water level of the file is empty: null, never 0.
  const auto water = r.out.find("\"groundWater\": [");
  // Fatal on purpose: searching from npos finds nothing, and the check below that no depth is 0
  // would then pass without having looked at anything.
  ASSERT_NE(water, std::string::npos);
  EXPECT_NE(r.out.find("\"depth\": null", water), std::string::npos) << r.out;
  // The search starts at the water list, so depths of earlier lists do not count. The comma after
  // the 0 restricts the match to exactly 0; a depth such as 0.5 is allowed.
  EXPECT_EQ(r.out.find("\"depth\": 0,", water), std::string::npos) << r.out;
  // Layers come in file order.
  EXPECT_LT(r.out.find("\"soilName\": \"埋土\""), r.out.find("\"soilName\": \"軟岩\""));

  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "bad.xml", "not a boring file\n");
  r = Dvbtool("log " + (dir / "bad.xml").string());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("dvbtool: log:"), std::string::npos) << r.out;
  r = Dvbtool("log " + (dir / "missing.xml").string());
  EXPECT_EQ(r.status, 1) << r.out;
}

namespace {

// The numbers after each occurrence of "key": in JSON text.
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
  std::vector<double> out;
  // The closing quote and colon belong to the search text, so "distance" does not also match
  // "distanceA". Values come back in the order they are printed.
  const std::string k = "\"" + key + "\": ";
  for (auto at = json.find(k); at != std::string::npos; at = json.find(k, at + 1)) {
    // strtod stops at the first character that is not part of a number, so the comma or line end
    // after it does no harm. A null would be read as 0.
    out.push_back(std::strtod(json.c_str() + at + k.size(), nullptr));
  }
  return out;
}

// Linear between the (distance, elevation) points of a line.
double At(const std::vector<std::pair<double, double>>& line, double d) {
  // Points must come in rising distance. On the line clayA below, distance 1500 lies between
  // 1314.4 and 1762.9, so the result is -0.51 - 1.48 * 185.6 / 448.5, about -1.12. Writing i + 1 <
  // size() instead of i < size() - 1 keeps an empty line from wrapping round.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (d >= line[i].first && d <= line[i + 1].first) {
      return line[i].second +
             (line[i + 1].second - line[i].second) * (d - line[i].first) / (line[i + 1].first - line[i].first);
    }
  }
  // Outside the line, or with fewer than two points, there is no value. NaN makes any EXPECT_NEAR
  // fail, where a number might pass by chance.
  return std::nan("");
}

}  // namespace

// The demo site: A-A' and B-B' cross once; both boundaries are drawn on both.
TEST(Dvbtool, SectionsCheckAndDraftOnTheDemoSite) {
  dvtest::TempDir home, data;
  fs::copy(fs::path(DV_SOURCE_DIR) / "samples/demo/borings", data.path(), fs::copy_options::recursive);
  fs::copy(fs::path(DV_SOURCE_DIR) / "resources/Systems", home / "Systems", fs::copy_options::recursive);
  setenv("DVBORING_SECRET_KEY", (home / "key").c_str(), 1);
  const std::string h = "--home " + home.path().string() + " ";
  const std::string project = (home / "demo.dvd").string();
  ASSERT_EQ(Dvbtool(h + "import " + data.path().string()).status, 0);
  ToolRun r = Dvbtool(h + "project " + DV_SOURCE_DIR + "/samples/demo/project.txt " + project + " --borings " +
                      data.path().string());
  ASSERT_EQ(r.status, 0) << r.out;

  // The lines as samples/demo/project.txt gives them.
  const std::vector<std::pair<double, double>> clayA = {{0.0, 1.99},      {447.3, 1.94},   {901.4, 0.95},
                                                        {1314.4, -0.51},  {1762.9, -1.99}, {2211.0, -3.04}};
  const std::vector<std::pair<double, double>> clayB = {
      {0.0, -0.20}, {400.1, -0.57}, {805.9, -1.61}, {1174.9, -2.22}, {1591.5, -1.19}};
  const std::vector<std::pair<double, double>> rockA = {{0.0, -6.91},     {447.3, -7.53},   {901.4, -9.09},
                                                        {1314.4, -10.35}, {1762.9, -12.03}, {2211.0, -12.58}};
  const std::vector<std::pair<double, double>> rockB = {
      {0.0, -9.27}, {400.1, -10.51}, {805.9, -12.52}, {1174.9, -13.59}, {1591.5, -12.36}};

  r = Dvbtool(h + "sections check " + project + " --json");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* key : {"\"sectionA\": \"A-A'\"", "\"sectionB\": \"B-B'\"", "\"border\": \"沖積粘土層下面\"",
                          "\"border\": \"基盤岩上面\"", "\"northing\": ", "\"easting\": "}) {
    EXPECT_NE(r.out.find(key), std::string::npos) << key << "\n" << r.out;
  }
  const auto dA = JsonNumbers(r.out, "distanceA"), dB = JsonNumbers(r.out, "distanceB");
  const auto eA = JsonNumbers(r.out, "elevationA"), eB = JsonNumbers(r.out, "elevationB");
  const auto diff = JsonNumbers(r.out, "difference");
  ASSERT_EQ(dA.size(), 2u) << r.out;  // C-C' crosses neither
  ASSERT_EQ(diff.size(), 2u);
  // The crossing lies between the fourth and fifth borings of A-A' and the second and third of B-B'.
  EXPECT_GT(dA[0], 1314.4);
  EXPECT_LT(dA[0], 1762.9);
  EXPECT_GT(dB[0], 400.1);
  EXPECT_LT(dB[0], 805.9);
  EXPECT_NEAR(eA[0], At(clayA, dA[0]), 0.01);
  EXPECT_NEAR(eB[0], At(clayB, dB[0]), 0.01);
  EXPECT_NEAR(eA[1], At(rockA, dA[1]), 0.01);
  EXPECT_NEAR(eB[1], At(rockB, dB[1]), 0.01);
  EXPECT_NEAR(diff[0], eA[0] - eB[0], 1e-9);
  EXPECT_NEAR(diff[1], eA[1] - eB[1], 1e-9);
  EXPECT_GT(std::abs(diff[0]), 0.1);  // the clay lines differ by about 0.12 m there

  // Text: one line per pair; a tolerance below a difference exits 1.
  r = Dvbtool(h + "sections check " + project + " --tolerance 0.1");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("A-A'\tB-B'\t沖積粘土層下面\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A-A'\tB-B'\t基盤岩上面\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("over 0.100 m"), std::string::npos) << r.out;

  // The draft of the bedrock top on A-A' from the first N of 50: the bedrock tops the demo's logs give (the lines of
  // the description were drawn through them), and at the crossing B-B''s line.
  r = Dvbtool(h + "sections draft " + project + " A-A\\' 基盤岩上面 --n 50 --json");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto d = JsonNumbers(r.out, "distance"), e = JsonNumbers(r.out, "elevation");
  ASSERT_EQ(d.size(), 7u) << r.out;
  std::size_t boring = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (std::abs(d[i] - dA[1]) < 0.01) {
      EXPECT_NEAR(e[i], eB[1], 0.001);
      continue;
    }
    ASSERT_LT(boring, rockA.size());
    EXPECT_NEAR(d[i], rockA[boring].first, 0.1) << i;
    EXPECT_NEAR(e[i], rockA[boring].second, 0.005) << i;
    ++boring;
  }
  EXPECT_EQ(boring, rockA.size());

  // Saved into the project: the check then finds the bedrock lines tied.
  r = Dvbtool(h + "sections draft " + project + " A-A\\' 基盤岩上面 --n 50 --save");
  ASSERT_EQ(r.status, 0) << r.out;
  r = Dvbtool(h + "sections check " + project + " --json");
  EXPECT_NEAR(JsonNumbers(r.out, "difference").at(1), 0.0, 0.001) << r.out;

  // A rule that finds nothing (no N of 999 in the logs) changes nothing, says so and exits 1, also with --save.
  const std::string before = dvtest::ReadBytes(project);
  r = Dvbtool(h + "sections draft " + project + " A-A\\' 基盤岩上面 --n 999 --save");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("nothing was changed"), std::string::npos) << r.out;
  EXPECT_TRUE(dvtest::ReadBytes(project) == before);

  for (const char* bad : {"sections check", "sections draft " , "sections frob x",
                          "sections draft /no/such.dvd A B --n 50"}) {
    r = Dvbtool(h + bad);
    EXPECT_EQ(r.status, 1) << bad;
  }
  // The other rules on A-A' (boring points only; the crossing's tie aside). The top of the first layer of rock is
  // the bedrock line of project.txt. N >= 10 held for three tests in a row is reached only in the rock at the last
  // boring, while held over 3 m it is reached in the sand below the clay there (the clay line's last point).
  const auto boringPoints = [&](const std::string& flags) {
    ToolRun run = Dvbtool(h + "sections draft " + project + " A-A\\' 基盤岩上面 " + flags + " --json");
    EXPECT_EQ(run.status, 0) << flags << "\n" << run.out;
    const auto ds = JsonNumbers(run.out, "distance"), es = JsonNumbers(run.out, "elevation");
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < ds.size(); ++i) {
      if (std::abs(ds[i] - dA[1]) > 0.01) out.emplace_back(ds[i], es[i]);
    }
    return out;
  };
  const auto rockTop = boringPoints("--top-types 岩");
  ASSERT_EQ(rockTop.size(), rockA.size());
  for (std::size_t i = 0; i < rockA.size(); ++i) {
    EXPECT_NEAR(rockTop[i].first, rockA[i].first, 0.1) << i;
    EXPECT_NEAR(rockTop[i].second, rockA[i].second, 0.005) << i;
  }
  const auto held = boringPoints("--n 10 --held 3"), thick = boringPoints("--n 10 --metres 3");
  ASSERT_EQ(held.size(), 6u);
  ASSERT_EQ(thick.size(), 6u);
  EXPECT_NEAR(held.back().second, rockA.back().second, 0.005);
  EXPECT_NEAR(thick.back().second, clayA.back().second, 0.005);
  // Nearby borings add points between the section's own, which stay.
  const auto withNearby = boringPoints("--n 50 --nearby 300");
  EXPECT_GT(withNearby.size(), rockA.size());
  for (const auto& p : rockA) {
    EXPECT_TRUE(std::any_of(withNearby.begin(), withNearby.end(), [&](const auto& q) {
      return std::abs(q.first - p.first) < 0.1 && std::abs(q.second - p.second) < 0.005;
    })) << p.first;
  }
  for (std::size_t i = 1; i < withNearby.size(); ++i) EXPECT_GE(withNearby[i].first, withNearby[i - 1].first);
  // Flags that make no rule, or that do not go together.
  const struct {
    const char* flags;
    const char* message;
  } refused[] = {
      {"--types 岩 --held 2", "--held and --metres go with --n"},
      {"--n 50 --held 0", "--held needs a whole number"},
      {"--n 50 --held 2.5", "--held needs a whole number"},
      {"--n 50 --metres -1", "--metres needs a thickness"},
      {"--n 50 --nearby 0", "--nearby needs a distance"},
      {"--n 50 --types 岩", "usage"},
      {"--top-types 無い種類", "no soil type 無い種類"},
  };
  for (const auto& c : refused) {
    r = Dvbtool(h + "sections draft " + project + " A-A\\' 基盤岩上面 " + c.flags);
    EXPECT_EQ(r.status, 1) << c.flags;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.flags << "\n" << r.out;
  }

  r = Dvbtool(h + "sections draft " + project + " X-X 基盤岩上面 --n 50");
  EXPECT_NE(r.out.find("no section named X-X"), std::string::npos) << r.out;
  r = Dvbtool(h + "sections draft " + project + " A-A\\' 基盤岩上面 --types 無い種類");
  EXPECT_NE(r.out.find("no soil type 無い種類"), std::string::npos) << r.out;
}

// The official format 4.00 example (penetrations in millimetres): steps of their own length, the hammer sinking
// under its own weight over 34 cm, and the notes at their own depths.
TEST(Dvbtool, LogSheetPrintsTheColumnsAndTestTextsAsDrawn) {
  const std::string file = std::string(DV_DATA_DIR) + "/boring-xml/groovyjovy_boring-rs/docs/dtd/BED0400.XML";
  ToolRun r = Dvbtool("log " + file + " --sheet");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* part :
       {"\"notes\": [", "\"colorTones\": [", "\"densities\": [", "\"consistencies\": [", "\"layers\": [",
        "\"depth\": 1.15,\n      \"steps\": [\n        \"1/15\",\n        \"1/16\",\n        \"1/14\"\n      ],\n"
        "      \"total\": \"3/45\"",
        "\"depth\": 6.15,\n      \"steps\": [\n        \"自沈/34\"\n      ],\n      \"total\": \"自沈/34\"",
        "\"depth\": 7.15,\n      \"steps\": [\n        \"2\",\n        \"3\",\n        \"3\"\n      ],\n"
        "      \"total\": \"8\"",
        "\"top\": 1.8,\n      \"bottom\": 3,\n      \"text\": \"含水量多い。 腐植物混入。\""}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
  EXPECT_EQ(Dvbtool("log --sheet").status, 1);
  // Each layer with the type it is drawn in and how that was found (the shipped soil tables of a fresh home).
  EXPECT_NE(r.out.find("\"text\": \"埋土（砂）\",\n      \"soilType\": \"盛土\",\n      \"typeFound\": \"table\""),
            std::string::npos)
      << r.out;
  const ToolRun estimated = Dvbtool("log " + std::string(DV_DATA_DIR) +
                                    "/boring-xml/GeoFUKUI_jiban-opendata/data/18000187002310092/DATA/BED0001.XML --sheet");
  ASSERT_EQ(estimated.status, 0);
  EXPECT_NE(estimated.out.find("\"text\": \"埋土、砂\",\n      \"soilType\": \"盛土\",\n      \"typeFound\": \"symbol\""),
            std::string::npos)
      << estimated.out;

  // Each layer's soil type and pattern: a fresh home gets the shipped tables (埋土（砂） is fill); with tables of its
  // own, their type (埋土（砂） entered as sand).
  dvtest::TempDir bare, tables;
  const std::string fill =
      "\"text\": \"埋土（砂）\",\n      \"soilType\": \"盛土\",\n      \"typeFound\": \"table\",\n      \"pattern\": \"盛土\"";
  ToolRun fallback = Dvbtool("--home '" + bare.path().string() + "' log " + file + " --sheet");
  EXPECT_NE(fallback.out.find(fill), std::string::npos) << fallback.out;
  CSoilSetting soils;
  soils.types.types = {{"砂質土", {{0, 0xFFFFFF}}}};
  soils.names.rows = {{"埋土（砂）", "砂質土"}};
  std::filesystem::create_directories(tables / "Systems");
  ASSERT_TRUE(soils.types.WriteSystemFile(tables / "Systems" / "SoilType.csv"));
  ASSERT_TRUE(soils.names.WriteSystemFile(tables / "Systems" / "SoilName.csv"));
  ToolRun table = Dvbtool("--home '" + tables.path().string() + "' log " + file + " --sheet");
  EXPECT_NE(table.out.find("\"text\": \"埋土（砂）\",\n      \"soilType\": \"砂質土\",\n      \"typeFound\": \"table\",\n"
                           "      \"pattern\": \"砂質土\""),
            std::string::npos)
      << table.out;
}

// A public file with samples, a water reading given by codes only, a drilling record and a test stopped at 19 cm.
TEST(Dvbtool, LogSheetPrintsStatesConvertedNSamplesAndDrillingDays) {
  const std::string file =
      std::string(DV_DATA_DIR) + "/boring-xml/GeoFUKUI_opendata/data/BOREHOLE_FUKUI_18000210672001807-BED0001.xml";
  ToolRun r = Dvbtool("log " + file + " --sheet");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* part : {
           "\"surveyPeriod\": \"2020-10-23～2020-10-26\"",
           // 50 blows over 19 cm: N 78.9 after conversion, at the graph's end with its count.
           "\"total\": \"50/19\",\n      \"nValue\": 78.9",
           "\"converted\": true,\n      \"graphN\": 50,\n      \"graphText\": \"50/19\"",
           "\"top\": 1,\n      \"bottom\": 1.48,\n      \"number\": \"Si.P1-1\"",
           // 掘削状況コード 1 and 水位種別コード 12, their texts left empty.
           "\"depthText\": \"5.60\",\n      \"date\": \"2020-10-23\",\n      \"state\": \"作業開始時\",\n"
           "      \"kind\": \"清水位、不圧\"",
           "\"depth\": 9,\n      \"date\": \"10/23\"",
       }) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
}

// The commands that write the program folder's files (the import's settings, the default export folder) take the
// folder's lock: while the window program holds it they change nothing and exit 1; an export to a folder of its own
// needs no lock.
TEST(Dvbtool, CommandsThatWriteTheProgramFolderTakeItsLock) {
  dvtest::TempDir home, data;
  dvtest::WriteBytes(data / "g/a.xml", dvtest::BoringXmlText("A1", 136.2, 36.1, "10"));
  fs::create_directories(home / "Systems");
  fs::copy_file(fs::path(DV_SOURCE_DIR) / "resources/Systems/SoilType.csv", home / "Systems/SoilType.csv");
  const std::string h = "--home " + home.path().string() + " ";
  setenv("DVBORING_SECRET_KEY", (home / "key").c_str(), 1);
  ASSERT_EQ(Dvbtool(h + "import " + data.path().string()).status, 0);
  ASSERT_TRUE(SaveProjectAroundTheBoring(home));
  const std::string settings = dvtest::ReadBytes(home / "setting");
  {
    // The window program of this folder is running.
    ff::win::InstanceLock window;
    ASSERT_TRUE(window.Acquire(ff::win::InstanceLock::DefaultPath(home.path())));
    for (const std::string& command : {"import " + data.path().string(), "export " + (home / "p.dvd").string()}) {
      const ToolRun r = Dvbtool(h + command);
      EXPECT_EQ(r.status, 1) << command << "\n" << r.out;
      EXPECT_NE(r.out.find("is in use by a running dvboring"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(dvtest::ReadBytes(home / "setting") == settings);
    EXPECT_FALSE(fs::exists(home / "DvData/request.txt"));
    const ToolRun own = Dvbtool(h + "export " + (home / "p.dvd").string() + " --out " + (home / "mine").string());
    EXPECT_EQ(own.status, 0) << own.out;
  }
  EXPECT_EQ(Dvbtool(h + "export " + (home / "p.dvd").string()).status, 0);
  EXPECT_TRUE(fs::exists(home / "DvData/request.txt"));
}
