// Cross sections (polylines through chosen borings) and the stratum boundary lines drawn on them.
//
// Boundary kinds ("borders") are shared by all sections; each section holds at most one line per border, in section
// coordinates (distance along the section, elevation). Sections refer to borings of the main boring list by group
// index, boring index and the boring's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boring/BoringFile.h"
#include "ff/Missing.h"

namespace ar {
class Archive;
}

namespace dvboring {

/// One point of a boundary line.
struct CBorderPos {
  double distance = ff::kMissing;   ///< metres along the section from its first boring
  double elevation = ff::kMissing;  ///< metres
  std::int32_t mark = -1;           ///< kept, copied, compared and stored; no other use
  bool operator==(const CBorderPos&) const = default;
};

/// The line of one border on one section.
class CBorderLine {
 public:
  std::vector<CBorderPos> points;
  std::int32_t borderId = -1;

  bool operator==(const CBorderLine&) const = default;
  /// Appends (d, e) unless it equals the last point or the one before it.
  void AddPoint(double distance, double elevation);
  /// i < 0: the last point; an index outside the list does nothing.
  void RemovePoint(int i);
  /// Inserts a point with both values missing at i (0..size).
  void InsertPoint(int i);
  void ClearPoints() { points.clear(); }
  void Store(ar::Archive& archive) const;
  void Load(ar::Archive& archive);
};

/// The lines of one section, at most one per border.
class CBorderLineAry {
 public:
  std::vector<CBorderLine> lines;

  bool operator==(const CBorderLineAry&) const = default;
  /// The line of borderId, appended empty when absent.
  CBorderLine& LineFor(std::int32_t borderId);
  int IndexOf(std::int32_t borderId) const;
  void RemoveLine(std::int32_t borderId);
  void Store(ar::Archive& archive) const;
  /// Appends the lines read.
  void Load(ar::Archive& archive);
};

/// How a border's line is drawn: solid where the boundary is confirmed, dashed where it is inferred.
enum class BorderStyle : std::uint8_t { Confirmed = 0, Inferred = 1 };
/// A border without a fill below it.
inline constexpr std::uint32_t kNoFill = 0xFFFFFFFFu;

/// One boundary kind.
struct CBorder {
  std::int32_t id = -1;      ///< unique, never reused
  std::string name;          ///< unique (the editing dialog checks it)
  std::uint32_t color = 0;   ///< 0x00BBGGRR
  BorderStyle style = BorderStyle::Confirmed;
  /// The colour (0x00BBGGRR) the section is filled with between this border's line and the next border's below it
  /// (the next border in the list with a line on the section); kNoFill: none.
  std::uint32_t fill = kNoFill;
  bool operator==(const CBorder&) const = default;
};

/// The boundary kinds of a project.
class CBorderMng {
 public:
  std::vector<CBorder> borders;
  std::int32_t nextId = 1;  ///< id of the next new border
  int current = 0;          ///< selected border (not stored)

  bool Equals(const CBorderMng& o) const { return borders == o.borders && nextId == o.nextId; }
  /// Appends a border with the next id, the default name and colour for its index, and makes it current.
  CBorder& Add();
  void RemoveCurrent();
  CBorder* FindById(std::int32_t id);
  const CBorder* FindById(std::int32_t id) const;
  CBorder* FindByName(const std::string& name);
  CBorder* Current();
  void SetCurrent(int i);
  void Clear();
  void Store(ar::Archive& archive) const;
  void Load(ar::Archive& archive);
};

/// A removed boring as the boring list reports it: group index, former index and name.
struct RemovedBoring {
  int group = 0;
  int index = 0;
  std::string name;
};

/// Which of a boring's water readings the groundwater line of a section goes through.
enum class WaterReading : std::int32_t {
  Mean = 0,        ///< the mean of the readings (the boring's water level)
  First = 1,       ///< the first reading of the log
  Last = 2,        ///< the last reading of the log
  Shallowest = 3,
  Deepest = 4,
};
inline constexpr std::int32_t kWaterReadingCount = 5;
/// The depth below the collar of that reading of the boring (Mean: its water level as used); missing without one.
double WaterDepthOf(const CBoring& boring, WaterReading reading);

/// How a section is shown: its elevation range (top > bottom, metres; missing: the borings' own), its vertical
/// exaggeration (0: the graph stretched over the window) and the water reading its groundwater line takes.
struct SectionView {
  double top = ff::kMissing;
  double bottom = ff::kMissing;
  double exaggeration = 0;
  WaterReading water = WaterReading::Mean;
  bool operator==(const SectionView&) const = default;
  bool IsDefault() const { return *this == SectionView{}; }
  /// Values a section can keep: each missing or finite, top above bottom when both are set, exaggeration 0..1000,
  /// a reading of the list.
  bool IsPlausible() const;
};

/// One cross section.
class CCross {
 public:
  std::string name;
  std::uint32_t color = 0xFF0000;
  SectionView view;  ///< kept in the project file's trailing block (CCrossAry::StoreTrailing)
  std::vector<std::int32_t> groupIndexes;   ///< per boring: group in the boring list
  std::vector<std::int32_t> boringIndexes;  ///< per boring: index inside the group
  std::vector<std::string> boringNames;     ///< per boring: its name when it was added
  CBorderLineAry lines;

