/*
 * Fixes the byte layouts that Archive writes and reads, and the errors it throws, using real
 * files. StoreBytes runs a writer and returns what reached the file; LoadBytes puts given bytes
 * into a file and runs a reader on it. Most expected bytes are spelled out by hand, low byte
 * first, so a mistake made alike in writer and reader would still show.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "TempDir.h"
#include "archive/Archive.h"

namespace {

using ar::Archive;
using ar::ArchiveError;

// Stores through an archive into a real file and returns the file's bytes.
std::string StoreBytes(const std::function<void(Archive&)>& write) {
  dvtest::TempDir dir;
  const auto path = dir / "a.bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  {
    Archive a(f, Archive::Mode::Store);
    write(a);
    // Archive buffers its output, so it has to be closed while f is still open; fclose comes after
    // the inner block.
    a.Close();
  }
  std::fclose(f);
  return dvtest::ReadBytes(path);
}

// Loads from a real file holding bytes.
void LoadBytes(const std::string& bytes, const std::function<void(Archive&)>& read) {
  dvtest::TempDir dir;
  const auto path = dir / "a.bin";
  dvtest::WriteBytes(path, bytes);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Archive a(f, Archive::Mode::Load);
  // The error tests throw through this function. The file is closed first and the exception passed
  // on, so that the caller can look at its cause.
  try {
    read(a);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::fclose(f);
}

// Gives n UTF-16 units, low byte first; the zero high byte makes it right for ASCII characters
// only.
std::string Utf16Units(std::size_t n, char c) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += std::string{c, '\0'};
  return s;
}

}  // namespace

TEST(Archive, PrimitiveLayouts) {
  const std::string bytes = StoreBytes([](Archive& a) {
    a.WriteByte(0xAB);
    a.WriteBool(true);
    a.WriteInt32(-2);
    a.WriteDouble(1.0);
    a.WriteCount(3);
    a.WriteCount(0x10000);
    a.WriteIntList({7});
  });
  // The length is given because the literal contains zero bytes: 1 + 1 + 4 + 8 + 2 + 6 + 6 = 28. A
  // count of 3 takes two bytes, while 0x10000 does not fit and becomes FF FF followed by four
  // bytes. The list is a count and then four bytes for its one entry.
  EXPECT_EQ(bytes, std::string("\xAB\x01"
                               "\xFE\xFF\xFF\xFF"
                               "\x00\x00\x00\x00\x00\x00\xF0\x3F"
                               "\x03\x00"
                               "\xFF\xFF\x00\x00\x01\x00"
                               "\x01\x00\x07\x00\x00\x00",
                               28));
}

TEST(Archive, StringLayouts) {
  // After the mark FF FE FF comes the length in units: one byte up to 254, FF and two bytes from
  // 255 (300 is 2C 01), and FF FF FF with four bytes at 0xFFFE. The cases sit on both sides of the
  // first step.
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", std::string("\xFF\xFE\xFF\x00", 4)},
      {"boring.mbo", std::string("\xFF\xFE\xFF\x0A", 4) + Utf16Units(0, 0) +
                         std::string("b\0o\0r\0i\0n\0g\0.\0m\0b\0o\0", 20)},
      {std::string(254, 'a'), std::string("\xFF\xFE\xFF\xFE", 4) + Utf16Units(254, 'a')},
      {std::string(255, 'a'), std::string("\xFF\xFE\xFF\xFF\xFF\x00", 6) + Utf16Units(255, 'a')},
      {std::string(300, 'a'), std::string("\xFF\xFE\xFF\xFF\x2C\x01", 6) + Utf16Units(300, 'a')},
      {std::string(0xFFFE, 'a'), std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 10) + Utf16Units(0xFFFE, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoreBytes([&](Archive& a) { a.WriteString(c.text); }), c.expected) << c.text.size();
    LoadBytes(c.expected, [&](Archive& a) { EXPECT_EQ(a.ReadString(), c.text); });
  }
}

TEST(Archive, ReadsTheSingleByteForm) {
  // Without the mark the length counts bytes, so the one Japanese character has length 2. The
  // longer length forms work as before, with FF or FF FF FF in front.
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {std::string("\x03" "abc", 4), "abc"},
      {std::string("\x02\x8D\xBB", 3), "砂"},  // code page 932
      {std::string("\xFF\x03\x00" "xyz", 6), "xyz"},
      {std::string("\xFF\xFF\xFF\x02\x00\x00\x00" "hi", 9), "hi"},
  };
  for (const auto& c : cases) LoadBytes(c.bytes, [&](Archive& a) { EXPECT_EQ(a.ReadString(), c.text); });
}

TEST(Archive, ItemsStraddleTheBuffer) {
  const std::string bytes = StoreBytes([](Archive& a) {
    // Leaves one byte free in the buffer, so the double is split into one byte and seven. The
    // string after it needs 6 + 6000 bytes, more than a whole buffer.
    for (int i = 0; i < 4095; ++i) a.WriteByte(static_cast<std::uint8_t>(i));
    a.WriteDouble(3.25);  // crosses the 4096-byte boundary
    a.WriteString(std::string(3000, 'x'));
  });
  ASSERT_EQ(bytes.size(), 4095u + 8 + 6 + 6000);
  LoadBytes(bytes, [](Archive& a) {
    for (int i = 0; i < 4095; ++i) ASSERT_EQ(a.ReadByte(), static_cast<std::uint8_t>(i));
    EXPECT_EQ(a.ReadDouble(), 3.25);
    EXPECT_EQ(a.ReadString(), std::string(3000, 'x'));
  });
}

TEST(Archive, Errors) {
  // Returns the cause as a number, or -1 when nothing was thrown. Other exception types pass
  // through and fail the test.
  auto causeOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const ArchiveError& e) {
      return static_cast<int>(e.cause());
    }
    return -1;
  };
  const int eof = static_cast<int>(ArchiveError::Cause::EndOfFile);
  // A truncated double, a string shorter than announced, a huge announced list.
  for (const std::string& bytes : {std::string("\x01\x02\x03", 3), std::string("\xFF\xFE\xFF\x05" "a\0", 6),
                                   std::string("\xFF\xFF\xFF\xFF\xFF\x7F" "\x01\x00\x00\x00", 10),
                                   std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 18)}) {
    // The first bytes choose the reader. The list announces 0x7FFFFFFF entries but holds one, so
    // the reader must run into the end of the file and not fail on reserving that much memory.
    EXPECT_EQ(causeOf([&] {
                LoadBytes(bytes, [&](Archive& a) {
                  if (bytes.size() == 3) a.ReadDouble();
                  else if (bytes[0] == '\xFF' && bytes[1] == '\xFF') a.ReadIntList();
                  else a.ReadString();
                });
              }),
              eof);
  }
  EXPECT_EQ(causeOf([] { LoadBytes("x", [](Archive& a) { a.WriteByte(1); }); }),
            static_cast<int>(ArchiveError::Cause::ReadOnly));
  EXPECT_EQ(causeOf([] { StoreBytes([](Archive& a) { a.ReadByte(); }); }),
            static_cast<int>(ArchiveError::Cause::WriteOnly));
  // On Linux, writes to this device fail as if the disk were full; where it cannot be opened the
  // check is skipped. Close belongs inside the lambda, because the error may surface only when
  // buffered bytes are flushed.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    EXPECT_EQ(causeOf([&] {
                Archive a(full, Archive::Mode::Store);
                a.WriteString(std::string(5000, 'z'));
                a.Close();
              }),
              static_cast<int>(ArchiveError::Cause::WriteFailed));
    std::fclose(full);
  }
}
