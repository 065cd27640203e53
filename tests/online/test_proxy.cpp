/*
 * Checks how proxy settings and server addresses are stored, validated and put to use. Settings
 * travel from dialog fields to a ProxyConfig, from there to Proxy.json with a key file that
 * protects the password, and finally into a connection check run against local fake servers. Files
 * are written to a temporary folder that each test using files creates for itself. Messages meant
 * for the user go to a recording sink, so their text, kind and number can be compared. The
 * connection test is one long sequence: its later steps rely on the tile, the settings and the
 * agent's copy left by the earlier ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeServices.h"
#include "TempDir.h"
#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"
#include "online/ProxySettings.h"
#include "online/TileServerCheck.h"

namespace {

struct Shown {
  std::string text;
  std::string caption;
  ff::win::MessageKind kind;
};

// Answers Ok at once, so a message never waits for a user. Messages pile up in `shown` until a
// test clears it, so a check for exactly one message needs an empty list beforehand.
class RecordingSink : public ff::win::IMessageSink {
 public:
  ff::win::MessageAnswer Show(const std::string& text, const std::string& caption, ff::win::MessageKind kind,
                              ff::win::MessageButtons) override {
    shown.push_back({text, caption, kind});
    return ff::win::MessageAnswer::Ok;
  }
  std::vector<Shown> shown;
};

// UseIeProxy is not set here; the save test expects its default to be written as "0".
online::ProxyConfig Sample() {
  online::ProxyConfig c;
  c.UseProxyServer = true;
  c.UseAuth = true;
  c.ProxyServer = "10.0.0.1";
  c.ProxyPort = 8080;
  c.UserName = "山田";
  c.PassWord = "s3cret";
  return c;
}

/// A file with the seven keys; the values are given as JSON text.
std::string ProxyJson(const std::string& use, const std::string& ie, const std::string& auth, const std::string& port,
                      const std::string& password, bool withPassword = true) {
  // Without a password the key is dropped together with its leading comma, so the text stays valid
  // JSON and only the key is missing. The server "proxy.local" and the user "u" are fixed, and
  // tests below rely on both.
  return "{\"UseProxyServer\":" + use + ",\"UseIeProxy\":" + ie + ",\"UseAuth\":" + auth +
         ",\"ServerConfig\":{\"ProxyServer\":\"proxy.local\",\"ProxyPort\":" + port +
         "},\"AuthConfig\":{\"UserName\":\"u\"" + (withPassword ? ",\"PassWord\":" + password : std::string()) + "}}";
}

}  // namespace

TEST(ProxyConfig, SavesTheSevenKeysInOrderWithTheProtectedPassword) {
  dvtest::TempDir dir;
  const auto file = dir / "Proxy.json";
  const auto key = dir / "secret.key";
  ASSERT_TRUE(online::saveProxyConfig(Sample(), file, key));
  std::string text = dvtest::ReadBytes(file);
  const auto at = text.find("dvsecret1:");
  // Must stop the test here: with npos as the start, the substr below would throw.
  ASSERT_NE(at, std::string::npos);
  const auto end = text.find('"', at);
  EXPECT_EQ(text.substr(at, end - at).find("s3cret"), std::string::npos);
  // The protected value, from its prefix up to the closing quote, is swapped for a fixed word so
  // that the rest of the file can be compared byte for byte.
  text.replace(at, end - at, "<protected>");
  EXPECT_EQ(text,
            "{\n"
            "    \"UseProxyServer\": \"1\",\n"
            "    \"UseIeProxy\": \"0\",\n"
            "    \"UseAuth\": \"1\",\n"
            "    \"ServerConfig\": {\n"
            "        \"ProxyServer\": \"10.0.0.1\",\n"
            "        \"ProxyPort\": \"8080\"\n"
            "    },\n"
            "    \"AuthConfig\": {\n"
            "        \"UserName\": \"山田\",\n"
            "        \"PassWord\": \"<protected>\"\n"
            "    }\n"
            "}\n");
  online::ProxyConfig read;
  ASSERT_TRUE(online::loadProxyConfig(read, file, key));
  EXPECT_TRUE(read.equals(Sample()));
  EXPECT_FALSE(read.differs(Sample()));
  // Another user (another key) cannot open the password: the rest loads, the password is empty.
  ASSERT_TRUE(online::loadProxyConfig(read, file, dir / "other.key"));
  // `read` still held "s3cret" from the first load, so an empty value shows that the old password
  // is cleared and not left standing.
  EXPECT_EQ(read.PassWord, "");
  EXPECT_EQ(read.UserName, "山田");
}

TEST(ProxyConfig, LoadVariants) {
  dvtest::TempDir dir;
  // The expected record for each file. Where `ok` is false the flags are off, the port is 0 and
  // the texts are empty: a failed load leaves nothing half read.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    bool useProxy;
    bool useAuth;
    int port;
    std::string password;
  } cases[] = {
      {"as written", ProxyJson("\"1\"", "\"0\"", "\"1\"", "\"3128\"", "\"pw\""), true, true, true, 3128, "pw"},
      {"numbers, not strings", ProxyJson("1", "0", "0", "3128", "\"pw\""), true, true, false, 3128, "pw"},
      {"UseIeProxy 1 is read as off", ProxyJson("\"1\"", "\"1\"", "\"1\"", "\"80\"", "\"\""), true, true, true, 80, ""},
      {"UseProxyServer 2 is off", ProxyJson("\"2\"", "\"0\"", "\"1\"", "\"80\"", "\"\""), true, false, true, 80, ""},
      {"empty port -1", ProxyJson("\"0\"", "\"0\"", "\"0\"", "\"-1\"", "\"\""), true, false, false, -1, ""},
      {"no password key", ProxyJson("\"1\"", "\"0\"", "\"1\"", "\"80\"", "", false), false, false, false, 0, ""},
      {"port not a number", ProxyJson("\"1\"", "\"0\"", "\"1\"", "\"http\"", "\"\""), false, false, false, 0, ""},
      {"flag not a number", ProxyJson("\"yes\"", "\"0\"", "\"1\"", "\"80\"", "\"\""), false, false, false, 0, ""},
      {"no UseIeProxy", "{\"UseProxyServer\":\"1\",\"UseAuth\":\"1\",\"ServerConfig\":{\"ProxyServer\":\"p\","
                        "\"ProxyPort\":\"1\"},\"AuthConfig\":{\"UserName\":\"u\",\"PassWord\":\"\"}}",
       false, false, false, 0, ""},
      {"not JSON", "<html>proxy</html>", false, false, false, 0, ""},
      {"empty file", "", false, false, false, 0, ""},
  };
  for (const auto& c : cases) {
    dvtest::WriteBytes(dir / "Proxy.json", c.bytes);
    // Starts from a filled record so that leftovers show up: after a failed load the port must be
    // 0, not the sample's 8080.
    online::ProxyConfig read = Sample();
    EXPECT_EQ(online::loadProxyConfig(read, dir / "Proxy.json", dir / "k"), c.ok) << c.name;
    EXPECT_EQ(read.UseProxyServer, c.useProxy) << c.name;
    // Expected off in all cases, including the file that says "1".
    EXPECT_FALSE(read.UseIeProxy) << c.name;
    EXPECT_EQ(read.UseAuth, c.useAuth) << c.name;
    EXPECT_EQ(read.ProxyPort, c.port) << c.name;
    EXPECT_EQ(read.PassWord, c.password) << c.name;
    EXPECT_EQ(read.ProxyServer, c.ok ? "proxy.local" : "") << c.name;
  }
  online::ProxyConfig read;
  EXPECT_FALSE(online::loadProxyConfig(read, dir / "missing.json", dir / "k"));
}

TEST(ProxyConfig, OldFilesStayReadableAndAreProtectedAtTheNextSave) {
  dvtest::TempDir dir;
  const auto file = dir / "Proxy.json";
  // Code page 932 text from an older version: UserName 山田 (8E 52 93 63), a clear password.
  std::string bytes = ProxyJson("\"1\"", "\"0\"", "\"1\"", "\"8080\"", "\"clear-pw\"");
  // The quotes belong to the search: a bare u would first match inside a key such as UseAuth. The
  // new bytes are not valid UTF-8, since 0x8E cannot begin a character, so the loader has to
  // recognise the older encoding.
  bytes.replace(bytes.find("\"u\""), 3, "\"\x8E\x52\x93\x63\"");
  dvtest::WriteBytes(file, bytes);
  online::ProxyConfig read;
  ASSERT_TRUE(online::loadProxyConfig(read, file, dir / "k"));
  EXPECT_EQ(read.UserName, "山田");
  EXPECT_EQ(read.PassWord, "clear-pw");
  // Saving over the same file replaces the clear password with its protected form; the reload
  // below shows that no value was lost on the way.
  ASSERT_TRUE(online::saveProxyConfig(read, file, dir / "k"));
  EXPECT_EQ(dvtest::ReadBytes(file).find("clear-pw"), std::string::npos);
  online::ProxyConfig again;
  ASSERT_TRUE(online::loadProxyConfig(again, file, dir / "k"));
  EXPECT_TRUE(again.equals(read));
}

TEST(ProxyConfig, SaveFailsWithoutLeavingAClearPassword) {
  dvtest::TempDir dir;
  // A key file with only five bytes is refused, and the save then fails before any Proxy.json is
  // left behind.
  dvtest::WriteBytes(dir / "bad.key", "short");
  EXPECT_FALSE(online::saveProxyConfig(Sample(), dir / "Proxy.json", dir / "bad.key"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Proxy.json"));
  // Here the key is not the obstacle: the target's folder does not exist, and the save reports
  // failure instead of creating it.
  EXPECT_FALSE(online::saveProxyConfig(Sample(), dir / "no/folder/Proxy.json", dir / "k"));
}

TEST(ProxyDialog, ValidationAndTheRecordItWrites) {
  using F = online::ProxyField;
  // `field` is the input the error points to, or nullopt when the fields are accepted. With the
  // proxy on and both address and port empty, only the address is reported.
  struct Case {
    online::ProxyDialogFields fields;
    std::optional<F> field;
    std::string text;
  } cases[] = {
      {{false, false, "", "", "", ""}, std::nullopt, ""},
      {{true, false, "", "", "", ""}, F::Address, "プロキシのアドレスが未入力です。\nアドレスを入力してください。"},
      {{true, false, "10.0.0.1", "", "", ""}, F::Port, "プロキシのポートが未入力です。\nポートを入力してください。"},
      {{true, true, "10.0.0.1", "80", "", ""}, F::UserName, "ユーザ名が未入力です。\nユーザー名を入力してください。"},
      {{true, true, "10.0.0.1", "80", "u", ""}, std::nullopt, ""},  // an empty password is accepted
  };
  for (const auto& c : cases) {
    const auto error = online::ValidateProxyFields(c.fields);
    EXPECT_EQ(error.has_value(), c.field.has_value()) << c.text;
    if (error && c.field) {
      EXPECT_EQ(error->field, *c.field);
      EXPECT_EQ(error->text, c.text);
    }
  }
  const auto off = online::ProxyFromFields({false, false, "", "", "", ""});
  // An empty port is stored as -1 and turned back into an empty text by FieldsFromProxy below, so
  // the number never appears in the dialog.
  EXPECT_EQ(off.ProxyPort, -1);
  const auto on = online::ProxyFromFields({true, true, "10.0.0.1", "08080", "u", "p"});
  // "08080" is read as decimal despite its leading zero.
  EXPECT_EQ(on.ProxyPort, 8080);
  EXPECT_TRUE(on.UseProxyServer);
  EXPECT_EQ(online::FieldsFromProxy(off).port, "");
  online::ProxyConfig never;  // a record never set (port 0) shows an empty port too
  never.ProxyPort = 0;
  EXPECT_EQ(online::FieldsFromProxy(never).port, "");
}

TEST(ServerAddresses, ServersJsonOverridesValidOrigins) {
  dvtest::TempDir dir;
  // Without a Servers.json the built-in addresses apply.
  EXPECT_EQ(online::LoadServerAddresses(dir.path()).kunijiban, online::ServerAddresses().kunijiban);
  // Entries are judged one by one: the first two are taken, the first losing its trailing slash,
  // while the file scheme and the address with a path keep their defaults.
  dvtest::WriteBytes(dir / "Servers.json",
                     "{\"gsiTiles\":\"http://127.0.0.1:8080/\",\"kunijiban\":\"https://[::1]:9\","
                     "\"gsiMaps\":\"file:///etc\",\"gsiLogin\":\"http://h/path\"}");
  const auto s = online::LoadServerAddresses(dir.path());
  EXPECT_EQ(s.gsiTiles, "http://127.0.0.1:8080");
  EXPECT_EQ(s.kunijiban, "https://[::1]:9");
  EXPECT_EQ(s.gsiMaps, online::ServerAddresses().gsiMaps);
  EXPECT_EQ(s.gsiLogin, online::ServerAddresses().gsiLogin);
  // An empty result means refused. The list covers a missing host, a space, an empty and a
  // six-digit port, a user name, another scheme, a query and a malformed IPv6 address.
  for (const char* bad : {"", "http://", "http://a b", "http://h:", "http://h:123456", "http://u@h", "ftp://h",
                          "http://h?q", "http://[zz]"}) {
    EXPECT_EQ(online::NormaliseOrigin(bad), "") << bad;
  }
  dvtest::WriteBytes(dir / "Servers.json", "not json");
  EXPECT_EQ(online::LoadServerAddresses(dir.path()).gsiTiles, online::ServerAddresses().gsiTiles);
}

TEST(TileServerCheck, MessagesAndTheOkOfTheDialog) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  auto env = services.Env(dir.path());
  RecordingSink sink;
  online::ProxyConfig none;
  // No tile has been set on the fake service yet, so even the direct check fails, with the wording
  // that does not mention a proxy.
  EXPECT_FALSE(online::checkTileServer(env, none, sink));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "国土地理院サーバーとの接続に失敗しました。\nネットワーク接続状態を確認してください。");
  EXPECT_EQ(sink.shown[0].kind, ff::win::MessageKind::Exclamation);
  dvtest::LoopbackProxy proxy("Basic eWFtYWRhOnMzY3JldA==");
  online::ProxyConfig viaProxy;
  viaProxy.UseProxyServer = true;
  viaProxy.ProxyServer = "127.0.0.1";
  viaProxy.ProxyPort = proxy.port();

  // A proxy that answers 407 refused the login; a proxy that does not answer at all is a connection failure.
  const std::string refused = "プロキシサーバーの認証に失敗しました。\nユーザ名とパスワードを確認してください。";
  const std::string unreachable =
      "国土地理院サーバーとの接続に失敗しました。\n\nプロキシサーバー設定を確認してください。\nまたは、"
      "ネットワーク接続状態を確認してください。";
  int closedPort = 0;
  {
    // The server lives only inside this block. Once it is destroyed nothing listens on its port,
    // which gives the "no proxy there" case an address that refuses connections.
    dvtest::LoopbackServer gone([](const httplib::Request&, httplib::Response&) {});
    closedPort = gone.port();
  }
  struct Case {
    const char* name;
    int port;
    bool auth;
    const char* password;
    // A reference, so the two message strings above must outlive the table.
    const std::string& message;
  } cases[] = {
      {"no credentials", proxy.port(), false, "", refused},
      {"wrong password", proxy.port(), true, "guess", refused},
      {"no proxy there", closedPort, true, "s3cret", unreachable},
  };
  for (const auto& c : cases) {
    online::ProxyConfig config = viaProxy;
    config.ProxyPort = c.port;
    config.UseAuth = c.auth;
    config.UserName = "yamada";
    config.PassWord = c.password;
    sink.shown.clear();
    EXPECT_FALSE(online::checkTileServer(env, config, sink)) << c.name;
    ASSERT_EQ(sink.shown.size(), 1u) << c.name;
    EXPECT_EQ(sink.shown[0].text, c.message) << c.name;
    EXPECT_EQ(sink.shown[0].kind, ff::win::MessageKind::Exclamation) << c.name;
  }

  // From here on the check can succeed, because the fake service now has the tile it asks for.
  services.Set("/xyz/std/15/28817/12802.png", "tile");
  sink.shown.clear();
  // Start-up without a proxy file: the defaults message, then the check.
  online::ProxyConfig programWide;
  EXPECT_TRUE(online::LoadProxyAndCheck(env, programWide, sink));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "プロキシ設定を取得できませんでした、規定値で初期化しました。");
  EXPECT_EQ(dvtest::ReadBytes(dir / "RecvTemp"), "tile");

  // OK without changes: no file, no message, but the check runs again.
  sink.shown.clear();
  // Clears the start-up request from the log, so the count of 1 below belongs to this call alone.
  services.server().ClearLog();
  // The agent's copy equals the program's settings, which makes this the case without changes.
  online::ProxyConfig agentCopy = programWide;
  EXPECT_TRUE(online::ApplyProxySettings(env, programWide, agentCopy, sink));
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(env.ProxyFile()));
  EXPECT_EQ(services.server().count("/xyz/std/15/28817/12802.png"), 1u);

  // OK with the proxy switched on: saved, confirmed, copied to the agent, checked through the proxy.
  const std::size_t before = proxy.server().count("/xyz/std/15/28817/12802.png");
  // Only the program's settings change; `agentCopy` keeps the old ones, and the call has to bring
  // it up to date.
  programWide = viaProxy;
  programWide.UseAuth = true;
  programWide.UserName = "yamada";
  programWide.PassWord = "s3cret";
  EXPECT_TRUE(online::ApplyProxySettings(env, programWide, agentCopy, sink));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "プロキシ サーバー設定を更新しました。\n国土地理院サーバーに接続できました。");
  EXPECT_EQ(sink.shown[0].kind, ff::win::MessageKind::Information);
  EXPECT_TRUE(agentCopy.equals(programWide));
  EXPECT_EQ(proxy.server().count("/xyz/std/15/28817/12802.png"), before + 1);

  // A wrong password: still saved, and said once with what the proxy answered, not first as a plain success.
  sink.shown.clear();
  // The password is now the only difference from the agent's copy, and that is enough for a new
  // save.
  programWide.PassWord = "guess";
  EXPECT_FALSE(online::ApplyProxySettings(env, programWide, agentCopy, sink));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "プロキシ サーバー設定を更新しました。\nただし、プロキシサーバーの認証に失敗しました。\n"
                                "ユーザ名とパスワードを確認してください。");
  EXPECT_EQ(sink.shown[0].kind, ff::win::MessageKind::Exclamation);
  // The agent receives the new settings even though the check failed, in line with their being
  // saved.
  EXPECT_EQ(agentCopy.PassWord, "guess");
}
