/*
 * Does the counting and the checks behind the handles. AddHolder and DropHolder change the count
 * and the liveness word together under HolderLock; assignment and destruction read the count
 * through HolderCount, under the same lock, and call dvl::FatalError if holders remain.
 */
#include "KLib/SmartPointer.h"

#include <cwchar>
#include <thread>

#include "Messages.h"

namespace KLib {

void CriticalSection::Wait() {
  for (int spins = 0;; ++spins) {
    // The plain load comes first so that waiting threads only read while the lock is held, and try
    // the costlier exchange once it looks free.
    if (!locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire)) return;
    if (spins >= spinCount_) std::this_thread::yield();
  }
}

CriticalSection& HolderLock() {
  static CriticalSection lock(4000);
  return lock;
}

SmartPointerBase& SmartPointerBase::operator=(const SmartPointerBase&) {
  GuardReplace();
  return *this;
}

SmartPointerBase::~SmartPointerBase() {
  const std::int32_t rest = HolderCount();
  if (rest != 0) {
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"SmartPointer release error : rest %d", rest);
    dvl::FatalError(text);
  }
}

std::int32_t SmartPointerBase::HolderCount() const {
  std::lock_guard<CriticalSection> hold(HolderLock());
  return holders_;
}

void SmartPointerBase::GuardReplace() const {
  if (HolderCount() > 0) dvl::FatalError(L"FatalError : can't replace smart pointer");
}

bool SmartPointerBase::AddHolder() const {
  std::lock_guard<CriticalSection> hold(HolderLock());
  if (liveness_ != kAlive) return false;
  ++holders_;
  return true;
}

bool SmartPointerBase::DropHolder() const {
  std::lock_guard<CriticalSection> hold(HolderLock());
  if (--holders_ != 0) return false;
  // Marked under the same lock that saw the count reach zero: a handle made from this object
  // during its destruction then stays empty instead of causing a second delete.
  liveness_ = kDying;
  return true;
}

}  // namespace KLib
