// The lettering of the viewer's overlay and the window's notices.

#include "platform/overlay_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/input.h"

namespace marshook::platform {
namespace {

TEST(OverlayFont, LettersInkShadeAndClipping) {
  std::vector<uint8_t> mask(kFrameBytes, 9);
  const int end = drawText(mask.data(), 10, 20, "A1");
  EXPECT_EQ(end, 10 + 2 * kCellWidth);
  // 'A' on its grid: top row .###., middle row #####; the row above the
  // glyph and the column after it are shade.
  const auto at = [&](int x, int y) { return mask[y * kScreenWidth + x]; };
  const int top = 21;
  EXPECT_EQ(at(10, top), kOverlayShade);
  EXPECT_EQ(at(11, top), kOverlayInk);
  EXPECT_EQ(at(14, top), kOverlayShade);
  for (int x = 10; x < 15; ++x) EXPECT_EQ(at(x, top + 3), kOverlayInk);
  EXPECT_EQ(at(15, top + 3), kOverlayShade);
  EXPECT_EQ(at(10, 20), kOverlayShade);
  EXPECT_EQ(at(9, top), 9) << "nothing left of the text";
  EXPECT_EQ(at(10, 20 + kCellHeight), 9) << "nothing below the line";

  // An unknown character is a filled box, and a character of several bytes
  // one box; every glyph the font has is its own.
  const uint8_t* box = glyphRows('$');
  for (int row = 0; row < kGlyphHeight; ++row) EXPECT_EQ(box[row], 0x1F);
  EXPECT_EQ(textCells("Bild\xC3\xA4r"), 6);
  std::vector<uint8_t> wide(kFrameBytes, 0);
  EXPECT_EQ(drawText(wide.data(), 0, 0, "\xC3\xA4"), kCellWidth);
  const std::string used =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,:;-+/\\|()[]<>=%?!_'\"~#&*@ ";
  for (size_t i = 0; i < used.size(); ++i) {
    EXPECT_NE(std::memcmp(glyphRows(used[i]), box, kGlyphHeight), 0) << used[i];
    for (size_t j = i + 1; j < used.size(); ++j) {
      EXPECT_NE(std::memcmp(glyphRows(used[i]), glyphRows(used[j]), kGlyphHeight), 0)
          << used[i] << " and " << used[j];
    }
  }

  // Text running off every edge writes inside the mask only (the sanitizer
  // build checks the rest).
  std::vector<uint8_t> edge(kFrameBytes, 0);
  drawText(edge.data(), kScreenWidth - 8, kScreenHeight - 4, "WIDE");
  drawText(edge.data(), -20, -5, "WIDE");
  EXPECT_EQ(edge[(kScreenHeight - 1) * kScreenWidth + kScreenWidth - 1], kOverlayShade);
  EXPECT_NE(edge[0], 0);
}

}  // namespace
}  // namespace marshook::platform
