#include "view3d/SceneRenderer.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

const char* kVertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec4 colour;
uniform mat4 viewProjection;
uniform float exaggeration;
uniform float lit;
uniform float opacity;
uniform vec3 light;
uniform float facing;
uniform vec3 right;
uniform vec3 towardEye;
uniform float halfWidth;
varying vec4 shaded;
void main() {
  vec3 n = normal;
  vec3 p = position;
  if (facing > 0.5 && abs(normal.z) < 0.5) {
    // A quad on a column's axis: across the view, shaded as the two sides of a prism seen corner on.
    p += right * (normal.x * halfWidth);
    n = right * (normal.x * 0.7071) + towardEye * 0.7071;
  }
  n.z = n.z / exaggeration;
  float len = length(n);
  float d = len > 0.0 ? abs(dot(n / len, light)) : 1.0;
  float shade = mix(1.0, 0.5 + 0.5 * d, lit);
  shaded = vec4(colour.rgb * shade, colour.a * opacity);
  gl_Position = viewProjection * vec4(p.xy, p.z * exaggeration, 1.0);
}
)";

const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 shaded;
void main() { gl_FragColor = shaded; }
)";

constexpr float kMinPitch = -10, kMaxPitch = 90;

}  // namespace

// ---- Camera3D

QVector3D Camera3D::Forward() const {
  const float y = qDegreesToRadians(yaw), p = qDegreesToRadians(pitch);
  return QVector3D(std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), -std::sin(p)).normalized();
}

QVector3D Camera3D::Right() const {
  const float y = qDegreesToRadians(yaw);
  return QVector3D(std::cos(y), -std::sin(y), 0);
}

QVector3D Camera3D::Up() const { return QVector3D::crossProduct(Right(), Forward()).normalized(); }

QMatrix4x4 Camera3D::ViewProjection(const QSize& size) const {
  QMatrix4x4 projection;
  const float aspect = size.height() > 0 ? static_cast<float>(size.width()) / static_cast<float>(size.height()) : 1.0f;
  projection.perspective(fov, aspect, std::max(distance * 0.005f, 0.01f), distance * 20.0f + 1000.0f);
  QMatrix4x4 view;
  view.lookAt(Eye(), ExaggeratedTarget(), Up());
  return projection * view;
}

QMatrix4x4 Camera3D::Model() const {
  QMatrix4x4 m;
  m.scale(1, 1, exaggeration);
  return m;
}

bool Camera3D::Project(const QVector3D& p, const QSize& size, QPointF& pixel, float* depth) const {
  const QVector4D clip = ViewProjection(size) * QVector4D(p.x(), p.y(), p.z() * exaggeration, 1.0f);
  if (clip.w() <= 0) return false;
  const float x = clip.x() / clip.w(), y = clip.y() / clip.w();
  pixel = QPointF((static_cast<double>(x) + 1.0) / 2.0 * size.width(), (1.0 - static_cast<double>(y)) / 2.0 * size.height());
  if (depth) *depth = clip.w();
  return true;
}

void Camera3D::Ray(const QPointF& pixel, const QSize& size, QVector3D& origin, QVector3D& direction) const {
  const QMatrix4x4 inverse = ViewProjection(size).inverted();
  const float x = static_cast<float>(2.0 * pixel.x() / std::max(1, size.width()) - 1.0);
  const float y = static_cast<float>(1.0 - 2.0 * pixel.y() / std::max(1, size.height()));
  const QVector3D nearPoint = inverse.map(QVector3D(x, y, -1));
  const QVector3D farPoint = inverse.map(QVector3D(x, y, 1));
  origin = nearPoint;
  direction = (farPoint - nearPoint).normalized();
}

float Camera3D::MetresPerPixel(const QSize& size) const {
  return 2.0f * distance * std::tan(qDegreesToRadians(fov) / 2.0f) / static_cast<float>(std::max(1, size.height()));
}

void Camera3D::Fit(const scene3d::Bounds& b, const QSize& size) {
  if (!b.valid) return;
  target = QVector3D(static_cast<float>((b.min.x + b.max.x) / 2), static_cast<float>((b.min.y + b.max.y) / 2),
                     static_cast<float>((b.min.z + b.max.z) / 2));
  const float dx = static_cast<float>(b.max.x - b.min.x), dy = static_cast<float>(b.max.y - b.min.y);
  const float dz = static_cast<float>(b.max.z - b.min.z) * exaggeration;
  const float radius = std::max(1.0f, std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f);
  const float aspect = size.height() > 0 ? static_cast<float>(size.width()) / static_cast<float>(size.height()) : 1.0f;
  const float half = qDegreesToRadians(fov) / 2.0f;
  const float narrow = std::min(half, std::atan(std::tan(half) * aspect));
  distance = radius / std::sin(narrow) * 1.02f;
}

void Camera3D::Orbit(float dx, float dy) {
  yaw = std::fmod(yaw + dx * 0.4f + 360.0f, 360.0f);
  pitch = std::clamp(pitch + dy * 0.3f, kMinPitch, kMaxPitch);
}

void Camera3D::Pan(const QPointF& delta, const QSize& size) {
  const float mpp = MetresPerPixel(size);
  const QVector3D move = (-Right() * static_cast<float>(delta.x()) + Up() * static_cast<float>(delta.y())) * mpp;
  target += QVector3D(move.x(), move.y(), move.z() / exaggeration);
}