  bool operator==(const CCross&) const = default;
  bool Equals(const CCross& o) const { return *this == o; }

  int BoringCount() const { return static_cast<int>(groupIndexes.size()); }
  /// Appends (group, index) with the boring's name unless it equals the last entry or the one before it.
  void AddBoring(int group, int index, const CBoringFile& borings);
  /// i = -1: the last entry; out of range does nothing.
  void RemoveBoring(int i);
  const CBoring* BoringAt(int i, const CBoringFile& borings) const;
  /// First entry with the three values equal, or -1.
  int Find(int group, int index, const std::string& boringName) const;
  /// The section's distance axis: per entry, its boring's plane position in the boring list and its distance along
  /// the plan line through the entries before it that have one (missing for an entry whose boring the list does not
  /// hold or has no position). The one definition of a distance along a section: the graph, the check, the drafts
  /// and the export all measure with it, whether or not a boring's file can be read.
  struct AxisPoint {
    double east = ff::kMissing, north = ff::kMissing, distance = ff::kMissing;
  };
  std::vector<AxisPoint> DistanceAxis(const CBoringFile& borings) const;
  /// A boring of the list off the section, within a distance of its plan line: where it projects onto the line and
  /// how far it lies from it (+ left of the line's direction from its first boring to its last, − right).
  struct Nearby {
    int group = 0, index = 0;
    double distance = 0, offset = 0;
  };
  /// The borings of the list not on the section whose foot on the plan line lies between its first and last boring
  /// and which lie at most `maxOffset` metres from it, in order of distance.
  std::vector<Nearby> NearbyBorings(const CBoringFile& borings, double maxOffset) const;
  /// Plan points (east, north rounded to 0.001 m) of the entries whose boring exists.
  std::vector<std::pair<double, double>> PlanPolyline(const CBoringFile& borings) const;
  /// Length in metres of the distance axis (the distance of the last boring along the section, as the section graph
  /// measures it); 0 with fewer than two borings placed.
  double PlanLength(const CBoringFile& borings) const;
  /// Ids of the borders whose line on this section has a point farther along than `from` and not farther than `to`
  /// (metres; `to` may be infinite), in the order of the lines.
  std::vector<std::int32_t> LinesWithPointsBetween(double from, double to) const;
  /// Entries of group after removedIndex move down by one.
  void ShiftAfterRemoval(int group, int removedIndex);
  /// Re-finds entries by name. An entry whose boring is not in the list is kept as it is (its folder may be
  /// unplugged or renamed: the section is drawn and exported without it and saved with it) and named in a message;
  /// with removeMissing (the user chose another boring folder) it is removed. Returns the number not found. With
  /// report, the kept entries are added to it ("\nSECTION：B1、B2") instead of a message of their own.
  int Validate(const CBoringFile& borings, bool removeMissing = false, std::string* report = nullptr);
  void Clear();
  void Store(ar::Archive& archive, std::int32_t version) const;
  void Load(ar::Archive& archive, std::int32_t version, const CBoringFile& borings);
};

/// The cross sections of a project with their shared borders.
class CCrossAry {
 public:
  std::vector<CCross> crosses;
  CBorderMng borders;
  int current = 0;  ///< selected section (not stored)

  bool Equals(const CCrossAry& o) const { return crosses == o.crosses && borders.Equals(o.borders); }
  bool NotEquals(const CCrossAry& o) const { return !Equals(o); }

  CCross& AddCross();
  void RemoveCurrent();
  CCross* Current();
  void SetCurrent(int i);
  void AddBoringToCurrent(int group, int index, const CBoringFile& borings);
  void RemoveBoringFromCurrent(int i);
  void AddPointToCurrent(double distance, double elevation);
  void RemoveLastPointOfCurrent();
  std::vector<int> SectionsWithLineFor(std::int32_t borderId) const;
  void RemoveCurrentBorder();
  /// Validate for every section; the entries kept are told in one message.
  void ValidateAll(const CBoringFile& borings, bool removeMissing = false);
  void OnBoringsRemoved(const std::vector<RemovedBoring>& removed);
  void Clear();
  void Store(ar::Archive& archive, std::int32_t version) const;
  void Load(ar::Archive& archive, std::int32_t version, const CBoringFile& borings);

