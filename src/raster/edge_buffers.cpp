#include "raster/edge_buffers.h"

namespace marshook {
namespace {

// Zero at start-up; each fill resets the x rows it reads before recording.
int32_t leftXStore[kEdgeRows];
int32_t rightXStore[kEdgeRows];
int32_t leftDepthStore[kEdgeRows];
int32_t rightDepthStore[kEdgeRows];
int32_t leftShadeStore[kEdgeRows];
int32_t rightShadeStore[kEdgeRows];

}  // namespace

// Element 100 is row 0, so a screen row y from -100 to 99 indexes directly.
int32_t* const edgeLeftX = leftXStore + 100;
int32_t* const edgeRightX = rightXStore + 100;
int32_t* const edgeLeftDepth = leftDepthStore + 100;
int32_t* const edgeRightDepth = rightDepthStore + 100;
int32_t* const edgeLeftShade = leftShadeStore + 100;
int32_t* const edgeRightShade = rightShadeStore + 100;

Vec3 edgeLeftNormal[kEdgeRows];
Vec3 edgeRightNormal[kEdgeRows];

}  // namespace marshook
