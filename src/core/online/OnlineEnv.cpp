/*
 * Turns the program folder into the environment that requests run with. Each server address starts
 * as its built-in default and is replaced only by a value from the optional JSON file that passes
 * the origin check. That check is purely textual: it looks nothing up and returns an empty string
 * for anything it rejects, which the loader takes as "keep the default".
 */
#include "online/OnlineEnv.h"

#include <boost/property_tree/ptree.hpp>
#include <cctype>

#include "ff/File.h"
#include "online/JsonTree.h"

namespace online {

namespace pt = boost::property_tree;

std::string NormaliseOrigin(const std::string& text) {
  std::string origin = text;
  if (!origin.empty() && origin.back() == '/') origin.pop_back();
  std::size_t rest = 0;
  if (origin.starts_with("http://")) {
    rest = 7;
  } else if (origin.starts_with("https://")) {
    rest = 8;
  } else {
    return {};
  }
  const std::string authority = origin.substr(rest);
  if (authority.empty()) return {};
  std::size_t i = 0;
  if (authority[0] == '[') {  // IPv6 literal
    const auto close = authority.find(']');
    if (close == std::string::npos || close == 1) return {};
    for (std::size_t k = 1; k < close; ++k) {
      const char c = authority[k];
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return {};
    }
    i = close + 1;
  } else {
    for (; i < authority.size() && authority[i] != ':'; ++i) {
      const char c = authority[i];
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return {};
    }
    if (i == 0) return {};
  }
  if (i < authority.size()) {
    // What follows the host must be a colon and one to five digits; for "h:8080", i is 1 and 6 - 1
    // - 1 gives 4.
    if (authority[i] != ':' || i + 1 == authority.size() || authority.size() - i - 1 > 5) return {};
    for (std::size_t k = i + 1; k < authority.size(); ++k) {
      if (!std::isdigit(static_cast<unsigned char>(authority[k]))) return {};
    }
  }
  return origin;
}

ServerAddresses LoadServerAddresses(const std::filesystem::path& programFolder) {
  ServerAddresses servers;
  const auto bytes = ff::ReadFileBytes(programFolder / "Servers.json");
  if (!bytes) return servers;
  pt::ptree tree;
  if (!ParseJsonTree(*bytes, tree)) return servers;
  const auto take = [&](const char* key, std::string& target) {
    // The '\0' separator makes the key one whole name instead of a path split at dots.
    const auto value = tree.get_optional<std::string>(pt::ptree::path_type(key, '\0'));
    if (!value) return;
    const std::string origin = NormaliseOrigin(*value);
    if (!origin.empty()) target = origin;
  };
  take("gsiTiles", servers.gsiTiles);
  take("gsiMaps", servers.gsiMaps);
  take("gsiLogin", servers.gsiLogin);
  take("kunijiban", servers.kunijiban);
  return servers;
}

OnlineEnv MakeOnlineEnv(const std::filesystem::path& programFolder) {
  OnlineEnv env;
  env.programFolder = programFolder;
  env.servers = LoadServerAddresses(programFolder);
  return env;
}

}  // namespace online
