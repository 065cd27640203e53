/*
 * Moves boring files into and out of a catalogue. Publishing reads and checks the XML files on
 * several threads, drops repeated contents by their hash, and has one or more connections write
 * the rest, one transaction per batch, while the calling thread hands out the batches and reports
 * progress. Taking goes the other way: files already in the folder are recognised by content hash,
 * and the others are fetched, checked against their hash and written under a free name. The
 * remaining functions collect the paths of a list, write the error file, and turn entries into
 * table rows so that the table's filter can be applied to them.
 */
#include "catalog/Publish.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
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

// The date as one number, year * 10000 + month * 100 + day: 5 March 2024 gives 20240305. The text
// as written in the file goes first; the parsed date serves only when the text yields 0, and 0
// comes back when neither gives a date.
std::int32_t YmdOf(const std::string& text, const ff::Date& date) {
  if (const std::int32_t ymd = boringtable::ParseSurveyDate(text); ymd != 0) return ymd;
  int y = 0, m = 0, d = 0;
  if (!date.ToYmd(y, m, d)) return 0;
  return y * 10000 + m * 100 + d;
}

bool IsRetryable(const CatalogError& e) { return e.kind() == ErrorKind::Conflict; }

}  // namespace

// Runs on several threads at once during a publish, so it works on its arguments and locals alone.
// A file that cannot be used gives nullopt and a message for the user, never a half-filled item.
// item.stored is not set here; the catalogue's Prepare does that.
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
  // The hash covers the file's bytes exactly as read, not the parsed record: two files with the
  // same boring but one differing byte are two entries. TakeIntoFolder relies on the same hash to
  // recognise files.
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
    // The N value at the greatest depth, whatever the order of the records: depths 1.3, 3.3, 2.3
    // with N 5, 12, 8 give 12. Of two values at the same depth the later one wins, because of the
    // >=.
    if (ff::IsMissing(deepest) || t.depth >= deepest) {
      deepest = t.depth;
      e.deepestN = t.nValue;
    }
  }
  e.layerCount = static_cast<std::int32_t>(record.layers.size());
  e.datum = static_cast<std::int32_t>(record.datum);
  // Refused here, a file without a position costs one error line; LocalCatalog::Insert would throw
  // for it and so end the whole batch.
  if (ff::IsMissing(e.longitude) || ff::IsMissing(e.latitude)) {
    error = "ボーリングデータとして読み込めません：" + path + "（位置がありません）";
    return std::nullopt;
  }
  item.xml = std::move(*bytes);
  return item;
}

namespace {

/// One batch's transaction on one connection, run again when the server ends it as a conflict.
void WriteBatch(ICatalog& catalog, const std::vector<const Item*>& order, std::size_t batchIndex,
                const PublishOptions& options, int& published, int& already) {
  for (int attempt = 1;; ++attempt) {
    // Counted afresh at each attempt, since a rollback takes back the inserts counted before it.
    published = 0;
    already = 0;
    try {
      catalog.Begin();
      for (std::size_t i = 0; i < order.size(); i += kInsertGroup) {
        const std::vector<const Item*> group(
            order.begin() + static_cast<std::ptrdiff_t>(i),
            order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), i + kInsertGroup)));
        // InsertMany gives the number of new entries; the rest of the group counts as already in
        // the catalogue. A group of 10 with 7 inserted adds 7 and 3.
        const int inserted = catalog.InsertMany(group);
        published += inserted;
        already += static_cast<int>(group.size()) - inserted;
        // Called on the writer's thread with the transaction still open, with the number of the
        // batch's entries handled so far. After a retry the same numbers come again.
        if (options.afterInsert) options.afterInsert(batchIndex, i + group.size());
      }
      catalog.Commit();
      return;
    } catch (const CatalogError& e) {
      catalog.Rollback();
      // Five attempts in all; the fifth conflict goes to the caller like an error of another kind.
      // The rollback comes first because the next attempt starts with a new Begin.
      if (IsRetryable(e) && attempt < 5) continue;
      throw;
    } catch (...) {
      catalog.Rollback();
      throw;
    }
  }
}

}  // namespace

