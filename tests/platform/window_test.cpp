// The window back end on SDL's dummy video driver: no display needed.

#include "platform/window.h"
#include "platform/sharp_scaler.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "cli/exit_status.h"
#include "display/surface.h"
#include "media/screenshot.h"
#include "platform/headless.h"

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

  void pushKey(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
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

TEST_F(WindowTest, ANewPaletteRecoloursRowsThatDidNotChange) {
  uint8_t* frame = window.frameMemory();
  for (int i = 0; i < kFrameBytes; ++i) frame[i] = 9;
  Dac dac;
  window.present(frame, dac);
  frame[0] = 10;  // one row changes, and colour 9 with it everywhere
  dac.writeIndex(9);
  for (uint8_t v : {63, 0, 0}) dac.writeData(v);
  window.present(frame, dac);
  EXPECT_EQ(window.lastPresentedPixels()[kFrameBytes - 1], 0xFFFF0000u);
  const auto& ten = dac.colours()[10];
  EXPECT_EQ(window.lastPresentedPixels()[0], expectedArgb(ten[0], ten[1], ten[2]));

  frame[kFrameBytes - 1] = 10;  // same colours: just that row
  window.present(frame, dac);
  EXPECT_EQ(window.lastPresentedPixels()[kFrameBytes - 1], expectedArgb(ten[0], ten[1], ten[2]));
  EXPECT_EQ(window.lastPresentedPixels()[kFrameBytes - 2], 0xFFFF0000u);
}

TEST_F(WindowTest, TheOverlayGoesOverThePictureNeverIntoTheFrame) {
  uint8_t* frame = window.frameMemory();
  for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i % 64);
  Dac dac;
  window.present(frame, dac);
  const std::vector<uint32_t> plain(window.lastPresentedPixels(), window.lastPresentedPixels() + kFrameBytes);

  // Ink on row 3, shade on row 150, the edge colours on rows 80 and 81,
  // nothing elsewhere: only those rows change.
  std::vector<uint8_t> mask(kFrameBytes, kOverlayNone);
  for (int x = 0; x < 40; ++x) {
    mask[3 * kScreenWidth + x] = kOverlayInk;
    mask[150 * kScreenWidth + x] = kOverlayShade;
    mask[80 * kScreenWidth + x] = kOverlayEdge;
    mask[81 * kScreenWidth + x] = kOverlayBack;
  }
  window.setOverlay(mask.data());
  std::vector<uint8_t> saved;
  window.onScreenshot([&](const uint8_t* shot, const Dac&) { saved.assign(shot, shot + kFrameBytes); });
  window.present(frame, dac);
  const uint32_t* shown = window.lastPresentedPixels();
  for (int i = 0; i < kFrameBytes; ++i) {
    const uint32_t expected = mask[i] == kOverlayInk     ? 0xFFFFFFFFu
                              : mask[i] == kOverlayShade ? (0xFF000000u | ((plain[i] >> 1) & 0x7F7F7Fu))
                              : mask[i] == kOverlayEdge  ? 0xFF00FF00u  // green
                              : mask[i] == kOverlayBack  ? 0xFFFF00FFu  // magenta
                                                         : plain[i];
    ASSERT_EQ(shown[i], expected) << "pixel " << i;
  }
  for (int i = 0; i < kFrameBytes; ++i) ASSERT_EQ(frame[i], i % 64) << "frame memory stays the frame drawn";

  // F12 saves the frame without the overlay.
  pushKey(SDL_SCANCODE_F12, SDLK_F12);
  window.keyWaiting();
  ASSERT_EQ(saved.size(), static_cast<size_t>(kFrameBytes));
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), frame));

  // Taken away, the picture is the frame's again, the same frame unchanged.
  window.setOverlay(nullptr);
  window.present(frame, dac);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), window.lastPresentedPixels()));
}

