#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "ff/File.h"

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
