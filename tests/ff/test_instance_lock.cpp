/*
 * Checks that the instance lock belongs to a program folder however its path is spelled, and that
 * a link standing where the lock file should be is refused. The first test redirects
 * XDG_RUNTIME_DIR before it asks DefaultPath for paths, because the lock files are expected
 * directly inside that folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "TempDir.h"
#include "ff/win/InstanceLock.h"

namespace fs = std::filesystem;

namespace {

// Points $XDG_RUNTIME_DIR at a folder for the life of the object.
class RuntimeDir {
 public:
  explicit RuntimeDir(const fs::path& dir) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDir() {
    // An empty old_ covers a variable that was absent as well as one that was set but empty; both
    // end up unset.
    if (old_.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

}  // namespace

TEST(InstanceLock, OneLockPerProgramFolder) {
  dvtest::TempDir runtime, homes;
  // Declared after runtime, so it is destroyed first and the variable stops naming the folder
  // before runtime goes.
  RuntimeDir env(runtime.path());
  fs::create_directories(homes / "a");
  fs::create_directories(homes / "b");
  fs::create_symlink(homes / "a", homes / "link-to-a");
  using ff::win::InstanceLock;
  const fs::path a = InstanceLock::DefaultPath(homes / "a");
  const fs::path b = InstanceLock::DefaultPath(homes / "b");
  EXPECT_EQ(a.parent_path(), runtime.path());
  EXPECT_NE(a, b);
  // Other spellings of the same folder, a link to it included, share its lock.
  EXPECT_EQ(InstanceLock::DefaultPath(homes / "a/"), a);
  EXPECT_EQ(InstanceLock::DefaultPath(homes / "b/../a"), a);
  EXPECT_EQ(InstanceLock::DefaultPath(homes / "link-to-a"), a);

  InstanceLock first, second, again;
  ASSERT_TRUE(first.Acquire(a));
  EXPECT_TRUE(second.Acquire(b));
  // The refusal holds between two objects of one process, so a single test can check it without
  // starting a second program.
  EXPECT_FALSE(again.Acquire(a));
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  first.Release();
  EXPECT_TRUE(again.Acquire(a));
}

TEST(InstanceLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "target", "keep");
  fs::create_symlink(dir / "target", dir / "lock");
  ff::win::InstanceLock lock;
  EXPECT_FALSE(lock.Acquire(dir / "lock"));
  EXPECT_FALSE(lock.held());
}
