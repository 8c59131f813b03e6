/*
 * Encodes one picture at a time to a PNG file with libpng. The public writers fill a PngImage and
 * pass it to writePng, which opens an OutputFile, calls encode and then commits. Inside encode,
 * libpng hands its bytes to onWrite, which passes them to that file. A failure in libpng or in the
 * output jumps back into encode, and writePng turns it into the one-line reason; the image gets
 * its name only after a successful commit.
 */
#include "media/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/surface.h"
#include "media/output_file.h"
#include "platform/input.h"

namespace marshook::media {
namespace {

// 320 x 200 shown on a 4:3 screen: 6 pixels across take the room of 5 down.
constexpr png_uint_32 kPixelsPerUnitX = 6;
constexpr png_uint_32 kPixelsPerUnitY = 5;

// libpng holds this as both its error pointer and its write pointer, so it must outlive encode.
struct PngSink {
  OutputFile* out;
  char message[160];
};

// libpng requires that an error handler never return: this one jumps to the setjmp in encode. The
// text is copied first, since it may lie in a stack frame the jump discards.
void onError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // png_error ends in onError. The output keeps the system's reason, which writePng prefers to
  // this text.
  if (!sink->out->write(data, length)) png_error(png, "write failed");
}

void onFlush(png_structp) {}  // the commit flushes, and is checked

// What one image is: an indexed frame with its colours, or rows of RGB.
struct PngImage {
  int width = kScreenWidth;
  int height = kScreenHeight;
  const uint8_t* pixels = nullptr;
  const platform::Dac* dac = nullptr;  // null: RGB, three bytes a pixel
  bool screenAspect = true;            // the screen's 5:6 pixels; a thumbnail's are square
};

// Kept apart from the file handling so that only plain values live across
// the setjmp.
bool encode(PngSink* sink, const PngImage& image) {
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
  // onError lands here. png and info were set before the setjmp and stay unchanged while libpng
  // can still fail, so they are valid to destroy. The jump runs no destructors: keep objects that
  // need one out of the code below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, onWrite, onFlush);

  if (image.dac != nullptr) {
    uint8_t rgb[768];
    image.dac->toRgb8(rgb);  // the one widening, as the window shows it
    png_color palette[256];
    for (int c = 0; c < 256; ++c) palette[c] = {rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]};
    // The size is fixed here, but the row loop goes by image.width and image.height, so an indexed
    // image must keep their defaults.
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    // With the unit unknown only the ratio counts: 320 / 6 is 53.3 across and 200 / 5 is 40 down,
    // which is 4:3.
    png_set_pHYs(png, info, kPixelsPerUnitX, kPixelsPerUnitY, PNG_RESOLUTION_UNKNOWN);
  } else {
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.screenAspect) png_set_pHYs(png, info, kPixelsPerUnitX, kPixelsPerUnitY, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  // Rows are packed without padding: 320 pixels take 320 bytes indexed, 960 as RGB.
  const size_t rowBytes = static_cast<size_t>(image.width) * (image.dac != nullptr ? 1 : 3);
  for (int row = 0; row < image.height; ++row) {
    // libpng takes a non-const row but only reads it.
    png_write_row(png, const_cast<png_bytep>(image.pixels + row * rowBytes));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writePng(const std::string& path, const PngImage& image, std::string& error) {
  OutputFile out;
  if (!out.open(path)) {
    error = out.name() + ": cannot create PNG file: " + out.reason();
    return false;
  }
  PngSink sink{&out, ""};
  // An empty out.reason() means that libpng itself refused, as it does a width of 0, so its
  // message is used.
  if (!encode(&sink, image)) {
    // No cut-off image left behind to pass for a frame.
    error = out.name() + ": cannot write PNG file: " + (out.reason().empty() ? sink.message : out.reason());
    out.abandon();
    return false;
  }
  // Buffered bytes may fail only now, on a full disk for instance. The destructor of out then
  // abandons the file.
  if (!out.commit()) {
    error = out.name() + ": cannot write PNG file: " + out.reason();
    return false;
  }
  return true;
}

}  // namespace

bool writeIndexedPng(const std::string& path, const uint8_t* frame, const platform::Dac& dac, std::string& error) {
  PngImage image;
  image.pixels = frame;
  image.dac = &dac;
  return writePng(path, image, error);
}

// Leaving dac null selects the RGB branch. rgb must hold width * height * 3 bytes.
bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.pixels = rgb;
  image.screenAspect = false;
  return writePng(path, image, error);
}

bool writeOverlaidPng(const std::string& path, const uint8_t* frame, const platform::Dac& dac, const uint8_t* overlay,
                      std::string& error) {
  uint8_t rgb[768];
  dac.toRgb8(rgb);
  std::vector<uint8_t> pixels(3 * static_cast<size_t>(kFrameBytes));
  for (int i = 0; i < kFrameBytes; ++i) {
    const uint8_t* c = &rgb[3 * frame[i]];
    // Packed as 0xRRGGBB for the blend: 255, 128, 0 goes in as 0xFF8000, and the shifts below take
    // the result apart again.
    const uint32_t word = platform::blendOverlay(uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2], overlay[i]);
    pixels[3 * static_cast<size_t>(i)] = static_cast<uint8_t>(word >> 16);
    pixels[3 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(word >> 8);
    pixels[3 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>(word);
  }
  PngImage image;
  // dac stays null and screenAspect true: RGB rows, still with the pHYs chunk.
  image.pixels = pixels.data();
  return writePng(path, image, error);
}

bool writeIndexedPng(const char* path, const uint8_t* frame, const platform::Dac& dac) {
  std::string error;
  if (writeIndexedPng(path, frame, dac, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

}  // namespace marshook::media
