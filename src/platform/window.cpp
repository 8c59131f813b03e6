#include "platform/window.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "display/surface.h"

namespace marshook::platform {
namespace {

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;
// Mode 13h refreshes 70 times a second; the demo never ran faster than that.
constexpr uint64_t kFramesPerSecond = 70;

void reportNoWindow(const char* reason) {
  // The mode message before us has no line end; on a shared terminal start
  // our line on its own.
  if (isatty(STDOUT_FILENO) && isatty(STDERR_FILENO)) std::fputc('\n', stderr);
  std::fprintf(stderr,
               "marshook: cannot open a window (%s); no display? "
               "marshook-record renders the demonstration without one\n",
               reason);
}

// What a DOS program would find in its keyboard buffer: every key of a PC
// keyboard that yields a character or a key code. Modifiers and lock keys
// alone yield nothing, and neither do Print Screen, Pause and the system
// keys, which the BIOS handles itself or which a PC keyboard of the time
// did not have (the media and application keys among them).
bool isKeystroke(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return false;
    default:
      break;
  }
  // Letters, digits, punctuation, Enter, Escape, Backspace, Tab, Space, the
  // function keys, the editing and arrow keys and the keypad.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_KP_PERIOD) return true;
  // The extra key of 102-key keyboards and the character keys of Japanese,
  // Brazilian and Korean ones.
  return code == SDL_SCANCODE_NONUSBACKSLASH ||
         (code >= SDL_SCANCODE_INTERNATIONAL1 && code <= SDL_SCANCODE_INTERNATIONAL5) ||
         code == SDL_SCANCODE_LANG1 || code == SDL_SCANCODE_LANG2;
}

bool isFullScreenToggle(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_F11) return true;
  return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
         (key.mod & KMOD_ALT) != 0;
}

}  // namespace

struct WindowBackend::State {
  uint8_t frame[kFrameBytes] = {};
  uint32_t pixels[kFrameBytes] = {};  // the last frame, converted
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frameTexture = nullptr;   // 320 x 200, streamed every frame
  SDL_Texture* scaledTexture = nullptr;  // the whole-number enlargement
  int scaledX = 0, scaledY = 0;
  bool keystrokeWaiting = false;
  uint64_t nextFrame = 0;  // performance counter; 0 until the first frame

  bool open();
  void close();
  void pumpEvents();
  void toggleFullScreen();
  void waitForFrameTime();
  void show();
  bool prepareScaledTexture(int scaleX, int scaleY);
};

bool WindowBackend::State::open() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reportNoWindow(SDL_GetError());
    return false;
  }
  window = SDL_CreateWindow("marshook", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWidth,
                            kDefaultHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer != nullptr) {
    frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     kScreenWidth, kScreenHeight);
  }
  if (frameTexture == nullptr) {
    reportNoWindow(SDL_GetError());
    close();
    return false;
  }
  SDL_SetTextureScaleMode(frameTexture, SDL_ScaleModeNearest);
  return true;
}

void WindowBackend::State::close() {
  if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
  if (frameTexture != nullptr) SDL_DestroyTexture(frameTexture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  scaledTexture = frameTexture = nullptr;
  renderer = nullptr;
  window = nullptr;
  scaledX = scaledY = 0;
  nextFrame = 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowBackend::State::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        quit(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit(0);
        break;
      case SDL_KEYDOWN:
        if (isFullScreenToggle(event.key.keysym)) {
          if (event.key.repeat == 0) toggleFullScreen();
        } else if (isKeystroke(event.key.keysym.scancode)) {
          keystrokeWaiting = true;
        }
        break;
      case SDL_TEXTINPUT:
        // A character from a key the table above does not know (another
        // layout, an input method) is a keystroke all the same.
        keystrokeWaiting = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The textures are gone with the device; the next frame rebuilds them.
        if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
        scaledTexture = nullptr;
        scaledX = scaledY = 0;
        SDL_DestroyTexture(frameTexture);
        frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         kScreenWidth, kScreenHeight);
        if (frameTexture != nullptr) SDL_SetTextureScaleMode(frameTexture, SDL_ScaleModeNearest);
        break;
      default:
        break;
    }
  }
}

