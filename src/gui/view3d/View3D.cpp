/*
 * Shows a 3D scene in an OpenGL widget, paints labels and legend over it with QPainter, and turns
 * mouse positions into what lies under them. SetScene stores the input in absolute coordinates
 * beside the scene built about an origin and marks it dirty; the next paint frames it if asked,
 * uploads it, renders it and then paints the overlay. RenderImage takes the same path into an
 * offscreen framebuffer. Picking reads nothing back from the GPU: columns are tested in screen
 * pixels, curtains and triangles by a ray from the camera. Drawing and picking share camera_ and
 * options_, and column and curtain numbers index input_, so input_ and scene_ must be replaced
 * together.
 */
#include "view3d/View3D.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "ui/Colors.h"

namespace {

// Meant for points already relative to the scene's origin, where the loss of precision in a float
// is small. Absolute coordinates have the origin taken off before they are narrowed.
QVector3D ToQ(const scene3d::Vec3& v) {
  return QVector3D(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Distance in pixels from p to the segment, not to its endless line: t is clamped to the ends.
// With a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, and the distance is 5. A column
// seen end on shrinks to a point; t is then 0, which avoids dividing by zero.
double SegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double len2 = QPointF::dotProduct(ab, ab);
  const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
  const QPointF d = p - (a + ab * t);
  return std::hypot(d.x(), d.y());
}

QString Number(double v) { return QString::number(v, 'f', std::fabs(v) < 10 ? 1 : 0); }

}  // namespace

CView3D::CView3D(QWidget* parent) : QOpenGLWidget(parent) {
  // Without tracking, Qt sends move events just while a button is down, and the readout and
  // tooltips would not follow the pointer.
  setMouseTracking(true);
  setMinimumSize(320, 240);
}

CView3D::~CView3D() {
  // The GL buffers can be freed only with their context current, and the base class destroys that
  // context after this body. Hence the release here and not in the renderer's own destructor,
  // which runs later.
  if (glReady_ && context()) {
    makeCurrent();
    renderer_.Release();
    doneCurrent();
  }
}

// Touches no GL, so it can run before the context exists. A fit asked for earlier and not yet done
// survives a later call with fit false, as the flag is only raised here.
void CView3D::SetScene(scene3d::SceneInput input, scene3d::Scene scene, bool fit) {
  input_ = std::move(input);
  scene_ = std::move(scene);
  dirty_ = true;
  if (fit) fitPending_ = true;
  update();
}

void CView3D::initializeGL() {
  glReady_ = renderer_.Initialize();
  if (!glReady_) {
    glError_ = "OpenGLのシェーダーを準備できません。\n" + renderer_.error();
    emit glFailed(glError_);
  }
  // Qt calls initializeGL again when the widget gets a new context, for example on moving to
  // another window. The buffers of the old one are gone, so the scene must be uploaded afresh.
  dirty_ = true;
}

// Needs the context current, as it is in both callers. Waiting until a draw means the texture
// limit is known by then, and several SetScene calls between two paints cost one upload.
void CView3D::EnsureUploaded() {
  if (!glReady_ || !dirty_) return;
  // A device without textures of the run texture's size draws the columns run by run.
  if (!scene_.runTexture.empty() && !renderer_.TakesRunTexture()) scene_ = scene3d::BuildScene(input_, false);
  renderer_.Upload(scene_);
  dirty_ = false;
}

void CView3D::paintGL() {
  // The fit waits for a paint because it depends on the widget's size, which may not be settled
  // when the scene arrives. With invalid bounds the request stays pending for a later scene.
  if (fitPending_ && scene_.bounds.valid) {
    camera_.Fit(scene_.bounds, size());
    fitPending_ = false;
  }
  EnsureUploaded();
  renderer_.Render(camera_, size(), options_);
  // Opened after Render so that the labels lie over the scene, and because QPainter changes GL
  // state of its own.
  QPainter p(this);
  PaintOverlay(p, size());
}

// size is in picture pixels, and scale is how many of them make one screen pixel. For 1600 x 1200
// at scale 2 the lines are drawn twice as wide and the overlay is laid out on 800 x 600, so text
// keeps its proportion to the picture. A null image means failure; the context is released on each
// path that made it current.
QImage CView3D::RenderImage(const QSize& size, double scale) {
  if (!context() || !context()->isValid()) {
    if (glError_.isEmpty()) glError_ = "OpenGLを使用できません。";
    return {};
  }
  if (!glReady_) return {};
  makeCurrent();
  if (fitPending_ && scene_.bounds.valid) {
    // Framed for the widget's size, not the picture's (the parameter hides the member function),
    // so that the camera ends up as a paint on the screen would have left it.
    camera_.Fit(scene_.bounds, this->size());
    fitPending_ = false;
  }
  EnsureUploaded();
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  format.setSamples(4);
  QOpenGLFramebufferObject fbo(size, format);
  if (!fbo.isValid()) {
    doneCurrent();
    return {};
  }
  fbo.bind();
  renderer_.Render(camera_, size, options_, static_cast<float>(scale));
  fbo.release();
  // toImage reads from the GPU, so it must come before doneCurrent. The conversion discards the
  // alpha that blending may have left in the framebuffer.
  QImage image = fbo.toImage().convertToFormat(QImage::Format_RGB32);
  doneCurrent();
  // The overlay laid out on the picture's size in screen pixels, then scaled up with it: the camera projects the same
  // way at any size of one shape.
  QPainter p(&image);
  p.scale(scale, scale);
  PaintOverlay(p, QSize(static_cast<int>(std::lround(size.width() / scale)),
                        static_cast<int>(std::lround(size.height() / scale))));
  return image;
}

// Lays everything out for the given size instead of the widget's, so it serves both the screen and
// a picture. Points that Project rejects are skipped, since their pixel would mean nothing.
void CView3D::PaintOverlay(QPainter& p, const QSize& size) const {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QFontMetricsF fm(p.font());
  // Tick labels: plane Y (east) along the south edge, plane X (north) along the west edge, elevation up the corner.
  double lastX = -std::numeric_limits<double>::infinity(), lastY = lastX, lastZ = lastX;
  QPointF endX, endY, endZ;
  bool haveX = false, haveY = false, haveZ = false;
  p.setPen(QColor(60, 60, 60));
  std::vector<QRectF> placed;  // a label that would overlap one already drawn (of any axis) is left out
  for (const scene3d::AxisTick& t : scene_.ticks) {
    QVector3D at = ToQ(t.at);
    QPointF px;
    if (!camera_.Project(at, size, px)) continue;
    const QString label = QString::number(t.value, 'f', 0);
    const QRectF box(px.x() - fm.horizontalAdvance(label) - 4, px.y() - fm.height() / 2, fm.horizontalAdvance(label),
                     fm.height());
    // Both the new and the stored boxes carry this margin, so two labels on one line need a gap of
    // at least 6 pixels, and labels above each other 2.
    const QRectF room = box.adjusted(-3, -1, 3, 1);
    if (std::any_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(room); })) continue;
    placed.push_back(room);
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
    if (t.axis == 'x' && t.value > lastX) lastX = t.value, endX = px, haveX = true;
    if (t.axis == 'y' && t.value > lastY) lastY = t.value, endY = px, haveY = true;
    if (t.axis == 'z' && t.value > lastZ) lastZ = t.value, endZ = px, haveZ = true;
  }
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(bold);
  // The axes' names: moved up a line at a time off the tick labels they would cover.
  const QFontMetricsF boldMetrics(bold);
  // Tests the name's box, built up from the baseline by the ascent, against the tick labels. After
  // four moves it is drawn wherever it stands, so a crowded corner cannot lose an axis name.
  const auto axisName = [&](QPointF baseline, const QString& text) {
    for (int tries = 0; tries < 4; ++tries) {
      const QRectF box(baseline.x(), baseline.y() - boldMetrics.ascent(), boldMetrics.horizontalAdvance(text),
                       boldMetrics.height());
      if (std::none_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(box); })) break;
      baseline.ry() -= boldMetrics.height();
    }
    p.drawText(baseline, text);
  };
  // The letters cross over: scene x runs east, which is the survey's Y, and scene y runs north,
  // its X.
  if (haveX) axisName(endX + QPointF(6, fm.height() + 2), "Y (m)");
  if (haveY) axisName(endY + QPointF(6, fm.height() + 2), "X (m)");
  if (haveZ) axisName(endZ + QPointF(-fm.horizontalAdvance("標高 (m)") / 2, -fm.height()), "標高 (m)");
  // The borings' names beside their collars, those that would overlap a name already written left out.
  if (options_.names) {
    // Each candidate is compared with every name already taken, so the limit bounds the work with
    // many borings. Names left out do not count towards it.
    constexpr std::size_t kMostNames = 500;
    std::vector<QRectF> taken;
    p.setPen(QColor(30, 30, 30));
    const scene3d::Vec3& o = scene_.origin;
    for (const scene3d::ColumnInput& c : input_.columns) {
      if (taken.size() >= kMostNames) break;
      QPointF px;
      // The origin is subtracted in double and the small difference narrowed afterwards. At an
      // easting of 100,000 m a float moves in steps of about 0.008 m, which would make labels
      // jitter against the columns.
      if (!camera_.Project(QVector3D(static_cast<float>(c.east - o.x), static_cast<float>(c.north - o.y),
                                     static_cast<float>(c.collar - o.z)),
                           size, px)) {
        continue;
      }
      const QString name = QString::fromStdString(c.name);
      const QRectF box(px.x() + 4, px.y() - fm.height() - 2, fm.horizontalAdvance(name), fm.height());
      if (!QRectF(QPointF(0, 0), QSizeF(size)).contains(box)) continue;
      if (std::any_of(taken.begin(), taken.end(), [&](const QRectF& r) { return r.intersects(box); })) continue;
      taken.push_back(box);
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, name);
    }
  }
  // Wrong collars: the boring's name, its collar and the ground around it, in red beside the collar.
  p.setPen(FromColorRef(scene3d::kOutlierColor));
  // Drawn whatever the options say and without an overlap test: a warning should not vanish
  // because another label is near.
  for (const scene3d::SceneInput::Outlier& w : input_.collarOutliers) {
    const scene3d::ColumnInput& c = input_.columns[w.column];
    const scene3d::Vec3& o = scene_.origin;
    QPointF px;
    if (!camera_.Project(QVector3D(static_cast<float>(c.east - o.x), static_cast<float>(c.north - o.y),
                                   static_cast<float>(c.collar - o.z)),
                         size, px)) {
      continue;
    }
    p.drawText(px + QPointF(6, -4), QString("%1 孔口 %2 m（周囲 %3 m）")
                                        .arg(QString::fromStdString(c.name))
                                        .arg(c.collar, 0, 'f', 2)
                                        .arg(w.expected, 0, 'f', 1));
  }
  // Where sections disagree: the difference at the top of its mark.
  if (options_.surfaces) {
    p.setPen(FromColorRef(scene3d::kMismatchColor).darker(120));
    for (const scene3d::BorderMismatch& m : input_.mismatches) {
      const scene3d::Vec3& o = scene_.origin;
      QPointF px;
      // The label sits at the higher of the two elevations and gives the difference without a
      // sign: 12.30 and 11.85 put 差 0.45 m at 12.30.
      const double top = std::max(m.elevationA, m.elevationB);
      if (!camera_.Project(QVector3D(static_cast<float>(m.at.x - o.x), static_cast<float>(m.at.y - o.y),
                                     static_cast<float>(top - o.z)),
                           size, px)) {
        continue;
      }
      p.drawText(px + QPointF(5, -4), QString("差 %1 m").arg(std::fabs(m.elevationA - m.elevationB), 0, 'f', 2));
    }
  }
  // Section names above the first boring of each curtain.
  for (const scene3d::CurtainPick& c : scene_.curtainPicks) {
    if (c.plan.empty() || !options_.curtains) continue;
    QPointF px;
    // Unlike the input's points, the picks are already in scene coordinates, so no origin is
    // subtracted.
    if (!camera_.Project(QVector3D(static_cast<float>(c.plan.front().x), static_cast<float>(c.plan.front().y),
                                   static_cast<float>(c.top)),
                         size, px)) {
      continue;
    }
    const auto& curtain = input_.curtains[static_cast<std::size_t>(c.curtain)];
    p.setPen(FromColorRef(curtain.color).darker(130));
    p.drawText(px + QPointF(4, -6), QString::fromStdString(curtain.name));
  }
  // Ends the bold text. The legend measures with the painter's current font, and fm, used again
  // for the exaggeration label, was taken before bold was set.
  p.setFont(QFont(bold.family(), bold.pointSize()));

  // The distance tool's points and the line between them.
  if (!distancePoints_.empty()) {
    std::vector<QPointF> pts;
    for (const scene3d::Vec3& a : distancePoints_) {
      QPointF px;
      const scene3d::Vec3& o = scene_.origin;
      if (camera_.Project(QVector3D(static_cast<float>(a.x - o.x), static_cast<float>(a.y - o.y),
                                    static_cast<float>(a.z - o.z)),
                          size, px)) {
        pts.push_back(px);
      }
    }
    p.setPen(QPen(QColor(20, 20, 20), 2, Qt::DashLine));
    // The points are kept in absolute coordinates and projected on every paint, so they follow the
    // camera. The line needs both ends in front of the eye; a single end still gets its dot.
    if (pts.size() == 2) p.drawLine(pts[0], pts[1]);
    p.setPen(QPen(QColor(20, 20, 20), 1.5));
    p.setBrush(QColor(255, 255, 0));
    for (const QPointF& q : pts) p.drawEllipse(q, 4, 4);
    p.setBrush(Qt::NoBrush);
  }
  if (options_.legend) PaintLegend(p);

  // North arrow, top right: the direction of north on the screen.
  const QPointF centre(size.width() - 50.0, 60.0);
  QPointF a, b;
  // Screen y runs down, so this is straight up, and it stays when north has no usable direction on
  // the screen, as when looking right along it. The probe towards north is a tenth of the camera's
  // distance, which keeps its length on the screen reasonable at any zoom.
  QPointF dir(0, -1);
  const QVector3D t = camera_.target;
  const float step = camera_.distance * 0.1f;
  if (camera_.Project(t, size, a) && camera_.Project(t + QVector3D(0, step, 0), size, b)) {
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len > 1e-3) dir = d / len;
  }
  // dir turned by a right angle: with dir (0,-1), side is (1,0). The outline then runs from the
  // tip 26 pixels ahead to a corner 18 behind and 11 aside, the notch 8 behind, and the other
  // corner.
  const QPointF side(-dir.y(), dir.x());
  QPainterPath arrow;
  arrow.moveTo(centre + dir * 26);
  arrow.lineTo(centre - dir * 18 + side * 11);
  arrow.lineTo(centre - dir * 8);
  arrow.lineTo(centre - dir * 18 - side * 11);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(40, 40, 40), 1.2));
  p.setBrush(QColor(200, 40, 40));
  p.drawPath(arrow);
  p.setBrush(Qt::NoBrush);
  const QPointF n = centre + dir * 40;
  p.drawText(QRectF(n.x() - 10, n.y() - 10, 20, 20), Qt::AlignCenter, "N");

  // Scale bar, bottom left: a round length of about 150 pixels at the target's distance.
  const double mpp = static_cast<double>(camera_.MetresPerPixel(size));
  const double metres = scene3d::NiceStep(mpp * 150, 1);
  // The rounded length is converted back, so the bar is true to its label and its pixel length
  // varies. At 0.4 m per pixel 60 m is asked for; a step of 50 m would be drawn 125 pixels long.
  const double pixels = metres / mpp;
  const QPointF o(20, size.height() - 24.0);
  p.setPen(QPen(QColor(40, 40, 40), 2));
  p.drawLine(o, o + QPointF(pixels, 0));
  p.drawLine(o, o + QPointF(0, -6));
  p.drawLine(o + QPointF(pixels, 0), o + QPointF(pixels, -6));
  p.drawText(o + QPointF(0, -10), QString("%1 m").arg(Number(metres)));
  const QString ex = QString("鉛直倍率 %1 倍").arg(static_cast<double>(camera_.exaggeration), 0, 'g', 3);
  p.drawText(QPointF(size.width() - fm.horizontalAdvance(ex) - 16, size.height() - 14.0), ex);
}

