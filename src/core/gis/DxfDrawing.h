// A drawing for CAD programs as a DXF file of AutoCAD 2004 (AC1018), written by the program itself: model space in
// metres, layers with true colours (entities take the colour of their layer), solid and pattern hatches whose
// pattern lines are stored in the file, texts in a Japanese text style.
//
// Strings are stored in the drawing's code page, ANSI_932 ($DWGCODEPAGE): every DXF reader of this version decodes
// them from it, so Japanese names and texts read as the same characters in every program, without escapes; a
// character the code page lacks is written as a \U+XXXX escape. Texts lose control characters (a line break becomes
// a space) and are cut at kMaxTextBytes with "…"; layer names lose the characters DXF refuses in names and are made
// unique when two texts fold to one name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gis::dxf {

struct Pt {
  double x = 0, y = 0;
};

/// One family of parallel lines of a hatch pattern, in drawing units: the lines' angle (degrees), a point one of them
/// passes through, the step from one line to the next (along and across, in the drawing's axes), and dashes
/// (positive: drawn, negative: gap, 0: a dot); no dashes: solid lines.
struct PatternLine {
  double angle = 0;
  Pt base;
  Pt offset;
  std::vector<double> dashes;
};

struct Pattern {
  std::string name;  ///< "SOLID" for a solid fill
  std::vector<PatternLine> lines;
};

/// A pattern line family at angle, spacing apart across the lines and shifted by shift along them per line.
PatternLine LineFamily(double angle, double spacing, double shift = 0, std::vector<double> dashes = {}, Pt base = {});

enum class HAlign { Left = 0, Center = 1, Right = 2 };
enum class VAlign { Baseline = 0, Bottom = 1, Middle = 2, Top = 3 };

/// The longest text an entity gets, in bytes of UTF-8, and the longest value line stored (the format's limit is 255).
constexpr std::size_t kMaxTextBytes = 250;
constexpr std::size_t kMaxStoredBytes = 250;

/// A text without control characters (line breaks and tabs become spaces), cut to maxBytes of UTF-8 on a character
/// boundary with "…" at the end when it was longer.
std::string PlainText(const std::string& utf8, std::size_t maxBytes = kMaxTextBytes);

/// The UTF-8 text in the drawing's code page (ANSI_932): CP932 bytes, \U+XXXX for a character CP932 lacks; cut with
/// "…" where it would pass maxBytes as stored (escapes take 7 bytes a character).
std::string EncodeForDrawing(const std::string& utf8, std::size_t maxBytes = kMaxStoredBytes);

/// The nearest of the 255 indexed DXF colours (1..255) to rgb, for readers that take no true colours.
int NearestIndexedColor(std::uint32_t rgb);

class Drawing {
 public:
  Drawing();

  /// Adds a layer (or finds the one of that text) in rgb (0xRRGGBB) and a line type ("Continuous" or "DASHED");
  /// returns the DXF name the layer got: valid and distinct from the names of other texts.
  std::string Layer(const std::string& text, std::uint32_t rgb, const std::string& linetype = "Continuous");

  void Polyline(const std::string& layer, const std::vector<Pt>& points, bool closed = false);
  void Text(const std::string& layer, Pt at, const std::string& text, double height, HAlign h = HAlign::Left,
            VAlign v = VAlign::Baseline);
  /// A hatch over the closed ring; a pattern's lines are drawn in the layer's colour, a solid one fills with it.
  void Hatch(const std::string& layer, const std::vector<Pt>& ring, const Pattern& pattern);

  /// The scale of the DASHED line type (its dashes are 3 and 1.5 units long at 1).
  void SetLinetypeScale(double scale) { linetypeScale_ = scale > 0 ? scale : 1; }

  /// The whole file.
  std::string Bytes() const;

  std::size_t EntityCount() const { return entities_; }

 private:
  std::string Handle();
  void Extend(Pt p);

  struct LayerDef {
    std::string name;
    std::uint32_t rgb;
    std::string linetype;
  };
  std::vector<LayerDef> layers_;
  std::map<std::string, std::string> layerByText_;
  std::string body_;
  std::size_t entities_ = 0;
  unsigned next_ = 0x100;
  double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
  bool empty_ = true;
  double linetypeScale_ = 1;
};

}  // namespace gis::dxf
