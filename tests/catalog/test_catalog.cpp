// The boring catalogue against both of its implementations: the local SQLite file, and a real PostgreSQL server
// with PostGIS when the test settings name one (scripts/test-pg.sh starts one and writes them; scripts/test.sh runs
// every test with it). Without them the server's cases skip with a message.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "CancelAfter.h"
#include "TempDir.h"
#include "boring/BoringFile.h"
#include "catalog/Catalog.h"
#include "catalog/Publish.h"
#include "ff/File.h"

namespace {

using catalog::CatalogError;
using catalog::ErrorKind;

// An unset variable comes back as "", the same as one set to nothing, so callers can build strings
// from the result without a null check.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The port alone decides: the host, database, roles and passwords are taken to be set together
// with it. Server cases must ask this first, since ServerAs would otherwise read an empty port,
// which atoi turns into 0.
bool HaveServer() { return !Env("DV_TEST_PG_PORT").empty(); }

// The arguments are the names of environment variables, not a role and a password themselves; both
// are looked up here, so no login is written in the source.
catalog::ServerSettings ServerAs(const std::string& roleVar, const std::string& passwordVar) {
  catalog::ServerSettings s;
  s.host = Env("DV_TEST_PG_HOST");
  s.port = std::atoi(Env("DV_TEST_PG_PORT").c_str());
  s.database = Env("DV_TEST_PG_DATABASE");
  s.user = Env(roleVar.c_str());
  s.password = Env(passwordVar.c_str());
  s.tlsMode = "disable";
  return s;
}
// Two logins with different rights on the same database. This one may insert, while Reader may
// not, which lets the tests see the server itself refuse a write.
catalog::ServerSettings Publisher() { return ServerAs("DV_TEST_PG_PUBLISH", "DV_TEST_PG_PUBLISH_PASSWORD"); }
catalog::ServerSettings Reader() { return ServerAs("DV_TEST_PG_READ", "DV_TEST_PG_READ_PASSWORD"); }

/// Runs statements as the administrator (the publishing role may not delete, nor create databases).
void AsAdmin(const std::string& database, const std::vector<std::string>& statements) {
  // Only the host, port, user and password of these settings are used. The database comes from the
  // argument, because the tests also work in "postgres", "dv_init_test" and the one without
  // PostGIS.
  const auto a = ServerAs("DV_TEST_PG_ADMIN", "DV_TEST_PG_ADMIN_PASSWORD");
  // Kept in a named string because the array below stores its c_str() pointer, which must stay
  // valid until the connection is made.
  const std::string port = std::to_string(a.port);
  // Two parallel arrays: the entry at one position in keys belongs to the same position in values.
  // libpq stops at the null key, so both need the closing nullptr.
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {a.host.c_str(), port.c_str(), database.c_str(), a.user.c_str(), a.password.c_str(),
                          nullptr};
  // The last argument 0 makes libpq take dbname literally instead of expanding it as a connection
  // string.
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  // A fatal assertion returns from this function alone, so the calling test runs on with the
  // failure recorded. It also requires a void return type, which is why AdminValue reports with
  // ADD_FAILURE instead.
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  // Drops the server's notices, which libpq prints to standard error by default. DROP DATABASE IF
  // EXISTS, for one, sends a notice when there is no such database.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  for (const auto& sql : statements) {
    // One PQexec per statement: several statements in one string would run as a single
    // transaction, and PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside one.
    PGresult* r = PQexec(conn, sql.c_str());
    // COMMAND_OK is the status of a statement that returns no rows, so a SELECT passed here would
    // be reported as a failure; queries go through AdminValue. A failed statement does not stop
    // the ones after it.
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << ": " << PQresultErrorMessage(r);
    PQclear(r);
  }
  PQfinish(conn);
}

/// The first value of a query run as the administrator ("" on failure, which the test reports).
std::string AdminValue(const std::string& database, const std::string& sql) {
  const auto a = ServerAs("DV_TEST_PG_ADMIN", "DV_TEST_PG_ADMIN_PASSWORD");
  const std::string port = std::to_string(a.port);
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {a.host.c_str(), port.c_str(), database.c_str(), a.user.c_str(), a.password.c_str(),
                          nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  std::string value;
  // A connection that failed yields a null result here, and PQresultStatus reads null as a fatal
  // error. The one test below therefore covers a failed login, a failed query and an empty answer.
  PGresult* r = PQexec(conn, sql.c_str());
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
    // The text belongs to the result, so it is copied into the string before PQclear frees it. An
    // SQL NULL also arrives as "".
    value = PQgetvalue(r, 0, 0);
  } else {
    ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
  }
  PQclear(r);
  PQfinish(conn);
  return value;
}

/// Empties the server's table.
void ClearServer() { AsAdmin(Env("DV_TEST_PG_DATABASE"), {"TRUNCATE boring_catalog"}); }

/// A boring exchange file with the values the catalogue keeps.
std::string BoringXml(const std::string& name, double lon, double lat, const std::string& survey = "調査A",
                      const std::string& start = "2001-04-01", double deepN = 12) {
  // Splits decimal degrees into the whole degrees, whole minutes and seconds that the exchange
  // format has as separate elements, by cutting off fractions. It is meant for positive values, as
  // passed here: 38.25 gives 38, 15 and 0.0000.
  auto dms = [](double v, const char* p) {
    const int d = static_cast<int>(v);
    const int m = static_cast<int>((v - d) * 60);
    // Cutting off can leave the seconds at 60: 38.30 is stored slightly below 38.3, so it gives 17
    // minutes and 59.99999999999 seconds, printed as 60.0000. The sum of the three parts is still
    // the same position.
    const double s = ((v - d) * 60 - m) * 60;
    char buf[256];
    // Four decimals of a second are about 3e-8 degrees, far finer than the 0.0001-degree step
    // (0.36 seconds) between the files of WriteBorings and the 1e-6 the tests allow.
    std::snprintf(buf, sizeof buf, "<%s_度>%d</%s_度><%s_分>%d</%s_分><%s_秒>%.4f</%s_秒>", p, d, p, p, m, p, p, s, p);
    return std::string(buf);
  };
  char n[32];
  // %g writes 12 as "12", where std::to_string would give "12.000000".
  std::snprintf(n, sizeof n, "%g", deepN);
  // The texts are pasted in without escaping, so a caller must pass them ready for XML, as the
  // quote test does with &apos;. The rest is fixed: two layers down to 15.0 m and tests at 1.15 m
  // and 10.15 m. The deeper test carries deepN, which is the value the catalogue reports as
  // deepestN.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ボーリング情報 DTD_version=\"3.00\"><標題情報>"
         "<調査名>" + survey + "</調査名><ボーリング名>" + name + "</ボーリング名>"
         "<調査期間_開始年月日>" + start + "</調査期間_開始年月日>"
         "<経度緯度情報>" + dms(lon, "経度") + dms(lat, "緯度") + "<測地系>2</測地系></経度緯度情報>"
         "<孔口標高>4.5</孔口標高><総掘進長>15.0</総掘進長></標題情報><コア情報>"
         "<岩石土区分><岩石土区分_下端深度>6.0</岩石土区分_下端深度><岩石土区分_岩石土名>砂</岩石土区分_岩石土名></岩石土区分>"
         "<岩石土区分><岩石土区分_下端深度>15.0</岩石土区分_下端深度><岩石土区分_岩石土名>粘土</岩石土区分_岩石土名></岩石土区分>"
         "<標準貫入試験><標準貫入試験_開始深度>1.15</標準貫入試験_開始深度><標準貫入試験_合計打撃回数>3</標準貫入試験_合計打撃回数></標準貫入試験>"
         "<標準貫入試験><標準貫入試験_開始深度>10.15</標準貫入試験_開始深度><標準貫入試験_合計打撃回数>" + n +
         "</標準貫入試験_合計打撃回数></標準貫入試験></コア情報></ボーリング情報>\n";
}

