// The section graph: its frame and fitted view, zoom limits, the column drawing at chosen pixels, N-value texts,
// the hit test and Shift snapping in pixels, and the pictures it saves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>
#include <optional>
#include <fstream>

#include "GuiTestMain.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "ff/Missing.h"
#include "section/Cross.h"
#include "section/SectionGraph.h"
#include "section/SectionFrame.h"
#include "section/SectionPicture.h"
#include "soil/SoilSetting.h"

namespace {

/// A boring for the graph without files: name, distance along the section, collar, length, intervals and tests.
CBoring Column(const std::string& name, double distance, double collar, double length,
               std::vector<tagDRAWSOIL> soils, std::vector<tagBORING> tests = {}) {
  CBoring b;
  b.name = name;
  b.sectionDistance = distance;
  b.collarElevation = collar;
  b.totalLength = length;
  b.drawSoils = std::move(soils);
  b.nValues = std::move(tests);
  return b;
}

tagDRAWSOIL Interval(const std::string& soil, double depth, int range, bool layerBottom = true) {
  tagDRAWSOIL s;
  s.soilName = soil;
  s.depth = depth;
  s.nRangeIndex = range;
  s.isLayerBottom = layerBottom;
  return s;
}

tagBORING NTest(double depth, double n) {
  tagBORING t;
  t.depth = depth;
  t.nValue = t.blowCount = n;
  return t;
}

/// Soil tables: 表土 (one class, brown), 粘性土 (classes from 0 green and from 4 blue).
CSoilSetting Soils() {
  CSoilSetting s;
  s.types.types = {{"表土", {{0, 0x205080}}}, {"粘性土", {{0, 0x00C000}, {4, 0xC00000}}}};
  s.names.rows = {{"表土", "表土"}, {"粘土", "粘性土"}};
  return s;
}

struct Fixture {
  std::vector<CBoring> borings;
  dvboring::CCrossBoring list;
  dvboring::CCross cross;
  dvboring::CBorderMng borders;
  CSoilSetting soils = Soils();
  CSectionGraph graph;

  explicit Fixture(std::vector<CBoring> b) : borings(std::move(b)) {
    list.ownsItems = false;
    for (CBoring& x : borings) list.items.push_back(&x);
    graph.SetBorings(&list);
    graph.cross = &cross;
    graph.borders = &borders;
    graph.soils = &soils;
    graph.SetArea(QRectF(0, 0, 800, 500));
  }
  QImage Paint() const {
    QImage image(800, 500, QImage::Format_RGB32);
    QPainter p(&image);
    graph.Paint(p);
    return image;
  }
};

QRgb At(const QImage& image, const QPointF& at) { return image.pixel(at.toPoint()) & 0xFFFFFF; }

/// A black pixel within one pixel of `at` (lines fall on whole pixels).
bool BlackNear(const QImage& image, const QPointF& at) {
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if ((image.pixel(static_cast<int>(at.x()) + dx, static_cast<int>(at.y()) + dy) & 0xFFFFFF) == 0) return true;
    }
  }
  return false;
}

}  // namespace

TEST(SectionGraph, FrameFromTheBorings) {
  struct Case {
    double collar1, length1, collar2, length2, distance2;
    double dMax, eMin, eMax;
  };
  const Case cases[] = {
      // top 12.3 -> 13 + 1 = 14 -> 15; bottom 12.3 - 20 = -7.7 -> -8 -> -10; length 58.2 -> 59
      {12.3, 20.0, 8.0, 10.0, 58.2, 59, -10, 15},
      // top exactly 14 -> 15 -> 15; bottom exactly -5 stays -5; length exactly 40
      {14.0, 19.0, 3.0, 8.0, 40.0, 40, -5, 15},
      // top 4 -> 5 -> 5; bottom 0.5 -> 0 -> 0
      {4.0, 3.5, 2.0, 1.0, 12.5, 13, 0, 5},
  };
  for (const Case& c : cases) {
    Fixture f({Column("A", 0, c.collar1, c.length1, {}), Column("B", c.distance2, c.collar2, c.length2, {})});
    const SectionExtent e = f.graph.Extent();
    EXPECT_EQ(e.dMin, 0);
    EXPECT_EQ(e.dMax, c.dMax);
    EXPECT_EQ(e.eMin, c.eMin);
    EXPECT_EQ(e.eMax, c.eMax);
    // The fitted view: 15 % of the width on each side, 18 % of the height above and 2 % below.
    const auto w = f.graph.FittedWorld();
    EXPECT_DOUBLE_EQ(w.left, -0.15 * c.dMax);
    EXPECT_DOUBLE_EQ(w.right, 1.15 * c.dMax);
    EXPECT_DOUBLE_EQ(w.top, c.eMax + 0.18 * (c.eMax - c.eMin));
    EXPECT_DOUBLE_EQ(w.bottom, c.eMin - 0.02 * (c.eMax - c.eMin));
  }
  // An empty section still has a frame to draw in, and the note about columns outside it.
  Fixture empty({});
  EXPECT_EQ(empty.graph.Extent().dMax, 100);
  EXPECT_EQ(empty.graph.Extent().eMin, 10);
  EXPECT_EQ(empty.graph.Extent().eMax, 15);
  EXPECT_TRUE(empty.graph.HasBoringOutsideFrame());
  Fixture noCollar({Column("A", 0, 5, 10, {}), Column("B", 20, ff::kMissing, 10, {})});
  EXPECT_TRUE(noCollar.graph.HasBoringOutsideFrame());
  Fixture collars({Column("A", 0, 5, 10, {}), Column("B", 20, 3, 10, {})});
  EXPECT_FALSE(collars.graph.HasBoringOutsideFrame());
}

