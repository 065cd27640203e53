// The catalogue in one SQLite file: the table "boring_catalog" of the entries, and a spatial index of two parts:
// the R-tree "boring_catalog_cells" of the occupied cells of a 0.1-degree grid (rowid = the cell's number), and the
// index "boring_catalog_cell" of the entries by cell and position. An area query takes the cells from the R-tree and
// the entries of each cell's longitude strip from the index. A publish touches the R-tree only for a cell that had
// no entry yet: an R-tree entry per boring cost more than half of a publish's time in a catalogue of a million.
//
// The file is in WAL mode, so that readers go on while a publish writes; each transaction takes the write lock at
// its start (BEGIN IMMEDIATE) and waits up to 30 seconds for another writer. While a connection publishes, the WAL
// is copied back into the file by a thread of its own (a passive checkpoint after each commit), beside the writes.
// The exchange file is kept as a zlib stream (compress2, level 1: a third of the bytes written; the hash is of the
// file itself) beside its length.
//
// Files of version 0 (user_version) held an R-tree entry per boring ("boring_catalog_index"); they are brought to
// version 1 when opened for writing (one transaction: the index is built from the table) and read as they are when
// opened for reading only.
#include <pwd.h>
#include <sqlite3.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "catalog/Catalog.h"

namespace catalog {
namespace {

constexpr int kVersion = 1;

constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS boring_catalog ("
    " id INTEGER PRIMARY KEY, content_hash TEXT NOT NULL UNIQUE, file_name TEXT NOT NULL, name TEXT NOT NULL,"
    " survey_name TEXT NOT NULL, survey_start INTEGER NOT NULL, survey_end INTEGER NOT NULL,"
    " longitude REAL NOT NULL, latitude REAL NOT NULL, collar_elevation REAL, total_length REAL, deepest_n REAL,"
    " layer_count INTEGER NOT NULL, datum INTEGER NOT NULL, published_by TEXT NOT NULL, published_at TEXT NOT NULL,"
    " xml_size INTEGER NOT NULL, xml BLOB NOT NULL);";

// The cell of a position: rows of 0.1 degrees of latitude from -90, columns of 0.1 degrees of longitude from -180
// (3,600 of them, numbered within a row of 4,000). Written the same way in the index, the queries and the inserts, so
// that the index serves them.
#define DV_CELL_OF(lon, lat)                                                                                 \
  "(CAST((" lat " + 90.0) * 10.0 AS INTEGER) * 4000 + CAST((" lon " + 180.0) * 10.0 AS INTEGER))"

// The cells' bounds from their numbers, a little wider than the grid's, so that a position whose cell was found by
// rounding at a grid line still lies inside it (the exact test is on the table's values).
#define DV_CELL_BOUNDS(c)                                                                                   \
  "(" c " % 4000) / 10.0 - 180.00001, (" c " % 4000) / 10.0 - 179.89999, (" c " / 4000) / 10.0 - 90.00001," \
  " (" c " / 4000) / 10.0 - 89.89999"

constexpr const char* kIndexes =
    "CREATE INDEX IF NOT EXISTS boring_catalog_cell ON boring_catalog (" DV_CELL_OF("longitude", "latitude")
    ", longitude, latitude);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS boring_catalog_cells USING rtree(id, min_lon, max_lon, min_lat, max_lat);";

constexpr const char* kFillCells =
    "INSERT INTO boring_catalog_cells SELECT c, " DV_CELL_BOUNDS("c") " FROM (SELECT DISTINCT "
    DV_CELL_OF("longitude", "latitude") " AS c FROM boring_catalog)";

#define DV_ENTRY_COLUMNS                                                                                         \
  "b.content_hash, b.file_name, b.name, b.survey_name, b.survey_start, b.survey_end, b.longitude, b.latitude," \
  " b.collar_elevation, b.total_length, b.deepest_n, b.layer_count, b.datum, b.published_by, b.published_at"

// The cells of the area from the R-tree, each cell's entries of the area's longitudes from the index ("+ 0" lets
// the index serve the cell's equality with the R-tree's rowid). CROSS JOIN keeps the R-tree outside.
constexpr const char* kFind =
    "SELECT " DV_ENTRY_COLUMNS
    " FROM boring_catalog_cells r CROSS JOIN boring_catalog b"
    " WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4"
    " AND " DV_CELL_OF("b.longitude", "b.latitude") " = r.id + 0"
    " AND b.longitude BETWEEN ?1 AND ?2 AND b.latitude BETWEEN ?3 AND ?4"
    " ORDER BY b.name, b.content_hash LIMIT ?5";

// The same query on a file of version 0, opened for reading only.
constexpr const char* kFindVersion0 =
    "SELECT " DV_ENTRY_COLUMNS
    " FROM boring_catalog_index r JOIN boring_catalog b ON b.id = r.id"
    " WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4"
    " AND b.longitude BETWEEN ?1 AND ?2 AND b.latitude BETWEEN ?3 AND ?4"
    " ORDER BY b.name, b.content_hash LIMIT ?5";

/// The login name (getpwuid_r: catalogues are opened on several threads at once).
std::string LocalUser() {
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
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

/// Binds text that stays as it is until the statement has been stepped.
void BindText(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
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

// Copies the WAL back into the file beside a publish: a connection of its own on a thread of its own runs a passive
// checkpoint (it never waits for, nor blocks, the writer or the readers) after each commit it is told of. The
// writer's own checkpoint then only steps in when the WAL outgrows its limit.
class Checkpointer {
 public:
  explicit Checkpointer(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    // A connection opens its WAL with its first read; before that a checkpoint does nothing.
    if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Checkpointer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    sqlite3_close(db_);
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  bool Running() const { return thread_.joinable(); }
  void Committed() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) return;
      pending_ = false;
      lock.unlock();
      // A failure (another connection checkpointing, a full disk) leaves the frames to the next checkpoint.
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }

  sqlite3* db_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false, pending_ = false;
};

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
        Exec("BEGIN IMMEDIATE");
        try {
          version_ = Version();
          if (version_ > kVersion) throw NewerFile();
          const bool fresh = !HasTable("boring_catalog");
          Exec(kTable);
          Exec(kIndexes);
          if (version_ < kVersion && !fresh) {
            // A file of version 0: its cells from its entries, and its R-tree of positions is no longer kept.
            Exec(kFillCells);
            Exec("DROP TABLE IF EXISTS boring_catalog_index");
          }
          if (version_ < kVersion) Exec(("PRAGMA user_version=" + std::to_string(kVersion)).c_str());
          Exec("COMMIT");
          version_ = kVersion;
        } catch (...) {
          sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
          throw;
        }
      } else {
        version_ = Version();
        if (version_ > kVersion) throw NewerFile();
        Exec("SELECT count(*) FROM boring_catalog");
      }
    } catch (const CatalogError& e) {
      sqlite3_close(db_);
      db_ = nullptr;
      if (e.kind() == ErrorKind::CannotOpen) throw;
      throw CatalogError(ErrorKind::CannotOpen, "カタログのファイルを開けません：" + file.string(), e.detail());
    }
    user_ = LocalUser();
  }
  ~LocalCatalog() override {
    if (inTransaction_) Rollback();
    insert_.reset();
    hasCell_.reset();
    addCell_.reset();
    // The checkpointer's connection first: the last connection to close copies what is left of the WAL.
    checkpointer_.reset();
    sqlite3_close(db_);
  }

