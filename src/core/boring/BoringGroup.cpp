/*
 * Keeps an ordered list of borings, each owned through its own pointer, and fills it by single
 * adds, deep copy, XML headers or an archive. Order counts: Equals compares position by position,
 * and an index from FindByName holds only until a removal. Store and Load must handle the same
 * fields in the same order, since the archive is read back in sequence. Plane coordinates and
 * marker data are written later onto borings already in the list.
 */
#include "boring/BoringGroup.h"

#include "boring/BoringReader.h"

#include "archive/Archive.h"
#include "geo/Coodinate.h"

CBoring& CBoringGroup::Add(std::unique_ptr<CBoring> boring) { return *borings_.emplace_back(std::move(boring)); }

void CBoringGroup::Clear() {
  visible = true;
  name.clear();
  borings_.clear();
}

void CBoringGroup::Assign(const CBoringGroup& from) {
  // Without this check, assigning a group to itself would clear the very borings it is about to
  // copy.
  if (this == &from) return;
  Clear();
  visible = from.visible;
  name = from.name;
  borings_.reserve(from.borings_.size());
  for (const auto& b : from.borings_) borings_.push_back(std::make_unique<CBoring>(*b));
}

bool CBoringGroup::Equals(const CBoringGroup& other) const {
  // The size test must pass before the loop, which uses one index for both lists.
  if (visible != other.visible || name != other.name || borings_.size() != other.borings_.size()) return false;
  for (std::size_t i = 0; i < borings_.size(); ++i) {
    if (!borings_[i]->Equals(*other.borings_[i])) return false;
  }
  return true;
}

int CBoringGroup::FindByName(const std::string& boringName) const {
  for (std::size_t i = 0; i < borings_.size(); ++i) {
    if (borings_[i]->name == boringName) return static_cast<int>(i);
  }
  return -1;
}

bool CBoringGroup::AddFromXmlHeader(const std::string& path, std::int32_t sourceKind) {
  auto boring = std::make_unique<CBoring>();
  if (!ReadBoringHeader(path, *boring)) return false;
  // Set after the read, so the caller's value stands whatever the reader did with the field.
  boring->sourceKind = sourceKind;
  borings_.push_back(std::move(boring));
  return true;
}

void CBoringGroup::RemoveAt(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= borings_.size()) return;
  // Later borings move down one place: removing index 1 of 4 turns 2 and 3 into 1 and 2.
  borings_.erase(borings_.begin() + index);
}

void CBoringGroup::ComputePlaneCoordinates(std::uint32_t zone) {
  const Geo::Coodinate converter(zone);
  for (auto& b : borings_) {
    const ff::Pos<double> p = converter.BlToXy(b->latLon.LongitudeDegrees(), b->latLon.LatitudeDegrees());
    b->east = p.y;  // the survey y axis points east
    b->north = p.x;
  }
}

void CBoringGroup::ApplyMarkerInfo(const KjMarkerMap& markers) {
  for (auto& b : borings_) {
    const auto it = markers.find(b->serialNo);
    // A boring without a marker keeps the kind and flag it had.
    if (it == markers.end()) continue;
    b->markerKind = it->second.clientClass;
    b->markerFlag = it->second.approved;
  }
}

void CBoringGroup::Store(ar::Archive& archive, std::int32_t version) const {
  archive.WriteBool(visible);
  archive.WriteString(name);
  archive.WriteInt32(static_cast<std::int32_t>(borings_.size()));
  for (const auto& b : borings_) b->Store(archive, version);
}

// Overwrites visible and name but does not clear the borings, so a group to be replaced must be
// emptied first. A count of zero or below reads none.
void CBoringGroup::Load(ar::Archive& archive, std::int32_t version) {
  visible = archive.ReadBool();
  name = archive.ReadString();
  const std::int32_t count = archive.ReadInt32();
  // The count comes from the file: borings are created one by one as their bytes are read, never reserved ahead.
  for (std::int32_t i = 0; i < count; ++i) {
    auto boring = std::make_unique<CBoring>();
    boring->Load(archive, version);
    borings_.push_back(std::move(boring));
  }
}
