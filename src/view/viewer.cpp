#include "view/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/frame_cycle.h"
#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/smooth_pass.h"
#include "geometry/worker_pool.h"
#include "math/fixed.h"
#include "math/math_tables.h"
#include "math/squares.h"
#include "view/depth_view.h"
#include "view/frame_views.h"
#include "platform/overlay_font.h"

namespace marshook::view {

using platform::drawText;
using platform::kCellHeight;
using platform::kCellWidth;
namespace {

using platform::InputEvent;
using platform::Key;

constexpr int32_t kFlatShadingType = 2;  // the demo's; the flat pass does not read it
constexpr int32_t kStepUnits = kDragPixelsPerStep * platform::kDragUnitsPerPixel;
// The flat pass squares the distance from a face's first corner to the
// light in 32 bits: it must stay under 46341.
constexpr int64_t kFlatLightReach = 46340;
// The placement's rounding moves a vertex by less than this.
constexpr int32_t kPlacementSlack = 4;
// A radius beyond this is no model the placement could turn.
constexpr int64_t kLargestRadius = 1 << 24;

// The overdraw view's counts and the edges' owners: too large for the
// page's stack, and reused.
WriteCounts frameWrites[kFrameBytes];
PixelOwner frameOwners[kFrameBytes];

int32_t sine(int32_t angle) { return mathTables.sinTable[angleIndex(angle)]; }
int32_t cosine(int32_t angle) { return mathTables.cosTable[angleIndex(angle)]; }

// Takes whole steps out of a running drag total, leaving the rest for later.
int32_t wholeSteps(int32_t& rest, int32_t motion, int32_t unitsPerStep) {
  rest += motion;
  const int32_t steps = rest / unitsPerStep;
  rest -= steps * unitsPerStep;
  return steps;
}

}  // namespace

const char* const kShadingPaletteFiles[3] = {"gray256.pal", "blueg.pal", "bluep.pal"};

int bottomLineTop(bool paletteShown) {
  return paletteShown ? kStripTop - 4 - kCellHeight : kScreenHeight - 2 - kCellHeight;
}

int32_t largestVertexRadius(const Model& model) {
  // In whole numbers: the squares of 32-bit coordinates sum past INT64_MAX,
  // and a double's root needs no correcting loop that could run away.
  uint64_t largest = 0;
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const ModelObject& object = model.objects[o];
    for (int32_t i = 0; i < object.vertexCount; ++i) {
      const Vec3& v = object.objectVertices[i];
      largest = std::max(largest, sumOfSquares(v.x, v.y, v.z));
    }
  }
  const uint64_t radius = ceilSqrt(largest);
  return static_cast<int32_t>(std::min<uint64_t>(radius, kLargestRadius));
}

Viewer::Viewer(Model& model, const ShadingPalettes& palettes) : model_(model), palettes_(palettes) {
  radius_ = largestVertexRadius(model);
  nearest_ = radius_ + kNearMargin;
  // A model too large for the far limit keeps the near bound: no vertex
  // behind the eye matters more than faces beyond the far limit.
  farthest_ = std::max(kFarthestDistance, nearest_);
  // The light point stays at y = 300 and every vertex at y <= -16, so it is
  // always more than 16 from every face. Its x and z are bounded so that the
  // farthest face corner (within the radius of the model's centre, which is
  // at most farthest_ in front of the eye) stays within reach.
  const int64_t reach = kFlatLightReach - radius_ - kPlacementSlack;
  const int64_t depth = int64_t{kFlatLight.y} + farthest_;
  const int64_t room = reach > 0 ? reach * reach - depth * depth : 0;
  flatLightBound_ = room > 0 ? static_cast<int32_t>(std::sqrt(static_cast<double>(room) / 2)) : 0;
  home();
}

void Viewer::home() {
  polar_ = kHomePolar;
  azimuth_ = kHomeAzimuth;
  setDistance(kHomeDistance);
  flatLight_ = kFlatLight;
  setFlatLight(kFlatLight.x, kFlatLight.z);
  gouraudTurn_ = gouraudTilt_ = 0;
}

void Viewer::setAngles(int32_t polar, int32_t azimuth) {
  polar_ = polar;
  azimuth_ = azimuth;
}

void Viewer::setDistance(int32_t distance) { distance_ = std::clamp(distance, nearest_, farthest_); }

void Viewer::setShading(Shading shading) {
  if (shading != shading_) paletteStale_ = true;
  shading_ = shading;
}

void Viewer::setDepthView(bool on) {
  if (on != depthView_) paletteStale_ = true;
  depthView_ = on;
}