void Camera3D::Zoom(float notches, const QPointF& at, const QSize& size) {
  const float factor = std::pow(0.85f, notches);
  const float next = std::clamp(distance * factor, 1.0f, 5.0e6f);
  const float applied = next / distance;
  // The point under the cursor on the plane through the target facing the camera.
  QVector3D origin, direction;
  Ray(at, size, origin, direction);
  const QVector3D t = ExaggeratedTarget(), f = Forward();
  const float denom = QVector3D::dotProduct(direction, f);
  if (std::fabs(denom) > 1e-6f) {
    const QVector3D under = origin + direction * (QVector3D::dotProduct(t - origin, f) / denom);
    const QVector3D moved = t + (under - t) * (1.0f - applied);
    target = QVector3D(moved.x(), moved.y(), moved.z() / exaggeration);
  }
  distance = next;
}

void Camera3D::SetExaggeration(float e) { exaggeration = std::clamp(e, kMinExaggeration, kMaxExaggeration); }

// ---- CSceneRenderer

CSceneRenderer::CSceneRenderer() = default;
CSceneRenderer::~CSceneRenderer() = default;

bool CSceneRenderer::Initialize() {
  initializeOpenGLFunctions();
  program_ = std::make_unique<QOpenGLShaderProgram>();
  if (!program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
      !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) || !program_->link()) {
    error_ = program_->log();
    program_.reset();
    return false;
  }
  position_ = program_->attributeLocation("position");
  normal_ = program_->attributeLocation("normal");
  colour_ = program_->attributeLocation("colour");
  return true;
}

void CSceneRenderer::UploadMesh(Gpu& gpu, const scene3d::Mesh& mesh) {
  gpu.count = static_cast<int>(mesh.indices.size());
  if (!gpu.vertices.isCreated()) gpu.vertices.create();
  if (!gpu.indices.isCreated()) gpu.indices.create();
  gpu.vertices.bind();
  gpu.vertices.allocate(mesh.vertices.data(), static_cast<int>(mesh.vertices.size() * sizeof(scene3d::Vertex)));
  gpu.vertices.release();
  gpu.indices.bind();
  gpu.indices.allocate(mesh.indices.data(), static_cast<int>(mesh.indices.size() * sizeof(std::uint32_t)));
  gpu.indices.release();
}

void CSceneRenderer::Upload(const scene3d::Scene& scene) {
  columnsFaceCamera_ = scene.columnsFaceCamera;
  columnRadius_ = static_cast<float>(scene.columnRadius);
  UploadMesh(columns_, scene.columns);
  UploadMesh(ground_, scene.ground);
  UploadMesh(curtains_, scene.curtains);
  UploadMesh(lines_, scene.lines);
  UploadMesh(outline_, scene.outline);
  UploadMesh(crossings_, scene.crossings);
  UploadMesh(axes_, scene.axes);
}

void CSceneRenderer::Release() {
  for (Gpu* g : {&columns_, &ground_, &curtains_, &lines_, &outline_, &crossings_, &axes_}) {
    g->vertices.destroy();
    g->indices.destroy();
    g->count = 0;
  }
  program_.reset();
}

void CSceneRenderer::Draw(Gpu& gpu, unsigned mode, bool lit, float opacity) {
  if (gpu.count == 0) return;
  program_->setUniformValue("lit", lit ? 1.0f : 0.0f);
  program_->setUniformValue("opacity", opacity);
  gpu.vertices.bind();
  gpu.indices.bind();
  constexpr int stride = static_cast<int>(sizeof(scene3d::Vertex));
  program_->enableAttributeArray(position_);
  program_->setAttributeBuffer(position_, GL_FLOAT, 0, 3, stride);
  if (normal_ >= 0) {
    program_->enableAttributeArray(normal_);
    glVertexAttribPointer(static_cast<GLuint>(normal_), 3, GL_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
  }
  program_->enableAttributeArray(colour_);
  glVertexAttribPointer(static_cast<GLuint>(colour_), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(16));
  glDrawElements(mode, gpu.count, GL_UNSIGNED_INT, nullptr);
  program_->disableAttributeArray(position_);
  if (normal_ >= 0) program_->disableAttributeArray(normal_);
  program_->disableAttributeArray(colour_);
  gpu.indices.release();
  gpu.vertices.release();
}

void CSceneRenderer::Render(const Camera3D& camera, const QSize& size, const Options& options) {
  glViewport(0, 0, size.width(), size.height());
  glClearColor(0.96f, 0.97f, 0.98f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!program_) return;
  program_->bind();
  program_->setUniformValue("viewProjection", camera.ViewProjection(size));
  program_->setUniformValue("exaggeration", camera.exaggeration);
  program_->setUniformValue("light", QVector3D(-0.35f, -0.55f, 0.75f).normalized());
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  // The columns are closed prisms wound counter-clockwise from outside: their back faces are never seen.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  program_->setUniformValue("facing", columnsFaceCamera_ ? 1.0f : 0.0f);
  program_->setUniformValue("right", camera.Right());
  const float yaw = qDegreesToRadians(camera.yaw);
  program_->setUniformValue("towardEye", QVector3D(-std::sin(yaw), -std::cos(yaw), 0));
  // The width of a four-sided prism seen between face on and corner on.
  program_->setUniformValue("halfWidth", columnRadius_ * 0.85f);
  Draw(columns_, GL_TRIANGLES, true);
  program_->setUniformValue("facing", 0.0f);
  glDisable(GL_CULL_FACE);
  Draw(axes_, GL_LINES, false);
  glLineWidth(2.0f);
  Draw(crossings_, GL_LINES, false);
  if (options.curtains) Draw(lines_, GL_LINES, false);
  Draw(outline_, GL_LINES, false);
  glLineWidth(1.0f);
  // The see-through parts last, without writing depth: the ground (so that what lies below it shows), then the
  // curtains.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  if (options.ground) Draw(ground_, GL_TRIANGLES, true, kGroundOpacity);
  if (options.curtains) Draw(curtains_, GL_TRIANGLES, false);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  program_->release();
  glDisable(GL_DEPTH_TEST);
}
