// The boring catalogue of a team: one table of borings, each with its exchange file, found by area.
//
// A boring's identity is the SHA-256 of its file's bytes (lower-case hex), so the same file published twice is one
// entry. Positions are JGD2011 geographic degrees. Two implementations behind ICatalog: a local SQLite file with an
// R-tree (the default, "catalog.sqlite" in the program folder) and a PostgreSQL server with PostGIS (libpq; every
// value goes as a bound parameter). Failures are thrown as CatalogError with a Japanese text for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ff/Missing.h"
#include "ff/win/Secret.h"

namespace catalog {

/// One boring of the catalogue, without its file.
struct Entry {
  std::string hash;        ///< SHA-256 of the file, 64 lower-case hex digits
  std::string fileName;    ///< the file's name when published (no folder)
  std::string name;        ///< boring name
  std::string surveyName;  ///< survey name
  std::int32_t surveyStart = 0;  ///< yyyymmdd with zeros for unknown parts; 0 without a year
  std::int32_t surveyEnd = 0;
  double longitude = ff::kMissing;  ///< JGD2011 degrees
  double latitude = ff::kMissing;
  double collarElevation = ff::kMissing;  ///< m
  double totalLength = ff::kMissing;      ///< m
  double deepestN = ff::kMissing;         ///< N value of the deepest penetration test that has one
  std::int32_t layerCount = 0;
  std::int32_t datum = 0;       ///< geo::Datum of the file's own position, as an integer
  std::string publishedBy;      ///< the publisher's login (the server's role, or the local user)
  std::string publishedAt;      ///< UTC, "YYYY-MM-DDTHH:MM:SSZ"
};

/// What a publish hands over for one boring.
struct Item {
  Entry entry;      ///< hash and values; publishedBy/At are set by the catalogue
  std::string xml;  ///< the file's bytes
  std::string stored;  ///< the catalogue's own form of xml when Prepare made it (empty: made by Insert)
};

/// An area in JGD2011 degrees.
struct Area {
  double west = 0, north = 0, east = 0, south = 0;
};

enum class ErrorKind {
  Unreachable,   ///< no answer from the server (host, port, network, time-out)
  BadLogin,      ///< wrong user or password
  NoDatabase,    ///< the database does not exist
  NoPostgis,     ///< the database lacks the PostGIS extension
  NoTable,       ///< the catalogue's table was not created
  ReadOnly,      ///< the login may read but not publish
  CannotOpen,    ///< the local file cannot be opened or is not a catalogue
  Conflict,      ///< the server ended the transaction as a deadlock or serialization failure: run it again
  Failed,        ///< anything else (the detail says what)
};

class CatalogError : public std::runtime_error {
 public:
  CatalogError(ErrorKind kind, const std::string& userText, const std::string& detail = {})
      : std::runtime_error(detail.empty() ? userText : userText + "\n" + detail), kind_(kind), userText_(userText),
        detail_(detail) {}
  ErrorKind kind() const { return kind_; }
  /// Japanese, for message boxes.
  const std::string& userText() const { return userText_; }
  /// The database's own message, in English (never holds a password).
  const std::string& detail() const { return detail_; }

 private:
  ErrorKind kind_;
  std::string userText_, detail_;
};

/// Borings per InsertMany of a publish (one statement, one round trip to a server).
constexpr std::size_t kInsertGroup = 50;

class ICatalog {
 public:
  virtual ~ICatalog() = default;
  /// Where the catalogue is, for the user ("ローカル: /path" or "サーバー: host:port/db").
  virtual std::string Describe() const = 0;
  /// Whether this login may publish (the server's privileges; a local file that can be written).
  virtual bool CanPublish() = 0;

  /// Work on an item before its insert that needs no connection (the local file's compression), so that a publish
  /// does it on its reading threads; safe to call from several threads at once.
  virtual void Prepare(Item& item) const { (void)item; }

  /// A transaction of inserts; nothing of it is seen by others, nor kept when the process dies, before Commit.
  virtual void Begin() = 0;
  /// Inserts one boring; false when an entry of that hash is there already (it is left as it is).
  virtual bool Insert(const Item& item) = 0;
  /// Inserts several, in their order; the number of new entries. The server sends them in one statement.
  virtual int InsertMany(const std::vector<const Item*>& items) {
    int inserted = 0;
    for (const Item* item : items) inserted += Insert(*item) ? 1 : 0;
    return inserted;
  }
  virtual void Commit() = 0;
  /// Undoes the open transaction; never throws.
  virtual void Rollback() noexcept = 0;

