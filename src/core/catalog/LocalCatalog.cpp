// The catalogue in one SQLite file: the table "boring_catalog" and the R-tree "boring_catalog_index" over the
// positions (rowid = the entry's id). The file is in WAL mode, so that readers go on while a publish writes; each
// transaction takes the write lock at its start (BEGIN IMMEDIATE) and waits up to 30 seconds for another writer.
// The exchange file is kept as a zlib stream (compress2, level 1: a third of the bytes written; the hash is of the
// file itself) beside its length.
#include <pwd.h>
#include <sqlite3.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "catalog/Catalog.h"

namespace catalog {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS boring_catalog ("
    " id INTEGER PRIMARY KEY, content_hash TEXT NOT NULL UNIQUE, file_name TEXT NOT NULL, name TEXT NOT NULL,"
    " survey_name TEXT NOT NULL, survey_start INTEGER NOT NULL, survey_end INTEGER NOT NULL,"
    " longitude REAL NOT NULL, latitude REAL NOT NULL, collar_elevation REAL, total_length REAL, deepest_n REAL,"
    " layer_count INTEGER NOT NULL, datum INTEGER NOT NULL, published_by TEXT NOT NULL, published_at TEXT NOT NULL,"
    " xml_size INTEGER NOT NULL, xml BLOB NOT NULL);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS boring_catalog_index USING rtree(id, min_lon, max_lon, min_lat, max_lat);";

std::string LocalUser() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
  return std::to_string(::geteuid());
}

std::string UtcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw CatalogError(ErrorKind::Failed, "カタログのファイルを読み書きできません。", sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void BindDouble(sqlite3_stmt* s, int i, double v) {
  if (ff::IsMissing(v) || !std::isfinite(v)) {
    sqlite3_bind_null(s, i);
  } else {
    sqlite3_bind_double(s, i, v);
  }
}

void BindText(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

double ColumnDouble(sqlite3_stmt* s, int i) {
  return sqlite3_column_type(s, i) == SQLITE_NULL ? ff::kMissing : sqlite3_column_double(s, i);
}

std::string ColumnText(sqlite3_stmt* s, int i) {
  const auto* p = sqlite3_column_text(s, i);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
           : std::string();
}

/// The zlib stream of bytes (never empty: even no bytes give a stream).
std::string Packed(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 1) != Z_OK) {
    throw CatalogError(ErrorKind::Failed, "カタログのファイルを読み書きできません。", "compress2 failed");
  }
  packed.resize(size);
  return packed;
}

class LocalCatalog : public ICatalog {
 public:
  LocalCatalog(const std::filesystem::path& file, bool readOnly) : file_(file) {
    writable_ = !readOnly && (::access(file.c_str(), F_OK) != 0 || ::access(file.c_str(), W_OK) == 0);
    const int flags = writable_ ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string detail = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw CatalogError(ErrorKind::CannotOpen, "カタログのファイルを開けません：" + file.string(), detail);
    }
    sqlite3_busy_timeout(db_, 30000);
    try {
      if (writable_) {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA cache_size=-65536");
        // The WAL is copied back into the file every 64 MB rather than every 4 MB: a publish's commits then seldom
        // wait for that copy and its flush (a killed process loses nothing committed either way).
        Exec("PRAGMA wal_autocheckpoint=16384");
        Exec(kSchema);
      } else {
        Exec("SELECT count(*) FROM boring_catalog");
      }
    } catch (const CatalogError& e) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw CatalogError(ErrorKind::CannotOpen, "カタログのファイルを開けません：" + file.string(), e.detail());
    }
    user_ = LocalUser();
  }
  ~LocalCatalog() override {
    if (inTransaction_) Rollback();
    insert_.reset();
    index_.reset();
    sqlite3_close(db_);
  }

  std::string Describe() const override { return "ローカル: " + file_.string(); }
  bool CanPublish() override { return writable_; }

  void Begin() override {
    if (!writable_) throw CatalogError(ErrorKind::ReadOnly, ReadOnlyText());
    Exec("BEGIN IMMEDIATE");
    inTransaction_ = true;
    now_ = UtcNow();
  }

  bool Insert(const Item& item) override {
    if (!insert_) {
      insert_ = std::make_unique<Statement>(
          db_,
          "INSERT OR IGNORE INTO boring_catalog (content_hash, file_name, name, survey_name, survey_start, survey_end,"
          " longitude, latitude, collar_elevation, total_length, deepest_n, layer_count, datum, published_by,"
          " published_at, xml_size, xml) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)");
      index_ = std::make_unique<Statement>(db_, "INSERT INTO boring_catalog_index VALUES (?1, ?2, ?2, ?3, ?3)");
    }
    const Entry& e = item.entry;
    if (ff::IsMissing(e.longitude) || ff::IsMissing(e.latitude)) {
      throw CatalogError(ErrorKind::Failed, "位置のないボーリングはカタログに登録できません：" + e.name);
    }
    sqlite3_stmt* s = insert_->get();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    BindText(s, 1, e.hash);
    BindText(s, 2, e.fileName);
    BindText(s, 3, e.name);
    BindText(s, 4, e.surveyName);
    sqlite3_bind_int(s, 5, e.surveyStart);
    sqlite3_bind_int(s, 6, e.surveyEnd);
    sqlite3_bind_double(s, 7, e.longitude);
    sqlite3_bind_double(s, 8, e.latitude);
    BindDouble(s, 9, e.collarElevation);
    BindDouble(s, 10, e.totalLength);
    BindDouble(s, 11, e.deepestN);
    sqlite3_bind_int(s, 12, e.layerCount);
    sqlite3_bind_int(s, 13, e.datum);
    BindText(s, 14, user_);
    BindText(s, 15, now_);
    const std::string* packed = &item.stored;
    if (packed->empty()) {
      packed_ = Packed(item.xml);
      packed = &packed_;
    }
    sqlite3_bind_int64(s, 16, static_cast<sqlite3_int64>(item.xml.size()));
    sqlite3_bind_blob64(s, 17, packed->data(), packed->size(), SQLITE_STATIC);
    Step(s);
    if (sqlite3_changes(db_) == 0) return false;
    sqlite3_stmt* x = index_->get();
    sqlite3_reset(x);
    sqlite3_bind_int64(x, 1, sqlite3_last_insert_rowid(db_));
    sqlite3_bind_double(x, 2, e.longitude);
    sqlite3_bind_double(x, 3, e.latitude);
    Step(x);
    return true;
  }

  void Prepare(Item& item) const override { item.stored = Packed(item.xml); }

  void Commit() override {
    Exec("COMMIT");
    inTransaction_ = false;
  }

  void Rollback() noexcept override {
    if (!inTransaction_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
  }

  std::vector<Entry> Find(const Area& a, std::size_t limit) override {
    // The R-tree keeps 32-bit bounds rounded outwards; the exact test is on the table's own values.
    Statement q(db_,
                "SELECT b.content_hash, b.file_name, b.name, b.survey_name, b.survey_start, b.survey_end,"
                " b.longitude, b.latitude, b.collar_elevation, b.total_length, b.deepest_n, b.layer_count, b.datum,"
                " b.published_by, b.published_at FROM boring_catalog_index r JOIN boring_catalog b ON b.id = r.id"
                " WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4"
                " AND b.longitude BETWEEN ?1 AND ?2 AND b.latitude BETWEEN ?3 AND ?4"
                " ORDER BY b.name, b.content_hash LIMIT ?5");
    sqlite3_bind_double(q.get(), 1, std::min(a.west, a.east));
    sqlite3_bind_double(q.get(), 2, std::max(a.west, a.east));
    sqlite3_bind_double(q.get(), 3, std::min(a.south, a.north));
    sqlite3_bind_double(q.get(), 4, std::max(a.south, a.north));
    sqlite3_bind_int64(q.get(), 5, limit == 0 ? -1 : static_cast<sqlite3_int64>(std::min<std::size_t>(limit, INT64_MAX)));
    std::vector<Entry> out;
    for (;;) {
      const int rc = sqlite3_step(q.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail();
      sqlite3_stmt* s = q.get();
      Entry e;
      e.hash = ColumnText(s, 0);
      e.fileName = ColumnText(s, 1);
      e.name = ColumnText(s, 2);
      e.surveyName = ColumnText(s, 3);
      e.surveyStart = sqlite3_column_int(s, 4);
      e.surveyEnd = sqlite3_column_int(s, 5);
      e.longitude = sqlite3_column_double(s, 6);
      e.latitude = sqlite3_column_double(s, 7);
      e.collarElevation = ColumnDouble(s, 8);
      e.totalLength = ColumnDouble(s, 9);
      e.deepestN = ColumnDouble(s, 10);
      e.layerCount = sqlite3_column_int(s, 11);
      e.datum = sqlite3_column_int(s, 12);
      e.publishedBy = ColumnText(s, 13);
      e.publishedAt = ColumnText(s, 14);
      out.push_back(std::move(e));
    }
    return out;
  }

  std::optional<std::string> FileOf(const std::string& hash) override {
    Statement q(db_, "SELECT xml_size, xml FROM boring_catalog WHERE content_hash = ?1");
    BindText(q.get(), 1, hash);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) Fail();
    const sqlite3_int64 size = sqlite3_column_int64(q.get(), 0);
    const auto* packed = static_cast<const Bytef*>(sqlite3_column_blob(q.get(), 1));
    const auto packedSize = static_cast<uLong>(sqlite3_column_bytes(q.get(), 1));
    std::string bytes;
    uLongf unpacked = 0;
    if (size >= 0 && size <= (sqlite3_int64{1} << 31)) {
      bytes.resize(static_cast<std::size_t>(size));
      unpacked = static_cast<uLongf>(size);
    }
    if (!packed || bytes.size() != static_cast<std::size_t>(size) ||
        uncompress(reinterpret_cast<Bytef*>(bytes.data()), &unpacked, packed, packedSize) != Z_OK ||
        unpacked != static_cast<uLongf>(size)) {
      throw CatalogError(ErrorKind::Failed, "カタログのファイルが壊れています。", "the stored file of " + hash);
    }
    return bytes;
  }

  std::int64_t Count() override {
    Statement q(db_, "SELECT count(*) FROM boring_catalog");
    if (sqlite3_step(q.get()) != SQLITE_ROW) Fail();
    return sqlite3_column_int64(q.get(), 0);
  }

 private:
  [[noreturn]] void Fail() {
    throw CatalogError(ErrorKind::Failed, "カタログのファイルを読み書きできません。", sqlite3_errmsg(db_));
  }
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string detail = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw CatalogError(ErrorKind::Failed, "カタログのファイルを読み書きできません。", detail);
    }
  }
  void Step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) Fail();
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  bool writable_ = true;
  bool inTransaction_ = false;
  std::string user_, now_;
  std::unique_ptr<Statement> insert_, index_;
  std::string packed_;
};

}  // namespace

std::unique_ptr<ICatalog> OpenLocalCatalog(const std::filesystem::path& file, bool readOnly) {
  return std::make_unique<LocalCatalog>(file, readOnly);
}

}  // namespace catalog
