/*
 * Tests the connection by downloading one fixed map tile through the given proxy, and reports a
 * failure to the user. The start-up path loads the proxy settings first and then runs the same
 * test.
 */
#include "online/TileServerCheck.h"

#include "map/TileSource.h"
#include "online/Http.h"

namespace online {

bool checkTileServer(const OnlineEnv& env, const ProxyConfig& proxy, ff::win::IMessageSink& messages) {
  const std::string url = map::TileUrl(env.servers.gsiTiles, 0, 15, 28817, 12802);
  // Starting from Failed means the login message appears only if the request itself reports
  // ProxyAuthFailed.
  HttpOutcome outcome = HttpOutcome::Failed;
  HttpRequest request;
  request.outcome = &outcome;
  const bool ok = httpGetToFile(url, env.programFolder / "RecvTemp", proxy, env.limits, request);
  if (!ok && outcome == HttpOutcome::ProxyAuthFailed) {
    // The proxy answered but refused the login: the network is fine, the credentials are not.
    messages.Show("プロキシサーバーの認証に失敗しました。\nユーザ名とパスワードを確認してください。", kAppCaption,
                  ff::win::MessageKind::Exclamation);
  } else if (!ok) {
    std::string text = "国土地理院サーバーとの接続に失敗しました。\n";
    if (proxy.UseProxyServer) text += "\nプロキシサーバー設定を確認してください。\nまたは、";
    text += "ネットワーク接続状態を確認してください。";
    messages.Show(text, kAppCaption, ff::win::MessageKind::Exclamation);
  }
  return ok;
}

bool LoadProxyAndCheck(const OnlineEnv& env, ProxyConfig& proxy, ff::win::IMessageSink& messages) {
  // A failed load leaves the defaults in proxy, so the check below still runs, without a proxy.
  if (!loadProxyConfig(proxy, env.ProxyFile(), env.secretKeyFile)) {
    messages.Show("プロキシ設定を取得できませんでした、規定値で初期化しました。", kAppCaption,
                  ff::win::MessageKind::Exclamation);
  }
  return checkTileServer(env, proxy, messages);
}

}  // namespace online
