/*
 * Builds a text DXF drawing in memory. Polyline, Text and Hatch append finished groups to body_ at
 * once, drawing handles from next_ and widening the extents, while Layer collects the layer
 * definitions. Bytes then writes header, tables and blocks around that body. The entity writers
 * take a layer name as given, so callers should pass one that Layer returned, or "0", for the
 * layer table to hold it. Texts and layer names are UTF-8 until EncodeForDrawing turns them into
 * code page 932 on output.
 */
#include "gis/DxfDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <tuple>

#include "ff/Codec.h"

namespace gis::dxf {

namespace {

/// One group: its code right-aligned in three columns, then its value, each on a line of its own.
void Group(std::string& out, int code, std::string_view value) {
  // Holds a four-digit code such as 1071 with CR, LF and the terminator, 7 bytes.
  char c[8];
  std::snprintf(c, sizeof c, "%3d\r\n", code);
  out += c;
  // The value is written as it is. A line break inside it would shift the pairing of codes and
  // values for the rest of the file, which is why texts and layer names go through PlainText
  // first.
  out += value;
  out += "\r\n";
}

// Ten significant digits: 123456.78912 becomes 123456.7891. A result that looks like an integer
// gets ".0", so 5 is written as 5.0 and still reads as a real. NaN and infinity become 0, because
// their printed forms are not numbers to a DXF reader.
std::string Num(double v) {
  if (!std::isfinite(v)) v = 0;
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

void Group(std::string& out, int code, double v) { Group(out, code, Num(v)); }
// Needs a name of its own: Group called with an integer would pick the double overload and write 1
// as 1.0.
void Int(std::string& out, int code, long long v) { Group(out, code, std::to_string(v)); }

/// The characters DXF refuses in symbol table names.
bool RefusedInName(char c) {
  // Compared unsigned, since the bytes of a multi-byte UTF-8 character are 0x80 or above and as
  // signed chars would be negative, hence below 0x20. This way Japanese names pass through byte by
  // byte.
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || std::string_view("<>/\\\":;?*|=`,").find(c) != std::string_view::npos;
}

/// Decodes one UTF-8 character at i (advancing i); U+FFFD for a malformed byte.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many continuation bytes follow, -1 for a byte that cannot lead: 0xE3
  // shifted right by 4 is 14, so two follow. The caller must keep i below s.size().
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  // A sequence that runs past the end of the string also counts as malformed. Only one byte is
  // consumed, so decoding resumes at the next byte and no later character is swallowed.
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((c & 0xC0u) != 0x80u) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3Fu);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

/// The indexed colours' RGB values: 1-9 the named colours, 10-249 24 hues in five shades each at full and half
/// saturation, 250-255 greys.
std::uint32_t IndexedRgb(int index) {
  static const std::uint32_t named[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                          0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
  if (index < 10) return named[index];
  if (index >= 250) {
    static const int greys[6] = {51, 91, 132, 173, 214, 255};
    const auto g = static_cast<std::uint32_t>(greys[index - 250]);
    return (g << 16) | (g << 8) | g;
  }
  // The integer division picks the hue and the last digit the shade. Index 34 gives 24 / 10 = 2,
  // so 30 degrees; its digit 4 gives value 0.6 at full saturation, and the conversion below ends
  // at red 0.6, green 0.3, blue 0.
  const double hue = (index - 10) / 10 * 15.0;
  const int shade = index % 10;
  static const double values[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
  const double value = values[shade / 2];
  const double saturation = shade % 2 == 0 ? 1.0 : 0.5;
  const double c = value * saturation, hp = hue / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) r = c, g = x;
  else if (hp < 2) r = x, g = c;
  else if (hp < 3) g = c, b = x;
  else if (hp < 4) g = x, b = c;
  else if (hp < 5) r = x, b = c;
  else r = c, b = x;
  // Lifts all three channels by the same amount so that the largest equals value; it is 0 at full
  // saturation.
  const double m = value - c;
  const auto byte = [m](double v) { return static_cast<std::uint32_t>(std::lround((v + m) * 255.0)); };
  return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

}  // namespace

// Describes one set of parallel hatch lines. With angle 0, spacing 2 and shift 1 the offset is (1,
// 2); with angle 45, spacing 2 and no shift it is about (-1.414, 1.414). The angle stays in
// degrees in the result, as Hatch writes it.
PatternLine LineFamily(double angle, double spacing, double shift, std::vector<double> dashes, Pt base) {
  const double a = angle * M_PI / 180.0;
  PatternLine line;
  line.angle = angle;
  line.base = base;
  // The step to the next line: `shift` along the lines and `spacing` across them, turned into the drawing's axes.
  line.offset = {shift * std::cos(a) - spacing * std::sin(a), shift * std::sin(a) + spacing * std::cos(a)};
  line.dashes = std::move(dashes);
  return line;
}

// Makes a text fit for one DXF value line. Each run of control characters or Unicode line
// separators becomes a single space, and none is put at the start or after an existing space, so
// "A", CR, LF, "B" gives "A B". Trailing spaces are dropped before the length is checked.
std::string PlainText(const std::string& utf8, std::size_t maxBytes) {
  std::string plain;
  plain.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t cp = NextCodePoint(utf8, i);
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) {
      if (!plain.empty() && plain.back() != ' ') plain += ' ';
    } else if (cp == 0xFFFD && i - start == 1) {
      // One byte consumed means a malformed byte, which is replaced by the encoded U+FFFD. A
      // U+FFFD really present in the text takes three bytes and is copied by the branch below.
      plain += "\xEF\xBF\xBD";
    } else {
      plain.append(utf8, start, i - start);
    }
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  if (plain.size() <= maxBytes) return plain;
  // The mark takes three bytes in UTF-8, so a limit of 10 leaves 7 for the text. With three-byte
  // characters byte 7 is inside one, and the cut moves back to 6 rather than split it.
  const std::string mark = "…";
  std::size_t cut = maxBytes > mark.size() ? maxBytes - mark.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(plain[cut]) & 0xC0u) == 0x80u) --cut;
  return plain.substr(0, cut) + mark;
}