TEST(SectionGraph, ZoomStopsAtItsLimitsAndKeepsThePointUnderTheCursor) {
  Fixture f({Column("A", 0, 10, 20, {}), Column("B", 50, 8, 20, {})});
  const QPointF cursor(300, 200);
  const SectionPoint under = f.graph.ToWorld(cursor);
  for (int i = 0; i < 60; ++i) f.graph.Zoom(1, cursor);
  EXPECT_DOUBLE_EQ(f.graph.scale(), 10.0);
  const QPointF pan = f.graph.pan();
  f.graph.Zoom(1, cursor);  // one more notch changes nothing
  EXPECT_EQ(f.graph.pan(), pan);
  const QPointF back = f.graph.ToScreen(under.distance, under.elevation);
  EXPECT_NEAR(back.x(), cursor.x(), 1e-6);
  EXPECT_NEAR(back.y(), cursor.y(), 1e-6);
  for (int i = 0; i < 100; ++i) f.graph.Zoom(-1, cursor);
  EXPECT_DOUBLE_EQ(f.graph.scale(), 0.1);
  f.graph.Zoom(-3, QPointF(10, 10));
  EXPECT_DOUBLE_EQ(f.graph.scale(), 0.1);
  f.graph.Zoom(2, cursor);
  EXPECT_NEAR(f.graph.scale(), 0.1 * 1.1 * 1.1, 1e-12);
  f.graph.Fit();
  EXPECT_EQ(f.graph.scale(), 1.0);
  EXPECT_EQ(f.graph.pan(), QPointF(0, 0));
  // Screen and section coordinates are each other's inverse.
  f.graph.Pan(QPointF(13, -7));
  const QPointF s = f.graph.ToScreen(12.5, -3.25);
  const SectionPoint w = f.graph.ToWorld(s);
  EXPECT_NEAR(w.distance, 12.5, 1e-9);
  EXPECT_NEAR(w.elevation, -3.25, 1e-9);
}

TEST(SectionGraph, ColumnsInTheirSoilColoursWithTheTopsoilCrossed) {
  // Boring A: 表土 to 1 m, clay with N 2 (class 0, green) to 5 m, clay with N 10 (class 1, blue) to 10 m.
  Fixture f({Column("A", 0, 10, 10,
                    {Interval("表土", 1, 0), Interval("粘土", 5, 0, false), Interval("粘土", 10, 1)},
                    {NTest(2, 2), NTest(7, 10)}),
             Column("B", 40, 8, 12, {Interval("未知の土", 12, -1)})});
  const QImage image = f.Paint();
  const double w = f.graph.ColumnHalfWidth();
  EXPECT_DOUBLE_EQ(w, (1.3 * 40) / 120);
  // Inside each interval, off the diagonals: its colour (0x00BBGGRR in the tables).
  EXPECT_EQ(At(image, f.graph.ToScreen(0 + w * 0.5, 10 - 3)), 0x00C000u);
  EXPECT_EQ(At(image, f.graph.ToScreen(0 + w * 0.5, 10 - 8)), 0x0000C0u);
  // A soil name the tables do not know is white.
  EXPECT_EQ(At(image, f.graph.ToScreen(40 + w * 0.5, 8 - 6)), 0xFFFFFFu);
  // The topsoil rectangle: its fill away from the diagonals, black where they cross (its centre).
  const QPointF topLeft = f.graph.ToScreen(-w, 10), bottomRight = f.graph.ToScreen(w, 9);
  const QPointF centre = (topLeft + bottomRight) / 2;
  EXPECT_TRUE(BlackNear(image, centre));
  EXPECT_EQ(At(image, QPointF(centre.x(), topLeft.y() + 2)), 0x805020u);
  // The layer line at 5 m is not drawn (a class split inside a layer); the one at 1 m is.
  EXPECT_FALSE(BlackNear(image, f.graph.ToScreen(w * 0.5, 5)));
  EXPECT_TRUE(BlackNear(image, f.graph.ToScreen(w * 0.5, 9)));
  // N values in the palette's third colour, right of the column at their depth.
  const QPointF n = f.graph.ToScreen(w, 10 - 7);
  int blue = 0;
  for (int x = static_cast<int>(n.x()) + 2; x < static_cast<int>(n.x()) + 30; ++x) {
    for (int y = static_cast<int>(n.y()) - 8; y < static_cast<int>(n.y()) + 8; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 150 && c.red() < 100 && c.green() < 100) ++blue;
    }
  }
  EXPECT_GT(blue, 3);
}

