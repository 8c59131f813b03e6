// The recorder's frame writers, read back with the libraries that wrote them.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/surface.h"
#include "media/gif_writer.h"
#include "platform/dac.h"
#include "media/png_writer.h"
#include "media/rgb_writer.h"
#include "media/scratch_folder.h"

namespace marshook::media {
namespace {

std::string scratchPath(const char* name) { return (testing::testFolder() / name).string(); }

// A frame whose indices vary by row and column, and a DAC with colours
// unlike the start-up ones.
struct Fixture {
  std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes);
  platform::Dac dac;

  Fixture() {
    // Row plus a cycle of seven stays at 199 + 6 = 205 or less over 200 rows, so no index wraps.
    // Pixel 321 gets 1 + 321 % 7 = 7.
    for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i / 320 + i % 7);
    dac.writeIndex(0);
    // One index write, then 256 * 3 data writes, as the DAC steps on by itself. The mask keeps
    // each component within six bits: colour 7 takes writes 21 to 23, which are 41, 46 and 51.
    for (int i = 0; i < 768; ++i) dac.writeData(static_cast<uint8_t>((i * 5) & 63));
  }

  // The eight-bit value a file should hold for a six-bit DAC component. It uses the platform's own
  // widening, so these tests check that the writers apply it, not the formula itself.
  uint8_t widened(int colour, int component) const {
    return platform::widenComponent(dac.colours()[colour][component]);
  }
};

TEST(PngWriter, IndexedFrameWithTheWidenedColoursAndTallPixels) {
  const Fixture f;
  const std::string path = scratchPath("frame.png");
  ASSERT_TRUE(writeIndexedPng(path.c_str(), f.frame.data(), f.dac));

  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back here with a nonzero value, which then fails the
  // assertion.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, file);
  // With no transformation the rows keep the palette indices as stored, one byte each at this
  // depth, rather than expanded colours.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);

  EXPECT_EQ(png_get_image_width(png, info), 320u);
  EXPECT_EQ(png_get_image_height(png, info), 200u);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);

  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  ASSERT_EQ(count, 256);
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(colours[c].red, f.widened(c, 0)) << c;
    ASSERT_EQ(colours[c].green, f.widened(c, 1)) << c;
    ASSERT_EQ(colours[c].blue, f.widened(c, 2)) << c;
  }

  png_uint_32 across = 0, down = 0;
  int unit = -1;
  ASSERT_TRUE(png_get_pHYs(png, info, &across, &down, &unit));
  // Six pixels across take the length of five down, so a pixel is 1.2 times as tall as it is wide:
  // 200 rows fill the height of 240 square ones, and 320 by 240 is 4:3.
  EXPECT_EQ(across, 6u);
  EXPECT_EQ(down, 5u);
  EXPECT_EQ(unit, PNG_RESOLUTION_UNKNOWN);

  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(rows[y][x], f.frame[y * 320 + x]) << x << "," << y;
  }
  // This frees the rows and the palette too, so it comes after the last comparison.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
}

TEST(GifWriter, EveryFrameWithItsOwnColoursAndDelay) {
  Fixture first, second;
  // The second picture is all index 7, and only that colour is changed, to full red. A writer that
  // reused the first frame's palette would show the old colour 7 and fail.
  second.frame.assign(kFrameBytes, 7);
  second.dac.writeIndex(7);
  for (uint8_t v : {63, 0, 0}) second.dac.writeData(v);

  const std::string path = scratchPath("run.gif");
  GifWriter writer;
  ASSERT_TRUE(writer.open(path.c_str()));
  ASSERT_TRUE(writer.addFrame(first.frame.data(), first.dac));
  ASSERT_TRUE(writer.addFrame(second.frame.data(), second.dac));
  // The file is read back only after this, as closing is what completes it and gives it its name.
  ASSERT_TRUE(writer.close());

  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 2);
  const Fixture* expected[] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    ASSERT_EQ(image.ImageDesc.Width, 320);
    ASSERT_EQ(image.ImageDesc.Height, 200);
    // A frame's own colour map takes precedence over the file's shared one, which serves only
    // frames without their own.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    for (int p = 0; p < kFrameBytes; ++p) {
      const uint8_t index = image.RasterBits[p];
      const uint8_t want = expected[i]->frame[p];
      // Equal colours are enough: an encoder may merge identical entries.
      ASSERT_EQ(map->Colors[index].Red, expected[i]->widened(want, 0)) << i << " " << p;
      ASSERT_EQ(map->Colors[index].Green, expected[i]->widened(want, 1)) << i << " " << p;
      ASSERT_EQ(map->Colors[index].Blue, expected[i]->widened(want, 2)) << i << " " << p;
    }
    GraphicsControlBlock control;
    // The delay is kept in an extension block beside the image, not in the image itself; a frame
    // without that block fails here.
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, GifWriter::kFrameDelay);
  }
  DGifCloseFile(gif, &error);
}

