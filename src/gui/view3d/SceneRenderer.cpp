/*
 * Holds the arithmetic of a 3D camera and draws a scene with it through OpenGL. The camera looks
 * at a world whose heights are multiplied by exaggeration, while its target keeps the unstretched
 * height, so code that moves the target divides z by the factor again. The renderer is used in the
 * order Initialize, Upload, Render, Release, with the OpenGL context current each time. Upload
 * cuts meshes into pieces that 16-bit indices can reach where possible; Render draws opaque parts
 * first and blended ones last. Columns are coloured from their vertices or from a run texture,
 * with one build of the shaders for each.
 */
#include "view3d/SceneRenderer.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Compiled twice: as it is for colours by vertex, and with RUNS defined for columns coloured from the run texture.
const char* kVertexShader = R"(
attribute vec3 position;
attribute vec4 normal;
attribute vec4 colour;
uniform mat4 viewProjection;
uniform float exaggeration;
uniform float lit;
uniform float opacity;
uniform vec3 light;
uniform float facing;
uniform vec3 right;
uniform vec3 towardEye;
uniform float pixelRadius;
uniform float metresPerW;
uniform float metresFlat;
varying vec4 shaded;
varying vec3 place;
#ifdef RUNS
attribute vec2 runCoordIn;
varying vec2 runCoord;
#endif
// A column's radius at a point: pixelRadius pixels at its distance (metres a pixel grow with clip w in perspective).
float ColumnRadius(vec3 p) {
  float w = (viewProjection * vec4(p.xy, p.z * exaggeration, 1.0)).w;
  return pixelRadius * (metresPerW * w + metresFlat);
}
void main() {
  vec3 n = normal.xyz;
  vec3 p = position;
  if (normal.w > 0.5) {
    // On a column's axis: out by its ring direction, lit as its side or its cap.
    p.xy += normal.xy * ColumnRadius(p);
    n = abs(normal.z) > 0.5 ? vec3(0.0, 0.0, sign(normal.z)) : vec3(normal.xy, 0.0);
  } else if (facing > 0.5 && abs(normal.z) < 0.5) {
    // A quad on a column's axis: across the view, shaded as the two sides of a prism seen corner on (the width of a
    // four-sided prism seen between face on and corner on).
    p += right * (normal.x * ColumnRadius(p) * 0.85);
    n = right * (normal.x * 0.7071) + towardEye * 0.7071;
  }
  n.z = n.z / exaggeration;
  float len = length(n);
  float d = len > 0.0 ? abs(dot(n / len, light)) : 1.0;
  float shade = mix(1.0, 0.5 + 0.5 * d, lit);
#ifdef RUNS
  shaded = vec4(shade, shade, shade, colour.a * opacity);
  runCoord = runCoordIn;
#else
  shaded = vec4(colour.rgb * shade, colour.a * opacity);
#endif
  place = p;
  gl_Position = viewProjection * vec4(p.xy, p.z * exaggeration, 1.0);
}
)";

// The clip test uses place, which the vertex shader sets before stretching heights, so clipLow and
// clipHigh are in unstretched scene coordinates. With RUNS, shaded.rgb carries only the light
// factor and the texture gives the colour.
const char* kFragmentShader = R"(
#ifdef GL_ES
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#endif
varying vec4 shaded;
varying vec3 place;
uniform vec3 clipLow;
uniform vec3 clipHigh;
#ifdef RUNS
uniform sampler2D runs;
varying vec2 runCoord;
#endif
void main() {
  // Outside the clip box (the whole scene unless one is set) nothing is drawn.
  if (any(lessThan(place, clipLow)) || any(greaterThan(place, clipHigh))) discard;
#ifdef RUNS
  gl_FragColor = vec4(texture2D(runs, runCoord).rgb * shaded.rgb, shaded.a);
#else
  gl_FragColor = shaded;
#endif
}
)";

// Degrees; a positive pitch looks down. 90 is straight down, and -10 looks slightly upward from
// below the target.
constexpr float kMinPitch = -10, kMaxPitch = 90;

}  // namespace