TEST(SectionGraph, NValueTexts) {
  const std::pair<double, const char*> cases[] = {
      {49, "49"}, {50, ">50"}, {7, " 7"}, {0, " 0"}, {49.9999, "50"}, {60, ">60"}, {50 - 1e-14, ">50"}, {123.4, ">123"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(CSectionGraph::NValueText(n).toStdString(), text) << n;
}

TEST(SectionGraph, HitTestAndShiftSnapping) {
  Fixture f({Column("A", 0, 10, 10, {Interval("粘土", 4, 0), Interval("粘土", 10, 1)}),
             Column("B", 30, 6, 10, {Interval("粘土", 10, 0)})});
  f.borders.Add();
  const int id = f.borders.borders[0].id;
  auto& line = f.cross.lines.LineFor(id);
  line.AddPoint(10, 2);
  line.AddPoint(20, 1);
  const QPointF p1 = f.graph.ToScreen(20, 1);
  EXPECT_EQ(f.graph.HitTest(p1 + QPointF(3, 0), id), 1);
  EXPECT_EQ(f.graph.HitTest(p1 + QPointF(0, -3), id), 1);
  EXPECT_EQ(f.graph.HitTest(p1 + QPointF(4, 0), id), -1);
  EXPECT_EQ(f.graph.HitTest(p1 + QPointF(3, 0), id + 1), -1);  // another border's line

  // Shift: the nearest of the boundary points and the column points (top, interval bottoms) on screen.
  const QPointF nearLayer = f.graph.ToScreen(0, 6) + QPointF(5, 3);
  EXPECT_EQ(f.graph.ClickPosition(nearLayer, true), (SectionPoint{0, 6}));
  const QPointF nearTop = f.graph.ToScreen(30, 6) + QPointF(-2, -6);
  EXPECT_EQ(f.graph.ClickPosition(nearTop, true), (SectionPoint{30, 6}));
  const QPointF nearPoint = f.graph.ToScreen(10, 2) + QPointF(1, 1);
  EXPECT_EQ(f.graph.ClickPosition(nearPoint, true), (SectionPoint{10, 2}));
  // Without Shift: the raw position to the millimetre.
  const SectionPoint raw = f.graph.ClickPosition(nearLayer, false);
  const SectionPoint exact = f.graph.ToWorld(nearLayer);
  EXPECT_NEAR(raw.distance, exact.distance, 0.0005);
  EXPECT_NEAR(raw.elevation, exact.elevation, 0.0005);
  EXPECT_EQ(raw.distance, std::round(exact.distance * 1000) / 1000);

  // No point and no boring: Shift gives the raw position.
  Fixture empty({});
  const QPointF at(400, 250);
  EXPECT_FALSE(empty.graph.SnapTarget(at).has_value());
  const SectionPoint r = empty.graph.ClickPosition(at, true);
  EXPECT_NEAR(r.distance, empty.graph.ToWorld(at).distance, 1e-9);
}

TEST(SectionGraph, PicturesInThreeFormats) {
  Fixture f({Column("A", 0, 10, 10, {Interval("表土", 1, 0), Interval("粘土", 10, 1)}, {NTest(2, 12)}),
             Column("B", 30, 6, 10, {Interval("粘土", 10, 0)})});
  f.borders.Add();
  f.cross.lines.LineFor(f.borders.borders[0].id).AddPoint(0, 5);
  // Two soil types used, one of them in two classes (in N order), the boundary line and the ground surface (no
  // water levels): five legend entries.
  const auto legend = f.graph.Legend();
  ASSERT_EQ(legend.size(), 5u);
  EXPECT_EQ(legend[4].label.toStdString(), "地表面");
  EXPECT_EQ(legend[0].label.toStdString(), "表土");
  EXPECT_EQ(legend[1].label.toStdString(), "粘性土 (N>0)");
  EXPECT_EQ(legend[2].label.toStdString(), "粘性土 (N>4)");
  EXPECT_EQ(legend[3].label.toStdString(), "境界線1");
  EXPECT_TRUE(legend[3].line);

  dvtest::TempDir dir;
  const auto head = [](const std::filesystem::path& p, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    return s;
  };
  const std::filesystem::path png = dir / "断面.png", svg = dir / "断面.svg", pdf = dir / "断面.pdf";
  ASSERT_TRUE(SaveSectionPicture(f.graph, "断面1", QString::fromStdString(png.string())));
  ASSERT_TRUE(SaveSectionPicture(f.graph, "断面1", QString::fromStdString(svg.string())));
  ASSERT_TRUE(SaveSectionPicture(f.graph, "断面1", QString::fromStdString(pdf.string())));
  EXPECT_EQ(head(png, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(head(pdf, 5), "%PDF-");
  std::ifstream svgIn(svg);
  const std::string svgText((std::istreambuf_iterator<char>(svgIn)), {});
  EXPECT_NE(svgText.find("<svg"), std::string::npos);
  EXPECT_NE(svgText.find("断面図：断面1"), std::string::npos);
  const QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.size(), QSize(1600, 1000));
  // A folder that does not exist cannot take a picture.
  EXPECT_FALSE(SaveSectionPicture(f.graph, "x", QString::fromStdString((dir / "no/such.png").string())));
}

TEST(SectionGraph, LegendGroupsByTypeThenClassNAndNamesTheLines) {
  // First use: clay of the upper class, an unknown soil, topsoil, clay of the lower class.
  Fixture f({Column("A", 0, 10, 10, {Interval("粘土", 2, 1), Interval("未知の土", 4, -1)}),
             Column("B", 30, 6, 10, {Interval("表土", 1, 0), Interval("粘土", 10, 0)})});
  f.borders.Add();
  f.borders.Add();
  f.borders.Add();
  f.borders.borders[0].name = "砂層下面";
  f.borders.borders[1].name = "空の線";  // a line without points is not in the legend
  f.borders.borders[2].name = "基盤岩上面";
  f.cross.lines.LineFor(f.borders.borders[2].id).AddPoint(0, 1);
  f.cross.lines.LineFor(f.borders.borders[1].id);
  f.cross.lines.LineFor(f.borders.borders[0].id).AddPoint(0, 5);
  std::vector<std::string> labels;
  for (const auto& e : f.graph.Legend()) labels.push_back(e.label.toStdString() + (e.line ? " [線]" : ""));
  EXPECT_EQ(labels, (std::vector<std::string>{"表土", "粘性土 (N>0)", "粘性土 (N>4)", "未知の土", "砂層下面 [線]",
                                              "基盤岩上面 [線]", "地表面 [線]"}));
}

// A layer the name table lacks is drawn in the type of its symbol or name; the legend tells that type apart as
// estimated, and the column is filled in the type's colour, not left white.
TEST(SectionGraph, EstimatedTypesHaveTheirOwnLegendEntries) {
  tagDRAWSOIL bySymbol = Interval("砂質粘性土", 3, 0);
  bySymbol.soilSymbol = "CH-S";
  Fixture f({Column("A", 0, 10, 10, {Interval("粘土", 2, 0), bySymbol, Interval("粘土混り砂質シルト", 10, 1)})});
  std::vector<std::string> labels;
  for (const auto& e : f.graph.Legend()) labels.push_back(e.label.toStdString());
  EXPECT_EQ(labels, (std::vector<std::string>{"粘性土 (N>0)", "粘性土（推定） (N>0)", "粘性土（推定） (N>4)"}));
  const QImage image = f.Paint();
  const QPointF inEstimated = f.graph.ToScreen(0, 10 - 2.5);
  EXPECT_EQ(At(image, inEstimated), 0x00C000u);  // 0x00BBGGRR 0x00C000: green
}

TEST(SectionGraph, BoundaryLinesAreLabelledAtBothEnds) {
  Fixture f({Column("A", 0, 10, 10, {Interval("粘土", 10, 0)}), Column("B", 40, 8, 10, {Interval("粘土", 10, 0)})});
  f.borders.Add();
  f.borders.borders[0].name = "砂層下面";
  f.borders.borders[0].color = 0x0000FF;  // red
  auto& line = f.cross.lines.LineFor(f.borders.borders[0].id);
  line.AddPoint(10, 4);
  line.AddPoint(30, 3);
  const QImage image = f.Paint();
  const auto redPixels = [&](double fromX, double toX, double y) {
    int n = 0;
    for (int x = static_cast<int>(fromX); x < static_cast<int>(toX); ++x) {
      for (int dy = -10; dy <= 10; ++dy) {
        const QColor c = image.pixelColor(x, static_cast<int>(y) + dy);
        if (c.red() > 120 && c.green() < 90 && c.blue() < 90) ++n;
      }
    }
    return n;
  };
  const QPointF first = f.graph.ToScreen(10, 4), last = f.graph.ToScreen(30, 3);
  EXPECT_GT(redPixels(last.x() + 5, last.x() + 80, last.y()), 5);
  EXPECT_GT(redPixels(first.x() - 80, first.x() - 5, first.y()), 5);
}

// An inferred border is drawn dashed (gaps along it), a confirmed one solid; a fill lies between a border and the
// next one, under the columns; the legend says both.
TEST(SectionGraph, LineStylesAndFillsBetweenBorders) {
  Fixture f({Column("A", 0, 10, 12, {Interval("粘土", 12, 0)}), Column("B", 60, 10, 12, {Interval("粘土", 12, 0)})});
  for (int i = 0; i < 3; ++i) f.borders.Add();
  f.borders.borders[0].name = "上";
  f.borders.borders[0].color = 0x0000FF;  // red, confirmed
  f.borders.borders[0].fill = 0xFFC080;   // light blue (0x00BBGGRR) down to 中
  f.borders.borders[1].name = "中";
  f.borders.borders[1].color = 0xFF0000;  // blue, inferred
  f.borders.borders[1].style = dvboring::BorderStyle::Inferred;
  f.borders.borders[2].name = "下";
  f.borders.current = 2;
  for (const auto& [id, e] : {std::pair{1, 6.0}, std::pair{2, 2.0}, std::pair{3, -1.0}}) {
    auto& line = f.cross.lines.LineFor(id);
    line.AddPoint(5, e);
    line.AddPoint(55, e);
  }
  const QImage image = f.Paint();
  // Along each line between its end marks: how many pixels of its colour and how many white ones.
  const auto along = [&](double e, QRgb colour) {
    int on = 0, off = 0;
    const int y = static_cast<int>(std::round(f.graph.ToScreen(0, e).y()));
    for (int x = static_cast<int>(f.graph.ToScreen(10, e).x()); x < f.graph.ToScreen(50, e).x(); ++x) {
      bool hit = false;
      for (int dy = -1; dy <= 1; ++dy) hit = hit || (image.pixel(x, y + dy) & 0xFFFFFF) == colour;
      (hit ? on : off) += 1;
    }
    return std::pair{on, off};
  };
  const auto [redOn, redOff] = along(6.0, 0xFF0000);
  EXPECT_GT(redOn, 100);
  EXPECT_EQ(redOff, 0);  // solid
  const auto [blueOn, blueOff] = along(2.0, 0x0000FF);
  EXPECT_GT(blueOn, 30);
  EXPECT_GT(blueOff, 30);  // dashed
  EXPECT_EQ(At(image, f.graph.ToScreen(30, 4.0)), 0x80C0FFu);   // filled between 上 and 中
  EXPECT_EQ(At(image, f.graph.ToScreen(30, 0.5)), 0xFFFFFFu);   // nothing between 中 and 下
  // The column B over the fill (in its colour, green), beside the frame's right edge.
  EXPECT_EQ(At(image, f.graph.ToScreen(60 - f.graph.ColumnHalfWidth() / 2, 4.0)), 0x00C000u);
  std::vector<std::string> legend;
  for (const auto& e : f.graph.Legend()) {
    legend.push_back(e.label.toStdString() + (e.line ? (e.dashed ? " [破線]" : " [線]") : ""));
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"粘性土 (N>0)", "上 [線]", "中 [破線]", "下 [線]", "上～中",
                                              "地表面 [線]"}));
}

// Crowded labels: two borings 1.5 m apart (their names would overprint), a crossing at the second one with its name
// at the top of the frame over the names, N values every metre on a third boring and a line ending just left of
// them. No label overprints another (N values of one column aside), and the first boring's name, on the elevation
// axis, is not crossed by it ("R-2" would read "R+2").
TEST(SectionGraph, LabelsDoNotOverprintEachOtherOrTheAxis) {
  std::vector<tagBORING> tests;
  for (int d = 1; d <= 10; ++d) tests.push_back(NTest(d, 5 * d));
  Fixture f({Column("R-2", 0, 14, 10, {Interval("粘土", 10, 0)}), Column("R-3", 1.5, 14, 10, {Interval("粘土", 10, 0)}),
             Column("R-4", 20, 14, 10, {Interval("粘土", 10, 0)}, tests)});
  f.graph.crossings.push_back({1.5, "断面X-X'", {}});
  f.borders.Add();
  f.borders.borders[0].name = "砂層下面";
  auto& line = f.cross.lines.LineFor(f.borders.borders[0].id);
  line.AddPoint(0.5, 9);
  line.AddPoint(19.0, 9);  // its name would start on R-4's N value at 5 m
  QImage image(800, 500, QImage::Format_RGB32);
  QPainter p(&image);
  f.graph.Paint(p);
  const auto labels = f.graph.LabelLayout(QFontMetricsF(p.font()));
  p.end();
  using Kind = CSectionGraph::PlacedLabel::Kind;
  std::map<Kind, int> counts;
  for (const auto& l : labels) ++counts[l.kind];
  EXPECT_EQ(counts[Kind::BoringName], 3);
  EXPECT_EQ(counts[Kind::NValue], 10);
  EXPECT_EQ(counts[Kind::CrossingName], 1);
  EXPECT_EQ(counts[Kind::LineName], 2);
  const auto noOverlaps = [](const std::vector<CSectionGraph::PlacedLabel>& all) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (std::size_t j = i + 1; j < all.size(); ++j) {
        EXPECT_FALSE(all[i].box.intersects(all[j].box))
            << all[i].text.toStdString() << " over " << all[j].text.toStdString();
      }
    }
  };
  noOverlaps(labels);
  // Squeezed to 5 pixels a metre, the tests 1 m apart are thinned to the values that fit, from the top down.
  {
    CSectionGraph squeezed = f.graph;
    squeezed.SetFixedScale(f.graph.PixelsPerMetreX(), 5);
    const QFontMetricsF fm(QFont{});
    const auto thin = squeezed.LabelLayout(fm);
    std::vector<QString> values;
    for (const auto& l : thin) {
      if (l.kind == Kind::NValue) values.push_back(l.text);
    }
    const int step = static_cast<int>(std::ceil(fm.height() / 5 - 0.1));
    ASSERT_GE(step, 2);
    EXPECT_EQ(values.size(), static_cast<std::size_t>((10 + step - 1) / step));
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), " 5");
    noOverlaps(thin);
  }
  // The frame's left edge runs through R-2's name box, but the name is drawn over it: the pixel column there is dark
  // only where the glyphs are.
  const auto r2 = std::find_if(labels.begin(), labels.end(), [](const auto& l) { return l.text == "R-2"; });
  ASSERT_NE(r2, labels.end());
  const int x = static_cast<int>(std::round(f.graph.ToScreen(0, 0).x()));
  ASSERT_TRUE(r2->box.left() < x && x < r2->box.right());
  int dark = 0, rows = 0;
  for (int y = static_cast<int>(r2->box.top()) + 1; y < static_cast<int>(r2->box.bottom()) - 1; ++y, ++rows) {
    if (qGray(image.pixel(x, y)) < 100) ++dark;
  }
  EXPECT_LT(dark, rows / 2) << dark << " of " << rows;
}