/// n files named B-000.xml ... in folder, on a line of longitude from 140.80 eastwards.
std::vector<std::string> WriteBorings(const std::filesystem::path& folder, int first, int count) {
  // A file's name and content depend on its number alone, so two calls with overlapping ranges
  // write identical bytes for the shared numbers, even in different folders. The overlap tests
  // count on that.
  std::vector<std::string> paths;
  for (int i = first; i < first + count; ++i) {
    char name[16];
    // Three digits with leading zeros make the order by name the same as the order by number, up
    // to 999.
    std::snprintf(name, sizeof name, "B-%03d", i);
    const auto path = folder / (std::string(name) + ".xml");
    dvtest::WriteBytes(path, BoringXml(name, 140.80 + i * 0.0001, 38.20));
    paths.push_back(path.string());
  }
  return paths;
}

// As a set, equal hashes collapse into one, so a size equal to that of the list shows that no
// content is listed twice.
std::set<std::string> Hashes(const std::vector<catalog::Entry>& entries) {
  std::set<std::string> out;
  for (const auto& e : entries) out.insert(e.hash);
  return out;
}

// The order of the edges is west, north, east, south. The area holds the whole line of
// WriteBorings, which starts at 140.80 E, 38.20 N.
const catalog::Area kWide{140.0, 39.0, 142.0, 37.0};

/// Both implementations behind one table of tests.
class CatalogTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The server's table outlives a test, so it is emptied before each one, while the local file
  // lies in the fixture's own folder. A skip raised here also keeps the test body from running.
  void SetUp() override {
    server_ = std::string(GetParam()) == "server";
    if (server_) {
      if (!HaveServer()) GTEST_SKIP() << "no test server (DV_TEST_PG_* unset; scripts/test-pg.sh starts one)";
      ClearServer();
    }
  }
  // A call opens a further connection to the same data. Tests use this to look at the catalogue
  // from a second side, or call it as a bare statement, where the temporary closes again at once.
  std::unique_ptr<catalog::ICatalog> Open() {
    return server_ ? catalog::OpenServerCatalog(Publisher()) : catalog::OpenLocalCatalog(dir_ / "catalog.sqlite");
  }
  // The two kinds are limited differently: the server by the rights of the login, the file by the
  // flag. The tests open the catalogue for writing first, so that the local file exists by then.
  std::unique_ptr<catalog::ICatalog> OpenReadOnly() {
    return server_ ? catalog::OpenServerCatalog(Reader()) : catalog::OpenLocalCatalog(dir_ / "catalog.sqlite", true);
  }

  bool server_ = false;
  dvtest::TempDir dir_;
};