  std::string Describe() const override { return "ローカル: " + file_.string(); }
  bool CanPublish() override { return writable_; }

  void Begin() override {
    if (!writable_) throw CatalogError(ErrorKind::ReadOnly, ReadOnlyText());
    if (!checkpointer_) {
      checkpointer_ = std::make_unique<Checkpointer>(file_);
      // The writer's own checkpoint only when the WAL has outgrown 256 MB (the thread has fallen behind).
      if (checkpointer_->Running()) Exec("PRAGMA wal_autocheckpoint=65536");
    }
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
          " published_at, xml_size, xml) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)"
          // A row back only when the entry is new: its cell, as the index has it.
          " RETURNING " DV_CELL_OF("longitude", "latitude"));
      hasCell_ = std::make_unique<Statement>(db_, "SELECT EXISTS (SELECT 1 FROM boring_catalog_cells WHERE id = ?1)");
      addCell_ = std::make_unique<Statement>(db_, "INSERT INTO boring_catalog_cells VALUES (?1, " DV_CELL_BOUNDS("?1") ")");
    }
    const Entry& e = item.entry;
    if (ff::IsMissing(e.longitude) || ff::IsMissing(e.latitude) || !(std::abs(e.longitude) <= 180.0) ||
        !(std::abs(e.latitude) <= 90.0)) {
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
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return false;  // the entry was there: left as it is
    if (rc != SQLITE_ROW) Fail();
    const sqlite3_int64 cell = sqlite3_column_int64(s, 0);
    Step(s);
    AddCell(cell);
    return true;
  }

  void Prepare(Item& item) const override { item.stored = Packed(item.xml); }

  void Commit() override {
    Exec("COMMIT");
    inTransaction_ = false;
    if (checkpointer_) checkpointer_->Committed();
  }

  void Rollback() noexcept override {
    if (!inTransaction_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    // A cell added in the transaction is gone again.
    knownCells_.clear();
  }

  std::vector<Entry> Find(const Area& a, std::size_t limit) override {
    // The R-tree keeps 32-bit bounds rounded outwards; the exact test is on the table's own values.
    Statement q(db_, version_ >= kVersion ? kFind : kFindVersion0);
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
  int Version() {
    Statement q(db_, "PRAGMA user_version");
    if (sqlite3_step(q.get()) != SQLITE_ROW) Fail();
    return sqlite3_column_int(q.get(), 0);
  }
  bool HasTable(const char* name) {
    Statement q(db_, "SELECT 1 FROM sqlite_schema WHERE name = ?1");
    sqlite3_bind_text(q.get(), 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(q.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
    return rc == SQLITE_ROW;
  }
  CatalogError NewerFile() const {
    return CatalogError(ErrorKind::CannotOpen,
                        "このカタログのファイルは新しい版のプログラムで作られたため、開けません：" + file_.string(),
                        "user_version " + std::to_string(version_));
  }
  // Enters the cell of a new entry into the R-tree unless it is there. The cells this connection has seen are
  // remembered: cells are never taken out, and one added by another process is found by the query.
  void AddCell(sqlite3_int64 cell) {
    if (knownCells_.count(cell)) return;
    sqlite3_stmt* h = hasCell_->get();
    sqlite3_reset(h);
    sqlite3_bind_int64(h, 1, cell);
    if (sqlite3_step(h) != SQLITE_ROW) Fail();
    const bool there = sqlite3_column_int(h, 0) != 0;
    // No reading of the R-tree may be open while it is written.
    sqlite3_reset(h);
    if (!there) {
      sqlite3_stmt* a = addCell_->get();
      sqlite3_reset(a);
      sqlite3_bind_int64(a, 1, cell);
      Step(a);
    }
    knownCells_.insert(cell);
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  bool writable_ = true;
  bool inTransaction_ = false;
  std::string user_, now_;
  int version_ = 0;
  std::unique_ptr<Statement> insert_, hasCell_, addCell_;
  std::unordered_set<sqlite3_int64> knownCells_;
  std::unique_ptr<Checkpointer> checkpointer_;
  std::string packed_;
};

}  // namespace

std::unique_ptr<ICatalog> OpenLocalCatalog(const std::filesystem::path& file, bool readOnly) {
  return std::make_unique<LocalCatalog>(file, readOnly);
}

}  // namespace catalog
