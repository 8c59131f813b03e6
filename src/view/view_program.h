#pragma once

// The viewer as a program on the installed back end (window, page or the
// headless one), and the pieces the recorder's stills share with it.

#include <cstdint>
#include <functional>
#include <string>

#include "view/viewer.h"

namespace marshook::view {

// Loads the demo's three palette files through the Display, with the demo's
// messages for one that cannot be opened (its colours then stay as they
// were). False when one could not be read.
bool loadShadingPalettes(ShadingPalettes& palettes);

// The overlay of the last frame into `mask` (kFrameBytes values): the
// outlines of the faces drawn and culled, the step and the palette's marks
// when those views are on, and with the overlay shown the view, the shading
// and light, the counts, the milliseconds a frame took and the microseconds
// of each stage.
struct OverlayTimes {
  double msPerFrame = -1;
  // The pass's stages (PassStage's order), then endFrame; < 0: not measured.
  double stageMicros[kPassStages + 1] = {-1, -1, -1, -1, -1};
};
void drawOverlay(uint8_t* mask, const Viewer& viewer, const OverlayTimes& times);

// The milliseconds the last frames took to draw; the median of those
// finished within the last second.
class FrameTimes {
 public:
  void add(int64_t finishedMicros, int64_t tookMicros);
  double medianMs(int64_t nowMicros) const;

 private:
  static constexpr int kKept = 256;
  int64_t finished_[kKept] = {};
  int64_t took_[kKept] = {};
  int count_ = 0;
  int next_ = 0;
};

// A file dropped onto the window: the path the core opens for it, or ""
// when it cannot be shown (the function has said why).
using DroppedModelOpener = std::function<std::string(const std::string& dropped)>;

// Opens the Display, loads the palettes and the model (a .3d1 path as the
// core opens it), and runs the viewer until Escape (the close button ends
// the program through the quit hook, as in the demo). A model or palette
// that cannot be read is counted by its loader (platform::loadFailures) and
// the viewer runs all the same. With `openDropped`, a file dropped onto the
// window is shown in place of the model, from the demo's view.
void runViewer(const char* modelPath, const DroppedModelOpener& openDropped = {});

// One frame exactly as the viewer draws it at a view, for a still: opens
// the Display on the installed back end, loads the palettes and the model,
// draws and presents the one frame, closes the Display; with outlines or a
// step the overlay mask is set for the back end to lay over the frame
// (platform::setOverlay), and cleared again after. The distance is
// kept within the model's bounds like the viewer's; `keptDistance` says
// where it was drawn.
struct StillView {
  std::string modelPath = "tour.3d1";
  int32_t polar = kHomePolar;
  int32_t azimuth = kHomeAzimuth;
  int32_t distance = kHomeDistance;
  Shading shading = Shading::Gouraud;
  bool depth = false;
  bool edges = false;     // the edges of the triangles drawn, over the picture
  bool culled = false;    // the outlines of the faces culled
  bool overdraw = false;  // the overdraw view in place of the picture
  int64_t upTo = Viewer::kWholeFrame;  // the frame drawn up to this triangle
};
// `triangles` says how many triangles the pass drew.
void drawStill(const StillView& still, int32_t* keptDistance = nullptr, int64_t* triangles = nullptr);

}  // namespace marshook::view
