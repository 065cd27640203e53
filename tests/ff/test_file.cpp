#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SmallDisk.h"
#include "TempDir.h"
#include "ff/File.h"
#include "ff/win/Secret.h"

TEST(File, TextLinesInBothEncodings) {
  const std::vector<std::string> lines{"砂,1", "end"};
  EXPECT_EQ(ff::EncodeTextLines(lines, ff::TextEncoding::Cp932), "\x8D\xBB,1\r\nend\r\n");
  EXPECT_EQ(ff::EncodeTextLines(lines, ff::TextEncoding::Utf8Bom), "\xEF\xBB\xBF砂,1\r\nend\r\n");
  EXPECT_EQ(ff::DecodeTextLines("\x8D\xBB,1\r\nend\r\n"), lines);
  EXPECT_EQ(ff::DecodeTextLines("\xEF\xBB\xBF砂,1\r\nend"), lines);
}

TEST(File, AtomicWriteReplacesOnlyOnSuccess) {
  dvtest::TempDir dir;
  const auto target = dir / "boring.mbo";
  ASSERT_TRUE(ff::WriteFileAtomic(target, "first"));
  EXPECT_EQ(dvtest::ReadBytes(target), "first");
  ASSERT_TRUE(ff::WriteFileAtomic(target, "second"));
  EXPECT_EQ(dvtest::ReadBytes(target), "second");

  if (::geteuid() != 0) {  // root ignores folder permissions
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_FALSE(ff::WriteFileAtomic(target, "third"));
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(dvtest::ReadBytes(target), "second");
  }
  {
    ff::AtomicFile file(target);
    ASSERT_NE(file.stream(), nullptr);
    std::fputs("abandoned", file.stream());
  }  // destroyed without Commit
  EXPECT_EQ(dvtest::ReadBytes(target), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
  EXPECT_FALSE(ff::WriteFileAtomic(dir / "missing-folder/x", "y"));
}

namespace {

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

/// Sets the umask for the life of the object.
struct Umask {
  explicit Umask(mode_t mask) : previous(::umask(mask)) {}
  ~Umask() { ::umask(previous); }
  mode_t previous;
};

}  // namespace

// A new file gets what the umask leaves of 0666; a replaced file keeps its mode; the key file of the protected
// passwords stays private whatever the umask.
TEST(File, NewFilesHonourTheUmaskAndSecretsStayPrivate) {
  struct Case {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}, {0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    dvtest::TempDir dir;
    const Umask mask(c.umask);
    EXPECT_EQ(ff::CurrentUmask(), c.umask);
    ASSERT_TRUE(ff::WriteFileAtomic(dir / "new.txt", "x"));
    EXPECT_EQ(ModeOf(dir / "new.txt"), c.mode);
    dvtest::WriteBytes(dir / "kept.txt", "old");
    ::chmod((dir / "kept.txt").c_str(), 0604);
    ASSERT_TRUE(ff::WriteFileAtomic(dir / "kept.txt", "new"));
    EXPECT_EQ(ModeOf(dir / "kept.txt"), 0604u);
    ASSERT_TRUE(ff::win::ProtectSecret("pw", dir / "conf/secret.key"));
    EXPECT_EQ(ModeOf(dir / "conf/secret.key"), 0600u);
  }
}

// A save killed half-way leaves "<name>.tmpXXXXXX" (a GeoPackage "<stem>.tmpXXXXXX.gpkg" and its journal); the next
// save of any file of the folder removes them, but not the temporary file of a save that is still running nor its
// journal, nor files of other names.
TEST(File, TheNextSaveRemovesStaleTemporaryFilesOfItsFolder) {
  dvtest::TempDir dir;
  const auto target = dir / "boring.mbo";
  const std::vector<std::string> stale{"boring.mbo.tmpAb3xY9",       "boring.mbo.tmp000000",
                                       "other.mbo.tmpAb3xY9",        "site.tmpQ1w2E3.gpkg",
                                       "site.tmpQ1w2E3.gpkg-journal", "a.dxf.tmpZZZZZZ",
                                       "gone.tmpR4t5Y6.gpkg-wal"};
  const std::vector<std::string> kept{"boring.mbo.tmpAb3xY",  "boring.mbo.tmpAb3xY9z",     "boring.mbo.tmp_b3xY9",
                                      "boring.mbo.tmpRunNin", "site.tmpRunNin.gpkg",       "site.tmpRunNin.gpkg-journal",
                                      ".tmpAb3xY9",           "site.tmpQ1w2E3.gpkg-other", "notes.tmpAb3xY9.txt~"};
  for (const auto& name : stale) dvtest::WriteBytes(dir / name, "half");
  for (const auto& name : kept) dvtest::WriteBytes(dir / name, "keep");
  std::filesystem::create_directory(dir / "boring.mbo.tmpFolder");
  // Saves in progress hold their temporary files.
  std::vector<int> running;
  for (const char* name : {"boring.mbo.tmpRunNin", "site.tmpRunNin.gpkg"}) {
    running.push_back(::open((dir / name).c_str(), O_RDONLY));
    ASSERT_GE(running.back(), 0);
    ASSERT_EQ(::flock(running.back(), LOCK_EX), 0);
  }

  ASSERT_TRUE(ff::WriteFileAtomic(target, "saved"));
  for (const int fd : running) ::close(fd);
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "boring.mbo.tmpFolder"));
  EXPECT_EQ(dvtest::ReadBytes(target), "saved");
}

