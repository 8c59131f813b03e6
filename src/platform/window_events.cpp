// The window's events: the keys that reach the demo's keyboard buffer, the
// window's own keys, the close button, a lost graphics device.

#include <SDL.h>

#include <csignal>
#include <cstring>

#include "platform/platform.h"
#include "platform/window_state.h"

namespace marshook::platform {
namespace {

// What a DOS program would find in its keyboard buffer: every key of a PC
// keyboard that yields a character or a key code. Modifiers and lock keys
// alone yield nothing, and neither do Print Screen, Pause and the system
// keys, which the BIOS handles itself or which a PC keyboard of the time
// did not have (the media and application keys among them). F1, F11 and
// F12 are the window's own (the keys, full screen, a screenshot), as
// Alt+Enter and Pause are.
bool isKeystroke(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_F1:
    case SDL_SCANCODE_F11:
    case SDL_SCANCODE_F12:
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

// The viewer's keys, by their place on the keyboard where the label varies
// with the layout (digits), by their label where it does not (Z, +, -).
Key viewerKey(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_1: case SDL_SCANCODE_KP_1: return Key::Digit1;
    case SDL_SCANCODE_2: case SDL_SCANCODE_KP_2: return Key::Digit2;
    case SDL_SCANCODE_3: case SDL_SCANCODE_KP_3: return Key::Digit3;
    case SDL_SCANCODE_KP_PLUS: return Key::Plus;
    case SDL_SCANCODE_KP_MINUS: return Key::Minus;
    default: break;
  }
  switch (key.sym) {
    case SDLK_z: return Key::Z;
    case SDLK_e: return Key::E;
    case SDLK_b: return Key::B;
    case SDLK_o: return Key::O;
    case SDLK_p: return Key::P;
    // + shares its key with = on many layouts.
    case SDLK_PLUS: case SDLK_EQUALS: return Key::Plus;
    case SDLK_MINUS: return Key::Minus;
    default: break;
  }
  return Key::None;
}

volatile std::sig_atomic_t interruptSeen = 0;

void noteInterrupt(int) { interruptSeen = 1; }

}  // namespace

void catchInterrupt() {
  struct sigaction action {};
  struct sigaction previous {};
  // A program started with Ctrl+C ignored (in the background, under nohup)
  // keeps ignoring it.
  if (sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return interruptSeen != 0; }

void WindowBackend::State::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
  if (interrupted()) quit(kInterruptedStatus);
  if (paused) holdWhilePaused();
}

void WindowBackend::State::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit(0);
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit(0);
      // A new size brings a new, blank window surface, which may well sit
      // at the old one's address: paint it whole.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) surfaceStale = true;
      redrawWanted = true;
      break;
    case SDL_KEYDOWN:
      if (isFullScreenToggle(event.key.keysym)) {
        if (event.key.repeat == 0) toggleFullScreen();
      } else if (event.key.keysym.scancode == SDL_SCANCODE_F12) {
        if (event.key.repeat == 0 && screenshot && shownValid) screenshot(shownFrame, shownDac);
      } else if (event.key.keysym.scancode == SDL_SCANCODE_PAUSE) {
        if (event.key.repeat == 0) {
          paused = !paused;
          layerStale = true;
          updateTitle();
        }
      } else if (event.key.keysym.scancode == SDL_SCANCODE_F1) {
        if (event.key.repeat == 0 && (event.key.keysym.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) == 0) toggleKeySheet();
      } else if (isKeystroke(event.key.keysym.scancode)) {
        keystrokeWaiting = true;
      }
      // Held down, the arrow keys repeat: every repeat is a step.
      queueViewerKey(event.key.keysym, event.key.repeat != 0);
      break;
    case SDL_MOUSEMOTION:
      queueDrag(event.motion);
      break;
    case SDL_MOUSEWHEEL: {
      InputEvent wheel;
      wheel.type = InputEvent::Type::Wheel;
      wheel.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      if (wheel.wheel != 0) queueInput(wheel);
      break;
    }
    case SDL_TEXTINPUT:
      // H and ? by what they type, whatever the layout: the viewer's sheet.
      if (sheet.lettersToo && (std::strcmp(event.text.text, "h") == 0 || std::strcmp(event.text.text, "H") == 0 ||
                               std::strcmp(event.text.text, "?") == 0)) {
        toggleKeySheet();
        break;
      }
      // A character from a key the table above does not know (another
      // layout, an input method) is a keystroke all the same.
      keystrokeWaiting = true;
      // The step keys by the character typed, wherever a layout puts it.
      if (event.text.text[0] == '[' || event.text.text[0] == ']') {
        InputEvent step;
        step.key = event.text.text[0] == '[' ? Key::BracketLeft : Key::BracketRight;
        if (event.text.text[1] == '\0') queueInput(step);
      }
      break;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        dropped.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures are gone with the device; the next frame rebuilds them.
      if (renderer == nullptr) break;
      if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
      if (frameTexture != nullptr) SDL_DestroyTexture(frameTexture);
      scaledTexture = frameTexture = nullptr;
      scaledX = scaledY = 0;
      createFrameTexture();
      break;
    default:
      break;
  }
}