  /// What the project file's records cannot hold, whose layout is fixed by its version (which installed copies check
  /// and refuse when newer): the sections' views and the borders' line styles and fills. It is written after the
  /// last record, where readers stop (they never look past the transfer settings), and only when something differs
  /// from the defaults, so files without such settings stay byte for byte as before:
  ///   int32 0x58455644 ("DVEX"), then chunks up to the end of the file: int32 tag, int32 length of the payload,
  ///   payload. A reader skips the chunks it does not know.
  ///   tag 1 (section views): int32 n, n x (double top, double bottom, double exaggeration), in section order.
  ///   tag 2 (border styles): int32 n, n x (int32 border id, byte style 0 confirmed / 1 inferred, int32 fill
  ///   0x00BBGGRR or -1 for none).
  ///   tag 3 (water readings): int32 n, n x int32 WaterReading, in section order.
  bool HasTrailing() const;
  /// A chunk of the block that another record of the project keeps there (tag and payload as they lie in the file).
  struct TrailingChunk {
    std::int32_t tag = 0;
    std::string payload;
  };
  /// Writes the block with the sections' chunks and, after them, the other records' (extra).
  void StoreTrailing(ar::Archive& archive, const std::vector<TrailingChunk>& extra = {}) const;
  /// Reads the block when the file goes on past the records (nothing, settings at their defaults, when it ends
  /// there or holds something else); a chunk that is cut short or holds implausible values throws ArchiveError.
  /// Chunks of other tags go to extra (when given), else they are skipped.
  void LoadTrailing(ar::Archive& archive, std::vector<TrailingChunk>* extra = nullptr);
};

/// Before borings are taken out of a section (`before` becomes `after`): when lines of the section have points that
/// were inside the old end and lie beyond the new one (the export leaves such points out), asks whether to go on,
/// naming those lines. True when nothing is cut or the user says yes.
bool ConfirmBoringRemoval(const CCross& before, const CCross& after, const CBoringFile& borings,
                          const CBorderMng& borders);

/// The longest distance along a section that a boundary point may have, m (far beyond any site).
inline constexpr double kMaxSectionDistance = 1e6;
/// A boundary point that a section can hold: distance within ±kMaxSectionDistance, elevation within the plausible
/// range (boring/Plausible.h), both finite numbers or missing. The project file's reader and the boundary dialog
/// check it.
bool PlausibleBorderPoint(double distance, double elevation);
/// A section name as it is kept: without ASCII or ideographic spaces at either end.
std::string TrimSectionName(std::string_view name);
/// Whether two section names are one for the user (and for the export's file names): equal once trimmed, with ASCII
/// letters in one case and full-width ASCII forms as their ASCII ones ("a-a'" and "Ａ-Ａ' " are "A-A'").
bool SameSectionName(std::string_view a, std::string_view b);

/// Default colour of the border and of the section with list index i.
std::uint32_t DefaultBorderColor(int i);
std::uint32_t DefaultCrossColor(int i);

/// Borings of one or all sections, read in full, with their distance along the section.
class CCrossBoring {
 public:
  std::vector<CBoring*> items;  ///< owned copies when ownsItems, else borings of the list
  bool ownsItems = false;
  /// The borings left out because their file cannot be read in full: "path（why）" each, for the user.
  std::vector<std::string> unreadable;
  /// ForSection: the names of the section's entries whose boring is not in the list (its folder missing), in order.
  std::vector<std::string> missing;

  CCrossBoring() = default;
  ~CCrossBoring() { Clear(); }
  CCrossBoring(const CCrossBoring&) = delete;
  CCrossBoring& operator=(const CCrossBoring&) = delete;

  void Clear();
  /// Copies of the section's borings, each re-read in full from its XML file. Borings that `alreadyRead` holds
  /// (a list built by ForAll over the same boring list, whose borings it re-read in place) are copied as they are.
  void ForSection(const CCross& cross, const CBoringFile& borings, const CCrossBoring* alreadyRead = nullptr);
  /// The borings of every section (no copies; once per name), re-read in full.
  void ForAll(const CCrossAry& crosses, CBoringFile& borings);
  /// The section's distance axis (CCross::DistanceAxis) as ForSection found it: the borings left out of `items`
  /// because their file cannot be read keep their place on it, so distances do not move with the files.
  std::vector<CCross::AxisPoint> axis;
  /// Plan position at distance d along the section's axis; false (and missing outputs) before its start or beyond
  /// its end.
  bool PlanPositionAt(double d, double& east, double& north) const;
  /// A boundary line of the section in plane coordinates: each point at its distance along the section's plan line
  /// (PlanPositionAt), with its elevation; points beyond the end are left out.
  struct PlanPoint {
    double east, north, elevation;
  };
  std::vector<PlanPoint> PlanLine(const CBorderLine& line) const;
  /// Borings near the section (CCross::NearbyBorings), read in full, each at its projected distance; their offsets
  /// in `nearbyOffsets`. Drawn beside the section's own; not part of its axis, drafts or export.
  std::vector<CBoring*> nearby;
  std::vector<double> nearbyOffsets;
  /// Reads the borings within maxOffset metres of the section (none when 0); unreadable ones are left out and named
  /// in `unreadable`.
  void AddNearby(const CCross& cross, const CBoringFile& borings, double maxOffset);
  /// The length of the axis (of the borings when there is none: ForAll), 100 without any.
  double Length() const;
  double TopElevation() const;
  double LowestBottom() const;
  bool VerticalRange(double& top, double& bottom) const;

 private:
  void FillDistances();
  std::vector<std::unique_ptr<CBoring>> owned_;
};

}  // namespace dvboring
