#include "view/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/frame_cycle.h"
#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/smooth_pass.h"
#include "math/fixed.h"
#include "math/math_tables.h"
#include "math/squares.h"
#include "view/depth_view.h"

namespace marshook::view {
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
                     event.key == Key::Down || event.key == Key::Plus || event.key == Key::Minus;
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
  if (depthView_) {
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
  if (overlayShown_) counts_ = countFrame(camera_, model_, shading_ == Shading::Flat, zBuffer);
  if (depthView_) depthPicture(zBuffer, backBuffer);
}

void Viewer::advance() {
  if (!spinning_) return;
  polar_ += kSpinStep;
  azimuth_ += kSpinStep;
}

}  // namespace marshook::view
