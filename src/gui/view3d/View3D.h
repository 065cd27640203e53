// CView3D: the 3D scene in an OpenGL widget. Orbit with the left button, pan with the middle button or Shift+left,
// zoom towards the cursor with the wheel; a boring's name shows on hover, a click on a boring asks for its log, a
// double click on a section asks for its boundary input. Axes labels, the north arrow and the scale are painted over
// the picture. RenderImage draws the same picture at any size for files and tests.
#pragma once

#include <QImage>
#include <QMenu>
#include <QOpenGLWidget>
#include <QPoint>
#include <memory>

#include "scene3d/Scene3D.h"
#include "view3d/SceneRenderer.h"

class CView3D : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit CView3D(QWidget* parent = nullptr);
  ~CView3D() override;

  /// Takes a new scene (and the input it was built from, for names and paths). fit: the camera frames it.
  void SetScene(scene3d::SceneInput input, scene3d::Scene scene, bool fit);
  const scene3d::Scene& scene() const { return scene_; }
  const scene3d::SceneInput& input() const { return input_; }
  Camera3D& camera() { return camera_; }
  CSceneRenderer::Options& options() { return options_; }

  enum class ViewFrom { Above, South, East };
  void ShowFrom(ViewFrom from);
  void FitAll();
  void SetExaggeration(float e);

  /// OpenGL could not be used (no context, or the shader did not build): the reason, else empty.
  QString glError() const { return glError_; }
  /// The picture at size (the window's at least for files), with the overlay; null when OpenGL cannot be used. scale:
  /// how many pixels of the picture a pixel of the screen is (2 for a picture of twice the window's size), by which
  /// the labels, marks and lines grow with it.
  QImage RenderImage(const QSize& size, double scale = 1.0);

  /// Index into input().columns of the boring under a pixel, or -1.
  int ColumnAt(const QPointF& pixel, const QSize& size) const;
  /// What lies under a pixel: the point (plane coordinates and elevation, absolute) on the nearest of a boring's
  /// column (with its layer and N value where its log is read), the ground, a boundary surface, or else the
  /// horizontal plane through the target (no elevation then); the text the status bar shows.
  struct Readout {
    bool valid = false;
    bool hasElevation = false;
    scene3d::Vec3 at;
    QString text;
  };
  Readout ReadoutAt(const QPointF& pixel, const QSize& size) const;
  /// The logs of the borings, for the readout's layer and N value.
  void SetLogLookup(scene3d::LogLookup lookup) { logLookup_ = std::move(lookup); }
  /// The distance tool (Ctrl+click): the first point picked, then the second; the text of the distance between them
  /// once both are picked (empty otherwise). A click off anything with an elevation picks nothing.
  QString PickDistancePoint(const QPointF& pixel, const QSize& size);

  /// The context menu of a boring (柱状図を表示, 地表面に使わない, 非表示), at a pixel of the view; null where there is no boring.
  std::unique_ptr<QMenu> ColumnMenu(const QPointF& pixel);
  /// Index into input().curtains of the section under a pixel, or -1.
  int CurtainAt(const QPointF& pixel, const QSize& size) const;

 signals:
  void logRequested(const QString& xmlPath);
  void borderInputRequested(int section);
  void glFailed(const QString& reason);
  /// The user chose whether a boring's collar goes into the ground surface (its context menu).
  void groundUseRequested(const QString& xmlPath, bool use);
  /// The user asked for a boring to be hidden (its context menu).
  void hideRequested(const QString& xmlPath);
  /// The readout of the point under the cursor, and the distance tool's results.
  void readoutChanged(const QString& text);
  void distanceMeasured(const QString& text);

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void PaintOverlay(QPainter& p, const QSize& size) const;
  void PaintLegend(QPainter& p) const;
  void EnsureUploaded();

  scene3d::LogLookup logLookup_;
  std::vector<scene3d::Vec3> distancePoints_;  ///< the distance tool's points (absolute), at most two
  CSceneRenderer renderer_;
  bool glReady_ = false;
  QString glError_;
  bool dirty_ = true;  ///< the scene changed since it was uploaded
  scene3d::SceneInput input_;
  scene3d::Scene scene_;
  Camera3D camera_;
  CSceneRenderer::Options options_;
  QPoint pressAt_, lastAt_;
  Qt::MouseButton dragButton_ = Qt::NoButton;
  bool panning_ = false;
  bool moved_ = false;
  bool fitPending_ = true;
};
