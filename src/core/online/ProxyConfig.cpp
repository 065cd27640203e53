/*
 * Converts the proxy settings between memory and their JSON file. Loading resets the caller's
 * record first, gathers the values in a local one and copies that over only when no key was
 * missing or unreadable, so a caller sees either the complete file or the defaults. Saving
 * protects the password before anything is written and gives up if that fails.
 */
#include "online/ProxyConfig.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "ff/Codec.h"
#include "ff/File.h"
#include "online/JsonTree.h"

namespace online {

namespace pt = boost::property_tree;

bool ProxyConfig::equals(const ProxyConfig& o) const {
  return UseProxyServer == o.UseProxyServer && UseIeProxy == o.UseIeProxy && UseAuth == o.UseAuth &&
         ProxyServer == o.ProxyServer && ProxyPort == o.ProxyPort && UserName == o.UserName &&
         PassWord == o.PassWord;
}

namespace {

bool ParseTree(const std::string& bytes, pt::ptree& tree) { return ParseJsonTree(bytes, tree); }

/// Reads one value; a missing key or a value of the wrong type counts one error and leaves target as it is.
template <class T>
void Read(const pt::ptree& tree, const char* path, T& target, int& errors) {
  // get_optional gives nothing both for an absent key and for text that does not convert, such as
  // letters for a port, so both end in the error count.
  const auto value = tree.get_optional<T>(path);
  if (value) {
    target = *value;
  } else {
    ++errors;
  }
}

}  // namespace

bool loadProxyConfig(ProxyConfig& config, const std::filesystem::path& file, const std::filesystem::path& keyFile) {
  config = ProxyConfig();
  const auto bytes = ff::ReadFileBytes(file);
  return bytes && parseProxyConfig(config, *bytes, keyFile);
}

bool parseProxyConfig(ProxyConfig& config, const std::string& bytes, const std::filesystem::path& keyFile) {
  config = ProxyConfig();
  pt::ptree tree;
  // The bytes are tried as they are first. Conversion from code page 932 is tried only if they are
  // not valid UTF-8, so broken JSON in valid UTF-8 fails at once.
  if (!ParseTree(bytes, tree) && (ff::IsValidUtf8(bytes) || !ParseTree(ff::Cp932ToUtf8(bytes), tree))) {
    return false;
  }
  int errors = 0;
  ProxyConfig read;
  if (const auto v = tree.get_optional<int>("UseProxyServer")) {
    // Only the number 1 switches the flag on; 0, 2 or -1 read as off without counting as errors.
    read.UseProxyServer = *v == 1;
  } else {
    ++errors;
  }
  // The key has to be present, but its value is ignored.
  if (tree.get_child_optional("UseIeProxy")) {
    read.UseIeProxy = false;
  } else {
    ++errors;
  }
  if (const auto v = tree.get_optional<int>("UseAuth")) {
    read.UseAuth = *v == 1;
  } else {
    ++errors;
  }
  Read(tree, "ServerConfig.ProxyServer", read.ProxyServer, errors);
  Read(tree, "ServerConfig.ProxyPort", read.ProxyPort, errors);
  Read(tree, "AuthConfig.UserName", read.UserName, errors);
  std::string stored;
  Read(tree, "AuthConfig.PassWord", stored, errors);
  if (errors > 0) return false;
  // A password that cannot be opened becomes empty and does not fail the load, so the other
  // settings survive.
  read.PassWord = ff::win::UnprotectSecret(stored, keyFile).value_or(std::string());
  config = read;
  return true;
}

bool saveProxyConfig(const ProxyConfig& config, const std::filesystem::path& file,
                     const std::filesystem::path& keyFile) {
  const auto password = ff::win::ProtectSecret(config.PassWord, keyFile);
  if (!password) return false;
  pt::ptree tree;
  tree.put("UseProxyServer", config.UseProxyServer ? "1" : "0");
  tree.put("UseIeProxy", "0");
  tree.put("UseAuth", config.UseAuth ? "1" : "0");
  tree.put("ServerConfig.ProxyServer", config.ProxyServer);
  // The port is written as it stands, so the -1 of an empty field comes back as -1.
  tree.put("ServerConfig.ProxyPort", std::to_string(config.ProxyPort));
  tree.put("AuthConfig.UserName", config.UserName);
  tree.put("AuthConfig.PassWord", *password);
  std::ostringstream out;
  try {
    pt::write_json(out, tree, true);
  } catch (const pt::ptree_error&) {
    return false;
  }
  return ff::WriteFileAtomic(file, out.str());
}

}  // namespace online
