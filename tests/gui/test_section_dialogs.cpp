// The section dialog, the boundary input dialog and the boundary information dialog: what the mouse and the buttons
// do to the sections, the checks on OK, Cancel restoring the opening copy, and undo/redo.
#include <gtest/gtest.h>

#include "ff/Codec.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <QApplication>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "BoringXmlText.h"
#include "GuiTestMain.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "boring/BoringReader.h"
#include "boring/BoringFile.h"
#include "boring/BoringGroup.h"
#include "section/BorderDlgs.h"
#include "section/CrossDlg.h"
#include "section/SectionGraphView.h"
#include "section/SectionPrintDlg.h"
#include "soil/SoilSetting.h"

namespace fs = std::filesystem;

namespace {

/// A boring list of one group with borings A, B, C (collars 10, 8, 6 m, 10 m deep), 30 m apart, files on disk.
struct Borings {
  dvtest::TempDir dir;
  CBoringFile list;
  CSoilSetting soils;

  Borings() {
    CBoringGroup& group = list.AddGroup("g1");
    const char* names[] = {"A", "B", "C"};
    const char* collars[] = {"10.0", "8.0", "6.0"};
    for (int i = 0; i < 3; ++i) {
      const fs::path file = dir / (std::string(names[i]) + ".xml");
      std::ofstream(file, std::ios::binary) << dvtest::BoringXmlText(names[i], 140.9 + 0.001 * i, 38.2, collars[i]);
      CBoring b;
      EXPECT_TRUE(ReadBoring(file.string(), &b, nullptr));
      b.east = 30.0 * i;
      b.north = 0;
      group.Add(b);
    }
    soils.types.types = {{"砂質土", {{0, 0x00FFFF}}}};
    soils.names.rows = {{"砂", "砂質土"}};
  }
};

/// Sections "断面1" (A, B, C) and "断面2" (A, C) with one border drawn on both.
dvboring::CCrossAry TwoSections(const CBoringFile& list) {
  dvboring::CCrossAry crosses;
  dvboring::CCross& one = crosses.AddCross();
  for (int i = 0; i < 3; ++i) one.AddBoring(0, i, list);
  dvboring::CCross& two = crosses.AddCross();
  two.AddBoring(0, 0, list);
  two.AddBoring(0, 2, list);
  const int id = crosses.borders.Add().id;
  crosses.crosses[0].lines.LineFor(id).AddPoint(5, 3);
  crosses.crosses[1].lines.LineFor(id).AddPoint(7, 2);
  crosses.SetCurrent(0);
  return crosses;
}

void Click(CBorderInputDlg& d, const QPointF& at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = {}) {
  d.MousePressed(at, button, modifiers);
  d.MouseReleased(at, button, modifiers);
}

}  // namespace

TEST(CrossDialog, MapClicksUndoRedoAndCancel) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  const dvboring::CCrossAry before = crosses;
  crosses.AddCross();  // 追加: a new section, gone again on Cancel
  ASSERT_EQ(crosses.current, 2);
  CCrossDlg dialog(crosses, before, b.list);
  EXPECT_EQ(dialog.nameEdit().text().toStdString(), "断面3");

  // The map's cross-section tool edits the section; the dialog follows and records each edit.
  crosses.Current()->AddBoring(0, 1, b.list);
  dialog.SectionEdited();
  crosses.Current()->AddBoring(0, 2, b.list);
  dialog.SectionEdited();
  ASSERT_EQ(dialog.grid().rowCount(), 2);
  EXPECT_EQ(dialog.grid().item(1, 1)->text().toStdString(), "C");
  EXPECT_EQ(dialog.grid().item(1, 2)->text().toStdString(), "g1");
  const dvboring::CCross afterTwo = *crosses.Current();
  dialog.ClearBorings();
  EXPECT_EQ(crosses.Current()->BoringCount(), 0);
  dialog.Undo();
  EXPECT_EQ(*crosses.Current(), afterTwo);
  dialog.Undo();
  dialog.Undo();
  EXPECT_EQ(crosses.Current()->BoringCount(), 0);
  EXPECT_FALSE(dialog.CanUndo());
  dialog.Redo();
  dialog.Redo();
  EXPECT_EQ(*crosses.Current(), afterTwo);
  EXPECT_TRUE(dialog.CanRedo());

  bool changed = true;
  QObject::connect(&dialog, &CCrossDlg::finishedEditing, [&](bool c) { changed = c; });
  dialog.reject();
  EXPECT_FALSE(changed);
  EXPECT_TRUE(crosses.Equals(before));
  EXPECT_EQ(crosses.crosses.size(), 2u);
}

