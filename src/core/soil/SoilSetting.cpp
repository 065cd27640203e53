/*
 * Loads, saves and searches two text tables, one from soil name to soil type and one from soil
 * type to N-value colour classes. The lookups run from name to row to type to class to colour, and
 * a step that fails gives nullptr, "", -1 or white. CSoilSetting's lookups given only a name ask
 * the name table alone; those given a symbol too go through ClassifySoil. Pointers handed out
 * point into the row vectors, so an edit of a table can leave them dangling.
 */
#include "soil/SoilSetting.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "ff/Codec.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "soil/SoilClass.h"

namespace fs = std::filesystem;

namespace {

// Lines of a code page 932 text file, or nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const fs::path& path) {
  const auto bytes = ff::ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  return ff::SplitLines(ff::Cp932ToUtf8(*bytes));
}

bool WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  if (path.empty()) return false;
  return ff::WriteFileAtomic(path, ff::EncodeTextLines(lines, ff::TextEncoding::Cp932));
}

// The header line "KEY,version": exactly two fields, the key, and a version that is not an integer above 1.
bool HeaderOk(const std::vector<std::string>& lines, const char* key) {
  if (lines.empty()) return false;
  const auto fields = ff::SplitCsv(lines[0]);
  if (fields.size() != 2 || fields[0] != key) return false;
  const std::int32_t version = ff::ParseInt(fields[1], ff::kMissingInt);
  return ff::IsMissing(version) || version <= 1;
}

// The count line: unset or negative counts nothing.
int CountAt(const std::vector<std::string>& lines, std::size_t index) {
  if (index >= lines.size()) return 0;
  const std::int32_t n = ff::ParseInt(lines[index], ff::kMissingInt);
  return ff::IsMissing(n) || n < 0 ? 0 : n;
}

// A count read from a file is believed up to the lines that follow it plus a margin: a file that is short by a
// few lines still gets its empty rows, and a damaged count cannot make millions of them.
constexpr int kCountMargin = 1000;
int Bounded(int count, const std::vector<std::string>& lines, std::size_t next) {
  // With 12 lines and next at 2, 10 lines remain and the limit is 1010: a count of 500 passes, one
  // of 1000000 becomes 1010. count must not be negative, since the cast would turn it into a huge
  // value; CountAt sees to that.
  const std::size_t remaining = next < lines.size() ? lines.size() - next : 0;
  const std::size_t limit = remaining + kCountMargin;
  return static_cast<std::size_t>(count) > limit ? static_cast<int>(limit) : count;
}

const std::string* LineAt(const std::vector<std::string>& lines, std::size_t index) {
  return index < lines.size() ? &lines[index] : nullptr;
}

}  // namespace

bool CSoilNColor::RgbOf(int& red, int& green, int& blue) const {
  if (ff::IsMissing(nValue)) {
    red = green = blue = 255;
    return false;
  }
  // Red sits in the lowest byte: 0x00102030 gives red 48, green 32 and blue 16.
  red = static_cast<int>(color & 0xFF);
  green = static_cast<int>((color >> 8) & 0xFF);
  blue = static_cast<int>((color >> 16) & 0xFF);
  return true;
}

// A type without classes is complete as long as it has a name; a single unset threshold makes it
// incomplete.
bool CSoilType::IsComplete() const {
  if (name.empty()) return false;
  for (const auto& c : colorClasses) {
    if (ff::IsMissing(c.nValue)) return false;
  }
  return true;
}

// Walks the classes from the first and stops at the first threshold above n, so the thresholds are
// expected to rise. The threshold itself belongs to its class here, unlike in ClassIndexOf: with
// 0, 10 and 30, an n of 10 gives the name and "10", an n of 35 the name and "30". Below the first
// threshold the bare name comes back, for a missing n the name and "0".
std::string CSoilType::LabelOf(double n) const {
  std::string label = name;
  if (ff::IsMissing(n)) return label + "0";
  const CSoilNColor* remembered = nullptr;
  for (const auto& c : colorClasses) {
    if (c.nValue > n) break;
    remembered = &c;
  }
  if (remembered) label += ff::FormatInt(remembered->nValue);
  return label;
}

// Scans from the last class, so of several thresholds below n the one latest in the list wins. The
// comparison is strict: with 0, 10 and 30, an n of 10 is in class 0 and an n of 11 in class 1.
int CSoilType::ClassIndexOf(double n) const {
  // Lifts an N of exactly 0 above a threshold of 0, which the strict comparison would otherwise
  // refuse.
  const double m = n == 0.0 ? 0.01 : n;
  for (int i = static_cast<int>(colorClasses.size()) - 1; i >= 0; --i) {
    const std::int32_t threshold = colorClasses[static_cast<std::size_t>(i)].nValue;
    if (m - threshold > ff::kEps) return i;
  }
  return -1;
}

