#include "fit.h"

#include <gtest/gtest.h>

#include <string>

namespace marshook::import {
namespace {

// One triangle, a long sliver: once centred and scaled into the sphere it is
// a fraction of a unit wide, so rounding to integers leaves no face at any
// count. The failure says so instead of describing a limit break that never
// happened.
TEST(FitTest, AModelThatRoundsToNothingFailsWithItsReason) {
  const Mesh sliver{{{0, 2, -4}, {0, 0, -3}, {-2, -2048, -4}}, {{0, 1, 2}}};
  struct Case {
    int64_t triangles;
    const char* failure;
  };
  const Case cases[] = {
      {0, "no triangle count passes the hard limits: at 0 triangles, the model keeps no face once "
          "rounded to integers"},
      {10, "at 0 triangles: the model keeps no face once rounded to integers; leave out "
           "--triangles for the largest count that passes"},
  };
  for (const Case& c : cases) {
    FitOptions options;
    options.triangles = c.triangles;
    const FitResult result = fitMeshes({sliver}, options);
    EXPECT_FALSE(result.ok) << c.triangles;
    EXPECT_EQ(result.failure, c.failure) << c.triangles;
    EXPECT_TRUE(result.objects.empty()) << c.triangles;
  }
}

}  // namespace
}  // namespace marshook::import
