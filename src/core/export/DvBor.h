// The borings of a transfer as the target program reads them: "boring.gbor" (the borings of the cross sections)
// and "boringHide.gbor" (the other borings of the area). The layout looks like JSON but is not: the target reads
// exactly this text, so every tab, space, comma and line end below is part of the format. UTF-8 with a byte order
// mark, CR LF.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "boring/Boring.h"
#include "ff/Missing.h"

class CSoilSetting;

struct CDvBorValueN {
  double depthFrom = ff::kMissing;  ///< depth of the test, m below the collar
  double valueN = ff::kMissing;
  bool operator==(const CDvBorValueN&) const = default;
};

struct CDvBorSoil {
  double depthFrom = ff::kMissing;  ///< upper depth of the interval
  double depthTo = ff::kMissing;    ///< lower depth
  std::string dosituName;           ///< soil name as written in the log
  std::string tisoName;             ///< stratum label (soil type and N class)
  bool operator==(const CDvBorSoil&) const = default;
};

struct CDvBor {
  std::string boringName;
  double posEast = ff::kMissing;   ///< survey Y, m
  double posNorth = ff::kMissing;  ///< survey X, m
  double posZ = ff::kMissing;      ///< collar elevation
  std::vector<CDvBorValueN> valuesN;
  std::vector<CDvBorSoil> soils;
  bool operator==(const CDvBor&) const = default;

  /// The target's form of a boring read in full: position rounded to 0.001, tests, and layers with their labels.
  static CDvBor From(const CBoring& boring, const CSoilSetting& soils);
  /// The record's layers the target gets, in order: those with a bottom depth; the engineering geology layers of
  /// format 4.0 only from a file of that version.
  static std::vector<const tagSOIL*> LayersTaken(const CBoring& boring);
};

class CDvBorFile {
 public:
  std::vector<CDvBor> borings;

  bool Equals(const CDvBorFile& o) const { return borings == o.borings; }
  /// The file's text.
  std::string Render() const;
  /// Writes the file; false (nothing written) when it cannot be created.
  bool WriteGbor(const std::filesystem::path& path) const;
};
