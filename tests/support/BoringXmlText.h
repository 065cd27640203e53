// Small boring exchange XML documents for tests that need many files with chosen values.
#pragma once

#include <cstdio>
#include <string>

namespace dvtest {

/// A format-3 boring file with the given name, position (decimal degrees) and collar elevation text.
inline std::string BoringXmlText(const std::string& name, double lon, double lat, const std::string& elevation) {
  auto dms = [](double v, const char* prefix) {
    const int d = static_cast<int>(v);
    const int m = static_cast<int>((v - d) * 60);
    const double s = ((v - d) * 60 - m) * 60;
    char buf[256];
    std::snprintf(buf, sizeof buf, "<%s_度>%d</%s_度><%s_分>%d</%s_分><%s_秒>%.3f</%s_秒>", prefix, d, prefix, prefix,
                  m, prefix, prefix, s, prefix);
    return std::string(buf);
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ボーリング情報 DTD_version=\"3.00\"><標題情報>"
         "<ボーリング名>" + name + "</ボーリング名>" + dms(lon, "経度") + dms(lat, "緯度") +
         "<孔口標高>" + elevation + "</孔口標高><総掘進長>10.0</総掘進長></標題情報>"
         "<コア情報><岩石土区分><岩石土区分_下端深度>10.0</岩石土区分_下端深度>"
         "<岩石土区分_岩石土名>砂</岩石土区分_岩石土名></岩石土区分></コア情報></ボーリング情報>\n";
}

}  // namespace dvtest
