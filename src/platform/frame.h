#pragma once

// The frame every back end shows: mode 13h's 320 x 200 colour indices, one
// byte a pixel, rows from the top.

namespace marshook {

// The one place that knows the screen's size.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;

}  // namespace marshook
