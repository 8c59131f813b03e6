// Videos read back through FFmpeg's own demuxers and decoders.

#include "media/video_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "display/surface.h"
#include "media/decoded_video.h"
#include "media/scratch_folder.h"
#include "platform/sharp_scaler.h"

namespace marshook::media {
namespace {

namespace fs = std::filesystem;
using testing::decodeVideo;
using testing::DecodedVideo;

using testing::freshFolder;

// Frames of 16 x 8 blocks of one colour each, every frame with other
// indices and other colours, so that a swapped channel, a lost frame or a
// frame out of order shows.
struct Frames {
  // The default length, and the count the container test expects back, so that test has to build
  // its frames without an argument.
  static constexpr int kCount = 5;
  int count;
  std::vector<std::vector<uint8_t>> indices;
  std::vector<platform::Dac> dacs;

  // Fills count pictures with a palette each, kept in step: indices[k] is only right when shown
  // through dacs[k].
  explicit Frames(int frames = kCount) : count(frames) {
    for (int k = 0; k < count; ++k) {
      std::vector<uint8_t> frame(kFrameBytes);
      for (int y = 0; y < kScreenHeight; ++y) {
        // The index goes up by one per block across and by 20 per block row, plus 7 per frame, and
        // wraps at 256. In frame 0 the block at column 3, row 2 gets 3 + 40 = 43, and the first
        // block of row 13 gets 260 & 255 = 4.
        for (int x = 0; x < kScreenWidth; ++x) frame[y * kScreenWidth + x] = static_cast<uint8_t>((x / 16 + 20 * (y / 8) + 7 * k) & 255);
      }
      indices.push_back(frame);
      platform::Dac dac;
      // Set once per palette: the 768 writes below then run on through red, green and blue of
      // colour 0, then colour 1, and so on.
      dac.writeIndex(0);
      for (int c = 0; c < 256; ++c) {
        // Values are masked to the DAC's six bits, so they wrap too: red of colour 20 in frame 1
        // is (60 + 11) & 63 = 7. The three channels follow different formulas, which is what makes
        // a swap of two of them visible.
        dac.writeData(static_cast<uint8_t>((c * 3 + 11 * k) & 63));
        dac.writeData(static_cast<uint8_t>((c / 4 + 5 * k) & 63));
        dac.writeData(static_cast<uint8_t>((63 - c / 4 + 3 * k) & 63));
      }
      dacs.push_back(dac);
    }
  }

  // Native 0x00RRGGBB of each source pixel of frame k.
  std::vector<uint32_t> colours(int k) const {
    uint8_t rgb[768];
    dacs[k].toRgb8(rgb);
    std::vector<uint32_t> out(kFrameBytes);
    for (int i = 0; i < kFrameBytes; ++i) {
      const int c = indices[k][i];
      // Bytes 0x12, 0x34, 0x56 become 0x00123456. The top byte stays zero, which the exact
      // comparisons of the lossless test rely on.
      out[i] = uint32_t{rgb[3 * c]} << 16 | uint32_t{rgb[3 * c + 1]} << 8 | rgb[3 * c + 2];
    }
    return out;
  }
};

int channelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) {
    // Both channels are made signed before subtracting, as an unsigned difference would wrap
    // instead of going negative. For 0x102030 against 0x0F2433 the channels differ by 1, 4 and 3,
    // giving 4.
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  }
  return worst;
}

// The largest channel difference at the block centres of a decoded frame
// from the source frame's colours.
int worstAtBlockCentres(const std::vector<uint32_t>& decoded, const std::vector<uint32_t>& expected, int width,
                        int height) {
  int worst = 0;
  for (int by = 0; by < kScreenHeight / 8; ++by) {
    for (int bx = 0; bx < kScreenWidth / 16; ++bx) {
      // The centre, 8 across and 4 down in a 16 x 8 block, keeps the sample away from the edges,
      // where scaling, chroma subsampling and lossy coding mix neighbouring colours.
      const uint32_t want = expected[(by * 8 + 4) * kScreenWidth + bx * 16 + 8];
      // Maps the source centre to the decoded size, rounding down: source (24, 4) is (48, 8) at
      // 640 x 400, and (24, 4) again at 320 x 240, from 4.8.
      const int x = (bx * 16 + 8) * width / kScreenWidth, y = (by * 8 + 4) * height / kScreenHeight;
      worst = std::max(worst, channelDifference(decoded[y * width + x], want));
    }
  }
  return worst;
}

