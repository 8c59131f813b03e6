#pragma once

// What the window back end holds, shared by its files: window.cpp opens the
// window and draws into it, window_events.cpp reads its events and keys.

#include <SDL.h>

#include <cstdint>

#include "display/surface.h"
#include "platform/sharp_scaler.h"
#include "platform/window.h"

namespace marshook::platform {

// Opens SDL's video with a driver that shows a picture; false after one
// line on stderr.
bool initVideo();

struct WindowBackend::State {
  uint8_t frame[kFrameBytes] = {};
  uint32_t pixels[kFrameBytes] = {};  // the last frame, converted
  // What the last frame was made of, so that only its changed rows are
  // converted and drawn again.
  uint8_t shownFrame[kFrameBytes] = {};
  uint32_t shownColours[256] = {};
  bool rowChanged[kScreenHeight] = {};
  bool shownValid = false;
  SDL_Window* window = nullptr;
  bool keystrokeWaiting = false;
  uint64_t nextFrame = 0;  // performance counter; 0 until the first frame

  // Drawn by a graphics card: the frame as a streamed texture, enlarged
  // sharply into a target texture, stretched smoothly onto the window.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frameTexture = nullptr;   // 320 x 200
  SDL_Texture* scaledTexture = nullptr;  // the whole-number enlargement
  int scaledX = 0, scaledY = 0;

  // Drawn by the processor, straight into the window surface.
  SDL_Surface* surface = nullptr;  // the window's; null until first drawn on
  SDL_Surface* staging = nullptr;  // when the window's pixel format is not ours
  Layout surfaceLayout{};
  bool surfaceStale = true;
  SharpScaler scaler;

  bool open();
  bool openRenderer(bool evenInSoftware);
  void close();
  void pumpEvents();
  void toggleFullScreen();
  void waitForFrameTime();
  void showWithRenderer();
  void showOnSurface();
  bool prepareScaledTexture(int scaleX, int scaleY);
  bool createFrameTexture();
};

}  // namespace marshook::platform