// ---- Camera3D

QVector3D Camera3D::Forward() const {
  // Yaw 0 looks along +y and turns toward +x: yaw 90 with pitch 0 gives (1, 0, 0). Pitch 90 gives
  // (0, 0, -1) for any yaw.
  const float y = qDegreesToRadians(yaw), p = qDegreesToRadians(pitch);
  return QVector3D(std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), -std::sin(p)).normalized();
}

QVector3D Camera3D::Right() const {
  const float y = qDegreesToRadians(yaw);
  // Taken from yaw alone, so it stays defined when the camera looks straight down and Forward() no
  // longer shows a heading. Up() depends on this: at yaw 0 and pitch 90 it is (0, 1, 0).
  return QVector3D(std::cos(y), -std::sin(y), 0);
}

QVector3D Camera3D::Up() const { return QVector3D::crossProduct(Right(), Forward()).normalized(); }

// Works in the stretched world: a point needs its z multiplied by exaggeration before it goes
// through this matrix, as Project and the vertex shader do.
QMatrix4x4 Camera3D::ViewProjection(const QSize& size) const {
  QMatrix4x4 projection;
  const float aspect = size.height() > 0 ? static_cast<float>(size.width()) / static_cast<float>(size.height()) : 1.0f;
  if (orthographic) {
    // Half the height a perspective view covers at the target's distance, so switching the
    // projection keeps the target's size on screen.
    const float half = distance * std::tan(qDegreesToRadians(fov) / 2.0f);
    // The near and far planes follow the distance, to spend depth precision where the scene is: a
    // distance of 1000 gives 5 and 21000.
    projection.ortho(-half * aspect, half * aspect, -half, half, std::max(distance * 0.005f, 0.01f),
                     distance * 20.0f + 1000.0f);
  } else {
    projection.perspective(fov, aspect, std::max(distance * 0.005f, 0.01f), distance * 20.0f + 1000.0f);
  }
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
  // In perspective such a point lies level with or behind the eye, and dividing by w would mirror
  // it into the picture. pixel and depth are left untouched.
  if (clip.w() <= 0) return false;
  const float x = clip.x() / clip.w(), y = clip.y() / clip.w();
  // Pixel rows grow downward while clip y grows upward, hence the reversed sign; the centre of an
  // 800 x 600 view is (400, 300).
  pixel = QPointF((static_cast<double>(x) + 1.0) / 2.0 * size.width(), (1.0 - static_cast<double>(y)) / 2.0 * size.height());
  if (depth) *depth = orthographic ? clip.z() : clip.w();  // nearer is smaller either way
  return true;
}

// The reverse of Project: the pixel is taken back through the inverse matrix at the near plane
// (-1) and the far plane (1), and the ray runs from one to the other. Both results are in the
// stretched world.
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
  // In perspective this holds at the target's distance only. A distance of 1000 with a field of
  // view of 90 degrees and 1000 rows gives 2.
  return 2.0f * distance * std::tan(qDegreesToRadians(fov) / 2.0f) / static_cast<float>(std::max(1, size.height()));
}

void Camera3D::Fit(const scene3d::Bounds& b, const QSize& size) {
  if (!b.valid) return;
  target = QVector3D(static_cast<float>((b.min.x + b.max.x) / 2), static_cast<float>((b.min.y + b.max.y) / 2),
                     static_cast<float>((b.min.z + b.max.z) / 2));
  const float dx = static_cast<float>(b.max.x - b.min.x), dy = static_cast<float>(b.max.y - b.min.y);
  const float dz = static_cast<float>(b.max.z - b.min.z) * exaggeration;
  // Half the diagonal of the stretched box, the radius of a sphere around it, so the fit holds
  // from any yaw and pitch. A flat box of 300 by 400 gives 250; the minimum of 1 keeps a single
  // point from putting the eye on the target.
  const float radius = std::max(1.0f, std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f);
  const float aspect = size.height() > 0 ? static_cast<float>(size.width()) / static_cast<float>(size.height()) : 1.0f;
  const float half = qDegreesToRadians(fov) / 2.0f;
  // A window taller than wide has the smaller angle across, and the sphere must fit that one.
  const float narrow = std::min(half, std::atan(std::tan(half) * aspect));
  // Sine rather than tangent, because the view's edges touch the sphere at its side and not at its
  // middle. A radius of 250 and a half angle of 30 degrees give 500, and the 2% margin makes it
  // 510.
  distance = radius / std::sin(narrow) * 1.02f;
}

