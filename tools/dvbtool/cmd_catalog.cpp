// dvbtool [--home DIR] catalog ...: the team's boring catalogue named by "Catalog.json" of the program folder (the
// local file "catalog.sqlite" there unless set otherwise).
//
//   catalog publish FOLDER [--batch N]     every boring of an imported boring data folder (imported first when it
//                                          has no boring.mbo), in transactions of N; Ctrl+C stops after the batch
//   catalog find WEST NORTH EAST SOUTH [--json] [--year-from Y] [--year-to Y] [--name TEXT] [--limit N]
//                                          the area's first N borings by name (10,000 unless told; 0: all), then
//                                          the filter; more in the area is said on standard error
//   catalog status                          where the catalogue is, its size, whether this login may publish
//   catalog init                            creates the server's table (a login allowed to)
//   catalog set local [FILE]                use the local file (FILE, or the program folder's)
//   catalog set server HOST PORT DATABASE USER [--tls MODE]
//                                          use a server; the password is read from standard input
#include <csignal>
#include <iostream>

#include "Commands.h"
#include "Json.h"
#include "TerminalProgress.h"
#include "boring/BoringFile.h"
#include "boring/BoringImport.h"
#include "catalog/Catalog.h"
#include "catalog/Publish.h"
#include "ff/Text.h"

namespace dvbtool {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

class CancellableProgress : public TerminalProgress {
 public:
  bool Cancelled() const override { return interrupted != 0; }
};

std::filesystem::path SettingsFile(const Context& ctx) { return ProgramFolder(ctx) / catalog::kSettingsFileName; }

catalog::CatalogSettings Settings(const Context& ctx) {
  catalog::CatalogSettings s;
  catalog::LoadSettings(s, SettingsFile(ctx), SecretKeyFile(ctx));
  return s;
}

int CatalogFail(const catalog::CatalogError& e) {
  std::string text = e.userText();
  if (!e.detail().empty()) text += "\n  (" + e.detail() + ")";
  return Fail("catalog: " + text);
}

bool ParseDouble(const std::string& text, double& value) {
  value = ff::ParseDouble(text);
  return !ff::IsMissing(value);
}

int Publish(const Context& ctx, const Args& args) {
  if (args.size() < 2) return Fail("catalog: usage: dvbtool catalog publish FOLDER [--batch N]");
  auto settings = Settings(ctx);
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--batch" && i + 1 < args.size()) {
      settings.batchSize = ff::ParseInt(args[++i], 0);
      if (settings.batchSize < 1) return Fail("catalog: --batch needs a positive number");
    } else {
      return Fail("catalog: unknown option " + args[i]);
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(args[1], ec)) return Fail("catalog: no such folder: " + args[1]);
  const std::string folder = std::filesystem::absolute(args[1]).lexically_normal().string();

  // The catalogue first: a server that cannot be reached, or a login that may only read, leaves the folder as it is.
  std::unique_ptr<catalog::ICatalog> cat;
  try {
    cat = catalog::OpenCatalog(settings, ProgramFolder(ctx));
    if (!cat->CanPublish()) return Fail(std::string("catalog: ") + catalog::ReadOnlyText());
  } catch (const catalog::CatalogError& e) {
    return CatalogFail(e);
  }