// A save on a disk that fills up during the write fails and leaves the previous file and nothing else; with room it
// is whole. On a small tmpfs where the test can mount one, and on a limit of the file size (the same failure of
// write) everywhere.
TEST(File, SavesOnAFullDisk) {
  const std::string previous = "previous contents";
  const std::string bytes(200 << 10, 'n');
  struct Room {
    std::size_t free;
    bool saved;
  };
  const Room rooms[] = {{0, false}, {8 << 10, false}, {100 << 10, false}, {199 << 10, false}, {1 << 20, true}};
  const auto check = [&](const std::filesystem::path& folder, const Room& room) {
    const auto target = folder / "setting";
    EXPECT_EQ(ff::WriteFileAtomic(target, bytes), room.saved);
    EXPECT_TRUE(dvtest::ReadBytes(target) == (room.saved ? bytes : previous));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().filename() != ".filler") names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"setting"});
  };
  dvtest::SmallDisk disk(4 << 20);
  if (disk.mounted()) {
    for (const Room& room : rooms) {
      SCOPED_TRACE("tmpfs, free " + std::to_string(room.free));
      dvtest::WriteBytes(disk / "setting", previous);
      ASSERT_TRUE(disk.LeaveFree(room.free));
      check(disk.path(), room);
      disk.Free();
    }
    dvtest::WriteBytes(disk / "setting", previous);
    ASSERT_TRUE(disk.ReadOnly(true));
    EXPECT_FALSE(ff::WriteFileAtomic(disk / "setting", bytes));
    EXPECT_TRUE(dvtest::ReadBytes(disk / "setting") == previous);
    ASSERT_TRUE(disk.ReadOnly(false));
  } else {
    std::printf("no tmpfs can be mounted here: the rows on a tmpfs and the read-only one are left out\n");
  }
  for (const Room& room : rooms) {
    SCOPED_TRACE("file size limit " + std::to_string(room.free));
    dvtest::TempDir dir;
    dvtest::WriteBytes(dir / "setting", previous);
    const dvtest::FileSizeLimit limit(room.free);
    check(dir.path(), room);
  }
}

// SIGTERM or SIGINT during a save: the handler removes the temporary file being written, the previous file stays
// and the process ends by the signal.
TEST(File, AnEndSignalDuringASaveRemovesItsTemporaryFile) {
  for (const int signal : {SIGTERM, SIGINT}) {
    dvtest::TempDir dir;
    dvtest::WriteBytes(dir / "project.dvd", "previous");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ff::RemoveTemporariesOnEndSignals();
      ff::AtomicFile file(dir / "project.dvd");
      if (!file.stream()) ::_exit(3);
      std::fputs("half of the new", file.stream());
      std::fflush(file.stream());
      ::raise(signal);
      ::_exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"project.dvd"});
    EXPECT_EQ(dvtest::ReadBytes(dir / "project.dvd"), "previous");
  }
}

// A cache file appears whole with what the umask leaves of 0666 and nothing beside it; a file already there (another
// download stored it first) is kept; a missing folder fails without creating anything.
TEST(File, NewCacheFilesAppearWholeOrNotAtAll) {
  dvtest::TempDir dir;
  const Umask mask(027);
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string(200000, 'p');  // as large as a detailed photo tile
  ASSERT_TRUE(ff::WriteNewCacheFile(dir / "1.png", png));
  EXPECT_EQ(dvtest::ReadBytes(dir / "1.png"), png);
  EXPECT_EQ(ModeOf(dir / "1.png"), 0640u);

  dvtest::WriteBytes(dir / "2.png", "first");
  EXPECT_TRUE(ff::WriteNewCacheFile(dir / "2.png", "second"));
  EXPECT_EQ(dvtest::ReadBytes(dir / "2.png"), "first");

  EXPECT_FALSE(ff::WriteNewCacheFile(dir / "missing-folder/3.png", "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.png", "2.png"}));
}
