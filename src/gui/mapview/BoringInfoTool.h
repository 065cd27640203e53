// CBoringInfoTool: while the boring-information dialog is open, a left press on a boring of the main list (any
// visible group, inside the area or not) makes the view emit boringPicked; a left press away from borings pans.
#pragma once

#include "mapview/MapTool.h"

class CBoringInfoTool final : public CBoringHoverTool {
 public:
  using CBoringHoverTool::CBoringHoverTool;
  bool Press(const QMouseEvent& event) override;
};