// Yaw is the direction looked towards, so a view from the south has yaw 0 (north) and one from the
// east 270 (west). The angles must be set before FitAll, which frames the scene from the current
// direction.
void CView3D::ShowFrom(ViewFrom from) {
  camera_.orthographic = true;  // a true plan and true elevations, until the view is turned
  switch (from) {
    case ViewFrom::Above: camera_.yaw = 0, camera_.pitch = 90; break;
    case ViewFrom::South: camera_.yaw = 0, camera_.pitch = 8; break;
    case ViewFrom::East: camera_.yaw = 270, camera_.pitch = 8; break;
  }
  FitAll();
}

void CView3D::FitAll() {
  camera_.Fit(scene_.bounds, size());
  fitPending_ = false;
  update();
}

// Nothing is uploaded again: the model matrix stretches the elevations, so the buffers hold for
// any exaggeration.
void CView3D::SetExaggeration(float e) {
  camera_.SetExaggeration(e);
  // The scene's height changed on the screen: framed again from the same direction.
  camera_.Fit(scene_.bounds, size());
  update();
}

// Returns the input's column number under the pixel, or -1. It works on the screen because a
// column's radius is fixed in pixels. The reach is at least 5 pixels: radius 3 gives 5, radius 6
// gives 8. Of several columns in reach, the one whose top is nearest the eye wins, not the one
// closest to the pointer.
int CView3D::ColumnAt(const QPointF& pixel, const QSize& size) const {
  int best = -1;
  float bestDepth = std::numeric_limits<float>::infinity();
  const auto radiusPx = static_cast<double>(options_.columnPixels);
  const double reach = std::max(5.0, radiusPx + 2.0);
  for (const scene3d::ColumnPick& c : scene_.columnPicks) {
    const auto low = [&](int k) { return static_cast<double>(options_.clipLow[k]); };
    const auto high = [&](int k) { return static_cast<double>(options_.clipHigh[k]); };
    // Columns are taken as vertical, so the top's plan position stands for the whole. In elevation
    // one is skipped only if it lies wholly below or above the box; a column cut by the box
    // remains pickable along its full length.
    if (options_.clip && (c.top.x < low(0) || c.top.x > high(0) || c.top.y < low(1) || c.top.y > high(1) ||
                          c.top.z < low(2) || c.bottom.z > high(2))) {
      continue;  // cut away by the clip box
    }
    QPointF top, bottom;
    float depth = 0;
    if (!camera_.Project(ToQ(c.top), size, top, &depth) || !camera_.Project(ToQ(c.bottom), size, bottom)) continue;
    if (SegmentDistance(pixel, top, bottom) <= reach && depth < bestDepth) {
      bestDepth = depth;
      best = c.column;
    }
  }
  return best;
}