// Known answers pin both the algorithm and the lower-case hex. The hash is the key by which a
// boring counts as already published, so a change in either would stop new files from matching
// stored ones.
TEST(ContentHash, IsSha256InLowerCaseHex) {
  // The FIPS 180-2 examples.
  EXPECT_EQ(catalog::ContentHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(catalog::ContentHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Publishes a folder of five files that take different ways: two in the searched area, a
// byte-for-byte copy, one far away and one cut off. It then checks the counts, an entry's values
// and a second publish.
TEST_P(CatalogTest, PublishedFolderIsFoundByAreaWithItsValuesAndFile) {
  const auto folder = dir_ / "borings";
  dvtest::WriteBytes(folder / "A-1.xml", BoringXml("A-1", 140.8, 38.25, "堤防調査", "1999-10", 25));
  dvtest::WriteBytes(folder / "A-2.xml", BoringXml("A-2", 140.9, 38.30));
  dvtest::WriteBytes(folder / "copy-of-A-2.xml", BoringXml("A-2", 140.9, 38.30));  // the same bytes again
  dvtest::WriteBytes(folder / "far.xml", BoringXml("FAR", 135.5, 34.7));
  // The first 200 bytes end well before the closing tags, so this file cannot be read as XML.
  dvtest::WriteBytes(folder / "cut.xml", BoringXml("CUT", 140.85, 38.26).substr(0, 200));
  std::vector<std::string> paths;
  for (const char* n : {"A-1.xml", "A-2.xml", "copy-of-A-2.xml", "far.xml", "cut.xml"}) {
    paths.push_back((folder / n).string());
  }

  auto cat = Open();
  catalog::PublishOptions options;
  // Less than the number of files, so the publish needs more than one transaction.
  options.batchSize = 2;
  const auto result = catalog::PublishFiles(*cat, paths, options);
  // The five paths add up: A-1, A-2 and far are new, copy-of-A-2 has the hash of A-2 and counts as
  // already there, and cut.xml is the one error.
  EXPECT_EQ(result.published, 3);
  EXPECT_EQ(result.already, 1);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("cut.xml"), std::string::npos);
  EXPECT_EQ(cat->Count(), 3);

  // The area's edges belong to it: A-2 lies on its north-east corner.
  const auto found = cat->Find({140.75, 38.30, 140.90, 38.20});
  ASSERT_EQ(found.size(), 2u);
  const catalog::Entry& a1 = found[0];
  EXPECT_EQ(a1.name, "A-1");
  EXPECT_EQ(found[1].name, "A-2");
  EXPECT_EQ(a1.hash, catalog::ContentHash(BoringXml("A-1", 140.8, 38.25, "堤防調査", "1999-10", 25)));
  EXPECT_EQ(a1.fileName, "A-1.xml");
  EXPECT_EQ(a1.surveyName, "堤防調査");
  // Dates are kept as the number yyyymmdd with zeros for a part not given: "1999-10" becomes 1999
  // * 10000 + 10 * 100 + 0 = 19991000.
  EXPECT_EQ(a1.surveyStart, 19991000);
  EXPECT_NEAR(a1.longitude, 140.8, 1e-6);
  EXPECT_NEAR(a1.latitude, 38.25, 1e-6);
  EXPECT_DOUBLE_EQ(a1.collarElevation, 4.5);
  EXPECT_DOUBLE_EQ(a1.totalLength, 15.0);
  // The value of the test at 10.15 m, not the 3 blows at 1.15 m.
  EXPECT_DOUBLE_EQ(a1.deepestN, 25);
  EXPECT_EQ(a1.layerCount, 2);
  // The catalogue's own number for the datum, not the file's: the file has code 2 in its 測地系
  // element.
  EXPECT_EQ(a1.datum, 3);  // JGD2011
  // On the server the publisher is the login's role. The local name depends on the machine, so
  // there the line compares the value with itself and the next one asks just for some name.
  EXPECT_EQ(a1.publishedBy, server_ ? Env("DV_TEST_PG_PUBLISH") : a1.publishedBy);
  EXPECT_FALSE(a1.publishedBy.empty());
  EXPECT_EQ(a1.publishedAt.size(), 20u) << a1.publishedAt;  // 2027-01-02T21:00:00Z
  EXPECT_EQ(cat->FileOf(a1.hash), BoringXml("A-1", 140.8, 38.25, "堤防調査", "1999-10", 25));
  EXPECT_EQ(cat->FileOf(std::string(64, '0')), std::nullopt);
  EXPECT_TRUE(cat->Find({141.5, 38.5, 141.6, 38.4}).empty());

  // Publishing again adds nothing and changes nothing.
  const auto again = catalog::PublishFiles(*cat, paths, options);
  EXPECT_EQ(again.published, 0);
  // Four and not three, because the copy counts again, while cut.xml is again an error and in
  // neither number.
  EXPECT_EQ(again.already, 4);
  EXPECT_EQ(cat->Count(), 3);
}

// Checks the order, the cut-off and the flag together: FindAtMost must tell a result that exactly
// fills the limit from one that had to leave borings out.
TEST_P(CatalogTest, FindTakesTheFirstByNameUpToTheLimitAndSaysWhenThereIsMore) {
  auto cat = Open();
  catalog::PublishOptions options;
  options.batchSize = 3;
  // Published in reverse, so that the order found is the names', not the rows'.
  auto paths = WriteBorings(dir_ / "b", 0, 5);
  std::reverse(paths.begin(), paths.end());
  ASSERT_EQ(catalog::PublishFiles(*cat, paths, options).published, 5);
  struct Case {
    std::size_t limit;
    std::vector<std::string> names;
    bool reached;
  };
  const std::vector<std::string> all = {"B-000", "B-001", "B-002", "B-003", "B-004"};
  // A limit of 0 means no limit. With five borings in the area, a limit of 5 returns them all
  // without the flag; a limit of 4 returns the first four names and sets it.
  for (const Case& c : std::vector<Case>{{0, all, false},
                                         {6, all, false},
                                         {5, all, false},
                                         {4, {"B-000", "B-001", "B-002", "B-003"}, true},
                                         {1, {"B-000"}, true}}) {
    const catalog::Found found = catalog::FindAtMost(*cat, kWide, c.limit);
    std::vector<std::string> names;
    for (const auto& e : found.entries) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << "limit " << c.limit;
    EXPECT_EQ(found.limitReached, c.reached) << "limit " << c.limit;
  }
  // The limit counts the area's borings only.
  const catalog::Found east = catalog::FindAtMost(*cat, {140.80025, 38.3, 141.0, 38.1}, 2);
  ASSERT_EQ(east.entries.size(), 2u);
  EXPECT_EQ(east.entries[0].name, "B-003");
  EXPECT_FALSE(east.limitReached);
}

// The name would end an SQL literal and drop the table if it were pasted into a statement. Finding
// it again unchanged shows that the text went in as a value and that the table is still there.
TEST_P(CatalogTest, NamesAndTextsAreStoredAsGivenNotAsStatements) {
  const std::string name = "B'); DROP TABLE boring_catalog; --";
  const auto path = dir_ / "quote.xml";
  // The quote is written as &apos; in the file and is a plain ' once the XML is read, so the
  // stored name equals the string above. The survey name carries quotes, a backslash and a percent
  // sign directly.
  dvtest::WriteBytes(path, BoringXml("B&apos;); DROP TABLE boring_catalog; --", 140.8, 38.2, "調査 ' \" \\ %"));
  auto cat = Open();
  catalog::PublishFiles(*cat, {path.string()}, {});
  const auto found = cat->Find(kWide);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, name);
  EXPECT_EQ(found[0].surveyName, "調査 ' \" \\ %");
}

TEST_P(CatalogTest, TwoPublishersAtOnceGiveEachBoringOnce) {
  // Overlapping folders: 0..59 and 30..89, published at the same time in small transactions.
  const auto a = WriteBorings(dir_ / "a", 0, 60);
  auto b = WriteBorings(dir_ / "b", 30, 60);
  std::reverse(b.begin(), b.end());  // the other order, so that both want the shared files at once
  Open();  // creates the local file before the two open it
  // A starting gate: each thread adds itself after opening and spins until both have, so the
  // publishes overlap. A thread that could not open adds itself too, or the other would spin
  // forever.
  std::atomic<int> ready{0};
  std::array<catalog::PublishResult, 2> results;
  std::array<std::string, 2> failures;
  auto run = [&](int k, const std::vector<std::string>& paths) {
    try {
      auto cat = Open();
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      catalog::PublishOptions options;
      options.batchSize = 7;
      options.readThreads = 1;
      // Each thread writes its own slot and the slots are read after the joins, so they need no
      // lock.
      results[static_cast<std::size_t>(k)] = catalog::PublishFiles(*cat, paths, options);
    } catch (const std::exception& e) {
      // An exception that left the thread function would end the whole test program, so its text
      // is kept here and checked after the join.
      failures[static_cast<std::size_t>(k)] = e.what();
      ++ready;
    }
  };
  // The threads copy the closure and the path lists, but the closure refers to ready, results and
  // failures in this function; both joins must come before those go out of scope.
  std::thread t1(run, 0, a), t2(run, 1, b);
  t1.join();
  t2.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
  // The publishers hand in 120 paths for 90 different borings, 0 to 89. Which of them gets a
  // shared boring in first is open, so only the sums are fixed: 90 new and 30 already there.
  EXPECT_EQ(results[0].published + results[1].published, 90);
  EXPECT_EQ(results[0].already + results[1].already, 30);
  auto cat = Open();
  EXPECT_EQ(cat->Count(), 90);
  const auto found = cat->Find(kWide);
  EXPECT_EQ(found.size(), 90u);
  EXPECT_EQ(Hashes(found).size(), 90u);
}

// A child process publishes and is killed in the middle of a transaction. The test then checks
// that whole batches remain, that the stored files match their hashes, and that a second run
// completes the rest.
TEST_P(CatalogTest, KilledPublisherLeavesItsCommittedBatchesAndNoHalfBoring) {
  const auto paths = WriteBorings(dir_ / "k", 0, 50);
  // Creates the catalogue and closes it before the fork. Neither a SQLite nor a libpq connection
  // may be carried into a child process, so the child opens its own.
  Open();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The publisher: in its second transaction, after its first inserts and once its first is committed (the server
    // writes several batches at once), it tells the test and waits to be killed.
    ::close(pipeFds[0]);
    // The child must not return into gtest, or the remaining tests would run twice. It therefore
    // leaves through _exit, with 2 when the publish ended or threw and 3 when the pipe could not
    // be written.
    try {
      auto cat = Open();
      catalog::PublishOptions options;
      options.batchSize = 20;
      // Batches count from 0, so 1 is the second, and done > 0 means that its open transaction
      // already holds an insert.
      options.afterInsert = [&](std::size_t batch, std::size_t done) {
        if (batch == 1 && done > 0) {
          // The reader is a connection of its own and sees committed rows only. A count of 20
          // therefore means that the first batch is committed: the last batch has just 10 and
          // cannot reach it alone.
          for (auto reader = OpenReadOnly(); reader->Count() < 20;) std::this_thread::yield();
          const char c = 'k';
          if (::write(pipeFds[1], &c, 1) != 1) ::_exit(3);
          // pause returns after a handled signal, hence the loop; the child stays here with its
          // transaction open until SIGKILL ends it.
          for (;;) ::pause();
        }
      };
      catalog::PublishFiles(*cat, paths, options);
    } catch (...) {
    }
    ::_exit(2);
  }
  ::close(pipeFds[1]);
  char c = 0;
  // Blocks until the child reports. If the child ends early instead, read returns 0, which works
  // because the parent has closed its own copy of the write end; with that open, the wait would
  // not end.
  ASSERT_EQ(::read(pipeFds[0], &c, 1), 1) << "the publisher ended before its second transaction";
  ::close(pipeFds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Confirms that the child died of the signal and did not leave by itself with 2 or 3.
  ASSERT_TRUE(WIFSIGNALED(status));

  // The first batch, and on the server maybe the third (of 10) written beside the second; never part of one.
  auto cat = Open();
  // The 50 files make batches of 20, 20 and 10. The second was open when the child died, so 20
  // remain, or 30 with the last one.
  const auto kept = cat->Count();
  EXPECT_TRUE(kept == 20 || (server_ && kept == 30)) << kept;
  const auto found = cat->Find(kWide);
  ASSERT_EQ(static_cast<std::int64_t>(found.size()), kept);
  for (const auto& e : found) {
    const auto bytes = cat->FileOf(e.hash);
    ASSERT_TRUE(bytes);
    // Hashing the returned bytes shows that an entry and its file were stored together and whole.
    EXPECT_EQ(catalog::ContentHash(*bytes), e.hash) << e.name;
  }
  // The publish run again completes what was cut off.
  const auto result = catalog::PublishFiles(*cat, paths, {});
  // With 20 kept, the second run adds 30 and finds 20 already there.
  EXPECT_EQ(result.published, 50 - kept);
  EXPECT_EQ(result.already, kept);
}

TEST_P(CatalogTest, CancelStopsAtATransactionsEndAndKeepsWhatWasPublished) {
  const auto paths = WriteBorings(dir_ / "c", 0, 25);
  auto cat = Open();
  dvtest::CancelAfter progress(10);
  catalog::PublishOptions options;
  // The 25 files make batches of 10, 10 and 5.
  options.batchSize = 10;
  options.progress = &progress;
  const auto result = catalog::PublishFiles(*cat, paths, options);
  EXPECT_TRUE(result.cancelled);
  // The progress range is the number of files, not of batches.
  EXPECT_EQ(progress.range, 25);
  // The batch after which it was cancelled, and on the server those written beside it.
  EXPECT_TRUE(result.published == 10 || (server_ && (result.published == 20 || result.published == 25)))
      << result.published;
  // The count reported after a cancel must be what the table really holds.
  EXPECT_EQ(cat->Count(), result.published);
}

TEST_P(CatalogTest, ReadOnlyLoginFindsButCannotPublish) {
  const auto paths = WriteBorings(dir_ / "r", 0, 3);
  // The temporary catalogue lives to the end of this statement, so it stays open during the
  // publish and is closed before the reader opens.
  catalog::PublishFiles(*Open(), paths, {});
  auto reader = OpenReadOnly();
  EXPECT_FALSE(reader->CanPublish());
  EXPECT_EQ(reader->Find(kWide).size(), 3u);
  const auto more = WriteBorings(dir_ / "r2", 10, 2);
  try {
    catalog::PublishFiles(*reader, more, {});
    ADD_FAILURE() << "a read-only login published";
  } catch (const CatalogError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ReadOnly);
    EXPECT_EQ(e.userText(), catalog::ReadOnlyText());
  }
  // Not only the program's own check: the database itself refuses the insert.
  std::string error;
  // Reads a file into an item with its entry and bytes, so that the insert below can be made
  // without PublishFiles and its own check of the login.
  const auto item = catalog::ReadItem(more[0], error);
  ASSERT_TRUE(item) << error;
  try {
    // All three calls stand in the try because the test leaves open which of them the database
    // refuses; just the kind of the error is fixed.
    reader->Begin();
    reader->Insert(*item);
    reader->Commit();
    ADD_FAILURE() << "the database took an insert of a read-only login";
  } catch (const CatalogError& e) {
    // Ends the refused transaction before the count is taken from another connection.
    reader->Rollback();
    EXPECT_EQ(e.kind(), ErrorKind::ReadOnly) << e.what();
  }
  EXPECT_EQ(Open()->Count(), 3);
}

// Runs the command line tool as a separate process through the shell: settings, import and publish
// of a folder, then searches whose output and exit codes are checked.
TEST_P(CatalogTest, DvbtoolPublishesAFolderAndFindsItByArea) {
  const auto home = dir_ / "home";
  std::filesystem::create_directories(home);
  const std::string tool = std::string(DVBTOOL_PATH) + " --home " + home.string();
  // A prefix that sets the variable for one command. It keeps the key file in the test's folder
  // and must stand directly before the tool, which is why it follows the pipe further down.
  const std::string env = "DVBORING_SECRET_KEY=" + (dir_ / "key").string() + " ";
  if (server_) {
    const auto s = Publisher();
    // The password goes to the tool on standard input, so it is not among the tool's arguments.
    // The local run skips this block, since without stored settings the catalogue is the local
    // one.
    const std::string set = "printf '%s\\n' '" + s.password + "' | " + env + tool + " catalog set server " + s.host +
                            " " + std::to_string(s.port) + " " + s.database + " " + s.user + " --tls disable >/dev/null";
    ASSERT_EQ(std::system(set.c_str()), 0);
    const auto stored = ff::ReadFileBytes(home / catalog::kSettingsFileName);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find(s.password), std::string::npos) << "the password is stored in the clear";
  }
  // A boring data folder of two groups, not imported yet: the publish imports it on the way.
  const auto data = dir_ / "data";
  WriteBorings(data / "2001_調査", 0, 3);
  WriteBorings(data / "2005_調査", 3, 2);
  // The root element is never closed, so this file cannot be read. The publish must still end with
  // 0 and name the file in error.txt.
  dvtest::WriteBytes(data / "2005_調査" / "broken.xml", "<ボーリング情報>");
  ASSERT_EQ(std::system((env + tool + " catalog publish " + data.string() + " --batch 2 >" +
                         (dir_ / "out.txt").string() + " 2>/dev/null").c_str()),
            0);
  const auto out = ff::ReadFileBytes(dir_ / "out.txt");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("published 5 borings (0 already in the catalogue)"), std::string::npos) << *out;
  EXPECT_TRUE(CBoringFile::ListFileExists(data.string()));
  const auto errorFile = ff::ReadFileBytes(data / "error.txt");
  ASSERT_TRUE(errorFile);
  EXPECT_NE(errorFile->find("broken.xml"), std::string::npos) << *errorFile;

  // The edges 140.80005 and 140.80035 take in B-001 to B-003 (140.8001 to 140.8003) and leave out
  // B-000 at 140.8000 and B-004 at 140.8004.
  ASSERT_EQ(std::system((env + tool + " catalog find 140.80005 38.3 140.80035 38.1 --json >" +
                         (dir_ / "find.json").string()).c_str()),
            0);
  const auto json = ff::ReadFileBytes(dir_ / "find.json");
  ASSERT_TRUE(json);
  EXPECT_NE(json->find("\"name\": \"B-001\""), std::string::npos) << *json;
  EXPECT_NE(json->find("\"name\": \"B-003\""), std::string::npos) << *json;
  EXPECT_EQ(json->find("\"name\": \"B-000\""), std::string::npos) << *json;
  EXPECT_EQ(json->find("\"name\": \"B-004\""), std::string::npos) << *json;

  // --limit: the first by name, and a line on standard error that there is more.
  const std::string limited = env + tool + " catalog find 140.80005 38.3 140.80035 38.1 --limit 2 >" +
                              (dir_ / "find.txt").string() + " 2>" + (dir_ / "find.err").string();
  ASSERT_EQ(std::system(limited.c_str()), 0);
  const auto text = ff::ReadFileBytes(dir_ / "find.txt");
  const auto err = ff::ReadFileBytes(dir_ / "find.err");
  ASSERT_TRUE(text && err);
  // The tabs on both sides make the match a whole column of the output, not a part of some other
  // text.
  EXPECT_NE(text->find("\tB-001\t"), std::string::npos) << *text;
  EXPECT_NE(text->find("\tB-002\t"), std::string::npos) << *text;
  EXPECT_EQ(text->find("\tB-003\t"), std::string::npos) << *text;
  EXPECT_NE(text->find("2 borings"), std::string::npos) << *text;
  EXPECT_NE(err->find("more than 2 borings"), std::string::npos) << *err;
  // All three fit a limit of 3: nothing is said.
  ASSERT_EQ(std::system((env + tool + " catalog find 140.80005 38.3 140.80035 38.1 --limit 3 >/dev/null 2>" +
                         (dir_ / "find.err").string()).c_str()),
            0);
  // Compares an optional with an empty string, so a file that could not be read fails as well as
  // one with text in it.
  EXPECT_EQ(ff::ReadFileBytes(dir_ / "find.err"), std::string());
  // A negative number, a word, a number with something after it and an empty text must all end the
  // tool with an error instead of being taken as some limit.
  for (const char* bad : {"-1", "x", "2x", ""}) {
    const std::string run = env + tool + " catalog find 140.8 38.3 140.9 38.1 --limit '" + bad + "' >/dev/null 2>&1";
    EXPECT_NE(std::system(run.c_str()), 0) << "--limit '" << bad << "'";
  }
}

