// CPanTool: the map view's default tool. A left drag moves the map with the cursor (the point pressed stays under
// it); while no other tool is on, a left press on a KuniJiban marker shows the marker's information instead. The
// view gives it what the active tool leaves, so that the map pans with any tool on.
#pragma once

#include "mapview/MapTool.h"

class CPanTool final : public CMapTool {
 public:
  using CMapTool::CMapTool;
  bool Press(const QMouseEvent& event) override;
  bool Move(const QMouseEvent& event) override;
  bool Release(const QMouseEvent& event) override;
  /// Ends a drag without moving the map (a double click reloads a tile instead).
  void Stop() { panning_ = false; }
  bool panning() const { return panning_; }

 private:
  bool panning_ = false;
  double lon_ = 0, lat_ = 0;  ///< the position pressed, kept under the cursor
};