void WindowBackend::State::queueInput(const InputEvent& event) {
  if (inputCount == kInputQueueSize) return;
  input[(inputFirst + inputCount) % kInputQueueSize] = event;
  ++inputCount;
}

void WindowBackend::State::queueViewerKey(const SDL_Keysym& key, bool repeat) {
  // Alt+Enter is the window's; a viewer key with Ctrl or Alt is none.
  if ((key.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) != 0) return;
  InputEvent event;
  event.key = viewerKey(key);
  event.repeat = repeat;
  if (event.key != Key::None) queueInput(event);
}

void WindowBackend::State::queueDrag(const SDL_MouseMotionEvent& motion) {
  const bool left = (motion.state & SDL_BUTTON_LMASK) != 0;
  const bool right = (motion.state & SDL_BUTTON_RMASK) != 0;
  if (!left && !right) {
    dragRestX = dragRestY = 0;
    return;
  }
  // In frame pixels of the picture as shown, whatever the window's size.
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  const Layout layout = layoutFor(width, height);
  if (layout.width <= 0 || layout.height <= 0) return;
  dragRestX += int64_t{motion.xrel} * kDragUnitsPerPixel * kScreenWidth;
  dragRestY += int64_t{motion.yrel} * kDragUnitsPerPixel * kScreenHeight;
  InputEvent event;
  event.type = InputEvent::Type::Drag;
  event.button = left ? Button::Left : Button::Right;
  event.dx = static_cast<int32_t>(dragRestX / layout.width);
  event.dy = static_cast<int32_t>(dragRestY / layout.height);
  dragRestX -= int64_t{event.dx} * layout.width;
  dragRestY -= int64_t{event.dy} * layout.height;
  if (event.dx != 0 || event.dy != 0) queueInput(event);
}

bool WindowBackend::nextInput(InputEvent& event) {
  State& s = *state_;
  if (s.window != nullptr) s.pumpEvents();
  if (s.inputCount == 0) return false;
  event = s.input[s.inputFirst];
  s.inputFirst = (s.inputFirst + 1) % State::kInputQueueSize;
  --s.inputCount;
  return true;
}

// The demo stands still inside this call until Pause comes again; the
// window's own keys, F12 and the close button go on working, and any other
// key is kept for the demo, as a keyboard buffer would keep it.
void WindowBackend::State::holdWhilePaused() {
  refreshLayer(SDL_GetTicks64());
  recomposeShown();
  while (paused) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) != 0) {
      handleEvent(event);
      while (paused && SDL_PollEvent(&event)) handleEvent(event);
    }
    if (interrupted()) quit(kInterruptedStatus);
    // A notice that came or went, the sheet, a new size: the picture again.
    if (refreshLayer(SDL_GetTicks64()) || redrawWanted) recomposeShown();
    redrawWanted = false;
  }
  // Paused goes from the picture with the next frame.
  refreshLayer(SDL_GetTicks64());
  // The clock starts afresh: the hold is not a delay to catch up on.
  nextFrame = 0;
  rateStart = 0;
  rateFrames = 0;
}

void WindowBackend::State::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool WindowBackend::keyWaiting() {
  if (state_->window != nullptr) state_->pumpEvents();
  return state_->keystrokeWaiting;
}

}  // namespace marshook::platform