// Runs the TEST_P cases once per parameter, including the one defined further down, since gtest
// combines them when the program starts. The lambda makes the parameter the end of the test's
// name, so it may hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Both, CatalogTest, ::testing::Values("local", "server"),
                         [](const auto& p) { return std::string(p.param); });

/// A port on the loopback that nobody listens on.
int ClosedPort() {
  // The port in addr stays 0, so bind lets the system choose a free one and getsockname reads
  // which it was. The socket never listens and is closed again, so a connection to that port is
  // refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST_P(CatalogTest, AServerTakesTwoBatchesAtOnceAndTheFileOneAtATime) {
  auto cat = Open();
  if (!server_) {
    // Null tells that there is no second connection to write with, so batches go into the file one
    // after the other.
    EXPECT_EQ(cat->OpenAnother(), nullptr);
    return;
  }
  // Each of the first two batches waits in its transaction until the other has begun its own: only two connections
  // writing at once get past it.
  const auto paths = WriteBorings(dir_ / "two", 0, 40);
  // The callback runs on the publish's writing threads, so the set and the flag are guarded by
  // this mutex. They are read without it once PublishFiles has returned.
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::size_t> begun;
  bool together = false;
  catalog::PublishOptions options;
  options.batchSize = 10;
  options.afterInsert = [&](std::size_t batch, std::size_t) {
    // Just the first two batches meet here; the other two pass straight through.
    if (batch > 1) return;
    std::unique_lock<std::mutex> lock(mutex);
    // The callback comes once per insert; as a set, begun counts a batch once however often it
    // calls.
    begun.insert(batch);
    changed.notify_all();
    // The wait gives up the mutex, which the other batch needs to add itself. It ends after 30
    // seconds at the latest, so the publish goes on even when no other batch arrives. Once both
    // are in the set, later calls return at once.
    if (changed.wait_for(lock, std::chrono::seconds(30), [&] { return begun.size() == 2; })) together = true;
  };
  const auto result = catalog::PublishFiles(*cat, paths, options);
  EXPECT_TRUE(together);
  EXPECT_EQ(result.published, 40);
  EXPECT_EQ(cat->Count(), 40);
  EXPECT_EQ(cat->Find(kWide).size(), 40u);
}

