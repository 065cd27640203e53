#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A save killed half-way leaves "<name>.tmpXXXXXX"; the next save of that file removes it, but not the temporary
// file of a save that is still running, nor files of other names.
TEST(File, TheNextSaveRemovesStaleTemporaryFilesOfItsFile) {
  dvtest::TempDir dir;
  const auto target = dir / "boring.mbo";
  const std::vector<std::string> stale{"boring.mbo.tmpAb3xY9", "boring.mbo.tmp000000"};
  const std::vector<std::string> kept{"boring.mbo.tmpAb3xY", "boring.mbo.tmpAb3xY9z", "boring.mbo.tmp_b3xY9",
                                      "other.mbo.tmpAb3xY9", "boring.mbo.tmpRunNin"};
  for (const auto& name : stale) dvtest::WriteBytes(dir / name, "half");
  for (const auto& name : kept) dvtest::WriteBytes(dir / name, "keep");
  std::filesystem::create_directory(dir / "boring.mbo.tmpFolder");
  // A save in progress holds its temporary file.
  const int running = ::open((dir / "boring.mbo.tmpRunNin").c_str(), O_RDONLY);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);

  ASSERT_TRUE(ff::WriteFileAtomic(target, "saved"));
  ::close(running);
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "boring.mbo.tmpFolder"));
  EXPECT_EQ(dvtest::ReadBytes(target), "saved");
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
