#include "view/view_program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "display/frame_cycle.h"
#include "display/surface.h"
#include "geometry/model_check.h"
#include "model/model.h"
#include "platform/platform.h"
#include "platform/overlay_font.h"
#include "view/frame_views.h"

namespace marshook::view {

using platform::drawText;
using platform::kCellHeight;
using platform::kCellWidth;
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

// The last file dropped that can be shown, in place of the model: seen from
// the demo's view, in the shading and views chosen.
void showDroppedModel(const DroppedModelOpener& open, std::unique_ptr<Model>& model,
                      std::unique_ptr<Viewer>& viewer, const ShadingPalettes& palettes) {
  std::string path, last;
  while (platform::nextDroppedFile(path)) last = std::move(path);
  if (last.empty() || !open) return;
  const std::string opened = open(last);
  if (opened.empty()) return;
  auto next = std::make_unique<Model>(opened.c_str());
  auto shown = std::make_unique<Viewer>(*next, palettes);
  shown->setShading(viewer->shading());
  shown->setDepthView(viewer->depthView());
  shown->setOverlayShown(viewer->overlayShown());
  shown->setSpinning(viewer->spinning());
  shown->setEdgesShown(viewer->edgesShown());
  shown->setCulledShown(viewer->culledShown());
  shown->setOverdrawView(viewer->overdrawView());
  shown->setPaletteShown(viewer->paletteShown());
  viewer = std::move(shown);
  model = std::move(next);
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

namespace {

// The overlay's lines of text at the top left.
void drawOverlayText(uint8_t* mask, const Viewer& viewer, const OverlayTimes& times) {
  const FrameCounts& n = viewer.counts();
  char lines[8][64];
  int count = 0;
  std::snprintf(lines[count++], sizeof lines[0], "POLAR %d AZIMUTH %d DISTANCE %d", viewer.polar(),
                viewer.azimuth(), viewer.distance());
  const Vec3 light = viewer.light();
  std::snprintf(lines[count++], sizeof lines[0], "%s%s LIGHT %d,%d,%d%s", shadingName(viewer.shading()),
                viewer.overdrawView() ? " OVERDRAW" : viewer.depthView() ? " DEPTH" : "", light.x, light.y, light.z,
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
  if (viewer.overdrawView()) {
    std::snprintf(lines[count++], sizeof lines[0], "WRITTEN AT LEAST ONCE %lld",
                  static_cast<long long>(viewer.overdrawWritten()));
  }
  if (times.msPerFrame < 0) {
    std::snprintf(lines[count++], sizeof lines[0], "MS A FRAME -");
  } else {
    std::snprintf(lines[count++], sizeof lines[0], "MS A FRAME %.2f", times.msPerFrame);
  }
  for (int i = 0; i < count; ++i) platform::drawText(mask, 2, 2 + i * platform::kCellHeight, lines[i]);
}

// The microseconds of each stage, right-aligned at the top right, clear of
// the picture's middle and of the lines on the left.
void drawStageTimes(uint8_t* mask, const Viewer& viewer, const OverlayTimes& times) {
  struct Stage {
    const char* name;
    int index;  // into times.stageMicros
  };
  const auto of = [](PassStage stage) { return static_cast<int>(stage); };
  // The flat pass places its vertices, then tests, projects, culls, shades
  // and fills face by face: two stages.
  const Stage flat[] = {{"PLACEMENT", of(PassStage::PlaceAndProject)}, {"FACES", of(PassStage::Drawing)},
                        {"ENDFRAME+SHOW", kPassStages}};
  const Stage smooth[] = {{"PLACE+PROJECT", of(PassStage::PlaceAndProject)},
                          {"FACE NORMALS", of(PassStage::FaceNormals)},
                          {"VERTEX+LIGHT", of(PassStage::VertexNormals)},
                          {"DRAWING", of(PassStage::Drawing)},
                          {"ENDFRAME+SHOW", kPassStages}};
  const bool isFlat = viewer.shading() == Shading::Flat;
  const Stage* stages = isFlat ? flat : smooth;
  const int count = isFlat ? 3 : 5;
  const auto right = [&](int row, const char* text) {
    const int width = static_cast<int>(std::strlen(text)) * kCellWidth;
    drawText(mask, kScreenWidth - 2 - width, 2 + row * kCellHeight, text);
  };
  right(0, "MICROSECONDS");
  for (int i = 0; i < count; ++i) {
    char line[32];
    const double us = times.stageMicros[stages[i].index];
    // Whole microseconds, or - before the first measurement.
    if (us < 0) {
      std::snprintf(line, sizeof line, "%s -", stages[i].name);
    } else {
      std::snprintf(line, sizeof line, "%s %.0f", stages[i].name, us);
    }
    right(1 + i, line);
  }
}

}  // namespace

void drawOverlay(uint8_t* mask, const Viewer& viewer, const OverlayTimes& times) {
  std::memset(mask, platform::kOverlayNone, kFrameBytes);
  // The culled faces first: the edges drawn lie over them.
  if (viewer.culledShown()) {
    outlineFaces(mask, viewer.camera(), viewer.model(), viewer.flatPass(), FaceFate::Culled, platform::kOverlayBack);
  }
  if (viewer.edgesShown()) markFacetEdges(mask, viewer.pixelOwners(), platform::kOverlayEdge);
  // Above the overdraw's legend, which takes the bottom right.
  const int bottomLine = bottomLineTop(viewer.paletteShown()) - (viewer.overdrawView() ? kCellHeight : 0);
  if (viewer.step() != Viewer::kWholeFrame) {
    // The triangle drawn last stands out from the edges.
    if (viewer.lastStepped() != nullptr) outlineFace(mask, *viewer.lastStepped(), platform::kOverlayInk);
    char line[64];
    std::snprintf(line, sizeof line, "STEP %lld OF %lld TRIANGLES",
                  static_cast<long long>(std::min(viewer.step(), viewer.triangles())),
                  static_cast<long long>(viewer.triangles()));
    drawText(mask, 2, bottomLine, line);
  }
  if (viewer.paletteShown()) markPaletteEntries(mask, viewer.usedEntries());
  if (viewer.overlayShown()) {
    drawOverlayText(mask, viewer, times);
    drawStageTimes(mask, viewer, times);
  }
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

void runViewer(const char* modelPath, const DroppedModelOpener& openDropped) {
  openDisplay();
  // Held statically: a palette set and a mask are too large for the stack of
  // the page's build, and a second run in one process reuses them.
  static ShadingPalettes palettes;
  static uint8_t overlay[kFrameBytes];
  static FrameTimes times;
  times = FrameTimes{};
  // The pass's stages, then endFrame.
  static FrameTimes stageTimes[kPassStages + 1];
  for (FrameTimes& t : stageTimes) t = FrameTimes{};
  OverlayTimes overlayTimes;
  loadShadingPalettes(palettes);
  auto model = std::make_unique<Model>(modelPath);
  warnOfBrokenLimits(modelPath, *model);
  auto shown = std::make_unique<Viewer>(*model, palettes);

  platform::InputEvent event;
  for (;;) {
    if (openDropped) showDroppedModel(openDropped, model, shown, palettes);
    Viewer& viewer = *shown;
    while (platform::nextInput(event)) viewer.handle(event);
    if (viewer.quitRequested()) break;
    const int64_t start = nowMicros();
    viewer.drawFrame();
    const int64_t end = nowMicros();
    times.add(end, end - start);
    if (viewer.overlayShown()) {
      for (int i = 0; i < kPassStages; ++i) stageTimes[i].add(end, viewer.stageClock().micros[i]);
      overlayTimes.msPerFrame = times.medianMs(end);
      for (int i = 0; i <= kPassStages; ++i) {
        const double ms = stageTimes[i].medianMs(end);
        overlayTimes.stageMicros[i] = ms < 0 ? -1 : ms * 1000;
      }
    }
    if (viewer.overlayWanted()) {
      drawOverlay(overlay, viewer, overlayTimes);
      platform::setOverlay(overlay);
    } else {
      platform::setOverlay(nullptr);
    }
    // The clock around endFrame too only while the overlay shows it.
    const int64_t endStart = viewer.overlayShown() ? nowMicros() : 0;
    endFrame();
    if (viewer.overlayShown()) {
      const int64_t endDone = nowMicros();
      stageTimes[kPassStages].add(endDone, endDone - endStart);
    }
    viewer.advance();
  }
  platform::setOverlay(nullptr);
  closeDisplay();
}

void drawStill(const StillView& still, int32_t* keptDistance, int64_t* triangles) {
  openDisplay();
  static ShadingPalettes palettes;
  loadShadingPalettes(palettes);
  auto model = std::make_unique<Model>(still.modelPath.c_str());
  warnOfBrokenLimits(still.modelPath.c_str(), *model);
  Viewer viewer(*model, palettes);
  viewer.setShading(still.shading);
  viewer.setDepthView(still.depth);
  viewer.setEdgesShown(still.edges);
  viewer.setCulledShown(still.culled);
  viewer.setOverdrawView(still.overdraw);
  viewer.setStep(still.upTo);
  viewer.setAngles(still.polar, still.azimuth);
  viewer.setDistance(still.distance);
  if (keptDistance != nullptr) *keptDistance = viewer.distance();
  viewer.drawFrame();
  if (triangles != nullptr) *triangles = drawnTriangles(viewer.camera(), viewer.model(), viewer.flatPass());
  static uint8_t overlay[kFrameBytes];
  // Only the outlines and the step's line are drawn over a still: a document
  // shows the overdraw's legend, in the picture, but no frame time.
  if (still.edges || still.culled || still.upTo != Viewer::kWholeFrame) {
    drawOverlay(overlay, viewer, OverlayTimes{});
    platform::setOverlay(overlay);
  }
  endFrame();
  platform::setOverlay(nullptr);
  closeDisplay();
}

}  // namespace marshook::view
