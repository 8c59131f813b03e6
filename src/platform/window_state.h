#pragma once

// What the window back end holds, shared by its files: window.cpp opens the
// window and draws into it, window_events.cpp reads its events and keys.

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <string>

#include "platform/frame.h"
#include "platform/sharp_scaler.h"
#include "platform/window.h"

namespace marshook::platform {

// Opens SDL's video with a driver that shows a picture; false after one
// line on stderr.
bool initVideo();

// How long the line naming F1 and a notice stay over the picture.
constexpr uint64_t kHintMillis = 6000;
constexpr uint64_t kNoticeMillis = 5000;

// Sets the window's icon: ours, packaged as the hicolor icons are.
void setWindowIcon(SDL_Window* window);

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
  double shownRate = 0;  // 0: none measured yet
  std::string caption = "marshook";
  char titleText[512] = "marshook";

  // The window's own layer over the picture (window_notices.cpp), and the
  // program's overlay under it, merged.
  KeySheet sheet;
  bool sheetShown = false;
  uint64_t hintUntil = 0;    // SDL ticks; 0: no hint
  uint64_t noticeUntil = 0;  // 0: no notice
  std::string notice;
  bool layerStale = true;
  bool layerShown = false;
  uint8_t layer[kFrameBytes] = {};
  uint8_t mergedOverlay[kFrameBytes] = {};
  std::deque<std::string> dropped;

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
  void updateTitle();
  // Window layer: expired parts taken away, redrawn when it changed; true
  // when it changed since the picture was composed.
  bool refreshLayer(uint64_t now);
  void drawLayer();
  const uint8_t* overlayMask();
  // The picture in `pixels`: the frame through its colours under the masks.
  void compose(const uint8_t* frame, const uint32_t* argb, bool allChanged);
  void recomposeShown();
  void toggleKeySheet();
  void countFrameRate();
  void toggleFullScreen();
  void waitForFrameTime();
  void showWithRenderer();
  void showOnSurface();
  bool prepareScaledTexture(int scaleX, int scaleY);
  bool createFrameTexture();
};

}  // namespace marshook::platform