TEST(ServerCatalog, APublishGoesOnWithOneConnectionWhenTheServerRefusesMore) {
  if (!HaveServer()) GTEST_SKIP() << "no test server (DV_TEST_PG_* unset; scripts/test-pg.sh starts one)";
  ClearServer();
  dvtest::TempDir dir;
  const auto paths = WriteBorings(dir / "one", 0, 30);
  // Opened before the limit is set: PostgreSQL checks the limit at login, so this connection stays
  // usable afterwards.
  auto cat = catalog::OpenServerCatalog(Publisher());
  // The publishing role may hold one connection: the one open here.
  const std::string role = Env("DV_TEST_PG_PUBLISH");
  AsAdmin(Env("DV_TEST_PG_DATABASE"), {"ALTER ROLE " + role + " CONNECTION LIMIT 1"});
  // Shows that the limit is in force, since a second login fails while the first is held.
  EXPECT_THROW(catalog::OpenServerCatalog(Publisher()), CatalogError);
  catalog::PublishOptions options;
  options.batchSize = 5;
  catalog::PublishResult result;
  // Nothing may leave this test before the limit is lifted again below, or later tests could not
  // log in with this role; an exception is therefore caught and reported.
  try {
    result = catalog::PublishFiles(*cat, paths, options);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // -1 is PostgreSQL's value for no limit.
  AsAdmin(Env("DV_TEST_PG_DATABASE"), {"ALTER ROLE " + role + " CONNECTION LIMIT -1"});
  EXPECT_EQ(result.published, 30);
  EXPECT_EQ(cat->Count(), 30);
}

TEST(ServerCatalog, ConnectionFailuresAreToldInJapaneseByKind) {
  if (!HaveServer()) GTEST_SKIP() << "no test server (DV_TEST_PG_* unset; scripts/test-pg.sh starts one)";
  struct Case {
    const char* what;
    // Spoils one value of settings that otherwise work, so the error can come from that value
    // alone.
    std::function<void(catalog::ServerSettings&)> change;
    ErrorKind kind;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"wrong password", [](auto& s) { s.password += "x"; }, ErrorKind::BadLogin, "ユーザー名とパスワード"},
      {"unknown role", [](auto& s) { s.user = "nobody_here"; }, ErrorKind::BadLogin, "ユーザー名とパスワード"},
      {"closed port", [](auto& s) { s.port = ClosedPort(); }, ErrorKind::Unreachable, "接続できません"},
      {"no database", [](auto& s) { s.database = "no_such_db"; }, ErrorKind::NoDatabase, "no_such_db"},
      {"no PostGIS", [](auto& s) { s.database = Env("DV_TEST_PG_PLAIN_DATABASE"); }, ErrorKind::NoPostgis, "PostGIS"},
  };
  for (const auto& c : cases) {
    auto s = Publisher();
    c.change(s);
    try {
      catalog::OpenServerCatalog(s);
      ADD_FAILURE() << c.what << ": connected";
    } catch (const CatalogError& e) {
      // A wrong password and an unknown role expect the same kind and text, so the user is not
      // told which of the two was wrong.
      EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
      EXPECT_NE(e.userText().find(c.text), std::string::npos) << c.what << ": " << e.userText();
      // Looks for the password actually sent, which in the first case is the one with the added x.
      EXPECT_EQ(std::string(e.what()).find(s.password), std::string::npos) << c.what << ": the password is shown";
    }
  }
}

