#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // fopencookie
#endif

#include "platform/web.h"

#include <emscripten.h>
#include <sys/types.h>

#include <cstring>

// The page's half of the back end is web/page.js, reached as Module.marshook.
// clang-format off
EM_JS(void, pageSetMode, (int mode), { Module.marshook.setMode(mode); });
// The frame's colour indices and colours go along for the page's PNG of it.
EM_JS(void, pageShowFrame, (const uint32_t* pixels, const uint8_t* frame, const uint32_t* colours), {
  Module.marshook.showFrame(pixels, frame, colours);
});
// The one place the program sleeps: the frame loop resumes when the page says
// the next frame is due (or the hold is released).
EM_ASYNC_JS(void, pageFrameDone, (double frameIndex), { await Module.marshook.frameDone(frameIndex); });
EM_JS(int, pageKeyWaiting, (), { return Module.marshook.keyWaiting() ? 1 : 0; });
// Seven 32-bit words: type, key, button, dx, dy, wheel, repeat (platform/input.h).
EM_JS(int, pageNextInput, (int32_t* words), { return Module.marshook.nextInput(words >> 2); });
EM_JS(void, pageConsole, (const char* text, int length), { Module.marshook.console(UTF8ToString(text, length)); });
// clang-format on

namespace marshook::platform {
namespace {

ssize_t writeToPage(void*, const char* text, size_t length) {
  pageConsole(text, static_cast<int>(length));
  return static_cast<ssize_t>(length);
}

}  // namespace

WebBackend::WebBackend() {
  cookie_io_functions_t io = {};
  io.write = writeToPage;
  console_ = fopencookie(nullptr, "w", io);
  // Unbuffered: each write is one message in the page's console, at once.
  if (console_ != nullptr) std::setvbuf(console_, nullptr, _IONBF, 0);
}

WebBackend::~WebBackend() {
  if (console_ != nullptr) std::fclose(console_);
}

bool WebBackend::setVideoMode(int mode) {
  if (mode == kMode13h) std::memset(frame_, 0, sizeof frame_);  // the switch clears the screen
  pageSetMode(mode);
  return true;
}

void WebBackend::present(const uint8_t* frame, const Dac& dac) {
  // The canvas wants red, green, blue, alpha in memory order; wasm is
  // little-endian, so that is red in the low byte of the word.
  const auto& dacColours = dac.colours();
  for (int c = 0; c < 256; ++c) {
    colours_[c] = uint32_t{widenComponent(dacColours[c][0])} | uint32_t{widenComponent(dacColours[c][1])} << 8 |
                  uint32_t{widenComponent(dacColours[c][2])} << 16 | 0xFF000000u;
  }
  if (overlay_ == nullptr) {
    for (int i = 0; i < kFrameBytes; ++i) pixels_[i] = colours_[frame[i]];
  } else {
    // Over the picture on the canvas only; frame memory stays the frame drawn.
    for (int i = 0; i < kFrameBytes; ++i) pixels_[i] = blendOverlay(colours_[frame[i]], overlay_[i]);
  }
  pageShowFrame(pixels_, frame, colours_);
  pageFrameDone(static_cast<double>(framesPresented_++));
}

bool WebBackend::keyWaiting() { return pageKeyWaiting() != 0; }

// The page's numbers for the event's fields are these.
static_assert(static_cast<int>(Key::Escape) == 14 && static_cast<int>(Key::End) == 21 && static_cast<int>(InputEvent::Type::Wheel) == 2 &&
              static_cast<int>(Button::Right) == 1);

bool WebBackend::nextInput(InputEvent& event) {
  int32_t words[7] = {};
  if (pageNextInput(words) == 0) return false;
  event.type = static_cast<InputEvent::Type>(words[0]);
  event.key = static_cast<Key>(words[1]);
  event.button = static_cast<Button>(words[2]);
  event.dx = words[3];
  event.dy = words[4];
  event.wheel = words[5];
  event.repeat = words[6] != 0;
  return true;
}

}  // namespace marshook::platform
