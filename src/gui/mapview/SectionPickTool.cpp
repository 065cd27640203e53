/*
 * Edits the chosen section by copy: a press builds the changed CCross, hands it to EditSection and
 * then emits sectionEdited.
 */
#include "mapview/SectionPickTool.h"

#include <QMouseEvent>

#include "mapview/MapProject.h"
#include "mapview/MapView.h"

bool CSectionPickTool::Press(const QMouseEvent& event) {
  const auto& sections = project_.sections().crosses;
  if (section_ < 0 || section_ >= static_cast<int>(sections.size())) return false;
  const auto index = static_cast<std::size_t>(section_);
  const dvboring::CCross& section = sections[index];
  if (event.button() == Qt::RightButton) {
    // With nothing to remove the press still counts as handled.
    if (section.BoringCount() == 0) return true;
    dvboring::CCross after = section;
    after.RemoveBoring(-1);
    // The confirmation compares the section before and after, and a refusal leaves the project as
    // it was.
    if (!dvboring::ConfirmBoringRemoval(section, after, project_.borings(), project_.sections().borders)) return true;
    project_.EditSection(index, after);
    emit view_.sectionEdited(section_);
    return true;
  }
  const QPoint at = event.position().toPoint();
  const bool onBoring = HoverAt(at);
  if (event.button() != Qt::LeftButton) return false;
  if (onBoring) {
    dvboring::CCross after = section;
    after.AddBoring(hover_.first, hover_.second, project_.borings());
    project_.EditSection(index, after);
    emit view_.sectionEdited(section_);
    return true;
  }
  // No boring inside the area was hit, so one found without the area limit lies outside it.
  if (view_.BoringNear(at, false)) {
    // A boring outside the area cannot join a section: say why rather than ignore the click.
    emit view_.statusNote(project_.area().IsSet()
                              ? QString("範囲の外のボーリングは断面に追加できません。範囲内のボーリングをクリックしてください。")
                              : QString("範囲が設定されていないため、ボーリングを断面に追加できません。"));
    return true;
  }
  return false;
}
