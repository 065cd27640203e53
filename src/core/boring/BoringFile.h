// CBoringFile: a boring list (groups of borings) with its file "boring.mbo" in a boring data folder.
//
// "boring.mbo": the identifier string "QORIN_SOFTWARE_DVBORING_BORING", the int32 format version 4, then the body:
// int32 zone, int32 group count, the groups. The same body is embedded in project files with their own version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boring/BoringGroup.h"

/// Name of the group that holds the borings of the open project; always first in the main list.
inline constexpr const char* kProjectGroupName = "[ボーリング]";
/// Name of the group of borings the user added; shared by all projects.
inline constexpr const char* kAddedGroupName = "追加";

class CBoringFile {
 public:
  static constexpr const char* kIdentifier = "QORIN_SOFTWARE_DVBORING_BORING";
  static constexpr const char* kListFileName = "boring.mbo";
  static constexpr std::int32_t kFileVersion = 4;

  std::int32_t zone = -1;   ///< zone for which east/north of all borings were last computed
  std::string folder;       ///< folder the list was read from, or is to be written to
  bool loadFailed = false;  ///< the last read could not open (or could not read) the list file

  CBoringFile() = default;
  virtual ~CBoringFile() = default;
  CBoringFile(const CBoringFile& other) { Assign(other); }
  CBoringFile& operator=(const CBoringFile& other) {
    Assign(other);
    return *this;
  }

  std::size_t GroupCount() const { return groups_.size(); }
  /// The group at index, or nullptr when out of range.
  CBoringGroup* GetGroup(int index);
  const CBoringGroup* GetGroup(int index) const;
  /// The boring at (group, index), or nullptr when either is out of range.
  CBoring* GetBoring(int group, int index);
  const CBoring* GetBoring(int group, int index) const;
  /// Appends a group the list then owns; returns it.
  CBoringGroup& AddGroup(std::unique_ptr<CBoringGroup> group);
  CBoringGroup& AddGroup(const std::string& name);
  void RemoveGroup(int index);

  /// zone -1, folder empty, loadFailed false, every group deleted.
  void Clear();
  /// Deep copy of zone, folder and groups.
  void Assign(const CBoringFile& from);
  bool Equals(const CBoringFile& other) const;
  bool NotEquals(const CBoringFile& other) const { return !Equals(other); }

  /// folder + "boring.mbo".
  static std::filesystem::path ListFilePath(const std::string& folder);
  static bool ListFileExists(const std::string& folder);

  /// The outcome of reading a list file.
  enum class ReadResult { Ok, CannotOpen, Foreign, OldVersion, Damaged };
  /// Reads a list file into this list without any message; the list is cleared first and stays empty unless Ok.
  ReadResult ReadFile(const std::filesystem::path& path);

  /// Reads "boring.mbo" of folder (see the .cpp for the steps and messages). With skipIfSame and the same folder
  /// nothing happens. Returns true when a list was read.
  bool ReadFromFolder(const std::string& folder, bool skipIfSame, bool reportMissing);
  /// Writes "boring.mbo" into folder (empty: the list's own folder; both empty: nothing). The previous file is
  /// replaced only when the whole write succeeded. Shows "ファイルの書込みに失敗しました。" and returns false on
  /// failure.
  bool WriteToFolder(const std::string& folderOrEmpty) const;

  /// Index of the first group named name (case-sensitive), or -1.
  int FindGroup(const std::string& name) const;
  /// The group "追加", appended empty when absent.
  CBoringGroup& GetOrCreateAddedGroup();
  /// Inserts an empty "[ボーリング]" group at index 0 unless the first group already has that name.
  void EnsureProjectGroup();
  /// The first group when it is "[ボーリング]", else nullptr.
  CBoringGroup* ProjectGroup();
  /// Replaces the group of the same name by a deep copy of group, or appends one. With removeWhenEmpty and an empty
  /// group, deletes the group of that name instead.
  void ReplaceOrAddGroup(const CBoringGroup& group, bool removeWhenEmpty);
  /// Plane coordinates of every boring for zone; sets zone. Throws ff::Err for a zone outside 1..19.
  void ComputePlaneCoordinates(std::int32_t newZone);

  /// The body: zone, group count, groups.
  void Store(ar::Archive& archive, std::int32_t version) const;
  /// Clears, then reads the body.
  void Load(ar::Archive& archive, std::int32_t version);

 private:
  std::vector<std::unique_ptr<CBoringGroup>> groups_;
};

/// The list of borings the user adds by hand; it lives in the folder "AddBoring" of the program folder.
class CBoringFileKj : public CBoringFile {};
