// A named group of borings (a sub-folder of a boring data folder, "[ボーリング]" or "追加"); it owns its borings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boring/Boring.h"
#include "boring/KjMarker.h"

class CBoringGroup {
 public:
  bool visible = true;  ///< shown on the map and offered for selection
  std::string name;     ///< group name

  CBoringGroup() = default;
  CBoringGroup(const CBoringGroup& other) { CopyFrom(other); }
  CBoringGroup& operator=(const CBoringGroup& other) {
    Assign(other);
    return *this;
  }
  CBoringGroup(CBoringGroup&&) = default;
  CBoringGroup& operator=(CBoringGroup&&) = default;

  std::size_t size() const { return borings_.size(); }
  bool empty() const { return borings_.empty(); }
  CBoring& operator[](std::size_t i) { return *borings_[i]; }
  const CBoring& operator[](std::size_t i) const { return *borings_[i]; }
  /// Appends a boring the group then owns; returns it.
  CBoring& Add(std::unique_ptr<CBoring> boring);
  CBoring& Add(const CBoring& boring) { return Add(std::make_unique<CBoring>(boring)); }

  /// visible = true, name empty, every boring deleted.
  void Clear();
  /// Deep copy of visible, name and every boring.
  void Assign(const CBoringGroup& from);
  void CopyFrom(const CBoringGroup& from) { Assign(from); }
  bool Equals(const CBoringGroup& other) const;
  bool NotEquals(const CBoringGroup& other) const { return !Equals(other); }

  /// Index of the first boring named name (case-sensitive), or -1.
  int FindByName(const std::string& boringName) const;
  /// Reads the header of an XML file into a new boring and appends it with the given origin; false (nothing
  /// appended) when the header read fails.
  bool AddFromXmlHeader(const std::string& path, std::int32_t sourceKind);
  /// Deletes the boring at index; an index out of range does nothing.
  void RemoveAt(int index);
  /// Converts every boring's latitude/longitude to plane coordinates of zone (1..19): east and north, metres.
  /// Throws ff::Err for a zone outside 1..19. Borings without a position get meaningless coordinates.
  void ComputePlaneCoordinates(std::uint32_t zone);
  /// Copies kind and flag of the marker whose identifier equals each boring's serial number.
  void ApplyMarkerInfo(const KjMarkerMap& markers);

  /// visible as one byte, name, the boring count as int32, then each boring.
  void Store(ar::Archive& archive, std::int32_t version) const;
  /// Reads the same form; the borings read are appended.
  void Load(ar::Archive& archive, std::int32_t version);

 private:
  std::vector<std::unique_ptr<CBoring>> borings_;
};