// Runs a whole video through one writer and stops at the first step that fails. The error text is
// copied out while the writer still exists; after a failure close() is not called, and cleaning up
// is left to the writer's destructor.
bool write(const fs::path& path, const VideoSettings& settings, const Frames& frames, std::string& error) {
  VideoWriter writer;
  bool ok = writer.open(path.string(), settings);
  for (int k = 0; ok && k < frames.count; ++k) ok = writer.addFrame(frames.indices[k].data(), frames.dacs[k]);
  ok = ok && writer.close();
  error = writer.error();
  return ok;
}

TEST(VideoWriter, EachContainerHoldsEveryFrameAt70PerSecondWithItsAspect) {
  struct Case {
    const char* file;
    VideoSettings settings;
    const char* container;  // as the demuxer names it
    const char* codec;
    const char* pixelFormat;
    int width, height;
    AVRational sampleAspect;
    int tolerance;  // per channel, at block centres
  };
  // Tall-pixel sizes carry a 5:6 sample aspect, since 640 * 5/6 by 400 is 4:3; the square ones are
  // 4:3 in pixels already and carry 1:1. FFV1 in bgr0 loses nothing, so its tolerance is 0, while
  // the yuv420p codecs need some room.
  const Case cases[] = {
      {"run.mp4", {VideoContainer::kMp4, 2, false}, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "yuv420p", 640, 400, {5, 6}, 12},
      {"run.webm", {VideoContainer::kWebm, 2, false}, "matroska,webm", "vp9", "yuv420p", 640, 400, {5, 6}, 12},
      // VP9 in realtime mode is coarser on a picture this small.
      {"square.webm", {VideoContainer::kWebm, 1, true}, "matroska,webm", "vp9", "yuv420p", 320, 240, {1, 1}, 16},
      {"run.mkv", {VideoContainer::kMkv, 2, false}, "matroska,webm", "ffv1", "bgr0", 640, 400, {5, 6}, 0},
      {"scale1.mkv", {VideoContainer::kMkv, 1, false}, "matroska,webm", "ffv1", "bgr0", 320, 200, {5, 6}, 0},
      {"square.mp4", {VideoContainer::kMp4, 3, true}, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "yuv420p", 960, 720, {1, 1}, 12},
      {"square.mkv", {VideoContainer::kMkv, 1, true}, "matroska,webm", "ffv1", "bgr0", 320, 240, {1, 1}, 0},
  };
  const Frames frames;
  const fs::path dir = freshFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    ASSERT_TRUE(write(dir / c.file, c.settings, frames, error)) << error;
    const DecodedVideo video = decodeVideo((dir / c.file).string());
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.container, c.container);
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.pixelFormat, c.pixelFormat);
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    // The player shows width * aspect by height: 4:3. WebM can only say a
    // display width in whole pixels, so there it is the nearest one.
    if (std::string(c.codec) == "vp9") {
      // For 640 x 400 the exact display width is 533.33; stored as 533 it is 0.33 off, and
      // rounding to a whole pixel can never cost more than the 0.5 allowed.
      const double displayWidth = c.width * av_q2d(video.sampleAspect);
      EXPECT_NEAR(displayWidth, c.height * 4.0 / 3.0, 0.5) << video.sampleAspect.num << ":" << video.sampleAspect.den;
    } else {
      // Compares the values of the fractions, so 10:12 would pass as 5:6.
      EXPECT_EQ(av_cmp_q(video.sampleAspect, c.sampleAspect), 0)
          << video.sampleAspect.num << ":" << video.sampleAspect.den;
    }
    EXPECT_EQ(av_cmp_q(video.frameRate, AVRational{70, 1}), 0) << video.frameRate.num << "/" << video.frameRate.den;
    // Has to stop the test on a mismatch, because the loop below indexes frames and timestamps up
    // to kCount.
    ASSERT_EQ(video.frames.size(), size_t{Frames::kCount});
    for (int k = 0; k < Frames::kCount; ++k) {
      // Frame k starts at k/70 s, to the container's precision.
      const double seconds = static_cast<double>(video.timestamps[k]) * av_q2d(video.timeBase);
      // Timestamps in whole milliseconds can be up to 0.0005 s off. Frame 1 belongs at 14.29 ms,
      // so a stored 14 ms is 0.00029 s out and passes, while a neighbouring frame's time, 14 ms
      // away, does not.
      EXPECT_NEAR(seconds, k / 70.0, 0.0006) << k;
      EXPECT_LE(worstAtBlockCentres(video.frames[k], frames.colours(k), c.width, c.height), c.tolerance)
          << "frame " << k;
    }
  }
}

