#pragma once

// The viewer: any model turned by hand and drawn by the demo's own object
// passes, with the demo's palettes and lights and the model at the origin.
// Back-end free: the window and the web page feed it the same input events
// (platform/input.h) and show what it draws.

#include <cstdint>

#include "display/display.h"
#include "geometry/camera.h"
#include "geometry/stage_clock.h"
#include "math/vec3.h"
#include "model/model.h"
#include "platform/input.h"
#include "view/frame_counts.h"
#include "view/frame_replay.h"

namespace marshook::view {

enum class Shading : uint8_t { Flat, Gouraud, Normal };

// The three shadings' colour tables as setPalette takes them (8-bit values);
// loaded once, so that switching shading touches no file.
struct ShadingPalettes {
  uint8_t tables[3][kPaletteBytes] = {};
};

// The demo's palette files, one per shading, in Shading's order.
extern const char* const kShadingPaletteFiles[3];

// The demo's view at the start of its smooth phases.
constexpr int32_t kHomePolar = 67;
constexpr int32_t kHomeAzimuth = -61;
constexpr int32_t kHomeDistance = 400;
// Inside the far limit of the view volume (-1300) for a model of the demo's size.
constexpr int32_t kFarthestDistance = 1140;
// Between the eye and the nearest a vertex may come, beyond the model's
// largest vertex radius: more than the placement's rounding, so that every
// vertex stays at least 16 in front of the eye (y <= -16). The view volume
// would let points through up to y = 100, behind the eye.
constexpr int32_t kNearMargin = 20;
// The demo's spin, per frame.
constexpr int32_t kSpinStep = 3;
// One arrow key press or repeat, in the angle tables' units.
constexpr int32_t kAngleKeyStep = 2;
// One +/- press or wheel notch.
constexpr int32_t kDistanceStep = 20;
// A drag of this many frame pixels turns the model by one angle step.
constexpr int32_t kDragPixelsPerStep = 2;
// A right drag moves the flat pass's light point this far per frame pixel.
constexpr int32_t kLightUnitsPerPixel = 8;
// The demo's lights: the flat pass's point and the Gouraud pass's direction
// (kept 200 long as it turns), and the normal pass's, which that pass never reads.
constexpr Vec3 kFlatLight{0, 300, 0};
constexpr int32_t kGouraudLightLength = 200;
constexpr Vec3 kNormalLight{0, 20, 0};

class Viewer {
 public:
  // The model stays the caller's; the palettes are copied.
  Viewer(Model& model, const ShadingPalettes& palettes);

  // One key, drag or wheel event.
  void handle(const platform::InputEvent& event);

  // Draws one frame into backBuffer and zBuffer with the current view (and
  // the palette it needs); the counts are taken when the overlay is shown.
  // The views over it follow: stepping draws it again up to the chosen
  // triangle, the overdraw view or the depth view replaces the picture, the
  // palette strip goes along its bottom. endFrame follows.
  void drawFrame();
  // After the frame: the spin's step, when spinning.
  void advance();

  // The demo's view and lights again; spin, shading and views stay.
  void home();

  void setAngles(int32_t polar, int32_t azimuth);
  void setDistance(int32_t distance);  // clamped to nearest()..farthest()
  void setShading(Shading shading);
  void setDepthView(bool on);
  void setEdgesShown(bool on) { edgesShown_ = on; }
  void setCulledShown(bool on) { culledShown_ = on; }
  void setOverdrawView(bool on);
  void setPaletteShown(bool on) { paletteShown_ = on; }
  // The frame drawn up to triangle `count` in the fill order (0: none yet);
  // kWholeFrame: the whole frame, as the pass drew it.
  static constexpr int64_t kWholeFrame = -1;
  void setStep(int64_t count) {
    step_ = count < 0 ? kWholeFrame : count;
    stepFromEnd_ = false;
  }
  void setOverlayShown(bool on) { overlayShown_ = on; }
  void setSpinning(bool on) { spinning_ = on; }
  // Clamped to the bounds below.
  void setFlatLight(int32_t x, int32_t z);
  void setGouraudLightAngles(int32_t turn, int32_t tilt);