void Camera3D::Orbit(float dx, float dy) {
  // fmod keeps the sign of its first argument, so a full turn is added first: yaw 10 with dx -50
  // gives 350 and not -10.
  yaw = std::fmod(yaw + dx * 0.4f + 360.0f, 360.0f);
  pitch = std::clamp(pitch + dy * 0.3f, kMinPitch, kMaxPitch);
}

void Camera3D::Pan(const QPointF& delta, const QSize& size) {
  const float mpp = MetresPerPixel(size);
  // The target moves against the drag, so the scene follows the cursor. Pixel y grows downward,
  // which is why only the x part is negated.
  const QVector3D move = (-Right() * static_cast<float>(delta.x()) + Up() * static_cast<float>(delta.y())) * mpp;
  target += QVector3D(move.x(), move.y(), move.z() / exaggeration);
}

void Camera3D::Zoom(float notches, const QPointF& at, const QSize& size) {
  // One notch leaves 85% of the distance, two about 72%; negative notches move away.
  const float factor = std::pow(0.85f, notches);
  const float next = std::clamp(distance * factor, 1.0f, 5.0e6f);
  // The ratio after clamping. At a limit it is 1, so the target stays put instead of drifting
  // toward the cursor.
  const float applied = next / distance;
  // The point under the cursor on the plane through the target facing the camera.
  QVector3D origin, direction;
  // Needs the old distance, so it has to run before distance is changed at the end.
  Ray(at, size, origin, direction);
  const QVector3D t = ExaggeratedTarget(), f = Forward();
  const float denom = QVector3D::dotProduct(direction, f);
  if (std::fabs(denom) > 1e-6f) {
    const QVector3D under = origin + direction * (QVector3D::dotProduct(t - origin, f) / denom);
    // Moving the target by the share the distance shrinks keeps the point under the cursor in
    // place: with a ratio of 0.85 the target goes 15% of the way to it.
    const QVector3D moved = t + (under - t) * (1.0f - applied);
    target = QVector3D(moved.x(), moved.y(), moved.z() / exaggeration);
  }
  distance = next;
}

void Camera3D::SetExaggeration(float e) { exaggeration = std::clamp(e, kMinExaggeration, kMaxExaggeration); }

// ---- CSceneRenderer

CSceneRenderer::CSceneRenderer() = default;
// Release() has to run before this with the context current, as the run texture is a bare OpenGL
// name that no destructor deletes.
CSceneRenderer::~CSceneRenderer() = default;

bool CSceneRenderer::Build(Program& p, bool runs) {
  // The define has to stand ahead of the source, so that the #ifdef RUNS blocks in both shaders
  // see it.
  const QByteArray prefix = runs ? "#define RUNS\n" : "";
  p.program = std::make_unique<QOpenGLShaderProgram>();
  if (!p.program->addShaderFromSourceCode(QOpenGLShader::Vertex, prefix + kVertexShader) ||
      !p.program->addShaderFromSourceCode(QOpenGLShader::Fragment, prefix + kFragmentShader) || !p.program->link()) {
    // Copied before the reset, which destroys the log together with the program.
    error_ = p.program->log();
    p.program.reset();
    return false;
  }
  p.position = p.program->attributeLocation("position");
  p.normal = p.program->attributeLocation("normal");
  p.colour = p.program->attributeLocation("colour");
  // -1 is also what OpenGL gives for an attribute a program does not use; Draw skips the optional
  // attributes that have it.
  p.runCoord = runs ? p.program->attributeLocation("runCoordIn") : -1;
  if (runs) {
    p.program->bind();
    // Texture unit 0, the one Render binds the run texture to. The program keeps the value, so
    // setting it once is enough.
    p.program->setUniformValue("runs", 0);
    p.program->release();
  }
  return true;
}

