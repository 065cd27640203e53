// The pictures that ship with the program: the zone map, the explanation of the coordinate system and the blank
// map tile.
#pragma once

#include <QImage>
#include <vector>

#include "Areas.h"
#include "ZoneOutline.h"

namespace zonemap {

/// Supersampling of the zone map: land is rasterised at this many times the picture's size.
inline constexpr int kFine = 4;

/// The land pieces rasterised at kFine times the picture's size; each land pixel holds its zone (red) and
/// prefecture (green) with blue 255, the sea is black. Okinotorishima is added as a dot of zone XVIII.
QImage RasteriseLand(const std::vector<LandPiece>& pieces);

/// One cell per picture pixel: the zone whose land covers most of it (any land counts), 0 for the sea.
LabelGrid LandGrid(const QImage& fine);

/// The 500 x 500 zone map: zone areas in pastel colours, prefecture and zone boundaries, inset frames, labels.
QImage DrawZoneMap(const QImage& fine);

/// The 19 rings of the zone polygon file in zone order: computed outlines for the main map, the inset boxes
/// (split at 126°E and 130°E for Okinawa) for the far islands. problems lists what could not be met.
std::vector<Ring> ZoneRingsFor(const LabelGrid& land, std::vector<std::string>& problems);

/// The pastel fill of a zone (1..19) on the zone map.
QColor ZoneColour(int zone);

/// The 690 x 530 explanation of the plane rectangular coordinate system with the table of the 19 origins.
QImage DrawZoneInfo();

/// The 256 x 256 tile shown while a map tile is being fetched.
QImage DrawBlankTile();

}  // namespace zonemap
