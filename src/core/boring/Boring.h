// The boring record: the header and log of one borehole as read from its boring exchange XML file, its plane
// position, origin, and the column intervals the cross sections draw.
//
// Only the header part is persisted (boring lists, project files); tests, layers, dates, survey name and water level
// are read again from the XML file whenever they are needed, so a record is either header-only or full.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ff/Date.h"
#include "ff/Missing.h"
#include "geo/Datum.h"
#include "geo/LatLon.h"

namespace ar {
class Archive;
}

/// One standard penetration test.
struct tagBORING {
  double depth = ff::kMissing;      ///< start depth of the test, m (rounded to 0.001)
  double blowCount = ff::kMissing;  ///< total blow count as read (rounded to 0.01)
  double nValue = ff::kMissing;     ///< N value used for layer means; equals blowCount when read
  bool operator==(const tagBORING&) const = default;
};

/// The element group of a boring file a layer comes from (the format's versions name their layers differently).
enum class LayerGroup : std::uint8_t {
  Geology,      ///< 地質区分 (format 1.10)
  SoilRock,     ///< 土質岩種区分 (format 2.x)
  RockSoil,     ///< 岩石土区分 (format 3.00)
  Engineering,  ///< 工学的地質区分名現場土質名 (format 4.00)
};

/// One layer of the log (the log's layer as the record keeps it; see CBoringLog).
struct tagSOIL {
  double bottomDepth = ff::kMissing;  ///< depth of the layer's lower boundary, m (rounded to 0.001)
  std::string soilName;               ///< soil or rock name as shown: the file's one or two names, joined by "、"
  std::string colorName;              ///< colour tones of the layer (as the log's colorTone), empty when none
  double averageN = ff::kMissing;     ///< thickness-weighted mean N over the layer, rounded to 0.1
  std::string soilSymbol{};           ///< the name's symbol or code as the file gives it (two joined by "、")
  std::string firstName{};            ///< the file's first name of the layer, as written (trimmed)
  std::string secondName{};           ///< the file's second name (formats 1.10 and 2.x), empty when none
  LayerGroup group = LayerGroup::SoilRock;
  bool operator==(const tagSOIL&) const = default;
};

/// One interval of the column drawn in a cross section.
struct tagDRAWSOIL {
  std::string soilName;        ///< soil name of the layer the interval belongs to
  double depth = ff::kMissing;  ///< lower depth of the interval, m
  bool isLayerBottom = true;    ///< true at a layer boundary, false at a split inside a layer
  std::int32_t nRangeIndex = -1;  ///< N-value colour range of the soil type; 0 for a single range, -1 unknown
  std::string soilSymbol{};    ///< the layer's symbol as the file gives it (the type's second source)
  bool operator==(const tagDRAWSOIL&) const = default;
};

/// The two queries of the soil tables that the column builder needs. A layer is known by its name and the file's
/// symbol for it (the soil tables classify it by both).
class ISoilRanges {
 public:
  virtual ~ISoilRanges() = default;
  /// Number of N-value colour ranges of the soil type of the layer; 0 when its type is unknown.
  virtual int NRangeCount(const std::string& soilName, const std::string& symbol) const = 0;
  /// Index of the range of the soil type of the layer that holds N value n; -1 when unknown.
  virtual int NRangeIndex(const std::string& soilName, const std::string& symbol, double n) const = 0;
};