  /// The entries whose position lies in area (edges included), by name then hash: the first limit of them (0: all).
  virtual std::vector<Entry> Find(const Area& area, std::size_t limit) = 0;
  std::vector<Entry> Find(const Area& area) { return Find(area, 0); }
  /// The file of an entry; nothing when the hash is not in the catalogue.
  virtual std::optional<std::string> FileOf(const std::string& hash) = 0;
  virtual std::int64_t Count() = 0;

  /// Another connection to the same catalogue, with the same login, for a publish that writes on several at once,
  /// ready for its inserts (a server's connection has loaded what its first insert needs); nothing where the writes
  /// would only wait for each other (the local file takes one writer at a time).
  virtual std::unique_ptr<ICatalog> OpenAnother() const { return nullptr; }
};

/// The local file, created with its tables when missing (readOnly: opened for reading only; it must exist). Throws
/// CatalogError (CannotOpen).
std::unique_ptr<ICatalog> OpenLocalCatalog(const std::filesystem::path& file, bool readOnly = false);

/// Connection settings of a server.
struct ServerSettings {
  std::string host;
  int port = 5432;
  std::string database;
  std::string user;
  std::string password;          ///< in the clear in memory only
  std::string tlsMode = "prefer";  ///< disable, allow, prefer, require, verify-ca, verify-full
  int connectTimeoutSeconds = 5;
};

/// The TLS modes a server connection accepts, in the order the settings dialog lists them.
const std::vector<std::string>& TlsModes();

/// Connects and checks the PostGIS extension and the table. Throws CatalogError.
std::unique_ptr<ICatalog> OpenServerCatalog(const ServerSettings& settings);
/// Creates the table and its spatial index on the server when missing (a login allowed to create them).
void CreateServerTables(const ServerSettings& settings);
/// The statements CreateServerTables runs, for the administrator's own set-up.
std::string ServerTablesSql();

/// Which catalogue the program uses, kept in "Catalog.json" of the program folder.
struct CatalogSettings {
  enum class Kind { Local, Server };
  Kind kind = Kind::Local;
  std::string localFile;   ///< empty: "catalog.sqlite" in the program folder
  ServerSettings server;
  int batchSize = 200;     ///< borings per transaction of a publish

  bool operator==(const CatalogSettings& other) const;
};

inline constexpr const char* kSettingsFileName = "Catalog.json";
inline constexpr const char* kLocalFileName = "catalog.sqlite";

/// Reads the settings; a missing or unreadable file gives the defaults (false). A protected password that cannot be
/// opened reads as empty.
bool LoadSettings(CatalogSettings& settings, const std::filesystem::path& file,
                  const std::filesystem::path& keyFile = ff::win::DefaultSecretKeyFile());
/// Writes the settings atomically with the password protected; false when the file cannot be written or the
/// password cannot be protected (it is never written in the clear).
bool SaveSettings(const CatalogSettings& settings, const std::filesystem::path& file,
                  const std::filesystem::path& keyFile = ff::win::DefaultSecretKeyFile());

/// The catalogue the settings name; programFolder holds the default local file. Throws CatalogError.
std::unique_ptr<ICatalog> OpenCatalog(const CatalogSettings& settings, const std::filesystem::path& programFolder);

/// How many borings a find of the window or the command line takes unless told otherwise.
inline constexpr std::size_t kDefaultFindLimit = 10000;

/// The first limit entries of an area (limit 0: all), and whether the area holds more than those.
struct Found {
  std::vector<Entry> entries;
  bool limitReached = false;
};
Found FindAtMost(ICatalog& catalog, const Area& area, std::size_t limit);

/// "範囲内のボーリングが上限の N 件を超えています。..." : what the window and the command line say then.
std::string LimitReachedText(std::size_t limit);

/// SHA-256 of bytes as 64 lower-case hex digits.
std::string ContentHash(std::string_view bytes);

/// "このユーザーはカタログの閲覧のみできます。..." : what the window and the command line say to a read-only login.
const char* ReadOnlyText();

}  // namespace catalog