TEST(CrossDialog, NameIsRequiredAndOkWithoutChangeIsCancel) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  const dvboring::CCrossAry before = crosses;
  {
    CCrossDlg dialog(crosses, before, b.list);
    dialog.show();
    dialog.nameEdit().setText("");
    dialog.accept();
    EXPECT_EQ(sink.Last(), "名称を入力してください。");
    EXPECT_TRUE(dialog.isVisible());
    bool changed = true;
    QObject::connect(&dialog, &CCrossDlg::finishedEditing, [&](bool c) { changed = c; });
    dialog.nameEdit().setText("断面1");
    dialog.accept();
    EXPECT_FALSE(changed);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(crosses.Equals(before));
  }
  CCrossDlg dialog(crosses, before, b.list);
  bool changed = false;
  QObject::connect(&dialog, &CCrossDlg::finishedEditing, [&](bool c) { changed = c; });
  dialog.nameEdit().setText("測線A-A'");
  dialog.SetColor(0x0000FF);
  dialog.accept();
  EXPECT_TRUE(changed);
  EXPECT_EQ(crosses.crosses[0].name, "測線A-A'");
  EXPECT_EQ(crosses.crosses[0].color, 0x0000FFu);
}

TEST(BorderInput, MouseEditsOnlyWithTheInformationDialogOpen) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  const dvboring::CCrossAry before = crosses;
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  QApplication::processEvents();
  CSectionGraph& graph = dialog.view().graph();
  ASSERT_EQ(dialog.view().graph().borings()->items.size(), 3u);
  EXPECT_FALSE(dialog.outsideNote().isVisible());
  EXPECT_EQ(dialog.coordinates().text().toStdString(), " 距離: ---.---m   標高: ---.---m");

  // Without the information dialog a click does nothing.
  Click(dialog, graph.ToScreen(20, 4));
  EXPECT_TRUE(crosses.Equals(before));

  // 追加: a second border, current, with its information dialog; clicks add points, a right click removes the last.
  dialog.AddBorder();
  ASSERT_NE(dialog.infoDialog(), nullptr);
  EXPECT_EQ(crosses.borders.borders.size(), 2u);
  EXPECT_EQ(dialog.infoDialog()->nameEdit().text().toStdString(), "境界線2");
  const int id = crosses.borders.borders[1].id;
  Click(dialog, graph.ToScreen(10, 5));
  Click(dialog, graph.ToScreen(40, 2));
  Click(dialog, graph.ToScreen(55, 0));
  Click(dialog, graph.ToScreen(55, 0), Qt::RightButton);
  const auto& line = crosses.Current()->lines.LineFor(id);
  ASSERT_EQ(line.points.size(), 2u);
  EXPECT_NEAR(line.points[0].distance, 10, 0.01);
  EXPECT_NEAR(line.points[1].elevation, 2, 0.01);
  EXPECT_EQ(dialog.infoDialog()->points().rowCount(), 2);

  // Shift snaps onto the bottom of boring B's column (8 m collar, 10 m deep: -2 m at 30 m).
  Click(dialog, graph.ToScreen(30, -2) + QPointF(4, -3), Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_EQ(line.points.size(), 3u);
  EXPECT_EQ(line.points[2].distance, 30);
  EXPECT_EQ(line.points[2].elevation, -2);

  // Move mode: a point picked 3 pixels away follows the mouse up and down and keeps its distance; with Ctrl it also
  // moves along the section, and takes the release position.
  dialog.infoDialog()->moveMode().setChecked(true);
  EXPECT_EQ(dialog.mode(), CBorderInputDlg::Mode::Move);
  const QPointF p0 = graph.ToScreen(line.points[0].distance, line.points[0].elevation);
  const double d0 = line.points[0].distance;
  dialog.MousePressed(p0 + QPointF(3, 0), Qt::LeftButton, {});
  dialog.MouseDragged(graph.ToScreen(12, 6), {});
  EXPECT_EQ(line.points[0].distance, d0);
  EXPECT_NEAR(line.points[0].elevation, 6, 0.01);
  dialog.MouseDragged(graph.ToScreen(12, 6), Qt::ControlModifier);
  EXPECT_NEAR(line.points[0].distance, 12, 0.01);
  dialog.MouseReleased(graph.ToScreen(15, 7), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_NEAR(line.points[0].distance, 15, 0.01);
  EXPECT_NEAR(line.points[0].elevation, 7, 0.01);
  // 4 pixels away picks nothing.
  const QPointF moved = graph.ToScreen(line.points[0].distance, line.points[0].elevation);
  const auto kept = line.points;
  dialog.MousePressed(moved + QPointF(4, 0), Qt::LeftButton, {});
  dialog.MouseReleased(graph.ToScreen(20, 0), Qt::LeftButton, {});
  EXPECT_EQ(line.points, kept);

  // Undo back to the start and forward again.
  const dvboring::CCrossAry end = crosses;
  int undos = 0;
  while (dialog.CanUndo()) {
    dialog.Undo();
    ++undos;
  }
  EXPECT_EQ(undos, 7);  // the border, three adds, a remove, the snapped add, the move
  EXPECT_TRUE(crosses.Equals(before));
  while (dialog.CanRedo()) dialog.Redo();
  EXPECT_TRUE(crosses.Equals(end));

  // Cancel puts back the sections as they were when the dialog opened.
  dialog.reject();
  EXPECT_TRUE(crosses.Equals(before));
  EXPECT_EQ(dialog.infoDialog(), nullptr);
}

// A click off the section's 0 .. 60 m adds nothing and says so; Ctrl+click puts the point into the nearest segment.
TEST(BorderInput, ClicksOffTheSectionAreRefusedAndCtrlClickInsertsOnTheNearestSegment) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  auto& points = crosses.crosses[0].lines.lines[0].points;
  points = {{0, 0, -1}, {30, -2, -1}, {60, -4, -1}};
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  QApplication::processEvents();
  dialog.EditBorder();
  const CSectionGraph& graph = dialog.view().graph();
  EXPECT_DOUBLE_EQ(graph.SectionLength(), 60.0);
  const struct {
    double d, e;
    Qt::KeyboardModifiers modifiers;
    bool refused;
    std::vector<double> distances;  // the line's distances afterwards
  } clicks[] = {{-3, 2, {}, true, {0, 30, 60}},
                {63, 2, {}, true, {0, 30, 60}},
                {66, -4, Qt::ControlModifier, true, {0, 30, 60}},
                {45, -1, Qt::ControlModifier, false, {0, 30, 45, 60}},
                {10, 0.5, Qt::ControlModifier, false, {0, 10, 30, 45, 60}},
                {60, 1, {}, false, {0, 10, 30, 45, 60, 60}},
                {0, 1, {}, false, {0, 10, 30, 45, 60, 60, 0}}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.d);
    const std::size_t shown = sink.shown.size();
    Click(dialog, graph.ToScreen(c.d, c.e), Qt::LeftButton, c.modifiers);
    std::vector<double> distances;
    for (const auto& p : points) distances.push_back(std::round(p.distance));
    EXPECT_EQ(distances, c.distances);
    EXPECT_EQ(sink.shown.size(), shown + (c.refused ? 1 : 0));
    if (c.refused) EXPECT_NE(sink.Last().find("断面の範囲外には点を追加できません"), std::string::npos);
  }
  dialog.reject();
}

