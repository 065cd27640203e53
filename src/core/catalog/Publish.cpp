#include "catalog/Publish.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "boring/BoringFile.h"
#include "boring/BoringImport.h"
#include "boring/BoringReader.h"
#include "ff/File.h"
#include "ff/Text.h"

namespace catalog {

namespace fs = std::filesystem;

namespace {

std::int32_t YmdOf(const std::string& text, const ff::Date& date) {
  if (const std::int32_t ymd = boringtable::ParseSurveyDate(text); ymd != 0) return ymd;
  int y = 0, m = 0, d = 0;
  if (!date.ToYmd(y, m, d)) return 0;
  return y * 10000 + m * 100 + d;
}

bool IsRetryable(const CatalogError& e) { return e.kind() == ErrorKind::Conflict; }

/// Borings per insert statement (one round trip to a server).
constexpr std::size_t kInsertGroup = 50;

}  // namespace

std::optional<Item> ReadItem(const std::string& path, std::string& error) {
  error.clear();
  const auto bytes = ff::ReadFileBytes(path);
  if (!bytes) {
    error = "ボーリングデータとして読み込めません：" + path + "（ファイルを読めません）";
    return std::nullopt;
  }
  CBoringXmlFile record;
  if (const BoringReadResult r = ReadBoringMemory(*bytes, path, &record, nullptr, false); !r) {
    error = "ボーリングデータとして読み込めません：" + path + "（" + r.UserText() + "）";
    return std::nullopt;
  }
  if (record.collarElevation > CBoringImport::kMaxCollarElevation) {
    error = ff::Format("孔口標高=%.3f > %.1f：%s", record.collarElevation, CBoringImport::kMaxCollarElevation,
                       path.c_str());
    return std::nullopt;
  }
  Item item;
  Entry& e = item.entry;
  e.hash = ContentHash(*bytes);
  e.fileName = fs::path(path).filename().string();
  e.name = record.name;
  e.surveyName = record.surveyName;
  e.surveyStart = YmdOf(record.surveyStartText, record.surveyStart);
  e.surveyEnd = YmdOf(record.surveyEndText, record.surveyEnd);
  e.longitude = record.latLon.LongitudeDegrees();
  e.latitude = record.latLon.LatitudeDegrees();
  e.collarElevation = record.collarElevation;
  e.totalLength = record.totalLength;
  double deepest = ff::kMissing;
  for (const tagBORING& t : record.nValues) {
    if (ff::IsMissing(t.depth) || ff::IsMissing(t.nValue)) continue;
    if (ff::IsMissing(deepest) || t.depth >= deepest) {
      deepest = t.depth;
      e.deepestN = t.nValue;
    }
  }
  e.layerCount = static_cast<std::int32_t>(record.layers.size());
  e.datum = static_cast<std::int32_t>(record.datum);
  if (ff::IsMissing(e.longitude) || ff::IsMissing(e.latitude)) {
    error = "ボーリングデータとして読み込めません：" + path + "（位置がありません）";
    return std::nullopt;
  }
  item.xml = std::move(*bytes);
  return item;
}

PublishResult PublishFiles(ICatalog& catalog, const std::vector<std::string>& paths, const PublishOptions& options) {
  PublishResult result;
  if (!paths.empty() && !catalog.CanPublish()) throw CatalogError(ErrorKind::ReadOnly, ReadOnlyText());
  const std::size_t batch = static_cast<std::size_t>(std::max(1, options.batchSize));
  int workers = options.readThreads > 0 ? options.readThreads
                                        : std::min(8, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  ff::win::IProgress* progress = options.progress;
  if (progress) {
    progress->SetLine1("カタログへ登録しています");
    progress->SetRange(static_cast<int>(paths.size()));
  }
  std::set<std::string> seen;  // a file listed twice, or two files of the same bytes, count once
  // A batch is read on several threads while the one before it is written, so that the reads and the writes of
  // the catalogue overlap.
  struct Batch {
    std::vector<std::optional<Item>> items;
    std::vector<std::string> errors;
  };
  const auto readBatch = [&paths, batch, workers](std::size_t start) {
    const std::size_t end = std::min(paths.size(), start + batch);
    Batch b;
    b.items.resize(end - start);
    b.errors.resize(end - start);
    const auto readSome = [&](std::size_t first) {
      for (std::size_t i = first; i < end; i += static_cast<std::size_t>(workers)) {
        b.items[i - start] = ReadItem(paths[i], b.errors[i - start]);
      }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers && start + static_cast<std::size_t>(w) < end; ++w) {
      threads.emplace_back(readSome, start + static_cast<std::size_t>(w));
    }
    readSome(start);
    for (auto& t : threads) t.join();
    return b;
  };
  std::future<Batch> next;
  if (!paths.empty()) next = std::async(std::launch::async, readBatch, std::size_t{0});
  for (std::size_t start = 0; start < paths.size(); start += batch) {
    Batch current = next.get();
    if (progress && progress->Cancelled()) {
      result.cancelled = true;
      break;
    }
    const std::size_t end = std::min(paths.size(), start + batch);
    if (end < paths.size()) next = std::async(std::launch::async, readBatch, end);
    const std::size_t batchIndex = start / batch;
    auto& items = current.items;
    auto& errors = current.errors;

    std::vector<const Item*> order;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i]) {
        result.errors.push_back(errors[i]);
      } else if (seen.insert(items[i]->entry.hash).second) {
        order.push_back(&*items[i]);
      } else {
        ++result.already;
      }
    }
    std::sort(order.begin(), order.end(), [](const Item* a, const Item* b) { return a->entry.hash < b->entry.hash; });