// Three kinds of thread work here: readers fill chunks, writers each own a connection, and the
// calling thread links them. An unreadable file only adds to result.errors, whereas a failed write
// ends the publish with an exception once the threads have been joined; batches committed before
// it stay in the catalogue.
PublishResult PublishFiles(ICatalog& catalog, const std::vector<std::string>& paths, const PublishOptions& options) {
  PublishResult result;
  if (!paths.empty() && !catalog.CanPublish()) throw CatalogError(ErrorKind::ReadOnly, ReadOnlyText());
  // At least 1, as the batch size is a divisor below.
  const std::size_t batch = static_cast<std::size_t>(std::max(1, options.batchSize));
  int workers = options.readThreads > 0 ? options.readThreads
                                        : std::min(8, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  ff::win::IProgress* progress = options.progress;
  if (progress) {
    progress->SetLine1("カタログへ登録しています");
    progress->SetRange(static_cast<int>(paths.size()));
  }

  std::set<std::string> seen;  // a file listed twice, or two files of the same bytes, count once
  // The connections that write: the catalogue's own and, where it offers them (a server), more of its own, each
  // batch on the next free one. The others are opened beside the first reads and writes, and join once they are
  // ready; a server refusing one leaves the publish with fewer.
  const std::size_t batches = (paths.size() + batch - 1) / batch;
  const int wanted = options.writers > 0 ? options.writers : 3;
  const std::size_t others = static_cast<std::size_t>(std::max(0, wanted - 1));
  // Never more connections than batches: with 3 wanted, ten batches get 2 extra writers, two
  // batches get 1, and a single batch gets none.
  const std::size_t extraWriters = std::min(others, batches > 0 ? batches - 1 : 0);

  // The files are read in chunks of whole batches (some hundred files) on several threads, each file taken by the
  // next free thread, while the chunk before is written: the reads and the writes of the catalogue overlap.
  struct Chunk {
    // The two vectors run in parallel: index k belongs to path first + k, and an empty item has
    // its message in errors[k].
    std::vector<std::optional<Item>> items;
    std::vector<std::string> errors;
  };
  // The first chunk is one batch, so that the writes start early; the next are of some hundred files.
  const std::size_t chunk = std::max<std::size_t>(1, (512 + batch - 1) / batch) * batch;
  // With batches of 100 a full chunk is 600 files (512 rounded up to whole batches), so the chunks
  // are 0-100, 100-700, 700-1300. Each starts at a multiple of the batch size, which the batch
  // number start / batch depends on.
  const auto chunkEndOf = [&paths, batch, chunk](std::size_t first) {
    return std::min(paths.size(), first + (first == 0 ? batch : chunk));
  };
  const auto readChunk = [&paths, &catalog, workers](std::size_t first, std::size_t last) {
    Chunk c;
    c.items.resize(last - first);
    c.errors.resize(last - first);
    std::atomic<std::size_t> nextFile{first};
    const auto readSome = [&] {
      // Each index is drawn by one thread only, and the vectors already have their full size, so
      // the results need no lock. A thread stops when its draw reaches last.
      for (std::size_t i; (i = nextFile.fetch_add(1)) < last;) {
        c.items[i - first] = ReadItem(paths[i], c.errors[i - first]);
        // Prepare runs on several threads, and beside a transaction on the same catalogue, so an
        // implementation may not touch the connection or other shared state in it.
        if (c.items[i - first]) catalog.Prepare(*c.items[i - first]);
      }
    };
    std::vector<std::thread> threads;
    // The thread running readChunk counts as a worker, and there are no more threads than files: 8
    // workers and 3 files start 2 threads.
    for (int w = 1; w < workers && first + static_cast<std::size_t>(w) < last; ++w) threads.emplace_back(readSome);
    readSome();
    for (auto& t : threads) t.join();
    return c;
  };

  // The writers take batches from jobs; this thread hands them out, one per free writer, and reports the progress.
  struct Job {
    std::shared_ptr<const Chunk> chunk;  ///< keeps the batch's items until it is written
    std::vector<const Item*> order;
    std::size_t index = 0;  ///< the batch's number, from 0
    std::size_t files = 0;  ///< the paths the batch stands for (errors and duplicates included)
  };
  // While the writers run, this guards jobs, busy, doneFiles, closing, failure, writers and the
  // counts in result. reportedFiles and result.errors belong to the calling thread. One condition
  // serves both writers and the calling thread, hence notify_all.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  std::size_t busy = 0, doneFiles = 0, reportedFiles = 0;
  bool closing = false;
  std::exception_ptr failure;
  const auto writeJobs = [&](ICatalog& writer) {
    for (;;) {
      Job job;
      bool skip = false;  // after a failure, the batches handed out are let go unwritten
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return closing || !jobs.empty(); });
        // An empty queue after the wait means closing; jobs still queued at closing are taken
        // first.
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        skip = failure != nullptr;
      }
      int published = 0, already = 0;
      std::exception_ptr error;
      if (!skip) {
        try {
          WriteBatch(writer, job.order, job.index, options, published, already);
        } catch (...) {
          error = std::current_exception();
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (error) {
          if (!failure) failure = error;
        } else {
          result.published += published;
          result.already += already;
        }
        // Failed and skipped batches count as done too, so that busy goes back to 0.
        doneFiles += job.files;
        --busy;
      }
      changed.notify_all();
    }
  };
  std::size_t writers = 1;  // the connections ready to write
  std::vector<std::thread> writerThreads;
  const auto report = [&](std::size_t done) {
    // Called without the mutex held and only on the calling thread, so the progress object needs
    // no locking of its own. Step runs once per path, matching the range set at the start.
    if (!progress) return;
    progress->SetLine2(ff::Format("%zu個目 / %zu個中", done, paths.size()));
    for (; reportedFiles < done; ++reportedFiles) progress->Step();
  };
  // Waits until a writer is free (all of them when all is true) or a batch failed, reporting the batches done
  // meanwhile; false when one failed.
  const auto waitForWriters = [&](bool all = false) {
    for (;;) {
      std::size_t done = 0;
      bool free = false, failed = false;
      {
        std::unique_lock<std::mutex> lock(mutex);
        const auto ready = [&] { return all ? busy == 0 : busy < writers; };
        // Finished batches also end the wait, so the progress moves on even while no writer is
        // free.
        changed.wait(lock, [&] { return failure || ready() || doneFiles > reportedFiles; });
        done = doneFiles;
        free = ready();
        failed = failure != nullptr;
      }
      report(done);
      if (failed) return false;
      if (free) return true;
    }
  };

  try {
    // The first writer uses the caller's own connection, so the caller must leave the catalogue
    // alone until the publish returns.
    writerThreads.emplace_back(writeJobs, std::ref(catalog));
    for (std::size_t w = 0; w < extraWriters; ++w) {
      writerThreads.emplace_back([&] {
        std::unique_ptr<ICatalog> another;
        try {
          // Called while the first writer may be in a transaction on the same catalogue object; an
          // implementation has to allow for that.
          another = catalog.OpenAnother();
        } catch (...) {
          // No other connection (the server's limit, a lost network): the others write without it.
        }
        if (!another) return;
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Ready only after the last batch was handed out and finished: the connection is dropped
          // without being counted.
          if (closing) return;
          ++writers;
        }
        changed.notify_all();
        writeJobs(*another);
      });
    }
    std::future<Chunk> next;
    if (!paths.empty()) next = std::async(std::launch::async, readChunk, std::size_t{0}, chunkEndOf(0));
    bool stop = false;
    for (std::size_t chunkStart = 0; chunkStart < paths.size() && !stop;) {
      // An exception from reading comes out of get() here and goes to the catch below.
      auto current = std::make_shared<const Chunk>(next.get());
      const std::size_t chunkEnd = chunkEndOf(chunkStart);
      if (chunkEnd < paths.size()) next = std::async(std::launch::async, readChunk, chunkEnd, chunkEndOf(chunkEnd));
      for (std::size_t start = chunkStart; start < chunkEnd; start += batch) {
        if (!waitForWriters()) {
          stop = true;
          break;
        }
        // Checked between batches. Those already handed out are still written and counted, so a
        // cancelled publish leaves whole batches in the catalogue.
        if (progress && progress->Cancelled()) {
          result.cancelled = true;
          stop = true;
          break;
        }
        const std::size_t end = std::min(chunkEnd, start + batch);
        Job job;
        job.chunk = current;
        job.index = start / batch;
        job.files = end - start;
        // Errors and duplicates are sorted out on this thread in the order of the paths: of equal
        // files the first listed is written, and seen needs no lock.
        for (std::size_t i = start; i < end; ++i) {
          const auto& item = current->items[i - chunkStart];
          if (!item) {
            result.errors.push_back(current->errors[i - chunkStart]);
          } else if (seen.insert(item->entry.hash).second) {
            job.order.push_back(&*item);
          } else {
            std::lock_guard<std::mutex> lock(mutex);
            ++result.already;
          }
        }
        // Ascending hashes make transactions with entries in common hand them over in the same
        // order. The list may be empty, when a batch held only errors and duplicates; the job
        // still goes out so that its files are reported.
        std::sort(job.order.begin(), job.order.end(),
                  [](const Item* a, const Item* b) { return a->entry.hash < b->entry.hash; });
        {
          // The job and its count go in under one lock: a writer finishing before ++busy would
          // take the unsigned count below 0.
          std::lock_guard<std::mutex> lock(mutex);
          jobs.push_back(std::move(job));
          ++busy;
        }
        changed.notify_all();
      }
      chunkStart = chunkEnd;
    }
    // The batches handed out are written to their end (or their failure).
    waitForWriters(true);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = std::current_exception();
  }
  {
    // Reached after a failure as well; without closing the writers would wait on and the joins
    // would never end.
    std::lock_guard<std::mutex> lock(mutex);
    closing = true;
  }
  changed.notify_all();
  for (auto& t : writerThreads) t.join();
  // The writers have been joined, so doneFiles can be read without the lock.
  report(doneFiles);
  // A chunk read ahead of a cancel or a failure is waited for by the future's end.
  if (failure) std::rethrow_exception(failure);
  return result;
}