TEST(ServerCatalog, InitCreatesTheTableTheAdministratorsScriptCreates) {
  // The statements of dvbtool catalog init are those of the administrator's set-up script.
  const auto script = ff::ReadFileBytes(std::filesystem::path(DV_SOURCE_DIR) / "scripts" / "catalog-server.sql");
  ASSERT_TRUE(script);
  // The statements must appear in the script character for character, spaces and line breaks
  // included, so a change to one has to be made in the other. This part comes before the skip and
  // runs without a server.
  EXPECT_NE(script->find(catalog::ServerTablesSql()), std::string::npos);
  if (!HaveServer()) GTEST_SKIP() << "no test server (DV_TEST_PG_* unset; scripts/test-pg.sh starts one)";

  auto admin = ServerAs("DV_TEST_PG_ADMIN", "DV_TEST_PG_ADMIN_PASSWORD");
  admin.database = Env("DV_TEST_PG_PLAIN_DATABASE");
  try {
    catalog::CreateServerTables(admin);
    ADD_FAILURE() << "a table of geometries without PostGIS";
  } catch (const CatalogError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::NoPostgis) << e.what();
  }
  admin.database = "dv_init_test";
  // Sent through "postgres", because a database cannot be dropped from a connection to itself. The
  // DROP first clears what an interrupted run may have left, and makes CREATE DATABASE succeed.
  AsAdmin("postgres", {"DROP DATABASE IF EXISTS dv_init_test", "CREATE DATABASE dv_init_test"});
  // Extensions belong to a single database, so PostGIS has to be created in the new one.
  AsAdmin("dv_init_test", {"CREATE EXTENSION postgis"});
  try {
    // PostGIS is there by now but the table is not, which must be told apart from the case above
    // and point the user to the init command.
    catalog::OpenServerCatalog(admin);
    ADD_FAILURE() << "opened without the table";
  } catch (const CatalogError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::NoTable) << e.what();
    EXPECT_NE(e.userText().find("dvbtool catalog init"), std::string::npos);
  }
  catalog::CreateServerTables(admin);
  catalog::CreateServerTables(admin);  // again: nothing happens
  // The temporary closes its connection at the end of the statement. That matters for the DROP
  // DATABASE at the end, which PostgreSQL refuses while someone is connected.
  EXPECT_EQ(catalog::OpenServerCatalog(admin)->Count(), 0);
  // The files are compressed with lz4 (l), by init and by the script the test server was set up with.
  const std::string compression =
      "SELECT attcompression FROM pg_attribute WHERE attrelid = 'boring_catalog'::regclass AND attname = 'xml'";
  EXPECT_EQ(AdminValue("dv_init_test", compression), "l");
  EXPECT_EQ(AdminValue(Env("DV_TEST_PG_DATABASE"), compression), "l");
  AsAdmin("postgres", {"DROP DATABASE dv_init_test"});
}

TEST(LocalCatalog, AFileThatIsNoCatalogueIsRefused) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "x.sqlite", "this is not a database file, only some text that is long enough.......");
  try {
    catalog::OpenLocalCatalog(dir / "x.sqlite");
    ADD_FAILURE() << "opened";
  } catch (const CatalogError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::CannotOpen);
    EXPECT_NE(e.userText().find("x.sqlite"), std::string::npos);
  }
  // The refused file still begins with its own text, so the attempt did not write a new database
  // over it.
  EXPECT_EQ(ff::ReadFileBytes(dir / "x.sqlite")->substr(0, 7), "this is");
}

/// An entry at a position, without a file of its own (the catalogue keeps whatever bytes it is given).
catalog::Item ItemAt(const std::string& name, double lon, double lat) {
  catalog::Item item;
  // The name is part of the bytes, so different names give different hashes. Two items of one name
  // would share a hash even at different positions, and the second would count as already there.
  item.xml = "<ボーリング名>" + name + "</ボーリング名>";
  item.entry.hash = catalog::ContentHash(item.xml);
  item.entry.fileName = name + ".xml";
  item.entry.name = name;
  item.entry.longitude = lon;
  item.entry.latitude = lat;
  return item;
}

// Keeps the order of the entries, so a comparison with its result checks the sorting as well as
// the names.
std::vector<std::string> NamesOf(const std::vector<catalog::Entry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

/// Runs statements on a SQLite file directly (a file as an earlier version of the program wrote it).
void RunSqlite(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Set by SQLite only when a statement fails; sqlite3_free accepts the null left otherwise.
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// Gives the first column of the first row, "NULL" for an SQL null, and "" when the file or the
// query fails. It opens read-only, so looking at a file cannot create or change it.
std::string SqliteValue(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(q, 0);
      // The text is SQLite's and ends with the statement, so it is copied before sqlite3_finalize.
      value = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return value;
}

TEST(LocalCatalog, FindsEachAreasBoringsOnAndAcrossTheGridsLines) {
  // Positions on the lines of the index's 0.1-degree grid, a hair to either side of them, at cell corners, and at
  // the ends of the degrees' ranges: every area must find exactly the positions inside it, edges included.
  const std::vector<std::pair<double, double>> points = {
      {140.0, 38.0},          {140.1, 38.1},         {139.99999999, 38.0},  {140.00000001, 37.99999999},
      {140.05, 38.05},        {140.2, 38.3},         {140.7, 38.2},         {140.79999999999998, 38.2},
      {135.5, 34.7},          {-0.05, -0.05},        {0.0, 0.0},            {180.0, 90.0},
      {-180.0, -90.0},        {179.99, -89.99},      {122.93, 24.45},       {153.98, 20.42},
  };
  dvtest::TempDir dir;
  auto cat = catalog::OpenLocalCatalog(dir / "c.sqlite");
  cat->Begin();
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Numbers from 100 give the 16 points names of equal length, P100 to P115. The order by name,
    // in which Find answers, is then the order of the list, as the comparison below needs.
    ASSERT_TRUE(cat->Insert(ItemAt("P" + std::to_string(100 + i), points[i].first, points[i].second)));
  }
  cat->Commit();
  const std::vector<catalog::Area> areas = {
      {140.0, 38.0, 140.0, 38.0},              // one point, on a cell's corner
      {139.9, 38.1, 140.1, 37.9},              // four cells around the corner
      {139.99999999, 38.0, 140.00000001, 37.99999999},
      {140.0, 38.1, 140.1, 38.0},              // one cell, with its edges
      {140.04, 38.06, 140.06, 38.04},          // inside one cell
      {140.79999999999998, 38.2, 140.8, 38.2},
      {130.0, 40.0, 145.0, 30.0},              // many cells
      {-180.0, 90.0, 180.0, -90.0},            // everything
      {-0.1, 0.0, 0.0, -0.1},                  // about the zero lines
      {141.0, 38.0, 140.0, 39.0},              // given east to west and south to north
      {150.0, 10.0, 151.0, 9.0},               // nothing there
  };
  for (const catalog::Area& a : areas) {
    // Orders the edges first, as Find is expected to do, for the area given from east to west and
    // south to north.
    const double w = std::min(a.west, a.east), e = std::max(a.west, a.east);
    const double s = std::min(a.south, a.north), n = std::max(a.south, a.north);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto [lon, lat] = points[i];
      // The plain answer without an index: a comparison of each point with the four edges, which
      // belong to the area.
      if (lon >= w && lon <= e && lat >= s && lat <= n) expected.push_back("P" + std::to_string(100 + i));
    }
    EXPECT_EQ(NamesOf(cat->Find(a)), expected) << a.west << " " << a.north << " " << a.east << " " << a.south;
  }
  // A position outside the degrees' ranges is refused, and the transaction can go on.
  cat->Begin();
  for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{{180.5, 38.0}, {140.0, -91.0}}) {
    // Just beyond 180 degrees east and beyond the south pole. The insert after it must still
    // succeed in the same transaction.
    EXPECT_THROW(cat->Insert(ItemAt("OUT", lon, lat)), CatalogError);
  }
  EXPECT_TRUE(cat->Insert(ItemAt("IN", 140.3, 38.3)));
  cat->Commit();
  EXPECT_EQ(cat->Count(), static_cast<std::int64_t>(points.size()) + 1);
}

