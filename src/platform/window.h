#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/platform.h"
#include "platform/sharp_scaler.h"

namespace marshook::platform {

// How the window opens and paces the frames.
struct WindowOptions {
  int width = 960;  // the window's first size, before any resizing
  int height = 720;
  bool fullScreen = false;
  // Frames shown per second at most; 0: no wait between frames, as fast as
  // they are drawn, with the rate shown in the title.
  int framesPerSecond = 70;
};

// The SDL2 window back end; see window.cpp and window_events.cpp.
class WindowBackend final : public Backend {
 public:
  explicit WindowBackend(const WindowOptions& options = {});
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  bool setVideoMode(int mode) override;
  uint8_t* frameMemory() override;
  void present(const uint8_t* frame, const Dac& dac) override;
  bool keyWaiting() override;
  bool nextInput(InputEvent& event) override;
  void setOverlay(const uint8_t* mask) override;

  // Where a frame goes in a drawable of the given size (in pixels): scaled
  // by whole numbers per axis first, then stretched smoothly into the
  // largest 4:3 rectangle that fits, centred.
  using Layout = SharpLayout;
  static Layout layoutFor(int drawableWidth, int drawableHeight);

  // F12: called with the frame on screen and the colours it is shown in.
  using ScreenshotHandler = std::function<void(const uint8_t* frame, const Dac& dac)>;
  void onScreenshot(ScreenshotHandler handler);

  // Pause holds the picture, and the demo with it, until pressed again.
  bool isPaused() const;
  const char* title() const;

  // What the window shows of itself over the picture, never into frame
  // memory: the program's keys (F1, and H and ? where the program says so),
  // a line naming F1 for the first seconds, a notice such as F12's, and
  // Paused. No sheet set: no key sheet and no hint.
  struct KeySheet {
    std::vector<std::string> lines;
    bool lettersToo = false;  // H and ? show it as well (the viewer's)
  };
  void setKeySheet(KeySheet sheet);
  bool keySheetShown() const;
  // Shown over the picture for a few seconds; a long line is wrapped.
  void showNotice(const std::string& text);
  // What the title says the window shows ("marshook viewer — knot.obj");
  // Paused and the frame rate of --fps 0 are added to it.
  void setCaption(const std::string& caption);

  // A file dropped onto the window, oldest first.
  bool nextDroppedFile(std::string& path) override;

  // For tests: the last frame presented, as the 320 x 200 ARGB8888 pixels
  // handed to the texture.
  const uint32_t* lastPresentedPixels() const;
  bool isOpen() const;

 private:
  struct State;
  State* state_;
};

}  // namespace marshook::platform
