/*
 * Converts proxy settings between a ProxyConfig and the dialog's text fields, checks those fields,
 * and puts edited settings into effect. Applying compares the program-wide settings with the
 * agent's copy, saves a difference to disk, brings both into step and tests the tile server.
 */
#include "online/ProxySettings.h"

#include "ff/Text.h"
#include "online/TileServerCheck.h"

namespace online {

ProxyDialogFields FieldsFromProxy(const ProxyConfig& c) {
  ProxyDialogFields f;
  f.useProxy = c.UseProxyServer;
  f.useAuth = c.UseAuth;
  f.address = c.ProxyServer;
  f.port = c.ProxyPort <= 0 ? std::string() : std::to_string(c.ProxyPort);  // 0 is no port (1..65535)
  f.userName = c.UserName;
  f.password = c.PassWord;
  return f;
}

// Reports only the first missing field. With the proxy switched off nothing is checked, and an
// empty password is accepted.
std::optional<ProxyDialogError> ValidateProxyFields(const ProxyDialogFields& f) {
  if (!f.useProxy) return std::nullopt;
  if (f.address.empty()) {
    return ProxyDialogError{ProxyField::Address, "プロキシのアドレスが未入力です。\nアドレスを入力してください。"};
  }
  if (f.port.empty()) {
    return ProxyDialogError{ProxyField::Port, "プロキシのポートが未入力です。\nポートを入力してください。"};
  }
  if (f.useAuth && f.userName.empty()) {
    return ProxyDialogError{ProxyField::UserName, "ユーザ名が未入力です。\nユーザー名を入力してください。"};
  }
  return std::nullopt;
}

ProxyConfig ProxyFromFields(const ProxyDialogFields& f) {
  ProxyConfig c;
  c.UseProxyServer = f.useProxy;
  c.UseIeProxy = false;
  c.UseAuth = f.useAuth;
  c.ProxyServer = f.address;
  // Empty becomes -1, which FieldsFromProxy shows as empty again; a stored 0 therefore comes back
  // as -1.
  c.ProxyPort = f.port.empty() ? -1 : ff::ParseInt(f.port, -1);
  c.UserName = f.userName;
  c.PassWord = f.password;
  return c;
}

bool ApplyProxySettings(const OnlineEnv& env, ProxyConfig& programWide, ProxyConfig& agentCopy,
                        ff::win::IMessageSink& messages) {
  // If the save fails, agentCopy keeps its old values, so a later call still sees the difference
  // and tries again.
  if (programWide.differs(agentCopy) && saveProxyConfig(programWide, env.ProxyFile(), env.secretKeyFile)) {
    ProxyConfig reread;
    // A failed load leaves defaults in its target, so a separate object keeps them out of
    // programWide.
    if (loadProxyConfig(reread, env.ProxyFile(), env.secretKeyFile)) programWide = reread;
    agentCopy = programWide;
    // One message: the settings were kept, and whether the tile server answers through them.
    const std::string problem = tileServerProblem(env, programWide);
    messages.Show(problem.empty() ? "プロキシ サーバー設定を更新しました。\n国土地理院サーバーに接続できました。"
                                  : "プロキシ サーバー設定を更新しました。\nただし、" + problem,
                  kAppCaption, problem.empty() ? ff::win::MessageKind::Information : ff::win::MessageKind::Exclamation);
    // False here means the server check failed; the settings are already saved and copied.
    return problem.empty();
  }
  return checkTileServer(env, programWide, messages);
}

}  // namespace online
