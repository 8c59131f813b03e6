// The window's own layer over the picture: the key sheet, the line naming
// F1 for the first seconds, a notice (F12's), Paused. It is drawn in the
// overlay's font over the program's overlay, never into frame memory, so
// that F12 and the recorder see the frame alone.

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/frame.h"
#include "platform/overlay_font.h"
#include "platform/window_state.h"

namespace marshook::platform {
namespace {

constexpr const char* kHint = "F1: the keys";
constexpr const char* kPausedLine = "Paused: Pause goes on";
// Cells on one line of a notice, inside a margin of one cell either side.
constexpr int kLineCells = kScreenWidth / kCellWidth - 2;
constexpr int kMaxNoticeLines = 4;
constexpr int kSheetMargin = 4;  // frame pixels of shade around the sheet's text

void fillShade(uint8_t* mask, int x, int y, int width, int height) {
  const int left = std::max(x, 0), right = std::min(x + width, kScreenWidth);
  const int top = std::max(y, 0), bottom = std::min(y + height, kScreenHeight);
  for (int row = top; row < bottom; ++row) {
    for (int column = left; column < right; ++column) mask[row * kScreenWidth + column] = kOverlayShade;
  }
}

// The next line of a notice: at most kLineCells characters, broken after a
// '/' or a space where one is near the end, so that a path breaks between
// its folders. Returns where the line ends in `text`.
size_t lineEnd(const std::string& text, size_t start) {
  size_t end = start;
  int cells = 0;
  while (end < text.size() && cells < kLineCells) {
    ++end;
    while (end < text.size() && isContinuationByte(text[end])) ++end;
    ++cells;
  }
  if (end >= text.size()) return text.size();
  for (size_t k = end; k > start + (end - start) / 2; --k) {
    if (text[k - 1] == '/' || text[k - 1] == ' ') return k;
  }
  return end;
}

void drawCentred(uint8_t* mask, int y, const char* text) {
  drawText(mask, (kScreenWidth - textCells(text) * kCellWidth) / 2, y, text);
}

}  // namespace

void WindowBackend::State::toggleKeySheet() {
  if (sheet.lines.empty()) return;
  sheetShown = !sheetShown;
  hintUntil = 0;  // found: the hint has done its work
  layerStale = true;
}

bool WindowBackend::State::refreshLayer(uint64_t now) {
  if (hintUntil != 0 && now >= hintUntil) {
    hintUntil = 0;
    layerStale = true;
  }
  if (noticeUntil != 0 && now >= noticeUntil) {
    noticeUntil = 0;
    layerStale = true;
  }
  if (!layerStale) return false;
  drawLayer();
  layerStale = false;
  return true;
}

void WindowBackend::State::drawLayer() {
  std::memset(layer, kOverlayNone, sizeof layer);
  layerShown = false;
  if (sheetShown && !sheet.lines.empty()) {
    int widest = 0;
    for (const std::string& line : sheet.lines) widest = std::max(widest, textCells(line.c_str()));
    const int width = widest * kCellWidth + 2 * kSheetMargin;
    const int height = static_cast<int>(sheet.lines.size()) * kCellHeight + 2 * kSheetMargin;
    const int x = std::max((kScreenWidth - width) / 2, 0);
    const int y = std::max((kScreenHeight - height) / 2, 0);
    fillShade(layer, x, y, width, height);
    for (size_t i = 0; i < sheet.lines.size(); ++i) {
      drawText(layer, x + kSheetMargin, y + kSheetMargin + static_cast<int>(i) * kCellHeight, sheet.lines[i].c_str());
    }
    layerShown = true;
  }
  if (paused) {
    drawCentred(layer, 2, kPausedLine);
    layerShown = true;
  }
  // From the bottom up: the hint on the last line, the notice above it.
  int bottom = kScreenHeight - 2;
  if (hintUntil != 0 && !sheetShown) {
    bottom -= kCellHeight;
    drawText(layer, kCellWidth, bottom, kHint);
    layerShown = true;
  }
  if (noticeUntil != 0 && !notice.empty()) {
    std::string lines[kMaxNoticeLines];
    int count = 0;
    for (size_t start = 0; start < notice.size() && count < kMaxNoticeLines; ++count) {
      const size_t end = lineEnd(notice, start);
      lines[count] = notice.substr(start, end - start);
      start = end;
    }
    for (int i = count - 1; i >= 0; --i) {
      bottom -= kCellHeight;
      drawText(layer, kCellWidth, bottom, lines[i].c_str());
    }
    layerShown = true;
  }
}

// The window's layer over the program's overlay; null when neither shows.
const uint8_t* WindowBackend::State::overlayMask() {
  if (!layerShown) return overlay;
  if (overlay == nullptr) return layer;
  for (int i = 0; i < kFrameBytes; ++i) mergedOverlay[i] = layer[i] != kOverlayNone ? layer[i] : overlay[i];
  return mergedOverlay;
}

}  // namespace marshook::platform
