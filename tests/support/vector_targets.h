#pragma once

#include <cstdint>
#include <string>
#include <vector>

#if MARSHOOK_SIMD
#include <hwy/targets.h>
#endif

namespace marshook::testing {

// The instruction sets the vector kernels (the fills' rows, the smooth
// pass's stages) can be forced to, as a name and the Highway target; the
// first is always the scalar code.
struct KernelTarget {
  std::string name;
  int64_t target;
};

#if MARSHOOK_SIMD
// The scalar kernels, then every vector target this build has and this
// processor runs.
inline std::vector<KernelTarget> kernelTargets() {
  std::vector<KernelTarget> targets = {{"scalar", HWY_EMU128}};
  hwy::SetSupportedTargetsForTest(0);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    if (target != HWY_EMU128 && target != HWY_SCALAR) {
      targets.push_back({hwy::TargetName(target), target});
    }
  }
  return targets;
}

// Until destroyed the vector kernels run for `target` only.
class ForcedTarget {
 public:
  explicit ForcedTarget(int64_t target) { hwy::SetSupportedTargetsForTest(target); }
  ~ForcedTarget() { hwy::SetSupportedTargetsForTest(0); }
  ForcedTarget(const ForcedTarget&) = delete;
  ForcedTarget& operator=(const ForcedTarget&) = delete;
};
#else
inline std::vector<KernelTarget> kernelTargets() { return {{"scalar", 0}}; }

class ForcedTarget {
 public:
  explicit ForcedTarget(int64_t) {}
};
#endif

}  // namespace marshook::testing
