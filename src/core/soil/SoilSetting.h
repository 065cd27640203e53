// The soil tables of the installation: soil names as written in boring logs mapped to soil types, and per soil
// type an ordered list of N-value colour classes. A layer's colour and its stratum label for the target program are
// found through its soil name, its type and the class its N value falls into.
//
// Files (code page 932, CR LF, fields separated by "," without quoting), in the folder "Systems":
//   SoilName.csv   "SOIL_NAME,1", the row count, then "soil name,type name" per row
//   SoilType.csv   "SOIL_TYPE,1", the type count, then per type: its name, its class count, "threshold,colour" per
//                  class (threshold empty when unset; colour the decimal value of 0x00BBGGRR)
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boring/Boring.h"
#include "ff/Missing.h"

/// One row of the soil name table.
struct CSoilName {
  std::string soilName;  ///< as written in boring logs
  std::string typeName;  ///< name of a soil type
  bool operator==(const CSoilName&) const = default;
  bool IsComplete() const { return !soilName.empty() && !typeName.empty(); }
};

/// One N-value colour class: a lower threshold and a colour.
struct CSoilNColor {
  std::int32_t nValue = ff::kMissingInt;  ///< lower N-value threshold; unset by default
  std::uint32_t color = 0xFFFFFF;         ///< 0x00BBGGRR; white by default
  bool operator==(const CSoilNColor&) const = default;
  /// Red, green, blue of the colour and true; white and false when the threshold is unset.
  bool RgbOf(int& red, int& green, int& blue) const;
};

/// One soil type with its colour classes, in the order the user entered them.
struct CSoilType {
  std::string name;
  std::vector<CSoilNColor> colorClasses;
  bool operator==(const CSoilType&) const = default;
  bool IsComplete() const;
  /// The stratum label of an N value: the name followed by the threshold of the class that holds n (see the .cpp).
  std::string LabelOf(double n) const;
  /// The class whose threshold n strictly exceeds (scanning from the last class); an n of exactly 0 counts as 0.01.
  /// -1 when no class qualifies (also for the missing marker).
  int ClassIndexOf(double n) const;
  /// The colour of a class; white for an index outside the classes.
  std::uint32_t ColorOf(int classIndex) const;
};

/// The soil type of the shipped type table that a soil name not in the name table is drawn in: the symbol's type
/// (SymbolSoilType of SoilClass.h), else the name's words (KeywordSoilType). "" when nothing matches.
std::string FallbackSoilType(const std::string& soilName, const std::string& symbol);

class CSoilNameAry {
 public:
  CSoilNameAry() = default;
  CSoilNameAry(const CSoilNameAry& o) : rows(o.rows), filePath(o.filePath) {}
  CSoilNameAry& operator=(const CSoilNameAry& o) {
    rows = o.rows;
    filePath = o.filePath;
    return *this;
  }

  std::vector<CSoilName> rows;
  std::string filePath;  ///< path of the last successful system-file read

  bool Equals(const CSoilNameAry& o) const { return rows == o.rows; }
  /// Deep copy of the rows (filePath is not taken over).
  void Assign(const CSoilNameAry& from) { rows = from.rows; }

  bool ReadSystemFile(const std::filesystem::path& path);
  /// An empty path means filePath. The previous file is replaced only when the whole write succeeded.
  bool WriteSystemFile(const std::filesystem::path& path = {}) const;
  /// "soil name,type name" lines, no header.
  bool ExportPairs(const std::filesystem::path& path) const;
  /// Reads what ExportPairs writes; stops with false at the first line without exactly two fields (rows read before
  /// it stay).
  bool ImportPairs(const std::filesystem::path& path);
  /// The row of exactly soilName, or nullptr.
  const CSoilName* FindSoilName(const std::string& soilName) const;
  /// The row of soilName, exactly or else by FoldSoilName on both sides (the first such row), or nullptr.
  const CSoilName* Lookup(std::string_view soilName) const;
  bool AllComplete() const;