// Treats each stretch between two plan points as a vertical rectangle from bottom to top, and
// returns the nearest one the ray meets, or -1. The ray is in exaggerated coordinates; plan
// positions are unaffected, but the hit's elevation is divided by the exaggeration before it is
// compared.
int CView3D::CurtainAt(const QPointF& pixel, const QSize& size) const {
  if (!options_.curtains) return -1;
  QVector3D origin, direction;
  camera_.Ray(pixel, size, origin, direction);
  const float ex = camera_.exaggeration;
  int best = -1;
  float bestT = std::numeric_limits<float>::infinity();
  for (const scene3d::CurtainPick& c : scene_.curtainPicks) {
    for (std::size_t k = 1; k < c.plan.size(); ++k) {
      const QVector3D a(static_cast<float>(c.plan[k - 1].x), static_cast<float>(c.plan[k - 1].y), 0);
      const QVector3D b(static_cast<float>(c.plan[k].x), static_cast<float>(c.plan[k].y), 0);
      const QVector3D along = b - a;
      // Horizontal and at right angles to the stretch; its length cancels in t. For (0,0) to
      // (10,0) it is (0,-10,0), and a ray from (4,-20) heading north gets t = -200 / -10 = 20 and
      // u = 40 / 100 = 0.4.
      const QVector3D normal(along.y(), -along.x(), 0);
      const float denom = QVector3D::dotProduct(direction, normal);
      // A ray parallel to the plane never crosses it. Two equal plan points also end here, with a
      // zero normal, which keeps the division by the squared length below from being by zero.
      if (std::fabs(denom) < 1e-9f) continue;
      const float t = QVector3D::dotProduct(a - origin, normal) / denom;
      if (t <= 0 || t >= bestT) continue;
      const QVector3D hit = origin + direction * t;
      const float u = QVector3D::dotProduct(QVector3D(hit.x(), hit.y(), 0) - a, along) / along.lengthSquared();
      const float z = hit.z() / ex;
      if (u < 0 || u > 1 || z > static_cast<float>(c.top) || z < static_cast<float>(c.bottom)) continue;
      // Set only after the rectangle test, so a plane crossed outside its curtain does not hide a
      // curtain behind it.
      bestT = t;
      best = c.curtain;
    }
  }
  return best;
}

