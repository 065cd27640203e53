// The land pieces of the municipal boundary data, each with its zone and the view of the picture that shows it.
#pragma once

#include <QPointF>
#include <QString>
#include <vector>

#include "ZoneMapLayout.h"

namespace zonemap {

/// One polygon of a municipality: its outer ring and holes in decimal degrees (x = longitude, y = latitude).
struct LandPiece {
  std::vector<std::vector<QPointF>> rings;
  int zone = 0;        ///< 1..19
  int prefecture = 0;  ///< 1..47, in the order the prefectures first appear
  View view = View::Main;
};

/// Reads the national file and Tokyo's own, more detailed file (which replaces Tokyo's features of the national
/// one) from the folder. Empty with a message in error when a file cannot be read or a prefecture is not known.
std::vector<LandPiece> ReadLandPieces(const QString& folder, QString& error);

}  // namespace zonemap