  std::vector<std::string> errors;
  CBoringFile list;
  if (!CBoringFile::ListFileExists(folder) ||
      list.ReadFile(CBoringFile::ListFilePath(folder)) != CBoringFile::ReadResult::Ok) {
    // Not imported yet (or its list is damaged): imported on the way, as the import command does it.
    list.Clear();
    CBoringImport import;
    int failCount = 0;
    TerminalProgress progress;
    import.progress = &progress;
    if (!import.ImportTree(folder, list, failCount)) return Fail("catalog: cannot write error.txt in " + folder);
    list.folder = folder;
    if (!list.WriteToFolder(folder)) return Fail("catalog: cannot write " + CBoringFile::ListFilePath(folder).string());
    errors = import.errors;
  }
  const std::vector<std::string> files = catalog::FilesOfList(list);

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  catalog::PublishResult result;
  std::string where;
  try {
    where = cat->Describe();
    CancellableProgress progress;
    catalog::PublishOptions options;
    options.batchSize = settings.batchSize;
    options.progress = &progress;
    result = catalog::PublishFiles(*cat, files, options);
  } catch (const catalog::CatalogError& e) {
    return CatalogFail(e);
  }
  errors.insert(errors.end(), result.errors.begin(), result.errors.end());
  if (!result.errors.empty() && !catalog::WriteErrorFile(folder, errors)) {
    return Fail("catalog: cannot write " + CBoringImport::ErrorFilePath(folder).string());
  }
  std::cout << "published " << result.published << " borings (" << result.already
            << " already in the catalogue) into " << where << '\n';
  if (!result.errors.empty()) {
    std::cout << "not published (also in " << CBoringImport::ErrorFilePath(folder).string() << "):\n";
    for (const auto& line : result.errors) std::cout << "  " << line << '\n';
  }
  if (result.cancelled) return Fail("catalog: publish stopped; the borings before the stop are published");
  return 0;
}

int Find(const Context& ctx, const Args& args) {
  if (args.size() < 5) {
    return Fail("catalog: usage: dvbtool catalog find WEST NORTH EAST SOUTH [--json] [--year-from Y] [--year-to Y] "
                "[--name TEXT] [--limit N]");
  }
  catalog::Area area;
  if (!ParseDouble(args[1], area.west) || !ParseDouble(args[2], area.north) || !ParseDouble(args[3], area.east) ||
      !ParseDouble(args[4], area.south)) {
    return Fail("catalog: the area is four numbers in degrees: WEST NORTH EAST SOUTH");
  }
  bool json = false;
  std::size_t limit = catalog::kDefaultFindLimit;
  boringtable::Filter filter;
  for (std::size_t i = 5; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--year-from" && i + 1 < args.size()) {
      filter.yearFrom = ff::ParseInt(args[++i], 0);
    } else if (args[i] == "--year-to" && i + 1 < args.size()) {
      filter.yearTo = ff::ParseInt(args[++i], 0);
    } else if (args[i] == "--name" && i + 1 < args.size()) {
      filter.text = args[++i];
    } else if (args[i] == "--limit" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      const int n = ff::ParseInt(text, -1);
      if (n < 0 || std::to_string(n) != text) return Fail("catalog: --limit takes a count of borings (0: all)");
      limit = static_cast<std::size_t>(n);
    } else {
      return Fail("catalog: unknown option " + args[i]);
    }
  }
  std::vector<catalog::Entry> entries;
  try {
    const auto cat = catalog::OpenCatalog(Settings(ctx), ProgramFolder(ctx));
    const catalog::Found found = catalog::FindAtMost(*cat, area, limit);
    entries = catalog::Filtered(found.entries, filter);
    if (found.limitReached) {
      std::cerr << "catalog: the area holds more than " << limit << " borings; the first " << limit
                << " by name only (--limit N, 0 for all)\n";
    }
  } catch (const catalog::CatalogError& e) {
    return CatalogFail(e);
  }
  if (!json) {
    for (const auto& e : entries) {
      std::cout << e.hash.substr(0, 12) << '\t' << e.name << '\t' << ff::Format("%.6f\t%.6f", e.longitude, e.latitude)
                << '\t' << e.surveyName << '\t' << e.publishedBy << '\n';
    }
    std::cout << entries.size() << " borings\n";
    return 0;
  }
  JsonWriter w(std::cout);
  w.BeginArray();
  for (const auto& e : entries) {
    w.BeginObject();
    w.String("hash", e.hash);
    w.String("file", e.fileName);
    w.String("name", e.name);
    w.String("survey", e.surveyName);
    w.Int("surveyStart", e.surveyStart);
    w.Int("surveyEnd", e.surveyEnd);
    w.Number("longitude", e.longitude);
    w.Number("latitude", e.latitude);
    w.Number("collarElevation", e.collarElevation);
    w.Number("totalLength", e.totalLength);
    w.Number("deepestN", e.deepestN);
    w.Int("layers", e.layerCount);
    w.Int("datum", e.datum);
    w.String("publishedBy", e.publishedBy);
    w.String("publishedAt", e.publishedAt);
    w.EndObject();
  }
  w.EndArray();
  w.Finish();
  return 0;
}