void Viewer::setOverdrawView(bool on) {
  if (on != overdrawView_) paletteStale_ = true;
  overdrawView_ = on;
}

void Viewer::setFlatLight(int32_t x, int32_t z) {
  flatLight_.x = std::clamp(x, -flatLightBound_, flatLightBound_);
  flatLight_.z = std::clamp(z, -flatLightBound_, flatLightBound_);
}

void Viewer::setGouraudLightAngles(int32_t turn, int32_t tilt) {
  // The turn wraps like every angle; the tilt stops straight above or below.
  gouraudTurn_ = angleIndex(turn);
  gouraudTilt_ = std::clamp(tilt, -64, 64);
}

Vec3 Viewer::gouraudLight() const {
  // At turn and tilt 0 exactly the demo's (0, 200, 0): cosTable[0] is 65536.
  const int32_t level = scaleFixed(kGouraudLightLength, cosine(gouraudTilt_));
  return {scaleFixed(level, sine(gouraudTurn_)), scaleFixed(level, cosine(gouraudTurn_)),
          scaleFixed(kGouraudLightLength, sine(gouraudTilt_))};
}

Vec3 Viewer::light() const {
  switch (shading_) {
    case Shading::Flat:
      return flatLight_;
    case Shading::Gouraud:
      return gouraudLight();
    case Shading::Normal:
      break;
  }
  return kNormalLight;
}

void Viewer::turnByDrag(int32_t dx, int32_t dy) {
  // The model follows the pointer: to the right turns its near side right.
  // View x runs against the azimuth (an eye at azimuth 0 has the model's -y
  // on its right), so a larger azimuth does that.
  azimuth_ += wholeSteps(turnRestX_, dx, kStepUnits);
  polar_ -= wholeSteps(turnRestY_, dy, kStepUnits);
}

void Viewer::moveLightByDrag(int32_t dx, int32_t dy) {
  if (shading_ == Shading::Flat) {
    const int32_t right = wholeSteps(lightRestX_, dx, platform::kDragUnitsPerPixel);
    const int32_t down = wholeSteps(lightRestY_, dy, platform::kDragUnitsPerPixel);
    // Up on the screen is +z in view space.
    setFlatLight(flatLight_.x + right * kLightUnitsPerPixel, flatLight_.z - down * kLightUnitsPerPixel);
  } else if (shading_ == Shading::Gouraud) {
    const int32_t right = wholeSteps(lightRestX_, dx, kStepUnits);
    const int32_t down = wholeSteps(lightRestY_, dy, kStepUnits);
    setGouraudLightAngles(gouraudTurn_ + right, gouraudTilt_ - down);
  }
  // The normal-interpolated pass reads no light: nothing to move.
}

void Viewer::handle(const InputEvent& event) {
  switch (event.type) {
    case InputEvent::Type::Drag:
      if (event.button == platform::Button::Left) {
        turnByDrag(event.dx, event.dy);
      } else {
        moveLightByDrag(event.dx, event.dy);
      }
      return;
    case InputEvent::Type::Wheel:
      setDistance(distance_ - event.wheel * kDistanceStep);
      return;
    case InputEvent::Type::Key:
      break;
  }
  // Held down, the turning and distance keys step on; a switch held a
  // little long must not flick on and off.
  const bool steps = event.key == Key::Left || event.key == Key::Right || event.key == Key::Up ||
                     event.key == Key::Down || event.key == Key::Plus || event.key == Key::Minus ||
                     event.key == Key::BracketLeft || event.key == Key::BracketRight;
  if (event.repeat && !steps) return;
  switch (event.key) {
    case Key::Left:
      azimuth_ -= kAngleKeyStep;
      break;
    case Key::Right:
      azimuth_ += kAngleKeyStep;
      break;
    case Key::Up:
      polar_ += kAngleKeyStep;
      break;
    case Key::Down:
      polar_ -= kAngleKeyStep;
      break;
    case Key::Plus:
      setDistance(distance_ - kDistanceStep);
      break;
    case Key::Minus:
      setDistance(distance_ + kDistanceStep);
      break;
    case Key::Space:
      spinning_ = !spinning_;
      break;
    case Key::Home:
      home();
      break;
    case Key::Digit1:
      setShading(Shading::Flat);
      break;
    case Key::Digit2:
      setShading(Shading::Gouraud);
      break;
    case Key::Digit3:
      setShading(Shading::Normal);
      break;
    case Key::Z:
      setDepthView(!depthView_);
      break;
    case Key::Tab:
      overlayShown_ = !overlayShown_;
      break;
    case Key::E:
      edgesShown_ = !edgesShown_;
      break;
    case Key::B:
      culledShown_ = !culledShown_;
      break;
    case Key::O:
      setOverdrawView(!overdrawView_);
      break;
    case Key::P:
      paletteShown_ = !paletteShown_;
      break;
    case Key::BracketLeft:
      // From the whole frame, one triangle short of it: the next frame knows
      // how many there are.
      if (step_ == kWholeFrame) {
        stepFromEnd_ = true;
        step_ = 0;
      } else {
        step_ = std::max<int64_t>(0, std::min(step_, triangles_) - 1);
      }
      break;
    case Key::BracketRight:
      // Past the last triangle the step stays there: the whole frame, drawn again.
      if (step_ != kWholeFrame) step_ = std::min(step_ + 1, triangles_);
      break;
    case Key::End:
      step_ = kWholeFrame;
      stepFromEnd_ = false;
      break;
    case Key::Escape:
      quitRequested_ = true;
      break;
    case Key::None:
      break;
  }
}