bool CSceneRenderer::Initialize() {
  // Has to precede every other gl call of the class, since it looks up the functions of the
  // current context.
  initializeOpenGLFunctions();
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  if (!Build(plain_, false)) return false;
  // Without the run texture's shader the columns are drawn run by run.
  if (!Build(runs_, true)) maxTextureSize_ = 0;
  // Drops the log of a failed run-texture build, which is not an error for the caller.
  error_.clear();
  return true;
}

namespace {

/// Where a mesh is cut into pieces of at most 65,536 vertices: the first primitive of each piece. Empty when a
/// primitive reaches back before its piece's first vertex (the pieces need primitives in the order of their vertices).
std::vector<std::size_t> PieceStarts(const scene3d::Mesh& mesh, std::size_t perPrimitive) {
  // A 16-bit index reaches 0 to 65,535 from the piece's first vertex.
  constexpr std::uint32_t kSpan = 65536;
  std::vector<std::size_t> starts{0};
  std::uint32_t first = 0;
  for (std::size_t i = 0; i + perPrimitive <= mesh.indices.size(); i += perPrimitive) {
    const auto [lo, hi] = std::minmax_element(mesh.indices.begin() + static_cast<std::ptrdiff_t>(i),
                                              mesh.indices.begin() + static_cast<std::ptrdiff_t>(i + perPrimitive));
    if (*lo < first) return {};
    // The triangle 65535, 65536, 65537 no longer fits a piece starting at vertex 0. It opens a new
    // one at 65535, where its indices become 0, 1, 2. If it still does not fit, the primitive
    // alone spans too many vertices and the mesh cannot be cut.
    if (*hi - first >= kSpan) {
      first = *lo;
      if (*hi - first >= kSpan) return {};
      starts.push_back(i);
    }
  }
  return starts;
}

}  // namespace

