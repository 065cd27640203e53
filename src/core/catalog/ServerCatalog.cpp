// The catalogue on a PostgreSQL server with PostGIS, through libpq.
//
// Every value goes to the server as a bound parameter of a fixed statement; the connection's settings go to libpq
// as separate keyword/value pairs, never as one text that a value could extend. Who may publish is the server's
// own decision: the publishing role has INSERT on the columns below (not on published_by and published_at, which
// the server fills in with the role and the time), the reading role SELECT only.
//
// The files are compressed by the server with lz4 rather than its default pglz: a publish's rows cost the server
// mostly that compression, and lz4 takes a fraction of the time for a little less saving.
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "catalog/Catalog.h"

namespace catalog {
namespace {

// Run by CreateServerTables. Both statements are conditional, so running them again on a finished
// database does nothing, but they do not alter an existing table of another shape either. The
// content hash is the primary key, which is what lets an insert skip a file that is there already.
// The three measurements without NOT NULL are those a boring may lack; a missing one is stored as
// NULL, not as zero.
constexpr const char* kTablesSql =
    "CREATE TABLE IF NOT EXISTS boring_catalog (\n"
    "  content_hash char(64) COLLATE \"C\" PRIMARY KEY,\n"
    "  file_name text NOT NULL,\n"
    "  name text NOT NULL,\n"
    "  survey_name text NOT NULL,\n"
    "  survey_start integer NOT NULL,\n"
    "  survey_end integer NOT NULL,\n"
    "  geom geometry(Point, 6668) NOT NULL,\n"
    "  collar_elevation double precision,\n"
    "  total_length double precision,\n"
    "  deepest_n double precision,\n"
    "  layer_count integer NOT NULL,\n"
    "  datum smallint NOT NULL,\n"
    "  published_by text NOT NULL DEFAULT current_user,\n"
    "  published_at timestamptz NOT NULL DEFAULT now(),\n"
    "  xml bytea COMPRESSION lz4 NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS boring_catalog_geom ON boring_catalog USING gist (geom);\n";

// Bound values per row: one more than the thirteen columns inserted, because geom is built from
// two of them, longitude and latitude. The placeholders in InsertSql and the slots filled in
// InsertMany must change together with this number.
constexpr int kInsertParams = 14;

/// The insert of n rows: placeholders only, numbered from 1; values are bound.
std::string InsertSql(int n) {
  // The column list leaves out published_by and published_at so that the server's defaults apply;
  // naming them here would need INSERT rights the publishing role does not have.
  std::string sql =
      "INSERT INTO boring_catalog (content_hash, file_name, name, survey_name, survey_start, survey_end, geom,"
      " collar_elevation, total_length, deepest_n, layer_count, datum, xml) VALUES ";
  for (int r = 0; r < n; ++r) {
    // Placeholder k (from 1) of row r (from 0). Row 0 uses $1 to $14; for row 1, k = 1 gives 1 *
    // 14 + 1 = $15 and k = 14 gives $28.
    const auto p = [&](int k) { return "$" + std::to_string(r * kInsertParams + k); };
    if (r > 0) sql += ", ";
    // The casts give the server the parameter types, as the statement is prepared without a type
    // list. ST_MakePoint takes x before y, so longitude is parameter 7 and latitude 8; 6668 must
    // match the SRID of the geom column.
    sql += "(" + p(1) + ", " + p(2) + ", " + p(3) + ", " + p(4) + ", " + p(5) + "::integer, " + p(6) +
           "::integer, ST_SetSRID(ST_MakePoint(" + p(7) + "::float8, " + p(8) + "::float8), 6668), " + p(9) +
           "::float8, " + p(10) + "::float8, " + p(11) + "::float8, " + p(12) + "::integer, " + p(13) +
           "::smallint, " + p(14) + "::bytea)";
  }
  // A row whose hash is in the table already is skipped without an error and is not counted as
  // affected, so one known file does not abort the whole batch.
  return sql + " ON CONFLICT (content_hash) DO NOTHING";
}

// Find reads these columns by position, 0 to 14, so a change of order here must be made there too.
// The && test compares bounding boxes, which for points is the envelope test itself, and it can
// use the gist index. Sorting by bytes with the hash as tie-breaker gives the same order whatever
// the database's locale, and so a stable choice of rows under a LIMIT.
constexpr const char* kFindSql =
    "SELECT content_hash, file_name, name, survey_name, survey_start, survey_end, ST_X(geom), ST_Y(geom),"
    " collar_elevation, total_length, deepest_n, layer_count, datum, published_by,"
    " to_char(published_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
    " FROM boring_catalog WHERE geom && ST_MakeEnvelope($1::float8, $2::float8, $3::float8, $4::float8, 6668)"
    " ORDER BY name COLLATE \"C\", content_hash LIMIT $5::bigint";

// Frees a result on each way out of a scope, including the CatalogError that Check throws while a
// Result is held.
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The shortest text that reads back as the same double, with a point whatever the process's
// locale: 0.1 gives "0.1". A missing or non-finite value gives an empty text, which InsertMany
// turns into NULL or, for a position, into an error. The buffer of 32 is ample for this form of a
// double.
std::string Number(double v) {
  if (ff::IsMissing(v) || !std::isfinite(v)) return {};
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// Reverses Number for a result column: NULL becomes kMissing, and so does a text that does not
// parse, since from_chars then leaves v as it was.
double ParseDouble(const PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return ff::kMissing;
  const char* p = PQgetvalue(r, row, col);
  double v = ff::kMissing;
  std::from_chars(p, p + std::strlen(p), v);
  return v;
}

// Has no NULL test because the integer columns it is used on are NOT NULL; an empty text would
// give 0.
int ParseInt(const PGresult* r, int row, int col) {
  const char* p = PQgetvalue(r, row, col);
  int v = 0;
  std::from_chars(p, p + std::strlen(p), v);
  return v;
}

// Takes the length from libpq instead of stopping at a zero byte, because FileOf uses it for the
// binary file content as well.
std::string Text(const PGresult* r, int row, int col) {
  return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// libpq ends its messages with a newline, which would show in the detail of a CatalogError.
std::string TrimmedMessage(const char* message) {
  std::string m = message ? message : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

// This text goes into messages for the user, so it holds host, port and database but neither user
// name nor password.
std::string Where(const ServerSettings& s) {
  return s.host + ":" + std::to_string(s.port) + "/" + s.database;
}

/// The connection, or CatalogError with what went wrong in words the user can act on.
PGconn* Connect(const ServerSettings& s) {
  // These two strings must live until PQconnectdbParams returns, since the array below holds bare
  // pointers into them.
  const std::string port = std::to_string(s.port);
  // libpq takes a timeout of zero as waiting without end, so a setting of 0 or less becomes 1
  // second.
  const std::string timeout = std::to_string(std::max(1, s.connectTimeoutSeconds));
  // Keys and values are matched by position and both arrays end with a null pointer. A new setting
  // needs an entry at the same place in each.
  const char* keys[] = {"host",     "port",           "dbname",          "user", "password", "sslmode",
                        "connect_timeout", "client_encoding", "application_name", nullptr};
  const char* values[] = {s.host.c_str(),   port.c_str(), s.database.c_str(), s.user.c_str(), s.password.c_str(),
                          s.tlsMode.c_str(), timeout.c_str(), "UTF8", "dvboring", nullptr};
  // The last argument 0 keeps libpq from expanding the database name as a connection string, so a
  // name containing "=" stays a name.
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  if (!conn) throw CatalogError(ErrorKind::Failed, "カタログのサーバーに接続できません。", "out of memory");
  if (PQstatus(conn) == CONNECTION_OK) {
    // The server's notices ("already exists, skipping") are not for the user; libpq would print them.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
  }
  // The message and the password flag belong to the connection and must be read before PQfinish
  // frees it. A failed connection has to be finished too.
  const std::string detail = TrimmedMessage(PQerrorMessage(conn));
  const bool neededPassword = PQconnectionNeedsPassword(conn) != 0;
  PQfinish(conn);
  // A failed connection gives its reason as text, not as an SQLSTATE, so the cases are told apart
  // by words in the message. What matches none of them ends as Unreachable.
  if (neededPassword || Contains(detail, "password authentication failed") ||
      Contains(detail, "authentication failed") || Contains(detail, "no password supplied")) {
    throw CatalogError(ErrorKind::BadLogin,
                       "カタログのサーバーにログインできません（" + Where(s) +
                           "）。\nユーザー名とパスワードを確認してください。",
                       detail);
  }
  // Both parts are asked for because "does not exist" alone is also how the server reports an
  // unknown role.
  if (Contains(detail, "database") && Contains(detail, "does not exist")) {
    throw CatalogError(ErrorKind::NoDatabase,
                       "カタログのデータベース「" + s.database + "」がサーバーにありません。\nデータベース名を確認してください。",
                       detail);
  }
  if (Contains(detail, "SSL")) {
    throw CatalogError(ErrorKind::Failed,
                       "カタログのサーバーに TLS で接続できません（" + Where(s) + "）。\nTLS の設定を確認してください。",
                       detail);
  }
  throw CatalogError(ErrorKind::Unreachable,
                     "カタログのサーバーに接続できません（" + Where(s) +
                         "）。\nサーバー名、ポート、ネットワークを確認してください。",
                     detail);
}

class ServerCatalog : public ICatalog {
 public:
  // The destructor does not run when a constructor throws, so the catch block has to close the
  // connection itself. PostGIS is tested before the table, because the table cannot be made
  // without its geometry type and the user should hear of the first obstacle.
  explicit ServerCatalog(const ServerSettings& s) : settings_(s), conn_(Connect(s)) {
    try {
      Result ext = Exec("SELECT extversion FROM pg_extension WHERE extname = 'postgis'");
      if (PQntuples(ext.get()) == 0) {
        throw CatalogError(ErrorKind::NoPostgis,
                           "カタログのデータベース「" + s.database +
                               "」に PostGIS の拡張機能がありません。\n管理者に PostGIS の追加を依頼してください。");
      }
      // to_regclass gives NULL for an unknown table where a plain query would fail, so its absence
      // can be reported in its own words.
      Result table = Exec("SELECT to_regclass('boring_catalog') IS NOT NULL");
      if (Text(table.get(), 0, 0) != "t") {
        throw CatalogError(ErrorKind::NoTable,
                           "カタログの表がデータベース「" + s.database +
                               "」にありません。\n管理者に表の作成（dvbtool catalog init）を依頼してください。");
      }
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }
  // Ends a transaction left open by a caller that threw between Begin and Commit, before the
  // connection is closed.
  ~ServerCatalog() override {
    Rollback();
    PQfinish(conn_);
  }

  std::string Describe() const override { return "サーバー: " + Where(settings_); }

  bool CanPublish() override {
    // Asks about a column because the publishing role is granted INSERT by column; a question
    // about the whole table would be answered with no for such a role.
    Result r = Exec("SELECT has_column_privilege('boring_catalog', 'xml', 'INSERT')");
    return Text(r.get(), 0, 0) == "t";
  }

  void Begin() override {
    // The flag is set after the statement has succeeded, so a failed BEGIN does not lead to a
    // ROLLBACK later.
    Exec("BEGIN");
    inTransaction_ = true;
  }

  bool Insert(const Item& item) override { return InsertMany({&item}) == 1; }

  // Inserts all items with one statement and returns how many were new: 20 items of which 3 are in
  // the table give 17. Hashes, names and file bytes are passed as pointers into the items, which
  // must therefore stay unchanged during the call. An empty list returns early, as VALUES needs at
  // least one row.
  int InsertMany(const std::vector<const Item*>& items) override {
    if (items.empty()) return 0;
    const int n = static_cast<int>(items.size());
    const std::string statement = PrepareInsert(n);
    // The texts of the numbers, kept until the statement has run.
    std::vector<std::string> texts(static_cast<std::size_t>(n) * 9);
    // Three parallel arrays with one slot per placeholder. Lengths matter for binary values alone,
    // so the text slots keep length 0 and format 0.
    std::vector<const char*> values(static_cast<std::size_t>(n) * kInsertParams);
    std::vector<int> lengths(values.size(), 0), formats(values.size(), 0);
    for (int r = 0; r < n; ++r) {
      const Entry& e = items[static_cast<std::size_t>(r)]->entry;
      // Nine number texts per row. The vector is sized once and not resized, so the c_str()
      // pointers taken from it stay valid.
      std::string* t = &texts[static_cast<std::size_t>(r) * 9];
      t[0] = std::to_string(e.surveyStart);
      t[1] = std::to_string(e.surveyEnd);
      t[2] = Number(e.longitude);
      t[3] = Number(e.latitude);
      t[4] = Number(e.collarElevation);
      t[5] = Number(e.totalLength);
      t[6] = Number(e.deepestN);
      t[7] = std::to_string(e.layerCount);
      t[8] = std::to_string(e.datum);
      // geom is NOT NULL and a point needs both numbers, so an item without a position is refused
      // by name before anything of this insert is executed.
      if (t[2].empty() || t[3].empty()) {
        throw CatalogError(ErrorKind::Failed, "位置のないボーリングはカタログに登録できません：" + e.name);
      }
      // An empty string would fail the cast to float8; a null pointer is bound as SQL NULL. A real
      // zero is the text "0" and stays a value.
      auto orNull = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
      const char** v = &values[static_cast<std::size_t>(r) * kInsertParams];
      v[0] = e.hash.c_str();
      v[1] = e.fileName.c_str();
      v[2] = e.name.c_str();
      v[3] = e.surveyName.c_str();
      v[4] = t[0].c_str();
      v[5] = t[1].c_str();
      v[6] = t[2].c_str();
      v[7] = t[3].c_str();
      v[8] = orNull(t[4]);
      v[9] = orNull(t[5]);
      v[10] = orNull(t[6]);
      v[11] = t[7].c_str();
      v[12] = t[8].c_str();
      const std::string& xml = items[static_cast<std::size_t>(r)]->xml;
      v[13] = xml.data();
      lengths[static_cast<std::size_t>(r) * kInsertParams + 13] = static_cast<int>(xml.size());
      formats[static_cast<std::size_t>(r) * kInsertParams + 13] = 1;  // the file's bytes, binary
    }
    Result r(PQexecPrepared(conn_, statement.c_str(), n * kInsertParams, values.data(), lengths.data(),
                            formats.data(), 0));
    Check(r.get(), PGRES_COMMAND_OK);
    // The command's row count leaves out the rows skipped for a known hash.
    return std::atoi(PQcmdTuples(r.get()));
  }

  void Commit() override {
    // Cleared first, so that a COMMIT that throws is not followed by a ROLLBACK: the server has
    // ended the transaction by then, or the connection is gone.
    inTransaction_ = false;
    Exec("COMMIT");
  }

  // Does nothing outside a transaction, so it may be called more than once. It bypasses Exec
  // because Check can throw, which would end the program in a noexcept method; the result is
  // dropped.
  void Rollback() noexcept override {
    if (!inTransaction_) return;
    inTransaction_ = false;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }

  std::vector<Entry> Find(const Area& a, std::size_t limit) override {
    // The corners may come in any order; the smaller and larger of each pair make the envelope.
    // Their order in values is west, south, east, north, as ST_MakeEnvelope expects.
    const std::string w = Number(std::min(a.west, a.east)), e = Number(std::max(a.west, a.east));
    const std::string s = Number(std::min(a.south, a.north)), n = Number(std::max(a.south, a.north));
    // The limit is bound as a bigint, so a larger size_t is held to that type's maximum.
    const std::string most = std::to_string(std::min<std::size_t>(limit, INT64_MAX));
    // LIMIT NULL is no limit.
    const char* values[5] = {w.c_str(), s.c_str(), e.c_str(), n.c_str(), limit == 0 ? nullptr : most.c_str()};
    Result r(PQexecParams(conn_, kFindSql, 5, nullptr, values, nullptr, nullptr, 0));
    Check(r.get(), PGRES_TUPLES_OK);
    std::vector<Entry> out;
    const int rows = PQntuples(r.get());
    out.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      const PGresult* p = r.get();
      Entry x;
      x.hash = Text(p, i, 0);
      x.fileName = Text(p, i, 1);
      x.name = Text(p, i, 2);
      x.surveyName = Text(p, i, 3);
      x.surveyStart = ParseInt(p, i, 4);
      x.surveyEnd = ParseInt(p, i, 5);
      x.longitude = ParseDouble(p, i, 6);
      x.latitude = ParseDouble(p, i, 7);
      x.collarElevation = ParseDouble(p, i, 8);
      x.totalLength = ParseDouble(p, i, 9);
      x.deepestN = ParseDouble(p, i, 10);
      x.layerCount = ParseInt(p, i, 11);
      x.datum = ParseInt(p, i, 12);
      x.publishedBy = Text(p, i, 13);
      x.publishedAt = Text(p, i, 14);
      out.push_back(std::move(x));
    }
    return out;
  }

  std::optional<std::string> FileOf(const std::string& hash) override {
    const char* values[1] = {hash.c_str()};
    // The final 1 asks for a binary result, so the bytes arrive as stored; in text format a bytea
    // would come as an escaped text. An unknown hash gives nothing, not an error.
    Result r(PQexecParams(conn_, "SELECT xml FROM boring_catalog WHERE content_hash = $1", 1, nullptr, values, nullptr,
                          nullptr, 1));
    Check(r.get(), PGRES_TUPLES_OK);
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return Text(r.get(), 0, 0);
  }

  std::int64_t Count() override {
    Result r = Exec("SELECT count(*) FROM boring_catalog");
    return std::stoll(Text(r.get(), 0, 0));
  }

  std::unique_ptr<ICatalog> OpenAnother() const override {
    // Goes through the same constructor checks and throws the same errors. The new connection has
    // its own transaction and its own prepared statements.
    auto another = std::make_unique<ServerCatalog>(settings_);
    // A new connection's first insert would wait for its server process to load PostGIS and plan the statement:
    // done here, beside the other connection's writes.
    another->Exec("SELECT ST_AsBinary(ST_SetSRID(ST_MakePoint(0, 0), 6668))");
    // Prepares the size of a full group; a group of another size is prepared on its first use.
    another->PrepareInsert(static_cast<int>(kInsertGroup));
    return another;
  }

 private:
  /// The name of the prepared insert of n rows, prepared on this connection on first use.
  std::string PrepareInsert(int n) {
    std::string statement = "dv_insert_" + std::to_string(n);
    // The set is marked first and the mark taken back on failure, so a later call tries again. A
    // prepared statement belongs to the connection and outlives a rollback, so the set stays right
    // when a batch is undone.
    if (prepared_.insert(n).second) {
      Result r(PQprepare(conn_, statement.c_str(), InsertSql(n).c_str(), n * kInsertParams, nullptr));
      if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) prepared_.erase(n);
      Check(r.get(), PGRES_COMMAND_OK);
    }
    return statement;
  }

  // For fixed statements without values. Accepts rows as well as a plain completion; with no
  // result at all, the status set here leads Check to throw.
  Result Exec(const char* sql) {
    Result r(PQexec(conn_, sql));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    Check(r.get(), status == PGRES_TUPLES_OK ? PGRES_TUPLES_OK : PGRES_COMMAND_OK);
    return r;
  }

  // Turns a failed result into a CatalogError whose kind tells the caller what to do. It does not
  // end the transaction.
  void Check(const PGresult* r, ExecStatusType wanted) {
    if (r && PQresultStatus(r) == wanted) return;
    const std::string detail = TrimmedMessage(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    // A failed statement leaves the transaction aborted; the caller's Rollback ends it.
    if (PQstatus(conn_) != CONNECTION_OK) {
      throw CatalogError(ErrorKind::Unreachable,
                         "カタログのサーバーとの接続が切れました（" + Where(settings_) + "）。", detail);
    }
    if (code == "42501") throw CatalogError(ErrorKind::ReadOnly, ReadOnlyText(), detail);
    // Deadlock and serialization failure have a kind of their own because the same batch can
    // succeed when it is run again.
    if (code == "40P01" || code == "40001") {
      throw CatalogError(ErrorKind::Conflict, "カタログの登録が他の登録と競合しました。", detail);
    }
    if (code == "42P01") {
      throw CatalogError(ErrorKind::NoTable, "カタログの表がデータベース「" + settings_.database + "」にありません。",
                         detail);
    }
    throw CatalogError(ErrorKind::Failed, "カタログのサーバーでの操作に失敗しました。", detail);
  }

  // Kept after connecting for OpenAnother, Describe and the error texts.
  ServerSettings settings_;
  PGconn* conn_;
  // True from a successful BEGIN until Commit or Rollback starts.
  bool inTransaction_ = false;
  std::set<int> prepared_;  ///< row counts of the insert statements prepared on this connection
};

}  // namespace

std::string ServerTablesSql() { return kTablesSql; }

std::unique_ptr<ICatalog> OpenServerCatalog(const ServerSettings& settings) {
  return std::make_unique<ServerCatalog>(settings);
}

void CreateServerTables(const ServerSettings& s) {
  PGconn* conn = Connect(s);
  // PQexec runs both statements as one transaction, so a failed index leaves no table behind.
  Result r(PQexec(conn, kTablesSql));
  const bool ok = r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
  // Read before PQfinish because without a result the message comes from the connection. The
  // result itself is independent of the connection and may be cleared after it.
  const std::string detail = ok ? std::string() : TrimmedMessage(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn));
  const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  PQfinish(conn);
  if (ok) return;
  if (code == "42704") {  // type "geometry" does not exist
    throw CatalogError(ErrorKind::NoPostgis,
                       "カタログのデータベース「" + s.database + "」に PostGIS の拡張機能がありません。", detail);
  }
  // The same code that Check reports as a lack of publishing rights; here it means the right to
  // create tables, hence another text.
  if (code == "42501") {
    throw CatalogError(ErrorKind::ReadOnly, "このユーザーにはカタログの表を作る権限がありません。", detail);
  }
  throw CatalogError(ErrorKind::Failed, "カタログの表を作れませんでした。", detail);
}

}  // namespace catalog