  int32_t polar() const { return polar_; }
  int32_t azimuth() const { return azimuth_; }
  int32_t distance() const { return distance_; }
  Shading shading() const { return shading_; }
  bool depthView() const { return depthView_; }
  bool edgesShown() const { return edgesShown_; }
  bool culledShown() const { return culledShown_; }
  bool overdrawView() const { return overdrawView_; }
  bool paletteShown() const { return paletteShown_; }
  // kWholeFrame, or the triangles drawn; just after [ at the whole frame,
  // 0 until the next frame finds one fewer than all.
  int64_t step() const { return step_; }
  // Whether anything is drawn in the overlay mask over the frame.
  bool overlayWanted() const {
    return overlayShown_ || edgesShown_ || culledShown_ || paletteShown_ || step_ != kWholeFrame || overdrawView_;
  }
  bool overlayShown() const { return overlayShown_; }
  bool spinning() const { return spinning_; }
  bool quitRequested() const { return quitRequested_; }
  int32_t nearest() const { return nearest_; }
  int32_t farthest() const { return farthest_; }
  int32_t modelRadius() const { return radius_; }
  int32_t flatLightBound() const { return flatLightBound_; }

  // The light handed to the current shading's pass.
  Vec3 light() const;
  Vec3 flatLight() const { return flatLight_; }
  Vec3 gouraudLight() const;
  const Camera& camera() const { return camera_; }
  const Model& model() const { return model_; }
  bool flatPass() const { return shading_ == Shading::Flat; }
  // Of the last frame drawn: the triangles the pass drew, and the one
  // stepping drew last (null when not stepping, or before the first).
  int64_t triangles() const { return triangles_; }
  const Face* lastStepped() const { return lastStepped_; }
  // Of the last frame in the overdraw view: the pixels written at least once.
  int64_t overdrawWritten() const { return overdrawWritten_; }
  // Of the last frame with the edges shown: the triangle that wrote each pixel.
  const PixelOwner* pixelOwners() const;
  // Of the last frame with the palette strip: the entries its pixels used.
  const bool* usedEntries() const { return used_; }
  // Of the last frame drawn with the overlay shown: the counts, and the
  // microseconds each stage of the pass took.
  const FrameCounts& counts() const { return counts_; }
  const PassStageClock& stageClock() const { return stageClock_; }

 private:
  void turnByDrag(int32_t dx, int32_t dy);
  void moveLightByDrag(int32_t dx, int32_t dy);
  void applyPalette();

  Model& model_;
  ShadingPalettes palettes_;
  Camera camera_{100};
  int32_t radius_ = 0;
  int32_t nearest_ = 0;
  int32_t farthest_ = 0;
  int32_t flatLightBound_ = 0;

  int32_t polar_ = kHomePolar;
  int32_t azimuth_ = kHomeAzimuth;
  int32_t distance_ = kHomeDistance;
  Shading shading_ = Shading::Gouraud;
  bool depthView_ = false;
  bool edgesShown_ = false;
  bool culledShown_ = false;
  bool overdrawView_ = false;
  bool paletteShown_ = false;
  int64_t step_ = kWholeFrame;
  bool stepFromEnd_ = false;  // [ pressed at the whole frame: one short of it, once counted
  int64_t triangles_ = 0;
  const Face* lastStepped_ = nullptr;
  int64_t overdrawWritten_ = 0;
  bool used_[256] = {};
  bool overlayShown_ = false;
  bool spinning_ = false;
  bool quitRequested_ = false;
  bool paletteStale_ = true;
  Vec3 flatLight_ = kFlatLight;
  int32_t gouraudTurn_ = 0;  // about the view's vertical axis, toward +x
  int32_t gouraudTilt_ = 0;  // up from the view's horizontal plane, -64..64
  // Drag motion not yet worth a whole step, in sixteenths of a pixel.
  int32_t turnRestX_ = 0, turnRestY_ = 0, lightRestX_ = 0, lightRestY_ = 0;
  FrameCounts counts_;
  PassStageClock stageClock_;
};

// The frame row of the top of the lowest line of text, above the palette
// strip when it shows.
int bottomLineTop(bool paletteShown);

// The model's largest vertex radius, rounded up (0 for an empty model),
// capped where it could no longer be a distance.
int32_t largestVertexRadius(const Model& model);

}  // namespace marshook::view
