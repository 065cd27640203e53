// The QML styles of the GeoPackage's layers: symbols whose colour is data-defined by the feature's `color`
// ("#rrggbb"), so that each soil interval, section, boundary line and the area are drawn in their own colour.
// Symbol layer properties are written both as <Option> maps (what QGIS writes today) and as <prop> elements (what
// older QGIS 3 releases read).
//
// A boring's layers are vertical lines: nothing on a map. Their 2D style draws each boring as a column diagram
// instead, a geometry generator hanging a line from the boring's point downwards by a fixed length on screen per
// metre of depth (`@map_scale` turns paper millimetres into map metres), so the columns read the same at every
// scale; the tests are drawn as dots beside the column at their depth, larger for a higher N. The 3D style draws
// the vertical lines at their elevations, one rule per soil colour (QGIS's 3D materials take no colour attribute).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gis/GeoPackage.h"

namespace gis {

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

/// Paper millimetres per metre of depth of the 2D column diagrams (a 30 m boring: 12 mm); a column starts below
/// the boring's marker (2.6 mm wide), this far below its point.
constexpr const char* kColumnMmPerMetre = "0.4";
constexpr const char* kColumnTopMm = "1.3";

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string OptionMap(const Props& props) {
  std::string xml = "<Option type=\"Map\">";
  for (const auto& [k, v] : props) {
    xml += "<Option type=\"QString\" name=\"" + k + "\" value=\"" + Escaped(v) + "\"/>";
  }
  xml += "</Option>";
  for (const auto& [k, v] : props) xml += "<prop k=\"" + k + "\" v=\"" + Escaped(v) + "\"/>";
  return xml;
}

/// Data-defined properties: each named property takes the value of its expression.
std::string DataDefined(const Props& properties) {
  std::string xml = "<data_defined_properties><Option type=\"Map\"><Option type=\"QString\" name=\"name\" value=\"\"/>";
  if (properties.empty()) {
    xml += "<Option name=\"properties\"/>";
  } else {
    xml += "<Option type=\"Map\" name=\"properties\">";
    for (const auto& [p, expression] : properties) {
      xml += "<Option type=\"Map\" name=\"" + p +
             "\"><Option type=\"bool\" name=\"active\" value=\"true\"/>"
             "<Option type=\"QString\" name=\"expression\" value=\"" +
             Escaped(expression) + "\"/><Option type=\"int\" name=\"type\" value=\"3\"/></Option>";
    }
    xml += "</Option>";
  }
  xml += "<Option type=\"QString\" name=\"type\" value=\"collection\"/></Option></data_defined_properties>";
  return xml;
}

/// Each named property in the feature's `color`.
Props ColorFromAttribute(const std::vector<std::string>& properties) {
  Props props;
  for (const auto& p : properties) props.emplace_back(p, "\"color\"");
  return props;
}

std::string SymbolLayer(const std::string& layerClass, const Props& props, const Props& dataDefined,
                        const std::string& inner = {}) {
  return "<layer class=\"" + layerClass + "\" enabled=\"1\" locked=\"0\" pass=\"0\">" + OptionMap(props) +
         DataDefined(dataDefined) + inner + "</layer>";
}

std::string Symbol(const std::string& symbolType, const std::string& name, const std::string& layers) {
  return "<symbol type=\"" + symbolType + "\" name=\"" + name + "\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">" +
         DataDefined({}) + layers + "</symbol>";
}

std::string Document(const std::string& categories, const std::string& symbol, int geometryType,
                     const std::string& extra = {}) {
  return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
         "<qgis version=\"3.22.0\" styleCategories=\"" +
         categories +
         "\">"
         "<renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\">"
         "<symbols>" +
         symbol +
         "</symbols><rotation/><sizescale/></renderer-v2>" + extra +
         "<blendMode>0</blendMode><featureBlendMode>0</featureBlendMode>"
         "<layerGeometryType>" +
         std::to_string(geometryType) + "</layerGeometryType></qgis>\n";
}

Props MarkerProps(const std::string& fill, const std::string& size) {
  return {{"name", "circle"},      {"color", fill},        {"outline_color", "0,0,0,255"},
          {"outline_style", "solid"}, {"outline_width", "0.2"}, {"outline_width_unit", "MM"},
          {"size", size},          {"size_unit", "MM"}};
}

Props LineProps(const std::string& width, const std::string& style, const std::string& cap,
                const std::string& color = "0,0,0,255") {
  return {{"line_color", color}, {"line_style", style}, {"line_width", width}, {"line_width_unit", "MM"},
          {"capstyle", cap},     {"joinstyle", "round"}};
}

std::string Marker(const std::string& fill, const std::string& size) {
  return Document("Symbology", Symbol("marker", "0", SymbolLayer("SimpleMarker", MarkerProps(fill, size), {})), 0);
}

std::string Line(const std::string& width, const std::string& style, const std::string& opacity = "1") {
  return Document("Symbology",
                  "<symbol type=\"line\" name=\"0\" alpha=\"" + opacity +
                      "\" clip_to_extent=\"1\" force_rhr=\"0\">" + DataDefined({}) +
                      SymbolLayer("SimpleLine", LineProps(width, style, "round"), ColorFromAttribute({"outlineColor"})) +
                      "</symbol>",
                  1);
}

/// A point of the column diagram: below the feature's first point by `depthField` metres of depth.
std::string ColumnPoint(const std::string& depthField) {
  return std::string("make_point(x(start_point($geometry)), y(start_point($geometry)) - (") + kColumnTopMm + " + \"" +
         depthField + "\" * " + kColumnMmPerMetre + ") * @map_scale / 1000)";
}

std::string GeometryGenerator(const std::string& symbolType, const std::string& expression,
                              const std::string& subSymbol) {
  return SymbolLayer("GeometryGenerator",
                     {{"SymbolType", symbolType}, {"geometryModifier", expression}, {"units", "MapUnit"}}, {},
                     subSymbol);
}

/// The relation of a layer's rows to their boring, as QGIS keeps it in a style: the borings layer of the same file,
/// named relative to it so that the file may move.
std::string RelationToBorings(const std::string& layer, const std::string& name, const std::string& gpkgPath) {
  if (gpkgPath.empty()) return "<referencedLayers/>";
  const std::string file = "./" + std::filesystem::path(gpkgPath).filename().string();
  return "<referencedLayers><relation id=\"" + layer + "_boring\" name=\"" + Escaped(name) +
         "\" strength=\"Association\" referencingLayer=\"" + layer + "\" referencedLayer=\"borings\" layerId=\"borings\" "
         "layerName=\"borings\" providerKey=\"ogr\" dataSource=\"" +
         Escaped(file + "|layername=borings") +
         "\"><fieldRef referencingField=\"boring_id\" referencedField=\"boring_id\"/></relation></referencedLayers>";
}

std::string Rgba(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') return "255,255,255,255";
  const auto byte = [&](std::size_t i) { return std::to_string(std::stoi(hex.substr(i, 2), nullptr, 16)); };
  return byte(1) + "," + byte(3) + "," + byte(5) + ",255";
}

/// QGIS's 3D view: the vertical lines at their own elevations, one rule per soil colour.
std::string Columns3D(const std::vector<SoilColour>& colours) {
  std::string xml = "<renderer-3d type=\"rulebased\" layer=\"\">"
                    "<vector-layer-3d-tiling zoom-levels-count=\"3\" show-bounding-boxes=\"0\"/><rules key=\"root\">";
  int i = 0;
  for (const SoilColour& c : colours) {
    const std::string rgba = Rgba(c.color);
    xml += "<rule key=\"soil" + std::to_string(i++) + "\" filter=\"" + Escaped("\"color\" = '" + c.color + "'") +
           "\" description=\"" + Escaped(c.label) +
           "\"><symbol material_type=\"phong\" type=\"line\">"
           "<data alt-clamping=\"absolute\" alt-binding=\"vertex\" simple-lines=\"1\" width=\"6\" height=\"0\" "
           "extrusion-height=\"0\"/>"
           "<material ambient=\"" +
           rgba + "\" diffuse=\"" + rgba +
           "\" specular=\"255,255,255,255\" shininess=\"0\"/></symbol></rule>";
  }
  return xml + "</rules></renderer-3d>";
}

}  // namespace

