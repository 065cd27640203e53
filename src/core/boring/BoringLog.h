// CBoringLog: everything a boring log (柱状図) shows of one boring exchange XML file of format 1.10 to 4.00 (read by
// ReadBoring of BoringReader.h). Numbers that a file leaves out or writes malformed stay ff::kMissing, texts stay
// empty; nothing is read as zero.
#pragma once

#include <string>
#include <vector>

#include "boring/Boring.h"
#include "ff/Missing.h"
#include "geo/Datum.h"

struct CBoringLogLayer {
  double bottomDepth = ff::kMissing;  ///< m below the collar
  std::string soilName;               ///< soil or rock name; two names joined by "、" (format 2.10)
  std::string soilSymbol;             ///< the name's symbol or code as the file gives it
  std::string colorTone;              ///< every colour whose bottom falls into the layer, joined by "、"
  std::string consistency;            ///< relative density or consistency, joined the same way
  std::string description;            ///< observation texts, joined by a line break
};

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
};

class CBoringLog {
 public:
  /// The soil column's intervals in the colours of the soil tables, built as the cross sections build theirs
  /// (BuildColumnIntervals): layers with a missing bottom depth and tests with a missing depth are left out.
  std::vector<tagDRAWSOIL> ColumnIntervals(const ISoilRanges& soils) const;

  double dtdVersion = ff::kMissing;
  std::string boringName;
  std::string surveyName;
  std::string surveyCompany;
  std::string surveyStart;  ///< "YYYY-MM-DD" when whole, else the file's text
  std::string surveyEnd;
  double latitude = ff::kMissing;   ///< degrees in JGD2011 (a Tokyo-datum position converted)
  double longitude = ff::kMissing;  ///< degrees in JGD2011
  geo::Datum datum = geo::Datum::Unknown;  ///< the datum the file gives its position in (測地系)
  double fileLatitude = ff::kMissing;   ///< degrees as written, in the file's datum
  double fileLongitude = ff::kMissing;  ///< degrees as written
  double collarElevation = ff::kMissing;
  double totalLength = ff::kMissing;

  std::vector<CBoringLogLayer> layers;
  std::vector<CBoringLogPenetrationTest> penetrationTests;
  std::vector<CBoringLogWaterLevel> groundWater;
};
