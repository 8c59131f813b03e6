// What the window shows of itself over the picture (the key sheet, the
// hint, notices, Paused), its title, and files dropped onto it, on SDL's
// dummy video driver.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "display/frame_cycle.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "view/view_program.h"

namespace marshook::platform {
namespace {

void pushKey(SDL_Scancode code, SDL_Keycode sym) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = code;
  event.key.keysym.sym = sym;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// As the video driver hands over a drop: a copy SDL's queue owns and the
// receiver frees.
void pushDrop(const std::string& path) {
  SDL_Event event{};
  event.type = SDL_DROPFILE;
  event.drop.file = SDL_strdup(path.c_str());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

uint32_t argbOf(const Dac& dac, uint8_t index) {
  const auto& c = dac.colours()[index];
  return 0xFF000000u | uint32_t{widenComponent(c[0])} << 16 | uint32_t{widenComponent(c[1])} << 8 |
         widenComponent(c[2]);
}

// Rows of the picture where it is not the frame's own: the window's layer.
std::vector<int> rowsOverlaid(const WindowBackend& window, const uint8_t* frame, const Dac& dac) {
  std::vector<int> rows;
  const uint32_t* shown = window.lastPresentedPixels();
  for (int row = 0; row < kScreenHeight; ++row) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int i = row * kScreenWidth + x;
      if (shown[i] != argbOf(dac, frame[i])) {
        rows.push_back(row);
        break;
      }
    }
  }
  return rows;
}

const WindowBackend::KeySheet kSheet{{"The keys", "F1  these keys"}, false};

class WindowLayerTest : public ::testing::Test {
 protected:
  void open(const WindowBackend::KeySheet& sheet) {
    window.setKeySheet(sheet);
    ASSERT_TRUE(window.setVideoMode(kMode13h)) << SDL_GetError();
    for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(1 + i % 7);
  }
  void TearDown() override { window.setVideoMode(kModeText); }
  void show() { window.present(frame, dac); }

  WindowBackend window;
  uint8_t frame[kFrameBytes];
  Dac dac;
};

TEST_F(WindowLayerTest, TheHintTheSheetAndNoticesGoOverThePictureNeverIntoTheFrame) {
  open(kSheet);
  std::vector<uint8_t> saved;
  window.onScreenshot([&](const uint8_t* shot, const Dac&) { saved.assign(shot, shot + kFrameBytes); });
  const std::vector<uint8_t> drawn(frame, frame + kFrameBytes);

  // Just opened: one line naming F1, at the bottom.
  show();
  std::vector<int> rows = rowsOverlaid(window, frame, dac);
  ASSERT_FALSE(rows.empty());
  EXPECT_GT(rows.front(), kScreenHeight - 15);

  // F1: the sheet in the middle, the hint gone, and no key for the demo.
  pushKey(SDL_SCANCODE_F1, SDLK_F1);
  show();
  EXPECT_TRUE(window.keySheetShown());
  EXPECT_FALSE(window.keyWaiting());
  rows = rowsOverlaid(window, frame, dac);
  ASSERT_FALSE(rows.empty());
  EXPECT_GT(rows.front(), 60);
  EXPECT_LT(rows.back(), 140);

  // F12 saves the frame alone, and frame memory stays the frame drawn.
  pushKey(SDL_SCANCODE_F12, SDLK_F12);
  show();
  EXPECT_TRUE(saved == drawn);
  EXPECT_EQ(std::memcmp(frame, drawn.data(), kFrameBytes), 0);

  // F1 again: the picture alone; a notice then comes in over the bottom.
  pushKey(SDL_SCANCODE_F1, SDLK_F1);
  show();
  EXPECT_FALSE(window.keySheetShown());
  EXPECT_TRUE(rowsOverlaid(window, frame, dac).empty());
  window.showNotice("Saved /a/folder/with/a/name/long/enough/to/take/two/lines/marshook_0001.png");
  show();
  rows = rowsOverlaid(window, frame, dac);
  ASSERT_FALSE(rows.empty());
  EXPECT_GT(rows.front(), kScreenHeight - 25) << "two lines at the bottom";
  EXPECT_LT(rows.front(), kScreenHeight - 12);
}

TEST_F(WindowLayerTest, NoSheetNoHint) {
  open({});
  show();
  EXPECT_TRUE(rowsOverlaid(window, frame, dac).empty());
  pushKey(SDL_SCANCODE_F1, SDLK_F1);
  show();
  EXPECT_FALSE(window.keySheetShown());
  EXPECT_FALSE(window.keyWaiting());
}

TEST(WindowLayer, HAndQuestionMarkShowTheSheetOnlyWhereTheProgramSaysSo) {
  struct Case {
    const char* typed;
    bool lettersToo;
    bool sheet;      // shown after it
    bool keystroke;  // a key for the demo
  };
  const Case cases[] = {
      {"h", true, true, false}, {"H", true, true, false}, {"?", true, true, false},
      {"h", false, false, true}, {"?", false, false, true}, {"j", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.lettersToo ? " in the viewer" : " in the demo"));
    WindowBackend window;
    window.setKeySheet({kSheet.lines, c.lettersToo});
    ASSERT_TRUE(window.setVideoMode(kMode13h));
    pushText(c.typed);
    EXPECT_EQ(window.keyWaiting(), c.keystroke);
    EXPECT_EQ(window.keySheetShown(), c.sheet);
    window.setVideoMode(kModeText);
  }
}

