/*
 * Keeps a list of boring groups in memory and reads it from, or writes it to, one binary file in a
 * folder. The file holds an identifier, a version, the zone and the groups in order; ReadFile
 * sorts out what can go wrong, and ReadFromFolder turns that into messages and state. A load
 * clears the object first, so folder is set afterwards. Group names are not forced to be unique,
 * and a search returns the first match.
 */
#include "boring/BoringFile.h"

#include <cstdio>

#include "archive/Archive.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"

namespace fs = std::filesystem;

// The group lives on the heap, so the pointer survives other groups being added or removed, but
// not Clear, Assign, a load or its own removal.
CBoringGroup* CBoringFile::GetGroup(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= groups_.size()) return nullptr;
  return groups_[static_cast<std::size_t>(index)].get();
}

const CBoringGroup* CBoringFile::GetGroup(int index) const {
  return const_cast<CBoringFile*>(this)->GetGroup(index);
}

CBoring* CBoringFile::GetBoring(int group, int index) {
  CBoringGroup* g = GetGroup(group);
  if (!g || index < 0 || static_cast<std::size_t>(index) >= g->size()) return nullptr;
  return &(*g)[static_cast<std::size_t>(index)];
}

const CBoring* CBoringFile::GetBoring(int group, int index) const {
  return const_cast<CBoringFile*>(this)->GetBoring(group, index);
}

// Takes ownership. The pointer must not be null, as FindGroup and Equals dereference each entry.
CBoringGroup& CBoringFile::AddGroup(std::unique_ptr<CBoringGroup> group) {
  return *groups_.emplace_back(std::move(group));
}

CBoringGroup& CBoringFile::AddGroup(const std::string& name) {
  auto g = std::make_unique<CBoringGroup>();
  g->name = name;
  return AddGroup(std::move(g));
}

void CBoringFile::RemoveGroup(int index) {
  // ReplaceOrAddGroup relies on an index of -1 being ignored here when there is no group to
  // remove.
  if (index < 0 || static_cast<std::size_t>(index) >= groups_.size()) return;
  groups_.erase(groups_.begin() + index);
}

void CBoringFile::Clear() {
  zone = -1;
  folder.clear();
  loadFailed = false;
  groups_.clear();
}

void CBoringFile::Assign(const CBoringFile& from) {
  // Without this check groups_.clear() would empty the source as well.
  if (this == &from) return;
  zone = from.zone;
  folder = from.folder;
  loadFailed = from.loadFailed;
  groups_.clear();
  groups_.reserve(from.groups_.size());
  for (const auto& g : from.groups_) groups_.push_back(std::make_unique<CBoringGroup>(*g));
}

bool CBoringFile::Equals(const CBoringFile& other) const {
  // loadFailed takes no part, so two lists can be equal though one comes from a failed read.
  if (zone != other.zone || folder != other.folder || groups_.size() != other.groups_.size()) return false;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (!groups_[i]->Equals(*other.groups_[i])) return false;
  }
  return true;
}

fs::path CBoringFile::ListFilePath(const std::string& dir) { return fs::path(dir) / kListFileName; }

bool CBoringFile::ListFileExists(const std::string& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_regular_file(ListFilePath(dir), ec);
}

CBoringFile::ReadResult CBoringFile::ReadFile(const fs::path& path) {
  Clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return ReadResult::CannotOpen;
  ReadResult result = ReadResult::Ok;
  try {
    ar::Archive archive(f, ar::Archive::Mode::Load);
    if (archive.ReadString() != kIdentifier) {
      result = ReadResult::Foreign;
    } else {
      const std::int32_t version = archive.ReadInt32();
      if (version <= 3) {
        result = ReadResult::OldVersion;
      } else {
        Load(archive, version);
      }
    }
  } catch (const ar::ArchiveError&) {
    // Drops the groups read before the error, so the caller gets either the whole list or an empty
    // one.
    Clear();
    result = ReadResult::Damaged;
  }
  std::fclose(f);
  return result;
}