/// The header and log of one boring as read from its XML file (BoringReader.h reads it).
class CBoringXmlFile {
 public:
  std::int32_t serialNo = -1;         ///< boring serial number; -1 when unknown
  std::string name;                   ///< boring name
  CLatLon latLon;                     ///< position in JGD2011 (a Tokyo-datum file's position converted)
  CLatLon fileLatLon;                 ///< position as the file gives it, in its own datum (not stored)
  geo::Datum datum = geo::Datum::Unknown;  ///< datum the file says its position is in (not stored)
  ff::Date surveyStart;               ///< survey start date
  ff::Date surveyEnd;                 ///< survey end date
  std::string surveyStartText;        ///< survey start as the file writes it (not stored; may be partial: "1999-10")
  std::string surveyEndText;          ///< survey end as the file writes it (not stored)
  double collarElevation = ff::kMissing;  ///< collar elevation, m
  double totalLength = ff::kMissing;      ///< total drilled length, m
  std::string surveyName;             ///< survey name
  double waterLevel = ff::kMissing;      ///< borehole water level, m
  double waterLevelUsed = ff::kMissing;  ///< water level used downstream; equals waterLevel when read
  /// Each water reading's depth below the collar (m) in file order, readings without a depth left out; waterLevel is
  /// their mean. Not stored.
  std::vector<double> waterReadings;
  std::vector<tagBORING> nValues;     ///< penetration tests in file order
  std::vector<tagSOIL> layers;        ///< layers in file order
  std::string xmlPath;                ///< path of the XML file the record was read from
  double dtdVersion = 0;              ///< format version of that file (rounded to 0.001)

  CBoringXmlFile() = default;
  virtual ~CBoringXmlFile() = default;
  CBoringXmlFile(const CBoringXmlFile&) = default;
  CBoringXmlFile& operator=(const CBoringXmlFile&) = default;

  void Clear();
  void Assign(const CBoringXmlFile& from);
  bool Equals(const CBoringXmlFile& other) const;
  bool NotEquals(const CBoringXmlFile& other) const { return !Equals(other); }

  tagBORING& AddNValue();
  tagSOIL& AddLayer();
  /// The first layer whose bottom equals depth exactly, or nullptr.
  tagSOIL* FindLayerByBottom(double depth);

  /// N value at a depth, interpolated linearly between the neighbouring valid tests (missing without tests).
  double InterpolateN(double depth) const;
  /// Thickness-weighted mean N between depths a <= b, rounded to 0.1 (missing without tests).
  double AverageN(double a, double b) const;
  /// Sets every layer's averageN from the tests.
  void ComputeLayerAverageN();
};

/// A boring of a list: the XML record plus plane position, origin and drawing data.
class CBoring : public CBoringXmlFile {
 public:
  double east = ff::kMissing;   ///< plane rectangular coordinate toward east (survey Y), m
  double north = ff::kMissing;  ///< plane rectangular coordinate toward north (survey X), m
  std::int32_t markerKind = 0;  ///< kind code of the matching online marker; kept and stored
  bool markerFlag = true;       ///< flag of the matching online marker; kept and stored
  double sectionDistance = ff::kMissing;  ///< distance along the current section line, m (not stored)
  std::vector<tagDRAWSOIL> drawSoils;    ///< column intervals for drawing (not stored)
  std::int32_t sourceKind = 0;  ///< 0 none, 1 boring-add folder, 2 online download, 3 folder-tree import

  CBoring() = default;

  void Assign(const CBoring& from);
  bool Equals(const CBoring& other) const;
  bool NotEquals(const CBoring& other) const { return !Equals(other); }

  /// east and north rounded to 0.001.
  double RoundedEast() const;
  double RoundedNorth() const;

  /// Rebuilds drawSoils from the layers, splitting a layer where consecutive tests change N-value colour range.
  /// Layers without a bottom depth and tests without a depth are left out.
  void BuildDrawSoils(const ISoilRanges& soils);

  /// The header part: east, north, [markerKind, markerFlag, sourceKind when version > 20241022], name, latitude,
  /// longitude, collar elevation, total length, XML path.
  void Store(ar::Archive& archive, std::int32_t version) const;
  void Load(ar::Archive& archive, std::int32_t version);
};

/// The column intervals of a log (what CBoring::BuildDrawSoils stores; the boring log window draws the same): one per
/// layer, split halfway between two tests where consecutive tests inside a layer fall into different N-value colour
/// ranges of its soil type. tests in depth order; their blowCount decides the range.
std::vector<tagDRAWSOIL> BuildColumnIntervals(const std::vector<tagSOIL>& layers, const std::vector<tagBORING>& tests,
                                              const ISoilRanges& soils);