void CView3D::mousePressEvent(QMouseEvent* event) {
  pressAt_ = lastAt_ = event->position().toPoint();
  moved_ = false;
  dragButton_ = event->button();
  // Decided once at the press: letting go of Shift during the drag does not turn a pan into an
  // orbit.
  panning_ = event->button() == Qt::MiddleButton ||
             (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
}

void CView3D::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) {
    const QPoint d = at - lastAt_;
    // Measured from the press and never reset during the drag, so returning to the start does not
    // make it a click. The sum of both axes counts: 2 right and 2 down is 4 and a move, 3 right
    // alone is not.
    if ((at - pressAt_).manhattanLength() > 3) moved_ = true;
    if (panning_) {
      camera_.Pan(d, size());
    } else if (dragButton_ == Qt::LeftButton) {
      // Turning the view ends the parallel projection of ShowFrom; panning leaves it on.
      camera_.orthographic = false;
      camera_.Orbit(static_cast<float>(d.x()), static_cast<float>(d.y()));
    }
    lastAt_ = at;
    update();
    // No picking while dragging: the readout may test every ground and surface triangle, too much
    // work for each step of a drag.
    return;
  }
  emit readoutChanged(ReadoutAt(event->position(), size()).text);
  const int column = ColumnAt(event->position(), size());
  if (column >= 0) {
    const auto& c = input_.columns[static_cast<std::size_t>(column)];
    QToolTip::showText(event->globalPosition().toPoint(),
                       QString("%1\n孔口標高 %2 m　掘進長 %3 m")
                           .arg(QString::fromStdString(c.name))
                           .arg(c.collar, 0, 'f', 2)
                           .arg(c.length, 0, 'f', 2),
                       this);
  } else {
    QToolTip::hideText();
  }
}