TEST(RgbWriter, RawFramesBackToBack) {
  const Fixture f;
  const std::string path = scratchPath("run.rgb");
  RgbWriter writer;
  ASSERT_TRUE(writer.open(path.c_str()));
  ASSERT_TRUE(writer.addFrame(f.frame.data(), f.dac));
  ASSERT_TRUE(writer.addFrame(f.frame.data(), f.dac));
  ASSERT_TRUE(writer.close());
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Three bytes a pixel and two frames, with no room for a header or padding.
  ASSERT_EQ(bytes.size(), size_t{2 * kFrameBytes * 3});
  for (int p = 0; p < kFrameBytes; ++p) {
    for (int k = 0; k < 3; ++k) {
      // Compares the second frame, which starts at kFrameBytes * 3; a gap between the frames would
      // shift every byte of it.
      ASSERT_EQ(bytes[kFrameBytes * 3 + p * 3 + k], f.widened(f.frame[p], k)) << p;
    }
  }
}

// A GIF or raw file takes its name only when finished: until then, and when
// abandoned, the name is free.
TEST(MediaWriters, AFileAppearsOnlyWhenFinished) {
  const Fixture f;
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "finished" : "abandoned");
    const std::string gifPath = scratchPath(finish ? "whole.gif" : "cut.gif");
    const std::string rgbPath = scratchPath(finish ? "whole.rgb" : "cut.rgb");
    // A file left by an earlier run would make the checks for a free name fail.
    std::filesystem::remove(gifPath);
    std::filesystem::remove(rgbPath);
    GifWriter gif;
    RgbWriter rgb;
    ASSERT_TRUE(gif.open(gifPath));
    ASSERT_TRUE(rgb.open(rgbPath));
    ASSERT_TRUE(gif.addFrame(f.frame.data(), f.dac));
    ASSERT_TRUE(rgb.addFrame(f.frame.data(), f.dac));
    // The frames have been accepted by now, so this shows that their bytes go somewhere other than
    // the final name.
    EXPECT_FALSE(std::filesystem::exists(gifPath));
    EXPECT_FALSE(std::filesystem::exists(rgbPath));
    if (finish) {
      ASSERT_TRUE(gif.close()) << gif.error();
      ASSERT_TRUE(rgb.close()) << rgb.error();
    } else {
      gif.abandon();
      rgb.abandon();
    }
    // The two rounds differ only in how they end, so the name must exist exactly when the writer
    // was closed.
    EXPECT_EQ(std::filesystem::exists(gifPath), finish);
    EXPECT_EQ(std::filesystem::exists(rgbPath), finish);
  }
}

TEST(MediaWriters, AnOutputThatCannotBeWrittenIsAnError) {
  const Fixture f;
  std::string pngError;
  EXPECT_FALSE(writeIndexedPng("/nonexistent-folder/frame.png", f.frame.data(), f.dac, pngError));
  GifWriter gif;
  EXPECT_FALSE(gif.open("/nonexistent-folder/run.gif"));
  RgbWriter rgb;
  EXPECT_FALSE(rgb.open("/nonexistent-folder/run.rgb"));
  // The three messages share one form: the path, a colon and a space, then the system's reason,
  // all on one line.
  for (const std::string& error : {pngError, gif.error(), rgb.error()}) {
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  }
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(pngError.rfind("/nonexistent-folder/frame.png: ", 0), 0u) << pngError;
  EXPECT_EQ(gif.error().rfind("/nonexistent-folder/run.gif: ", 0), 0u) << gif.error();
  EXPECT_EQ(rgb.error().rfind("/nonexistent-folder/run.rgb: ", 0), 0u) << rgb.error();

  // The form that reports for itself says the same in one line on stderr.
  ::testing::internal::CaptureStderr();
  // This overload has no error argument; its output must equal the message from the first call
  // plus a newline.
  EXPECT_FALSE(writeIndexedPng("/nonexistent-folder/frame.png", f.frame.data(), f.dac));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), pngError + "\n");
}

}  // namespace
}  // namespace marshook::media