namespace {
/// Rows of the image with a dark pixel between x0 and x1.
std::vector<int> DarkRows(const QImage& image, int x0, int x1, int y0, int y1) {
  std::vector<int> rows;
  for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
      if (qGray(image.pixel(x, y)) < 100) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}
}  // namespace

TEST(SectionGraph, AxisLabelsClearOfColumnsAndOfEachOther) {
  // A wide area makes the columns wider than the old fixed gap before the elevation labels.
  Fixture f({Column("A", 0, 10, 10, {Interval("粘土", 10, 0)}), Column("B", 40, 8, 10, {Interval("粘土", 10, 0)})});
  Fixture bare({Column("A", 0, 10, 10, {}), Column("B", 40, 8, 10, {})});
  for (Fixture* x : {&f, &bare}) x->graph.SetArea(QRectF(0, 0, 2400, 1500));
  const auto paint = [](const Fixture& x) {
    QImage image(2400, 1500, QImage::Format_RGB32);
    QPainter p(&image);
    x.graph.Paint(p);
    return image;
  };
  const QImage with = paint(f), without = paint(bare);
  const double columnLeft = f.graph.ToScreen(-f.graph.ColumnHalfWidth(), 0).x();
  ASSERT_GT(f.graph.ToScreen(0, 0).x() - columnLeft, 10);  // wider than the old gap
  // Left of the first column the labels are drawn exactly as without columns, and they are there.
  const int x1 = static_cast<int>(columnLeft) - 1;
  EXPECT_EQ(with.copy(0, 0, x1, 1500), without.copy(0, 0, x1, 1500));
  EXPECT_FALSE(DarkRows(with, 0, x1, 0, 1500).empty());

  // 標高(m) and the top label are separate bands of rows (a blank row between them).
  const QFontMetricsF fm(QFont{});
  const double top = f.graph.ToScreen(0, f.graph.Extent().eMax).y();
  const int titleRight = static_cast<int>(f.graph.AxisPosition().x() - f.graph.ElevationLabelGap());
  const auto rows = DarkRows(without, titleRight - static_cast<int>(fm.horizontalAdvance("標高(m)")), titleRight + 1,
                             static_cast<int>(top - 4 * fm.height()), static_cast<int>(top + fm.height()));
  ASSERT_FALSE(rows.empty());
  bool gap = false;
  for (std::size_t i = 1; i < rows.size(); ++i) gap = gap || rows[i] > rows[i - 1] + 1;
  EXPECT_TRUE(gap);
}