TEST(BorderInput, OkWithoutChangeIsCancelAndOkKeepsAChange) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  const dvboring::CCrossAry before = crosses;
  {
    CBorderInputDlg dialog(crosses, b.list, b.soils);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  QApplication::processEvents();
  dialog.EditBorder();
  Click(dialog, dialog.view().graph().ToScreen(20, 1));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(crosses.crosses[0].lines.lines[0].points.size(), 2u);
}

TEST(BorderInput, DeleteAsksNamingTheOtherSections) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  crosses.crosses.push_back(crosses.crosses[1]);
  crosses.crosses[2].name = "断面3";
  crosses.crosses[2].lines.lines.clear();  // no line there: not named
  crosses.crosses.push_back(crosses.crosses[1]);
  crosses.crosses[3].name = "断面4";
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  EXPECT_EQ(dialog.DeleteQuestion().toStdString(),
            "境界線1 を削除します。よろしいですか？\n\n注）以下の断面の境界線1も削除されます。\n ・断面2\n ・断面4\n"
            "\n当断面の境界線1のみ削除する場合は[変更]のボタンをクリックして、[全クリア]で行ってください。");
  sink.answers = {ff::win::MessageAnswer::No};
  dialog.DeleteBorder();
  EXPECT_EQ(crosses.borders.borders.size(), 1u);
  EXPECT_EQ(sink.shown.back().buttons, ff::win::MessageButtons::YesNo);
  EXPECT_EQ(sink.shown.back().icon, ff::win::MessageKind::Question);
  dialog.DeleteBorder();  // Yes
  EXPECT_TRUE(crosses.borders.borders.empty());
  for (const auto& c : crosses.crosses) EXPECT_TRUE(c.lines.lines.empty());
  EXPECT_EQ(dialog.borderList().rowCount(), 0);

  // A border on the current section only: the question alone.
  dvboring::CCrossAry one = TwoSections(b.list);
  one.crosses[1].lines.lines.clear();
  CBorderInputDlg single(one, b.list, b.soils);
  EXPECT_EQ(single.DeleteQuestion().toStdString(), "境界線1 を削除します。よろしいですか？");
}

