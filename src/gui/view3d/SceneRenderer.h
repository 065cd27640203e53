// The 3D scene on OpenGL: the camera (orbit about a target, vertical exaggeration) and a small renderer that uploads
// the meshes of a scene3d::Scene and draws them with one shader: lit opaque columns and ground, lines, then the
// half-transparent curtains. Runs on OpenGL 2.1 / OpenGL ES 2.0 and later (Mesa's software renderer included).
#pragma once

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPointF>
#include <QSize>
#include <QVector3D>
#include <memory>
#include <set>
#include <vector>

#include "scene3d/Scene3D.h"

/// Where the scene is seen from. Angles in degrees: yaw is the compass direction the camera looks towards (0 north,
/// 90 east), pitch its height above the horizon (90 straight down).
struct Camera3D {
  QVector3D target;      ///< the point orbited, in scene coordinates (unexaggerated)
  float distance = 100;  ///< from the target, in exaggerated scene units
  float yaw = 25;
  float pitch = 30;
  float fov = 35;        ///< vertical field of view
  float exaggeration = 5;
  /// A parallel projection (the plan and elevations from 上から, 南から, 東から): the scale is the same at every
  /// depth, as on the map; the width seen is that of the perspective at the target's distance.
  bool orthographic = false;

  static constexpr float kMinExaggeration = 1, kMaxExaggeration = 20;

  /// The target with its elevation exaggerated.
  QVector3D ExaggeratedTarget() const { return {target.x(), target.y(), target.z() * exaggeration}; }
  QVector3D Forward() const;  ///< unit vector from the eye to the target
  QVector3D Right() const;
  QVector3D Up() const;
  QVector3D Eye() const { return ExaggeratedTarget() - Forward() * distance; }
  /// Projection times view, for a viewport of size (no exaggeration: the model matrix scales elevation).
  QMatrix4x4 ViewProjection(const QSize& size) const;
  /// The model matrix: elevation times the exaggeration.
  QMatrix4x4 Model() const;
  /// Screen pixel (y down) of a scene point; false behind the eye.
  bool Project(const QVector3D& scenePoint, const QSize& size, QPointF& pixel, float* depth = nullptr) const;
  /// The ray through a pixel, in exaggerated coordinates.
  void Ray(const QPointF& pixel, const QSize& size, QVector3D& origin, QVector3D& direction) const;
  /// Metres per pixel at the target's distance.
  float MetresPerPixel(const QSize& size) const;

  /// The whole of bounds in view, from the current direction.
  void Fit(const scene3d::Bounds& bounds, const QSize& size);
  void Orbit(float dx, float dy);
  void Pan(const QPointF& deltaPixels, const QSize& size);
  /// Wheel notches towards the user (> 0) come closer; the point under the cursor stays under it.
  void Zoom(float notches, const QPointF& at, const QSize& size);
  /// Changes the exaggeration, keeping the target where it is on the screen.
  void SetExaggeration(float e);
};

class CSceneRenderer : protected QOpenGLFunctions {
 public:
  CSceneRenderer();
  ~CSceneRenderer();
  CSceneRenderer(const CSceneRenderer&) = delete;
  CSceneRenderer& operator=(const CSceneRenderer&) = delete;

  /// Compiles the shader in the current context; false (with the reason in error()) when it cannot.
  bool Initialize();
  const QString& error() const { return error_; }
  /// Whether the context takes the scene's run texture (kRunTextureSize texels square); known after Initialize.
  bool TakesRunTexture() const { return maxTextureSize_ >= scene3d::kRunTextureSize; }
  /// Uploads the scene's meshes into the current context's buffers.
  void Upload(const scene3d::Scene& scene);
  static constexpr float kGroundOpacity = 0.55f;
  struct Options {
    bool ground = true;
    float groundOpacity = kGroundOpacity;     ///< 0 (not seen) to 1 (opaque)
    bool curtains = true;
    bool surfaces = true;                     ///< the boundary surfaces
    bool legend = true;                       ///< the legend panel over the picture
    bool columnMarks = true;                  ///< N values and groundwater on the columns
    bool names = false;                       ///< the borings' names beside their collars
    float columnPixels = 3;                   ///< a column's radius on the screen, pixels at any distance
    /// The clip box: only what lies inside it is drawn (scene coordinates, elevation unexaggerated).
    bool clip = false;
    QVector3D clipLow, clipHigh;
    std::set<std::int32_t> hiddenSurfaces;    ///< borders whose surface is not drawn
  };
  /// Draws into the bound framebuffer, over the whole of size; lines pixelScale times their width on the screen.
  void Render(const Camera3D& camera, const QSize& size, const Options& options, float pixelScale = 1.0f);
  /// Frees the buffers (with the context current).
  void Release();

 private:
  struct Program {
    std::unique_ptr<QOpenGLShaderProgram> program;
    int position = -1, normal = -1, colour = -1, runCoord = -1;
  };
  /// A mesh on the GPU, in pieces of at most 65,536 vertices with 16-bit indices where its primitives allow (the
  /// software renderer processes small draws with small buffers), else in one piece with 32-bit indices; a mesh of
  /// quads in pieces that share one index buffer.
  struct Piece {
    QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer runCoords{QOpenGLBuffer::VertexBuffer};  ///< created for meshes coloured from the run texture
    QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
    int count = 0;
    bool shortIndices = false;
    bool quads = false;  ///< drawn with quadIndices_
  };
  struct Gpu {
    std::vector<std::unique_ptr<Piece>> pieces;
    int count = 0;
  };
  bool Build(Program& p, bool runs);
  void UploadMesh(Gpu& gpu, const scene3d::Mesh& mesh, int perPrimitive);
  /// Binds p and sets the uniforms every draw of the frame shares.
  void Use(Program& p, const Camera3D& camera, const QSize& size);
  void Draw(Program& p, Gpu& gpu, unsigned mode, bool lit, float opacity = 1.0f);

  Program plain_;  ///< colours by vertex
  Program runs_;   ///< columns coloured from the run texture
  QString error_;
  Gpu columns_, ground_, curtains_, lines_, outline_, crossings_, axes_, marks_, mismatches_, tests_, water_;
  std::vector<std::pair<std::int32_t, std::unique_ptr<Gpu>>> surfaces_;
  /// The indices of 16,384 quads (0 1 2 0 2 3, 4 5 6 4 6 7, ...) that every piece of a mesh of quads shares.
  QOpenGLBuffer quadIndices_{QOpenGLBuffer::IndexBuffer};
  GLuint runTexture_ = 0;
  GLint maxTextureSize_ = 0;
  bool columnsFaceCamera_ = false;
  QVector3D clipLow_, clipHigh_;  ///< of the frame being drawn
  float columnPixels_ = 3;
};
