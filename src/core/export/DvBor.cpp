#include "export/DvBor.h"

#include "ff/File.h"
#include "ff/Text.h"
#include "soil/SoilSetting.h"

CDvBor CDvBor::From(const CBoring& b, const CSoilSetting& soilTables) {
  CDvBor d;
  d.boringName = b.name;
  d.posEast = ff::RoundStep(b.east, 0.001);
  d.posNorth = ff::RoundStep(b.north, 0.001);
  d.posZ = b.collarElevation;
  // A test without a depth or a layer without a bottom (left out of its group in the file) has no place in the
  // target's columns.
  for (const auto& t : b.nValues) {
    if (!ff::IsMissing(t.depth)) d.valuesN.push_back({t.depth, t.blowCount});
  }
  // The target's layers: the file's two names joined by ","; the engineering geology names of format 4.0 only from
  // files of that version. The stratum label is the soil tables' alone (empty for a name the table lacks, which the
  // target relies on), the name looked up folded as every view looks it up.
  double top = 0.0;
  for (const tagSOIL* layer : LayersTaken(b)) {
    const tagSOIL& l = *layer;
    std::string name = l.firstName;
    if (!l.secondName.empty()) name += "," + l.secondName;
    if (l.firstName.empty() && l.secondName.empty()) name = l.soilName;
    d.soils.push_back({top, l.bottomDepth, name, soilTables.SoilLabelOf(l.soilName, l.averageN)});
    top = l.bottomDepth;
  }
  return d;
}

std::vector<const tagSOIL*> CDvBor::LayersTaken(const CBoring& b) {
  std::vector<const tagSOIL*> taken;
  for (const auto& l : b.layers) {
    if (ff::IsMissing(l.bottomDepth)) continue;
    if (l.group == LayerGroup::Engineering && !(b.dtdVersion >= 4.0)) continue;
    taken.push_back(&l);
  }
  return taken;
}

namespace {

// One line: tabs, text, CR LF.
void Line(std::string& out, int tabs, const std::string& text) {
  out.append(static_cast<std::size_t>(tabs), '\t');
  out += text;
  out += "\r\n";
}

std::string Lf(double v) { return ff::Format("%lf", v); }
std::string Lf3(double v) { return ff::Format("%.3lf", v); }

// The value lines of an N or stratum block: every line but the last ends with ",".
void Values(std::string& out, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) Line(out, 4, values[i] + (i + 1 < values.size() ? "," : ""));
}

std::string Number(const char* key, double v) { return ff::Format("\"%s\" : %lf ", key, v); }
std::string Text(const char* key, const std::string& v) {
  return std::string("\"") + key + "\" : \"" + ff::JsonEscape(v) + "\" ";
}

}  // namespace

std::string CDvBorFile::Render() const {
  std::string out = "\xEF\xBB\xBF";
  Line(out, 0, "{");
  Line(out, 1, "\"BoringInformation\" : {");
  Line(out, 2, "\"Version\" : 1e+000 ");
  Line(out, 1, "}");
  for (const auto& b : borings) {
    Line(out, 1, ",");
    Line(out, 1, "\"BoringData\" : [");
    Line(out, 2, "\"BaseData\" : {");
    Line(out, 3, "\"Name\" : \"" + ff::JsonEscape(b.boringName) + "\"");
    Line(out, 3, "\"AngleXY\" : 0.000000");
    Line(out, 3, "\"AngleZ\" : 0.000000");
    Line(out, 3, "\"Position\" : [");
    Line(out, 4, Lf3(b.posEast) + " ,");
    Line(out, 4, Lf3(b.posNorth) + " ,");
    Line(out, 4, Lf(b.posZ) + " ");
    Line(out, 3, "]");
    Line(out, 2, "}");
    Line(out, 2, ",");
    Line(out, 2, "\"N\" : [");
    for (std::size_t i = 0; i < b.valuesN.size(); ++i) {
      Line(out, 3, i == 0 ? "[" : ",[");
      Values(out, {Number("From", b.valuesN[i].depthFrom), Number("To", 0.0), Number("N", b.valuesN[i].valueN)});
      Line(out, 3, "]");
    }
    Line(out, 2, "]");
    Line(out, 2, ",");
    Line(out, 2, "\"Tiso\" : [");
    for (std::size_t i = 0; i < b.soils.size(); ++i) {
      const CDvBorSoil& s = b.soils[i];
      Line(out, 3, i == 0 ? "[" : ",[");
      Values(out, {Number("From", s.depthFrom), Number("To", s.depthTo), Text("DosituName", s.dosituName),
                   Text("TisoName", s.tisoName)});
      Line(out, 3, "]");
    }
    Line(out, 2, "]");
    Line(out, 1, "]");
  }
  Line(out, 0, "}");
  return out;
}

bool CDvBorFile::WriteGbor(const std::filesystem::path& path) const { return ff::WriteFileAtomic(path, Render()); }
