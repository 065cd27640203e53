// A section as a DXF drawing for CAD programs, written through GDAL's DXF driver: X is the distance along the section
// in metres, Y the elevation in metres times the vertical exaggeration (the title states it). Each column interval
// of a boring is a hatch and a closed polyline in its soil colour on the layer of its soil type; boring names
// ("ボーリング"), N values ("N値"), each border's line ("境界線_" + name) in its colour, the frame with its ticks and
// labels ("軸") and the title ("表題") have layers of their own.
//
// The file is DXF of AutoCAD 2007 (AC1021), whose strings are UTF-8: layer names are written as they are; texts go
// through the driver's \U+XXXX escapes, which every DXF version reads. Colours are the nearest of the 255 indexed
// DXF colours (the driver writes no true colours).
#pragma once

#include <filesystem>
#include <string>

class CSoilSetting;
class CBoringFile;

namespace dvboring {
class CCross;
class CCrossBoring;
class CBorderMng;
}  // namespace dvboring

namespace gis {

/// The section's borings re-read in full with their column intervals built from the soil tables, as the boundary
/// input dialog builds them.
void PrepareSectionBorings(const dvboring::CCross& cross, const CBoringFile& mainList, const CSoilSetting& soils,
                           dvboring::CCrossBoring& out);

/// A text made fit for a DXF layer name: the characters DXF refuses in names (< > / \ " : ; ? * | = `) and control
/// characters become "_"; an empty text becomes "_"; a name longer than a DXF value line may be (240 bytes as the
/// driver writes it, a character beyond U+00FF taking 7) is cut and ends in "…".
std::string DxfLayerName(const std::string& text);

/// A text as the driver can store it in a UTF-8 drawing. The driver writes characters beyond U+00FF as \U+XXXX
/// escapes but U+0080..U+00FF as single Latin-1 bytes, which a UTF-8 file cannot hold: those become their
/// full-width or look-alike forms beyond U+00FF ("?" where there is none). A quote, which would end the style
/// string's text, becomes a full-width one; a control character (a line break would end the DXF value) a space. A
/// text longer than a DXF value line may be is cut as layer names are.
std::string DxfText(const std::string& text);

struct SectionDxfOptions {
  double exaggeration = 0;  ///< vertical exaggeration; 0: the section pictures' (dvboring::PictureExaggeration)
};

/// Writes the drawing of the section (borings: its borings with their column intervals built). False with a reason
/// in Japanese when it fails; a file already at path is then untouched.
bool WriteSectionDxf(const std::filesystem::path& path, const dvboring::CCross& cross,
                     const dvboring::CCrossBoring& borings, const dvboring::CBorderMng& borders,
                     const CSoilSetting& soils, const SectionDxfOptions& options, std::string& error);

}  // namespace gis
