#pragma once

// What the window back end holds, shared by its files: window.cpp opens the
// window and draws into it, window_events.cpp reads its events and keys.

#include <SDL.h>

#include <cstdint>

#include "platform/frame.h"
#include "platform/sharp_scaler.h"
#include "platform/window.h"

namespace marshook::platform {

// Opens SDL's video with a driver that shows a picture; false after one
// line on stderr.
bool initVideo();

// Ctrl+C, caught so that the window closes as the close button closes it,
// with the status a shell gives a program ended by it.
void catchInterrupt();
bool interrupted();
constexpr int kInterruptedStatus = 130;

struct WindowBackend::State {
  uint8_t frame[kFrameBytes] = {};
  uint32_t pixels[kFrameBytes] = {};  // the last frame, converted
  // What the last frame was made of, so that only its changed rows are
  // converted and drawn again.
  uint8_t shownFrame[kFrameBytes] = {};
  uint32_t shownColours[256] = {};
  bool rowChanged[kScreenHeight] = {};
  bool shownValid = false;
  Dac shownDac;  // the colours of the frame on screen
  SDL_Window* window = nullptr;
  WindowOptions options;
  bool keystrokeWaiting = false;
  bool paused = false;
  bool redrawWanted = false;  // while paused: the window needs its picture again
  uint64_t nextFrame = 0;  // performance counter; 0 until the first frame
  ScreenshotHandler screenshot;
  // For the title of a run without a wait: frames since the rate was shown.
  uint64_t rateStart = 0;
  int64_t rateFrames = 0;
  char titleText[64] = "marshook";

  // The viewer's input, oldest first; a full queue drops the newest (the
  // demo never reads it). Pointer motion not yet worth a sixteenth of a
  // frame pixel waits in the rests.
  static constexpr int kInputQueueSize = 256;
  InputEvent input[kInputQueueSize];
  int inputFirst = 0, inputCount = 0;
  int64_t dragRestX = 0, dragRestY = 0;
  // The overlay drawn over the picture, and the one in `pixels` now.
  const uint8_t* overlay = nullptr;
  uint8_t shownOverlay[kFrameBytes] = {};
  bool overlayInPixels = false;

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
  void handleEvent(const SDL_Event& event);
  void queueInput(const InputEvent& event);
  void queueViewerKey(const SDL_Keysym& key, bool repeat);
  void queueDrag(const SDL_MouseMotionEvent& motion);
  void holdWhilePaused();
  void show();
  void setTitle(const char* text);
  void countFrameRate();
  void toggleFullScreen();
  void waitForFrameTime();
  void showWithRenderer();
  void showOnSurface();
  bool prepareScaledTexture(int scaleX, int scaleY);
  bool createFrameTexture();
};

}  // namespace marshook::platform