void WindowBackend::State::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WindowBackend::State::waitForFrameTime() {
  const uint64_t period = SDL_GetPerformanceFrequency() / kFramesPerSecond;
  uint64_t now = SDL_GetPerformanceCounter();
  if (nextFrame == 0 || now > nextFrame + period) {
    // First frame, or drawing fell more than a frame behind: start the
    // clock afresh rather than rush to catch up.
    nextFrame = now;
  }
  // Sleep the whole wait: the thread sleep is precise to well under a
  // millisecond here, and the deadline is absolute, so an oversleep is taken
  // back from the next frame's wait instead of adding up.
  while (now < nextFrame) {
    const uint64_t ticks = nextFrame - now;
    const auto micros = static_cast<int64_t>(ticks * 1000000 / SDL_GetPerformanceFrequency());
    if (micros <= 0) break;
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    now = SDL_GetPerformanceCounter();
  }
  nextFrame += period;
}

bool WindowBackend::State::prepareScaledTexture(int scaleX, int scaleY) {
  if (scaledTexture != nullptr && scaleX == scaledX && scaleY == scaledY) return true;
  if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
  scaledTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    kScreenWidth * scaleX, kScreenHeight * scaleY);
  scaledX = scaleX;
  scaledY = scaleY;
  if (scaledTexture == nullptr) return false;
  SDL_SetTextureScaleMode(scaledTexture, SDL_ScaleModeLinear);
  return true;
}

void WindowBackend::State::show() {
  if (frameTexture == nullptr) return;
  SDL_UpdateTexture(frameTexture, nullptr, pixels, kScreenWidth * sizeof pixels[0]);

  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  const Layout layout = layoutFor(width, height);
  const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};

  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (SDL_RenderTargetSupported(renderer) && prepareScaledTexture(layout.scaleX, layout.scaleY) &&
      SDL_SetRenderTarget(renderer, scaledTexture) == 0) {
    // Sharp steps first, so that the smooth stretch after it only softens
    // the seams between pixels and every pixel keeps one size.
    SDL_RenderCopy(renderer, frameTexture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderCopy(renderer, scaledTexture, nullptr, &target);
  } else {
    // No render targets: straight to the window, still sharp.
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderCopy(renderer, frameTexture, nullptr, &target);
  }
  SDL_RenderPresent(renderer);
}

WindowBackend::WindowBackend() : state_(new State) {}

WindowBackend::~WindowBackend() {
  if (state_->window != nullptr) state_->close();
  delete state_;
}

bool WindowBackend::setVideoMode(int mode) {
  if (mode == kMode13h) {
    std::memset(state_->frame, 0, sizeof state_->frame);  // the switch clears the screen
    std::memset(state_->pixels, 0, sizeof state_->pixels);
    return state_->window != nullptr || state_->open();
  }
  if (state_->window != nullptr) state_->close();
  return true;
}

uint8_t* WindowBackend::frameMemory() { return state_->frame; }

void WindowBackend::present(const uint8_t* frame, const Dac& dac) {
  uint32_t argb[256];
  const auto& colours = dac.colours();
  for (int c = 0; c < 256; ++c) {
    argb[c] = 0xFF000000u | uint32_t{widenComponent(colours[c][0])} << 16 |
              uint32_t{widenComponent(colours[c][1])} << 8 | widenComponent(colours[c][2]);
  }
  for (int i = 0; i < kFrameBytes; ++i) state_->pixels[i] = argb[frame[i]];

  if (state_->window == nullptr) return;
  state_->waitForFrameTime();
  state_->pumpEvents();
  state_->show();
}

bool WindowBackend::keyWaiting() {
  if (state_->window != nullptr) state_->pumpEvents();
  return state_->keystrokeWaiting;
}

WindowBackend::Layout WindowBackend::layoutFor(int drawableWidth, int drawableHeight) {
  Layout layout{};
  // The largest 4:3 rectangle inside the drawable: a VGA monitor showed the
  // 320 x 200 mode on a 4:3 tube, each pixel 1.2 times as tall as wide.
  if (int64_t{drawableWidth} * 3 >= int64_t{drawableHeight} * 4) {
    layout.height = drawableHeight;
    layout.width = static_cast<int>(int64_t{drawableHeight} * 4 / 3);
  } else {
    layout.width = drawableWidth;
    layout.height = static_cast<int>(int64_t{drawableWidth} * 3 / 4);
  }
  layout.x = (drawableWidth - layout.width) / 2;
  layout.y = (drawableHeight - layout.height) / 2;
  layout.scaleX = layout.width / kScreenWidth > 1 ? layout.width / kScreenWidth : 1;
  layout.scaleY = layout.height / kScreenHeight > 1 ? layout.height / kScreenHeight : 1;
  return layout;
}

const uint32_t* WindowBackend::lastPresentedPixels() const { return state_->pixels; }

bool WindowBackend::isOpen() const { return state_->window != nullptr; }

}  // namespace marshook::platform
