/*
 * Builds boring groups from a folder tree. ImportTree adds a group for each sub-folder and hands
 * it to ImportFolder, which reads the XML headers on several threads and appends the results in
 * name order. Both share errors and unreadable: ImportTree empties them and zeroes failCount
 * before its first folder, ImportFolder adds to them, and at the end ImportTree writes them out as
 * one report. A direct call of ImportFolder therefore adds to whatever they already hold. The
 * group, failCount and the progress display are touched by the calling thread alone, so they need
 * no lock.
 */
#include "boring/BoringImport.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "boring/BoringReader.h"
#include "ff/File.h"
#include "ff/Text.h"

namespace fs = std::filesystem;

namespace {

bool IsHidden(const fs::path& p) { return p.filename().string().starts_with('.'); }

bool HasXmlExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".xml";
}

}  // namespace

std::vector<std::string> CBoringImport::SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code forms, a folder that is absent or cannot be opened yields an empty list
  // instead of an exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc) && !IsHidden(it->path())) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> CBoringImport::XmlFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_directory(typeEc) && !IsHidden(it->path()) && HasXmlExtension(it->path())) {
      names.push_back(it->path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

int CBoringImport::CountXmlFiles(const std::string& folder) { return static_cast<int>(XmlFiles(folder).size()); }

fs::path CBoringImport::ErrorFilePath(const std::string& root) { return fs::path(root) / "error.txt"; }

bool CBoringImport::ImportTree(const std::string& root, CBoringFile& list, int& failCount) {
  errors.clear();
  const std::vector<std::string> subFolders = SubFolders(root);
  if (progress) {
    progress->SetLine1("ファイル数をカウントしています...");
    int total = 0;
    for (const auto& sub : subFolders) total += CountXmlFiles((fs::path(root) / sub).string());
    progress->SetRange(total);
  }
  failCount = 0;
  unreadable.clear();
  for (const auto& name : extraGroups) list.AddGroup(name);
  for (const auto& sub : subFolders) {
    if (progress) {
      progress->SetLine1(sub);
      // A cancel ends the loop, but groups already added stay in list and the report below is
      // still written.
      if (progress->Cancelled()) break;
    }
    CBoringGroup& group = list.AddGroup(sub);
    ImportFolder((fs::path(root) / sub).string(), group, 3, failCount);
  }
  // After the dropped borings, the files that could not be read at all, so that the user can find them.
  for (const auto& file : unreadable) {
    errors.push_back("ボーリングデータとして読み込めません：" + file);
  }
  if (!errors.empty()) {
    return ff::WriteFileAtomic(ErrorFilePath(root), ff::EncodeTextLines(errors, ff::TextEncoding::Cp932));
  }
  return true;
}

bool CBoringImport::ImportFolder(const std::string& folder, CBoringGroup& group, std::int32_t sourceKind,
                                 int& failCount) {
  const std::vector<std::string> files = XmlFiles(folder);
  const int n = static_cast<int>(files.size());

  // Headers are read on every core, each thread taking the next chunk of files not taken yet; the borings are then
  // appended, counted and reported in file order on this thread as their chunks are done, so the result is the same
  // as one file after the other. The readers keep at most kAhead chunks ahead of this thread.
  const int workers = readThreads > 0
                          ? readThreads
                          : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
  constexpr int kChunk = 16;
  constexpr int kAhead = 256;
  // Rounds up: 40 files give (40 + 15) / 16 = 3 chunks, the last one holding files 32 to 39; no
  // files give 0 chunks and no threads.
  const int chunks = (n + kChunk - 1) / kChunk;
  // Each slot is written by the one reader that took its chunk, and read by this thread after that
  // chunk's done flag is set; a slot left null means the header could not be read.
  std::vector<std::unique_ptr<CBoring>> read(static_cast<std::size_t>(n));
  std::vector<std::atomic<bool>> done(static_cast<std::size_t>(chunks));
  std::atomic<int> nextChunk{0}, consumed{0};
  std::atomic<bool> stop{false};
  const auto reader = [&] {
    for (;;) {
      const int c = nextChunk.fetch_add(1);
      if (c >= chunks) return;
      // Chunk 256 waits while consumed is 0 and goes on once it is 1. The wait returns when the
      // value differs from seen, so both consumed and stop are looked at again after a wake-up.
      for (int seen = consumed.load(); c >= seen + kAhead && !stop.load(); seen = consumed.load()) consumed.wait(seen);
      if (stop.load()) return;
      for (int i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
        auto boring = std::make_unique<CBoring>();
        if (ReadBoringHeader((fs::path(folder) / files[static_cast<std::size_t>(i)]).string(), *boring)) {
          boring->sourceKind = sourceKind;
          read[static_cast<std::size_t>(i)] = std::move(boring);
        }
      }
      // Set after the whole chunk is stored, as this flag hands its slots over to the importing
      // thread.
      done[static_cast<std::size_t>(c)].store(true);
      done[static_cast<std::size_t>(c)].notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < std::min(workers, chunks); ++w) threads.emplace_back(reader);
  bool cancelled = false;
  for (int c = 0; c < chunks && !cancelled; ++c) {
    done[static_cast<std::size_t>(c)].wait(false);
    for (int i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      if (progress) {
        progress->SetLine2(files[static_cast<std::size_t>(i)] + ff::Format(" （ %d個目 / %d個中 ）", i + 1, n));
        if (progress->Cancelled()) {
          // The file at hand is neither appended nor counted as failed when the user cancels.
          cancelled = true;
          break;
        }
      }
      auto& boring = read[static_cast<std::size_t>(i)];
      if (boring) {
        group.Add(std::move(boring));
      } else {
        ++failCount;
        unreadable.push_back((fs::path(folder) / files[static_cast<std::size_t>(i)]).string());
      }
      if (progress) progress->Step();
    }
    consumed.store(c + 1);
    consumed.notify_all();
  }
  // A cancel stops the readers at their next chunk.
  stop.store(true);
  // stop is set before consumed changes, so a reader woken from its wait sees it and returns. The
  // threads use this function's locals and must be joined before it ends.
  consumed.store(chunks);
  consumed.notify_all();
  for (auto& t : threads) t.join();

  // Collar elevations above 2000 m are mistakes in the file: report and drop them. A missing elevation passes.
  std::vector<int> implausible;
  for (std::size_t i = 0; i < group.size(); ++i) {
    const CBoring& b = group[i];
    if (b.collarElevation > kMaxCollarElevation) {
      errors.push_back(
          ff::Format("孔口標高=%.3f > %.1f：%s", b.collarElevation, kMaxCollarElevation, b.xmlPath.c_str()));
      implausible.push_back(static_cast<int>(i));
    }
  }
  // Removes from the back so that the remaining indices stay valid: with 2 and 5 listed, removing
  // 2 first would move boring 5 to 4. Dropped borings are not added to failCount.
  for (auto it = implausible.rbegin(); it != implausible.rend(); ++it) group.RemoveAt(*it);
  return true;
}