void CView3D::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !moved_ && (event->modifiers() & Qt::ControlModifier)) {
    // The distance tool: Ctrl+click the two points.
    const QString text = PickDistancePoint(event->position(), size());
    // An empty text means either that the first point was taken or that nothing was hit. With one
    // point held, both cases ask for the second; otherwise a miss sends the empty text on.
    emit distanceMeasured(text.isEmpty() && distancePoints_.size() == 1 ? "距離: 2 点目を Ctrl+クリック" : text);
  } else if (event->button() == Qt::LeftButton && !moved_) {
    const int column = ColumnAt(event->position(), size());
    if (column >= 0) emit logRequested(QString::fromStdString(input_.columns[static_cast<std::size_t>(column)].xmlPath));
  }
  dragButton_ = Qt::NoButton;
  panning_ = false;
}

void CView3D::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (ColumnAt(event->position(), size()) >= 0) return;  // the click already opened the boring's log
  const int curtain = CurtainAt(event->position(), size());
  if (curtain >= 0) emit borderInputRequested(input_.curtains[static_cast<std::size_t>(curtain)].section);
}

void CView3D::wheelEvent(QWheelEvent* event) {
  // Qt counts a wheel notch as 120, and finer devices send less: 30 becomes a quarter notch.
  // Sideways scrolling has no y part and is ignored.
  const float notches = static_cast<float>(event->angleDelta().y()) / 120.0f;
  if (notches == 0) return;
  camera_.Zoom(notches, event->position(), size());
  update();
}

