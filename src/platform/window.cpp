#include "platform/window.h"

#include <SDL.h>

#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "platform/frame.h"
#include "platform/window_state.h"

namespace marshook::platform {
namespace {

void reportNoWindow(const char* reason) {
  beginErrorLine();
  std::fprintf(stderr,
               "marshook: cannot open a window (%s); no display? "
               "marshook-record renders the demonstration without one\n",
               reason);
}

// A renderer that draws with the processor: the stretch through an
// intermediate texture then costs more than the whole frame of the demo, so
// such a window is drawn by SharpScaler into the window surface instead.
bool drawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  // The renderer's context is current right after its creation.
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned kGlRenderer = 0x1F01;
  const char* name = getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "GDI Generic"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

}  // namespace

// SDL's last resorts draw where nobody sees: an invisible off-screen window
// would play the demo with no key to end it. Unless the user names a driver
// through SDL's own setting, only drivers that show a picture are tried, and
// Wayland only where it could be reached at all (its library would add a
// line of its own about the same missing display).
bool initVideo() {
  // SDL hands the title to X through the C library's character set: the
  // user's own, not the "C" locale's plain ASCII, so that a title beyond
  // ASCII reaches the window manager (_NET_WM_NAME). Only the character
  // type is taken; numbers are still read and written as in "C".
  std::setlocale(LC_CTYPE, "");
  // SDL would turn Ctrl+C into the close button's event; it ends the run
  // with a status of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  catchInterrupt();
  const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (chosen != nullptr && *chosen != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    reportNoWindow(SDL_GetError());
    return false;
  }
  char firstError[256] = "no display found";
  bool failed = false;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "evdev") == 0) {
      continue;
    }
    if (std::strcmp(name, "wayland") == 0 && std::getenv("XDG_RUNTIME_DIR") == nullptr) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
    const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (opened) return true;
    if (!failed) std::snprintf(firstError, sizeof firstError, "%s", SDL_GetError());
    failed = true;
  }
  reportNoWindow(firstError);
  return false;
}

bool WindowBackend::State::open() {
  if (!initVideo()) return false;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow("marshook", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                            options.height, flags);
  if (window == nullptr) {
    reportNoWindow(SDL_GetError());
    close();
    return false;
  }
  setWindowIcon(window);
  updateTitle();
  if (!sheet.lines.empty()) hintUntil = SDL_GetTicks64() + kHintMillis;
  layerStale = true;
  if (openRenderer(false)) return true;
  // The window surface of the video driver itself, not one more renderer
  // emulating it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window) != nullptr) return true;
  // A driver with no surface of its own (Wayland): a renderer after all,
  // however it draws.
  if (openRenderer(true)) return true;
  reportNoWindow(SDL_GetError());
  close();
  return false;
}

// Keeps a renderer only when a graphics card draws for it, when the user
// chose one by name through SDL's own setting, or when told to.
bool WindowBackend::State::openRenderer(bool evenInSoftware) {
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return false;
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (!evenInSoftware && (chosen == nullptr || *chosen == '\0') && drawsInSoftware(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    return false;
  }
  if (!createFrameTexture()) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    return false;
  }
  return true;
}

bool WindowBackend::State::createFrameTexture() {
  frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                   kScreenHeight);
  if (frameTexture == nullptr) return false;
  SDL_SetTextureScaleMode(frameTexture, SDL_ScaleModeNearest);
  return true;
}