TEST(BorderInfo, NameChecksPointGridAndButtons) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.AddBorder();  // 境界線2
  CBorderInfoDlg& info = *dialog.infoDialog();
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {{"", "名称を入力してください。"},
                        {"境界線1", "既に同じ名称があります。名称を変更してください。"}};
  for (const Case& c : cases) {
    info.nameEdit().setText(c.name);
    info.accept();
    EXPECT_EQ(sink.Last(), c.message);
    EXPECT_EQ(crosses.borders.borders[1].name, "境界線2");
    EXPECT_NE(dialog.infoDialog(), nullptr);
  }
  // The grid's buttons and cells edit the line. 挿入 on an empty line puts a point at the start, then one at the end
  // of the section at its elevation: never a point without values.
  const double length = dialog.view().graph().SectionLength();
  ASSERT_GT(length, 20.0);
  info.InsertPoint();
  info.InsertPoint();
  ASSERT_EQ(info.points().rowCount(), 2);
  const auto& line = crosses.Current()->lines.LineFor(crosses.borders.borders[1].id);
  EXPECT_EQ(line.points[1].distance, length);
  info.points().item(0, 0)->setText("12.5");
  info.points().item(0, 1)->setText("-3");
  // Numbers beyond what a section holds are refused with their range, the value kept as it was.
  const struct {
    int column;
    const char* text;
    const char* message;
  } refused[] = {{1, "1e308", "標高は -11000～9000 m の範囲で入力してください。"},
                 {1, "-11000.5", "標高は -11000～9000 m の範囲で入力してください。"},
                 {0, "1e308", "距離は -1000000～1000000 m の範囲で入力してください。"},
                 {1, "inf", "数値を入力してください。"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.text);
    info.points().item(0, r.column)->setText(r.text);
    EXPECT_EQ(sink.Last(), r.message);
  }
  EXPECT_EQ(line.points[0].distance, 12.5);
  EXPECT_EQ(line.points[0].elevation, -3);
  EXPECT_EQ(line.points[1].elevation, 0);
  // Typed values: full-width digits and signs read as numbers; text, nothing and distances off the section refused.
  const struct {
    int column;
    const char* text;
    double expected;  // the value the point has afterwards
    const char* message;  // the message shown, or null
  } typed[] = {{1, "－４．２５", -4.25, nullptr},
               {1, "１２", 12, nullptr},
               {1, "abc", 12, "数値を入力してください。"},
               {1, "", 12, "数値を入力してください。"},
               {1, "　", 12, "数値を入力してください。"},
               {0, "-0.5", 12.5, "距離が断面の範囲外です。"},
               {0, "1e6", 12.5, "距離が断面の範囲外です。"},
               {0, "２０", 20, nullptr}};
  for (const auto& c : typed) {
    SCOPED_TRACE(c.text);
    const std::size_t shown = sink.shown.size();
    info.points().item(0, c.column)->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(c.column == 0 ? line.points[0].distance : line.points[0].elevation, c.expected);
    if (c.message) {
      ASSERT_EQ(sink.shown.size(), shown + 1);
      EXPECT_EQ(sink.Last().rfind(c.message, 0), 0u) << sink.Last();
    } else {
      EXPECT_EQ(sink.shown.size(), shown);
    }
  }
  // 挿入 with a row selected: the middle of the segment that ends there.
  info.points().setCurrentCell(1, 0);
  info.InsertPoint();
  ASSERT_EQ(line.points.size(), 3u);
  EXPECT_NEAR(line.points[1].distance, (20 + length) / 2, 1e-3);
  EXPECT_NEAR(line.points[1].elevation, 6, 1e-3);
  info.RemovePoint();
  ASSERT_EQ(line.points.size(), 2u);
  info.points().setCurrentCell(1, 0);
  info.RemovePoint();
  EXPECT_EQ(line.points.size(), 1u);
  info.ClearPoints();
  EXPECT_TRUE(line.points.empty());

  info.nameEdit().setText("砂層上面");
  info.SetColor(0x123456);
  info.accept();
  EXPECT_EQ(crosses.borders.borders[1].name, "砂層上面");
  EXPECT_EQ(crosses.borders.borders[1].color, 0x123456u);
  EXPECT_EQ(dialog.infoDialog(), nullptr);
  EXPECT_EQ(dialog.borderList().item(1, 0)->text().toStdString(), "砂層上面");
}

TEST(BorderInput, SavePictureAsDxfWritesTheSectionDrawingAndTellsAFailure) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  crosses.crosses[0].name = "断面1";
  crosses.borders.borders[0].name = "粘土下面";
  crosses.crosses[0].lines.lines[0].AddPoint(25, 2);
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  const fs::path dxf = b.dir / "section.dxf";
  ASSERT_TRUE(dialog.SavePicture(QString::fromStdString(dxf.string())));
  std::ifstream in(dxf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // AutoCAD 2004 in the Japanese code page: layer names and texts stored in it as they are, no escapes.
  EXPECT_NE(bytes.find("AC1018"), std::string::npos);
  EXPECT_NE(bytes.find("\n" + ff::Utf8ToCp932("境界線_粘土下面") + "\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\n" + ff::Utf8ToCp932("砂質土") + "\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\n" + ff::Utf8ToCp932("断面図：断面1") + "\r\n"), std::string::npos);
  EXPECT_TRUE(sink.shown.empty());

  const fs::path missing = b.dir / "no/such.dxf";
  EXPECT_FALSE(dialog.SavePicture(QString::fromStdString(missing.string())));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.Last().find("ファイル名=" + missing.string()), std::string::npos) << sink.Last();
}

