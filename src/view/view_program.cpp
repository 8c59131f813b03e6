#include "view/view_program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/entry.h"
#include "app/frame_cycle.h"
#include "display/surface.h"
#include "geometry/model_check.h"
#include "model/model.h"
#include "platform/platform.h"
#include "view/overlay_font.h"

namespace marshook::view {
namespace {

const char* shadingName(Shading shading) {
  switch (shading) {
    case Shading::Flat:
      return "FLAT";
    case Shading::Gouraud:
      return "GOURAUD";
    case Shading::Normal:
      break;
  }
  return "NORMAL";
}

int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// As a run warns of the model it spins: a model of one's own that breaks a
// hard limit of the smooth fills is drawn all the same, with a word.
void warnOfBrokenLimits(const char* modelPath, Model& model) {
  if (std::strcmp(modelPath, "tour.3d1") != 0) warnOfHardLimits(modelPath, model);
}

}  // namespace

bool loadShadingPalettes(ShadingPalettes& palettes) {
  const int failuresBefore = platform::loadFailures();
  for (int i = 0; i < 3; ++i) {
    display->loadPalette(kShadingPaletteFiles[i]);
    // Kept as setPalette takes them: the DAC's 6 bits back in the high bits.
    const auto& colours = platform::dac().colours();
    for (int c = 0; c < 256; ++c) {
      for (int k = 0; k < 3; ++k) palettes.tables[i][3 * c + k] = static_cast<uint8_t>(colours[c][k] << 2);
    }
  }
  return platform::loadFailures() == failuresBefore;
}

void drawOverlay(uint8_t* mask, const Viewer& viewer, double msPerFrame) {
  std::memset(mask, platform::kOverlayNone, kFrameBytes);
  const FrameCounts& n = viewer.counts();
  char lines[8][64];
  int count = 0;
  std::snprintf(lines[count++], sizeof lines[0], "POLAR %d AZIMUTH %d DISTANCE %d", viewer.polar(),
                viewer.azimuth(), viewer.distance());
  const Vec3 light = viewer.light();
  std::snprintf(lines[count++], sizeof lines[0], "%s%s LIGHT %d,%d,%d%s", shadingName(viewer.shading()),
                viewer.depthView() ? " DEPTH" : "", light.x, light.y, light.z,
                viewer.shading() == Shading::Normal ? " (UNREAD)" : "");
  std::snprintf(lines[count++], sizeof lines[0], "FACES %lld", static_cast<long long>(n.faces));
  if (viewer.shading() == Shading::Flat) {
    std::snprintf(lines[count++], sizeof lines[0], "REJECTED %lld CULLED %lld", static_cast<long long>(n.rejected),
                  static_cast<long long>(n.culled));
  } else {
    std::snprintf(lines[count++], sizeof lines[0], "REJECTED 0 (NO TEST) CULLED %lld",
                  static_cast<long long>(n.culled));
  }
  std::snprintf(lines[count++], sizeof lines[0], "TRIANGLES %lld PIXELS %lld", static_cast<long long>(n.drawn),
                static_cast<long long>(n.pixels));
  if (msPerFrame < 0) {
    std::snprintf(lines[count++], sizeof lines[0], "MS A FRAME -");
  } else {
    std::snprintf(lines[count++], sizeof lines[0], "MS A FRAME %.2f", msPerFrame);
  }
  for (int i = 0; i < count; ++i) drawText(mask, 2, 2 + i * kCellHeight, lines[i]);
}

void FrameTimes::add(int64_t finishedMicros, int64_t tookMicros) {
  finished_[next_] = finishedMicros;
  took_[next_] = tookMicros;
  next_ = (next_ + 1) % kKept;
  count_ = std::min(count_ + 1, kKept);
}

double FrameTimes::medianMs(int64_t nowMicros) const {
  int64_t recent[kKept];
  int n = 0;
  for (int i = 0; i < count_; ++i) {
    if (nowMicros - finished_[i] <= 1'000'000) recent[n++] = took_[i];
  }
  if (n == 0) return -1;
  std::sort(recent, recent + n);
  const double middle = n % 2 != 0 ? static_cast<double>(recent[n / 2])
                                   : (static_cast<double>(recent[n / 2 - 1]) + static_cast<double>(recent[n / 2])) / 2;
  return middle / 1000.0;
}

void runViewer(const char* modelPath) {
  platform::setQuitHook(closeDisplay);
  display = new Display;
  // Held statically: a palette set and a mask are too large for the stack of
  // the page's build, and a second run in one process reuses them.
  static ShadingPalettes palettes;
  static uint8_t overlay[kFrameBytes];
  static FrameTimes times;
  times = FrameTimes{};
  loadShadingPalettes(palettes);
  auto model = std::make_unique<Model>(modelPath);
  warnOfBrokenLimits(modelPath, *model);
  Viewer viewer(*model, palettes);

  platform::InputEvent event;
  for (;;) {
    while (platform::nextInput(event)) viewer.handle(event);
    if (viewer.quitRequested()) break;
    const int64_t start = nowMicros();
    viewer.drawFrame();
    const int64_t end = nowMicros();
    times.add(end, end - start);
    if (viewer.overlayShown()) {
      drawOverlay(overlay, viewer, times.medianMs(end));
      platform::setOverlay(overlay);
    } else {
      platform::setOverlay(nullptr);
    }
    endFrame();
    viewer.advance();
  }
  platform::setOverlay(nullptr);
  closeDisplay();
  platform::setQuitHook(nullptr);
}

void drawStill(const StillView& still, int32_t* keptDistance) {
  platform::setQuitHook(closeDisplay);
  display = new Display;
  static ShadingPalettes palettes;
  loadShadingPalettes(palettes);
  auto model = std::make_unique<Model>(still.modelPath.c_str());
  warnOfBrokenLimits(still.modelPath.c_str(), *model);
  Viewer viewer(*model, palettes);
  viewer.setShading(still.shading);
  viewer.setDepthView(still.depth);
  viewer.setAngles(still.polar, still.azimuth);
  viewer.setDistance(still.distance);
  if (keptDistance != nullptr) *keptDistance = viewer.distance();
  viewer.drawFrame();
  endFrame();
  closeDisplay();
  platform::setQuitHook(nullptr);
}

}  // namespace marshook::view