TEST_F(WindowLayerTest, PausedIsShownOverThePictureAndInTheTitle) {
  open({});
  window.setCaption("marshook viewer \u2014 knot.obj");
  EXPECT_STREQ(window.title(), "marshook viewer \u2014 knot.obj");
  show();
  std::atomic<bool> returned{false};
  std::vector<int> rowsWhileHeld;
  std::string titleWhileHeld;
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (!returned) {
      rowsWhileHeld = rowsOverlaid(window, frame, dac);
      titleWhileHeld = window.title();
    }
    pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  });
  pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  show();  // held here
  returned = true;
  presser.join();
  ASSERT_FALSE(rowsWhileHeld.empty());
  EXPECT_LT(rowsWhileHeld.back(), 15) << "one line at the top";
  EXPECT_EQ(titleWhileHeld, "marshook viewer \u2014 knot.obj \u2014 paused");
  EXPECT_STREQ(window.title(), "marshook viewer \u2014 knot.obj");
  EXPECT_TRUE(rowsOverlaid(window, frame, dac).empty()) << "gone with the next frame";
}

TEST(WindowDrop, DroppedFilesComeOutInOrderAndAreNoKeys) {
  WindowBackend window;
  ASSERT_TRUE(window.setVideoMode(kMode13h));
  pushDrop("/models/knot one.obj");
  pushDrop("/models/vase.3d1");
  std::string path;
  ASSERT_TRUE(window.nextDroppedFile(path));
  EXPECT_EQ(path, "/models/knot one.obj");
  ASSERT_TRUE(window.nextDroppedFile(path));
  EXPECT_EQ(path, "/models/vase.3d1");
  EXPECT_FALSE(window.nextDroppedFile(path));
  EXPECT_FALSE(window.keyWaiting());
  window.setVideoMode(kModeText);
}

WindowOptions unpaced() {
  WindowOptions options;
  options.framesPerSecond = 0;
  return options;
}

// Run from the data folder with the console aside, as the player runs.
class DropRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = std::filesystem::current_path();
    std::filesystem::current_path(MARSHOOK_DATA_DIR);
    console_ = std::tmpfile();
    setConsole(console_);
  }
  void TearDown() override {
    setBackend(nullptr);
    setConsole(nullptr);
    std::fclose(console_);
    std::filesystem::current_path(start_);
  }

  // The recorder's view of a run: its last frame is kept.
  void keepLastFrame(HeadlessBackend& headless) {
    headless.onPresent([this](const uint8_t* shown, const Dac& colours, int64_t) {
      last_.assign(shown, shown + kFrameBytes);
      lastDac_ = colours;
    });
    setBackend(&headless);
  }

  // The window open on SDL's dummy driver, whose queue takes events once open.
  void openWindow() {
    setBackend(&window_);
    ASSERT_TRUE(window_.setVideoMode(kMode13h));
  }

  void expectLastFrameShown() {
    ASSERT_EQ(last_.size(), size_t{kFrameBytes});
    const uint32_t* shown = window_.lastPresentedPixels();
    for (int i = 0; i < kFrameBytes; ++i) ASSERT_EQ(shown[i], argbOf(lastDac_, last_[i])) << "pixel " << i;
  }

  std::filesystem::path start_;
  std::FILE* console_ = nullptr;
  const std::string dropped_ = std::string(MARSHOOK_DATA_DIR) + "/o.3d1";
  std::vector<uint8_t> last_;
  Dac lastDac_;
  WindowBackend window_{unpaced()};
};

TEST_F(DropRunTest, ADropOntoTheDemoStartsItAfreshWithThatModelOrLeavesItPlaying) {
  struct Case {
    const char* what;
    bool canBeShown;
  };
  for (const Case& c : {Case{"a model", true}, Case{"a file that cannot be shown", false}}) {
    SCOPED_TRACE(c.what);
    // As a run of that model (or the one playing) would end, from its
    // start, with a key waiting from the first frame.
    {
      HeadlessBackend headless;
      headless.keyAfterFrames(0);
      keepLastFrame(headless);
      RunOptions run;
      if (c.canBeShown) run.spinnerModel = dropped_;
      runProgram(run);
    }
    openWindow();
    std::vector<std::string> asked;
    RunOptions run;
    run.openDropped = [&](const std::string& path) {
      asked.push_back(path);
      return c.canBeShown ? path : std::string();
    };
    pushDrop(dropped_);
    pushKey(SDL_SCANCODE_A, SDLK_a);  // waits for the third phase
    runProgram(run);
    EXPECT_EQ(asked, std::vector<std::string>{dropped_});
    expectLastFrameShown();
  }
}

void endViewerAfterAFrame() {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  event.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&event);
}

TEST_F(DropRunTest, ADropOntoTheViewerShowsThatModelFromTheDemosView) {
  {
    HeadlessBackend headless;
    keepLastFrame(headless);
    view::StillView still;
    still.modelPath = dropped_;
    view::drawStill(still);
  }
  openWindow();
  pushDrop(dropped_);
  setFrameEndHook(endViewerAfterAFrame);
  view::runViewer("tour.3d1", [](const std::string& path) { return path; });
  setFrameEndHook(nullptr);
  expectLastFrameShown();
}

}  // namespace
}  // namespace marshook::platform
