// CBoringLogView: the pages of a boring log one below the other in a scrolling area, zoomed with Ctrl+wheel or
// ZoomIn/ZoomOut (at zoom 1 a millimetre of paper is a millimetre of the screen).
#pragma once

#include <QScrollArea>

class CBoringLogGraph;

class CBoringLogView : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr double kMinZoom = 0.4;
  static constexpr double kMaxZoom = 4.0;
  static constexpr double kZoomStep = 1.25;
  /// Grey between and around the pages, pixels.
  static constexpr int kGap = 12;

  explicit CBoringLogView(const CBoringLogGraph& graph, QWidget* parent = nullptr);

  double zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(zoom_ * kZoomStep); }
  void ZoomOut() { SetZoom(zoom_ / kZoomStep); }
  /// Screen pixels per millimetre of paper.
  double PixelsPerMm() const;
  /// Page top left corner in the pages widget.
  QPoint PageOrigin(int page) const;
  /// The page layout changed (paper size): the pages widget takes the new size.
  void UpdatePages();

 signals:
  void zoomChanged(double zoom);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  class Pages;
  const CBoringLogGraph& graph_;
  Pages* pages_ = nullptr;
  double zoom_ = 1.0;
};