// A WebM video longer than the 4 s between key frames is coded in runs on
// encoders side by side; it still plays every frame, in order, on time.
TEST(VideoWriter, RunsCodedApartPlayAsOneVideo) {
  // 300 frames last 4.29 s, so the video runs 20 frames past the first 4 s. A shorter one would
  // not reach the second run.
  const Frames frames(4 * 70 + 20);
  const fs::path path = freshFolder() / "runs.webm";
  std::string error;
  ASSERT_TRUE(write(path, {VideoContainer::kWebm, 2, false}, frames, error)) << error;
  const DecodedVideo video = decodeVideo(path.string());
  ASSERT_EQ(video.error, "");
  ASSERT_EQ(video.frames.size(), static_cast<size_t>(frames.count));
  for (int k = 0; k < frames.count; ++k) {
    const double seconds = static_cast<double>(video.timestamps[k]) * av_q2d(video.timeBase);
    ASSERT_NEAR(seconds, k / 70.0, 0.0006) << k;
    ASSERT_LE(worstAtBlockCentres(video.frames[k], frames.colours(k), 640, 400), 12) << "frame " << k;
  }
}

// The lossless video is the shown frames themselves, in order: whole-number
// blocks, or, with the aspect baked in, exactly the window's sharp scaling.
// More frames than there are encoders coding side by side.
TEST(VideoWriter, LosslessVideoIsTheShownFramesExactly) {
  const Frames frames(40);
  const fs::path dir = freshFolder();
  for (const bool aspectCorrect : {false, true}) {
    SCOPED_TRACE(aspectCorrect ? "aspect baked in" : "tall pixels");
    const int scale = 3;
    const fs::path path = dir / (aspectCorrect ? "square.mkv" : "tall.mkv");
    std::string error;
    ASSERT_TRUE(write(path, {VideoContainer::kMkv, scale, aspectCorrect}, frames, error)) << error;
    const DecodedVideo video = decodeVideo(path.string());
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.frames.size(), static_cast<size_t>(frames.count));

    // At scale 3 the corrected layout is fitted to 960 x 720, while the plain one is 960 x 600
    // with each pixel enlarged by 3 both ways.
    platform::SharpLayout layout = aspectCorrect ? platform::sharpLayoutFor(320 * scale, 240 * scale)
                                                 : platform::SharpLayout{scale, scale, 0, 0, 320 * scale, 200 * scale};
    ASSERT_EQ(video.width, layout.width);
    ASSERT_EQ(video.height, layout.height);
    platform::SharpScaler scaler;
    scaler.setLayout(layout);
    bool allRows[kScreenHeight];
    for (bool& row : allRows) row = true;
    for (int k = 0; k < frames.count; ++k) {
      std::vector<uint32_t> source = frames.colours(k);
      std::vector<uint32_t> want(static_cast<size_t>(layout.width) * layout.height);
      // The top byte is filled for the scaler and masked off again in the comparison, since the
      // decoded frames are compared as 0x00RRGGBB.
      for (uint32_t& p : source) p |= 0xFF000000u;
      // The last argument is the row length in bytes, four per pixel: 3840 for a width of 960.
      scaler.scale(source.data(), allRows, reinterpret_cast<uint8_t*>(want.data()), layout.width * 4);
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(video.frames[k][i], want[i] & 0xFFFFFFu) << "frame " << k << " pixel " << i;
      }
      // A second check that does not go through SharpScaler, so a mistake in the scaler cannot
      // hide by being in both the video and the expected picture.
      if (!aspectCorrect) {
        // Each source pixel is a scale x scale block of its own colour.
        const std::vector<uint32_t> plain = frames.colours(k);
        for (int y = 0; y < layout.height; ++y) {
          for (int x = 0; x < layout.width; ++x) {
            // At scale 3, output pixel (7, 4) must be source pixel (2, 1), which is entry 322.
            ASSERT_EQ(video.frames[k][y * layout.width + x], plain[(y / scale) * kScreenWidth + x / scale]);
          }
        }
      }
    }
  }
}