void Viewer::applyPalette() {
  // setPalette reduces its table in place; the kept one stays whole.
  uint8_t table[kPaletteBytes];
  if (overdrawView_) {
    overdrawPalette(table);
  } else if (depthView_) {
    depthPalette(table);
  } else {
    std::memcpy(table, palettes_.tables[static_cast<int>(shading_)], sizeof table);
  }
  display->setPalette(table);
  paletteStale_ = false;
}

void Viewer::drawFrame() {
  if (paletteStale_) applyPalette();
  const Vec3 origin{0, 0, 0};
  const Vec3 lightNow = light();
  // The clock around the pass's stages only while the overlay shows them.
  // The flat pass marks its two stages on passStageClock; the smooth pass's
  // stages run on the frame threads, whose stage clock times them.
  if (overlayShown_) {
    stageClock_.start();
    passStageClock = &stageClock_;
    setFrameStageClock(true);
  }
  switch (shading_) {
    case Shading::Flat:
      flatObjectPass(camera_, distance_, polar_, azimuth_, origin, model_, lightNow, kFlatShadingType);
      break;
    case Shading::Gouraud:
      smoothObjectPass(camera_, distance_, polar_, azimuth_, origin, model_, lightNow, kShadingGouraud);
      break;
    case Shading::Normal:
      smoothObjectPass(camera_, distance_, polar_, azimuth_, origin, model_, lightNow, kShadingNormal);
      break;
  }
  if (overlayShown_) {
    if (shading_ != Shading::Flat) {
      const SmoothPassCosts costs = lastSmoothPassCosts();
      stageClock_.micros[static_cast<int>(PassStage::PlaceAndProject)] = costs.place / 1000;
      stageClock_.micros[static_cast<int>(PassStage::FaceNormals)] = costs.faces / 1000;
      stageClock_.micros[static_cast<int>(PassStage::VertexNormals)] = costs.fold / 1000;
      stageClock_.micros[static_cast<int>(PassStage::Drawing)] = costs.draw / 1000;
    }
    setFrameStageClock(false);
    passStageClock = nullptr;
  }
  const bool flat = shading_ == Shading::Flat;
  if (overlayShown_) counts_ = countFrame(camera_, model_, flat, zBuffer);
  // The views over the frame, each paid for only while it is on.
  lastStepped_ = nullptr;
  if (overlayWanted()) triangles_ = drawnTriangles(camera_, model_, flat);
  if (stepFromEnd_) {
    step_ = std::max<int64_t>(0, triangles_ - 1);
    stepFromEnd_ = false;
  }
  if (step_ != kWholeFrame || overdrawView_ || edgesShown_) {
    const PassOfFrame pass{flat, shading_ == Shading::Gouraud ? kShadingGouraud : kShadingNormal, lightNow};
    replayFrame(camera_, model_, pass, step_, overdrawView_ ? frameWrites : nullptr,
                edgesShown_ ? frameOwners : nullptr);
    if (step_ > 0) lastStepped_ = drawnTriangle(camera_, model_, flat, std::min(step_, triangles_) - 1);
  }
  if (overdrawView_) {
    overdrawWritten_ = overdrawPicture(frameWrites, backBuffer);
    overdrawLegend(backBuffer, bottomLineTop(paletteShown_));
  } else if (depthView_) {
    depthPicture(zBuffer, backBuffer);
  }
  if (paletteShown_) {
    view::usedEntries(backBuffer, used_);
    drawPaletteStrip(backBuffer);
  }
}

const PixelOwner* Viewer::pixelOwners() const { return frameOwners; }

void Viewer::advance() {
  if (!spinning_) return;
  polar_ += kSpinStep;
  azimuth_ += kSpinStep;
}

}  // namespace marshook::view