std::uint32_t CSoilType::ColorOf(int classIndex) const {
  if (classIndex < 0 || static_cast<std::size_t>(classIndex) >= colorClasses.size()) return 0xFFFFFF;
  return colorClasses[static_cast<std::size_t>(classIndex)].color;
}

// The symbol is asked first and the name's words only when it gives nothing. No table is
// consulted, so the type returned may be one the user's type table lacks.
std::string FallbackSoilType(const std::string& soilName, const std::string& symbol) {
  if (std::string type = SymbolSoilType(symbol); !type.empty()) return type;
  return KeywordSoilType(soilName);
}

int CSoilTypeRanges::NRangeCount(const std::string& typeName, const std::string&) const {
  const CSoilType* type = types_.FindType(typeName);
  return type ? static_cast<int>(type->colorClasses.size()) : 0;
}

int CSoilTypeRanges::NRangeIndex(const std::string& typeName, const std::string&, double n) const {
  const CSoilType* type = types_.FindType(typeName);
  return type ? type->ClassIndexOf(n) : -1;
}

std::uint32_t CSoilTypeRanges::ColorOf(const std::string& typeName, int classIndex) const {
  const CSoilType* type = types_.FindType(typeName);
  return type ? type->ColorOf(classIndex) : 0xFFFFFF;
}

// ---- soil name table

bool CSoilNameAry::ReadSystemFile(const fs::path& path) {
  // Cleared before the file is opened, so a failed read leaves the table empty and filePath as it
  // was.
  rows.clear();
  const auto lines = ReadLines(path);
  if (!lines || !HeaderOk(*lines, "SOIL_NAME")) return false;
  const int count = Bounded(CountAt(*lines, 1), *lines, 2);
  for (int i = 0; i < count; ++i) {
    CSoilName row;
    if (const std::string* line = LineAt(*lines, 2 + static_cast<std::size_t>(i))) {
      const auto fields = ff::SplitCsv(*line);
      // A line without exactly two fields stays an empty row, so the rows after it keep their
      // positions in the table.
      if (fields.size() == 2) row = {fields[0], fields[1]};
    }
    rows.push_back(std::move(row));
  }
  filePath = path.string();
  return true;
}

bool CSoilNameAry::WriteSystemFile(const fs::path& path) const {
  std::vector<std::string> lines{"SOIL_NAME,1", std::to_string(rows.size())};
  for (const auto& r : rows) lines.push_back(r.soilName + "," + r.typeName);
  return WriteLines(path.empty() ? fs::path(filePath) : path, lines);
}

bool CSoilNameAry::ExportPairs(const fs::path& path) const {
  std::vector<std::string> lines;
  for (const auto& r : rows) lines.push_back(r.soilName + "," + r.typeName);
  return WriteLines(path, lines);
}

bool CSoilNameAry::ImportPairs(const fs::path& path) {
  const auto lines = ReadLines(path);
  if (!lines) return false;
  rows.clear();
  for (const auto& line : *lines) {
    const auto fields = ff::SplitCsv(line);
    if (fields.size() != 2) return false;
    rows.push_back({fields[0], fields[1]});
  }
  return true;
}

const CSoilName* CSoilNameAry::FindSoilName(const std::string& soilName) const {
  for (const auto& r : rows) {
    if (r.soilName == soilName) return &r;
  }
  return nullptr;
}

const CSoilName* CSoilNameAry::Lookup(std::string_view soilName) const {
  // The exact pass comes first, so a row with the very spelling asked for wins over an earlier row
  // that only folds to the same key. It takes no lock and touches no cache.
  for (const auto& r : rows) {
    if (r.soilName == soilName) return &r;
  }
  const std::string key = FoldSoilName(soilName);
  if (key.empty()) return nullptr;
  // The lock covers both the check and the rebuild of the index, as threads may look up at the
  // same time. It does not guard rows, which must not be edited during a lookup.
  std::lock_guard lock(fold_.mutex);
  // The names are compared one by one because rows can be edited in place without notice. A
  // changed typeName needs no rebuild: the index holds row numbers, and the type is read from the
  // row itself.
  const bool current = fold_.names.size() == rows.size() &&
                       std::equal(rows.begin(), rows.end(), fold_.names.begin(),
                                  [](const CSoilName& r, const std::string& name) { return r.soilName == name; });
  if (!current) {
    fold_.names.clear();
    fold_.rowOfKey.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      fold_.names.push_back(rows[i].soilName);
      // emplace keeps the entry already there, so of rows with equal keys the first one counts.
      fold_.rowOfKey.emplace(FoldSoilName(rows[i].soilName), i);
    }
  }
  const auto it = fold_.rowOfKey.find(key);
  return it == fold_.rowOfKey.end() ? nullptr : &rows[it->second];
}

bool CSoilNameAry::AllComplete() const {
  for (const auto& r : rows) {
    if (!r.IsComplete()) return false;
  }
  return true;
}

// ---- soil type table