// The XML paths in list order, each once, leaving out the two groups named below and borings
// without a path.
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
  // No errors is a success, and an error.txt from before stays as it is.
  if (errors.empty()) return true;
  return ff::WriteFileAtomic(folder / "error.txt", ff::EncodeTextLines(errors, ff::TextEncoding::Cp932));
}

// Gives the entry's file name only when it is a bare name ending in .xml, otherwise the hash with
// .xml. "B-1.XML" is kept with its capitals; "../a.xml" contains a slash and gives way to the
// hash.
std::string SafeFileName(const Entry& entry) {
  const std::string& n = entry.fileName;
  bool plain = !n.empty() && n.size() <= 200 && n != "." && n != ".." && n[0] != '.';
  for (char ch : n) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass, so Japanese names in UTF-8 are kept. The limit of 200 above is in
    // bytes, not characters.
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

// result.paths gets one element per entry in the same order, an empty string for one that failed,
// so callers can pair them by index. A missing or unwritable file does not stop the others, but an
// exception from FileOf does.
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
    // Matched by content, so a file renamed in the folder is reused and not written twice.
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
    // A file of the same name has other contents at this point, so it is kept and the new one is
    // numbered: B-1.xml, B-1_2.xml, B-1_3.xml.
    for (int n = 2; fs::exists(path, ec); ++n) path = folder / (stem + "_" + std::to_string(n) + ext);
    if (!ff::WriteFileAtomic(path, *bytes)) {
      result.paths.emplace_back();
      result.failed.push_back(e.name + "（ファイルを書き込めません：" + path.string() + "）");
      continue;
    }
    // An entry listed again later then reuses this file.
    byHash.emplace(e.hash, path.string());
    result.paths.push_back(path.string());
    ++result.written;
  }
  return result;
}

boringtable::Row RowOf(const Entry& e) {
  boringtable::Row row;
  row.name = e.name;
  // The bare file name as published, not a path that can be opened.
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
  // Comes last, so that the fields are set before the key is made.
  row.UpdateSearchKey();
  return row;
}

// Keeps the order of the entries; a temporary row is built for each test.
std::vector<Entry> Filtered(const std::vector<Entry>& entries, const boringtable::Filter& filter) {
  std::vector<Entry> out;
  for (const Entry& e : entries) {
    if (filter.Matches(RowOf(e))) out.push_back(e);
  }
  return out;
}

}  // namespace catalog
