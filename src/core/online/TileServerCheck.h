// The connectivity check against the GSI tile server that decides whether the map works online.
#pragma once

#include <string>

#include "ff/win/Message.h"
#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"

namespace online {

/// The caption of the program's message boxes.
inline constexpr const char* kAppCaption = "Brelt_3D 基本データ作成ツール";

/// Fetches the standard-map tile z 15, x 28817, y 12802 into "RecvTemp" in the program folder. On failure shows, with
/// an exclamation icon, that the connection failed, with a hint to check the proxy settings when a proxy is in use;
/// a proxy that answers 407 is said to have refused the user name or password. True when the tile could be fetched.
bool checkTileServer(const OnlineEnv& env, const ProxyConfig& proxy, ff::win::IMessageSink& messages);
/// The same request without a message: what checkTileServer would say, or empty when the tile server answered.
std::string tileServerProblem(const OnlineEnv& env, const ProxyConfig& proxy);

/// The start-up step: loads "Proxy.json" into proxy (telling the user when the defaults had to be taken), then runs
/// the connectivity check. The result is the check's.
bool LoadProxyAndCheck(const OnlineEnv& env, ProxyConfig& proxy, ff::win::IMessageSink& messages);

}  // namespace online