TEST_F(WindowTest, TheViewersKeysDragsAndWheelComeOutInOrder) {
  InputEvent event;
  EXPECT_FALSE(window.nextInput(event));
  pushKey(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, true);  // held down: a repeat, and it says so
  pushKey(SDL_SCANCODE_W, SDLK_z);  // Z by its label, wherever the layout has it
  pushKey(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS);
  pushKey(SDL_SCANCODE_EQUALS, SDLK_EQUALS);  // + shares the key
  pushKey(SDL_SCANCODE_2, SDLK_2);
  pushKey(SDL_SCANCODE_1, SDLK_1, KMOD_LALT);  // with Alt or Ctrl no key of the viewer
  pushKey(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL);
  pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 3;  // at 960 x 720: one frame pixel, 16 sixteenths
  motion.motion.yrel = -9;  // 2.5 frame pixels up
  motion.motion.state = 0;  // no button: no drag
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  motion.motion.state = SDL_BUTTON_LMASK;
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  motion.motion.state = SDL_BUTTON_RMASK;
  motion.motion.xrel = 1;  // the left drag's rest goes with the motion
  motion.motion.yrel = 0;
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  ASSERT_EQ(SDL_PushEvent(&wheel), 1);

  // The open window is the one with the highest number.
  SDL_Window* open = nullptr;
  for (Uint32 id = 1; id < 1000; ++id) open = SDL_GetWindowFromID(id) != nullptr ? SDL_GetWindowFromID(id) : open;
  ASSERT_NE(open, nullptr);
  int width = 0, height = 0;
  SDL_GetWindowSize(open, &width, &height);
  const WindowBackend::Layout layout = WindowBackend::layoutFor(width, height);
  std::vector<InputEvent> got;
  while (window.nextInput(event)) got.push_back(event);
  ASSERT_EQ(got.size(), 9u);
  const Key keys[] = {Key::Left, Key::Z, Key::Plus, Key::Plus, Key::Digit2, Key::Escape};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(got[i].type, InputEvent::Type::Key) << i;
    EXPECT_EQ(got[i].key, keys[i]) << i;
    EXPECT_EQ(got[i].repeat, i == 0) << i;
  }
  EXPECT_EQ(got[6].type, InputEvent::Type::Drag);
  EXPECT_EQ(got[6].button, Button::Left);
  // Sixteenths of a frame pixel of the picture as laid out, truncated, the
  // rest carried into the next motion.
  EXPECT_EQ(got[6].dx, 3 * 16 * kScreenWidth / layout.width);
  EXPECT_EQ(got[6].dy, -9 * 16 * kScreenHeight / layout.height);
  EXPECT_EQ(got[7].dx, 4 * 16 * kScreenWidth / layout.width - got[6].dx);
  EXPECT_EQ(got[7].button, Button::Right);
  EXPECT_EQ(got[8].type, InputEvent::Type::Wheel);
  EXPECT_EQ(got[8].wheel, -2);
}

