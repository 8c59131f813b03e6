// marshook-peer: the yardstick. Mesa's llvmpipe, through OSMesa, drawing a
// .3d1 model as the demo's smooth phases see it: 320 x 200, a 16-bit depth
// test, back faces culled, every face as the triangle of its corners 0, 1
// and 2, the model's origin at depth 400 with the demo's projection scale
// (200 pixels per unit of lateral offset over depth), turning a little every
// frame, lit by one directional light, Gouraud (--shade smooth) or one
// colour per face (--shade flat). Every frame is cleared, drawn and finished.
//
// The program itself runs on one thread; llvmpipe's own rasterizer threads
// are set with LP_NUM_THREADS (0: all on the calling thread). It prints one
// line:
//   RESULT renderer=... lp_threads=N shade=smooth triangles=T frames=F ms=M fps=R
// and with --dump FILE.pgm the last frame as a grey picture.

#define GL_GLEXT_PROTOTYPES
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "platform/regular_file.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr double kModelDepth = 400;
constexpr double kScale = 200;  // screen offset = kScale * lateral / depth
constexpr double kPi = 3.14159265358979323846;

const char kUsage[] =
    "usage: marshook-peer (--mesh FILE.3d1 | --empty) [--shade smooth|flat]\n"
    "                     [--frames N] [--warmup N] [--dump FILE.pgm]\n";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "marshook-peer: %s\n", message.c_str());
  std::exit(2);
}

int wholeNumber(const char* option, const char* text, int low) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > 10'000'000) {
    fail(std::string(option) + " " + text + ": expected a whole number from " + std::to_string(low));
  }
  return static_cast<int>(value);
}

// The model as one triangle list: every object's faces, corners 0 to 2,
// with per-vertex unit normals from the sum of the faces' cross products.
struct Mesh {
  std::vector<float> vertices;  // x, y, z, nx, ny, nz per vertex
  std::vector<GLuint> indices;
};

Mesh loadMesh(const char* path) {
  const marshook::Model model(path);  // the demo's own loader
  if (model.objectCount == 0) fail(std::string(path) + ": no object loaded");
  Mesh mesh;
  std::vector<double> normals;
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const marshook::ModelObject& object = model.objects[o];
    const auto base = static_cast<GLuint>(mesh.vertices.size() / 6);
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      const marshook::Vec3& p = object.objectVertices[v];
      mesh.vertices.insert(mesh.vertices.end(), {float(p.x), float(p.y), float(p.z), 0, 0, 0});
      normals.insert(normals.end(), {0.0, 0.0, 0.0});
    }
    for (int32_t f = 0; f < object.faceCount; ++f) {
      const marshook::Face& face = object.faces[f];
      GLuint corner[3];
      double p[3][3];
      for (int k = 0; k < 3; ++k) {
        const auto n = static_cast<GLuint>(face.objectCorners[k] - object.objectVertices.get());
        corner[k] = base + n;
        p[k][0] = face.objectCorners[k]->x;
        p[k][1] = face.objectCorners[k]->y;
        p[k][2] = face.objectCorners[k]->z;
        mesh.indices.push_back(base + n);
      }
      const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                           u[0] * w[1] - u[1] * w[0]};
      for (const GLuint c : corner) {
        for (int j = 0; j < 3; ++j) normals[3 * c + j] += n[j];
      }
    }
  }
  for (size_t v = 0; v < normals.size() / 3; ++v) {
    const double* n = &normals[3 * v];
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0) continue;
    for (int j = 0; j < 3; ++j) mesh.vertices[6 * v + 3 + j] = static_cast<float>(n[j] / length);
  }
  return mesh;
}

// Frame f's model-view matrix (column-major): the model turned about its z
// axis and tilted about x by three 256ths of a turn a frame each, as the
// demo's spinner turns, then pushed to depth 400 along -z.
void loadModelView(int frame) {
  const double a = 2 * kPi * (3 * frame % 256) / 256.0;
  const double ca = std::cos(a), sa = std::sin(a);
  // R = Rx(a) * Rz(a)
  const double r[3][3] = {{ca, -sa, 0}, {ca * sa, ca * ca, -sa}, {sa * sa, sa * ca, ca}};
  GLfloat m[16] = {};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) m[column * 4 + row] = static_cast<GLfloat>(r[row][column]);
  }
  m[14] = static_cast<GLfloat>(-kModelDepth);
  m[15] = 1;
  glLoadMatrixf(m);
}