// Null when no column is under the pixel. The caller owns the menu and must keep it until exec
// returns; deleting it also detaches it from the widget, its Qt parent.
std::unique_ptr<QMenu> CView3D::ColumnMenu(const QPointF& pixel) {
  const int column = ColumnAt(pixel, size());
  if (column < 0) return nullptr;
  const scene3d::ColumnInput& c = input_.columns[static_cast<std::size_t>(column)];
  auto menu = std::make_unique<QMenu>(this);
  QAction* title = menu->addAction(QString::fromStdString(c.name));
  title->setEnabled(false);
  // The path is copied into each action because c refers into input_, which SetScene may replace
  // while the menu is open.
  menu->addAction("柱状図を表示", this, [this, path = QString::fromStdString(c.xmlPath)] { emit logRequested(path); });
  menu->addSeparator();
  QAction* off = menu->addAction(c.collarOutlier ? "地表面に使わない（孔口標高が周囲と合いません）" : "地表面に使わない");
  off->setCheckable(true);
  off->setChecked(c.offGround);
  // Connected after setChecked, so showing the current state does not emit a request. A tick means
  // leave out while the signal says use, hence the negation.
  connect(off, &QAction::toggled, this,
          [this, path = QString::fromStdString(c.xmlPath)](bool leaveOut) { emit groundUseRequested(path, !leaveOut); });
  menu->addSeparator();
  menu->addAction("非表示", this, [this, path = QString::fromStdString(c.xmlPath)] { emit hideRequested(path); });
  return menu;
}

void CView3D::contextMenuEvent(QContextMenuEvent* event) {
  if (auto menu = ColumnMenu(event->pos())) menu->exec(event->globalPos());
}

// Collects all rows first, since the box behind them needs their number and widest text before
// anything is drawn. The painter's pen, brush and font are restored at the end for the overlay
// that follows.
void CView3D::PaintLegend(QPainter& p) const {
  // Top left: the soils as the columns draw them, the borders drawn, the ground's elevation scale.
  const QFontMetricsF fm(p.font());
  const double line = fm.height() + 3, swatch = 14, pad = 8;
  struct Row {
    QString text;
    QColor color;
    enum Kind { Title, Soil, Border, Scale } kind;
  };
  std::vector<Row> rows;
  constexpr std::size_t kMostSoils = 14;
  if (!input_.legend.empty()) rows.push_back({"土質", {}, Row::Title});
  for (std::size_t i = 0; i < input_.legend.size() && i < kMostSoils; ++i) {
    rows.push_back({QString::fromStdString(input_.legend[i].label), FromColorRef(input_.legend[i].color), Row::Soil});
  }
  // 17 soils give 14 rows and a closing line ほか 3 色.
  if (input_.legend.size() > kMostSoils) {
    rows.push_back({QString("ほか %1 色").arg(input_.legend.size() - kMostSoils), {}, Row::Title});
  }
  bool titled = false;
  for (const scene3d::BorderInput& b : input_.borders) {
    // A border is listed only if some curtain has a line with its id, and the heading is added
    // with the first such border, so no heading stands alone.
    const bool drawn = std::any_of(input_.curtains.begin(), input_.curtains.end(), [&](const scene3d::Curtain& c) {
      return std::any_of(c.lines.begin(), c.lines.end(), [&](const scene3d::CurtainLine& l) { return l.borderId == b.id; });
    });
    if (!drawn || !options_.curtains) continue;
    if (!titled) rows.push_back({"境界", {}, Row::Title});
    titled = true;
    rows.push_back({QString::fromStdString(b.name), FromColorRef(b.color), Row::Border});
  }
  const bool scale = options_.ground && !scene_.groundPoints.empty() && !scene_.groundTriangles.empty();
  if (scale) rows.push_back({"地表面の標高 (m)", {}, Row::Title});
  if (rows.empty()) return;
  const double scaleHeight = 80;
  double width = fm.horizontalAdvance("地表面の標高 (m)");
  for (const Row& r : rows) width = std::max(width, fm.horizontalAdvance(r.text) + (r.kind == Row::Title ? 0 : swatch + 6));
  const double height = static_cast<double>(rows.size()) * line + (scale ? scaleHeight + 6 : 0);
  const QRectF box(10, 10, width + 2 * pad, height + 2 * pad);
  p.save();
  p.setPen(QPen(QColor(160, 160, 160), 1));
  p.setBrush(QColor(255, 255, 255, 225));
  p.drawRect(box);
  double y = box.top() + pad;
  const double x = box.left() + pad;
  for (const Row& r : rows) {
    const QRectF text(r.kind == Row::Title ? x : x + swatch + 6, y, width, line);
    if (r.kind == Row::Soil) {
      p.setPen(QPen(QColor(90, 90, 90), 1));
      p.setBrush(r.color);
      p.drawRect(QRectF(x, y + (line - 10) / 2, swatch, 10));
    } else if (r.kind == Row::Border) {
      p.setPen(QPen(r.color, 3));
      p.drawLine(QPointF(x, y + line / 2), QPointF(x + swatch, y + line / 2));
    }
    QFont f = p.font();
    f.setBold(r.kind == Row::Title);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, r.text);
    y += line;
  }
  if (scale) {
    // The ground's colours from its highest elevation (top) to its lowest.
    const QRectF bar(x, y + 2, swatch, scaleHeight);
    for (int k = 0; k < static_cast<int>(scaleHeight); ++k) {
      // Samples the middle of each one-pixel strip. From 50 m down to 10 m over 80 strips, the
      // first is 49.75 and the last 10.25.
      const double z = scene_.groundMax - (scene_.groundMax - scene_.groundMin) * (k + 0.5) / scaleHeight;
      p.fillRect(QRectF(bar.left(), bar.top() + k, bar.width(), 1.0),
                 FromColorRef(scene3d::GroundColor(z, scene_.groundMin, scene_.groundMax)));
    }
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);
    QFont f = p.font();
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QPointF(bar.right() + 6, bar.top() + fm.ascent()), QString::number(scene_.groundMax, 'f', 1));
    p.drawText(QPointF(bar.right() + 6, bar.bottom()), QString::number(scene_.groundMin, 'f', 1));
  }
  p.restore();
}

