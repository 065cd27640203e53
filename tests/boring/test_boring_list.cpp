/*
 * Checks the boring list from three sides: the bytes of boring.mbo as CBoringFile writes and reads
 * them, the merging of groups in memory, and the list CBoringImport builds from a folder tree of
 * XML files. The list tests share one small list, built once in memory and once as raw bytes, so a
 * change of the layout has to be made in both. Tests that expect a message read it back from a
 * RecordingSink, and files go to a temporary folder. The import tests compare order as well as
 * content, because files may be read on several threads.
 */
#include <gtest/gtest.h>

#include "ff/Text.h"

#include <filesystem>

#include "BoringXmlText.h"
#include "RecordingSink.h"
#include "CancelAfter.h"
#include "TempDir.h"
#include "boring/BoringFile.h"
#include "boring/BoringImport.h"
#include "ff/File.h"

namespace fs = std::filesystem;

namespace {

// Puts a zero byte after each character, which is UTF-16 little-endian for ASCII input only; a
// byte above 0x7F would come out as a wrong character.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Doubles as the file stores them, low byte first: 1.0, 2.0 and 0.5. The explicit length of 8 is
// needed because a string built from the bare literal would stop at the first zero byte.
const std::string kD1("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8);
const std::string kD2("\x00\x00\x00\x00\x00\x00\x00\x40", 8);
const std::string kHalf("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8);
// What the file holds for a collar elevation that was never set; it reads back as ff::kMissing.
const std::string kMissing("\xDA\x1B\xA6\x6B\xCC\x2F\xC6\xC6", 8);

// "boring.mbo" of zone 6 with one visible group "G" holding the boring "B", written out by hand.
std::string HandWrittenListFile() {
  // A string is FF FE FF, a one-byte count of characters, then the UTF-16 text: 0x1E is 30
  // characters, so the marker takes 4 + 60 = 64 bytes. The boring follows as east, north, name,
  // latitude, longitude, collar elevation, total length and XML path. Literals are split after
  // "\x01" because a hex escape takes in every hex digit that follows, and the "B" of the name
  // would be one.
  return std::string("\xFF\xFE\xFF\x1E", 4) + Utf16("QORIN_SOFTWARE_DVBORING_BORING") +
         std::string("\x04\0\0\0", 4) +                      // version 4
         std::string("\x06\0\0\0" "\x01\0\0\0", 8) +         // zone, group count
         std::string("\x01" "\xFF\xFE\xFF\x01" "G\0" "\x01\0\0\0", 11) +  // visible, name, boring count
         kD1 + kD2 + std::string("\xFF\xFE\xFF\x01" "B\0", 6) + kHalf + kD1 + kMissing + kD2 +
         std::string("\xFF\xFE\xFF\x01" "p\0", 6);
}

// Must stay equal in content to HandWrittenListFile. The collar elevation is left unset on
// purpose, to cover the missing value.
CBoringFile SmallList() {
  CBoringFile list;
  list.zone = 6;
  CBoringGroup& g = list.AddGroup("G");
  CBoring b;
  b.east = 1.0;
  b.north = 2.0;
  b.name = "B";
  b.latLon.latitude = 0.5;
  b.latLon.longitude = 1.0;
  b.totalLength = 2.0;
  b.xmlPath = "p";
  b.sourceKind = 3;  // not stored in the list file
  b.markerKind = 9;
  g.Add(b);
  return list;
}

}  // namespace

TEST(BoringList, FileLayoutBothWays) {
  dvtest::TempDir dir;
  dvtest::RecordingSink sink;
  ASSERT_TRUE(SmallList().WriteToFolder(dir.path().string()));
  // Comparing with bytes written by hand catches a change that writer and reader make together,
  // which a plain round trip would miss.
  EXPECT_EQ(dvtest::ReadBytes(dir / "boring.mbo"), HandWrittenListFile());

  CBoringFile read;
  ASSERT_TRUE(read.ReadFromFolder(dir.path().string(), false, true));
  EXPECT_EQ(read.zone, 6);
  EXPECT_EQ(read.folder, dir.path().string());
  const CBoring* b = read.GetBoring(0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, "B");
  EXPECT_EQ(b->totalLength, 2.0);
  EXPECT_EQ(b->collarElevation, ff::kMissing);
  EXPECT_EQ(b->sourceKind, 0);  // the list file never carries origin or marker fields
  EXPECT_EQ(b->markerKind, 0);
  EXPECT_TRUE(b->markerFlag);
  // Indexes past the end, of the boring or of the group, give null.
  EXPECT_EQ(read.GetBoring(0, 1), nullptr);
  EXPECT_EQ(read.GetBoring(1, 0), nullptr);
  EXPECT_TRUE(sink.shown.empty());

  // skipIfSame keeps the list even when the file changed on disk.
  dvtest::WriteBytes(dir / "boring.mbo", "garbage");
  // False here means that nothing was read; an attempt to load a damaged file would have emptied
  // the list, as ReadFailures shows.
  EXPECT_FALSE(read.ReadFromFolder(dir.path().string(), true, true));
  EXPECT_EQ(read.GroupCount(), 1u);
}

TEST(BoringList, ReadFailures) {
  dvtest::TempDir dir;
  dvtest::RecordingSink sink;
  const std::string folder = dir.path().string();
  // Starts with one group, so that a count of 0 after the failed read shows the old content was
  // dropped.
  CBoringFile list = SmallList();

  // Missing, reported: message and loadFailed. Missing, not reported: the folder is remembered.
  EXPECT_FALSE(list.ReadFromFolder(folder, false, true));
  EXPECT_TRUE(list.loadFailed);
  EXPECT_EQ(list.GroupCount(), 0u);
  EXPECT_EQ(sink.Last(), "ボーリングデータファイルの読み込みに失敗しました。\nファイル名=" + folder +
                             "/boring.mbo\n\nボーリングフォルダの再設定を行ってください。");
  EXPECT_EQ(sink.shown.back().caption, "Brelt_3D 基本データ作成ツール");
  EXPECT_FALSE(list.ReadFromFolder(folder, false, false));
  // The unreported attempt also clears the flag that the reported one set.
  EXPECT_FALSE(list.loadFailed);
  EXPECT_EQ(list.folder, folder);

  // The cases fail at successive points: a wrong marker, then a right marker (the first 64 bytes)
  // with version 3 in place of 4, then a cut at byte 90. The first boring starts at byte 87, so
  // that cut leaves 3 bytes of its east value, after the group header has already been read.
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {std::string("\xFF\xFE\xFF\x03", 4) + Utf16("ABC") + std::string("\x04\0\0\0", 4),
       "このファイルはBrelt_3D 基本データ作成ツールに対応したファイル形式ではありません。"},
      {HandWrittenListFile().substr(0, 64) + std::string("\x03\0\0\0", 4),
       "異なるバージョンのファイルを読み込もうとしています。\n読み込んだ後は設定の確認と再計算を行ってください。"},
      {HandWrittenListFile().substr(0, 90),  // truncated body: nothing kept, reported as unreadable
       "ボーリングデータファイルの読み込みに失敗しました。\nファイル名=" + folder +
           "/boring.mbo\n\nボーリングフォルダの再設定を行ってください。"},
  };
  for (const auto& c : cases) {
    dvtest::WriteBytes(dir / "boring.mbo", c.bytes);
    CBoringFile l = SmallList();
    EXPECT_FALSE(l.ReadFromFolder(folder, false, true));
    EXPECT_EQ(l.GroupCount(), 0u);
    EXPECT_EQ(sink.Last(), c.message);
  }
}

TEST(BoringList, FailedWriteKeepsThePreviousFile) {
  dvtest::TempDir dir;
  dvtest::RecordingSink sink;
  ASSERT_TRUE(SmallList().WriteToFolder(dir.path().string()));
  const std::string before = dvtest::ReadBytes(dir / "boring.mbo");
  EXPECT_FALSE(SmallList().WriteToFolder((dir / "no-such-folder").string()));
  EXPECT_EQ(sink.Last(), "ファイルの書込みに失敗しました。");
  EXPECT_EQ(sink.shown.back().icon, ff::win::MessageKind::Exclamation);
  // Root is not held back by folder permissions, so the write would succeed there. For other users
  // the folder can no longer take new entries, though an existing file in it could still be
  // overwritten in place; the expected failure therefore depends on the write creating a new file
  // first.
  if (::geteuid() != 0) {
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    CBoringFile bigger = SmallList();
    bigger.AddGroup("H");
    EXPECT_FALSE(bigger.WriteToFolder(dir.path().string()));
    // Write permission comes back because the folder's entries cannot be deleted without it.
    fs::permissions(dir.path(), fs::perms::owner_all);
  }
  EXPECT_EQ(dvtest::ReadBytes(dir / "boring.mbo"), before);
  EXPECT_FALSE(CBoringFile().WriteToFolder(""));  // no folder at all: nothing written
}

TEST(BoringList, GroupMerges) {
  CBoringFile list;
  list.EnsureProjectGroup();
  ASSERT_EQ(list.GroupCount(), 1u);
  EXPECT_EQ(list.GetGroup(0)->name, "[ボーリング]");
  list.EnsureProjectGroup();
  EXPECT_EQ(list.GroupCount(), 1u);

  CBoringGroup added;
  added.name = "追加";
  added.Add(CBoring());
  list.ReplaceOrAddGroup(added, true);
  ASSERT_EQ(list.FindGroup("追加"), 1);
  added.Add(CBoring());
  added.visible = false;
  // A group of the same name is replaced as a whole: the size becomes 2, not 3, and the visibility
  // comes from the new group.
  list.ReplaceOrAddGroup(added, true);
  EXPECT_EQ(list.GetGroup(1)->size(), 2u);
  EXPECT_FALSE(list.GetGroup(1)->visible);
  CBoringGroup emptyAdded;
  emptyAdded.name = "追加";
  list.ReplaceOrAddGroup(emptyAdded, false);  // kept, emptied
  EXPECT_EQ(list.GetGroup(1)->size(), 0u);
  list.ReplaceOrAddGroup(emptyAdded, true);  // removed
  EXPECT_EQ(list.FindGroup("追加"), -1);
  // The added group was just removed, so this call creates it behind the project group, and the
  // next call has to return the same object.
  CBoringGroup* created = &list.GetOrCreateAddedGroup();
  EXPECT_EQ(created, list.GetGroup(1));
  EXPECT_EQ(&list.GetOrCreateAddedGroup(), created);
  EXPECT_EQ(list.ProjectGroup(), list.GetGroup(0));

  CBoringFile copy(list);
  EXPECT_TRUE(copy.Equals(list));
  // Renaming in the copy must leave the source alone; with shared groups the two lists would still
  // be equal. The new name also means the copy has no project group any more.
  copy.GetGroup(0)->name = "x";
  EXPECT_TRUE(copy.NotEquals(list));
  EXPECT_EQ(copy.ProjectGroup(), nullptr);
}

TEST(BoringImport, TreeWithEmptyFoldersBadFilesAndImplausibleElevations) {
  dvtest::TempDir dir;
  const auto root = dir.path();
  dvtest::WriteBytes(root / "b-site/B2.xml", dvtest::BoringXmlText("B2", 136.2, 36.1, "12.5"));
  dvtest::WriteBytes(root / "b-site/B1.XML", dvtest::BoringXmlText("B1", 136.1, 36.0, "10"));
  dvtest::WriteBytes(root / "b-site/broken.xml", "<not xml");
  dvtest::WriteBytes(root / "b-site/notes.txt", "not a boring");
  dvtest::WriteBytes(root / "a-high/ok.xml", dvtest::BoringXmlText("H0", 136.0, 36.0, "2000.0"));
  dvtest::WriteBytes(root / "a-high/high.xml", dvtest::BoringXmlText("H1", 136.0, 36.0, "2000.001"));
  dvtest::WriteBytes(root / "a-high/none.xml", dvtest::BoringXmlText("H2", 136.0, 36.0, ""));
  fs::create_directories(root / "c-empty");
  dvtest::WriteBytes(root / ".hidden/x.xml", dvtest::BoringXmlText("X", 136.0, 36.0, "1"));
  dvtest::WriteBytes(root / "top.xml", dvtest::BoringXmlText("T", 136.0, 36.0, "1"));

  // Counts by extension without regard to case and without parsing: B1.XML, B2.xml and broken.xml,
  // but not notes.txt.
  EXPECT_EQ(CBoringImport::CountXmlFiles((root / "b-site").string()), 3);
  CBoringImport import;
  CBoringFile list;
  int failCount = -1;
  ASSERT_TRUE(import.ImportTree(root.string(), list, failCount));
  // Only broken.xml is a failure. The boring dropped for its elevation has a line in errors but is
  // not counted here.
  EXPECT_EQ(failCount, 1);
  // Groups come from the direct subfolders in name order; the hidden folder and top.xml beside
  // them give none, while an empty folder gives an empty group.
  ASSERT_EQ(list.GroupCount(), 3u);
  EXPECT_EQ(list.GetGroup(0)->name, "a-high");
  EXPECT_EQ(list.GetGroup(1)->name, "b-site");
  EXPECT_EQ(list.GetGroup(2)->name, "c-empty");
  EXPECT_EQ(list.GetGroup(2)->size(), 0u);
  ASSERT_EQ(list.GetGroup(0)->size(), 2u);  // 2000.0 and a missing elevation pass
  EXPECT_EQ((*list.GetGroup(0))[0].name, "H2");  // none.xml, ok.xml by file name
  EXPECT_EQ((*list.GetGroup(0))[1].name, "H0");
  ASSERT_EQ(list.GetGroup(1)->size(), 2u);
  EXPECT_EQ((*list.GetGroup(1))[0].name, "B1");
  EXPECT_EQ((*list.GetGroup(1))[0].sourceKind, 3);

  // The dropped boring, then the file that could not be read.
  const std::string line = "孔口標高=2000.001 > 2000.0：" + (root / "a-high/high.xml").string();
  const std::string unreadable = "ボーリングデータとして読み込めません：" + (root / "b-site/broken.xml").string();
  ASSERT_EQ(import.errors, (std::vector<std::string>{line, unreadable}));
  EXPECT_EQ(import.unreadable, std::vector<std::string>{(root / "b-site/broken.xml").string()});
  // error.txt: code page 932, CR LF.
  EXPECT_EQ(dvtest::ReadBytes(CBoringImport::ErrorFilePath(root.string())),
            "\x8D\x45\x8C\xFB\x95\x57\x8D\x82=2000.001 > 2000.0\x81\x46" + (root / "a-high/high.xml").string() +
                "\r\n"
                "\x83\x7B\x81\x5B\x83\x8A\x83\x93\x83\x4F\x83\x66\x81\x5B\x83\x5E\x82\xC6\x82\xB5\x82\xC4"
                "\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81\x46" +
                (root / "b-site/broken.xml").string() + "\r\n");
}

TEST(BoringImport, ProgressAndCancel) {
  dvtest::TempDir dir;
  for (int i = 0; i < 4; ++i) {
    dvtest::WriteBytes(dir / ("g/" + std::to_string(i) + ".xml"), dvtest::BoringXmlText("B", 136, 36, "1"));
  }
  dvtest::CancelAfter progress(2);
  CBoringImport import;
  import.progress = &progress;
  CBoringFile list;
  int failCount = 0;
  import.ImportTree(dir.path().string(), list, failCount);
  EXPECT_EQ(progress.range, 4);
  // Cancelling keeps the borings read so far, while the range stays the full count of 4.
  EXPECT_EQ(list.GetGroup(0)->size(), 2u);
  EXPECT_EQ(progress.lines2.front(), "0.xml （ 1個目 / 4個中 ）");
}

TEST(BoringImport, ManyFilesOnManyThreadsKeepFileOrder) {
  // Chunks of files read by several threads (and by more threads than chunks): the borings in file name order,
  // the unreadable files in order, whatever thread read them; a cancel midway keeps the borings before it.
  dvtest::TempDir dir;
  constexpr int kFiles = 700;
  std::vector<std::string> names, broken;
  for (int i = 0; i < kFiles; ++i) {
    // Zero-padded numbers make the order by file name the same as the order by number.
    const std::string file = ff::Format("g/%04d.xml", i);
    // Broken are 5, 102, 199, 296, 393, 490, 587 and 684: 8 of 700 files, which leaves 692
    // borings.
    if (i % 97 == 5) {
      dvtest::WriteBytes(dir / file, "<cut");
      broken.push_back((dir / file).string());
    } else {
      dvtest::WriteBytes(dir / file, dvtest::BoringXmlText("B" + std::to_string(i), 136, 36, "1"));
      names.push_back("B" + std::to_string(i));
    }
  }
  // One thread gives the plain sequential result that the other two runs have to match.
  for (const int threads : {1, 3, 64}) {
    CBoringImport import;
    import.readThreads = threads;
    CBoringFile list;
    int failCount = 0;
    ASSERT_TRUE(import.ImportTree(dir.path().string(), list, failCount));
    ASSERT_EQ(list.GroupCount(), 1u);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < list.GetGroup(0)->size(); ++i) got.push_back((*list.GetGroup(0))[i].name);
    EXPECT_EQ(got, names) << threads << " threads";
    EXPECT_EQ(failCount, static_cast<int>(broken.size()));
    EXPECT_EQ(import.unreadable, broken) << threads << " threads";
  }
  dvtest::CancelAfter progress(300);
  CBoringImport import;
  import.readThreads = 8;
  import.progress = &progress;
  CBoringFile list;
  int failCount = 0;
  import.ImportTree(dir.path().string(), list, failCount);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < list.GetGroup(0)->size(); ++i) got.push_back((*list.GetGroup(0))[i].name);
  // The first 300 files: four of them (5, 102, 199, 296) could not be read.
  EXPECT_EQ(got, std::vector<std::string>(names.begin(), names.begin() + 296));
}