TEST(SectionGraph, DistanceTitleFitsWithALargeFont) {
  // As on a PDF page at 300 dpi: the labels and the 距離(m) title stay inside the drawing area.
  Fixture f({Column("A", 0, 10, 10, {}), Column("B", 40, 8, 10, {})});
  QFont font;
  font.setPixelSize(38);
  const QFontMetricsF fm(font);
  f.graph.SetAxisMargin(CSectionGraph::AxisMarginFor(fm));
  f.graph.SetArea(QRectF(0, 0, 1600, 1000));
  QImage image(1600, 1000, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.setFont(font);
    f.graph.Paint(p);
  }
  const double axisY = f.graph.AxisPosition().y();
  const double right = f.graph.ToScreen(f.graph.Extent().dMax, 0).x();
  // The title's line: below the labels' line, right-aligned at the frame's right edge.
  const auto rows = DarkRows(image, static_cast<int>(right - fm.horizontalAdvance("距離(m)")), static_cast<int>(right),
                             static_cast<int>(axisY + 8 + fm.height() + 2), 1000);
  EXPECT_GT(rows.size(), fm.height() / 3);
}

TEST(SectionGraph, ZoomedInTheAxesStayAtTheEdges) {
  Fixture f({Column("A", 0, 10, 10, {Interval("粘土", 10, 0)}), Column("B", 40, 8, 10, {Interval("粘土", 10, 0)})});
  f.graph.Zoom(25, QPointF(400, 250));
  const QPointF frameCorner = f.graph.ToScreen(f.graph.Extent().dMin, f.graph.Extent().eMin);
  ASSERT_LT(frameCorner.x(), 0);
  ASSERT_GT(frameCorner.y(), 500);
  const QPointF axis = f.graph.AxisPosition();
  EXPECT_GT(axis.x(), 0);
  EXPECT_LT(axis.x(), 400);
  EXPECT_LT(axis.y(), 500 - f.graph.axisMargin() + 1);
  const QImage image = f.Paint();
  // The axis lines are drawn, with labels beside them on white.
  EXPECT_TRUE(BlackNear(image, QPointF(axis.x(), 200)));
  EXPECT_TRUE(BlackNear(image, QPointF(600, axis.y())));
  EXPECT_FALSE(DarkRows(image, 0, static_cast<int>(axis.x()) - 8, 0, static_cast<int>(axis.y())).empty());
  EXPECT_FALSE(DarkRows(image, static_cast<int>(axis.x()) + 1, 800, static_cast<int>(axis.y()) + 8, 500).empty());
}

