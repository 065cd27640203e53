#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "RecordingSink.h"
#include "TempDir.h"
#include "ff/win/Secret.h"

namespace {

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // The mask drops the file type bits, so files and folders can both be compared with plain
  // permission values.
  return st.st_mode & 0777;
}

}  // namespace

TEST(Secret, RoundTripWithAPrivateKeyFile) {
  dvtest::TempDir dir;
  const auto key = dir / "conf/DorvaneBoring/secret.key";
  const auto stored = ff::win::ProtectSecret("p@ss:wörd", key);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->starts_with("dvsecret1:"));
  EXPECT_EQ(stored->find("p@ss"), std::string::npos);
  EXPECT_EQ(ModeOf(key), 0600u);
  // The folder did not exist before the call, so this is the mode ProtectSecret gave it.
  EXPECT_EQ(ModeOf(key.parent_path()), 0700u);
  EXPECT_EQ(std::filesystem::file_size(key), 32u);
  EXPECT_EQ(ff::win::UnprotectSecret(*stored, key), "p@ss:wörd");
  // A second protection reuses the key but never gives the same text (fresh nonce).
  const auto again = ff::win::ProtectSecret("p@ss:wörd", key);
  EXPECT_NE(again, stored);
  EXPECT_EQ(ff::win::UnprotectSecret(*again, key), "p@ss:wörd");
  EXPECT_EQ(ff::win::ProtectSecret("", key), "");
}

TEST(Secret, ClearValuesReadAsThemselvesAndForeignOnesAreLost) {
  dvtest::TempDir dir;
  const auto key = dir / "a.key";
  const auto other = dir / "b.key";
  // No key file exists yet at this point: text without the prefix is returned without needing one.
  EXPECT_EQ(ff::win::UnprotectSecret("plain-old", key), "plain-old");
  EXPECT_FALSE(ff::win::IsProtectedSecret("plain-old"));
  const auto stored = ff::win::ProtectSecret("secret", key);
  ASSERT_TRUE(stored);
  // Creates b.key, so the first case below fails because the key differs and not because the file
  // is absent.
  ASSERT_TRUE(ff::win::ProtectSecret("x", other));
  struct Case {
    std::string stored;
    std::filesystem::path key;
  } cases[] = {
      {*stored, other},                            // another user's key
      {*stored, dir / "missing.key"},              // key lost
      {"dvsecret1:!!notbase64", key},              // damaged text
      {"dvsecret1:AAAA", key},                     // too short for a box
      {stored->substr(0, stored->size() - 4) + "AAAA", key},  // tampered
  };
  for (const auto& c : cases) EXPECT_FALSE(ff::win::UnprotectSecret(c.stored, c.key)) << c.stored;
}

TEST(Secret, RefusesAKeyFileOfTheWrongSizeOrALink) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "short.key", "0123");
  EXPECT_FALSE(ff::win::ProtectSecret("s", dir / "short.key"));
  // 32 bytes is the size of a proper key, so only the link can be the reason for the refusal
  // below.
  dvtest::WriteBytes(dir / "real.key", std::string(32, 'k'));
  std::filesystem::create_symlink(dir / "real.key", dir / "link.key");
  EXPECT_FALSE(ff::win::ProtectSecret("s", dir / "link.key"));
}

// A key file that others can read is made private again with a message, and so is the program's own key folder; a
// folder of the user's choosing that others can write is reported and left as it is.
TEST(Secret, LooseModesAreTightenedWithAMessage) {
  dvtest::TempDir dir;
  dvtest::RecordingSink sink;
  const auto key = dir / "conf/DorvaneBoring/secret.key";
  const auto stored = ff::win::ProtectSecret("pw", key);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(sink.shown.empty());
  ::chmod(key.c_str(), 0644);
  EXPECT_EQ(ff::win::UnprotectSecret(*stored, key), "pw");
  EXPECT_EQ(ModeOf(key), 0600u);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.Last().find("本人だけが読めるように変更しました"), std::string::npos) << sink.Last();
  EXPECT_NE(sink.Last().find(key.string()), std::string::npos);
  EXPECT_EQ(ff::win::UnprotectSecret(*stored, key), "pw");
  EXPECT_EQ(sink.shown.size(), 1u);  // once tightened, nothing more to say

  // The program's own key folder (XDG_CONFIG_HOME/DorvaneBoring) is tightened too.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string before = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  ::chmod(key.parent_path().c_str(), 0755);
  EXPECT_EQ(ff::win::UnprotectSecret(*stored, key), "pw");
  EXPECT_EQ(ModeOf(key.parent_path()), 0700u);
  EXPECT_NE(sink.Last().find("本人だけが開けるように変更しました"), std::string::npos) << sink.Last();

  // Another folder that others may write: reported, not changed.
  std::filesystem::create_directories(dir / "shared");
  ::chmod((dir / "shared").c_str(), 0777);
  const auto other = dir / "shared/secret.key";
  const auto stored2 = ff::win::ProtectSecret("pw2", other);
  ASSERT_TRUE(stored2);
  EXPECT_EQ(ff::win::UnprotectSecret(*stored2, other), "pw2");
  EXPECT_EQ(ModeOf(dir / "shared"), 0777u);
  EXPECT_NE(sink.Last().find("他のユーザーも書き込めます"), std::string::npos) << sink.Last();
  if (saved) {
    setenv("XDG_CONFIG_HOME", before.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}
