// CSectionPickTool: picks the borings of one section while the section dialog edits it. A left press on a boring
// inside the project's area appends it to the section; a right press removes the section's last boring (asking
// first when boundary lines have points past the new end). Both go through the project's live edit, and the view
// emits sectionEdited (the dialog keeps its own undo from it). A left press on a boring outside the area tells why
// in the view's statusNote; a left press away from borings pans. No context menu opens meanwhile.
#pragma once

#include "mapview/MapTool.h"

class CSectionPickTool final : public CBoringHoverTool {
 public:
  using CBoringHoverTool::CBoringHoverTool;
  /// The section edited: an index into the project's sections.
  void SetSection(int index) { section_ = index; }
  int section() const { return section_; }

  bool Press(const QMouseEvent& event) override;
  bool AllowsContextMenu() const override { return false; }

 protected:
  bool InsideAreaOnly() const override { return true; }

 private:
  int section_ = -1;
};