void WindowBackend::State::close() {
  if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
  if (frameTexture != nullptr) SDL_DestroyTexture(frameTexture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (staging != nullptr) SDL_FreeSurface(staging);
  if (window != nullptr) SDL_DestroyWindow(window);
  scaledTexture = frameTexture = nullptr;
  renderer = nullptr;
  staging = surface = nullptr;
  surfaceStale = true;
  window = nullptr;
  scaledX = scaledY = 0;
  nextFrame = 0;
  paused = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last user of SDL lets go of all of it.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void WindowBackend::State::waitForFrameTime() {
  if (options.framesPerSecond <= 0) {
    countFrameRate();
    return;
  }
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t period = frequency / static_cast<uint64_t>(options.framesPerSecond);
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
    const auto micros = static_cast<int64_t>((nextFrame - now) * 1000000 / frequency);
    if (micros <= 0) break;
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    now = SDL_GetPerformanceCounter();
  }
  nextFrame += period;
}

// With no wait, the title says how fast the frames come, once a second.
void WindowBackend::State::countFrameRate() {
  const uint64_t now = SDL_GetPerformanceCounter();
  if (rateStart == 0) rateStart = now;
  ++rateFrames;
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  if (now - rateStart < frequency) return;
  shownRate = static_cast<double>(rateFrames) * static_cast<double>(frequency) / static_cast<double>(now - rateStart);
  updateTitle();
  rateStart = now;
  rateFrames = 0;
}

// What it shows, then whether it is held, then how fast it goes.
void WindowBackend::State::updateTitle() {
  if (paused) {
    std::snprintf(titleText, sizeof titleText, "%s \u2014 paused", caption.c_str());
  } else if (shownRate > 0) {
    std::snprintf(titleText, sizeof titleText, "%s (%.0f frames a second)", caption.c_str(), shownRate);
  } else {
    std::snprintf(titleText, sizeof titleText, "%s", caption.c_str());
  }
  if (window == nullptr) return;
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    SDL_SetWindowTitle(window, titleText);
    return;
  }
  // A locale without UTF-8 could not carry the dash.
  std::string plain = titleText;
  for (size_t at; (at = plain.find("\u2014")) != std::string::npos;) plain.replace(at, 3, "-");
  SDL_SetWindowTitle(window, plain.c_str());
}

void WindowBackend::State::show() {
  if (renderer != nullptr) {
    showWithRenderer();
  } else {
    showOnSurface();
  }
}

bool WindowBackend::State::prepareScaledTexture(int scaleX, int scaleY) {
  // Asked once per size: a texture the renderer refused is not asked for
  // again every frame.
  if (scaleX == scaledX && scaleY == scaledY) return scaledTexture != nullptr;
  if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
  scaledTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    kScreenWidth * scaleX, kScreenHeight * scaleY);
  scaledX = scaleX;
  scaledY = scaleY;
  if (scaledTexture == nullptr) return false;
  SDL_SetTextureScaleMode(scaledTexture, SDL_ScaleModeLinear);
  return true;
}

void WindowBackend::State::showWithRenderer() {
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

void WindowBackend::State::showOnSurface() {
  // A new size gives a new surface; its bars are painted once, the picture
  // every frame.
  SDL_Surface* current = SDL_GetWindowSurface(window);
  if (current == nullptr) return;
  const Layout layout = layoutFor(current->w, current->h);
  if (surfaceStale || current != surface || std::memcmp(&layout, &surfaceLayout, sizeof layout) != 0) {
    surfaceStale = false;
    surface = current;
    surfaceLayout = layout;
    scaler.setLayout(layout);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (staging != nullptr) SDL_FreeSurface(staging);
    staging = nullptr;
    const SDL_PixelFormat& format = *surface->format;
    const bool ours = format.BytesPerPixel == 4 && format.Rmask == 0xFF0000u && format.Gmask == 0x00FF00u &&
                      format.Bmask == 0x0000FFu;
    if (!ours && layout.width > 0 && layout.height > 0) {
      staging = SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, 32, SDL_PIXELFORMAT_ARGB8888);
    }
  }
  if (layout.width > 0 && layout.height > 0) {
    SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    if (staging != nullptr) {
      scaler.scale(pixels, rowChanged, static_cast<uint8_t*>(staging->pixels), staging->pitch);
      SDL_BlitSurface(staging, nullptr, surface, &target);
    } else if (SDL_LockSurface(surface) == 0) {
      auto* origin = static_cast<uint8_t*>(surface->pixels) + layout.y * surface->pitch + layout.x * 4;
      scaler.scale(pixels, rowChanged, origin, surface->pitch);
      SDL_UnlockSurface(surface);
    }
  }
  SDL_UpdateWindowSurface(window);
}

WindowBackend::WindowBackend(const WindowOptions& options) : state_(new State) { state_->options = options; }

WindowBackend::~WindowBackend() {
  if (state_->window != nullptr) state_->close();
  delete state_;
}

bool WindowBackend::setVideoMode(int mode) {
  if (mode == kMode13h) {
    std::memset(state_->frame, 0, sizeof state_->frame);  // the switch clears the screen
    std::memset(state_->pixels, 0, sizeof state_->pixels);
    state_->shownValid = false;
    return state_->window != nullptr || state_->open();
  }
  if (state_->window != nullptr) state_->close();
  return true;
}