void CSceneRenderer::UploadMesh(Gpu& gpu, const scene3d::Mesh& mesh, int perPrimitive) {
  // Destroys the buffers of the previous upload, which needs the context to be current.
  gpu.pieces.clear();
  // Indices drawn: of the mesh's own primitives (two a line), or six a quad.
  gpu.count = static_cast<int>(mesh.quads ? mesh.vertices.size() / 4 * 6 : mesh.indices.size());
  if (mesh.empty()) return;
  // Run coordinates are used only when there is one for each vertex.
  const bool runs = mesh.runCoords.size() == mesh.vertices.size();
  const auto add = [&](std::size_t firstVertex, std::size_t vertexCount, const void* indexData, std::size_t indexBytes,
                       std::size_t indexCount, bool sixteenBits) {
    auto piece = std::make_unique<Piece>();
    const auto fill = [](QOpenGLBuffer& buffer, const void* data, std::size_t bytes) {
      buffer.create();
      buffer.bind();
      // OpenGL copies the bytes here, so the caller may reuse its index vector for the next piece
      // and the scene need not outlive the upload.
      buffer.allocate(data, static_cast<int>(bytes));
      buffer.release();
    };
    fill(piece->vertices, mesh.vertices.data() + firstVertex, vertexCount * sizeof(scene3d::Vertex));
    if (runs) fill(piece->runCoords, mesh.runCoords.data() + firstVertex, vertexCount * sizeof(mesh.runCoords[0]));
    if (indexBytes > 0) fill(piece->indices, indexData, indexBytes);
    piece->count = static_cast<int>(indexCount);
    piece->shortIndices = sixteenBits;
    gpu.pieces.push_back(std::move(piece));
  };
  if (mesh.quads) {
    // 16,384 quads of four vertices make 65,536, as many as 16-bit indices can tell apart.
    constexpr std::size_t kQuads = 16384;
    // One index buffer serves every quad mesh, as the pattern is the same in each piece: 0 1 2 0 2
    // 3, then 4 5 6 4 6 7 and so on. It is built at the first need, and again after Release().
    if (!quadIndices_.isCreated()) {
      std::vector<std::uint16_t> indices;
      indices.reserve(kQuads * 6);
      for (std::size_t q = 0; q < kQuads; ++q) {
        const auto b = static_cast<std::uint16_t>(4 * q);
        indices.insert(indices.end(), {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2), b,
                                       static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)});
      }
      quadIndices_.create();
      quadIndices_.bind();
      quadIndices_.allocate(indices.data(), static_cast<int>(indices.size() * sizeof(std::uint16_t)));
      quadIndices_.release();
    }
    const std::size_t quads = mesh.vertices.size() / 4;
    // 20,000 quads give pieces of 16,384 and 3,616; the shorter one draws just the start of the
    // shared indices.
    for (std::size_t first = 0; first < quads; first += kQuads) {
      const std::size_t n = std::min(kQuads, quads - first);
      add(4 * first, 4 * n, nullptr, 0, 6 * n, true);
      // Makes Draw take the shared indices, as add() was given none for this piece.
      gpu.pieces.back()->quads = true;
    }
    return;
  }
  const std::vector<std::size_t> starts = PieceStarts(mesh, static_cast<std::size_t>(perPrimitive));
  if (starts.empty()) {
    // The mesh could not be cut, so it stays one piece with its own 32-bit indices.
    add(0, mesh.vertices.size(), mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t), mesh.indices.size(),
        false);
    return;
  }
  std::vector<std::uint16_t> shorts;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const std::size_t from = starts[s], to = s + 1 < starts.size() ? starts[s + 1] : mesh.indices.size();
    // Indices are counted from the lowest vertex the piece uses, and only the vertices from there
    // to the highest are uploaded. A vertex used on both sides of a cut goes into both pieces.
    const auto [lo, hi] = std::minmax_element(mesh.indices.begin() + static_cast<std::ptrdiff_t>(from),
                                              mesh.indices.begin() + static_cast<std::ptrdiff_t>(to));
    shorts.resize(to - from);
    for (std::size_t i = from; i < to; ++i) shorts[i - from] = static_cast<std::uint16_t>(mesh.indices[i] - *lo);
    add(*lo, *hi - *lo + 1, shorts.data(), shorts.size() * sizeof(std::uint16_t), shorts.size(), true);
  }
}