TEST_F(WindowTest, TheViewsKeysByLabelAndTheStepKeysByTheCharacterTyped) {
  pushKey(SDL_SCANCODE_E, SDLK_e);
  pushKey(SDL_SCANCODE_B, SDLK_b);
  pushKey(SDL_SCANCODE_O, SDLK_o);
  pushKey(SDL_SCANCODE_SEMICOLON, SDLK_p);  // P by its label
  pushKey(SDL_SCANCODE_END, SDLK_END);
  // [ and ] come as the characters a layout types, with AltGr or without;
  // the key that types them is none of the viewer's.
  pushKey(SDL_SCANCODE_8, SDLK_8, KMOD_RALT);
  const auto pushText = [](const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  pushText("[");
  pushText("]");
  pushText("[]");  // an input method's string: no step
  InputEvent event;
  std::vector<Key> got;
  while (window.nextInput(event)) got.push_back(event.key);
  const std::vector<Key> expected = {Key::E, Key::B, Key::O, Key::P, Key::End, Key::BracketLeft, Key::BracketRight};
  EXPECT_EQ(got, expected);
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
      {SDL_SCANCODE_F12, SDLK_F12, 0},  // the screenshot; Pause has a test of its own
      {SDL_SCANCODE_F1, SDLK_F1, 0},    // the key sheet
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
  const SDL_Scancode codes[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_F2,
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

std::filesystem::path freshFolder(const std::string& name) {
  // Of this process alone: other test runs may share the temporary folder.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("marshook_window_tests." + std::to_string(getpid())) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frame `wanted` of the demo and the colours it was shown in, as the
// recorder sees it: the program on the headless back end.
void demoFrame(int64_t wanted, std::vector<uint8_t>& frame, Dac& dac) {
  const auto start = std::filesystem::current_path();
  std::filesystem::current_path(MARSHOOK_DATA_DIR);
  std::FILE* console = std::tmpfile();
  setConsole(console);
  HeadlessBackend headless;
  headless.keyAfterFrames(wanted + 1);
  headless.onPresent([&](const uint8_t* shown, const Dac& colours, int64_t index) {
    if (index != wanted) return;
    frame.assign(shown, shown + kFrameBytes);
    dac = colours;
  });
  setBackend(&headless);
  runProgram();
  setBackend(nullptr);
  setConsole(nullptr);
  std::fclose(console);
  std::filesystem::current_path(start);
}

#ifdef MARSHOOK_RECORD
TEST_F(WindowTest, F12SavesThePictureOnScreenAsTheRecorderWritesItsFrame) {
  const int64_t kFrame = 80;  // phase 2: a palette of its own, a model in view
  std::vector<uint8_t> shown;
  Dac shownDac;
  demoFrame(kFrame, shown, shownDac);
  ASSERT_EQ(shown.size(), size_t{kFrameBytes});

  const auto shots = freshFolder("shots");
  const auto recorded = freshFolder("recorded");
  std::ofstream(shots / "marshook_0001.png") << "someone else's";
  window.onScreenshot([&](const uint8_t* frame, const Dac& dac) { media::saveScreenshot(shots.string(), frame, dac); });
  window.present(shown.data(), shownDac);
  pushKey(SDL_SCANCODE_F12, SDLK_F12);
  std::vector<uint8_t> next(kFrameBytes, 3);
  window.present(next.data(), Dac());  // F12 is seen before this frame replaces the picture
  EXPECT_FALSE(window.keyWaiting());

  const auto log = recorded.parent_path() / "recorder.log";
  const std::string command = std::string("'") + MARSHOOK_RECORD + "' --data '" + MARSHOOK_DATA_DIR +
                              "' --key-after 0 --png '" + recorded.string() + "' >/dev/null 2>'" + log.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << fileBytes(log);
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04lld.png", static_cast<long long>(kFrame));
  const std::string expected = fileBytes(recorded / name);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(fileBytes(shots / "marshook_0001.png"), "someone else's");  // never replaced
  EXPECT_TRUE(fileBytes(shots / "marshook_0002.png") == expected) << "not the recorder's frame " << kFrame;
  // Nothing half-made left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shots), std::filesystem::directory_iterator()), 2);
  std::filesystem::remove_all(shots.parent_path());
}

#endif

TEST_F(WindowTest, PauseHoldsTheDemoUntilPressedAgainAndKeepsOtherKeys) {
  std::vector<uint8_t> first(kFrameBytes, 1), second(kFrameBytes, 2);
  const Dac dac;
  window.present(first.data(), dac);
  const uint32_t firstPixel = window.lastPresentedPixels()[0];

  std::atomic<bool> returned{false};
  bool heldWhilePaused = false, pausedInTitle = false, keyWhilePaused = true;
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    heldWhilePaused = !returned && window.isPaused();
    pausedInTitle = std::strstr(window.title(), "paused") != nullptr;
    pushKey(SDL_SCANCODE_B, SDLK_b);  // remembered while held
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    keyWhilePaused = returned;
    pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  });
  pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  window.present(second.data(), dac);  // held here, before the new frame is shown
  returned = true;
  presser.join();

  EXPECT_TRUE(heldWhilePaused);
  EXPECT_TRUE(pausedInTitle);
  EXPECT_FALSE(keyWhilePaused) << "the key ended the hold";
  EXPECT_FALSE(window.isPaused());
  EXPECT_EQ(std::strstr(window.title(), "paused"), nullptr) << window.title();
  EXPECT_NE(window.lastPresentedPixels()[0], firstPixel);  // the demo went on with its next frame
  EXPECT_TRUE(window.keyWaiting()) << "the key pressed while held counts";
}

TEST_F(WindowTest, PauseAloneIsNoKeystroke) {
  pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  EXPECT_FALSE(window.keyWaiting());
  EXPECT_FALSE(window.isPaused());
}

TEST_F(WindowTest, TheCloseButtonWorksWhilePaused) {
  EXPECT_EXIT(
      {
        setQuitHook(closeHook);
        pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
        std::thread closer([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          SDL_Event event{};
          event.type = SDL_QUIT;
          SDL_PushEvent(&event);
        });
        closer.detach();
        window.keyWaiting();  // held until the close button
        std::fputs("not ended\n", stderr);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "display closed");
}

TEST_F(WindowTest, ExitStatusOfAClosedOrInterruptedRun) {
  struct Case {
    const char* what;
    bool loadFailed;
    bool interrupt;
    int status;
  };
  const Case cases[] = {
      {"closed, all files", false, false, cli::kExitOk},
      {"closed after a file failed to load", true, false, cli::kExitLoadFailed},
      {"Ctrl+C", true, true, cli::kExitInterrupted},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          setQuitHook(closeHook);
          setExitStatusHook(cli::exitStatusOfRun);
          if (c.loadFailed) countLoadFailure("m.3d1");
          if (c.interrupt) {
            std::raise(SIGINT);
          } else {
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
          }
          window.keyWaiting();
          std::exit(99);
        },
        ::testing::ExitedWithCode(c.status), "display closed")
        << c.what;
  }
}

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

TEST(WindowOpenTest, WithoutADisplayNeverPlaysOffScreen) {
  // SDL would fall back to an invisible window; the player must say it has
  // no display instead (unless the machine has a console screen to use).
  const char* names[] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    unsetenv(name);
  }
  WindowBackend window;
  ::testing::internal::CaptureStderr();
  const bool opened = window.setVideoMode(kMode13h);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string driver = opened ? SDL_GetCurrentVideoDriver() : "";
  window.setVideoMode(kModeText);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);

  if (opened) {
    EXPECT_NE(driver, "offscreen");
    EXPECT_NE(driver, "dummy");
  } else {
    EXPECT_EQ(said.rfind("marshook: cannot open a window (", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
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

// What a graphics card shows: the frame enlarged by whole numbers into an
// intermediate image, which is then sampled linearly at each output pixel's
// centre (edges clamped).
uint32_t referencePixel(const std::vector<uint32_t>& frame, const WindowBackend::Layout& layout, int x, int y) {
  const int wide = kScreenWidth * layout.scaleX, high = kScreenHeight * layout.scaleY;
  const double u = (x + 0.5) * wide / layout.width - 0.5, v = (y + 0.5) * high / layout.height - 0.5;
  const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
  const double fu = u - u0, fv = v - v0;
  auto texel = [&](int tu, int tv, int shift) {
    tu = std::clamp(tu, 0, wide - 1);
    tv = std::clamp(tv, 0, high - 1);
    return static_cast<double>(frame[(tv / layout.scaleY) * kScreenWidth + tu / layout.scaleX] >> shift & 0xFF);
  };
  uint32_t pixel = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const double top = texel(u0, v0, shift) * (1 - fu) + texel(u0 + 1, v0, shift) * fu;
    const double bottom = texel(u0, v0 + 1, shift) * (1 - fu) + texel(u0 + 1, v0 + 1, shift) * fu;
    pixel |= static_cast<uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << shift;
  }
  return pixel;
}

std::vector<uint32_t> noiseFrame(uint32_t seed) {
  std::vector<uint32_t> frame(kFrameBytes);
  for (auto& pixel : frame) {
    seed = seed * 1664525u + 1013904223u;
    pixel = 0xFF000000u | seed >> 8;
  }
  return frame;
}

TEST(SharpScalerTest, DrawsWhatTheIntermediateImageAndTheLinearStretchShow) {
  const std::vector<uint32_t> frame = noiseFrame(7);
  for (auto [width, height] : {std::pair{960, 720}, {1920, 1080}, {1366, 768}, {333, 222}, {640, 480}}) {
    const auto layout = WindowBackend::layoutFor(width, height);
    SharpScaler scaler;
    scaler.setLayout(layout);
    std::vector<uint32_t> out(static_cast<size_t>(layout.width) * layout.height);
    const bool noRows[kScreenHeight] = {};  // a new layout draws them all anyway
    scaler.scale(frame.data(), noRows, reinterpret_cast<uint8_t*>(out.data()), layout.width * 4);

    int worst = 0;
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        const uint32_t got = out[static_cast<size_t>(y) * layout.width + x];
        const uint32_t want = referencePixel(frame, layout, x, y);
        ASSERT_EQ(got >> 24, 0xFFu);
        for (int shift : {0, 8, 16}) {
          worst = std::max(worst, std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)));
        }
      }
    }
    // Two truncating stages with 8-bit weights against exact arithmetic: a
    // few levels; a wrong source pixel in noise would be off by about 85.
    EXPECT_LE(worst, 3) << width << " x " << height;
  }
}