TEST(LocalCatalog, AFileOfTheFirstLayoutIsReadAsItIsAndBroughtUpToDateWhenWritten) {
  // The first layout: an R-tree entry per boring, user_version 0.
  dvtest::TempDir dir;
  const auto file = dir / "old.sqlite";
  RunSqlite(file,
            "CREATE TABLE boring_catalog (id INTEGER PRIMARY KEY, content_hash TEXT NOT NULL UNIQUE,"
            " file_name TEXT NOT NULL, name TEXT NOT NULL, survey_name TEXT NOT NULL, survey_start INTEGER NOT NULL,"
            " survey_end INTEGER NOT NULL, longitude REAL NOT NULL, latitude REAL NOT NULL, collar_elevation REAL,"
            " total_length REAL, deepest_n REAL, layer_count INTEGER NOT NULL, datum INTEGER NOT NULL,"
            " published_by TEXT NOT NULL, published_at TEXT NOT NULL, xml_size INTEGER NOT NULL, xml BLOB NOT NULL);"
            "CREATE VIRTUAL TABLE boring_catalog_index USING rtree(id, min_lon, max_lon, min_lat, max_lat);"
            // The files are zlib streams: x'789c0300...' is the stream of no bytes.
            "INSERT INTO boring_catalog VALUES (1, 'aa', 'OLD-1.xml', 'OLD-1', '古い調査', 19990401, 0, 140.81, 38.21,"
            " 3.5, 12.0, 30, 4, 3, 'yamada', '2026-12-01T00:00:00Z', 0, x'789c030000000001');"
            "INSERT INTO boring_catalog VALUES (2, 'bb', 'OLD-2.xml', 'OLD-2', '古い調査', 19990401, 0, 135.5, 34.7,"
            " NULL, NULL, NULL, 0, 2, 'yamada', '2026-12-01T00:00:00Z', 0, x'789c030000000001');"
            "INSERT INTO boring_catalog_index VALUES (1, 140.81, 140.81, 38.21, 38.21);"
            "INSERT INTO boring_catalog_index VALUES (2, 135.5, 135.5, 34.7, 34.7);");
  // Holds OLD-1, and NEW-1 added later, but not OLD-2, which lies at 135.5 E.
  const catalog::Area sendai{140.8, 38.3, 140.9, 38.2};
  {
    // Opened for reading only, the file must be searched with the index it has, since it may not
    // be rebuilt. The braces close the catalogue before the file is looked at directly.
    auto readOnly = catalog::OpenLocalCatalog(file, true);
    EXPECT_EQ(NamesOf(readOnly->Find(sendai)), std::vector<std::string>{"OLD-1"});
    EXPECT_EQ(readOnly->Count(), 2);
    EXPECT_FALSE(readOnly->CanPublish());
  }
  // Still 0, so reading did not change the layout.
  EXPECT_EQ(SqliteValue(file, "PRAGMA user_version"), "0");
  {
    auto cat = catalog::OpenLocalCatalog(file);
    const auto found = cat->Find(sendai);
    ASSERT_EQ(NamesOf(found), std::vector<std::string>{"OLD-1"});
    EXPECT_EQ(found[0].publishedBy, "yamada");
    EXPECT_DOUBLE_EQ(found[0].collarElevation, 3.5);
    // A stored file of no bytes comes back as an empty string, which is different from the nullopt
    // for an unknown hash.
    EXPECT_EQ(cat->FileOf("aa"), std::string());
    // The second old boring is found in its own area too, so the conversion carried over more than
    // the area searched first.
    EXPECT_EQ(NamesOf(cat->Find({135.0, 35.0, 136.0, 34.0})), std::vector<std::string>{"OLD-2"});
    cat->Begin();
    EXPECT_TRUE(cat->Insert(ItemAt("NEW-1", 140.85, 38.25)));
    cat->Commit();
    EXPECT_EQ(NamesOf(cat->Find(sendai)), (std::vector<std::string>{"NEW-1", "OLD-1"}));
  }
  EXPECT_EQ(SqliteValue(file, "PRAGMA user_version"), "1");
  // The R-tree table is gone once the file has the new layout.
  EXPECT_EQ(SqliteValue(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'boring_catalog_index'"), "0");
  // Opened again, for reading only and for writing, it is as it was left.
  EXPECT_EQ(NamesOf(catalog::OpenLocalCatalog(file, true)->Find(sendai)),
            (std::vector<std::string>{"NEW-1", "OLD-1"}));
  EXPECT_EQ(catalog::OpenLocalCatalog(file)->Count(), 3);
}

TEST(LocalCatalog, AFileOfALaterLayoutIsRefusedAndLeftAsItIs) {
  dvtest::TempDir dir;
  const auto file = dir / "later.sqlite";
  catalog::OpenLocalCatalog(file);
  // Raises the number above the 1 that the current layout carries.
  RunSqlite(file, "PRAGMA user_version = 2");
  // Reading is refused as well as writing, since a newer layout may not mean what this code takes
  // it to mean.
  for (const bool readOnly : {false, true}) {
    try {
      catalog::OpenLocalCatalog(file, readOnly);
      ADD_FAILURE() << "opened, read-only " << readOnly;
    } catch (const CatalogError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::CannotOpen);
      EXPECT_NE(e.userText().find("新しい版"), std::string::npos) << e.userText();
    }
  }
  EXPECT_EQ(SqliteValue(file, "PRAGMA user_version"), "2");
}

TEST(LocalCatalog, APublishLeavesItsEntriesInTheFileItselfWhenClosed) {
  // The WAL is copied back beside the writes; when the catalogue is closed nothing is left in a WAL.
  dvtest::TempDir dir;
  const auto file = dir / "c.sqlite";
  {
    auto cat = catalog::OpenLocalCatalog(file);
    for (int batch = 0; batch < 20; ++batch) {
      cat->Begin();
      for (int i = 0; i < 50; ++i) {
        // 20 transactions of 50 entries give 1000 borings in a grid: i moves the longitude and
        // batch the latitude by 0.001 degrees.
        cat->Insert(ItemAt("B" + std::to_string(batch * 50 + i), 140.8 + 0.001 * i, 38.2 + 0.001 * batch));
      }
      cat->Commit();
    }
  }
  // SQLite removes the WAL when the last connection closes and its pages have been copied back.
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  // Read as a plain file: no WAL to go with it.
  const auto copy = dir / "copy.sqlite";
  std::filesystem::copy_file(file, copy);
  EXPECT_EQ(SqliteValue(copy, "SELECT count(*) FROM boring_catalog"), "1000");
  // The edges lie halfway between grid lines, so rounding cannot decide: i from 0 to 19 and batch
  // from 0 to 9 are inside, 20 * 10 = 200.
  EXPECT_EQ(catalog::OpenLocalCatalog(copy, true)->Find({140.7995, 38.2095, 140.8195, 38.1995}).size(), 20u * 10u);
}

TEST(CatalogSettings, PasswordIsStoredProtectedAndReadBack) {
  dvtest::TempDir dir;
  catalog::CatalogSettings s;
  s.kind = catalog::CatalogSettings::Kind::Server;
  s.server = {"db.example.jp", 6543, "borings", "tanaka", "s3cret-パス", "verify-full", 5};
  s.batchSize = 50;
  ASSERT_TRUE(catalog::SaveSettings(s, dir / "Catalog.json", dir / "key"));
  const auto bytes = ff::ReadFileBytes(dir / "Catalog.json");
  ASSERT_TRUE(bytes);
  // Searches for the ASCII part alone, which would be readable in the file even if the Japanese
  // part were written with escapes.
  EXPECT_EQ(bytes->find("s3cret"), std::string::npos);
  EXPECT_NE(bytes->find("dvsecret1:"), std::string::npos);
  catalog::CatalogSettings read;
  ASSERT_TRUE(catalog::LoadSettings(read, dir / "Catalog.json", dir / "key"));
  EXPECT_EQ(read, s);
  // Without the key the password is lost, never guessed; the rest stays.
  ASSERT_TRUE(catalog::LoadSettings(read, dir / "Catalog.json", dir / "other-key"));
  EXPECT_EQ(read.server.password, "");
  EXPECT_EQ(read.server.host, "db.example.jp");
  // No file: the local default.
  EXPECT_FALSE(catalog::LoadSettings(read, dir / "missing.json", dir / "key"));
  EXPECT_EQ(read.kind, catalog::CatalogSettings::Kind::Local);
}

TEST(TakeIntoFolder, WritesSafeNamesAndReusesFilesOfTheSameContent) {
  dvtest::TempDir dir;
  auto cat = catalog::OpenLocalCatalog(dir / "c.sqlite");
  struct Case {
    const char* published;  ///< the name as stored
    const char* expected;   ///< the name written ("#" stands for the hash)
  };
  // A plain name ending in .xml, in either case, is kept. One with a path, a leading dot, another
  // ending or nothing at all is replaced by the hash. A name already used by other content gets a
  // number.
  const std::vector<Case> cases = {
      {"B-1.xml", "B-1.xml"},     {"B-2.XML", "B-2.XML"},    {"../../evil.xml", "#.xml"},
      {"sub/inner.xml", "#.xml"}, {".hidden.xml", "#.xml"},  {"notes.txt", "#.xml"},
      {"", "#.xml"},              {"C:\\x.xml", "#.xml"},    {"taken.xml", "taken_2.xml"},
  };
  const auto folder = dir / "Download";
  dvtest::WriteBytes(folder / "taken.xml", BoringXml("OTHER", 141.0, 38.0));
  dvtest::WriteBytes(folder / "already-here.xml", BoringXml("HERE", 141.0, 38.1));
  std::vector<catalog::Entry> entries;
  cat->Begin();
  // One item more than the cases: the last has the bytes of already-here.xml under another name,
  // to show that a file is reused by its content and not by its name.
  for (std::size_t i = 0; i < cases.size() + 1; ++i) {
    catalog::Item item;
    item.xml = i < cases.size() ? BoringXml("T" + std::to_string(i), 140.8, 38.2) : BoringXml("HERE", 141.0, 38.1);
    item.entry.hash = catalog::ContentHash(item.xml);
    item.entry.fileName = i < cases.size() ? cases[i].published : "renamed.xml";
    item.entry.name = "T";
    item.entry.longitude = 140.8;
    item.entry.latitude = 38.2;
    ASSERT_TRUE(cat->Insert(item));
    entries.push_back(item.entry);
  }
  cat->Commit();
  const auto result = catalog::TakeIntoFolder(*cat, entries, folder);
  EXPECT_EQ(result.written, static_cast<int>(cases.size()));
  EXPECT_EQ(result.reused, 1);
  EXPECT_TRUE(result.failed.empty());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string expected = cases[i].expected;
    if (expected[0] == '#') expected = entries[i].hash + ".xml";
    // The paths come in the order of the entries asked for.
    EXPECT_EQ(result.paths[i], (folder / expected).string()) << cases[i].published;
    EXPECT_EQ(catalog::ContentHash(*ff::ReadFileBytes(result.paths[i])), entries[i].hash);
  }
  EXPECT_EQ(result.paths.back(), (folder / "already-here.xml").string());
  EXPECT_FALSE(std::filesystem::exists(dir / "evil.xml"));
  // Taken again: everything is there already.
  const auto again = catalog::TakeIntoFolder(*cat, entries, folder);
  EXPECT_EQ(again.written, 0);
  // All ten are found by content, among them the one written as taken_2.xml, so no taken_3.xml
  // appears.
  EXPECT_EQ(again.reused, static_cast<int>(entries.size()));
}

