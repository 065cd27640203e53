/*
 * Exercises the KuniJiban client end to end against loopback servers: parsing marker answers,
 * fetching marker tiles in the background, downloading the borings of an area, and the add-borings
 * flow in the program and in dvbtool. The usual path is that canned answers go into the fake
 * server, an agent is built on an environment pointing at it, and the test then checks the
 * returned result, the files on disk, the messages shown and the server's request log together.
 * Agents given a FetchPool work in the background, so those tests wait on a repaint count; agents
 * given a null pool are driven directly. The temporary folder holds the marker cache as well, so a
 * second agent on the same folder starts with the tiles already fetched.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <condition_variable>
#include <set>

#include "FakeServices.h"
#include "KjAreaFixture.h"
#include "SilentServer.h"
#include "TempDir.h"
#include "ff/Text.h"
#include "map/TileMath.h"
#include "online/KjAddBorings.h"
#include "online/KunijibanAgent.h"

namespace {

using namespace dvtest::kj;

// Collects message texts instead of opening dialogs, and answers Ok at once so that the caller is
// never blocked. The mutex is there because an agent with a pool may report from a worker thread
// while the test reads.
class RecordingSink : public ff::win::IMessageSink {
 public:
  ff::win::MessageAnswer Show(const std::string& text, const std::string&, ff::win::MessageKind,
                              ff::win::MessageButtons) override {
    std::lock_guard lock(mutex);
    shown.push_back(text);
    return ff::win::MessageAnswer::Ok;
  }
  // Returns a copy taken under the lock, so the caller can compare it while further messages
  // arrive.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return shown;
  }
  std::mutex mutex;
  std::vector<std::string> shown;
};

// Records progress calls and can play a user who cancels. Cancellation depends on the number of
// steps done: with cancelAfter 1, Cancelled() turns true after the first Step(); with the default
// -1 it stays false. There is no lock, so the calls must not overlap.
class FakeProgress : public ff::win::IProgress {
 public:
  explicit FakeProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  void SetLine1(const std::string& t) override { lines1.push_back(t); }
  void SetLine2(const std::string& t) override { lines2.push_back(t); }
  void SetRange(int steps) override { range = steps; }
  void Step() override { ++position; }
  bool Cancelled() const override { return cancelAfter_ >= 0 && position >= cancelAfter_; }
  std::vector<std::string> lines1, lines2;
  // Stays at -1 until SetRange is called, which tells a range never set from a range of zero.
  int range = -1;
  int position = 0;

 private:
  int cancelAfter_;
};

// The names directly inside a folder, not its subfolders. A set is used because directory order is
// unspecified, and comparing the whole set also catches leftovers such as partly written files.
// The folder must exist, or the iterator throws.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// Runs one table of answers through ParseMarkerJson for column 7. One bad entry rejects the whole
// tile: in "no approval" the first marker is complete, yet no marker is kept. A missing header is
// accepted, whereas a header naming another column, or one that is not a number, gives WrongTile.
TEST(KjMarkerJson, AllOrNothing) {
  struct Case {
    const char* name;
    std::string text;
    online::KjJsonStatus status;
    // Counts distinct ids, since markers are keyed by id: the case with id 1 listed twice expects
    // 1.
    std::size_t markers;
    std::vector<int> density;
  } cases[] = {
      {"markers", MarkerJson(7, {{1, 36.5, 136.5, 3, "approved"}, {2, 36.6, 136.6, 4, "notapproved"}}),
       online::KjJsonStatus::Ok, 2, {}},
      {"same id twice", MarkerJson(7, {{1, 36.5, 136.5, 3, "approved"}, {1, 36.7, 136.7, 9, "approved"}}),
       online::KjJsonStatus::Ok, 1, {}},
      {"no header", R"({"data":{"values":[]}})", online::KjJsonStatus::Ok, 0, {}},
      {"other column", MarkerJson(8, {}), online::KjJsonStatus::WrongTile, 0, {}},
      {"column not a number", R"({"header":{"xyz":{"source":{"x":"a"}}},"data":{"values":[]}})",
       online::KjJsonStatus::WrongTile, 0, {}},
      {"no approval",
       R"({"data":{"values":[{"id":1,"latitude":36,"longitude":136,"client_class_id":1,"approval":"approved"},)"
       R"({"id":2,"latitude":36,"longitude":136,"client_class_id":1}]}})",
       online::KjJsonStatus::Unreadable, 0, {}},
      {"id not an integer",
       R"({"data":{"values":[{"id":"1.5","latitude":36,"longitude":136,"client_class_id":1,"approval":"x"}]}})",
       online::KjJsonStatus::Unreadable, 0, {}},
      {"density", R"({"header":{"xyz":{"mosaic":{"zoom":12}}},"data":{"values":[[0,1,2],[3]]}})",
       online::KjJsonStatus::Ok, 0, {0, 1, 2, 3}},
      {"density not integer", R"({"header":{"xyz":{"mosaic":{"zoom":12}}},"data":{"values":[[0,1.5]]}})",
       online::KjJsonStatus::Unreadable, 0, {}},
      {"no values", R"({"data":{}})", online::KjJsonStatus::Unreadable, 0, {}},
      {"HTML", "<html><body>error</body></html>", online::KjJsonStatus::Unreadable, 0, {}},
  };
  for (const auto& c : cases) {
    online::KjMarkerTile tile;
    // A stale value is planted so that the density check below also proves that parsing clears the
    // old contents, even when the answer is rejected.
    tile.density = {99};
    EXPECT_EQ(online::ParseMarkerJson(c.text, 7, tile), c.status) << c.name;
    EXPECT_EQ(tile.markers.size(), c.markers) << c.name;
    EXPECT_EQ(tile.density, c.density) << c.name;
  }
  // The approval text is read as "anything but notapproved": marker 3 has the value "other" and
  // still counts as approved.
  online::KjMarkerTile tile;
  online::ParseMarkerJson(MarkerJson(7, {{1, 36.5, 136.5, 3, "approved"}, {2, 36.6, 136.25, 4, "notapproved"},
                                         {3, 1, 2, 5, "other"}}),
                          7, tile);
  EXPECT_TRUE(tile.markers.at(1).approved);
  EXPECT_FALSE(tile.markers.at(2).approved);
  EXPECT_TRUE(tile.markers.at(3).approved);
  EXPECT_EQ(tile.markers.at(2).clientClass, 4);
  // Exact comparison of the longitude works because MarkerJson prints 17 significant digits,
  // enough to read back the same double.
  EXPECT_DOUBLE_EQ(tile.markers.at(2).longitude, 136.25);

  const auto info = online::ParseMarkerInfo(
      R"({"data":{"values":{"boring_xml_url":"12","boring_view_url":0,"soilmap_view_url":"http://x"}}})");
  EXPECT_TRUE(info.xml);
  EXPECT_FALSE(info.columnar);
  EXPECT_FALSE(info.soilMap);
  EXPECT_FALSE(online::ParseMarkerInfo("<html>").xml);
}

// GetMarkers does not wait: it returns null for a tile not held yet, and a repaint follows when
// the fetch ends, whether it went well or not. The test follows one good tile, one of the wrong
// column and one HTML answer through memory, disk cache and request log.
TEST(KunijibanAgent, MarkerTilesAreFetchedOnceInTheBackground) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  RecordingSink sink;
  // The mutex, the condition variable, the counter and the pool are declared before the agent, so
  // they are destroyed after it and its repaint callback never touches a dead object.
  std::mutex m;
  std::condition_variable cv;
  int repaints = 0;
  auto pool = std::make_shared<online::FetchPool>(4);
  online::CKunijibanAgent agent(services.Env(dir.path()), pool, sink, [&] {
    std::lock_guard lock(m);
    ++repaints;
    cv.notify_all();
  });
  // Waits until the total number of repaints since the start reaches n, for at most five seconds.
  // The count is cumulative and checked under the lock, so a repaint that came before the wait is
  // not lost.
  const auto waitRepaints = [&](int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return repaints >= n; });
  };
  services.Set(MarkersTarget(15, 28817, 12802), MarkerJson(28817, {{7, 36.58, 136.6, 1, "approved"}}));
  services.Set(MarkersTarget(15, 28818, 12802), MarkerJson(99, {}));                                  // wrong column
  services.Set(MarkersTarget(15, 28819, 12802), dvtest::FakeServices::Answer{200, "<html>busy</html>"});  // HTML

  EXPECT_EQ(agent.GetMarkers(15, 28817, 12802), nullptr);
  EXPECT_EQ(agent.GetMarkers(15, 28818, 12802), nullptr);
  EXPECT_EQ(agent.GetMarkers(15, 28819, 12802), nullptr);
  EXPECT_EQ(agent.GetMarkers(19, 0, 0), nullptr);  // refused, nothing fetched
  // Three fetches were started, so three repaints are due; the refused zoom 19 call adds none.
  ASSERT_TRUE(waitRepaints(3));
  const auto tile = agent.GetMarkers(15, 28817, 12802);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->markers.at(7).latitude, 36.58);
  EXPECT_EQ(dvtest::ReadBytes(agent.MarkerFile(15, 28817, 12802)), MarkerJson(28817, {{7, 36.58, 136.6, 1, "approved"}}));
  EXPECT_EQ(agent.MarkerFile(15, 28817, 12802), dir / "_kjcache/KjBoring/15/28817/12802.json");
  // A broken tile is remembered in memory as an empty, non-null tile. That is what stops it from
  // being requested at every paint, as the request count of 3 below confirms.
  for (int x : {28818, 28819}) {
    const auto bad = agent.GetMarkers(15, x, 12802);
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(bad->markers.empty() && bad->density.empty());
    EXPECT_FALSE(std::filesystem::exists(agent.MarkerFile(15, x, 12802))) << "a broken file stays out of the cache";
  }
  // Two tiles were unusable, yet the user sees a single message.
  EXPECT_EQ(sink.all(), std::vector<std::string>{"Invalid json File error!"});
  EXPECT_EQ(services.server().count(), 3u);
  EXPECT_EQ(services.server().count("z=19"), 0u);

  // Cleared markers come back from the disk cache without a request.
  agent.ClearMarkers();
  // The result is ignored because the cached file is also read in the background; the fourth
  // repaint marks its arrival.
  agent.GetMarkers(15, 28817, 12802);
  ASSERT_TRUE(waitRepaints(4));
  EXPECT_EQ(services.server().count(), 3u);
}

// A marker tile that could not be fetched counts as missing and is asked for again after the back-off, on the
// map's timer (no paint) or on a paint, until its markers come.
TEST(KunijibanAgent, FailedMarkerTilesAreAskedAgainAfterABackOff) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  RecordingSink sink;
  auto pool = std::make_shared<online::FetchPool>(2);
  std::atomic<int> repaints{0};
  online::CKunijibanAgent agent(services.Env(dir.path()), pool, sink, [&] { ++repaints; });
  // The test owns the clock: the lambda captures this variable by reference, so adding to it moves
  // the agent's time forward without sleeping.
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  agent.clock = [&] { return now; };
  const map::TileXY t = map::LonLatToTile(15, 136.6, 36.58);
  const int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
  // The missing tiles are counted for the current view, so the view is centred on the middle of
  // one tile and kept small. The count can then only be 0 or 1.
  map::CViewport v;
  v.zoom = 15;
  const map::LonLat centre = map::TileToLonLat(15, x + 0.5, y + 0.5);
  v.centreLon = centre.lon;
  v.centreLat = centre.lat;
  v.window = {0, 0, 100, 100};  // inside the one tile
  agent.SetViewport(v);
  // Polls for up to 500 times 10 ms, about five seconds of real time. Repaints follow real
  // fetches, which the fake clock does not speed up.
  const auto waitForRepaints = [&](int n) {
    for (int i = 0; i < 500 && repaints.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return repaints.load() >= n;
  };
  services.Set(MarkersTarget(15, x, y), dvtest::FakeServices::Answer{500, "busy", "text/plain"});
  EXPECT_EQ(agent.GetMarkers(15, x, y), nullptr);
  ASSERT_TRUE(waitForRepaints(1));
  EXPECT_EQ(agent.MissingMarkerTiles(), 1);
  // The first call after a failure only starts the delay and returns 0. From there 29 seconds are
  // too early and 30 are enough, so the call returns 1, the number of tiles asked again.
  EXPECT_EQ(agent.RetryDueMarkers(), 0);  // the delay starts
  now += std::chrono::seconds(29);
  EXPECT_EQ(agent.RetryDueMarkers(), 0);
  now += std::chrono::seconds(1);
  EXPECT_EQ(agent.RetryDueMarkers(), 1);  // still failing: the next delay is twice as long
  ASSERT_TRUE(waitForRepaints(2));
  // One request from the first paint and one from the retry; the calls made too early sent
  // nothing.
  EXPECT_EQ(services.server().count(MarkersTarget(15, x, y)), 2u);
  EXPECT_EQ(agent.RetryDueMarkers(), 0);
  // After the second failure the delay is 60 seconds, so 59 must still return 0. One more second
  // makes the tile due for the paint below.
  now += std::chrono::seconds(59);
  EXPECT_EQ(agent.RetryDueMarkers(), 0);
  // The server is back; the paint after the delay asks, and the markers come.
  services.Set(MarkersTarget(15, x, y), MarkerJson(x, {{7, centre.lat, centre.lon, 1, "approved"}}));
  now += std::chrono::seconds(1);
  // Once a fetch has failed the tile is held as empty, so this returns non-null at once while the
  // third request runs in the background.
  ASSERT_NE(agent.GetMarkers(15, x, y), nullptr);  // the empty tile, while it is asked again
  ASSERT_TRUE(waitForRepaints(3));
  const auto tile = agent.GetMarkers(15, x, y);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->markers.size(), 1u);
  EXPECT_EQ(agent.MissingMarkerTiles(), 0);
  EXPECT_EQ(services.server().count(MarkersTarget(15, x, y)), 3u);
}

// Pins which address serves which zoom: mosaic.php with density rows at zoom 12, markers.php with
// single markers at zoom 13. The fake server answers 404 to any other target, so a request to the
// wrong one would fail.
TEST(KunijibanAgent, DensityUpToZoom12MarkersFrom13) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  RecordingSink sink;
  // With a null pool the downloads below run inside the call, so their results can be checked on
  // the next line without waiting for repaints.
  online::CKunijibanAgent agent(services.Env(dir.path()), nullptr, sink);
  services.Set("/viewer/server/mosaic.php?x=3601&y=1600&z=12",
               R"({"header":{"xyz":{"mosaic":{"zoom":12}}},"data":{"values":[[1,2],[3]]}})");
  services.Set("/viewer/server/markers.php?x=7203&y=3201&z=13", MarkerJson(7203, {}));
  EXPECT_TRUE(agent.DownloadMarkerJson(12, 3601, 1600));
  EXPECT_TRUE(agent.DownloadMarkerJson(13, 7203, 3201));
  agent.FetchMarkerTile(12, 3601, 1600, false);
  // The density rows [[1,2],[3]] are joined row after row into one list.
  EXPECT_EQ(agent.GetMarkers(12, 3601, 1600)->density, (std::vector<int>{1, 2, 3}));
  // The 404 answer has an HTML body; it must neither count as success nor be written to the cache,
  // where it would be taken for a tile later.
  EXPECT_FALSE(agent.DownloadMarkerJson(13, 1, 1));  // 404
  EXPECT_FALSE(std::filesystem::exists(agent.MarkerFile(13, 1, 1)));
}

// Destroys an agent while two fetches are held by the server and four more are queued. The
// destructor has to abort the running ones, drop the queued ones and let no repaint through
// afterwards.
TEST(KunijibanAgent, StoppingWhileFetchesStallNeverHangsOrCrashes) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  RecordingSink sink;
  auto pool = std::make_shared<online::FetchPool>(2);
  std::atomic<int> repaints{0};
  const auto start = std::chrono::steady_clock::now();
  {
    auto env = services.Env(dir.path());
    // Far longer than the five-second bound checked below, so a quick end can only come from
    // aborting the fetches and not from their time-out.
    env.limits.total = std::chrono::seconds(30);
    online::CKunijibanAgent agent(env, pool, sink, [&] { ++repaints; });
    for (int y = 0; y < 6; ++y) {
      // The last field holds the answer back until the server is released or stops, which keeps
      // both pool threads busy.
      services.Set(MarkersTarget(15, 100, y), dvtest::FakeServices::Answer{200, MarkerJson(100, {}), "", true});
      agent.GetMarkers(15, 100, y);
    }
    while (pool->running() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }  // the agent goes while two fetches stall and four wait
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(pool->running(), 0);
  // A repaint from an aborted fetch could reach a window that is already gone, so none may be
  // delivered.
  EXPECT_EQ(repaints.load(), 0);
  // The pool of two lets at most two of the six tiles reach the server; the others are dropped
  // before they are sent.
  EXPECT_LE(services.server().count(), 2u);
}

// Takes one area through a first run, a rerun, a damaged file, an area of no size, cancelling,
// refused files and a lost server. The fixture has five markers: 103 lies west of the area, 101
// and 104 lie exactly on its border and count as inside, and 105 answers with HTML. Hence four
// files are asked for and three are kept.
TEST(KunijibanAgent, AreaDownload) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  AreaFixture fx(services);
  RecordingSink sink;
  online::CKunijibanAgent agent(services.Env(dir.path()), nullptr, sink);
  // Removes the pause between file requests, which would only slow the test down.
  agent.SetXmlPause(std::chrono::milliseconds(0));
  const auto out = dir / "out";
  std::filesystem::create_directories(out);

  FakeProgress progress;
  auto r = agent.DownloadXmlForArea(fx.area, out, &progress);
  EXPECT_EQ(r.downloaded, 3);
  EXPECT_EQ(r.notBoring, 1);
  EXPECT_FALSE(r.failed);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"101.xml", "102.xml", "104.xml"}));
  EXPECT_EQ(dvtest::ReadBytes(out / "102.xml"), BoringXml(102));
  ASSERT_EQ(r.markers.size(), 3u);
  // Files are handled in order of id, not in the order of the answer: the first tile lists 102
  // before 101. The checks on the first and last file names below rely on this.
  EXPECT_EQ(r.markers[0].id, 101);
  EXPECT_EQ(progress.range, 4);
  // A file that turns out not to be a boring also counts as a step, so the bar reaches its end.
  EXPECT_EQ(progress.position, 4);
  // While the marker tiles come, the first line says so with the time waited.
  ASSERT_EQ(progress.lines1.size(), 2u);
  EXPECT_EQ(progress.lines1.front(), "マーカー情報を取得しています（0 / 2 タイル、0 秒）");
  EXPECT_EQ(progress.lines1.back(), "ダウンロード中...");
  EXPECT_EQ(progress.lines2.front(), "101.xml （ 1 / 4 ）");
  EXPECT_EQ(progress.lines2.back(), "105.xml （ 4 / 4 ）");
  // The requests for boring files must name the viewer page as their referer; the marker requests
  // are not checked here.
  for (const auto& req : services.server().log()) {
    if (req.target.find("/viewer/refer/") == 0) EXPECT_EQ(req.referer, services.origin() + "/viewer");
  }

  // The same area again into the same folder: the borings already there are not downloaded again.
  services.server().ClearLog();
  r = agent.DownloadXmlForArea(fx.area, out, nullptr);
  EXPECT_EQ(r.downloaded, 0);
  EXPECT_EQ(r.skipped, 3);
  EXPECT_EQ(r.notBoring, 1);  // the answer that was not a boring is asked for again
  EXPECT_EQ(r.markers.size(), 3u);
  // Only 105 is requested, since nothing was saved for it in the first run.
  EXPECT_EQ(services.server().count("/viewer/refer/"), 1u);
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"101.xml", "102.xml", "104.xml"}));
  // A damaged file of the same name is downloaded again.
  dvtest::WriteBytes(out / "104.xml", "<trunc");
  // Whether a boring is already there is decided by reading the file, not by its name alone. So
  // 104 is replaced while 101 and 102 are skipped.
  r = agent.DownloadXmlForArea(fx.area, out, nullptr);
  EXPECT_EQ(r.downloaded, 1);
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(dvtest::ReadBytes(out / "104.xml"), BoringXml(104));

  // An area of zero width and height still takes the marker exactly on it.
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  // West equals east and north equals south, so this passes only if all four bounds are inclusive.
  r = agent.DownloadXmlForArea({fx.inside.lon, fx.inside.lat, fx.inside.lon, fx.inside.lat}, out, nullptr);
  EXPECT_EQ(r.downloaded, 1);
  EXPECT_EQ(FilesIn(out), std::set<std::string>{"102.xml"});

  // Cancelled after the first file: what was downloaded stays.
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  // Cancels once position reaches 1, that is, after 101.xml. The finished file is kept, so a rerun
  // can go on from there.
  FakeProgress cancelling(1);
  r = agent.DownloadXmlForArea(fx.area, out, &cancelling);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.downloaded, 1);
  EXPECT_EQ(FilesIn(out), std::set<std::string>{"101.xml"});

  // A file the server refuses in the middle (404, or another error) is skipped with its reason and the download
  // goes on; nothing half-written is left. A rerun into the same folder fetches only what is missing.
  const struct {
    const char* name;
    dvtest::FakeServices::Answer answer;
    std::string reason;
  } refusals[] = {
      {"not found", {404, "no such boring", "text/plain"}, "サーバーの応答 404（見つかりません）"},
      {"server error", {503, "busy", "text/plain"}, "サーバーの応答 503"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    services.Set(XmlTarget(102), c.answer);
    r = agent.DownloadXmlForArea(fx.area, out, nullptr);
    // The failed flag means that the whole download stopped. A refusal of a single file goes to
    // failedFiles instead, together with the 105 answer that is not a boring, in order of id.
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.downloaded, 2);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"101.xml", "104.xml"}));
    ASSERT_EQ(r.failedFiles.size(), 2u);
    EXPECT_EQ(r.failedFiles[0].name, "102.xml");
    EXPECT_EQ(r.failedFiles[0].reason, c.reason);
    EXPECT_EQ(r.failedFiles[1].name, "105.xml");
    EXPECT_EQ(r.failedFiles[1].reason, "ボーリングデータ(XML)ではありません");
    // The one message of the dialog names the files and says what the server answered.
    EXPECT_EQ(online::KjDownloadSummary(r, 0),
              "2件のファイルを取得できませんでした（ほかのファイルはダウンロードしました）：\n"
              "  102.xml：" + c.reason + "\n"
              "  105.xml：ボーリングデータ(XML)ではありません\n\n"
              "2件をダウンロードしました。\n"
              "同じ読み込み先に再度実行すると、取得できなかったファイルだけをダウンロードします。");

    // Puts the boring back and clears the log, so the request count below covers the rerun alone.
    services.Set(XmlTarget(102), BoringXml(102));
    services.server().ClearLog();
    r = agent.DownloadXmlForArea(fx.area, out, nullptr);
    EXPECT_EQ(r.downloaded, 1);
    EXPECT_EQ(r.skipped, 2);
    EXPECT_EQ(services.server().count(XmlTarget(101)), 0u);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"101.xml", "102.xml", "104.xml"}));
  }

  // No answer at all (the server is gone): every file would fail alike, so the download stops at the first and
  // says why.
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  // Using the same folder keeps the marker cache, so the area can still be resolved without a
  // server. Only the boring files then hit the closed port, which is the failure wanted here.
  auto env = services.Env(dir.path());
  // The marker tiles come from the cache of the runs above; the files from a closed port.
  env.servers.kunijiban = "http://127.0.0.1:9";
  online::CKunijibanAgent gone(env, nullptr, sink);
  gone.SetXmlPause(std::chrono::milliseconds(0));
  r = gone.DownloadXmlForArea(fx.area, out, nullptr);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.downloaded, 0);
  EXPECT_EQ(r.stopReason, "KuniJiban サーバーに接続できませんでした（101.xml）");
  EXPECT_TRUE(FilesIn(out).empty());
}

// The second marker tile of the area fails in each way a server can make it fail: it is counted and reported at
// once, and the first tile's borings are still downloaded, unless the server timed out: a server that has gone
// silent is not asked for files one time-out after another.
TEST(KunijibanAgent, FailedMarkerTilesAreCountedAndReported) {
  // Well-formed brackets nested 300000 deep. A parser that recurses for each level could exhaust
  // the stack on this, so the case checks that the tile is merely reported as failed and the
  // program carries on.
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  struct Case {
    const char* name;
    dvtest::FakeServices::Answer answer;
    const char* report;
    // Expected number of borings: 2 means that 101 and 102 of the intact first tile still come, 0
    // that the time-out ended the run before the first file.
    int downloaded;
    bool timedOut;
  } cases[] = {
      {"server error", {500, "oops", "text/plain"}, "マーカー情報を取得できませんでした", 2, false},
      {"stalled", {200, "{}", "application/json", true}, "マーカー情報の取得がタイムアウトしました", 0, true},
      {"deeply nested", {200, "{\"data\":{\"values\":" + deep + "}}", "application/json"},
       "マーカー情報を取得できませんでした", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder and server for each case, so a marker tile cached by the case before cannot
    // hide the failure.
    dvtest::TempDir dir;
    dvtest::FakeServices services;
    AreaFixture fx(services);
    services.Set(MarkersTarget(16, fx.X + 1, fx.Y), c.answer);
    RecordingSink sink;
    online::OnlineEnv env = services.Env(dir.path());
    // Short, because the stalled case has to wait for the whole time-out.
    env.limits.total = std::chrono::milliseconds(400);
    online::CKunijibanAgent agent(env, nullptr, sink);
    agent.SetXmlPause(std::chrono::milliseconds(0));
    std::filesystem::create_directories(dir / "out");
    FakeProgress progress;
    const auto r = agent.DownloadXmlForArea(fx.area, dir / "out", &progress);
    // Lets the held answer go, so the server's handler is no longer waiting when the server is
    // torn down.
    services.server().Release();
    EXPECT_EQ(r.failedTiles, 1);
    EXPECT_EQ(r.timedOutTiles, c.timedOut ? 1 : 0);
    EXPECT_EQ(r.timedOut, c.timedOut);
    // Failed marker tiles, even timed-out ones, have their own counters and leave this flag unset.
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.downloaded, c.downloaded);  // 101 and 102 of the first tile
    ASSERT_FALSE(progress.lines2.empty());
    // The report must be the first text on the second line, ahead of the file names, and it names
    // the tile by column and row.
    EXPECT_EQ(progress.lines2.front(), std::string(c.report) + ff::Format("（タイル %d, %d）", fx.X + 1, fx.Y));
  }
}

// Repeats the area download with the agent set to a local proxy that requires a login, and uses
// the proxy's own log to prove that the requests passed through it.
TEST(KunijibanAgent, AreaDownloadThroughTheProxy) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  AreaFixture fx(services);
  dvtest::LoopbackProxy proxy("Basic eWFtYWRhOnMzY3JldA==");
  RecordingSink sink;
  online::CKunijibanAgent agent(services.Env(dir.path()), nullptr, sink);
  agent.SetXmlPause(std::chrono::milliseconds(0));
  online::ProxyConfig config;
  config.UseProxyServer = config.UseAuth = true;
  config.ProxyServer = "127.0.0.1";
  config.ProxyPort = proxy.port();
  config.UserName = "yamada";
  config.PassWord = "s3cret";
  agent.SetProxy(config);
  const auto r = agent.DownloadXmlForArea(fx.area, dir.path(), nullptr);
  EXPECT_EQ(r.downloaded, 3);
  // Four files, 101, 102, 104 and 105; marker 103 is outside the area. The referer still names the
  // real server, not the proxy.
  EXPECT_EQ(proxy.server().count("/viewer/refer/"), 4u);
  EXPECT_EQ(proxy.server().log().back().referer, services.origin() + "/viewer");
}

// Checks hit-testing of markers in the window and the query for what one marker offers.
TEST(KunijibanAgent, MarkerAtAndMarkerInfo) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  AreaFixture fx(services);
  RecordingSink sink;
  online::CKunijibanAgent agent(services.Env(dir.path()), nullptr, sink);
  agent.FetchMarkerTile(16, fx.X, fx.Y, false);
  // The view is centred on marker 102 in a window of 800 by 600, so the marker is drawn at pixel
  // (400, 300).
  map::CViewport v;
  v.zoom = 16;
  v.centreLon = fx.inside.lon;
  v.centreLat = fx.inside.lat;
  v.window = {0, 0, 800, 600};
  agent.SetViewport(v);
  // The hit area is a square reaching 5 pixels to each side, not a circle: (405, 295) is about 7.1
  // pixels away and hits, while (406, 300) is only 6 away and misses.
  EXPECT_EQ(agent.MarkerAt(405, 295), 102);
  EXPECT_EQ(agent.MarkerAt(395, 305), 102);
  EXPECT_EQ(agent.MarkerAt(406, 300), std::nullopt);
  // At zoom 8 the map shows density instead of single markers, so even the exact centre must find
  // nothing.
  v.zoom = 8;
  agent.SetViewport(v);
  EXPECT_EQ(agent.MarkerAt(400, 300), std::nullopt);

  services.Set("/viewer/server/marker.php?id=102",
               R"({"data":{"values":{"boring_xml_url":1,"boring_view_url":2,"soilmap_view_url":0}}})");
  const auto info = agent.FetchMarkerInfo(102);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->xml);
  EXPECT_TRUE(info->columnar);
  EXPECT_FALSE(info->soilMap);
  // No answer is set for this id, so the server sends 404 and the result is empty.
  EXPECT_FALSE(agent.FetchMarkerInfo(555));
}

namespace {

// Stands in for the dialogs of the add-borings flow: it returns a fixed folder, hands out a
// progress that never cancels, and records what was asked. Titles of both kinds go into one list,
// so their order can be checked.
class FakeUi : public online::IKjAddUi {
 public:
  explicit FakeUi(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                    const std::filesystem::path& start) override {
    ++folderDialogs;
    titles.push_back(title);
    starts.push_back(start);
    return folder_;
  }
  std::unique_ptr<ff::win::IProgress> OpenProgress(const std::string& title) override {
    titles.push_back(title);
    return std::make_unique<FakeProgress>();
  }
  ff::win::IMessageSink& Messages() override { return sink; }
  RecordingSink sink;
  int folderDialogs = 0;
  std::vector<std::string> titles;
  std::vector<std::filesystem::path> starts;

 private:
  std::optional<std::filesystem::path> folder_;
};

/// Reads every .xml file of the folder as a boring; the import proper comes with the boring list.
class FolderImporter : public online::IBoringImporter {
 public:
  Result ImportFolder(const std::filesystem::path& folder, std::int32_t sourceKind) override {
    Result r;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().extension() != ".xml") continue;
      // A file whose header cannot be read is counted and the loop goes on, so one bad file does
      // not lose the rest.
      if (!r.group.AddFromXmlHeader(e.path().string(), sourceKind)) ++r.failed;
    }
    // One entry per call, which also shows how often the import ran.
    kinds.push_back(sourceKind);
    return r;
  }
  std::vector<std::int32_t> kinds;
};

}  // namespace

// Runs the flow of choosing a folder, downloading, importing and reporting, first without an area,
// then normally, then with a refused marker tile. Each run must end in exactly one message that
// combines whatever there is to report.
TEST(KjAddBorings, TheWholeFlowWithAFakeImport) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  AreaFixture fx(services);
  RecordingSink agentSink;
  online::CKunijibanAgent agent(services.Env(dir.path()), nullptr, agentSink);
  agent.SetXmlPause(std::chrono::milliseconds(0));
  const auto out = dir / "kj";
  std::filesystem::create_directories(out);
  // Present before the download, so the import meets a bad file that the download knows nothing
  // about; the two kinds of failure must stay apart in the message.
  dvtest::WriteBytes(out / "broken.xml", "<not a boring");

  FolderImporter importer;
  FakeUi noArea(out);
  // Without an area the flow stops before the folder dialog and the import, and only the hint is
  // shown.
  auto outcome = online::AddBoringsFromKunijiban(agent, std::nullopt, 7, out, noArea, importer);
  EXPECT_FALSE(outcome.ran);
  EXPECT_EQ(noArea.folderDialogs, 0);
  EXPECT_EQ(noArea.sink.all(), std::vector<std::string>{
                                   "範囲が設定されていません。\n「範囲選択」ダイアログで設定後、再度実行してください。"});

  FakeUi ui(out);
  // The suggested start folder does not exist, so the dialog must be opened with an empty path
  // instead.
  outcome = online::AddBoringsFromKunijiban(agent, fx.area, 7, dir / "gone", ui, importer);
  EXPECT_TRUE(outcome.ran);
  EXPECT_EQ(ui.starts, std::vector<std::filesystem::path>{std::filesystem::path()});  // the old folder is gone
  EXPECT_EQ(ui.titles, (std::vector<std::string>{"読み込み先の指定", "実行中"}));
  EXPECT_EQ(importer.kinds, std::vector<std::int32_t>{2});
  ASSERT_EQ(outcome.group.size(), 3u);
  for (std::size_t i = 0; i < outcome.group.size(); ++i) {
    const CBoring& b = outcome.group[i];
    EXPECT_EQ(b.sourceKind, 2);
    EXPECT_FALSE(ff::IsMissing(b.east));
    EXPECT_FALSE(ff::IsMissing(b.north));
    // The XML files carry neither value: both are copied from the marker with the same id. The
    // fixture gives 101 class 5 and "notapproved", and 102 class 3 and "approved".
    if (b.serialNo == 101) {
      EXPECT_EQ(b.markerKind, 5);
      EXPECT_FALSE(b.markerFlag);
    } else if (b.serialNo == 102) {
      EXPECT_EQ(b.markerKind, 3);
      EXPECT_TRUE(b.markerFlag);
    }
  }
  EXPECT_EQ(outcome.failed, 2);  // the HTML answer and the broken file already in the folder
  EXPECT_EQ(ui.sink.all(), std::vector<std::string>{
                               "1件のファイルを取得できませんでした（ほかのファイルはダウンロードしました）：\n"
                               "  105.xml：ボーリングデータ(XML)ではありません\n\n"
                               "読み込み先の1件のファイルはボーリングデータとして読み込めませんでした。\n\n"
                               "3件をダウンロードしました。\n"
                               "同じ読み込み先に再度実行すると、取得できなかったファイルだけをダウンロードします。"});

  // A marker tile the server refuses: the dialog says that borings of the area are missing.
  services.Set(MarkersTarget(16, fx.X + 1, fx.Y), dvtest::FakeServices::Answer{500, "oops", "text/plain"});
  // Both the disk cache and the old agent's memory hold the tile from the run before. Without
  // removing the cache and making a new agent, the refusal would never be seen.
  std::filesystem::remove_all(dir / "_kjcache");
  online::CKunijibanAgent fresh(services.Env(dir.path()), nullptr, agentSink);
  fresh.SetXmlPause(std::chrono::milliseconds(0));
  FakeUi again(out);
  outcome = online::AddBoringsFromKunijiban(fresh, fx.area, 7, out, again, importer);
  EXPECT_EQ(outcome.download.failedTiles, 1);
  // One message: the borings of the area that are missing, and those of the first run still in the folder (not
  // downloaded again).
  EXPECT_EQ(again.sink.all(), std::vector<std::string>{
                                  "1件のマーカー情報を取得できませんでした。\nその範囲のボーリングは取得されていません。\n\n"
                                  "読み込み先の1件のファイルはボーリングデータとして読み込めませんでした。\n\n"
                                  "2件のボーリングデータは読み込み先に既にあるため、ダウンロードしませんでした。\n\n"
                                  "0件をダウンロードしました。\n"
                                  "同じ読み込み先に再度実行すると、取得できなかったファイルだけをダウンロードします。"});
}

namespace {

/// Nine zoom-16 marker tiles (three by three) around the fixture's place.
online::KjArea NineTileArea() {
  const map::TileXY t = map::LonLatToTile(16, 136.6, 36.58);
  const int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
  // From the middle of the first tile to the middle of the third in both directions: 0.5 to 2.5
  // touches columns 0, 1 and 2, and the same rows, hence nine tiles.
  const map::LonLat nw = map::TileToLonLat(16, x + 0.5, y + 0.5), se = map::TileToLonLat(16, x + 2.5, y + 2.5);
  return {nw.lon, nw.lat, se.lon, se.lat};
}

}  // namespace

// A KuniJiban server that accepts the connections and sends nothing: the area's nine marker tiles are asked for
// several at a time, and once one has timed out nothing more is asked of the server. The run ends after about one
// time-out (not nine in turn) and says that the tiles timed out.
TEST(KjAddBorings, ASilentServerEndsTheRunAfterOneTimeOut) {
  dvtest::TempDir dir;
  dvtest::SilentServer silent;
  online::OnlineEnv env;
  env.programFolder = dir.path();
  env.servers.kunijiban = silent.origin();
  env.limits.total = std::chrono::milliseconds(500);  // the program waits 60 s; the rule is the same
  env.secretKeyFile = dir / "secret.key";
  RecordingSink agentSink;
  online::CKunijibanAgent agent(env, nullptr, agentSink);
  agent.SetXmlPause(std::chrono::milliseconds(0));
  std::filesystem::create_directories(dir / "out");
  FakeUi ui(dir / "out");
  FolderImporter importer;
  const auto outcome = online::AddBoringsFromKunijiban(agent, NineTileArea(), 7, {}, ui, importer);
  // All nine count as failed and timed out, including those that were never requested because the
  // run had already stopped.
  EXPECT_EQ(outcome.download.failedTiles, 9);
  EXPECT_EQ(outcome.download.timedOutTiles, 9);
  EXPECT_TRUE(outcome.download.timedOut);
  // The number of accepted connections shows both rules: at least two means that requests overlap,
  // and no more than kAreaFetches means that no second round was started.
  EXPECT_GE(silent.accepted(), 2);  // several at a time
  EXPECT_LE(silent.accepted(), online::CKunijibanAgent::kAreaFetches);  // none asked after the first time-out
  EXPECT_EQ(ui.sink.all(), std::vector<std::string>{
                               "9件のマーカー情報を取得できませんでした（KuniJiban サーバーの応答がタイムアウトしました）。\n"
                               "ダウンロードを中止しました。\n\n"
                               "0件をダウンロードしました。\n"
                               "しばらくしてから、同じ読み込み先に再度実行すると、取得できなかったファイルだけを"
                               "ダウンロードします。"});
}

namespace {

/// Runs dvbtool with environment settings and arguments (shell text); its standard output.
std::string RunTool(const std::string& environment, const std::string& arguments, int& status) {
  // The arguments go to the shell as they are, so callers must quote paths themselves. Standard
  // error is discarded, which keeps the exact comparisons of the output free of diagnostics.
  const std::string command = environment + " '" + DVBTOOL_PATH + "' " + arguments + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // This is the raw wait status, not the exit code: zero means a normal exit with 0, anything
    // else needs WIFEXITED and WEXITSTATUS. If popen fails, status keeps the caller's value.
    status = ::pclose(p);
  }
  return out;
}

}  // namespace

// Runs the real dvbtool program, so servers, proxy and stored password must all be found through
// files and environment variables. The proxy log proves that the settings were used, and the
// counts match those of the fixture: three borings and one answer that is not one.
TEST(DvbtoolKunijiban, DownloadsAnAreaWithTheServersAndProxyOfItsHome) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  AreaFixture fx(services);
  dvtest::LoopbackProxy proxy("Basic eWFtYWRhOnMzY3JldA==");
  dvtest::WriteBytes(dir / "home/Servers.json", "{\"kunijiban\": \"" + services.origin() + "\"}");
  online::ProxyConfig config;
  config.UseProxyServer = config.UseAuth = true;
  config.ProxyServer = "127.0.0.1";
  config.ProxyPort = proxy.port();
  config.UserName = "yamada";
  config.PassWord = "s3cret";
  ASSERT_TRUE(online::saveProxyConfig(config, dir / "home/Proxy.json", dir / "conf/DorvaneBoring/secret.key"));
  // The tool finds the key of the stored password through XDG_CONFIG_HOME.
  const std::string environment = "env XDG_CONFIG_HOME='" + (dir / "conf").string() + "'";
  // Seventeen digits carry the doubles through the command line unchanged. Markers 101 and 104 lie
  // exactly on the border, so a rounded value could drop them.
  const std::string area =
      ff::Format("%.17g %.17g %.17g %.17g", fx.area.west, fx.area.north, fx.area.east, fx.area.south);
  int status = -1;
  const std::string out = RunTool(
      environment, "--home '" + (dir / "home").string() + "' kunijiban " + area + " '" + (dir / "out").string() + "' --pause 0",
      status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "downloaded: 3\nnot borings: 1\nfailed marker tiles: 0\n");
  EXPECT_EQ(FilesIn(dir / "out"), (std::set<std::string>{"101.xml", "102.xml", "104.xml"}));
  EXPECT_EQ(proxy.server().count("/viewer/refer/"), 4u);

  // Too few arguments: nothing goes to standard output and the exit status is not zero.
  EXPECT_EQ(RunTool(environment, "kunijiban 1 2 3", status), "");
  EXPECT_NE(status, 0);

  // The program folder from $DVBORING_HOME, as every command takes it: the same servers and proxy.
  std::filesystem::remove_all(dir / "home/_kjcache");
  // Files left from the first run would be skipped as already present, and the output would no
  // longer say 3.
  std::filesystem::remove_all(dir / "out");
  EXPECT_EQ(RunTool(environment + " DVBORING_HOME='" + (dir / "home").string() + "'",
                    "kunijiban " + area + " '" + (dir / "out").string() + "' --pause 0", status),
            "downloaded: 3\nnot borings: 1\nfailed marker tiles: 0\n");
  EXPECT_EQ(status, 0);
  // The proxy log was not cleared, so this is the sum of two runs with four files each.
  EXPECT_EQ(proxy.server().count("/viewer/refer/"), 8u);

  // A marker tile the server refuses: counted, and the exit status says that borings are missing.
  services.Set(MarkersTarget(16, fx.X + 1, fx.Y), dvtest::FakeServices::Answer{500, "oops", "text/plain"});
  std::filesystem::remove_all(dir / "home/_kjcache");
  std::filesystem::remove_all(dir / "out");
  EXPECT_EQ(RunTool(environment,
                    "--home '" + (dir / "home").string() + "' kunijiban " + area + " '" + (dir / "out").string() +
                        "' --pause 0",
                    status),
            "downloaded: 2\nnot borings: 0\nfailed marker tiles: 1\n");
  // WIFEXITED is checked first so that a crash by a signal is not mistaken for the exit code 1.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// The same rule as in the program, seen from the command line: after one time-out the run ends,
// all nine tiles are reported and the exit code is 1.
TEST(DvbtoolKunijiban, ASilentServerEndsTheRunAfterOneTimeOut) {
  dvtest::TempDir dir;
  dvtest::SilentServer silent;
  dvtest::WriteBytes(dir / "home/Servers.json", "{\"kunijiban\": \"" + silent.origin() + "\"}");
  const online::KjArea a = NineTileArea();
  // Standard error is merged into the output here because the diagnostics are part of the check,
  // so RunTool, which discards them, does not fit. The merged text holds progress lines too, and
  // the checks below search in it instead of comparing it whole.
  const std::string command = "'" + std::string(DVBTOOL_PATH) + "' --home '" + (dir / "home").string() +
                              "' kunijiban " + ff::Format("%.17g %.17g %.17g %.17g", a.west, a.north, a.east, a.south) +
                              " '" + (dir / "out").string() + "' --pause 0 --timeout 0.5 2>&1";
  std::string out;
  int status = -1;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    status = ::pclose(p);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(out.find("downloaded: 0\nnot borings: 0\nfailed marker tiles: 9\n"), std::string::npos) << out;
  EXPECT_NE(out.find("dvbtool: kunijiban: 9 marker tile(s) could not be fetched or read (9 timed out: the server did "
                     "not answer in time); no file was downloaded after the time-out"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("マーカー情報の取得がタイムアウトしました"), std::string::npos) << out;  // as it happened
  EXPECT_LE(silent.accepted(), online::CKunijibanAgent::kAreaFetches);
}