TEST(CrossDialog, UsedNameIsRefusedAndFewerThanTwoBoringsAsked) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  crosses.crosses[0].name = "A-A'";
  crosses.crosses[1].name = "B-B'";
  const dvboring::CCrossAry before = crosses;
  CCrossDlg dialog(crosses, before, b.list);
  dialog.show();
  // Names that are the other section's for the user, and names of spaces only.
  const struct {
    const char* typed;
    const char* message;
  } refused[] = {{"B-B'", "既に同じ名称があります。名称を変更してください。"},
                 {"b-b'", "既に同じ名称があります。名称を変更してください。"},
                 {"B-B' ", "既に同じ名称があります。名称を変更してください。"},
                 {"\u3000Ｂ－Ｂ＇", "既に同じ名称があります。名称を変更してください。"},
                 {"  ", "名称を入力してください。"},
                 {"\u3000", "名称を入力してください。"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.typed);
    dialog.nameEdit().setText(QString::fromUtf8(c.typed));
    dialog.accept();
    EXPECT_EQ(sink.Last(), c.message);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(crosses.crosses[1].name, "B-B'");
  }

  // One boring left: the question; No keeps the dialog open, Yes keeps the section.
  dialog.nameEdit().setText(" C-C'\u3000");  // kept trimmed
  crosses.Current()->RemoveBoring(-1);
  crosses.Current()->RemoveBoring(-1);
  dialog.SectionEdited();
  sink.answers = {ff::win::MessageAnswer::No};
  dialog.accept();
  EXPECT_EQ(sink.shown.back().buttons, ff::win::MessageButtons::YesNo);
  EXPECT_NE(sink.Last().find("2本未満"), std::string::npos) << sink.Last();
  EXPECT_TRUE(dialog.isVisible());
  dialog.accept();  // Yes
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(crosses.crosses[0].name, "C-C'");
  EXPECT_EQ(crosses.crosses[0].BoringCount(), 1);
}

TEST(CrossDialog, RemovingBoringsAsksNamingTheLinesBeyondTheNewEnd) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);  // 断面1: A, B, C at 0, 30, 60 m; 境界線1 at 5 m
  const int second = crosses.borders.Add().id;
  crosses.borders.borders[1].name = "砂層下面";
  crosses.crosses[0].lines.LineFor(second).AddPoint(45, 1);  // beyond B
  crosses.crosses[0].lines.LineFor(second).AddPoint(60, 0);
  crosses.SetCurrent(0);
  dvboring::CCross& section = crosses.crosses[0];

  struct Case {
    int remove;  // borings taken from the end
    const char* named;
  } cases[] = {{1, " ・砂層下面\n"}, {2, " ・境界線1\n"}};
  for (const Case& c : cases) {
    dvboring::CCross after = section;
    for (int i = 0; i < c.remove; ++i) after.RemoveBoring(-1);
    sink.shown.clear();
    sink.answers = {ff::win::MessageAnswer::No};
    EXPECT_FALSE(dvboring::ConfirmBoringRemoval(section, after, b.list, crosses.borders));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_NE(sink.Last().find(c.named), std::string::npos) << sink.Last();
    EXPECT_EQ(sink.shown[0].buttons, ff::win::MessageButtons::YesNo);
  }
  // Taking B out of the middle moves nothing past the end: no question.
  dvboring::CCross middle = section;
  middle.RemoveBoring(1);
  sink.shown.clear();
  EXPECT_TRUE(dvboring::ConfirmBoringRemoval(section, middle, b.list, crosses.borders));
  EXPECT_TRUE(sink.shown.empty());

  // 全クリア of the dialog asks too; No keeps the borings.
  CCrossDlg dialog(crosses, crosses, b.list);
  sink.answers = {ff::win::MessageAnswer::No};
  dialog.ClearBorings();
  EXPECT_EQ(section.BoringCount(), 3);
  EXPECT_NE(sink.Last().find(" ・境界線1\n ・砂層下面\n"), std::string::npos) << sink.Last();
  dialog.ClearBorings();  // Yes
  EXPECT_EQ(section.BoringCount(), 0);
}

// 線種 and 塗りつぶし: shown for the border the dialog opens on, taken by the border on OK (one undo step), not on
// キャンセル.
TEST(BorderInfo, LineStyleAndFillAreTakenOnOk) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  crosses.borders.borders[0].fill = 0x336699;
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  dialog.EditBorder();
  ASSERT_NE(dialog.infoDialog(), nullptr);
  CBorderInfoDlg* info = dialog.infoDialog();
  EXPECT_EQ(info->styleBox().currentText().toStdString(), "確定（実線）");
  EXPECT_TRUE(info->fillBox().isChecked());
  EXPECT_EQ(info->fillColor(), 0x336699u);
  info->styleBox().setCurrentIndex(1);
  info->fillBox().setChecked(false);
  info->reject();
  EXPECT_EQ(crosses.borders.borders[0].style, dvboring::BorderStyle::Confirmed);
  EXPECT_EQ(crosses.borders.borders[0].fill, 0x336699u);
  EXPECT_FALSE(dialog.CanUndo());

  dialog.EditBorder();
  info = dialog.infoDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->fillBox().isChecked());
  info->styleBox().setCurrentIndex(info->styleBox().findText("推定（破線）"));
  info->SetFillColor(0x80FF80);
  info->accept();
  EXPECT_EQ(crosses.borders.borders[0].style, dvboring::BorderStyle::Inferred);
  EXPECT_EQ(crosses.borders.borders[0].fill, 0x80FF80u);
  dialog.EditBorder();
  info = dialog.infoDialog();
  info->fillBox().setChecked(false);
  info->accept();
  EXPECT_EQ(crosses.borders.borders[0].fill, dvboring::kNoFill);
  dialog.Undo();
  EXPECT_EQ(crosses.borders.borders[0].fill, 0x80FF80u);
  dialog.Undo();
  EXPECT_EQ(crosses.borders.borders[0].style, dvboring::BorderStyle::Confirmed);
  EXPECT_EQ(crosses.borders.borders[0].fill, 0x336699u);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST(BorderInfo, CancelPutsTheLineBackAsItWasWhenOpened) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  const dvboring::CCrossAry before = crosses;
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  QApplication::processEvents();
  dialog.EditBorder();
  Click(dialog, dialog.view().graph().ToScreen(20, 1));
  Click(dialog, dialog.view().graph().ToScreen(40, 0));
  ASSERT_EQ(crosses.crosses[0].lines.lines[0].points.size(), 3u);
  dialog.infoDialog()->reject();
  EXPECT_EQ(dialog.infoDialog(), nullptr);
  EXPECT_TRUE(crosses.Equals(before));
  // The Cancel leaves no step behind: nothing to undo or redo, as before the dialog opened.
  EXPECT_FALSE(dialog.CanUndo());
  EXPECT_FALSE(dialog.CanRedo());

  // After an edit kept, a cancelled session returns to that edit, which one undo takes back.
  dialog.EditBorder();
  Click(dialog, dialog.view().graph().ToScreen(20, 1));
  dialog.infoDialog()->accept();
  const dvboring::CCrossAry kept = crosses;
  dialog.EditBorder();
  Click(dialog, dialog.view().graph().ToScreen(40, 0));
  dialog.infoDialog()->reject();
  EXPECT_TRUE(crosses.Equals(kept));
  EXPECT_FALSE(dialog.CanRedo());
  dialog.Undo();
  EXPECT_TRUE(crosses.Equals(before));
  EXPECT_FALSE(dialog.CanUndo());
  dialog.Redo();
  EXPECT_TRUE(crosses.Equals(kept));

  // OK of the input dialog keeps what was clicked while the information dialog is still open.
  dialog.EditBorder();
  Click(dialog, dialog.view().graph().ToScreen(50, 2));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(crosses.crosses[0].lines.lines[0].points.size(), 3u);
}