int main(int argc, char** argv) { return dvtest::RunGuiTests(argc, argv); }

// Extreme frames (a collar of -1e17 m, a height range of a few ulps) paint in bounded time with bounded ticks.
TEST(SectionGraph, ExtremeFramesPaintWithBoundedTicks) {
  const struct {
    const char* name;
    double collar1, length1, collar2, length2;
  } cases[] = {{"collar -1e17", -1e17, 10, 10, 10},
               {"collar 1e300", 1e300, 10, 10, 10},
               {"tiny height range", 1e-300, 1e-300, 2e-300, 1e-300},
               {"no height range", 5, 0, 5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBoring a = Column("A", 0, c.collar1, c.length1, {Interval("粘土", c.length1, 0)});
    CBoring b = Column("B", 100, c.collar2, c.length2, {Interval("粘土", c.length2, 0)});
    Fixture f({a, b});
    const QImage image = f.Paint();
    EXPECT_FALSE(image.isNull());
  }
  EXPECT_TRUE(dvboring::TickValues(-1e17, 10, 1.0).empty());
  EXPECT_LE(dvboring::TickValues(-1e17, 10, dvboring::NiceStep(1e17, 8)).size(), 10u);
}

namespace fs = std::filesystem;

// A picture on a disk that fills up during the write, or on a read-only disk, fails and leaves the previous file
// and nothing beside it; with room it is written whole.
TEST(SectionPicture, AFullOrReadOnlyDiskKeepsThePreviousPicture) {
  dvtest::SmallDisk disk(4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root with the privilege to mount)";
  Fixture f({Column("A", 0, 10, 20, {Interval("粘土", 20, 0)}), Column("B", 100, 8, 15, {Interval("粘土", 15, 4)})});
  for (const char* name : {"s.png", "s.svg", "s.pdf"}) {
    SCOPED_TRACE(name);
    const QString path = QString::fromStdString((disk / name).string());
    dvtest::WriteBytes(disk / name, "previous");
    struct Room {
      std::size_t free;
      bool readOnly;
    };
    for (const Room room : {Room{0, false}, Room{4096, false}, Room{0, true}}) {
      if (room.readOnly) {
        ASSERT_TRUE(disk.ReadOnly(true));
      } else {
        ASSERT_TRUE(disk.LeaveFree(room.free));
      }
      EXPECT_FALSE(SaveSectionPicture(f.graph, "断面1", path));
      if (room.readOnly) {
        ASSERT_TRUE(disk.ReadOnly(false));
      } else {
        disk.Free();
      }
      EXPECT_EQ(dvtest::ReadBytes(disk / name), "previous");
      EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 1);
    }
    EXPECT_TRUE(SaveSectionPicture(f.graph, "断面1", path));
    EXPECT_NE(dvtest::ReadBytes(disk / name), "previous");
    fs::remove(disk / name);
  }
}

// A 125 m boring beside a 10 m one: a chosen elevation range cuts the frame (and the long column at its bottom), a
// vertical exaggeration sets the ratio of the axes' pixels per metre, and the wheel zooms one axis alone.
TEST(SectionGraph, ElevationRangeExaggerationAndZoomPerAxis) {
  Fixture f({Column("A", 0, 10, 125, {Interval("粘土", 125, 0)}), Column("B", 200, 8, 10, {Interval("粘土", 10, 0)})});
  EXPECT_DOUBLE_EQ(f.graph.Extent().eMin, -115);
  EXPECT_DOUBLE_EQ(f.graph.Extent().eMax, 15);
  f.graph.SetElevationRange(12, -10);
  EXPECT_DOUBLE_EQ(f.graph.Extent().eMin, -10);
  EXPECT_DOUBLE_EQ(f.graph.Extent().eMax, 12);
  const double w = f.graph.ColumnHalfWidth();
  {
    const QImage image = f.Paint();
    EXPECT_EQ(At(image, f.graph.ToScreen(w * 0.5, -9)), 0x00C000u);     // inside the frame: the column
    EXPECT_EQ(At(image, f.graph.ToScreen(w * 0.5, -10.3)), 0xFFFFFFu);  // below it: nothing
  }
  // The bounds in either order; a missing bound is the borings'.
  f.graph.SetElevationRange(-10, 12);
  EXPECT_DOUBLE_EQ(f.graph.Extent().eMax, 12);
  f.graph.SetElevationRange(ff::kMissing, -20);
  EXPECT_DOUBLE_EQ(f.graph.Extent().eMax, 15);
  EXPECT_DOUBLE_EQ(f.graph.Extent().eMin, -20);

  for (const double v : {1.0, 5.0, 10.0, 50.0}) {
    SCOPED_TRACE(v);
    f.graph.SetExaggeration(v);
    EXPECT_NEAR(f.graph.PixelsPerMetreY() / f.graph.PixelsPerMetreX(), v, 1e-9);
    EXPECT_TRUE(f.graph.WorldFits());
    const SectionExtent e = f.graph.Extent();
    const QRectF frame(f.graph.ToScreen(e.dMin, e.eMax), f.graph.ToScreen(e.dMax, e.eMin));
    EXPECT_TRUE(f.graph.area().contains(frame)) << frame.left() << "," << frame.top() << " " << frame.width();
    const SectionPoint back = f.graph.ToWorld(f.graph.ToScreen(123.25, -4.5));
    EXPECT_NEAR(back.distance, 123.25, 1e-9);
    EXPECT_NEAR(back.elevation, -4.5, 1e-9);
  }
  f.graph.SetExaggeration(0);

  const QPointF at(400, 200);
  const SectionPoint under = f.graph.ToWorld(at);
  const double x0 = f.graph.PixelsPerMetreX(), y0 = f.graph.PixelsPerMetreY();
  const struct {
    CSectionGraph::ZoomAxes axes;
    int notches;
    double x, y;  // the scales afterwards
  } zooms[] = {{CSectionGraph::ZoomAxes::Distance, 3, 1.331, 1.0},
               {CSectionGraph::ZoomAxes::Elevation, 2, 1.331, 1.21},
               {CSectionGraph::ZoomAxes::Both, -1, 1.331 / 1.1, 1.1},
               {CSectionGraph::ZoomAxes::Elevation, -100, 1.331 / 1.1, 0.1}};
  for (const auto& z : zooms) {
    f.graph.Zoom(z.notches, at, z.axes);
    EXPECT_NEAR(f.graph.scale(), z.x, 1e-9);
    EXPECT_NEAR(f.graph.scaleY(), z.y, 1e-9);
    EXPECT_NEAR(f.graph.PixelsPerMetreX(), x0 * z.x, 1e-9);
    EXPECT_NEAR(f.graph.PixelsPerMetreY(), y0 * z.y, 1e-9);
    const SectionPoint still = f.graph.ToWorld(at);
    EXPECT_NEAR(still.distance, under.distance, 1e-9);
    EXPECT_NEAR(still.elevation, under.elevation, 1e-9);
  }
  f.graph.Fit();
  EXPECT_EQ(f.graph.scaleY(), 1.0);
}