void writePgm(const char* path, const std::vector<uint8_t>& rgba) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) fail(std::string(path) + ": cannot open for writing");
  std::fprintf(out, "P5\n%d %d\n255\n", kWidth, kHeight);
  // OSMesa's first row is the bottom one.
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) std::fputc(rgba[4 * (y * kWidth + x)], out);
  }
  if (std::fclose(out) != 0) fail(std::string(path) + ": write failed");
}

}  // namespace

int main(int argc, char** argv) {
  marshook::platform::claimStandardDescriptors();
  const char* meshPath = nullptr;
  const char* dumpPath = nullptr;
  bool empty = false, smooth = true;
  int frames = 1024, warmup = 64;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) fail(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--mesh") {
      meshPath = value();
    } else if (arg == "--empty") {
      empty = true;
    } else if (arg == "--shade") {
      const std::string shade = value();
      if (shade != "smooth" && shade != "flat") fail("--shade " + shade + ": expected smooth or flat");
      smooth = shade == "smooth";
    } else if (arg == "--frames") {
      frames = wholeNumber("--frames", value(), 1);
    } else if (arg == "--warmup") {
      warmup = wholeNumber("--warmup", value(), 0);
    } else if (arg == "--dump") {
      dumpPath = value();
    } else {
      fail("unknown argument '" + arg + "'");
    }
  }
  if ((meshPath == nullptr) == !empty) fail("give one of --mesh FILE and --empty");

  Mesh mesh;
  if (!empty) mesh = loadMesh(meshPath);

  std::vector<uint8_t> frame(4 * kWidth * kHeight);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  if (context == nullptr) fail("OSMesaCreateContextExt failed");
  if (!OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    fail("OSMesaMakeCurrent failed");
  }
  std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  for (char& c : renderer) c = c == ' ' ? '_' : c;
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);

  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // At the near plane n, half the width is n * 160 / 200: 160 pixels for a
  // lateral offset of 160 / 200 of the depth.
  const double nearPlane = 50, farPlane = 1300;
  glFrustum(-nearPlane * (kWidth / 2) / kScale, nearPlane * (kWidth / 2) / kScale,
            -nearPlane * (kHeight / 2) / kScale, nearPlane * (kHeight / 2) / kScale, nearPlane,
            farPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A light over the viewer's shoulder, in eye space.
  const GLfloat lightDirection[4] = {0.3f, 0.5f, 0.8f, 0.0f};
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  const GLfloat ambient[4] = {0.12f, 0.12f, 0.12f, 1}, diffuse[4] = {0.86f, 0.86f, 0.86f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, lightDirection);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // The .3d1 winding is clockwise seen from outside with y up on the screen
  // and points out of the solid by the right-hand rule: counter-clockwise in
  // GL's terms once the model is in front of the eye.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
  glDisable(GL_DITHER);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);

  if (!empty) {
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(float)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(GLuint)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
  }
  if (glGetError() != GL_NO_ERROR) fail("GL error while setting up");

  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  const auto indexCount = static_cast<GLsizei>(mesh.indices.size());
  unsigned touched = 0;
  for (int f = 0; f < warmup + frames; ++f) {
    if (f == warmup) start = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!empty) {
      loadModelView(f);
      glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glFinish();
    // Read one byte of the finished frame, as a demo would show it.
    touched += frame[(static_cast<size_t>(f) * 4099) % frame.size()];
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (glGetError() != GL_NO_ERROR) fail("GL error while drawing");
  if (dumpPath != nullptr) writePgm(dumpPath, frame);

  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("RESULT renderer=%s lp_threads=%s depth_bits=%d shade=%s triangles=%zu frames=%d "
              "ms=%.5f fps=%.2f touched=%u\n",
              renderer.c_str(), threads != nullptr ? threads : "default", depthBits,
              empty ? "none" : smooth ? "smooth" : "flat", mesh.indices.size() / 3, frames,
              1000.0 * seconds / frames, frames / seconds, touched);
  OSMesaDestroyContext(context);
  return 0;
}
