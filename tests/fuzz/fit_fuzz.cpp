// Feeds fuzzed vertex and face lists to the importer's fitting stage (weld,
// winding, simplification, subdivision, fitting and the search for a count
// within the hard limits). Positions come small and on a grid, so that
// welds, shared edges and closed shells happen, or from raw bytes, NaN and
// infinities included; a face may name a vertex that does not exist. What
// the stage accepts must be the model it promises: corners inside their
// object, no hard limit broken, and a .3d1 text the loader reads back to
// the same model.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "import/fit.h"
#include "geometry/model_check.h"
#include "input_file.h"
#include "model/model.h"

namespace marshook::fuzz {
namespace {

double position(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegralInRange(-4, 4);
    case 1: return in.ConsumeIntegral<int16_t>() / 16.0;
    case 2: return in.ConsumeFloatingPoint<double>();
    default: {
      uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
}

uint32_t corner(FuzzedDataProvider& in, size_t vertices) {
  // Now and then one past the end, or anything at all.
  if (in.ConsumeIntegralInRange(0, 15) == 0) return in.ConsumeIntegral<uint32_t>();
  return in.ConsumeIntegralInRange<uint32_t>(0, static_cast<uint32_t>(vertices));
}

std::vector<import::Mesh> meshes(FuzzedDataProvider& in) {
  std::vector<import::Mesh> out(in.ConsumeIntegralInRange(1, 3));
  for (import::Mesh& mesh : out) {
    mesh.positions.resize(in.ConsumeIntegralInRange(0, 64));
    for (auto& p : mesh.positions) p = {position(in), position(in), position(in)};
    mesh.triangles.resize(in.ConsumeIntegralInRange(0, 128));
    for (auto& t : mesh.triangles) {
      t = {corner(in, mesh.positions.size()), corner(in, mesh.positions.size()),
           corner(in, mesh.positions.size())};
    }
  }
  return out;
}

void checkResult(const import::FitResult& result) {
  if (!result.ok) {
    if (result.failure.empty()) fail("a failed fit says no reason");
    return;
  }
  if (result.objects.empty()) fail("a fit without objects");
  if (!result.measures.hardBreaks.empty()) fail("a fit that breaks a hard limit");
  int64_t triangles = 0;
  for (const import::FitObject& object : result.objects) {
    triangles += static_cast<int64_t>(object.triangles.size());
    for (const auto& t : object.triangles) {
      for (int32_t v : t) {
        if (v < 0 || static_cast<size_t>(v) >= object.vertices.size()) fail("corner outside its object");
      }
    }
  }
  if (triangles != result.triangles) fail("triangle count differs from the objects'");

  const std::string text = import::modelText(result.objects);
  const Model model("fitted.3d1", text);
  if (model.objectCount != static_cast<int32_t>(result.objects.size())) fail("model text: objects");
  for (int32_t i = 0; i < model.objectCount; ++i) {
    const ModelObject& o = model.objects[i];
    const import::FitObject& f = result.objects[i];
    if (o.vertexCount != static_cast<int32_t>(f.vertices.size()) ||
        o.faceCount != static_cast<int32_t>(f.triangles.size())) {
      fail("model text: counts");
    }
    for (int32_t k = 0; k < o.vertexCount; ++k) {
      if (o.objectVertices[k] != f.vertices[k]) fail("model text: vertex");
    }
    for (int32_t j = 0; j < o.faceCount; ++j) {
      for (int c = 0; c < 3; ++c) {
        if (o.faces[j].cornerCount != 3 ||
            o.faces[j].objectCorners[c] - o.objectVertices.get() != f.triangles[j][c]) {
          fail("model text: face");
        }
      }
    }
  }
}

}  // namespace
}  // namespace marshook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  FuzzedDataProvider in(data, size);
  import::FitOptions options;
  options.merge = in.ConsumeBool();
  if (in.ConsumeBool()) options.creaseDegrees = in.ConsumeFloatingPointInRange(0.0, 180.0);
  if (in.ConsumeBool()) options.triangles = in.ConsumeIntegralInRange<int64_t>(1, 600);
  const std::vector<import::Mesh> input = fuzz::meshes(in);
  fuzz::checkResult(import::fitMeshes(input, options));
  return 0;
}
