// Where the program's online requests go and how long they may take: the one seam through which every request of
// the map, the KuniJiban agent and the connectivity check passes. The program builds it from its folder; tests point
// it at loopback servers and shorten the time-outs.
//
// "Servers.json" (optional, in the program folder) overrides the server origins: a JSON object with any of the keys
// "gsiTiles", "gsiMaps", "gsiLogin" and "kunijiban", each an origin such as "http://127.0.0.1:8080" (scheme http or
// https, host, optional port, nothing after it but an optional "/"). A value that is not such an origin is ignored.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "ff/win/Secret.h"

namespace online {

struct ServerAddresses {
  std::string gsiTiles = "https://cyberjapandata.gsi.go.jp";   ///< GSI tile server
  std::string gsiMaps = "https://maps.gsi.go.jp";              ///< GSI maps site (tile catalogue page)
  std::string gsiLogin = "https://fgd.gsi.go.jp";              ///< GSI login registration page
  std::string kunijiban = "https://www.kunijiban.pwri.go.jp";  ///< KuniJiban service
};

/// Time limits of one request.
struct HttpLimits {
  std::chrono::milliseconds connect{2000};
  std::chrono::milliseconds total{60000};
};

struct OnlineEnv {
  std::filesystem::path programFolder;  ///< caches "_cache" and "_kjcache", "Proxy.json", "Servers.json"
  ServerAddresses servers;
  HttpLimits limits;
  std::filesystem::path secretKeyFile = ff::win::DefaultSecretKeyFile();  ///< protects the proxy password

  std::filesystem::path ProxyFile() const { return programFolder / "Proxy.json"; }
};

/// The origin text without a trailing "/", or empty when text is not an http(s) origin.
std::string NormaliseOrigin(const std::string& text);

/// The public services, overridden by programFolder/Servers.json where it gives valid origins. A missing or
/// malformed file leaves the defaults.
ServerAddresses LoadServerAddresses(const std::filesystem::path& programFolder);

/// An environment for programFolder with its server addresses and the default time-outs.
OnlineEnv MakeOnlineEnv(const std::filesystem::path& programFolder);

}  // namespace online