bool CSoilTypeAry::ReadSystemFile(const fs::path& path) {
  types.clear();
  const auto lines = ReadLines(path);
  if (!lines || !HeaderOk(*lines, "SOIL_TYPE")) return false;
  const int count = Bounded(CountAt(*lines, 1), *lines, 2);
  // Types vary in length, so next walks the lines: a type with two classes takes four, its name,
  // its count and the two classes. It moves on past the end too, where defaults stand in for the
  // lines.
  std::size_t next = 2;
  for (int i = 0; i < count; ++i) {
    CSoilType type;
    if (const std::string* line = LineAt(*lines, next)) type.name = *line;  // taken whole
    ++next;
    const int classes = Bounded(CountAt(*lines, next), *lines, next + 1);
    ++next;
    for (int k = 0; k < classes; ++k) {
      CSoilNColor c;
      if (const std::string* line = LineAt(*lines, next)) {
        const auto fields = ff::SplitCsv(*line);
        if (fields.size() == 2) {
          c.nValue = ff::ParseInt(fields[0], ff::kMissingInt);
          // A colour that is not a number keeps the default white.
          const std::int32_t color = ff::ParseInt(fields[1], ff::kMissingInt);
          if (!ff::IsMissing(color)) c.color = static_cast<std::uint32_t>(color);
        }
      }
      ++next;
      type.colorClasses.push_back(c);
    }
    types.push_back(std::move(type));
  }
  filePath = path.string();
  return true;
}

bool CSoilTypeAry::WriteSystemFile(const fs::path& path) const {
  std::vector<std::string> lines{"SOIL_TYPE,1", std::to_string(types.size())};
  for (const auto& t : types) {
    lines.push_back(t.name);
    lines.push_back(std::to_string(t.colorClasses.size()));
    for (const auto& c : t.colorClasses) lines.push_back(ff::FormatInt(c.nValue) + "," + std::to_string(c.color));
  }
  return WriteLines(path.empty() ? fs::path(filePath) : path, lines);
}

const CSoilType* CSoilTypeAry::FindType(const std::string& name) const {
  const int i = TypeIndexOf(name);
  return i < 0 ? nullptr : &types[static_cast<std::size_t>(i)];
}

int CSoilTypeAry::TypeIndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool CSoilTypeAry::AllComplete() const {
  for (const auto& t : types) {
    if (!t.IsComplete()) return false;
  }
  return true;
}

// ---- lookups

void CSoilSetting::LoadSystemTables(const fs::path& systemsFolder) {
  names.rows.clear();
  types.types.clear();
  types.ReadSystemFile(systemsFolder / kTypeFile);
  names.ReadSystemFile(systemsFolder / kNameFile);
}

// Two lookups in a row: the name's row, then the type that row names. Either may fail, so
// TypeNameOf can return a type name for which TypeOf gives nullptr and the colour is white.
const CSoilType* CSoilSetting::TypeOf(const std::string& soilName) const {
  const CSoilName* row = names.Lookup(soilName);
  return row ? types.FindType(row->typeName) : nullptr;
}

std::string CSoilSetting::TypeNameOf(const std::string& soilName) const {
  const CSoilName* row = names.Lookup(soilName);
  return row ? row->typeName : std::string();
}

int CSoilSetting::ClassCountOf(const std::string& soilName) const {
  const CSoilType* type = TypeOf(soilName);
  return type ? static_cast<int>(type->colorClasses.size()) : 0;
}

int CSoilSetting::ClassIndexOf(const std::string& soilName, double n) const {
  const CSoilType* type = TypeOf(soilName);
  return type ? type->ClassIndexOf(n) : -1;
}

std::uint32_t CSoilSetting::ColorOf(const std::string& soilName, int classIndex) const {
  const CSoilType* type = TypeOf(soilName);
  return type ? type->ColorOf(classIndex) : 0xFFFFFF;
}

std::string CSoilSetting::DrawTypeOf(const std::string& soilName, const std::string& symbol) const {
  return ClassifySoil(*this, soilName, symbol).type;
}

std::uint32_t CSoilSetting::ColorOf(const std::string& soilName, const std::string& symbol, int classIndex) const {
  const CSoilType* type = types.FindType(ClassifySoil(*this, soilName, symbol).type);
  return type ? type->ColorOf(classIndex) : 0xFFFFFF;
}

int CSoilSetting::NRangeCount(const std::string& soilName, const std::string& symbol) const {
  const CSoilType* type = types.FindType(ClassifySoil(*this, soilName, symbol).type);
  return type ? static_cast<int>(type->colorClasses.size()) : 0;
}

int CSoilSetting::NRangeIndex(const std::string& soilName, const std::string& symbol, double n) const {
  const CSoilType* type = types.FindType(ClassifySoil(*this, soilName, symbol).type);
  return type ? type->ClassIndexOf(n) : -1;
}

std::string CSoilSetting::SoilLabelOf(const std::string& soilName, double n) const {
  const CSoilType* type = TypeOf(soilName);
  return type ? type->LabelOf(n) : std::string();
}
