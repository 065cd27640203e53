// The zone area file "keiarea.csv": outlines of the 19 zones on the zone dialog's map picture.
//
// A code page 932 text file (a UTF-8 byte order mark is also accepted) of comma-separated lines; empty fields are
// dropped. A line whose first field is "KEI" starts the next zone's polygon; any other line is a vertex "x,y" in
// pixels of the 500-pixel-high picture with y counted upwards from its bottom edge, stored as y = 500 - y so that the
// polygons share the picture's downward y axis. Lines before the first "KEI" are ignored. Polygon i is zone i + 1.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "geo/ZonePolygon.h"

/// File name of the zone area file in the program folder.
inline constexpr const char* kZoneAreaFileName = "keiarea.csv";

/// Height of the zone map picture, pixels: the file's y axis points up from its bottom edge.
inline constexpr double kZoneMapHeight = 500.0;

/// Polygons from the decoded lines of the file (UTF-8). A vertex line needs two numbers: a line with fewer fields,
/// or with a field that is not a decimal number, is skipped instead of adding a vertex at a made-up place.
std::vector<CDPoly> ParseZoneAreaLines(const std::vector<std::string>& lines);

/// Polygons of the file at path; an empty list when the file is missing or unreadable (picking on the map then
/// selects nothing, and the list of zones still works).
std::vector<CDPoly> ReadZoneAreaFile(const std::filesystem::path& path);
