// File helpers: whole-file reads, saves that never destroy the previous file, and the text file forms the program
// writes (code page 932 with CR LF, or UTF-8 with a byte order mark).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ff {

/// The bytes of a file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

/// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path. On any failure the
/// temporary file is removed, the previous file at path is untouched, and false is returned.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

/// Stores bytes at path for a cache file that can be fetched again, when no file is there yet: the file appears whole
/// or not at all, and it is not synced to disk. It is written unnamed in path's folder and then linked under path, so
/// an interrupted write leaves nothing behind and nothing is scanned or locked; where the file system cannot do that,
/// a save as WriteFileAtomic's without the sync stands in. True when path holds a file afterwards (also when another
/// writer stored one first, which is kept). A new file gets mode 0666 less the umask.
bool WriteNewCacheFile(const std::filesystem::path& path, std::string_view bytes);

enum class TextEncoding { Cp932, Utf8Bom };

/// The bytes of a text file: each line (UTF-8 in memory) followed by CR LF, encoded as asked.
std::string EncodeTextLines(const std::vector<std::string>& lines, TextEncoding encoding);

/// Decodes a text file's bytes to UTF-8 lines: a UTF-8 byte order mark selects UTF-8, otherwise the bytes are
/// code page 932. Lines end at LF, with an optional CR before it.
std::vector<std::string> DecodeTextLines(std::string_view bytes);

/// The process's file creation mask (read without changing it).
mode_t CurrentUmask();

/// The file a temporary file's name stands for in its folder: "<name>.tmpXXXXXX" itself, also with an extension
/// after the X's ("<stem>.tmpXXXXXX.gpkg") and a database's side file after that ("-journal", "-wal", "-shm", which
/// belong to the temporary file before them); empty for any other name.
std::string TempBaseOf(std::string_view fileName);

/// Removes the temporary files that interrupted saves left in folder, whatever file they were for: regular files of
/// this user with a temporary file's name (TempBaseOf) that no running save holds, and the side files of those.
void RemoveStaleTemporariesIn(const std::filesystem::path& folder);

/// Removes the stale temporary files in target's folder (RemoveStaleTemporariesIn); every save calls it first.
void RemoveStaleTemporaries(const std::filesystem::path& target);

/// Names a temporary file being written by this process while it lives, so that RemoveActiveTemporaries finds it and
/// the stale-file sweep of this process leaves it alone. At most 64 at a time; beyond, a file is not named.
class ActiveTemporary {
 public:
  explicit ActiveTemporary(const std::string& path);
  ~ActiveTemporary();
  ActiveTemporary(const ActiveTemporary&) = delete;
  ActiveTemporary& operator=(const ActiveTemporary&) = delete;

 private:
  int slot_ = -1;
};

/// Removes the temporary files of the saves running now (and their database side files). Async-signal-safe: for a
/// handler of SIGTERM or SIGINT that then ends the process.
void RemoveActiveTemporaries() noexcept;

/// Installs handlers of SIGTERM, SIGINT and SIGHUP that remove the running saves' temporary files
/// (RemoveActiveTemporaries) and then end the process by the same signal. For programs without handlers of their
/// own.
void RemoveTemporariesOnEndSignals();

/// Opens a stdio stream beside path for an atomic save: write with the returned FILE*, then Commit or Abandon.
/// Temporary files of earlier saves of the same file that were interrupted (a crash, a kill) are removed first. A new
/// file gets mode 0666 less the umask; a replaced file keeps its mode.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();  ///< abandons an uncommitted file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// The stream to write, or nullptr when the temporary file could not be created.
  std::FILE* stream() const { return stream_; }
  /// Flushes, syncs, closes and renames over the target; false (and the target untouched) on any failure. A file
  /// that can be fetched again (a cache entry) may skip the sync: after a crash it can be missing or empty, but the
  /// rename still never shows a partly written file to a running program.
  bool Commit(bool sync = true);
  /// Closes and removes the temporary file.
  void Abandon();

 private:
  void Unlock();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* stream_ = nullptr;
  int lockFd_ = -1;  // a lock on the temporary file while this save owns it
  std::unique_ptr<ActiveTemporary> active_;
};

}  // namespace ff