namespace {

/// The ray's parameter where it meets a triangle (Möller-Trumbore), or a negative value.
float RayTriangle(const QVector3D& o, const QVector3D& d, const QVector3D& a, const QVector3D& b, const QVector3D& c) {
  const QVector3D e1 = b - a, e2 = c - a, p = QVector3D::crossProduct(d, e2);
  const float det = QVector3D::dotProduct(e1, p);
  if (std::fabs(det) < 1e-12f) return -1;
  const QVector3D t = o - a;
  const float u = QVector3D::dotProduct(t, p) / det;
  if (u < 0 || u > 1) return -1;
  const QVector3D q = QVector3D::crossProduct(t, e1);
  const float v = QVector3D::dotProduct(d, q) / det;
  if (v < 0 || u + v > 1) return -1;
  return QVector3D::dotProduct(e2, q) / det;
}

QString Metres2(double v) { return QString::number(v, 'f', 2); }

}  // namespace

// Tries a column, then the ground and surfaces, then the target's level, and stops at the first
// that answers. A column therefore wins even behind a surface. hasElevation is set only for a real
// hit; with none at all, valid stays false.
CView3D::Readout CView3D::ReadoutAt(const QPointF& pixel, const QSize& size) const {
  Readout r;
  if (!scene_.bounds.valid) return r;
  const scene3d::Vec3& o = scene_.origin;
  const float ex = camera_.exaggeration;
  QVector3D origin, direction;
  camera_.Ray(pixel, size, origin, direction);
  // Undoes the exaggeration before adding the origin: z 60 at exaggeration 5 with origin 100 is an
  // elevation of 112.
  const auto absolute = [&](const QVector3D& hit) {
    return scene3d::Vec3{static_cast<double>(hit.x()) + o.x, static_cast<double>(hit.y()) + o.y,
                         static_cast<double>(hit.z() / ex) + o.z};
  };
  const auto where = [&](const scene3d::Vec3& a, bool elevation) {
    // Survey X is the northing, Y the easting.
    QString t = QString("X %1　Y %2").arg(a.y, 0, 'f', 2).arg(a.x, 0, 'f', 2);
    if (elevation) t += QString("　標高 %1 m").arg(Metres2(a.z));
    return t;
  };

  // A boring's column: the point of its axis nearest the ray.
  if (const int column = ColumnAt(pixel, size); column >= 0) {
    // Needs the picks in the order of input_.columns, since the one number indexes both.
    const scene3d::ColumnPick& pick = scene_.columnPicks[static_cast<std::size_t>(column)];
    const QVector3D a(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y), static_cast<float>(pick.top.z) * ex);
    const QVector3D b(static_cast<float>(pick.bottom.x), static_cast<float>(pick.bottom.y),
                      static_cast<float>(pick.bottom.z) * ex);
    const QVector3D u = b - a, w = a - origin;
    const float uu = QVector3D::dotProduct(u, u), ud = QVector3D::dotProduct(u, direction);
    const float uw = QVector3D::dotProduct(u, w), dw = QVector3D::dotProduct(direction, w);
    const float denom = uu - ud * ud;
    // Closest approach of the column's axis and the ray, with direction taken as of unit length.
    // For an axis from z 0 to -10 and a level ray at z -4, uu is 100, ud 0 and uw -40, so s is
    // 0.4. Looking straight along the column leaves denom near 0 and gives the top; the clamp
    // keeps other results on the column.
    const float s = uu > 0 && std::fabs(denom) > 1e-9f ? std::clamp((ud * dw - uw) / denom, 0.0f, 1.0f) : 0.0f;
    r.valid = r.hasElevation = true;
    r.at = absolute(a + u * s);
    const scene3d::ColumnInput& c = input_.columns[static_cast<std::size_t>(column)];
    const double depth = c.collar - r.at.z;
    r.text = where(r.at, true) + QString("　%1 深度 %2 m").arg(QString::fromStdString(c.name)).arg(Metres2(depth));
    if (const scene3d::ColumnLog* log = logLookup_ ? logLookup_(c.xmlPath) : nullptr) {
      for (const tagSOIL& layer : log->layers) {
        // Relies on layers ordered downwards: the first whose bottom is not above the depth holds
        // it. With bottoms 2.0 and 5.5, depth 2.3 gives the second. The tolerance keeps a depth on
        // a boundary in the upper layer; below the last layer no soil is named.
        if (layer.bottomDepth + 1e-9 < depth) continue;
        r.text += "　" + QString::fromStdString(layer.soilName.empty() ? std::string("（土質名なし）") : layer.soilName);
        break;
      }
      // The test nearest the depth, within a metre and a half (tests are a metre apart as a rule).
      const tagBORING* nearest = nullptr;
      for (const tagBORING& t : log->tests) {
        if (ff::IsMissing(t.nValue)) continue;
        if (!nearest || std::fabs(t.depth - depth) < std::fabs(nearest->depth - depth)) nearest = &t;
      }
      if (nearest && std::fabs(nearest->depth - depth) <= 1.5) {
        r.text += QString("　N値 %1（%2 m）").arg(nearest->nValue, 0, 'g', 4).arg(Metres2(nearest->depth));
      }
    }
    return r;
  }

  // The nearest of the ground and the boundary surfaces shown.
  float best = std::numeric_limits<float>::infinity();
  QString what;
  // best and what are shared by all calls, so the nearest hit over every mesh remains, whatever
  // the order of the calls.
  const auto hitMesh = [&](const std::vector<scene3d::Vec3>& points, const auto& triangles, const QString& name) {
    for (const auto& t : triangles) {
      const auto q = [&](std::uint32_t i) {
        return QVector3D(static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                         static_cast<float>(points[i].z) * ex);
      };
      const float at = RayTriangle(origin, direction, q(t[0]), q(t[1]), q(t[2]));
      // Written as a negated test so that a NaN from a degenerate triangle is rejected too.
      if (!(at > 0 && at < best)) continue;
      if (options_.clip) {
        // Checked before best is updated, so a part cut away by the box does not hide a visible
        // one behind it. The box is unexaggerated, hence the division.
        const QVector3D hit = origin + direction * at;
        const QVector3D place(hit.x(), hit.y(), hit.z() / ex);
        if (place.x() < options_.clipLow.x() || place.y() < options_.clipLow.y() || place.z() < options_.clipLow.z() ||
            place.x() > options_.clipHigh.x() || place.y() > options_.clipHigh.y() || place.z() > options_.clipHigh.z()) {
          continue;  // not drawn
        }
      }
      best = at, what = name;
    }
  };
  if (options_.ground && options_.groundOpacity > 0) hitMesh(scene_.groundPoints, scene_.groundTriangles, "地表面");
  if (options_.surfaces) {
    for (const auto& [border, mesh] : scene_.surfaces) {
      if (options_.hiddenSurfaces.count(border)) continue;
      std::vector<scene3d::Vec3> points;
      points.reserve(mesh.vertices.size());
      for (const scene3d::Vertex& v : mesh.vertices) points.push_back({v.x, v.y, v.z});
      std::vector<std::array<std::uint32_t, 3>> triangles;
      // Three indices make a triangle; the bound ignores an incomplete group at the end.
      for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
        triangles.push_back({mesh.indices[k], mesh.indices[k + 1], mesh.indices[k + 2]});
      }
      const auto name = std::find_if(input_.borders.begin(), input_.borders.end(),
                                     [id = border](const scene3d::BorderInput& b) { return b.id == id; });
      hitMesh(points, triangles, "境界面 " + (name != input_.borders.end() ? QString::fromStdString(name->name) : QString()));
    }
  }
  if (std::isfinite(best)) {
    r.valid = r.hasElevation = true;
    r.at = absolute(origin + direction * best);
    r.text = where(r.at, true) + "　" + what;
    return r;
  }
  // Else where the ray meets the level of the target: a position in plan only.
  const float level = camera_.target.z() * ex;
  // A nearly level ray would meet the plane far away or nowhere, and t must be positive to lie
  // ahead of the eye. hasElevation stays false, so the distance tool does not accept this
  // position.
  if (std::fabs(direction.z()) > 1e-6f) {
    const float t = (level - origin.z()) / direction.z();
    if (t > 0) {
      r.valid = true;
      r.at = absolute(origin + direction * t);
      r.text = where(r.at, false);
    }
  }
  return r;
}

// Empty when nothing with an elevation is hit, which leaves the points as they were, and after the
// first point. A third pick starts a new pair.
QString CView3D::PickDistancePoint(const QPointF& pixel, const QSize& size) {
  const Readout r = ReadoutAt(pixel, size);
  if (!r.hasElevation) return {};
  if (distancePoints_.size() >= 2) distancePoints_.clear();
  distancePoints_.push_back(r.at);
  update();
  if (distancePoints_.size() < 2) return {};
  const scene3d::Vec3 &a = distancePoints_[0], &b = distancePoints_[1];
  // The height difference is signed from the first point to the second: 30 m in plan and 40 m down
  // give a slope distance of 50.00 and a difference of -40.00.
  const double plan = std::hypot(b.x - a.x, b.y - a.y), rise = b.z - a.z;
  return QString("距離: 水平 %1 m　斜距離 %2 m　標高差 %3 m")
      .arg(Metres2(plan))
      .arg(Metres2(std::hypot(plan, rise)))
      .arg(Metres2(rise));
}