void CSceneRenderer::Upload(const scene3d::Scene& scene) {
  columnsFaceCamera_ = scene.columnsFaceCamera;
  // The last argument is the number of indices in a primitive, 3 for triangles and 2 for lines,
  // and has to agree with the mode Render draws the mesh in.
  UploadMesh(columns_, scene.columns, 3);
  UploadMesh(ground_, scene.ground, 3);
  UploadMesh(curtains_, scene.curtains, 3);
  UploadMesh(lines_, scene.lines, 2);
  UploadMesh(outline_, scene.outline, 2);
  UploadMesh(crossings_, scene.crossings, 2);
  UploadMesh(axes_, scene.axes, 2);
  UploadMesh(marks_, scene.marks, 2);
  UploadMesh(mismatches_, scene.mismatchMarks, 2);
  UploadMesh(tests_, scene.testMarks, 2);
  UploadMesh(water_, scene.water, 2);
  surfaces_.clear();
  for (const auto& [border, mesh] : scene.surfaces) {
    surfaces_.emplace_back(border, std::make_unique<Gpu>());
    UploadMesh(*surfaces_.back().second, mesh, 3);
  }
  // Render takes a non-zero name to mean that the columns have a texture, so the old one must go
  // even when the new scene brings none.
  if (runTexture_ != 0) {
    glDeleteTextures(1, &runTexture_);
    runTexture_ = 0;
  }
  const scene3d::RunTexture& t = scene.runTexture;
  if (!t.empty() && TakesRunTexture()) {
    glGenTextures(1, &runTexture_);
    glBindTexture(GL_TEXTURE_2D, runTexture_);
    // Nearest sampling keeps the colours of neighbouring texels from mixing. It also needs no
    // mipmaps: the default minifying filter does, and without them the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

// Needs the context current. Afterwards Render only clears the picture, until Initialize and
// Upload have run again.
void CSceneRenderer::Release() {
  surfaces_.clear();
  for (Gpu* g : {&columns_, &ground_, &curtains_, &lines_, &outline_, &crossings_, &axes_, &marks_, &mismatches_, &tests_, &water_}) {
    g->pieces.clear();  // destroys the buffers (the context is current)
    g->count = 0;
  }
  if (runTexture_ != 0) glDeleteTextures(1, &runTexture_);
  runTexture_ = 0;
  quadIndices_.destroy();
  plain_.program.reset();
  runs_.program.reset();
}

// Uniforms belong to a program, so Render calls this for each one it draws with. The program stays
// bound for the Draw calls that follow.
void CSceneRenderer::Use(Program& p, const Camera3D& camera, const QSize& size) {
  QOpenGLShaderProgram& program = *p.program;
  program.bind();
  program.setUniformValue("viewProjection", camera.ViewProjection(size));
  program.setUniformValue("exaggeration", camera.exaggeration);
  program.setUniformValue("light", QVector3D(-0.35f, -0.55f, 0.75f).normalized());
  // Off by default; Render switches it on after this call, for the columns alone.
  program.setUniformValue("facing", 0.0f);
  program.setUniformValue("clipLow", clipLow_);
  program.setUniformValue("clipHigh", clipHigh_);
  program.setUniformValue("right", camera.Right());
  const float yaw = qDegreesToRadians(camera.yaw);
  // The level direction from the scene back to the eye: Forward() reversed, without its pitch.
  program.setUniformValue("towardEye", QVector3D(-std::sin(yaw), -std::cos(yaw), 0));
  // Metres covered by one pixel at distance 1. In perspective the shader multiplies it by clip w,
  // the point's distance along the view. An orthographic w is 1 everywhere, so the size at the
  // target's distance goes into metresFlat instead.
  const float perPixel = 2.0f * std::tan(qDegreesToRadians(camera.fov) / 2.0f) / static_cast<float>(std::max(1, size.height()));
  program.setUniformValue("pixelRadius", columnPixels_);
  program.setUniformValue("metresPerW", camera.orthographic ? 0.0f : perPixel);
  program.setUniformValue("metresFlat", camera.orthographic ? perPixel * camera.distance : 0.0f);
}

// Expects p to be the program bound by Use.
void CSceneRenderer::Draw(Program& p, Gpu& gpu, unsigned mode, bool lit, float opacity) {
  if (gpu.count == 0) return;
  QOpenGLShaderProgram& program = *p.program;
  program.setUniformValue("lit", lit ? 1.0f : 0.0f);
  program.setUniformValue("opacity", opacity);
  constexpr int stride = static_cast<int>(sizeof(scene3d::Vertex));
  program.enableAttributeArray(p.position);
  if (p.normal >= 0) program.enableAttributeArray(p.normal);
  if (p.colour >= 0) program.enableAttributeArray(p.colour);
  if (p.runCoord >= 0) program.enableAttributeArray(p.runCoord);
  for (const auto& piece : gpu.pieces) {
    piece->vertices.bind();
    program.setAttributeBuffer(p.position, GL_FLOAT, 0, 3, stride);
    if (p.normal >= 0) {
      // Vertex layout: three floats of position, then four signed bytes of normal at 12 and four
      // colour bytes at 16. Normalizing turns 127 into 1.0 here and 255 into 1.0 for colours. The
      // call ties the attribute to the buffer bound now, so it must come before runCoords is
      // bound.
      glVertexAttribPointer(static_cast<GLuint>(p.normal), 4, GL_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
    }
    if (p.colour >= 0) {
      glVertexAttribPointer(static_cast<GLuint>(p.colour), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                            reinterpret_cast<const void*>(16));
    }
    if (p.runCoord >= 0 && piece->runCoords.isCreated()) {
      piece->runCoords.bind();
      program.setAttributeBuffer(p.runCoord, GL_FLOAT, 0, 2, 0);
    }
    QOpenGLBuffer& indices = piece->quads ? quadIndices_ : piece->indices;
    indices.bind();
    glDrawElements(mode, piece->count, piece->shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    indices.release();
  }
  QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
  // An array left enabled would still point at these buffers when the other program draws.
  program.disableAttributeArray(p.position);
  if (p.normal >= 0) program.disableAttributeArray(p.normal);
  if (p.colour >= 0) program.disableAttributeArray(p.colour);
  if (p.runCoord >= 0) program.disableAttributeArray(p.runCoord);
}

void CSceneRenderer::Render(const Camera3D& camera, const QSize& size, const Options& options, float pixelScale) {
  glViewport(0, 0, size.width(), size.height());
  glClearColor(0.96f, 0.97f, 0.98f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Without shaders the picture is just the background colour.
  if (!plain_.program) return;
  glEnable(GL_DEPTH_TEST);
  // Lets a part drawn later at the same depth show over an earlier one.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  // The columns are closed prisms wound counter-clockwise from outside: their back faces are never seen.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  constexpr float kAll = 1e30f;
  // This and the clip box must be set before Use, which passes them to the shader.
  columnPixels_ = options.columnPixels * pixelScale;
  // Without a clip box the bounds are so wide that the shader's test lets the whole scene through.
  clipLow_ = options.clip ? options.clipLow : QVector3D(-kAll, -kAll, -kAll);
  clipHigh_ = options.clip ? options.clipHigh : QVector3D(kAll, kAll, kAll);
  const bool fromTexture = runTexture_ != 0 && runs_.program;
  Program& columns = fromTexture ? runs_ : plain_;
  Use(columns, camera, size);
  columns.program->setUniformValue("facing", columnsFaceCamera_ ? 1.0f : 0.0f);
  if (fromTexture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, runTexture_);
  }
  Draw(columns, columns_, GL_TRIANGLES, true);
  if (fromTexture) glBindTexture(GL_TEXTURE_2D, 0);
  Use(plain_, camera, size);
  // The remaining triangles are open sheets that can be seen from either side.
  glDisable(GL_CULL_FACE);
  glLineWidth(pixelScale);
  Draw(plain_, axes_, GL_LINES, false);
  glLineWidth(2.0f * pixelScale);
  Draw(plain_, crossings_, GL_LINES, false);
  // These lines are shown and hidden together with the curtains drawn at the end.
  if (options.curtains) Draw(plain_, lines_, GL_LINES, false);
  Draw(plain_, outline_, GL_LINES, false);
  if (options.columnMarks) {
    Draw(plain_, tests_, GL_LINES, false);
    Draw(plain_, water_, GL_LINES, false);
  }
  glLineWidth(3.0f * pixelScale);
  Draw(plain_, marks_, GL_LINES, false);
  if (options.surfaces) Draw(plain_, mismatches_, GL_LINES, false);
  glLineWidth(1.0f);
  // The see-through parts last, without writing depth: the ground (so that what lies below it shows), then the
  // curtains.
  glEnable(GL_BLEND);
  // Colours blend; the framebuffer's alpha stays opaque, so that a picture read back from it has the screen's
  // colours (an alpha below one would be taken as coverage and brighten them).
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  // The depth test stays on, so opaque parts in front still hide the blended ones, but blended
  // parts do not hide each other.
  glDepthMask(GL_FALSE);
  if (options.ground && options.groundOpacity > 0) Draw(plain_, ground_, GL_TRIANGLES, true, options.groundOpacity);
  if (options.surfaces) {
    for (auto& [border, gpu] : surfaces_) {
      if (!options.hiddenSurfaces.count(border)) Draw(plain_, *gpu, GL_TRIANGLES, true);
    }
  }
  if (options.curtains) Draw(plain_, curtains_, GL_TRIANGLES, false);
  // glClear obeys this mask, and Render clears before it sets the mask itself. Left off, the next
  // picture would keep this one's depths.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  plain_.program->release();
  glDisable(GL_DEPTH_TEST);
}
