// Proxy settings of every request and the file "Proxy.json" in the program folder that keeps them.
//
// "Proxy.json" is a JSON object written pretty-printed with four-space indentation, every value a string, keys in
// this order: UseProxyServer ("1"/"0"), UseIeProxy ("0"), UseAuth ("1"/"0"), ServerConfig.ProxyServer,
// ServerConfig.ProxyPort, AuthConfig.UserName, AuthConfig.PassWord (the password protected for the current user,
// see ff/win/Secret.h). The file is UTF-8; a file in code page 932 written by an older version is still read.
// Loading is all or nothing: a file that lacks any key, or holds a value of the wrong type, loads as the defaults.
#pragma once

#include <filesystem>
#include <string>

#include "ff/win/Secret.h"

namespace online {

class ProxyConfig {
 public:
  bool UseProxyServer = false;  ///< requests go through the proxy below
  bool UseIeProxy = false;      ///< kept for the file; always false
  bool UseAuth = false;         ///< the proxy needs a user name and password
  std::string ProxyServer;      ///< proxy host or address, without scheme or port
  int ProxyPort = 0;            ///< proxy port; -1 when the port field was left empty
  std::string UserName;         ///< proxy user
  std::string PassWord;         ///< proxy password, in the clear in memory only

  ProxyConfig() = default;
  ProxyConfig(const ProxyConfig&) = default;
  ProxyConfig& operator=(const ProxyConfig&) = default;
  virtual ~ProxyConfig() = default;

  /// All seven members equal (strings byte for byte).
  virtual bool equals(const ProxyConfig& other) const;
  virtual bool differs(const ProxyConfig& other) const { return !equals(other); }
};

/// Loads "Proxy.json" into config. True when every key was found with a readable value; otherwise config holds the
/// defaults. A password that was stored in the clear reads as itself (saveProxyConfig protects it); a protected one
/// that cannot be opened (another user's key) reads as empty.
bool loadProxyConfig(ProxyConfig& config, const std::filesystem::path& file,
                     const std::filesystem::path& keyFile = ff::win::DefaultSecretKeyFile());

/// The same from the bytes of a file.
bool parseProxyConfig(ProxyConfig& config, const std::string& bytes,
                      const std::filesystem::path& keyFile = ff::win::DefaultSecretKeyFile());

/// Writes "Proxy.json" atomically (the previous file stays whole on any failure). False when the file cannot be
/// written or the password cannot be protected (a password is never written in the clear).
bool saveProxyConfig(const ProxyConfig& config, const std::filesystem::path& file,
                     const std::filesystem::path& keyFile = ff::win::DefaultSecretKeyFile());

}  // namespace online
