/*
 * Decides whether the tile server can be reached by fetching one fixed map tile through the given
 * proxy and turning a failure into a message text. An empty text is the success signal that
 * tileServerProblem hands to checkTileServer, which shows any other text and returns the flag.
 */
#include "online/TileServerCheck.h"

#include "map/TileSource.h"
#include "online/Http.h"

namespace online {

std::string tileServerProblem(const OnlineEnv& env, const ProxyConfig& proxy) {
  const std::string url = map::TileUrl(env.servers.gsiTiles, 0, 15, 28817, 12802);
  // Starts as Failed, so a request that ends without setting it gets the general message below.
  HttpOutcome outcome = HttpOutcome::Failed;
  HttpRequest request;
  request.outcome = &outcome;
  if (httpGetToFile(url, env.programFolder / "RecvTemp", proxy, env.limits, request)) return {};
  if (outcome == HttpOutcome::ProxyAuthFailed) {
    // The proxy answered but refused the login: the network is fine, the credentials are not.
    return "プロキシサーバーの認証に失敗しました。\nユーザ名とパスワードを確認してください。";
  }
  std::string text = "国土地理院サーバーとの接続に失敗しました。\n";
  if (proxy.UseProxyServer) text += "\nプロキシサーバー設定を確認してください。\nまたは、";
  text += "ネットワーク接続状態を確認してください。";
  return text;
}

bool checkTileServer(const OnlineEnv& env, const ProxyConfig& proxy, ff::win::IMessageSink& messages) {
  const std::string problem = tileServerProblem(env, proxy);
  if (!problem.empty()) messages.Show(problem, kAppCaption, ff::win::MessageKind::Exclamation);
  return problem.empty();
}

bool LoadProxyAndCheck(const OnlineEnv& env, ProxyConfig& proxy, ff::win::IMessageSink& messages) {
  // A failed load does not stop the check, which then runs with whatever loadProxyConfig left in
  // proxy.
  if (!loadProxyConfig(proxy, env.ProxyFile(), env.secretKeyFile)) {
    messages.Show("プロキシ設定を取得できませんでした、規定値で初期化しました。", kAppCaption,
                  ff::win::MessageKind::Exclamation);
  }
  return checkTileServer(env, proxy, messages);
}

}  // namespace online