uint8_t* WindowBackend::frameMemory() { return state_->frame; }

void WindowBackend::present(const uint8_t* frame, const Dac& dac) {
  State& s = *state_;
  if (s.window != nullptr) {
    s.waitForFrameTime();
    // Before the new frame replaces it: F12 saves, and Pause holds, the
    // picture that is on the screen.
    s.pumpEvents();
    s.refreshLayer(SDL_GetTicks64());
  }
  uint32_t argb[256];
  const auto& colours = dac.colours();
  for (int c = 0; c < 256; ++c) {
    argb[c] = 0xFF000000u | uint32_t{widenComponent(colours[c][0])} << 16 |
              uint32_t{widenComponent(colours[c][1])} << 8 | widenComponent(colours[c][2]);
  }
  // Much of a frame of the demo is the black of the frame before.
  const bool allChanged = !s.shownValid || std::memcmp(argb, s.shownColours, sizeof argb) != 0;
  std::memcpy(s.shownColours, argb, sizeof argb);
  s.shownDac = dac;
  s.shownValid = true;
  s.compose(frame, argb, allChanged);
  if (s.window != nullptr) s.show();
}

void WindowBackend::State::compose(const uint8_t* source, const uint32_t* argb, bool allChanged) {
  // The overlays go over the picture in `pixels` only: frame memory, and
  // with it F12's picture, stays the frame drawn.
  const uint8_t* mask = overlayMask();
  const bool overlaid = mask != nullptr || overlayInPixels;
  for (int row = 0; row < kScreenHeight; ++row) {
    const int start = row * kScreenWidth;
    rowChanged[row] = allChanged || std::memcmp(source + start, shownFrame + start, kScreenWidth) != 0;
    if (overlaid && !rowChanged[row]) {
      rowChanged[row] = mask == nullptr || std::memcmp(mask + start, shownOverlay + start, kScreenWidth) != 0;
    }
    if (!rowChanged[row]) continue;
    if (source != shownFrame) std::memcpy(shownFrame + start, source + start, kScreenWidth);
    if (!overlaid) {
      for (int i = start; i < start + kScreenWidth; ++i) pixels[i] = argb[source[i]];
      continue;
    }
    if (mask != nullptr) {
      std::memcpy(shownOverlay + start, mask + start, kScreenWidth);
    } else {
      std::memset(shownOverlay + start, kOverlayNone, kScreenWidth);
    }
    for (int i = start; i < start + kScreenWidth; ++i) pixels[i] = blendOverlay(argb[source[i]], shownOverlay[i]);
  }
  overlayInPixels = mask != nullptr;
}

// The picture on screen again, under the masks as they are now (while held).
void WindowBackend::State::recomposeShown() {
  if (!shownValid) return;
  compose(shownFrame, shownColours, true);
  show();
}

WindowBackend::Layout WindowBackend::layoutFor(int drawableWidth, int drawableHeight) {
  return sharpLayoutFor(drawableWidth, drawableHeight);
}

const uint32_t* WindowBackend::lastPresentedPixels() const { return state_->pixels; }

void WindowBackend::onScreenshot(ScreenshotHandler handler) { state_->screenshot = std::move(handler); }

void WindowBackend::setKeySheet(KeySheet sheet) {
  state_->sheet = std::move(sheet);
  state_->layerStale = true;
}

bool WindowBackend::keySheetShown() const { return state_->sheetShown; }

void WindowBackend::showNotice(const std::string& text) {
  state_->notice = text;
  state_->noticeUntil = SDL_GetTicks64() + kNoticeMillis;
  state_->layerStale = true;
}

void WindowBackend::setCaption(const std::string& caption) {
  state_->caption = caption;
  state_->updateTitle();
}

bool WindowBackend::nextDroppedFile(std::string& path) {
  State& s = *state_;
  if (s.window != nullptr) s.pumpEvents();
  if (s.dropped.empty()) return false;
  path = std::move(s.dropped.front());
  s.dropped.pop_front();
  return true;
}

void WindowBackend::setOverlay(const uint8_t* mask) { state_->overlay = mask; }

bool WindowBackend::isPaused() const { return state_->paused; }

const char* WindowBackend::title() const { return state_->titleText; }

bool WindowBackend::isOpen() const { return state_->window != nullptr; }

}  // namespace marshook::platform
