// A single-instance lock per user and program folder: a lock file held with flock for the life of the object. A second holder in
// another process fails to lock; the lock goes away with the process, even when it crashes.
#pragma once

#include <filesystem>

namespace ff::win {

class InstanceLock {
 public:
  /// The lock file of the program folder for the current user: in $XDG_RUNTIME_DIR (else the temporary folder),
  /// named with the user id and a hash of the folder's canonical path. An empty folder gives one lock per user.
  static std::filesystem::path DefaultPath(const std::filesystem::path& programFolder = {});

  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// Takes the lock; false when another process holds it (or the file cannot be opened).
  bool Acquire(const std::filesystem::path& file);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace ff::win
