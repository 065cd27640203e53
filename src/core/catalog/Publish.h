// Publishing a folder's borings into a catalogue, and taking catalogue borings into a folder of files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boring/BoringTable.h"
#include "catalog/Catalog.h"
#include "ff/win/Progress.h"

class CBoringFile;

namespace catalog {

/// Reads one exchange file into what a publish hands over. Nothing, with a Japanese line for "error.txt" in error,
/// when the file cannot be read as a boring (or holds an implausible collar elevation, as the import drops it).
std::optional<Item> ReadItem(const std::string& path, std::string& error);

struct PublishOptions {
  int batchSize = 200;  ///< borings per transaction (at least 1)
  ff::win::IProgress* progress = nullptr;
  int readThreads = 0;  ///< threads that read the files; 0: one per core (at most 8)
  /// Connections that write batches at once, where the catalogue offers more than its own (ICatalog::OpenAnother);
  /// 0: three (a server's work on a publish gains little from a fourth).
  int writers = 0;
  /// Called inside each transaction after each group of inserts with the batch's index (from 0) and the number of
  /// its borings inserted so far (a seam for tests).
  std::function<void(std::size_t batch, std::size_t done)> afterInsert;
};

struct PublishResult {
  int published = 0;  ///< new entries
  int already = 0;    ///< files whose entry was there already
  std::vector<std::string> errors;  ///< one line per file not published, as "error.txt" holds them
  bool cancelled = false;  ///< stopped at a transaction's end by the progress's cancel
};

/// Publishes the files in transactions of batchSize, each batch in hash order (so that two publishers never wait
/// for each other in a circle), on the catalogue's connection and those it offers beside it (a batch on the next
/// free one). A batch that fails is rolled back and the error thrown (CatalogError) once the batches being written
/// beside it have ended; the batches before it stay published. A batch the server ends as a deadlock or
/// serialization failure is run again. A cancel takes effect once the batches being written have ended.
PublishResult PublishFiles(ICatalog& catalog, const std::vector<std::string>& paths, const PublishOptions& options);

/// The exchange files of a boring list: every boring of its groups but the project's and the added ones, once each.
std::vector<std::string> FilesOfList(const CBoringFile& list);

/// Writes the error lines into folder's "error.txt" (CP932, as the import writes it); nothing when there are none.
bool WriteErrorFile(const std::filesystem::path& folder, const std::vector<std::string>& errors);

/// The name a taken file gets: the published name's last part when it is a plain "*.xml" name, else the hash.
std::string SafeFileName(const Entry& entry);

struct TakeResult {
  std::vector<std::string> paths;  ///< the file of each entry taken, in the order asked (empty: failed)
  int written = 0;                 ///< files written
  int reused = 0;                  ///< entries whose file was in the folder already (same hash)
  std::vector<std::string> failed; ///< names of entries that could not be taken, with why
};

/// Writes the files of entries into folder, each unless a file of the same content is there already (found by hash
/// among the folder's "*.xml" files). A name taken by another file gets "_2", "_3" ... before ".xml".
TakeResult TakeIntoFolder(ICatalog& catalog, const std::vector<Entry>& entries, const std::filesystem::path& folder);

/// The entry as a row of the boring table, so that its filter applies ("as in the boring table").
boringtable::Row RowOf(const Entry& entry);
/// The entries that pass the filter, in their order.
std::vector<Entry> Filtered(const std::vector<Entry>& entries, const boringtable::Filter& filter);

}  // namespace catalog