TEST(CatalogFilter, YearsAndNameAsInTheBoringTable) {
  // The dates are yyyymmdd numbers with zeros for parts not given, and 0 for no date at all.
  auto entry = [](const char* name, const char* survey, int start, int end) {
    catalog::Entry e;
    e.name = name;
    e.surveyName = survey;
    e.surveyStart = start;
    e.surveyEnd = end;
    e.longitude = 140.8;
    e.latitude = 38.2;
    return e;
  };
  const std::vector<catalog::Entry> entries = {entry("B-1", "河川調査", 19990400, 19990600),
                                               entry("B-2", "道路調査", 20050000, 20060300),
                                               entry("No.7", "河川調査", 0, 0)};
  struct Case {
    const char* text;
    // Whole years, with 0 for a bound that is not set. B-2 runs from 2005 to March 2006, so it
    // matches a search from 2006.
    int from, to;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"", 0, 0, {"B-1", "B-2", "No.7"}},
      {"", 2006, 0, {"B-2"}},           // the survey period overlaps
      {"", 1990, 2000, {"B-1"}},        // a set bound drops entries without a year
      {"河川", 0, 0, {"B-1", "No.7"}},  // the survey name
      {"ｂ－", 0, 0, {"B-1", "B-2"}},   // full-width, folded
      {"河川 no", 0, 0, {"No.7"}},      // every word
  };
  for (const auto& c : cases) {
    boringtable::Filter f;
    f.text = c.text;
    f.yearFrom = c.from;
    f.yearTo = c.to;
    std::vector<std::string> names;
    for (const auto& e : catalog::Filtered(entries, f)) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << c.text << " " << c.from << "-" << c.to;
  }
}

}  // namespace
