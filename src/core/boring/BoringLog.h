// CBoringLog: everything a boring log (柱状図) shows of one boring exchange XML file of format 1.10 to 4.00 (read by
// ReadBoring of BoringReader.h). Numbers that a file leaves out or writes malformed stay ff::kMissing, texts stay
// empty; nothing is read as zero.
#pragma once

#include <string>
#include <vector>

#include "boring/Boring.h"
#include "ff/Missing.h"
#include "geo/Datum.h"

/// One entry of a column that the file gives with depths of its own (色調, 相対密度/相対稠度, 観察記事), independent of
/// the soil layers. The top is the file's upper depth where the format has one (観察記事), else the bottom of the
/// column's previous entry (0 for the first).
struct CBoringLogInterval {
  double top = ff::kMissing;     ///< m below the collar
  double bottom = ff::kMissing;  ///< m below the collar
  std::string text;              ///< as written (trimmed)
};

struct CBoringLogLayer {
  double bottomDepth = ff::kMissing;  ///< m below the collar (rounded to 0.001, as the record keeps it)
  std::string soilName;               ///< soil or rock name; two names joined by "、" (formats 1.10 and 2.x)
  std::string soilSymbol;             ///< the name's symbol or code as the file gives it
  std::string firstName;              ///< the file's first name, trimmed
  std::string secondName;             ///< the file's second name, trimmed; empty when none
  LayerGroup group = LayerGroup::SoilRock;  ///< the element group the layer comes from
  std::string colorTone;              ///< every colour whose bottom falls into the layer, joined by "、"
  std::string consistency;            ///< relative density or consistency, joined the same way
  std::string description;            ///< observation texts, joined by a line break
};

/// The N value a penetration test stands for: its blows over 30 cm, or 30 x blows / penetration for a test stopped
/// short of 30 cm (2 blows over 25 cm: 2.4); missing when nothing was counted (0 blows over 0 cm, or no values).
double ConvertedNValue(double blows, double penetrationCm);

struct CBoringLogPenetrationTest {
  double depth = ff::kMissing;               ///< start depth, m
  double blows[3] = {ff::kMissing, ff::kMissing, ff::kMissing};         ///< blows in each 10 cm
  double penetrations[3] = {ff::kMissing, ff::kMissing, ff::kMissing};  ///< penetration of each step, cm
  double totalBlows = ff::kMissing;
  double totalPenetration = ff::kMissing;    ///< cm (format 4.0 files give millimetres; they are converted)
  /// The N-value of the log: the total blows. A test stopped before 30 cm (refusal) keeps its blows here and is
  /// told by IsRefusal().
  double nValue = ff::kMissing;
  std::string remarks;

  /// True when blows were counted over less than 30 cm (the N-value is then written "blows/penetration").
  bool IsRefusal() const {
    return !ff::IsMissing(totalBlows) && !ff::IsMissing(totalPenetration) && totalPenetration < 30.0;
  }
};

struct CBoringLogWaterLevel {
  double depth = ff::kMissing;  ///< m below the collar
  std::string date;             ///< "YYYY-MM-DD" when the file gives a whole date, else the file's text
  std::string remarks;          ///< kind of level or drilling state as written
  /// When it was read (作業開始時, 作業中, …): the file's text, else its code's meaning (WaterStateText).
  std::string state;
  /// The kind of level (清水位、不圧, …): the file's remark, else its code's meaning (WaterKindText).
  std::string kind;
};

/// One sample taken (試料採取; 採取試料 of format 1.10).
struct CBoringLogSample {
  double top = ff::kMissing;     ///< m below the collar
  double bottom = ff::kMissing;  ///< m below the collar
  std::string number;            ///< 試料番号 as written
  std::string method;            ///< 採取方法 as written
  std::string labTests;          ///< the laboratory tests the file names for it (試料採取_試験名), joined by "、"
};

