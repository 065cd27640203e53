// The QML styles of the GeoPackage's layers: one symbol per layer whose colour is data-defined by the feature's
// `color` ("#rrggbb"), so that each soil interval, section, boundary line and the area are drawn in their own colour.
// Symbol layer properties are written both as <Option> maps (what QGIS writes today) and as <prop> elements (what
// older QGIS 3 releases read).
#include <string>
#include <utility>
#include <vector>

#include "gis/GeoPackage.h"

namespace gis {

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

std::string OptionMap(const Props& props) {
  std::string xml = "<Option type=\"Map\">";
  for (const auto& [k, v] : props) xml += "<Option type=\"QString\" name=\"" + k + "\" value=\"" + v + "\"/>";
  xml += "</Option>";
  for (const auto& [k, v] : props) xml += "<prop k=\"" + k + "\" v=\"" + v + "\"/>";
  return xml;
}

/// Data-defined properties: each named property takes the value of the attribute `color`.
std::string ColorFromAttribute(const std::vector<std::string>& properties) {
  std::string xml = "<data_defined_properties><Option type=\"Map\"><Option type=\"QString\" name=\"name\" value=\"\"/>";
  if (properties.empty()) {
    xml += "<Option name=\"properties\"/>";
  } else {
    xml += "<Option type=\"Map\" name=\"properties\">";
    for (const auto& p : properties) {
      xml += "<Option type=\"Map\" name=\"" + p +
             "\"><Option type=\"bool\" name=\"active\" value=\"true\"/>"
             "<Option type=\"QString\" name=\"expression\" value=\"&quot;color&quot;\"/>"
             "<Option type=\"int\" name=\"type\" value=\"3\"/></Option>";
    }
    xml += "</Option>";
  }
  xml += "<Option type=\"QString\" name=\"type\" value=\"collection\"/></Option></data_defined_properties>";
  return xml;
}

std::string Document(const std::string& symbolType, const std::string& layerClass, const Props& props,
                     const std::vector<std::string>& dataDefined, int geometryType) {
  return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
         "<qgis version=\"3.22.0\" styleCategories=\"Symbology\">"
         "<renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\">"
         "<symbols><symbol type=\"" +
         symbolType + "\" name=\"0\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">" + ColorFromAttribute({}) +
         "<layer class=\"" + layerClass + "\" enabled=\"1\" locked=\"0\" pass=\"0\">" + OptionMap(props) +
         ColorFromAttribute(dataDefined) +
         "</layer></symbol></symbols><rotation/><sizescale/></renderer-v2>"
         "<blendMode>0</blendMode><featureBlendMode>0</featureBlendMode>"
         "<layerGeometryType>" +
         std::to_string(geometryType) + "</layerGeometryType></qgis>\n";
}

std::string Marker(const std::string& fill, const std::string& size, const std::vector<std::string>& dataDefined) {
  return Document("marker", "SimpleMarker",
                  {{"name", "circle"},
                   {"color", fill},
                   {"outline_color", "0,0,0,255"},
                   {"outline_style", "solid"},
                   {"outline_width", "0.2"},
                   {"outline_width_unit", "MM"},
                   {"size", size},
                   {"size_unit", "MM"}},
                  dataDefined, 0);
}

std::string Line(const std::string& width, const std::string& style) {
  return Document("line", "SimpleLine",
                  {{"line_color", "0,0,0,255"},
                   {"line_style", style},
                   {"line_width", width},
                   {"line_width_unit", "MM"},
                   {"capstyle", "round"},
                   {"joinstyle", "round"}},
                  {"outlineColor"}, 1);
}

}  // namespace

std::string LayerStyleQml(const std::string& layer) {
  if (layer == "borings") return Marker("255,255,255,255", "2.6", {});
  if (layer == "penetration_tests") return Marker("0,0,255,255", "1.2", {});
  // A vertical line is a point on the map: its round caps draw a dot in the soil colour.
  if (layer == "boring_layers") return Line("1.6", "solid");
  if (layer == "sections") return Line("0.8", "solid");
  if (layer == "boundary_lines") return Line("0.6", "dash");
  if (layer == "boundary_surfaces") {
    return Document("fill", "SimpleFill",
                    {{"color", "128,128,128,110"},
                     {"style", "solid"},
                     {"outline_color", "80,80,80,160"},
                     {"outline_style", "solid"},
                     {"outline_width", "0.2"},
                     {"outline_width_unit", "MM"}},
                    {"fillColor"}, 2);
  }
  if (layer == "area") {
    return Document("fill", "SimpleFill",
                    {{"color", "0,0,0,0"},
                     {"style", "no"},
                     {"outline_color", "255,0,255,255"},
                     {"outline_style", "solid"},
                     {"outline_width", "0.6"},
                     {"outline_width_unit", "MM"}},
                    {"outlineColor"}, 2);
  }
  return {};
}

}  // namespace gis