    for (int attempt = 1;; ++attempt) {
      int published = 0, already = 0;
      try {
        catalog.Begin();
        for (std::size_t i = 0; i < order.size(); i += kInsertGroup) {
          const std::vector<const Item*> group(order.begin() + static_cast<std::ptrdiff_t>(i),
                                               order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), i + kInsertGroup)));
          const int inserted = catalog.InsertMany(group);
          published += inserted;
          already += static_cast<int>(group.size()) - inserted;
          if (options.afterInsert) options.afterInsert(batchIndex, i + group.size());
        }
        catalog.Commit();
      } catch (const CatalogError& e) {
        catalog.Rollback();
        if (IsRetryable(e) && attempt < 5) continue;
        throw;
      } catch (...) {
        catalog.Rollback();
        throw;
      }
      result.published += published;
      result.already += already;
      break;
    }
    if (progress) {
      progress->SetLine2(ff::Format("%zu個目 / %zu個中", end, paths.size()));
      for (std::size_t i = start; i < end; ++i) progress->Step();
    }
  }
  return result;
}

std::vector<std::string> FilesOfList(const CBoringFile& list) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup* group = list.GetGroup(g);
    if (group->name == kProjectGroupName || group->name == kAddedGroupName) continue;
    for (std::size_t i = 0; i < group->size(); ++i) {
      const std::string& path = (*group)[i].xmlPath;
      if (!path.empty() && seen.insert(path).second) files.push_back(path);
    }
  }
  return files;
}

bool WriteErrorFile(const fs::path& folder, const std::vector<std::string>& errors) {
  if (errors.empty()) return true;
  return ff::WriteFileAtomic(folder / "error.txt", ff::EncodeTextLines(errors, ff::TextEncoding::Cp932));
}

std::string SafeFileName(const Entry& entry) {
  const std::string& n = entry.fileName;
  bool plain = !n.empty() && n.size() <= 200 && n != "." && n != ".." && n[0] != '.';
  for (char ch : n) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') plain = false;
  }
  if (plain && n.size() > 4) {
    std::string ext = n.substr(n.size() - 4);
    for (char& c : ext) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    plain = ext == ".xml";
  } else {
    plain = false;
  }
  return plain ? n : entry.hash + ".xml";
}

TakeResult TakeIntoFolder(ICatalog& catalog, const std::vector<Entry>& entries, const fs::path& folder) {
  TakeResult result;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The hashes of the files there, read once.
  std::map<std::string, std::string> byHash;
  for (const auto& name : CBoringImport::XmlFiles(folder.string())) {
    const fs::path path = folder / name;
    if (const auto bytes = ff::ReadFileBytes(path)) byHash.emplace(ContentHash(*bytes), path.string());
  }
  for (const Entry& e : entries) {
    if (const auto it = byHash.find(e.hash); it != byHash.end()) {
      result.paths.push_back(it->second);
      ++result.reused;
      continue;
    }
    const auto bytes = catalog.FileOf(e.hash);
    if (!bytes || ContentHash(*bytes) != e.hash) {
      result.paths.emplace_back();
      result.failed.push_back(e.name + "（カタログにファイルがありません）");
      continue;
    }
    const std::string name = SafeFileName(e);
    fs::path path = folder / name;
    const std::string stem = fs::path(name).stem().string(), ext = fs::path(name).extension().string();
    for (int n = 2; fs::exists(path, ec); ++n) path = folder / (stem + "_" + std::to_string(n) + ext);
    if (!ff::WriteFileAtomic(path, *bytes)) {
      result.paths.emplace_back();
      result.failed.push_back(e.name + "（ファイルを書き込めません：" + path.string() + "）");
      continue;
    }
    byHash.emplace(e.hash, path.string());
    result.paths.push_back(path.string());
    ++result.written;
  }
  return result;
}

boringtable::Row RowOf(const Entry& e) {
  boringtable::Row row;
  row.name = e.name;
  row.xmlPath = e.fileName;
  row.latLon.SetLatitudeDegrees(e.latitude);
  row.latLon.SetLongitudeDegrees(e.longitude);
  row.longitude = e.longitude;
  row.latitude = e.latitude;
  row.collarElevation = e.collarElevation;
  row.totalLength = e.totalLength;
  row.inArea = true;
  row.details.read = true;
  row.details.surveyName = e.surveyName;
  row.details.startYmd = e.surveyStart;
  row.details.endYmd = e.surveyEnd;
  row.details.deepestN = e.deepestN;
  row.details.layerCount = e.layerCount;
  row.details.datum = static_cast<geo::Datum>(e.datum);
  row.UpdateSearchKey();
  return row;
}

std::vector<Entry> Filtered(const std::vector<Entry>& entries, const boringtable::Filter& filter) {
  std::vector<Entry> out;
  for (const Entry& e : entries) {
    if (filter.Matches(RowOf(e))) out.push_back(e);
  }
  return out;
}

}  // namespace catalog