// Returns code page 932 bytes, with maxBytes counted in that encoding and not in UTF-8. A
// character the code page lacks is written as an escape of its code point, such as \U+00E9, which
// CAD programs show as the character.
std::string EncodeForDrawing(const std::string& utf8, std::size_t maxBytes) {
  // Most texts convert whole and fit: one conversion. Only a text with a character the code page lacks (a "?" the
  // text did not have) or one too long is taken a character at a time.
  const std::string whole = ff::Utf8ToCp932(utf8);
  // Counting bytes is enough here: the second byte of a double-byte character in code page 932
  // starts at 0x40, so 0x3F is always a real question mark.
  const auto marks = [](const std::string& text) { return std::count(text.begin(), text.end(), '?'); };
  if (whole.size() <= maxBytes && marks(whole) == marks(utf8)) return whole;
  static const std::string kMark = ff::Utf8ToCp932("…");
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t cp = NextCodePoint(utf8, i);
    std::string one;
    // ASCII bypasses the converter, so a question mark from the text is not taken for a failed
    // conversion and escaped.
    if (cp < 0x80) {
      one = static_cast<char>(cp);
    } else {
      one = ff::Utf8ToCp932(std::string_view(utf8).substr(start, i - start));
      if (one == "?" || one.empty()) {
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(cp));
        one = escape;
      }
    }
    // The mark must still fit where the text is cut.
    const bool last = i >= utf8.size();
    // Room for the mark is kept back until the last character. With a limit of 6 and four two-byte
    // characters, the third would need 4 + 2 + 2 = 8, so the result is two characters and the
    // two-byte mark.
    if (out.size() + one.size() + (last ? 0 : kMark.size()) > maxBytes) {
      if (out.size() + one.size() <= maxBytes && last) {
        out += one;
      } else {
        out += kMark;
      }
      return out;
    }
    out += one;
  }
  return out;
}

