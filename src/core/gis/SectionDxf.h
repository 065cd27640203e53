// A section as a DXF drawing for CAD programs (DxfDrawing.h: AutoCAD 2004, Japanese text in the drawing's code
// page, true colours by layer): X is the distance along the section in metres, Y the elevation in metres times the
// vertical exaggeration. The drawing is laid out for printing at a scale (1:100, 1:200, 1:500, ...; by default the
// one that fits the section on an A3 sheet): texts, ticks and column widths are given in paper millimetres at that
// scale, so they read the same whatever the exaggeration. Each column interval is a solid hatch on the layer of its
// soil type in its soil colour (a type in a second colour gets a layer "type (2)"), with the type's pattern on the
// layer "土質模様" and its outline on "ボーリング"; boring names ("ボーリング"), N values ("N値"), each border's line
// with its name at both ends ("境界線_" + name; an inferred border's layer has the line type DASHED), the other
// sections crossing it with their names ("交差断面"), the frame with its ticks and labels ("軸"), the grid
// ("グリッド"), the legend of soil types and borders ("凡例") and the title block with the drawing's scales and
// exaggeration ("表題") have layers of their own.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "section/Cross.h"

class CSoilSetting;
class CBoringFile;

namespace gis {

/// The section's borings re-read in full with their column intervals built from the soil tables, as the boundary
/// input dialog builds them.
void PrepareSectionBorings(const dvboring::CCross& cross, const CBoringFile& mainList, const CSoilSetting& soils,
                           dvboring::CCrossBoring& out);

/// A text made fit for a DXF layer name: the characters DXF refuses in names (< > / \ " : ; ? * | = `) and control
/// characters become "_"; an empty text becomes "_".
std::string DxfLayerName(const std::string& text);

/// Where another section crosses this one: the distance along this one and the other's name.
struct SectionDxfCrossing {
  double distance = 0;
  std::string name;
};

struct SectionDxfOptions {
  double exaggeration = 0;  ///< vertical exaggeration; 0: the section pictures' (dvboring::PictureExaggeration)
  int scale = 0;            ///< horizontal print scale 1:scale; 0: SectionPrintScale's
  std::vector<SectionDxfCrossing> crossings;
  /// The ground surface (distance, elevation) from the elevation files (dem::SectionGroundProfile); empty: from
  /// collar to collar. Drawn on the layer "地表面".
  std::vector<std::pair<double, double>> ground;
  /// The water reading the groundwater line takes at each boring (layer "地下水位", dashed, a ▽ at each boring).
  dvboring::WaterReading water = dvboring::WaterReading::Mean;
};

/// The smallest standard scale (1:50 ... 1:100000) at which a section of this length and height (metres) at this
/// exaggeration fits the frame of an A3 landscape sheet (300 x 200 mm).
int SectionPrintScale(double length, double height, double exaggeration);

/// The other sections of the project that cross section (its index), at their distances along it.
std::vector<SectionDxfCrossing> CrossingsOf(const dvboring::CCrossAry& crosses, std::size_t section,
                                            const CBoringFile& mainList);

namespace dxf {
struct Pattern;
}
/// The hatch pattern of a soil type's intervals, the log sheet's pattern of the type (logsheet::PatternOfType) in
/// lines `mm` drawing units per paper millimetre apart: gravel small crosses, sand dots, silt dashes, clay lines,
/// organic soil lines with ticks, volcanic soil dots and diagonals, rock diagonals, fill cross-hatching, topsoil
/// dashed diagonals; none for a type it does not know.
dxf::Pattern SoilPattern(const std::string& type, double mm);

/// Writes the drawing of the section (borings: its borings with their column intervals built). False with a reason
/// in Japanese when it fails; a file already at path is then untouched.
bool WriteSectionDxf(const std::filesystem::path& path, const dvboring::CCross& cross,
                     const dvboring::CCrossBoring& borings, const dvboring::CBorderMng& borders,
                     const CSoilSetting& soils, const SectionDxfOptions& options, std::string& error);

}  // namespace gis