TEST(BorderInput, RightClickWhileAddingPointsOpensNoMenu) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  QApplication::processEvents();
  int menus = 0;
  QObject::connect(&dialog.contextMenu(), &QMenu::aboutToShow, [&] {
    ++menus;
    QTimer::singleShot(0, &dialog.contextMenu(), &QMenu::close);
  });
  const auto rightClick = [&](QContextMenuEvent::Reason reason) {
    QContextMenuEvent event(reason, QPoint(100, 100), dialog.view().mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(&dialog.view(), &event);
  };
  rightClick(QContextMenuEvent::Mouse);  // no information dialog: the menu
  EXPECT_EQ(menus, 1);
  dialog.EditBorder();  // 点の追加・削除: the right button only removes the last point
  rightClick(QContextMenuEvent::Mouse);
  EXPECT_EQ(menus, 1);
  rightClick(QContextMenuEvent::Keyboard);  // the menu key still opens it
  EXPECT_EQ(menus, 2);
  dialog.infoDialog()->moveMode().setChecked(true);
  rightClick(QContextMenuEvent::Mouse);
  EXPECT_EQ(menus, 3);
}

TEST(BorderInput, UndoAndRedoRestoreTheBorderTheyEdited) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  QApplication::processEvents();
  dialog.AddBorder();  // 境界線2, current
  const int id = crosses.borders.borders[1].id;
  Click(dialog, dialog.view().graph().ToScreen(10, 1));
  Click(dialog, dialog.view().graph().ToScreen(20, 1));
  // Back past the creation of 境界線2 and forward again: 境界線2 is current and the clicks edit it.
  dialog.Undo();
  dialog.Undo();
  dialog.Undo();
  EXPECT_EQ(crosses.borders.borders.size(), 1u);
  EXPECT_EQ(crosses.borders.current, 0);
  dialog.Redo();
  EXPECT_EQ(crosses.borders.current, 1);
  EXPECT_EQ(dialog.infoDialog()->nameEdit().text().toStdString(), "境界線2");
  EXPECT_EQ(dialog.borderList().currentRow(), 1);
  Click(dialog, dialog.view().graph().ToScreen(30, 1));
  EXPECT_EQ(crosses.crosses[0].lines.LineFor(id).points.size(), 1u);
  EXPECT_EQ(crosses.crosses[0].lines.lines[0].points.size(), 1u);  // 境界線1 untouched

  // An undo of a step on 境界線1 while 境界線2 is selected selects 境界線1 again.
  dialog.SelectBorder(0);
  Click(dialog, dialog.view().graph().ToScreen(40, 1));
  dialog.SelectBorder(1);
  dialog.Undo();
  EXPECT_EQ(crosses.borders.current, 0);
}

TEST(BorderInput, PictureFileNameIsTheSectionName) {
  Borings b;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  struct Case {
    const char* section;
    const char* file;
  } cases[] = {{"A-A'", "A-A'.png"}, {"No.1/2:東側", "No.1_2_東側.png"}, {"  ", "断面図.png"}};
  for (const Case& c : cases) {
    crosses.crosses[0].name = c.section;
    CBorderInputDlg dialog(crosses, b.list, b.soils);
    EXPECT_EQ(dialog.PictureFileName().toStdString(), c.file);
  }
}

