/*
 * Handles what the catalogue needs around its database: choosing which implementation to open,
 * keeping that choice in a JSON file, capping a find and hashing a file's bytes. LoadSettings and
 * SaveSettings share the same keys and the same key file for the password, so a change to one
 * needs the matching change in the other. OpenCatalog then acts on the loaded settings.
 */
#include "catalog/Catalog.h"

#include <sodium.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "ff/File.h"
#include "online/JsonTree.h"

namespace catalog {

namespace pt = boost::property_tree;

const std::vector<std::string>& TlsModes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> modes = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
  return modes;
}

const char* ReadOnlyText() {
  return "このユーザーはカタログの閲覧のみできます。\n登録するには、登録の権限があるユーザーで接続してください。";
}

Found FindAtMost(ICatalog& catalog, const Area& area, std::size_t limit) {
  Found found;
  // One more than the limit tells whether the area holds more.
  found.entries = catalog.Find(area, limit == 0 ? 0 : limit + 1);
  // With a limit of 100 the catalogue was asked for 101 entries: if 101 come back, the last is
  // dropped and the flag set, while exactly 100 leave it false. A limit of 0 skips this, since
  // everything was asked for.
  if (limit != 0 && found.entries.size() > limit) {
    found.entries.resize(limit);
    found.limitReached = true;
  }
  return found;
}

std::string LimitReachedText(std::size_t limit) {
  return "範囲内のボーリングが上限の " + std::to_string(limit) +
         " 件を超えています（名前順に最初の " + std::to_string(limit) + " 件のみ）。\n範囲を狭めてください。";
}

bool CatalogSettings::operator==(const CatalogSettings& o) const {
  // Fields are compared one by one, so a new setting must be added here too or a change to it goes
  // unnoticed.
  return kind == o.kind && localFile == o.localFile && server.host == o.server.host && server.port == o.server.port &&
         server.database == o.server.database && server.user == o.server.user &&
         server.password == o.server.password && server.tlsMode == o.server.tlsMode &&
         server.connectTimeoutSeconds == o.server.connectTimeoutSeconds && batchSize == o.batchSize;
}

bool LoadSettings(CatalogSettings& settings, const std::filesystem::path& file, const std::filesystem::path& keyFile) {
  // Defaults go in first and the values read are assigned only at the end, so a failed load never
  // leaves half-read settings.
  settings = CatalogSettings();
  const auto bytes = ff::ReadFileBytes(file);
  if (!bytes) return false;
  pt::ptree tree;
  if (!online::ParseJsonTree(*bytes, tree)) return false;
  CatalogSettings read;
  try {
    // Kind is the one key without a default: when it is absent, get throws and the load fails. The
    // other keys fall back to their defaults, also when a number cannot be converted.
    const std::string kind = tree.get<std::string>("Kind");
    if (kind != "local" && kind != "server") return false;
    read.kind = kind == "server" ? CatalogSettings::Kind::Server : CatalogSettings::Kind::Local;
    read.localFile = tree.get<std::string>("LocalFile", "");
    read.server.host = tree.get<std::string>("Server.Host", "");
    read.server.port = tree.get<int>("Server.Port", 5432);
    read.server.database = tree.get<std::string>("Server.Database", "");
    read.server.user = tree.get<std::string>("Server.User", "");
    read.server.tlsMode = tree.get<std::string>("Server.TlsMode", "prefer");
    read.server.connectTimeoutSeconds = tree.get<int>("Server.ConnectTimeoutSeconds", 5);
    read.batchSize = tree.get<int>("BatchSize", 200);
    const std::string stored = tree.get<std::string>("Server.Password", "");
    read.server.password = ff::win::UnprotectSecret(stored, keyFile).value_or(std::string());
  } catch (const pt::ptree_error&) {
    return false;
  }
  // Values out of range are replaced by the default, not moved to the nearest bound: a time-out of
  // 90 becomes 5, not 60.
  if (read.server.port < 1 || read.server.port > 65535) read.server.port = 5432;
  if (read.batchSize < 1) read.batchSize = 200;
  if (read.server.connectTimeoutSeconds < 1 || read.server.connectTimeoutSeconds > 60) {
    read.server.connectTimeoutSeconds = 5;
  }
  bool knownMode = false;
  for (const auto& m : TlsModes()) knownMode = knownMode || m == read.server.tlsMode;
  if (!knownMode) read.server.tlsMode = "prefer";
  settings = read;
  return true;
}

bool SaveSettings(const CatalogSettings& s, const std::filesystem::path& file, const std::filesystem::path& keyFile) {
  // Protecting the password comes before any writing, so a failure here leaves the existing file
  // as it was.
  const auto password = ff::win::ProtectSecret(s.server.password, keyFile);
  if (!password) return false;
  pt::ptree tree;
  tree.put("Kind", s.kind == CatalogSettings::Kind::Server ? "server" : "local");
  tree.put("LocalFile", s.localFile);
  // A dot in a key nests it, so this becomes Host inside a Server object. The JSON writer puts
  // numbers out as quoted text, which LoadSettings converts back.
  tree.put("Server.Host", s.server.host);
  tree.put("Server.Port", std::to_string(s.server.port));
  tree.put("Server.Database", s.server.database);
  tree.put("Server.User", s.server.user);
  tree.put("Server.Password", *password);
  tree.put("Server.TlsMode", s.server.tlsMode);
  tree.put("Server.ConnectTimeoutSeconds", std::to_string(s.server.connectTimeoutSeconds));
  tree.put("BatchSize", std::to_string(s.batchSize));
  std::ostringstream out;
  try {
    pt::write_json(out, tree, true);
  } catch (const pt::ptree_error&) {
    return false;
  }
  return ff::WriteFileAtomic(file, out.str());
}

std::unique_ptr<ICatalog> OpenCatalog(const CatalogSettings& settings, const std::filesystem::path& programFolder) {
  if (settings.kind == CatalogSettings::Kind::Server) return OpenServerCatalog(settings.server);
  // A localFile that is set is used as it stands, without being joined to programFolder.
  const std::filesystem::path file =
      settings.localFile.empty() ? programFolder / kLocalFileName : std::filesystem::path(settings.localFile);
  return OpenLocalCatalog(file);
}

std::string ContentHash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static const char* const kHex = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * sizeof digest);
  for (unsigned char b : digest) {
    // High half of the byte first: 0xA7 gives "a" then "7". Hashes identify entries, so another
    // digit order or letter case would no longer match those already stored.
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace catalog
