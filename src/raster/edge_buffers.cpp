/*
 * Defines the per-thread, per-row storage where fills record edge crossings before reading spans
 * back.
 */
#include "raster/edge_buffers.h"

namespace marshook {

// Zero when a thread starts.
thread_local constinit EdgeRowArray edgeLeftX{};
// Zero is a real column, not EDGE_EMPTY, so rows need resetting before crossings are recorded.
thread_local constinit EdgeRowArray edgeRightX{};
thread_local constinit EdgeRowArray edgeLeftDepth{};
thread_local constinit EdgeRowArray edgeRightDepth{};
thread_local constinit EdgeRowArray edgeLeftShade{};
thread_local constinit EdgeRowArray edgeRightShade{};

thread_local constinit Vec3 edgeLeftNormal[kEdgeRows];
thread_local constinit Vec3 edgeRightNormal[kEdgeRows];

}  // namespace marshook
