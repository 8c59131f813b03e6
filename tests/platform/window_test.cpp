// The window back end on SDL's dummy video driver: no display needed.

#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/surface.h"

namespace marshook::platform {
namespace {

uint32_t expectedArgb(int r, int g, int b) {
  auto widen = [](int v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
  return 0xFF000000u | widen(r) << 16 | widen(g) << 8 | widen(b);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window.setVideoMode(kMode13h)) << SDL_GetError(); }
  void TearDown() override { window.setVideoMode(kModeText); }

  void pushKey(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  WindowBackend window;
};

TEST_F(WindowTest, PresentsTheFrameThroughTheDacColoursWidenedOnce) {
  // Colours 0..63 cover every 6-bit level in each component, in three
  // different orders, so a swapped channel or a second widening shows.
  Dac dac;
  dac.writeIndex(0);
  for (int v = 0; v < 64; ++v) {
    dac.writeData(static_cast<uint8_t>(v));
    dac.writeData(static_cast<uint8_t>(63 - v));
    dac.writeData(static_cast<uint8_t>((v * 5) % 64));
  }
  uint8_t* frame = window.frameMemory();
  for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i % 64);
  frame[kFrameBytes - 1] = 200;  // untouched by the writes: a start-up colour
  window.present(frame, dac);

  const uint32_t* shown = window.lastPresentedPixels();
  for (int i = 0; i < kFrameBytes - 1; ++i) {
    const int v = i % 64;
    ASSERT_EQ(shown[i], expectedArgb(v, 63 - v, (v * 5) % 64)) << "pixel " << i;
  }
  const Dac startUp;
  const auto& start = startUp.colours()[200];
  EXPECT_EQ(shown[kFrameBytes - 1], expectedArgb(start[0], start[1], start[2]));
  EXPECT_EQ(shown[1], 0xFF04FB14u);  // colour 1 is (1, 62, 5): alpha, red, green, blue
}

TEST_F(WindowTest, SettingTheModeClearsTheFrame) {
  window.frameMemory()[123] = 7;
  ASSERT_TRUE(window.setVideoMode(kMode13h));
  EXPECT_EQ(window.frameMemory()[123], 0);
  EXPECT_TRUE(window.isOpen());
}

TEST_F(WindowTest, OnlyKeysThatReachTheKeyboardBufferAreKeystrokes) {
  struct Key {
    SDL_Scancode code;
    SDL_Keycode sym;
    Uint16 mod;
  };
  const Key notKeystrokes[] = {
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT}, {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL},    {SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT},
      {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT},       {SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI},
      {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0},       {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0},
      {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0},   {SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, 0},
      {SDL_SCANCODE_F11, SDLK_F11, 0},                 {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT},
  };
  for (const Key& key : notKeystrokes) {
    pushKey(key.code, key.sym, key.mod);
    EXPECT_FALSE(window.keyWaiting()) << SDL_GetScancodeName(key.code);
  }

  pushKey(SDL_SCANCODE_A, SDLK_a);
  EXPECT_TRUE(window.keyWaiting());
  // Reading the status leaves the key in the buffer, frame after frame.
  window.present(window.frameMemory(), Dac());
  EXPECT_TRUE(window.keyWaiting());
  EXPECT_TRUE(window.keyWaiting());
}

TEST_F(WindowTest, KeysWithACodeButNoCharacterAreKeystrokes) {
  const SDL_Scancode codes[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_F1,
                                SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_5};
  for (SDL_Scancode code : codes) {
    WindowBackend fresh;
    ASSERT_TRUE(fresh.setVideoMode(kMode13h));
    pushKey(code, SDL_GetKeyFromScancode(code));
    EXPECT_TRUE(fresh.keyWaiting()) << SDL_GetScancodeName(code);
    fresh.setVideoMode(kModeText);
  }
}

TEST_F(WindowTest, TextModeClosesTheWindow) {
  ASSERT_TRUE(window.setVideoMode(kModeText));
  EXPECT_FALSE(window.isOpen());
  EXPECT_FALSE(window.keyWaiting());
  ASSERT_TRUE(window.setVideoMode(kMode13h));  // and it opens again
  EXPECT_TRUE(window.isOpen());
}

void closeHook() { std::fputs("display closed\n", stderr); }

TEST_F(WindowTest, TheCloseButtonEndsTheProgramThroughTheQuitHook) {
  EXPECT_EXIT(
      {
        setQuitHook(closeHook);
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
        window.keyWaiting();
        std::fputs("not ended\n", stderr);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "display closed");
}

TEST(WindowOpenTest, NoDisplayGivesOneLineAndFalse) {
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  WindowBackend window;
  ::testing::internal::CaptureStderr();
  const bool opened = window.setVideoMode(kMode13h);
  const std::string said = ::testing::internal::GetCapturedStderr();
  if (previous != nullptr) setenv("SDL_VIDEODRIVER", saved.c_str(), 1); else unsetenv("SDL_VIDEODRIVER");

  EXPECT_FALSE(opened);
  EXPECT_FALSE(window.isOpen());
  EXPECT_EQ(said.rfind("marshook: cannot open a window (", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  window.present(window.frameMemory(), Dac());  // nothing to show, and no crash
  EXPECT_FALSE(window.keyWaiting());
}

TEST(WindowLayoutTest, LargestCentredFourThreeRectAndWholeNumberSteps) {
  struct Case {
    int width, height;
    WindowBackend::Layout expected;
  };
  const Case cases[] = {
      {960, 720, {3, 3, 0, 0, 960, 720}},       // the default window: exact fit
      {1920, 1080, {4, 5, 240, 0, 1440, 1080}}, // wide: bars left and right
      {800, 1000, {2, 3, 0, 200, 800, 600}},    // tall: bars above and below
      {1366, 768, {3, 3, 171, 0, 1024, 768}},
      {100, 100, {1, 1, 0, 12, 100, 75}},       // smaller than the frame
      {0, 0, {1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto got = WindowBackend::layoutFor(c.width, c.height);
    const auto& e = c.expected;
    EXPECT_EQ(std::vector<int>({got.scaleX, got.scaleY, got.x, got.y, got.width, got.height}),
              std::vector<int>({e.scaleX, e.scaleY, e.x, e.y, e.width, e.height}))
        << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace marshook::platform
