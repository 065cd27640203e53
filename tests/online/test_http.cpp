/*
 * Checks the HTTP download functions against servers on the loopback address: which answers count
 * as success, what is left on disk, how a stalled request ends, and how a proxy with Basic
 * authentication is used. FakeServices supplies the answers and the log of requests, while a
 * separate loopback proxy has a log of its own. Files go into a temporary folder that starts
 * empty, so counting its entries also reveals leftover temporary files.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FakeServices.h"
#include "TempDir.h"
#include "online/Http.h"

namespace {

// FakeServices sends "/redirect" to this same address, written out there as well; the redirect
// cases depend on the two being equal.
const std::string kTile = "/xyz/std/15/28817/12802.png";

// auth is separate from the credentials so that a case can fill in both and still have
// authentication switched off.
online::ProxyConfig Proxy(int port, const std::string& user, const std::string& password, bool auth = true) {
  online::ProxyConfig p;
  p.UseProxyServer = true;
  p.UseAuth = auth;
  p.ProxyServer = "127.0.0.1";
  p.ProxyPort = port;
  p.UserName = user;
  p.PassWord = password;
  return p;
}

// Counts the direct entries whatever their names, so a temporary file is noticed without knowing
// what it is called.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

}  // namespace

TEST(Http, GetToFileStoresOnlySuccessfulBodies) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  services.Set(kTile, "PNGBYTES");
  services.Set("/created", dvtest::FakeServices::Answer{201, "made"});
  services.Set("/error500", dvtest::FakeServices::Answer{500, "oops"});
  const auto env = services.Env(dir.path());
  // Status 201 is a success like 200, and a redirect is judged by the answer at its end; 404 and
  // 500 store nothing, although both come with a body.
  struct Case {
    std::string target;
    bool ok;
    std::string body;
  } cases[] = {
      {kTile, true, "PNGBYTES"},  {"/created", true, "made"}, {"/redirect", true, "PNGBYTES"},
      {"/missing", false, ""},    {"/error500", false, ""},
  };
  for (const auto& c : cases) {
    const auto dest = dir / "out.bin";
    // Without this, the file of an earlier successful case would make a later failure look like a
    // success.
    std::filesystem::remove(dest);
    EXPECT_EQ(online::httpGetToFile(services.origin() + c.target, dest, {}, env.limits), c.ok) << c.target;
    EXPECT_EQ(std::filesystem::exists(dest), c.ok) << c.target;
    if (c.ok) EXPECT_EQ(dvtest::ReadBytes(dest), c.body);
    EXPECT_EQ(FilesIn(dir.path()), c.ok ? 1u : 0u) << "no temporary file is left behind";
  }
  // A failure leaves a file already in place as it was.
  dvtest::WriteBytes(dir / "keep.png", "old tile");
  EXPECT_FALSE(online::httpGetToFile(services.origin() + "/missing", dir / "keep.png", {}, env.limits));
  EXPECT_EQ(dvtest::ReadBytes(dir / "keep.png"), "old tile");
  // No request at all when the destination cannot be created.
  services.server().ClearLog();
  // The empty log afterwards shows that the destination is tried before the server is contacted.
  EXPECT_FALSE(online::httpGetToFile(services.origin() + kTile, dir / "no/such/folder/x.png", {}, env.limits));
  EXPECT_EQ(services.server().count(), 0u);
  // Nothing listens on port 1: a transport error.
  EXPECT_FALSE(online::httpGetToFile("http://127.0.0.1:1/x", dir / "refused", {}, env.limits));
  EXPECT_FALSE(std::filesystem::exists(dir / "refused"));
}

TEST(Http, StalledAnswersEndAtTheTimeOutOrTheAbortFlag) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  online::HttpLimits limits;
  // Ends the wait for a server that does not answer by itself; the five seconds allowed below
  // leave room for a slow machine.
  limits.total = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(online::httpGetToFile(services.origin() + "/stall", dir / "late", {}, limits));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(FilesIn(dir.path()), 0u);
  EXPECT_FALSE(online::httpGetToMemory(services.origin() + "/stall", {}, limits));

  std::atomic<bool> abort{false};
  online::HttpRequest request;
  // The request holds a pointer to the flag, so the flag must outlive the call.
  request.abort = &abort;
  request.pause = std::chrono::milliseconds(50);
  std::thread stopper([&] {
    // Longer than the 50 ms pause, so that the flag is meant to change while the answer is
    // awaited.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    abort = true;
  });
  start = std::chrono::steady_clock::now();
  // Takes the default limits instead of the 300 ms above, so that it is the flag and not that
  // short limit which ends the call.
  EXPECT_FALSE(online::httpGetToFile(services.origin() + "/stall", dir / "aborted", {}, {}, request));
  // The thread writes to a local flag, and destroying a thread that is still joinable would
  // terminate the program.
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(FilesIn(dir.path()), 0u);
}

TEST(Http, RefererPauseAndMemory) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  services.Set("/info", "{\"a\":1}");
  online::HttpRequest request;
  request.referer = services.origin() + "/viewer";
  request.pause = std::chrono::milliseconds(100);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(online::httpGetToFile(services.origin() + "/info", dir / "i", {}, {}, request));
  // Only a lower bound: the pause must be kept, but the request may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(services.server().log().back().referer, services.origin() + "/viewer");
  EXPECT_EQ(online::httpGetToMemory(services.origin() + "/info", {}, {}), "{\"a\":1}");
  EXPECT_FALSE(online::httpGetToMemory(services.origin() + "/missing", {}, {}));  // a 404 page is no answer
}

TEST(Http, ThroughAProxyWithBasicAuthentication) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  services.Set(kTile, "PNGBYTES");
  // Basic authentication sends user, colon and password in base64; each proxy is set up with the
  // one header value that its matching case should produce.
  dvtest::LoopbackProxy proxy("Basic eWFtYWRhOnMzY3JldA==");  // yamada:s3cret
  dvtest::LoopbackProxy emptyPassword("Basic eWFtYWRhOg==");  // yamada: (the colon is still sent)
  const std::string url = services.origin() + kTile;
  // The third case has the right credentials but authentication off, so its failure shows that
  // they are not sent.
  struct Case {
    const char* name;
    online::ProxyConfig config;
    bool ok;
  } cases[] = {
      {"right credentials", Proxy(proxy.port(), "yamada", "s3cret"), true},
      {"wrong password", Proxy(proxy.port(), "yamada", "guess"), false},
      {"authentication off", Proxy(proxy.port(), "yamada", "s3cret", false), false},
      {"empty password", Proxy(emptyPassword.port(), "yamada", ""), true},
  };
  for (const auto& c : cases) {
    const auto dest = dir / "tile.png";
    std::filesystem::remove(dest);
    EXPECT_EQ(online::httpGetToFile(url, dest, c.config, {}), c.ok) << c.name;
    // After a failure there is no file, which reads as an empty string here.
    EXPECT_EQ(dvtest::ReadBytes(dest), c.ok ? "PNGBYTES" : "") << c.name;
  }
  // The first entry belongs to the first case; a server asked directly would see just the path.
  EXPECT_EQ(proxy.server().log().front().target, url);  // the proxy was asked for the absolute address
  EXPECT_EQ(online::httpGetToMemory(url, Proxy(proxy.port(), "yamada", "s3cret"), {}), "PNGBYTES");
  // The proxy's redirect answer is followed through the proxy as well.
  EXPECT_TRUE(online::httpGetToFile(services.origin() + "/redirect", dir / "r", Proxy(proxy.port(), "yamada", "s3cret"), {}));
  // The second hop asks for the tile address, which does not contain this text, so one match is
  // expected.
  EXPECT_EQ(proxy.server().count("/redirect"), 1u);
}