bool CBoringFile::ReadFromFolder(const std::string& dir, bool skipIfSame, bool reportMissing) {
  // False here means that nothing was read, not that something failed; the list in memory stays as
  // it is.
  if (skipIfSame && dir == folder) return false;
  Clear();
  if (dir.empty()) return false;

  const fs::path path = ListFilePath(dir);
  switch (ReadFile(path)) {
    case ReadResult::Ok:
      folder = dir;
      return true;
    case ReadResult::Foreign:
      ff::win::ShowMessage(ff::Format("このファイルは%sに対応したファイル形式ではありません。", ff::win::kAppTitle));
      return false;
    case ReadResult::OldVersion:
      ff::win::ShowMessage("異なるバージョンのファイルを読み込もうとしています。\n"
                           "読み込んだ後は設定の確認と再計算を行ってください。",
                           ff::win::MessageKind::Information);
      return false;
    case ReadResult::CannotOpen:
    case ReadResult::Damaged:
      // A damaged or truncated list is treated like a missing one: nothing of it is kept, and the user is asked to
      // set the folder again.
      if (reportMissing) {
        ff::win::ShowMessage(ff::Format("ボーリングデータファイルの読み込みに失敗しました。\nファイル名=%s\n\n"
                                        "ボーリングフォルダの再設定を行ってください。",
                                        path.string().c_str()));
        // Set after Clear, which resets it. folder stays empty, so a later call with skipIfSame
        // tries this directory again.
        loadFailed = true;
      } else {
        // Ties the empty list to this directory, so WriteToFolder with an empty argument writes
        // there.
        folder = dir;
      }
      return false;
  }
  return false;
}

bool CBoringFile::WriteToFolder(const std::string& folderOrEmpty) const {
  const std::string dir = folderOrEmpty.empty() ? folder : folderOrEmpty;
  if (dir.empty()) return false;
  bool ok = false;
  {
    ff::AtomicFile file(ListFilePath(dir));
    if (file.stream()) {
      try {
        ar::Archive archive(file.stream(), ar::Archive::Mode::Store);
        archive.WriteString(kIdentifier);
        archive.WriteInt32(kFileVersion);
        Store(archive, kFileVersion);
        // Must come before Commit, as the last bytes are still buffered until then. It also
        // empties the buffer, so the archive's destructor, which runs after Commit, writes
        // nothing.
        archive.Close();
        ok = file.Commit();
      } catch (const ar::ArchiveError&) {
        ok = false;
      }
    }
  }
  if (!ok) ff::win::ShowMessage("ファイルの書込みに失敗しました。", ff::win::MessageKind::Exclamation);
  return ok;
}

int CBoringFile::FindGroup(const std::string& name) const {
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

CBoringGroup& CBoringFile::GetOrCreateAddedGroup() {
  const int i = FindGroup(kAddedGroupName);
  if (i >= 0) return *groups_[static_cast<std::size_t>(i)];
  return AddGroup(kAddedGroupName);
}

void CBoringFile::EnsureProjectGroup() {
  // Only the first place counts: a group of this name further down does not stop the insert, which
  // shifts the index of each existing group up by one.
  if (!groups_.empty() && groups_.front()->name == kProjectGroupName) return;
  auto g = std::make_unique<CBoringGroup>();
  g->name = kProjectGroupName;
  groups_.insert(groups_.begin(), std::move(g));
}

CBoringGroup* CBoringFile::ProjectGroup() {
  if (!groups_.empty() && groups_.front()->name == kProjectGroupName) return groups_.front().get();
  return nullptr;
}

void CBoringFile::ReplaceOrAddGroup(const CBoringGroup& group, bool removeWhenEmpty) {
  const int i = FindGroup(group.name);
  if (removeWhenEmpty && group.empty()) {
    RemoveGroup(i);
    return;
  }
  if (i >= 0) {
    // Updates the existing object, so its index and pointers to it stay good.
    groups_[static_cast<std::size_t>(i)]->Assign(group);
  } else {
    groups_.push_back(std::make_unique<CBoringGroup>(group));
  }
}

void CBoringFile::ComputePlaneCoordinates(std::int32_t newZone) {
  for (auto& g : groups_) g->ComputePlaneCoordinates(static_cast<std::uint32_t>(newZone));
  zone = newZone;
}

void CBoringFile::Store(ar::Archive& archive, std::int32_t version) const {
  // folder is not written; ReadFromFolder sets it from the directory the file was found in.
  archive.WriteInt32(zone);
  archive.WriteInt32(static_cast<std::int32_t>(groups_.size()));
  for (const auto& g : groups_) g->Store(archive, version);
}

void CBoringFile::Load(ar::Archive& archive, std::int32_t version) {
  Clear();
  zone = archive.ReadInt32();
  const std::int32_t count = archive.ReadInt32();
  // Groups are added one at a time and nothing is reserved from the count; zero or a negative
  // count gives an empty list.
  for (std::int32_t i = 0; i < count; ++i) {
    auto g = std::make_unique<CBoringGroup>();
    g->Load(archive, version);
    groups_.push_back(std::move(g));
  }
}
