#pragma once

// What the viewer reads of the keyboard and the pointer, in terms no back end
// owns: the window and the page translate their own events into these.

#include <cstdint>

namespace marshook::platform {

enum class Key : uint8_t {
  None,
  Left,
  Right,
  Up,
  Down,
  Plus,
  Minus,
  Space,
  Home,
  Digit1,
  Digit2,
  Digit3,
  Z,
  Tab,
  Escape,
  E,             // edges of the triangles drawn
  B,             // back faces culled
  O,             // overdraw
  P,             // the palette
  BracketLeft,   // a step back in the fill order
  BracketRight,  // a step on
  End,           // the whole frame again
};

enum class Button : uint8_t { Left, Right };

struct InputEvent {
  enum class Type : uint8_t { Key, Drag, Wheel };
  Type type = Type::Key;
  Key key = Key::None;           // Type::Key: one press, or one repeat of a held key
  bool repeat = false;           // Type::Key: a repeat, not a press
  Button button = Button::Left;  // Type::Drag
  // Type::Drag: how far the pointer moved with the button held, in
  // sixteenths of a frame pixel (x to the right, y downwards), so that the
  // turn does not depend on how large the picture is shown.
  int32_t dx = 0, dy = 0;
  // Type::Wheel: notches, positive away from the user.
  int32_t wheel = 0;
};

// Sixteenths of a frame pixel in one frame pixel.
constexpr int32_t kDragUnitsPerPixel = 16;

// What the overlay mask holds per frame pixel.
constexpr uint8_t kOverlayNone = 0;
constexpr uint8_t kOverlayShade = 1;  // the picture darkened behind the text
constexpr uint8_t kOverlayInk = 2;    // a pixel of a letter
constexpr uint8_t kOverlayEdge = 3;   // an edge of a triangle drawn: green
constexpr uint8_t kOverlayBack = 4;   // an edge of a face culled: magenta

// One overlay pixel over one picture pixel, both 0xAARRGGBB-style words with
// the colour in the low 24 bits in either byte order: shade halves every
// component, ink is white, the edge colours are chosen alike in both orders.
constexpr uint32_t blendOverlay(uint32_t picture, uint8_t overlay) {
  if (overlay == kOverlayInk) return picture | 0x00FFFFFFu;
  if (overlay == kOverlayEdge) return (picture & 0xFF000000u) | 0x0000FF00u;
  if (overlay == kOverlayBack) return (picture & 0xFF000000u) | 0x00FF00FFu;
  if (overlay == kOverlayShade) return (picture & 0xFF000000u) | ((picture >> 1) & 0x007F7F7Fu);
  return picture;
}

}  // namespace marshook::platform
