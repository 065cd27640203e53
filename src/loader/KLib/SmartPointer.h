// KLib: intrusively reference-counted objects and their holding handles.
//
// Every shared object derives from SmartPointerBase, which carries the count of its holders and a liveness word.
// A SmartPointer is one holder. The last holder to let go destroys the object. Counts change under one
// process-wide lock, so that handles may be copied on any thread even though the library itself is
// single-threaded.
//
// Two invariants are checked because breaking them corrupts memory silently otherwise; either ends the process
// after a message: an object destroyed while holders remain, and an object overwritten in place while it is held.
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>
#include <utility>

namespace KLib {

/// A lock for very short critical sections: it spins up to its spin count, then yields the processor between
/// tries. Uncontended, it costs one atomic exchange and one store.
class CriticalSection {
 public:
  explicit CriticalSection(int spinCount) : spinCount_(spinCount) {}
  void lock() {
    if (!locked_.exchange(true, std::memory_order_acquire)) return;
    Wait();
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  void Wait();

  int spinCount_;
  std::atomic<bool> locked_{false};
};

/// The lock of all holder counts, created on first use with a spin count of 4000.
CriticalSection& HolderLock();

class SmartPointerBase {
 public:
  SmartPointerBase() = default;
  /// A copy is a new object: no holders.
  SmartPointerBase(const SmartPointerBase&) noexcept {}
  /// Overwriting a held object in place is fatal.
  SmartPointerBase& operator=(const SmartPointerBase&);
  /// Destroying an object that still has holders is fatal.
  virtual ~SmartPointerBase();

  /// Number of holders now (for tests and diagnostics).
  std::int32_t HolderCount() const;

 protected:
  /// Ends the process when the object is held: it must not be replaced in place.
  void GuardReplace() const;

 private:
  template <class T>
  friend class SmartPointer;
  enum Liveness : std::int32_t { kAlive = 0, kDying = 1 };

  // Adds a holder unless the object is being destroyed; false then.
  bool AddHolder() const;
  // Drops a holder; true when it was the last one and the caller must destroy the object.
  bool DropHolder() const;

  mutable std::int32_t holders_ = 0;
  mutable std::int32_t liveness_ = kAlive;
};

/// One holder of a SmartPointerBase-derived object. Empty when made from nullptr or from an object that is being
/// destroyed.
template <class T>
class SmartPointer {
 public:
  SmartPointer() noexcept = default;
  explicit SmartPointer(T* object) { Attach(object); }
  SmartPointer(const SmartPointer& other) { Attach(other.p_); }
  SmartPointer(SmartPointer&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  SmartPointer(const SmartPointer<U>& other) {  // NOLINT: implicit upcast, like a raw pointer
    Attach(other.get());
  }
  ~SmartPointer() { Reset(); }

  SmartPointer& operator=(const SmartPointer& other) {
    if (this != &other) {
      SmartPointer copy(other);
      Swap(copy);
    }
    return *this;
  }
  SmartPointer& operator=(SmartPointer&& other) noexcept {
    if (this != &other) {
      SmartPointer taken(std::move(other));
      Swap(taken);
    }
    return *this;
  }

  void Reset() {
    T* p = std::exchange(p_, nullptr);
    if (p && static_cast<const SmartPointerBase*>(p)->DropHolder()) delete p;
  }
  void Swap(SmartPointer& other) noexcept { std::swap(p_, other.p_); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  void Attach(T* object) {
    if (object && static_cast<const SmartPointerBase*>(object)->AddHolder()) p_ = object;
  }

  T* p_ = nullptr;
};

/// Makes a new object and its first holder.
template <class T, class... Args>
SmartPointer<T> MakeShared(Args&&... args) {
  return SmartPointer<T>(new T(std::forward<Args>(args)...));
}

}  // namespace KLib
