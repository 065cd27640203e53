#include "online/TileServerCheck.h"

#include "map/TileSource.h"
#include "online/Http.h"

namespace online {

bool checkTileServer(const OnlineEnv& env, const ProxyConfig& proxy, ff::win::IMessageSink& messages) {
  const std::string url = map::TileUrl(env.servers.gsiTiles, 0, 15, 28817, 12802);
  const bool ok = httpGetToFile(url, env.programFolder / "RecvTemp", proxy, env.limits);
  if (!ok) {
    std::string text = "国土地理院サーバーとの接続に失敗しました。\n";
    if (proxy.UseProxyServer) text += "\nプロキシサーバー設定を確認してください。\nまたは、";
    text += "ネットワーク接続状態を確認してください。";
    messages.Show(text, kAppCaption, ff::win::MessageKind::Exclamation);
  }
  return ok;
}

bool LoadProxyAndCheck(const OnlineEnv& env, ProxyConfig& proxy, ff::win::IMessageSink& messages) {
  if (!loadProxyConfig(proxy, env.ProxyFile(), env.secretKeyFile)) {
    messages.Show("プロキシ設定を取得できませんでした、規定値で初期化しました。", kAppCaption,
                  ff::win::MessageKind::Exclamation);
  }
  return checkTileServer(env, proxy, messages);
}

}  // namespace online