// Compares squared distances in RGB over indices 1 to 255; index 0 is left out because in DXF it
// means ByBlock. The strict comparison keeps the lowest index on a tie, so pure white gives 7
// although 255 is white too.
int NearestIndexedColor(std::uint32_t rgb) {
  int best = 7;
  long bestDistance = -1;
  for (int i = 1; i <= 255; ++i) {
    const std::uint32_t c = IndexedRgb(i);
    const long dr = static_cast<long>((c >> 16) & 0xFF) - static_cast<long>((rgb >> 16) & 0xFF);
    const long dg = static_cast<long>((c >> 8) & 0xFF) - static_cast<long>((rgb >> 8) & 0xFF);
    const long db = static_cast<long>(c & 0xFF) - static_cast<long>(rgb & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Fixed handles of the tables, the block records and the dictionaries; entities and records count up from 0x100.
namespace h {
// Handles are hexadecimal text and must be unique in the whole file. A new one here has to differ
// from the others and stay below 100 hex, where the counted handles begin.
constexpr const char* kBlockRecordTable = "1";
constexpr const char* kLayerTable = "2";
constexpr const char* kStyleTable = "3";
constexpr const char* kLinetypeTable = "5";
constexpr const char* kViewTable = "6";
constexpr const char* kUcsTable = "7";
constexpr const char* kVportTable = "8";
constexpr const char* kAppidTable = "9";
constexpr const char* kDimstyleTable = "A";
constexpr const char* kRootDictionary = "C";
constexpr const char* kGroupDictionary = "D";
// Group 330 names an object's owner: each entity written to body_ names the model space record,
// and the BLOCKS section uses both records the same way.
constexpr const char* kModelSpace = "1F";
constexpr const char* kPaperSpace = "1B";
constexpr const char* kModelBlock = "20";
constexpr const char* kModelEnd = "21";
constexpr const char* kPaperBlock = "1C";
constexpr const char* kPaperEnd = "1D";
constexpr const char* kStandardStyle = "11";
constexpr const char* kJapaneseStyle = "12";
constexpr const char* kByBlock = "14";
constexpr const char* kByLayer = "15";
constexpr const char* kContinuous = "16";
constexpr const char* kDashed = "17";
constexpr const char* kLayerZero = "10";
constexpr const char* kAppAcad = "18";
constexpr const char* kVportActive = "19";
constexpr const char* kDimStandard = "1A";
}  // namespace h

/// The text style of every text: a Japanese TrueType font.
constexpr const char* kTextStyle = "JAPANESE";
constexpr const char* kFontFile = "msgothic.ttc";
constexpr const char* kFontFamily = "MS Gothic";

// Layer "0" is built in: Bytes writes its record itself, so layers_ does not hold it and Layer has
// to test for that name separately.
Drawing::Drawing() { layerByText_["0"] = "0"; }

// Each call uses up one number. Bytes carries on from where next_ stands, which keeps the layer
// handles clear of the entity handles.
std::string Drawing::Handle() {
  char text[16];
  std::snprintf(text, sizeof text, "%X", next_++);
  return text;
}

// The first finite point sets both corners, so the box does not start from the origin. Points with
// a NaN or infinite coordinate are left out, since one infinity would stretch the extents and the
// opening view without limit.
void Drawing::Extend(Pt p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (empty_) {
    minX_ = maxX_ = p.x;
    minY_ = maxY_ = p.y;
    empty_ = false;
    return;
  }
  minX_ = std::min(minX_, p.x);
  maxX_ = std::max(maxX_, p.x);
  minY_ = std::min(minY_, p.y);
  maxY_ = std::max(maxY_, p.y);
}

// Returns the DXF name for a layer text. The first call for a text fixes its name, colour and line
// type, and later calls with the same text return that name and ignore the other arguments.
// Different texts that clean up to the same name are kept apart: "A/B" becomes "A_B", and "A:B"
// after it "A_B (2)".
std::string Drawing::Layer(const std::string& text, std::uint32_t rgb, const std::string& linetype) {
  if (const auto it = layerByText_.find(text); it != layerByText_.end()) return it->second;
  std::string base;
  for (char c : PlainText(text, 200)) base += RefusedInName(c) ? '_' : c;
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base.empty()) base = "_";
  std::string name = base;
  const auto taken = [this](const std::string& n) {
    return std::any_of(layers_.begin(), layers_.end(), [&](const LayerDef& l) { return l.name == n; }) || n == "0";
  };
  for (int k = 2; taken(name); ++k) name = base + " (" + std::to_string(k) + ")";
  // The line type must be one that Bytes puts into the LTYPE table, so anything but DASHED falls
  // back to Continuous.
  layers_.push_back({name, rgb & 0xFFFFFFu, linetype == "DASHED" ? "DASHED" : "Continuous"});
  layerByText_[text] = name;
  return name;
}

void Drawing::Polyline(const std::string& layer, const std::vector<Pt>& points, bool closed) {
  // Returns before a handle is taken, so a skipped entity leaves no trace in the drawing.
  if (points.size() < 2) return;
  Group(body_, 0, "LWPOLYLINE");
  Group(body_, 5, Handle());
  Group(body_, 330, h::kModelSpace);
  Group(body_, 100, "AcDbEntity");
  Group(body_, 8, EncodeForDrawing(layer));
  Group(body_, 100, "AcDbPolyline");
  // The count must match the vertex pairs written below. A closed outline needs no repeated first
  // point, because flag 70 = 1 joins the last vertex to the first.
  Int(body_, 90, static_cast<long long>(points.size()));
  Int(body_, 70, closed ? 1 : 0);
  Group(body_, 43, 0.0);
  for (const Pt& p : points) {
    Group(body_, 10, p.x);
    Group(body_, 20, p.y);
    Extend(p);
  }
  ++entities_;
}

void Drawing::Text(const std::string& layer, Pt at, const std::string& text, double height, HAlign ha, VAlign va) {
  const std::string plain = PlainText(text);
  // Written as a negation so that a NaN height is refused as well.
  if (plain.empty() || !(height > 0)) return;
  Group(body_, 0, "TEXT");
  Group(body_, 5, Handle());
  Group(body_, 330, h::kModelSpace);
  Group(body_, 100, "AcDbEntity");
  Group(body_, 8, EncodeForDrawing(layer));
  Group(body_, 100, "AcDbText");
  Group(body_, 10, at.x);
  Group(body_, 20, at.y);
  Group(body_, 30, 0.0);
  Group(body_, 40, height);
  Group(body_, 1, EncodeForDrawing(plain));
  Group(body_, 7, kTextStyle);
  // The enum values go out as numbers, here and for group 73, so HAlign and VAlign must keep the
  // values DXF gives these codes.
  Int(body_, 72, static_cast<int>(ha));
  // For text that is not left-aligned on the baseline, readers place it by this second point and
  // not by group 10. Giving both the same position covers every alignment.
  Group(body_, 11, at.x);
  Group(body_, 21, at.y);
  Group(body_, 31, 0.0);
  Group(body_, 100, "AcDbText");
  Int(body_, 73, static_cast<int>(va));
  // Only the anchor point counts towards the extents; the drawn width depends on the font and is
  // not worked out here.
  Extend(at);
  ++entities_;
}

void Drawing::Hatch(const std::string& layer, const std::vector<Pt>& ring, const Pattern& pattern) {
  if (ring.size() < 3) return;
  // A pattern without lines has nothing to draw, so it is filled solid whatever its name.
  const bool solid = pattern.name == "SOLID" || pattern.lines.empty();
  Group(body_, 0, "HATCH");
  Group(body_, 5, Handle());
  Group(body_, 330, h::kModelSpace);
  Group(body_, 100, "AcDbEntity");
  Group(body_, 8, EncodeForDrawing(layer));
  Group(body_, 100, "AcDbHatch");
  Group(body_, 10, 0.0);
  Group(body_, 20, 0.0);
  Group(body_, 30, 0.0);
  // The extrusion direction (0, 0, 1): the hatch lies in the drawing's XY plane.
  Group(body_, 210, 0.0);
  Group(body_, 220, 0.0);
  Group(body_, 230, 1.0);
  Group(body_, 2, solid ? "SOLID" : pattern.name);
  Int(body_, 70, solid ? 1 : 0);
  Int(body_, 71, 0);
  Int(body_, 91, 1);
  Int(body_, 92, 3);  // an outer boundary given as a polyline
  // No bulges, so each vertex is just an x, y pair; the next group marks the ring as closed, and
  // its first point need not be repeated.
  Int(body_, 72, 0);
  Int(body_, 73, 1);
  Int(body_, 93, static_cast<long long>(ring.size()));
  for (const Pt& p : ring) {
    Group(body_, 10, p.x);
    Group(body_, 20, p.y);
    Extend(p);
  }
  Int(body_, 97, 0);
  Int(body_, 75, 1);
  Int(body_, 76, 1);
  if (!solid) {
    // Angle 0 and scale 1 for the pattern as a whole, since each line below already carries its
    // final angle, base point, offset and dash lengths in drawing units.
    Group(body_, 52, 0.0);
    Group(body_, 41, 1.0);
    Int(body_, 77, 0);
    Int(body_, 78, static_cast<long long>(pattern.lines.size()));
    for (const PatternLine& l : pattern.lines) {
      Group(body_, 53, l.angle);
      Group(body_, 43, l.base.x);
      Group(body_, 44, l.base.y);
      Group(body_, 45, l.offset.x);
      Group(body_, 46, l.offset.y);
      // The dash count comes before the dashes and is 0 for an unbroken line.
      Int(body_, 79, static_cast<long long>(l.dashes.size()));
      for (double d : l.dashes) Group(body_, 49, d);
    }
  }
  Int(body_, 98, 0);
  ++entities_;
}

// Assembles the complete file without changing the drawing, so it can be called repeatedly and
// more entities can be added between calls.
std::string Drawing::Bytes() const {
  // Counts on a copy of next_, which gives the layers the same handles on each call as long as
  // nothing is added.
  unsigned next = next_;
  const auto handle = [&next] {
    char text[16];
    std::snprintf(text, sizeof text, "%X", next++);
    return std::string(text);
  };
  std::vector<std::string> layerHandles;
  // Layer handles are drawn before anything is written because the header comes first and its
  // $HANDSEED must lie above every handle in use. With next_ at 105 hex and three layers, these
  // get 105 to 107 and the seed is 108.
  for (std::size_t i = 0; i < layers_.size(); ++i) layerHandles.push_back(handle());

  std::string out;
  // Opens a symbol table; the caller writes the records and the closing ENDTAB. The count should
  // equal the number of records that follow.
  const auto table = [&out](const char* name, const char* tableHandle, std::size_t count) {
    Group(out, 0, "TABLE");
    Group(out, 2, name);
    Group(out, 5, tableHandle);
    Group(out, 330, "0");
    Group(out, 100, "AcDbSymbolTable");
    Int(out, 70, static_cast<long long>(count));
  };
  const auto record = [&out](const char* type, const std::string& recordHandle, const char* tableHandle,
                             const char* subclass) {
    Group(out, 0, type);
    Group(out, 5, recordHandle);
    Group(out, 330, tableHandle);
    Group(out, 100, "AcDbSymbolTableRecord");
    Group(out, 100, subclass);
  };
  // An empty drawing gets the unit square, so that the extents are valid and the view height below
  // is not 0.
  const double x0 = empty_ ? 0 : minX_, y0 = empty_ ? 0 : minY_, x1 = empty_ ? 1 : maxX_, y1 = empty_ ? 1 : maxY_;

  Group(out, 0, "SECTION");
  Group(out, 2, "HEADER");
  Group(out, 9, "$ACADVER");
  // The format level has to know true colours, because the layer records use group 420.
  Group(out, 1, "AC1018");
  Group(out, 9, "$DWGCODEPAGE");
  // Must agree with the encoding EncodeForDrawing produces, or Japanese texts and layer names
  // would be misread.
  Group(out, 3, "ANSI_932");
  Group(out, 9, "$INSBASE");
  Group(out, 10, 0.0);
  Group(out, 20, 0.0);
  Group(out, 30, 0.0);
  Group(out, 9, "$EXTMIN");
  Group(out, 10, x0);
  Group(out, 20, y0);
  Group(out, 30, 0.0);
  Group(out, 9, "$EXTMAX");
  Group(out, 10, x1);
  Group(out, 20, y1);
  Group(out, 30, 0.0);
  Group(out, 9, "$LTSCALE");
  Group(out, 40, linetypeScale_);
  Group(out, 9, "$TEXTSTYLE");
  Group(out, 7, kTextStyle);
  Group(out, 9, "$CLAYER");
  Group(out, 8, "0");
  Group(out, 9, "$MEASUREMENT");
  Int(out, 70, 1);
  Group(out, 9, "$INSUNITS");
  Int(out, 70, 6);  // metres
  Group(out, 9, "$HANDSEED");
  Group(out, 5, handle());
  Group(out, 0, "ENDSEC");

  Group(out, 0, "SECTION");
  Group(out, 2, "CLASSES");
  Group(out, 0, "ENDSEC");

  Group(out, 0, "SECTION");
  Group(out, 2, "TABLES");

  table("VPORT", h::kVportTable, 1);
  record("VPORT", h::kVportActive, h::kVportTable, "AcDbViewportTableRecord");
  Group(out, 2, "*ACTIVE");
  Int(out, 70, 0);
  Group(out, 10, 0.0);
  Group(out, 20, 0.0);
  Group(out, 11, 1.0);
  Group(out, 21, 1.0);
  // The opening view is centred on the middle of the extents.
  Group(out, 12, (x0 + x1) / 2);
  Group(out, 22, (y0 + y1) / 2);
  Group(out, 13, 0.0);
  Group(out, 23, 0.0);
  Group(out, 14, 1.0);
  Group(out, 24, 1.0);
  Group(out, 15, 1.0);
  Group(out, 25, 1.0);
  Group(out, 16, 0.0);
  Group(out, 26, 0.0);
  Group(out, 36, 1.0);
  Group(out, 17, 0.0);
  Group(out, 27, 0.0);
  Group(out, 37, 0.0);
  // View height that shows all of the extents with a tenth to spare at a width-to-height ratio of
  // 1.6. For 320 by 100 the width decides: 320 / 1.6 = 200, so the height is 220 and the width
  // 352.
  Group(out, 40, std::max(y1 - y0, (x1 - x0) / 1.6) * 1.1);
  Group(out, 41, 1.6);
  Group(out, 42, 50.0);
  Group(out, 43, 0.0);
  Group(out, 44, 0.0);
  Group(out, 50, 0.0);
  Group(out, 51, 0.0);
  Int(out, 71, 0);
  Int(out, 72, 100);
  Int(out, 73, 1);
  Int(out, 74, 3);
  Int(out, 75, 0);
  Int(out, 76, 0);
  Int(out, 77, 0);
  Int(out, 78, 0);
  Group(out, 0, "ENDTAB");

  table("LTYPE", h::kLinetypeTable, 4);
  for (const auto& [recordHandle, name, description, dashes] :
       std::vector<std::tuple<const char*, const char*, const char*, std::vector<double>>>{
           {h::kByBlock, "ByBlock", "", {}},
           {h::kByLayer, "ByLayer", "", {}},
           {h::kContinuous, "Continuous", "Solid line", {}},
           {h::kDashed, "DASHED", "Dashed __ __ __", {3.0, -1.5}}}) {
    record("LTYPE", recordHandle, h::kLinetypeTable, "AcDbLinetypeTableRecord");
    Group(out, 2, name);
    Int(out, 70, 0);
    Group(out, 3, description);
    Int(out, 72, 65);
    Int(out, 73, static_cast<long long>(dashes.size()));
    double total = 0;
    // Gaps are stored as negative lengths, so the pattern length needs absolute values: 3.0 and
    // -1.5 give 4.5.
    for (double d : dashes) total += std::fabs(d);
    Group(out, 40, total);
    for (double d : dashes) {
      Group(out, 49, d);
      Int(out, 74, 0);
    }
  }
  Group(out, 0, "ENDTAB");

  // One more than layers_ holds, for layer "0" written first.
  table("LAYER", h::kLayerTable, layers_.size() + 1);
  record("LAYER", h::kLayerZero, h::kLayerTable, "AcDbLayerTableRecord");
  Group(out, 2, "0");
  Int(out, 70, 0);
  Int(out, 62, 7);
  Group(out, 6, "Continuous");
  Int(out, 370, -3);
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const LayerDef& l = layers_[i];
    record("LAYER", layerHandles[i], h::kLayerTable, "AcDbLayerTableRecord");
    Group(out, 2, EncodeForDrawing(l.name));
    Int(out, 70, 0);
    // Both colours are written: the nearest indexed one for readers that ignore true colours, then
    // the exact RGB value.
    Int(out, 62, NearestIndexedColor(l.rgb));
    Int(out, 420, static_cast<long long>(l.rgb));
    Group(out, 6, l.linetype);
    Int(out, 370, -3);
  }
  Group(out, 0, "ENDTAB");

  table("STYLE", h::kStyleTable, 2);
  for (const auto& [recordHandle, name, font] :
       std::vector<std::tuple<const char*, const char*, const char*>>{{h::kStandardStyle, "Standard", "txt"},
                                                                    {h::kJapaneseStyle, kTextStyle, kFontFile}}) {
    record("STYLE", recordHandle, h::kStyleTable, "AcDbTextStyleTableRecord");
    Group(out, 2, name);
    Int(out, 70, 0);
    Group(out, 40, 0.0);
    Group(out, 41, 1.0);
    Group(out, 50, 0.0);
    Int(out, 71, 0);
    Group(out, 42, 2.5);
    Group(out, 3, font);
    Group(out, 4, "");
    if (std::string_view(name) == kTextStyle) {
      // The font's family name, where CAD programs look for a TrueType font's name.
      Group(out, 1001, "ACAD");
      Group(out, 1000, kFontFamily);
      Int(out, 1071, 0x8000000 | 128);  // the Japanese character set
    }
  }
  Group(out, 0, "ENDTAB");

  table("VIEW", h::kViewTable, 0);
  Group(out, 0, "ENDTAB");
  table("UCS", h::kUcsTable, 0);
  Group(out, 0, "ENDTAB");

  // The extended data of the Japanese text style is filed under the application name ACAD, and
  // such a name has to be registered in this table.
  table("APPID", h::kAppidTable, 1);
  record("APPID", h::kAppAcad, h::kAppidTable, "AcDbRegAppTableRecord");
  Group(out, 2, "ACAD");
  Int(out, 70, 0);
  Group(out, 0, "ENDTAB");

  // Written out by hand because this table differs from the others: it has an additional subclass
  // marker, and its record carries the handle in group 105 instead of 5, so the table and record
  // helpers do not fit.
  Group(out, 0, "TABLE");
  Group(out, 2, "DIMSTYLE");
  Group(out, 5, h::kDimstyleTable);
  Group(out, 330, "0");
  Group(out, 100, "AcDbSymbolTable");
  Int(out, 70, 1);
  Group(out, 100, "AcDbDimStyleTable");
  Int(out, 71, 0);
  Group(out, 0, "DIMSTYLE");
  Group(out, 105, h::kDimStandard);
  Group(out, 330, h::kDimstyleTable);
  Group(out, 100, "AcDbSymbolTableRecord");
  Group(out, 100, "AcDbDimStyleTableRecord");
  Group(out, 2, "Standard");
  Int(out, 70, 0);
  Group(out, 0, "ENDTAB");

  table("BLOCK_RECORD", h::kBlockRecordTable, 2);
  record("BLOCK_RECORD", h::kModelSpace, h::kBlockRecordTable, "AcDbBlockTableRecord");
  Group(out, 2, "*Model_Space");
  record("BLOCK_RECORD", h::kPaperSpace, h::kBlockRecordTable, "AcDbBlockTableRecord");
  Group(out, 2, "*Paper_Space");
  Group(out, 0, "ENDTAB");
  Group(out, 0, "ENDSEC");

  Group(out, 0, "SECTION");
  Group(out, 2, "BLOCKS");
  // Each block record needs a BLOCK and ENDBLK pair of the same name, owned by that record. Both
  // stay empty here because the entities go into the ENTITIES section; group 67 marks the paper
  // space pair.
  for (const auto& [begin, end, owner, name, paper] :
       std::vector<std::tuple<const char*, const char*, const char*, const char*, bool>>{
           {h::kModelBlock, h::kModelEnd, h::kModelSpace, "*Model_Space", false},
           {h::kPaperBlock, h::kPaperEnd, h::kPaperSpace, "*Paper_Space", true}}) {
    Group(out, 0, "BLOCK");
    Group(out, 5, begin);
    Group(out, 330, owner);
    Group(out, 100, "AcDbEntity");
    if (paper) Int(out, 67, 1);
    Group(out, 8, "0");
    Group(out, 100, "AcDbBlockBegin");
    Group(out, 2, name);
    Int(out, 70, 0);
    Group(out, 10, 0.0);
    Group(out, 20, 0.0);
    Group(out, 30, 0.0);
    Group(out, 3, name);
    Group(out, 1, "");
    Group(out, 0, "ENDBLK");
    Group(out, 5, end);
    Group(out, 330, owner);
    Group(out, 100, "AcDbEntity");
    if (paper) Int(out, 67, 1);
    Group(out, 8, "0");
    Group(out, 100, "AcDbBlockEnd");
  }
  Group(out, 0, "ENDSEC");

  Group(out, 0, "SECTION");
  Group(out, 2, "ENTITIES");
  // Already encoded when the entities were added, so it is inserted unchanged.
  out += body_;
  Group(out, 0, "ENDSEC");

  Group(out, 0, "SECTION");
  Group(out, 2, "OBJECTS");
  // The root dictionary has to be the first object. Its ACAD_GROUP entry points by handle to the
  // second dictionary, which names the root as its owner and has no entries.
  Group(out, 0, "DICTIONARY");
  Group(out, 5, h::kRootDictionary);
  Group(out, 330, "0");
  Group(out, 100, "AcDbDictionary");
  Int(out, 281, 1);
  Group(out, 3, "ACAD_GROUP");
  Group(out, 350, h::kGroupDictionary);
  Group(out, 0, "DICTIONARY");
  Group(out, 5, h::kGroupDictionary);
  Group(out, 330, h::kRootDictionary);
  Group(out, 100, "AcDbDictionary");
  Int(out, 281, 1);
  Group(out, 0, "ENDSEC");
  Group(out, 0, "EOF");
  return out;
}

}  // namespace gis::dxf