namespace {

// Runs a program with arguments; its standard output, or nothing when it cannot run.
std::optional<QByteArray> RunProgram(const QString& program, const QStringList& args) {
  const QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(found, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput();
}

/// The frame of the graph on page 1 of a PDF, measured on the page drawn at 254 dpi (10 pixels a millimetre) by the
/// PDF reader, above `belowMm` millimetres from the paper's bottom (a title block there is left out): its top and
/// bottom edges are the longest black horizontal runs (a sheet's border aside), its width their length. Millimetres
/// wide and high.
std::optional<QSizeF> FrameOnPaperMm(const QString& pdf, const std::filesystem::path& dir, double belowMm = 0) {
  const QString stem = QString::fromStdString((dir / "page").string());
  if (!RunProgram("pdftoppm", {"-r", "254", "-gray", "-singlefile", pdf, stem})) return std::nullopt;
  QImage page(stem + ".pgm");
  if (page.isNull()) return std::nullopt;
  page = page.convertToFormat(QImage::Format_Grayscale8);
  // Black only: the soil colours of the columns and the grid are far from black.
  const auto black = [&](int x, int y) { return page.constBits()[y * page.bytesPerLine() + x] < 60; };
  const int rowsUsed = page.height() - static_cast<int>(belowMm * 10);
  std::vector<int> runs(static_cast<std::size_t>(std::max(0, rowsUsed)));
  for (int y = 0; y < rowsUsed; ++y) {
    for (int x = 0, run = 0; x < page.width(); ++x) {
      run = black(x, y) ? run + 1 : 0;
      runs[static_cast<std::size_t>(y)] = std::max(runs[static_cast<std::size_t>(y)], run);
    }
  }
  // A sheet's border runs nearly the paper's width: the frame is the longest run below it.
  int longest = 0;
  for (const int r : runs) {
    if (r < page.width() * 9 / 10) longest = std::max(longest, r);
  }
  int top = -1, bottom = -1;
  for (int y = 0; y < rowsUsed; ++y) {
    if (std::abs(runs[static_cast<std::size_t>(y)] - longest) <= 2) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0 || bottom <= top) return std::nullopt;
  return QSizeF((longest - 1) / 10.0, (bottom - top) / 10.0);
}

}  // namespace

// The scale a picture or a sheet states is the scale its frame measures on the paper, as a PDF reader draws it.
TEST(SectionPictures, TheStatedScaleIsTheScaleDrawn) {
  dvtest::TempDir dir;
  // 0 .. 100 m, 10 .. -5 m; the columns end above the frame's bottom, which stays one line.
  Fixture f({Column("A", 0, 5, 9, {Interval("粘土", 9, 0)}), Column("B", 100, 4, 8, {Interval("粘土", 8, 0)})});
  ASSERT_DOUBLE_EQ(f.graph.Extent().dMax, 100);
  ASSERT_DOUBLE_EQ(f.graph.Extent().eMax - f.graph.Extent().eMin, 15);
  const auto scaleOf = [](const QString& text, const char* axis) {
    const QRegularExpression re(QString(axis) + "\\s*1:(\\d+)");
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
  };

  // The fitted picture states whatever scale it is drawn at.
  const QString fitted = QString::fromStdString((dir / "fitted.pdf").string());
  ASSERT_TRUE(SaveSectionPicture(f.graph, "A-A'", fitted));
  const auto text = RunProgram("pdftotext", {"-enc", "UTF-8", fitted, "-"});
  ASSERT_TRUE(text) << "pdftotext (poppler-utils, scripts/setup.sh) could not read the file";
  const QString stated = QString::fromUtf8(*text);
  const auto frame = FrameOnPaperMm(fitted, dir.path());
  ASSERT_TRUE(frame) << "pdftoppm (poppler-utils) could not draw the file";
  const double h = scaleOf(stated, "水平"), v = scaleOf(stated, "鉛直");
  ASSERT_GT(h, 0) << stated.toStdString();
  EXPECT_NEAR(100.0 * 1000 / frame->width(), h, h * 0.005) << stated.toStdString();
  EXPECT_NEAR(15.0 * 1000 / frame->height(), v, v * 0.005) << stated.toStdString();

  // A sheet at 1:1000 x 1:100 does not fit A4 (the frame and its room are 180 mm high) and fits A3.
  SectionSheet sheet;
  sheet.horizontal = 1000;
  sheet.vertical = 100;
  sheet.site = "テスト現場";
  const QString a4 = QString::fromStdString((dir / "a4.pdf").string());
  EXPECT_FALSE(SectionFitsSheet(f.graph, sheet));
  EXPECT_FALSE(SaveSectionSheetPdf(f.graph, "A-A'", sheet, a4));
  EXPECT_FALSE(QFile::exists(a4));
  sheet.a3 = true;
  ASSERT_TRUE(SectionFitsSheet(f.graph, sheet));
  const QString a3 = QString::fromStdString((dir / "a3.pdf").string());
  ASSERT_TRUE(SaveSectionSheetPdf(f.graph, "A-A'", sheet, a3));
  const auto info = RunProgram("pdfinfo", {a3});
  ASSERT_TRUE(info);
  EXPECT_TRUE(QString::fromUtf8(*info).contains(QRegularExpression("Page size:.*\\(A3\\)")))
      << info->toStdString();
  const QString block = QString::fromUtf8(RunProgram("pdftotext", {"-enc", "UTF-8", a3, "-"}).value_or(""));
  EXPECT_EQ(scaleOf(block, "水平"), 1000) << block.toStdString();
  EXPECT_EQ(scaleOf(block, "鉛直"), 100) << block.toStdString();
  EXPECT_TRUE(block.contains("鉛直倍率 10 倍")) << block.toStdString();
  EXPECT_TRUE(block.contains("テスト現場"));
  EXPECT_TRUE(block.contains("A3 横"));
  const auto measured = FrameOnPaperMm(a3, dir.path(), 40);  // above the title block
  ASSERT_TRUE(measured);
  EXPECT_NEAR(measured->width(), 100.0, 0.3);   // 100 m at 1:1000
  EXPECT_NEAR(measured->height(), 150.0, 0.3);  // 15 m at 1:100
}

// The ground surface runs from collar to collar in distance order; the groundwater line through each boring's water
// level below its collar, with a mark at each; borings without the values are left out; either can be hidden.
TEST(SectionGraph, GroundSurfaceAndGroundwaterLines) {
  std::vector<CBoring> borings = {Column("A", 0, 10, 10, {Interval("粘土", 10, 0)}),
                                  Column("C", 60, 4, 10, {Interval("粘土", 10, 0)}),
                                  Column("B", 30, 8, 10, {Interval("粘土", 10, 0)}),
                                  Column("D", 80, ff::kMissing, 10, {Interval("粘土", 10, 0)})};
  borings[0].waterLevelUsed = 2.5;
  borings[1].waterLevelUsed = 1.0;
  borings[3].waterLevelUsed = 1.0;  // no collar: no level
  Fixture f(std::move(borings));
  EXPECT_EQ(f.graph.GroundLine(), (std::vector<SectionPoint>{{0, 10}, {30, 8}, {60, 4}}));
  EXPECT_EQ(f.graph.WaterLine(), (std::vector<SectionPoint>{{0, 7.5}, {60, 3}}));
  const auto brown = [](QRgb c) {
    const QColor q(c);
    return std::abs(q.red() - 120) < 40 && std::abs(q.green() - 72) < 40 && q.blue() < 70;
  };
  const auto blueNear = [](const QImage& image, const QPointF& at) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const QColor c = image.pixelColor(static_cast<int>(at.x()) + dx, static_cast<int>(at.y()) + dy);
        if (c.blue() > 180 && c.red() < 80) return true;
      }
    }
    return false;
  };
  {
    const QImage image = f.Paint();
    // Half way between B and C, off the columns: the ground line at 6 m; the water line at 0 .. 60 m.
    const QPointF ground = f.graph.ToScreen(45, 6);
    bool found = false;
    for (int dy = -2; dy <= 2 && !found; ++dy) found = brown(image.pixel(ground.toPoint() + QPoint(0, dy)));
    EXPECT_TRUE(found);
    // The ▽ at C's level: its top edge 8 pixels above the level.
    EXPECT_TRUE(blueNear(image, f.graph.ToScreen(60, 3) + QPointF(0, -8)));
  }
  f.graph.showGround = false;
  f.graph.showWater = false;
  {
    const QImage image = f.Paint();
    const QPointF ground = f.graph.ToScreen(45, 6);
    for (int dy = -2; dy <= 2; ++dy) EXPECT_FALSE(brown(image.pixel(ground.toPoint() + QPoint(0, dy))));
    EXPECT_FALSE(blueNear(image, f.graph.ToScreen(60, 3) + QPointF(0, -8)));
  }
  EXPECT_TRUE(f.graph.Legend().empty() || !f.graph.Legend().back().line);
}

