#include "media/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "display/surface.h"
#include "media/output_file.h"
#include "platform/input.h"

namespace marshook::media {
namespace {

// 320 x 200 shown on a 4:3 screen: 6 pixels across take the room of 5 down.
constexpr png_uint_32 kPixelsPerUnitX = 6;
constexpr png_uint_32 kPixelsPerUnitY = 5;

struct PngSink {
  OutputFile* out;
  char message[160];
};

void onError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->out->write(data, length)) png_error(png, "write failed");
}

void onFlush(png_structp) {}  // the commit flushes, and is checked

// Kept apart from the file handling so that only plain values live across
// the setjmp.
// With an overlay, RGB rows of the frame with the overlay blended over it.
bool encode(PngSink* sink, const uint8_t* frame, const platform::Dac& dac, const uint8_t* overlay) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, onError, onWarning);
  if (png == nullptr) {
    std::snprintf(sink->message, sizeof sink->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink->message, sizeof sink->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, onWrite, onFlush);

  uint8_t rgb[768];
  dac.toRgb8(rgb);  // the one widening, as the window shows it
  png_color palette[256];
  for (int c = 0; c < 256; ++c) palette[c] = {rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]};

  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, overlay != nullptr ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (overlay == nullptr) png_set_PLTE(png, info, palette, 256);
  png_set_pHYs(png, info, kPixelsPerUnitX, kPixelsPerUnitY, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int row = 0; row < kScreenHeight; ++row) {
    if (overlay == nullptr) {
      // libpng takes a non-const row but only reads it.
      png_write_row(png, const_cast<png_bytep>(frame + row * kScreenWidth));
      continue;
    }
    png_byte line[3 * kScreenWidth];
    for (int x = 0; x < kScreenWidth; ++x) {
      const int i = row * kScreenWidth + x;
      const png_color& c = palette[frame[i]];
      const uint32_t word = platform::blendOverlay(uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue, overlay[i]);
      line[3 * x] = static_cast<png_byte>(word >> 16);
      line[3 * x + 1] = static_cast<png_byte>(word >> 8);
      line[3 * x + 2] = static_cast<png_byte>(word);
    }
    png_write_row(png, line);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

namespace {

bool writePng(const std::string& path, const uint8_t* frame, const platform::Dac& dac, const uint8_t* overlay,
              std::string& error) {
  OutputFile out;
  if (!out.open(path)) {
    error = out.name() + ": cannot create PNG file: " + out.reason();
    return false;
  }
  PngSink sink{&out, ""};
  if (!encode(&sink, frame, dac, overlay)) {
    // No cut-off image left behind to pass for a frame.
    error = out.name() + ": cannot write PNG file: " + (out.reason().empty() ? sink.message : out.reason());
    out.abandon();
    return false;
  }
  if (!out.commit()) {
    error = out.name() + ": cannot write PNG file: " + out.reason();
    return false;
  }
  return true;
}

}  // namespace

bool writeIndexedPng(const std::string& path, const uint8_t* frame, const platform::Dac& dac, std::string& error) {
  return writePng(path, frame, dac, nullptr, error);
}

bool writeOverlaidPng(const std::string& path, const uint8_t* frame, const platform::Dac& dac, const uint8_t* overlay,
                      std::string& error) {
  return writePng(path, frame, dac, overlay, error);
}

bool writeIndexedPng(const char* path, const uint8_t* frame, const platform::Dac& dac) {
  std::string error;
  if (writeIndexedPng(path, frame, dac, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

}  // namespace marshook::media