TEST(SharpScalerTest, RedrawsOnlyTheRowsOfChangedSourceRows) {
  const auto layout = WindowBackend::layoutFor(960, 720);
  SharpScaler scaler;
  scaler.setLayout(layout);
  std::vector<uint32_t> frame = noiseFrame(1);
  std::vector<uint32_t> out(960 * 720);
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  bool changed[kScreenHeight] = {};
  scaler.scale(frame.data(), changed, bytes, 960 * 4);

  const uint32_t kUntouched = 0x12345678u;
  std::fill(out.begin(), out.end(), kUntouched);
  frame[50 * kScreenWidth + 10] ^= 0x00FFFFFFu;
  changed[50] = true;
  scaler.scale(frame.data(), changed, bytes, 960 * 4);
  // Source row 50 covers output rows 180 to 182 and blends into the seams
  // next to them; everything else is left as it was.
  for (int y = 0; y < 720; ++y) {
    const bool redrawn = out[static_cast<size_t>(y) * 960] != kUntouched;
    EXPECT_EQ(redrawn, y >= 179 && y <= 183) << "row " << y;
  }
  EXPECT_EQ(out[181 * 960 + 31], referencePixel(frame, layout, 31, 181));

  changed[50] = false;
  scaler.setLayout(layout);  // a new surface: all of it again
  scaler.scale(frame.data(), changed, bytes, 960 * 4);
  EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), 0);
}

}  // namespace
}  // namespace marshook::platform