TEST(VideoWriter, ContainersFromNamesAndWords) {
  EXPECT_EQ(containerForName("a/b/run.MP4"), VideoContainer::kMp4);
  EXPECT_EQ(containerForName("run.webm"), VideoContainer::kWebm);
  EXPECT_EQ(containerForName("run.mkv"), VideoContainer::kMkv);
  // Only the last extension counts, so a name still ending in .part has no container, and neither
  // has a bare word without a dot.
  EXPECT_EQ(containerForName("run.mkv.part"), std::nullopt);
  EXPECT_EQ(containerForName("mkv"), std::nullopt);
  EXPECT_EQ(containerForName("-"), std::nullopt);
  EXPECT_EQ(containerForFormat("webm"), VideoContainer::kWebm);
  EXPECT_EQ(containerForFormat(".webm"), std::nullopt);
  // MP4 is the one that cannot be written straight through; the pipe test below shows the same
  // rule at work.
  EXPECT_FALSE(containerStreams(VideoContainer::kMp4));
  EXPECT_TRUE(containerStreams(VideoContainer::kWebm));
  EXPECT_TRUE(containerStreams(VideoContainer::kMkv));
}

TEST(VideoWriter, FailuresAreOneLineNamingTheFileAndLeaveNothingBehind) {
  const Frames frames;
  const fs::path dir = freshFolder();
  struct Case {
    std::string path;
    VideoContainer container;
    const char* reason;
  };
  const Case cases[] = {
      {"/dev/full", VideoContainer::kMkv, "No space left on device"},
      // A device cannot be read back and rewritten, as an MP4's index needs.
      {"/dev/full", VideoContainer::kMp4, "where it can be read back"},
      {(dir / "missing" / "run.webm").string(), VideoContainer::kWebm, "No such file or directory"},
      {dir.string(), VideoContainer::kMkv, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " as " + containerWord(c.container));
    std::string error;
    EXPECT_FALSE(write(c.path, {c.container, 1, false}, frames, error));
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the message begins with the path.
    EXPECT_EQ(error.rfind(c.path + ": cannot ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // Cleaning up after a failure must not remove the device or put an ordinary file in its place.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // The folder was itself one of the targets, so this also needs it to still exist: is_empty
  // throws on a missing path.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(VideoWriter, AnMp4CannotGoToAPipeButMatroskaCan) {
  const Frames frames;
  const fs::path dir = freshFolder();
  for (const VideoContainer container : {VideoContainer::kMp4, VideoContainer::kMkv}) {
    SCOPED_TRACE(containerWord(container));
    const fs::path fifo = dir / (std::string("pipe.") + containerWord(container));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    size_t received = 0;
    // Opening a fifo blocks until its other end is opened too, so the reader needs its own thread,
    // started before write(). It reads until the writing end is closed.
    std::thread reader([&] {
      std::ifstream in(fifo, std::ios::binary);
      received = std::string(std::istreambuf_iterator<char>(in), {}).size();
    });
    std::string error;
    const bool written = write(fifo, {container, 1, false}, frames, error);
    // Makes received safe to read here. The thread can only end once the fifo has been opened for
    // writing and closed again, so the refused MP4 has to get that far too, or this would hang.
    reader.join();
    if (container == VideoContainer::kMp4) {
      EXPECT_FALSE(written);
      EXPECT_NE(error.find(".webm and .mkv can go to a pipe"), std::string::npos) << error;
      // The refusal must come before the first byte, so that whatever reads the pipe gets no
      // broken beginning of a video.
      EXPECT_EQ(received, 0u);
    } else {
      EXPECT_TRUE(written) << error;
      EXPECT_GT(received, 0u);
    }
  }
}

TEST(VideoWriter, AnAbandonedVideoLeavesNoFile) {
  const Frames frames;
  const fs::path dir = freshFolder();
  {
    VideoWriter writer;
    ASSERT_TRUE(writer.open((dir / "cut.mkv").string(), {VideoContainer::kMkv, 1, false}));
    ASSERT_TRUE(writer.addFrame(frames.indices[0].data(), frames.dacs[0]));
    // Called with a frame already added, so there is a started video to throw away.
    writer.abandon();
  }
  {
    VideoWriter writer;  // and one simply dropped
    ASSERT_TRUE(writer.open((dir / "dropped.mp4").string(), {VideoContainer::kMp4, 1, false}));
    ASSERT_TRUE(writer.addFrame(frames.indices[0].data(), frames.dacs[0]));
  }
  // Checked after both scopes have ended, since the dropped writer can only clean up in its
  // destructor.
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace marshook::media
