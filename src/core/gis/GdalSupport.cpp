#include "gis/GdalSupport.h"

#include <cpl_error.h>
#include <fcntl.h>
#include <gdal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "ff/File.h"

namespace gis::detail {

void EnsureGdal() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

namespace {
void CPL_STDCALL Collect(CPLErr kind, CPLErrorNum, const char* message) {
  if (kind < CE_Failure) return;
  auto* messages = static_cast<std::string*>(CPLGetErrorHandlerUserData());
  if (!messages->empty()) *messages += '\n';
  *messages += message ? message : "?";
}
}  // namespace

// GDAL keeps the address of messages_, and handlers form a stack, so instances must be destroyed
// in reverse order of creation.
GdalErrors::GdalErrors() { CPLPushErrorHandlerEx(Collect, &messages_); }
GdalErrors::~GdalErrors() { CPLPopErrorHandler(); }

TempBeside::TempBeside(std::filesystem::path target) : target_(std::move(target)) {
  ff::RemoveStaleTemporaries(target_);
  const std::string ext = target_.extension().string();
  std::string pattern = (target_.parent_path() / (target_.stem().string() + ".tmpXXXXXX" + ext)).string();
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(ext.size()));
  if (fd < 0) return;
  active_ = std::make_unique<ff::ActiveTemporary>(pattern);
  // Held while the write runs, so that another program's sweep of the folder does not take the file for stale.
  if (::flock(fd, LOCK_EX) == 0) {
    lockFd_ = fd;
  } else {
    ::close(fd);
  }
  temp_ = pattern;
}

void TempBeside::RemoveFiles() {
  std::error_code ec;
  for (const char* side : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(temp_.string() + side, ec);
}

TempBeside::~TempBeside() {
  if (!temp_.empty()) RemoveFiles();
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool TempBeside::Commit() {
  if (temp_.empty()) return false;
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return false;
  // The temporary file was made private by mkstemp: a replaced file keeps its mode, a new one gets 0666 less the
  // umask.
  struct stat old {};
  ::chmod(temp_.c_str(), ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~ff::CurrentUmask()));
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  temp_.clear();
  active_.reset();
  return true;
}

}  // namespace gis::detail