TEST(BorderInput, MouseReadOutFollowsAPan) {
  Borings b;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.show();
  QApplication::processEvents();
  CSectionGraphView& view = dialog.view();
  const auto readOut = [&](const QPoint& at) {
    const SectionPoint w = view.graph().ToWorld(at);
    return QString::asprintf(" 距離: %0.3fm   標高: %0.3fm", w.distance, w.elevation).toStdString();
  };
  const QPoint from(300, 200), to(360, 240);
  QTest::mouseMove(&view, from);
  EXPECT_EQ(dialog.coordinates().text().toStdString(), readOut(from));
  // The middle button drags the section along: the read-out shows the position under the cursor at every move.
  QTest::mousePress(&view, Qt::MiddleButton, {}, from);
  QTest::mouseMove(&view, to);
  EXPECT_NE(view.graph().pan(), QPointF(0, 0));
  EXPECT_EQ(dialog.coordinates().text().toStdString(), readOut(to));
  QTest::mouseRelease(&view, Qt::MiddleButton, {}, to);
}

// The range and the exaggeration are the section's own: kept in its view, one undo step each change, and shown
// again when the dialog opens on the section (each section its own).
TEST(BorderInput, TheViewIsKeptWithEachSection) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  crosses.SetCurrent(0);
  {
    CBorderInputDlg dialog(crosses, b.list, b.soils);
    dialog.show();
    QApplication::processEvents();
    dialog.rangeTopEdit().setText("１２");
    dialog.rangeBottomEdit().setText("-3.5");
    dialog.ApplyViewSettings();
    EXPECT_EQ(crosses.crosses[0].view, (dvboring::SectionView{12.0, -3.5, 0.0}));
    dialog.exaggerationBox().setCurrentIndex(dialog.exaggerationBox().findData(10.0));
    EXPECT_EQ(crosses.crosses[0].view, (dvboring::SectionView{12.0, -3.5, 10.0}));
    EXPECT_TRUE(crosses.crosses[1].view.IsDefault());
    dialog.waterReadingBox().setCurrentIndex(dialog.waterReadingBox().findText("最も深い"));
    EXPECT_EQ(crosses.crosses[0].view.water, dvboring::WaterReading::Deepest);
    EXPECT_EQ(dialog.view().graph().waterReading, dvboring::WaterReading::Deepest);
    dialog.Undo();
    // Undo takes the exaggeration back, in the section, the fields and the graph.
    dialog.Undo();
    EXPECT_EQ(crosses.crosses[0].view, (dvboring::SectionView{12.0, -3.5, 0.0}));
    EXPECT_EQ(dialog.exaggerationBox().currentData().toDouble(), 0.0);
    EXPECT_EQ(dialog.view().graph().exaggeration(), 0.0);
    EXPECT_DOUBLE_EQ(dialog.view().graph().Extent().eMax, 12.0);
    // The same values again are no step.
    const bool couldRedo = dialog.CanRedo();
    dialog.ApplyViewSettings();
    EXPECT_EQ(dialog.CanRedo(), couldRedo);
    dialog.Redo();
    EXPECT_EQ(dialog.exaggerationBox().currentData().toDouble(), 10.0);
  }
  // A view read from a file with a ratio the list does not offer.
  crosses.crosses[1].view = {ff::kMissing, -20.0, 3.0};
  for (int section : {0, 1}) {
    SCOPED_TRACE(section);
    crosses.SetCurrent(section);
    CBorderInputDlg dialog(crosses, b.list, b.soils);
    dialog.resize(1000, 600);
    dialog.show();
    QApplication::processEvents();
    const dvboring::SectionView& v = crosses.crosses[static_cast<std::size_t>(section)].view;
    const CSectionGraph& g = dialog.view().graph();
    EXPECT_EQ(dialog.rangeTopEdit().text(), section == 0 ? "12.000" : "");
    EXPECT_EQ(dialog.rangeBottomEdit().text(), section == 0 ? "-3.500" : "-20.000");
    EXPECT_EQ(dialog.exaggerationBox().currentData().toDouble(), v.exaggeration);
    EXPECT_DOUBLE_EQ(g.Extent().eMin, v.bottom);
    EXPECT_NEAR(g.PixelsPerMetreY() / g.PixelsPerMetreX(), v.exaggeration, 1e-9);
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The ground surface from the source the window gives (the project's elevation files) while it has points, else
// from collar to collar; the note under 表示 says which, and the DXF drawing takes the same line.
TEST(BorderInput, TheGroundSurfaceComesFromTheGroundSource) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  const std::vector<SectionPoint> collars = dialog.view().graph().GroundLine();
  ASSERT_GE(collars.size(), 2u);
  const auto note = [&] {
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
      if (l->text().startsWith("地表面：")) return l->text().toStdString();
    }
    return std::string();
  };
  EXPECT_EQ(note(), "地表面：孔口標高を結ぶ線");
  int calls = 0;
  double axisLength = 0;
  dialog.SetGroundSource([&](const dvboring::CCrossBoring& section) {
    ++calls;
    axisLength = section.Length();
    return std::vector<std::pair<double, double>>{{0, 9.5}, {30, 11.0}, {60, 7.25}};
  });
  EXPECT_EQ(calls, 1);
  EXPECT_DOUBLE_EQ(axisLength, 60.0);
  EXPECT_EQ(dialog.view().graph().GroundLine(), (std::vector<SectionPoint>{{0, 9.5}, {30, 11.0}, {60, 7.25}}));
  EXPECT_EQ(note(), "地表面：標高データから");
  dialog.nearbyBox().setValue(10);  // the borings read again on the same axis: the files are not read again
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog.view().graph().GroundLine(), (std::vector<SectionPoint>{{0, 9.5}, {30, 11.0}, {60, 7.25}}));
  dvtest::TempDir dir;
  ASSERT_TRUE(dialog.SavePicture(QString::fromStdString((dir / "s.dxf").string())));
  const std::string dxf = dvtest::ReadBytes(dir / "s.dxf");
  EXPECT_NE(dxf.find(ff::Utf8ToCp932("地表面")), std::string::npos);
  dialog.SetGroundSource([](const dvboring::CCrossBoring&) { return std::vector<std::pair<double, double>>{}; });
  EXPECT_EQ(dialog.view().graph().GroundLine(), collars);
  EXPECT_EQ(note(), "地表面：孔口標高を結ぶ線");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The view's elevation range and exaggeration from the dialog's fields (full-width digits read, nonsense refused),