std::string LayerStyleQml(const std::string& layer, const std::vector<SoilColour>& soilColours,
                          const std::string& gpkgPath) {
  if (layer == "borings") return Marker("255,255,255,255", "2.6");
  if (layer == "penetration_tests") {
    // A tick right of the column at the test's depth, its length by N (0.2 mm, up to 2.2 mm at N 50 and more): the
    // ticks of a boring read as its N-value graph.
    const std::string length = "(0.2 + 2.0 * min(coalesce(\"n_converted\", \"n_value\", 0), 50) / 50)";
    const std::string x = "x(start_point($geometry)) + (1.0 + " + length + " / 2) * @map_scale / 1000";
    const std::string point = "make_point(" + x + ", y(start_point($geometry)) - (" + kColumnTopMm +
                              " + \"depth\" * " + kColumnMmPerMetre + ") * @map_scale / 1000)";
    Props tick = MarkerProps("0,0,0,255", "1");
    tick[0].second = "line";
    tick.push_back({"angle", "90"});
    tick[4].second = "0.3";  // the tick's stroke
    const std::string marker = SymbolLayer("SimpleMarker", tick, {{"size", length}});
    return Document("Symbology|Relations",
                    Symbol("marker", "0", GeometryGenerator("Point", point, Symbol("marker", "@0@0", marker))), 0,
                    RelationToBorings("penetration_tests", "ボーリングの標準貫入試験", gpkgPath));
  }
  if (layer == "boring_layers") {
    const std::string column = "make_line(" + ColumnPoint("top_depth") + ", " + ColumnPoint("bottom_depth") + ")";
    const std::string stroke =
        SymbolLayer("SimpleLine", LineProps("1.6", "solid", "flat"), ColorFromAttribute({"outlineColor"}));
    return Document("Symbology|Symbology3D|Relations",
                    Symbol("line", "0", GeometryGenerator("Line", column, Symbol("line", "@0@0", stroke))), 1,
                    Columns3D(soilColours) + RelationToBorings("boring_layers", "ボーリングの地層", gpkgPath));
  }
  // A section is a wide pale band, so that the dashed boundary lines along it show whatever the drawing order.
  if (layer == "sections") return Line("2.4", "solid", "0.45");
  if (layer == "boundary_lines") return Line("0.6", "dash");
  if (layer == "boundary_surfaces") {
    // Faint in the border's colour on a map, where every surface covers the site: the columns and lines stay clear.
    return Document("Symbology",
                    "<symbol type=\"fill\" name=\"0\" alpha=\"0.15\" clip_to_extent=\"1\" force_rhr=\"0\">" +
                        DataDefined({}) +
                        SymbolLayer("SimpleFill",
                                    {{"color", "128,128,128,255"},
                                     {"style", "solid"},
                                     {"outline_color", "80,80,80,160"},
                                     {"outline_style", "solid"},
                                     {"outline_width", "0.2"},
                                     {"outline_width_unit", "MM"}},
                                    ColorFromAttribute({"fillColor"})) +
                        "</symbol>",
                    2);
  }
  if (layer == "area") {
    return Document("Symbology",
                    Symbol("fill", "0",
                           SymbolLayer("SimpleFill",
                                       {{"color", "0,0,0,0"},
                                        {"style", "no"},
                                        {"outline_color", "255,0,255,255"},
                                        {"outline_style", "solid"},
                                        {"outline_width", "0.6"},
                                        {"outline_width_unit", "MM"}},
                                       ColorFromAttribute({"outlineColor"}))),
                    2);
  }
  return {};
}

}  // namespace gis