 private:
  // The folded keys of the rows, built on the first folded lookup and again whenever the rows' names changed (rows
  // are edited in place); shared by the threads that classify at once.
  struct FoldIndex {
    std::mutex mutex;
    std::vector<std::string> names;                         // the rows' names the keys were made from
    std::unordered_map<std::string, std::size_t> rowOfKey;  // the first row of each key
  };
  mutable FoldIndex fold_;
};

class CSoilTypeAry {
 public:
  std::vector<CSoilType> types;
  std::string filePath;

  bool Equals(const CSoilTypeAry& o) const { return types == o.types; }
  void Assign(const CSoilTypeAry& from) { types = from.types; }

  bool ReadSystemFile(const std::filesystem::path& path);
  bool WriteSystemFile(const std::filesystem::path& path = {}) const;
  const CSoilType* FindType(const std::string& name) const;
  int TypeIndexOf(const std::string& name) const;
  bool AllComplete() const;
};

/// The two tables and every lookup on them. One instance serves the whole program.
/// N-value colour ranges looked up by soil type name instead of soil name (for columns drawn by DrawTypeOf).
class CSoilTypeRanges : public ISoilRanges {
 public:
  explicit CSoilTypeRanges(const CSoilTypeAry& types) : types_(types) {}
  int NRangeCount(const std::string& typeName, const std::string& symbol = {}) const override;
  int NRangeIndex(const std::string& typeName, const std::string& symbol, double n) const override;
  int NRangeIndex(const std::string& typeName, double n) const { return NRangeIndex(typeName, {}, n); }
  /// The colour of a class of the type; white for an unknown type or class.
  std::uint32_t ColorOf(const std::string& typeName, int classIndex) const;

 private:
  const CSoilTypeAry& types_;
};

class CSoilSetting : public ISoilRanges {
 public:
  static constexpr const char* kNameFile = "SoilName.csv";
  static constexpr const char* kTypeFile = "SoilType.csv";

  CSoilNameAry names;
  CSoilTypeAry types;

  bool Equals(const CSoilSetting& o) const { return names.Equals(o.names) && types.Equals(o.types); }
  void Assign(const CSoilSetting& from) {
    names.Assign(from.names);
    types.Assign(from.types);
  }

  /// Clears both tables, then reads SoilType.csv and SoilName.csv from systemsFolder. A file that cannot be read
  /// leaves its table empty; nothing is reported.
  void LoadSystemTables(const std::filesystem::path& systemsFolder);

  /// The name table's type of soilName (looked up folded: Lookup); "" when the table lacks it. Views ask
  /// ClassifySoil (SoilClass.h), which falls back to the symbol and the name's words.
  std::string TypeNameOf(const std::string& soilName) const;
  int ClassCountOf(const std::string& soilName) const;
  /// The class whose threshold n strictly exceeds (scanning from the last class); an n of exactly 0 counts as 0.01.
  /// -1 when the name or its type is unknown, or no class qualifies (also for the missing marker).
  int ClassIndexOf(const std::string& soilName, double n) const;
  /// The colour of a class of the soil name's type; white for an unknown name or type or class -1.
  std::uint32_t ColorOf(const std::string& soilName, int classIndex) const;
  /// LabelOf(n) of the soil name's type; "" when the name or its type is unknown.
  std::string SoilLabelOf(const std::string& soilName, double n) const;
  /// The soil type a layer is drawn in: ClassifySoil's type. "" when unknown (the layer is drawn white).
  std::string DrawTypeOf(const std::string& soilName, const std::string& symbol) const;
  /// The colour of a class of the layer's type as ClassifySoil finds it; white when unknown or for class -1.
  std::uint32_t ColorOf(const std::string& soilName, const std::string& symbol, int classIndex) const;

  // The column builders ask these two, by the type ClassifySoil finds.
  int NRangeCount(const std::string& soilName, const std::string& symbol) const override;
  int NRangeIndex(const std::string& soilName, const std::string& symbol, double n) const override;

 private:
  const CSoilType* TypeOf(const std::string& soilName) const;
};