/// One in-situ test other than the penetration test: borehole loading (孔内水平載荷試験, 孔内載荷試験 of format 4.0)
/// at one depth, permeability (透水試験) and other tests (その他原位置試験) over a range.
struct CBoringLogInSituTest {
  enum class Kind { Loading, Permeability, Other };
  Kind kind = Kind::Other;
  double top = ff::kMissing;     ///< m; the test depth of a loading test
  double bottom = ff::kMissing;  ///< m; equal to top for a loading test
  std::string name;              ///< the test's method or name as written
  std::string result;            ///< 変形係数 (kN/m²), 透水係数 (m/s) or the other test's result, as written
};

/// One entry of the drilling record (掘削工程, 削孔工程 of format 4.0): how deep the hole was on a day.
struct CBoringLogDrillingDay {
  std::string date;              ///< "YYYY-MM-DD" when whole, else the file's text
  double depth = ff::kMissing;   ///< m reached that day
};

class CBoringLog {
 public:
  /// The soil column's intervals in the colours of the soil tables, built as the cross sections build theirs
  /// (BuildColumnIntervals): layers with a missing bottom depth and tests with a missing depth are left out.
  std::vector<tagDRAWSOIL> ColumnIntervals(const ISoilRanges& soils) const;
  /// The layers as the boring record keeps them (CBoringXmlFile::layers), in file order: bottom, name as shown,
  /// symbol, the file's names, group and the colour tones (colorName); averageN is left to the record.
  std::vector<tagSOIL> RecordLayers() const;
  /// The penetration tests as the boring record keeps them (CBoringXmlFile::nValues), in file order: the start
  /// depth rounded to 0.001 and the total blows to 0.01 (also its N value).
  std::vector<tagBORING> RecordTests() const;

  double dtdVersion = ff::kMissing;
  std::string boringName;  ///< the file's ボーリング名; the file's name without extension when it gives none
  std::string surveyName;
  std::string surveyCompany;
  std::string address;      ///< 調査位置住所
  std::string client;       ///< 発注機関名称
  std::string surveyStart;  ///< "YYYY-MM-DD" when whole, else the file's text
  std::string surveyEnd;
  double latitude = ff::kMissing;   ///< degrees in JGD2011 (a Tokyo-datum position converted)
  double longitude = ff::kMissing;  ///< degrees in JGD2011
  geo::Datum datum = geo::Datum::Unknown;  ///< the datum the file gives its position in (測地系)
  double fileLatitude = ff::kMissing;   ///< degrees as written, in the file's datum
  double fileLongitude = ff::kMissing;  ///< degrees as written
  double collarElevation = ff::kMissing;
  double totalLength = ff::kMissing;
  std::string projectName;   ///< 事業工事名
  std::string drillingRig;   ///< 試錐機_名称
  std::string engine;        ///< エンジン_名称
  std::string pump;          ///< ポンプ_名称
  std::string hammer;        ///< ハンマー落下用具_名称 (ハンマ落下用具 of format 1.10)
  std::string angle;         ///< 掘進角度 (角度 from format 4.0), as written
  std::string direction;     ///< 掘進方向 (掘進方位 of 1.10, 方位 from 4.0), as written
  std::string groundSlope;   ///< 地盤勾配, as written
  std::string siteAgent;     ///< 調査会社_現場代理人
  std::string coreExaminer;  ///< 調査会社_コア鑑定者
  std::string boringChief;   ///< 調査会社_ボーリング責任者

  /// Layers in file order. Their colorTone, consistency and description join the entries of those columns by
  /// bottom depth (kept for the JSON of the log); the sheet draws the columns below at their own depths.
  std::vector<CBoringLogLayer> layers;
  std::vector<CBoringLogInterval> colorTones;  ///< 色調, in file order
  std::vector<CBoringLogInterval> densities;      ///< 相対密度 (file text, else its code's meaning), in file order
  std::vector<CBoringLogInterval> consistencies;  ///< 相対稠度, the same way
  std::vector<CBoringLogInterval> notes;       ///< 観察記事, in file order
  std::vector<CBoringLogPenetrationTest> penetrationTests;
  std::vector<CBoringLogWaterLevel> groundWater;
  std::vector<CBoringLogSample> samples;
  std::vector<CBoringLogInSituTest> inSituTests;
  std::vector<CBoringLogDrillingDay> drilling;
};
