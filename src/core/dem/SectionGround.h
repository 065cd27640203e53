// The ground surface along a section from the project's elevation files: the line the section graph, its pictures
// and its DXF drawing show instead of the line from collar to collar where the project has such files.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

class CManagerDoc;

namespace dvboring {
class CCrossBoring;
}

namespace dem {

/// The folder of the elevation files the project takes its ground surface from: its elevation source's folder when
/// the site's ground comes from the elevation model, the source is a folder and the area is set; empty otherwise
/// (the collars give the ground then).
std::filesystem::path ProjectElevationFolder(const CManagerDoc& doc);

/// The ground surface along the section's axis (section.axis, as ForSection built it) from the elevation files of
/// `folder` that cover the project's area (the files of the project's mesh size when the folder holds several):
/// (distance, elevation) from the start of the axis to its end, every mesh size (at most 2000 samples), each the
/// elevation of the grid cell the point falls in; points without a cell are left out. Empty when no file covers the
/// section or the zone is not 1..19. `files`: the number of files read.
std::vector<std::pair<double, double>> SectionGroundProfile(const dvboring::CCrossBoring& section,
                                                            const std::filesystem::path& folder,
                                                            const CManagerDoc& doc, int* files = nullptr);

}  // namespace dem