// The ground surface from the elevation files replaces the line from collar to collar; the water line goes through
// the reading chosen at each boring.
TEST(SectionGraph, GroundFromTheElevationsAndTheWaterReadingChosen) {
  std::vector<CBoring> borings = {Column("A", 0, 10, 10, {Interval("粘土", 10, 0)}),
                                  Column("B", 40, 8, 10, {Interval("粘土", 10, 0)})};
  borings[0].waterLevelUsed = 2.0;
  borings[0].waterReadings = {3.0, 1.0, 2.0};
  borings[1].waterLevelUsed = 4.0;
  borings[1].waterReadings = {4.0};
  Fixture f(std::move(borings));
  const struct {
    dvboring::WaterReading reading;
    std::vector<SectionPoint> water;
  } cases[] = {{dvboring::WaterReading::Mean, {{0, 8}, {40, 4}}},
               {dvboring::WaterReading::First, {{0, 7}, {40, 4}}},
               {dvboring::WaterReading::Last, {{0, 8}, {40, 4}}},
               {dvboring::WaterReading::Shallowest, {{0, 9}, {40, 4}}},
               {dvboring::WaterReading::Deepest, {{0, 7}, {40, 4}}}};
  for (const auto& c : cases) {
    f.graph.waterReading = c.reading;
    EXPECT_EQ(f.graph.WaterLine(), c.water) << static_cast<int>(c.reading);
  }
  EXPECT_EQ(f.graph.GroundLine(), (std::vector<SectionPoint>{{0, 10}, {40, 8}}));
  f.graph.groundProfile = {{0, 10.5}, {20, 12.0}, {40, 8.5}};
  EXPECT_EQ(f.graph.GroundLine(), f.graph.groundProfile);
  // Drawn through the profile's hump at 20 m, 12 m (above the collars' line, which passes 9 m there).
  const QImage image = f.Paint();
  const QPointF hump = f.graph.ToScreen(20, 12);
  bool brown = false;
  for (int dy = -2; dy <= 2 && !brown; ++dy) {
    const QColor q(image.pixel(hump.toPoint() + QPoint(0, dy)));
    brown = std::abs(q.red() - 120) < 40 && std::abs(q.green() - 72) < 40 && q.blue() < 70;
  }
  EXPECT_TRUE(brown);
}
