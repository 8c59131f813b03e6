// What the importer does in its own process with what the mesh reader's
// child sends back: the parsing of the reply, the expansion of its
// placements, and the fitting after it. The child holds a file nobody has
// checked, so its reply is as hostile as the file. An input is either a
// reply as it is, or (first byte odd) a scene built from the input, encoded
// as the child encodes it and then damaged at a few bytes the input picks:
// the first reaches the checks of the header, the second those deep inside.
// A reply that parses must give what it says: every placement expanded, or
// kept as placements beyond the cap; a fit that succeeds must pass the hard
// limits.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "import/fit.h"
#include "import/reader_reply.h"
#include "input_file.h"

namespace marshook::fuzz {
namespace {

// Small, so that the fitting after the parse stays quick.
constexpr import::ExpandLimits kLimits{4096, 4096};

float coordinate(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return static_cast<float>(in.ConsumeIntegralInRange(-8, 8));
  const uint32_t bits = in.ConsumeIntegral<uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

import::ReplyScene builtScene(FuzzedDataProvider& in) {
  import::ReplyScene scene;
  scene.hasDeclaredUp = in.ConsumeBool();
  scene.declaredUp = {in.ConsumeIntegralInRange(0, 2), in.ConsumeBool() ? 1 : -1};
  scene.points = in.ConsumeIntegralInRange<int64_t>(0, 1 << 20);
  scene.polygons = in.ConsumeIntegralInRange<int64_t>(0, 1 << 20);
  scene.skippedNodes = in.ConsumeIntegralInRange<int64_t>(0, 3);
  scene.walkStopped = in.ConsumeBool();
  scene.meshes.resize(in.ConsumeIntegralInRange(1, 3));
  for (import::ReplyMesh& mesh : scene.meshes) {
    mesh.positions.resize(3 * in.ConsumeIntegralInRange<size_t>(0, 24));
    for (float& p : mesh.positions) p = coordinate(in);
    mesh.triangles.resize(3 * in.ConsumeIntegralInRange<size_t>(0, 48));
    const uint32_t vertices = static_cast<uint32_t>(mesh.positions.size() / 3);
    for (uint32_t& t : mesh.triangles) {
      t = in.ConsumeIntegralInRange(0, 31) == 0 ? in.ConsumeIntegral<uint32_t>()
                                                : in.ConsumeIntegralInRange<uint32_t>(0, vertices);
    }
  }
  scene.placements.resize(in.ConsumeIntegralInRange(0, 200));
  for (import::Instance& p : scene.placements) {
    p.mesh = in.ConsumeIntegralInRange<uint32_t>(0, static_cast<uint32_t>(scene.meshes.size() - 1));
    for (double& t : p.transform) t = in.ConsumeBool() ? in.ConsumeIntegralInRange(-3, 3) : in.ConsumeFloatingPoint<double>();
  }
  return scene;
}

void checkParsed(const import::Scene& scene) {
  if (scene.meshes.empty() == scene.instances.empty()) fail("a parsed reply that is both or neither expanded and placed");
  int64_t triangles = 0;
  for (const import::Mesh& mesh : scene.meshes) triangles += static_cast<int64_t>(mesh.triangles.size());
  if (triangles > kLimits.triangles) fail("expanded beyond the cap");
  for (const import::Instance& p : scene.instances) {
    if (p.mesh >= scene.instancedMeshes.size()) fail("a placement of a mesh not there");
  }
}

void checkFit(const import::FitResult& result) {
  if (!result.ok) {
    if (result.failure.empty()) fail("a failed fit says no reason");
    return;
  }
  if (!result.measures.hardBreaks.empty()) fail("a fit that breaks a hard limit");
  for (const import::FitObject& object : result.objects) {
    for (const auto& t : object.triangles) {
      for (int32_t v : t) {
        if (v < 0 || static_cast<size_t>(v) >= object.vertices.size()) fail("corner outside its object");
      }
    }
  }
}

}  // namespace
}  // namespace marshook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  std::string reply;
  bool whole = false;  // built and not damaged: it must parse
  if (size > 0 && (data[0] & 1) != 0) {
    FuzzedDataProvider in(data + 1, size - 1);
    const import::ReplyScene built = fuzz::builtScene(in);
    reply = import::encodeScene(built);
    const int damages = in.ConsumeIntegralInRange(0, 3);
    whole = damages == 0 && !built.placements.empty();
    for (int d = 0; d < damages && !reply.empty(); ++d) {
      const size_t at = in.ConsumeIntegralInRange<size_t>(0, reply.size() - 1);
      if (in.ConsumeBool()) {
        reply[at] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
      } else {
        reply.resize(at);
      }
    }
  } else {
    reply.assign(reinterpret_cast<const char*>(data), size);
  }

  import::Scene scene;
  std::string error;
  if (!import::parseReply(reply, fuzz::kLimits, scene, error)) {
    if (whole) fuzz::fail("a whole reply refused");
    if (error.empty() || error.find('\n') != std::string::npos) fuzz::fail("a refusal that is not one line");
    return 0;
  }
  fuzz::checkParsed(scene);
  import::FitOptions options;
  if (!scene.instances.empty()) {
    fuzz::checkFit(import::fitInstances(scene.instancedMeshes, scene.instances, options));
  } else {
    fuzz::checkFit(import::fitMeshes(scene.meshes, options));
  }
  return 0;
}