int Status(const Context& ctx) {
  try {
    const auto cat = catalog::OpenCatalog(Settings(ctx), ProgramFolder(ctx));
    std::cout << cat->Describe() << '\n' << cat->Count() << " borings\n";
    std::cout << (cat->CanPublish() ? "this login may publish\n" : "this login may only read\n");
  } catch (const catalog::CatalogError& e) {
    return CatalogFail(e);
  }
  return 0;
}

int Init(const Context& ctx) {
  const auto settings = Settings(ctx);
  try {
    if (settings.kind == catalog::CatalogSettings::Kind::Server) {
      catalog::CreateServerTables(settings.server);
    }
    const auto cat = catalog::OpenCatalog(settings, ProgramFolder(ctx));
    std::cout << "catalogue ready: " << cat->Describe() << '\n';
  } catch (const catalog::CatalogError& e) {
    return CatalogFail(e);
  }
  return 0;
}

int Set(const Context& ctx, const Args& args) {
  auto settings = Settings(ctx);
  if (args.size() >= 2 && args[1] == "local" && args.size() <= 3) {
    settings.kind = catalog::CatalogSettings::Kind::Local;
    settings.localFile = args.size() == 3 ? std::filesystem::absolute(args[2]).string() : std::string();
  } else if (args.size() >= 6 && args[1] == "server") {
    settings.kind = catalog::CatalogSettings::Kind::Server;
    settings.server.host = args[2];
    settings.server.port = ff::ParseInt(args[3], 0);
    if (settings.server.port < 1 || settings.server.port > 65535) return Fail("catalog: the port is 1 to 65535");
    settings.server.database = args[4];
    settings.server.user = args[5];
    for (std::size_t i = 6; i < args.size(); ++i) {
      if (args[i] == "--tls" && i + 1 < args.size()) {
        settings.server.tlsMode = args[++i];
        bool known = false;
        for (const auto& m : catalog::TlsModes()) known = known || m == settings.server.tlsMode;
        if (!known) return Fail("catalog: unknown TLS mode " + settings.server.tlsMode);
      } else {
        return Fail("catalog: unknown option " + args[i]);
      }
    }
    // The password never goes on the command line, where other users' process lists would show it.
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    settings.server.password = password;
  } else {
    return Fail("catalog: usage: dvbtool catalog set local [FILE] | set server HOST PORT DATABASE USER [--tls MODE]");
  }
  if (!catalog::SaveSettings(settings, SettingsFile(ctx), SecretKeyFile(ctx))) {
    return Fail("catalog: cannot write " + SettingsFile(ctx).string());
  }
  std::cout << "catalogue settings written to " << SettingsFile(ctx).string() << '\n';
  return 0;
}

}  // namespace

int RunCatalog(const Context& ctx, const Args& args) {
  const std::string sub = args.empty() ? std::string() : args[0];
  if (sub == "publish") return Publish(ctx, args);
  if (sub == "find") return Find(ctx, args);
  if (sub == "status" && args.size() == 1) return Status(ctx);
  if (sub == "init" && args.size() == 1) return Init(ctx);
  if (sub == "set") return Set(ctx, args);
  return Fail("catalog: usage: dvbtool catalog publish|find|status|init|set ...");
}

}  // namespace dvbtool