// and the print dialog's question whether the section fits the paper at the scale chosen.
TEST(BorderInput, ViewRangeExaggerationAndPrintFit) {
  Borings b;
  dvtest::RecordingSink sink;
  dvboring::CCrossAry crosses = TwoSections(b.list);  // 0 .. 60 m, 15 .. -5 m
  CBorderInputDlg dialog(crosses, b.list, b.soils);
  dialog.resize(1100, 700);
  dialog.show();
  QApplication::processEvents();
  CSectionGraph& g = dialog.view().graph();
  const SectionExtent fitted = g.Extent();
  const struct {
    const char* top;
    const char* bottom;
    double eMax, eMin;    // the frame afterwards
    const char* message;  // shown, or null
  } ranges[] = {{"８", "－２", 8, -2, nullptr},
                {"", "0", fitted.eMax, 0, nullptr},
                {"abc", "0", fitted.eMax, 0, "標高の範囲には数値を入力してください（空欄は自動）。"},
                {"1", "5", fitted.eMax, 0, "上端標高は下端標高より高くしてください。"},
                {"", "", fitted.eMax, fitted.eMin, nullptr}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(std::string(r.top) + " / " + r.bottom);
    const std::size_t shown = sink.shown.size();
    dialog.rangeTopEdit().setText(QString::fromUtf8(r.top));
    dialog.rangeBottomEdit().setText(QString::fromUtf8(r.bottom));
    dialog.ApplyViewSettings();
    EXPECT_DOUBLE_EQ(g.Extent().eMax, r.eMax);
    EXPECT_DOUBLE_EQ(g.Extent().eMin, r.eMin);
    EXPECT_EQ(sink.shown.size(), shown + (r.message ? 1 : 0));
    if (r.message) EXPECT_EQ(sink.Last(), r.message);
  }
  dialog.exaggerationBox().setCurrentIndex(dialog.exaggerationBox().findData(5.0));
  EXPECT_NEAR(g.PixelsPerMetreY() / g.PixelsPerMetreX(), 5.0, 1e-9);
  dialog.exaggerationBox().setCurrentIndex(0);  // 自動
  EXPECT_EQ(g.exaggeration(), 0.0);
  EXPECT_TRUE(g.showGround && g.showWater);
  dialog.groundBox().setChecked(false);
  EXPECT_FALSE(g.showGround);
  dialog.waterBox().setChecked(false);
  EXPECT_FALSE(g.showWater);
  dialog.groundBox().setChecked(true);
  EXPECT_TRUE(g.showGround);

  // 60 m x 20 m: 1:1000 x 1:100 needs 240 mm of height and does not fit A4; 1:500 vertically does.
  CSectionPrintDlg print(g, "断面1", &dialog);
  print.horizontal().setCurrentIndex(print.horizontal().findData(1000));
  print.vertical().setCurrentIndex(print.vertical().findData(100));
  print.paper().setCurrentIndex(0);
  EXPECT_FALSE(print.pdfButton().isEnabled());
  EXPECT_FALSE(print.fitNote().text().isEmpty());
  print.vertical().setCurrentIndex(print.vertical().findData(500));
  EXPECT_TRUE(print.pdfButton().isEnabled());
  EXPECT_TRUE(print.printButton().isEnabled());
  const fs::path pdf = b.dir / "断面1.pdf";
  print.askPdfPath = [&](const QString& suggested) {
    EXPECT_EQ(suggested, "断面1.pdf");
    return QString::fromStdString((b.dir / "断面1").string());
  };
  print.SavePdfAs();
  EXPECT_TRUE(fs::exists(pdf));
  // A folder that does not exist: told.
  EXPECT_FALSE(print.SavePdf(QString::fromStdString((b.dir / "no/such.pdf").string())));
  EXPECT_NE(sink.Last().find("PDF を保存できませんでした"), std::string::npos);
  dialog.reject();
}
