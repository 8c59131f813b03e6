#include "media/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "display/surface.h"
#include "media/output_file.h"
#include "media/yuv_planes.h"
#include "platform/sharp_scaler.h"

namespace marshook::media {
namespace {

// The scaled picture as the sharp scaler writes it: one native 32-bit
// 0xFFRRGGBB per pixel, which is bgr0 in memory on a little-endian machine.
constexpr AVPixelFormat kScaledFormat = AV_PIX_FMT_0RGB32;
constexpr int kIoBufferSize = 64 * 1024;

// The libraries' own messages would make a second line beside ours, and the
// encoders chatter; the last error is kept to give a reason where the
// system has none.
std::mutex logMutex;
char lastLibraryError[256];

void keepLastError(void* context, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[sizeof lastLibraryError];
  int prefix = 0;  // without the "[libx264 @ 0x...]" of the log
  av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
  std::lock_guard<std::mutex> lock(logMutex);
  std::memcpy(lastLibraryError, line, length + 1);
}

std::string takeLastLibraryError() {
  std::lock_guard<std::mutex> lock(logMutex);
  std::string text = lastLibraryError;
  lastLibraryError[0] = '\0';
  return text;
}

bool endsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const char c = text[text.size() - end.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
  }
  return true;
}

struct ContainerInfo {
  VideoContainer container;
  const char* word;       // the extension and the format word
  const char* muxer;      // libavformat's name for it
  const char* encoders[2];  // by preference
  AVCodecID codec;
  const char* what;       // for messages
};

constexpr ContainerInfo kContainers[] = {
    {VideoContainer::kMp4, "mp4", "mp4", {"libx264", nullptr}, AV_CODEC_ID_H264, "MP4 video"},
    {VideoContainer::kWebm, "webm", "webm", {"libvpx-vp9", nullptr}, AV_CODEC_ID_VP9, "WebM video"},
    {VideoContainer::kMkv, "mkv", "matroska", {"ffv1", nullptr}, AV_CODEC_ID_FFV1, "Matroska video"},
};

const ContainerInfo& infoFor(VideoContainer container) {
  for (const ContainerInfo& info : kContainers) {
    if (info.container == container) return info;
  }
  return kContainers[0];
}

// The encoders' and the converter's threads: the machine's cores, within
// what the codecs take.
int encoderThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(cores == 0 ? 4 : cores < 16 ? cores : 16);
}

// Each encoder thread holds pictures of its own, so at large scales the
// threads are what the memory goes on: as many as keep about 1 GB of them,
// where one thread holds `picturesPerThread` pictures of `pictureBytes`.
int threadsWithinMemory(int threads, int64_t pictureBytes, int picturesPerThread) {
  constexpr int64_t kBudget = int64_t{1} << 30;
  const int64_t fit = kBudget / (pictureBytes * picturesPerThread);
  return static_cast<int>(std::clamp<int64_t>(fit, 1, threads));
}

std::string libraryReason(int code) {
  std::string logged = takeLastLibraryError();
  if (!logged.empty()) return logged;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

std::optional<VideoContainer> containerForName(std::string_view path) {
  for (const ContainerInfo& info : kContainers) {
    if (endsWith(path, std::string(".") + info.word)) return info.container;
  }
  return std::nullopt;
}

std::optional<VideoContainer> containerForFormat(std::string_view format) {
  for (const ContainerInfo& info : kContainers) {
    if (format == info.word) return info.container;
  }
  return std::nullopt;
}

const char* containerWord(VideoContainer container) { return infoFor(container).word; }

bool containerStreams(VideoContainer container) { return container != VideoContainer::kMp4; }

namespace {

// Key frames every 4 s: where a lossy video can be cut, and the runs its
// lanes take turns on.
constexpr int64_t kKeyFrameSpacing = 4 * VideoWriter::kFramesPerSecond;

// A second lane coded the demo's lossless and VP9 videos 2.2 times as fast
// (tools/record/video-figures); a third gave the lossless one only 1.2
// times more for 45% more memory. A lane's encoder costs memory by the pixel:
// FFV1 keeps a zeroed buffer of about 160 bytes a pixel for the largest
// frame it could make (161 MB at 1280 x 800), VP9 about 180 with its
// threads' frames; as many lanes as fit in about 1 GB.
constexpr int kMostLanes = 2;
constexpr int64_t kFfv1LaneBytesPerPixel = 160;
constexpr int64_t kVp9LaneBytesPerPixel = 180;

// The palette as the scaler's pixels: 0xFFRRGGBB.
void paletteColours(const uint8_t (&rgb)[768], uint32_t (&colours)[256]) {
  for (int c = 0; c < 256; ++c) {
    colours[c] = 0xFF000000u | uint32_t{rgb[3 * c]} << 16 | uint32_t{rgb[3 * c + 1]} << 8 | rgb[3 * c + 2];
  }
}

// What every video's encoder is told of the picture.
void describePicture(AVCodecContext* codec, int width, int height, bool aspectCorrect) {
  codec->width = width;
  codec->height = height;
  codec->time_base = {1, VideoWriter::kFramesPerSecond};
  codec->framerate = {VideoWriter::kFramesPerSecond, 1};
  codec->sample_aspect_ratio = aspectCorrect ? AVRational{1, 1} : AVRational{5, 6};
  codec->color_primaries = AVCOL_PRI_BT709;
  codec->color_trc = AVCOL_TRC_BT709;
}

// A video's frames are coded by one or more encoders, each a thread of its
// own (a lane), in runs: run r, frames r * run to r * run + run - 1, goes to
// lane r % lanes, and begins with a key frame, so that runs coded apart make
// one stream. One encoder's own threads left most cores waiting: the
// lossless one on the slices the model covers, VP9 on its frame's serial
// parts. Several lanes take encoders that hand each frame's packet back as
// it is coded, so that the packets can be put in frame order.
struct LanePlan {
  int lanes = 1;
  int64_t run = 1;
  int threads = 1;  // each lane's encoder's
  int waiting = 2;  // frames a lane holds before the recorder waits for it
};

// The frames run after run over a lane's ring, the packets back. What the
// recorder and the lane share is under the writer's lanes mutex.
struct Lane {
  AVCodecContext* codec = nullptr;
  AVFrame* picture = nullptr;  // what the encoder is given
  // Into the picture: 4:2:0 straight from the palette at a whole-number
  // scale; or the sharp scaler's colours, as they are for the lossless
  // video, else through swscale after the smooth stretch of --aspect-correct.
  std::optional<YuvPlanes> planes;
  platform::SharpScaler scaler;
  bool allRows[kScreenHeight];
  std::vector<uint32_t> source = std::vector<uint32_t>(kFrameBytes);
  SwsContext* convert = nullptr;
  AVFrame* stretched = nullptr;  // the stretch's output, swscale's input

  struct Frame {
    std::vector<uint8_t> indices = std::vector<uint8_t>(kFrameBytes);
    uint8_t rgb[768] = {};
    int64_t pts = 0;
  };
  std::vector<Frame> ring;
  size_t first = 0, count = 0;  // the frames waiting, the first being coded
  std::deque<AVPacket*> coded;  // in order, not yet written
  bool ending = false, ended = false;
  int result = 0;  // the first error from the library
  std::thread thread;

  Lane() {
    for (bool& row : allRows) row = true;
  }
  ~Lane() {
    for (AVPacket*& packet : coded) av_packet_free(&packet);
    sws_freeContext(convert);
    av_frame_free(&stretched);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
  }

  // The frame into the picture; a library error, or 0.
  int convertFrame(const Frame& frame) {
    const int writable = av_frame_make_writable(picture);
    if (writable < 0) return writable;
    if (planes) {
      planes->convert(frame.indices.data(), frame.rgb, picture->data[0], picture->linesize[0], picture->data[1],
                      picture->linesize[1], picture->data[2], picture->linesize[2]);
      return 0;
    }
    uint32_t colours[256];
    paletteColours(frame.rgb, colours);
    for (size_t i = 0; i < source.size(); ++i) source[i] = colours[frame.indices[i]];
    if (convert == nullptr) {
      scaler.scale(source.data(), allRows, picture->data[0], picture->linesize[0]);
      return 0;
    }
    scaler.scale(source.data(), allRows, stretched->data[0], stretched->linesize[0]);
    const int converted = sws_scale_frame(convert, picture, stretched);
    return converted < 0 ? converted : 0;
  }

  // Every packet the encoder has ready, into `out`.
  int receive(std::vector<AVPacket*>& out) {
    for (;;) {
      AVPacket* packet = av_packet_alloc();
      if (packet == nullptr) return AVERROR(ENOMEM);
      const int received = avcodec_receive_packet(codec, packet);
      if (received < 0) {
        av_packet_free(&packet);
        return received == AVERROR(EAGAIN) || received == AVERROR_EOF ? 0 : received;
      }
      out.push_back(packet);
    }
  }
};

}  // namespace

struct VideoWriter::State {
  VideoSettings settings;
  const ContainerInfo* info = nullptr;
  OutputFile out;
  std::string error;
  int width = 0, height = 0;
  platform::SharpLayout layout;
  int64_t nextPts = 0;

  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVStream* stream = nullptr;

  LanePlan plan;
  std::vector<std::unique_ptr<Lane>> lanes;
  std::mutex mutex;
  std::condition_variable work;  // for the lanes: a frame waits, or the end
  std::condition_variable done;  // for the recorder: a frame coded
  bool stopping = false;

  ~State() { release(); }

  bool fail(const char* what, const std::string& reason) {
    // The system's reason for a failed write says more than the library's.
    error = out.name() + ": cannot " + what + " " + (info != nullptr ? info->what : "video") + ": " +
            (out.reason().empty() ? reason : out.reason());
    return false;
  }
  bool failWith(const char* what, int code) { return fail(what, libraryReason(code)); }

  void release() {
    stopLanes();
    lanes.clear();
    if (format != nullptr) avformat_free_context(format);
    format = nullptr;
    stream = nullptr;
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  void stopLanes() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    work.notify_all();
    for (const std::unique_ptr<Lane>& lane : lanes) {
      if (lane->thread.joinable()) lane->thread.join();
    }
    stopping = false;
  }

  bool openEncoder();
  void configure(AVCodecContext* codec, AVDictionary** options);
  bool openLane(const AVCodec* encoder);
  bool openConversion(Lane& lane);
  void runLane(Lane& lane);
  bool writeCoded(AVPacket* coded);
  bool writeReady(std::unique_lock<std::mutex>& lock, bool ending);

  static int writePacket(void* opaque, uint8_t* data, int size) {
    auto* out = static_cast<OutputFile*>(opaque);
    return out->write(data, static_cast<size_t>(size)) ? size : AVERROR(EIO);
  }
  static int64_t seekOutput(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<OutputFile*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return out->size();
    const int64_t at = out->seek(offset, whence);
    return at >= 0 ? at : AVERROR(EIO);
  }
};

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {}
VideoWriter::~VideoWriter() { abandon(); }

int VideoWriter::width() const { return state_->width; }
int VideoWriter::height() const { return state_->height; }
const std::string& VideoWriter::error() const { return state_->error; }
const std::string& VideoWriter::name() const { return state_->out.name(); }


void VideoWriter::State::configure(AVCodecContext* codec, AVDictionary** options) {
  describePicture(codec, width, height, settings.aspectCorrect);
  codec->thread_count = plan.threads;
  if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (settings.container == VideoContainer::kMkv) {
    codec->pix_fmt = AV_PIX_FMT_BGR0;
    codec->colorspace = AVCOL_SPC_RGB;
    codec->color_range = AVCOL_RANGE_JPEG;
    codec->level = 3;
    // Every frame stands alone (0.3% larger than a key frame every 12).
    codec->gop_size = 1;
    // Slices are coded in parallel; 16 cost about 1% in size.
    codec->slices = 16;
    av_dict_set(options, "slicecrc", "1", 0);
    return;
  }
  // 4:2:0 is what every player and browser decodes.
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->colorspace = AVCOL_SPC_BT709;
  codec->color_range = AVCOL_RANGE_MPEG;
  codec->gop_size = static_cast<int>(kKeyFrameSpacing);
  if (settings.container == VideoContainer::kMp4) {
    av_dict_set(options, "preset", "medium", 0);
    av_dict_set(options, "crf", "18", 0);
    // A short lookahead costs nothing in size on frames that change this little.
    av_dict_set(options, "rc-lookahead", "10", 0);
    av_dict_set(options, "x264-params", "sync-lookahead=0", 0);
  } else {
    // Realtime with the screen-content tools: a third of good/4's processor
    // time for 0.4 dB and 17% more bytes at this crf (tools/record/video-figures).
    codec->bit_rate = 0;  // constant quality
    av_dict_set(options, "crf", "24", 0);
    av_dict_set(options, "deadline", "realtime", 0);
    av_dict_set(options, "cpu-used", "7", 0);
    av_dict_set(options, "tune-content", "screen", 0);
    av_dict_set(options, "tile-columns", "2", 0);
    av_dict_set(options, "row-mt", "1", 0);
  }
}

bool VideoWriter::State::openEncoder() {
  const AVCodec* encoder = nullptr;
  for (const char* name : info->encoders) {
    if (name != nullptr && encoder == nullptr) encoder = avcodec_find_encoder_by_name(name);
  }
  if (encoder == nullptr) encoder = avcodec_find_encoder(info->codec);
  if (encoder == nullptr) return fail("create", std::string("no ") + avcodec_get_name(info->codec) + " encoder");

  const int64_t pixels = int64_t{width} * height;
  plan = {};
  if (settings.container == VideoContainer::kMp4) {
    // Each x264 frame thread holds frames of its own, about 14 MB at
    // 1280 x 800: six keep the run under 200 MB. Its packets come back
    // frames after their pictures, so it is one lane.
    plan.run = INT64_MAX;
    plan.threads = threadsWithinMemory(std::min(encoderThreads(), 6), pixels * 3 / 2, 10);
  } else if (settings.container == VideoContainer::kWebm) {
    // A run is the key frames' spacing; a whole run may wait, so that the
    // second lane has its run while the first is coded (64 KB a frame).
    plan.lanes = threadsWithinMemory(kMostLanes, pixels * kVp9LaneBytesPerPixel, 1);
    plan.run = kKeyFrameSpacing;
    plan.waiting = static_cast<int>(plan.lanes > 1 ? kKeyFrameSpacing : 2);
    plan.threads = threadsWithinMemory(std::max(1, encoderThreads() / plan.lanes), pixels * 3 / 2, 4);
  } else {
    plan.lanes = threadsWithinMemory(kMostLanes, pixels * kFfv1LaneBytesPerPixel, 1);
    plan.threads = std::max(1, encoderThreads() / plan.lanes);
  }
  for (int k = 0; k < plan.lanes; ++k) {
    if (!openLane(encoder)) return false;
    // The stream has one header: a lane whose encoder wrote another (none
    // does with the same settings) is left out.
    const AVCodecContext* first = lanes[0]->codec;
    const AVCodecContext* last = lanes.back()->codec;
    if (last->extradata_size != first->extradata_size ||
        (first->extradata_size > 0 &&
         std::memcmp(last->extradata, first->extradata, static_cast<size_t>(first->extradata_size)) != 0)) {
      lanes.pop_back();
      break;
    }
  }
  plan.lanes = static_cast<int>(lanes.size());

  const AVCodecContext* codec = lanes[0]->codec;
  stream = avformat_new_stream(format, nullptr);
  if (stream == nullptr) return fail("create", "out of memory");
  stream->time_base = codec->time_base;
  stream->avg_frame_rate = codec->framerate;
  stream->r_frame_rate = codec->framerate;
  stream->sample_aspect_ratio = codec->sample_aspect_ratio;
  const int copied = avcodec_parameters_from_context(stream->codecpar, codec);
  if (copied < 0) return failWith("create", copied);
  for (const std::unique_ptr<Lane>& lane : lanes) {
    Lane* const l = lane.get();
    lane->thread = std::thread([this, l] { runLane(*l); });
  }
  return true;
}

bool VideoWriter::State::openLane(const AVCodec* encoder) {
  lanes.push_back(std::make_unique<Lane>());
  Lane& lane = *lanes.back();
  lane.codec = avcodec_alloc_context3(encoder);
  if (lane.codec == nullptr) return fail("create", "out of memory");
  AVDictionary* options = nullptr;
  configure(lane.codec, &options);
  const int opened = avcodec_open2(lane.codec, encoder, &options);
  av_dict_free(&options);
  if (opened < 0) return failWith("create", opened);

  lane.picture = av_frame_alloc();
  if (lane.picture == nullptr) return fail("create", "out of memory");
  lane.picture->format = lane.codec->pix_fmt;
  lane.picture->width = width;
  lane.picture->height = height;
  lane.picture->sample_aspect_ratio = lane.codec->sample_aspect_ratio;
  const int allocated = av_frame_get_buffer(lane.picture, 0);
  if (allocated < 0) return failWith("create", allocated);
  lane.ring.resize(static_cast<size_t>(plan.waiting));
  lane.scaler.setLayout(layout);
  return openConversion(lane);
}

bool VideoWriter::State::openConversion(Lane& lane) {
  if (lane.codec->pix_fmt == kScaledFormat) return true;  // the scaler's own pixels
  if (!settings.aspectCorrect) {
    lane.planes.emplace(settings.scale);
    return true;
  }
  lane.stretched = av_frame_alloc();
  if (lane.stretched == nullptr) return fail("create", "out of memory");
  lane.stretched->format = kScaledFormat;
  lane.stretched->width = width;
  lane.stretched->height = height;
  const int allocated = av_frame_get_buffer(lane.stretched, 0);
  if (allocated < 0) return failWith("create", allocated);
  SwsContext* convert = sws_alloc_context();
  lane.convert = convert;
  if (convert == nullptr) return fail("create", "out of memory");
  av_opt_set_int(convert, "srcw", width, 0);
  av_opt_set_int(convert, "srch", height, 0);
  av_opt_set_int(convert, "src_format", kScaledFormat, 0);
  av_opt_set_int(convert, "dstw", width, 0);
  av_opt_set_int(convert, "dsth", height, 0);
  av_opt_set_int(convert, "dst_format", lane.codec->pix_fmt, 0);
  av_opt_set_int(convert, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
  av_opt_set_int(convert, "threads", std::max(1, encoderThreads() / plan.lanes), 0);
  if (sws_init_context(convert, nullptr, nullptr) < 0) return fail("create", "cannot convert the colours");
  // Full-range screen colours into studio-range BT.709, as tagged.
  sws_setColorspaceDetails(convert, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709),
                           0, 0, 1 << 16, 1 << 16);
  return true;
}

// A lane's thread: the frames waiting, one by one, then the encoder's end.
void VideoWriter::State::runLane(Lane& lane) {
  std::unique_lock<std::mutex> lock(mutex);
  std::vector<AVPacket*> packets;
  for (;;) {
    work.wait(lock, [&] { return stopping || lane.count > 0 || (lane.ending && !lane.ended); });
    if (stopping) return;
    packets.clear();
    int result;
    if (lane.count > 0) {
      // The recorder writes only the slots after the waiting frames.
      const Lane::Frame& frame = lane.ring[lane.first];
      lock.unlock();
      result = lane.convertFrame(frame);
      if (result == 0) {
        lane.picture->pts = frame.pts;
        const bool runStarts = plan.lanes > 1 && frame.pts % plan.run == 0;
        lane.picture->pict_type = runStarts ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        result = avcodec_send_frame(lane.codec, lane.picture);
      }
      if (result >= 0) result = lane.receive(packets);
      lock.lock();
      lane.first = (lane.first + 1) % lane.ring.size();
      --lane.count;
    } else {
      lock.unlock();
      result = avcodec_send_frame(lane.codec, nullptr);
      if (result >= 0) result = lane.receive(packets);
      lock.lock();
      lane.ended = true;
    }
    for (AVPacket* packet : packets) lane.coded.push_back(packet);
    if (result < 0 && lane.result == 0) lane.result = result;
    done.notify_all();
  }
}

bool VideoWriter::State::writeCoded(AVPacket* coded) {
  if (coded->duration == 0) coded->duration = 1;
  av_packet_rescale_ts(coded, lanes[0]->codec->time_base, stream->time_base);
  coded->stream_index = stream->index;
  const int written = av_interleaved_write_frame(format, coded);
  av_packet_free(&coded);
  return written >= 0 || failWith("write", written);
}

// Writes the packets that can be written in frame order: of several lanes,
// those of frames before any a lane has still to code (all of them once
// every lane has ended); of one, all.
bool VideoWriter::State::writeReady(std::unique_lock<std::mutex>& lock, bool ending) {
  for (const std::unique_ptr<Lane>& lane : lanes) {
    if (lane->result < 0) return failWith("write", lane->result);
  }
  int64_t before = INT64_MAX;
  if (lanes.size() > 1) {
    if (!ending) before = nextPts;
    for (const std::unique_ptr<Lane>& lane : lanes) {
      if (lane->count > 0) before = std::min(before, lane->ring[lane->first].pts);
      if (ending && !lane->ended) before = INT64_MIN;
    }
  }
  for (;;) {
    Lane* next = nullptr;
    for (const std::unique_ptr<Lane>& lane : lanes) {
      if (lane->coded.empty() || lane->coded.front()->pts >= before) continue;
      if (next == nullptr || lane->coded.front()->pts < next->coded.front()->pts) next = lane.get();
    }
    if (next == nullptr) return true;
    AVPacket* coded = next->coded.front();
    next->coded.pop_front();
    lock.unlock();
    const bool written = writeCoded(coded);
    lock.lock();
    if (!written) return false;
  }
}

bool VideoWriter::open(const std::string& path, const VideoSettings& settings) {
  State& s = *state_;
  s.release();
  s.error.clear();
  s.settings = settings;
  s.info = &infoFor(settings.container);
  s.nextPts = 0;
  av_log_set_callback(keepLastError);
  takeLastLibraryError();

  if (settings.scale < 1 || settings.scale > VideoSettings::kMaxScale) return s.fail("create", "scale out of range");
  platform::SharpLayout layout{settings.scale, settings.scale, 0, 0, kScreenWidth * settings.scale,
                               kScreenHeight * settings.scale};
  if (settings.aspectCorrect) layout = platform::sharpLayoutFor(kScreenWidth * settings.scale, kScreenHeight * 6 / 5 * settings.scale);
  s.width = layout.width;
  s.height = layout.height;
  s.layout = layout;

  if (!s.out.open(path)) return s.fail("create", "");
  if (!s.out.seekable() && !containerStreams(settings.container)) {
    s.out.abandon();
    return s.fail("create", "an MP4 file must be written where it can be read back and rewritten; "
                            ".webm and .mkv can go to a pipe");
  }

  const int allocated = avformat_alloc_output_context2(&s.format, nullptr, s.info->muxer, nullptr);
  if (allocated < 0 || s.format == nullptr) return s.failWith("create", allocated);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return s.fail("create", "out of memory");
  s.io = avio_alloc_context(buffer, kIoBufferSize, 1, &s.out, nullptr, State::writePacket,
                            s.out.seekable() ? State::seekOutput : nullptr);
  if (s.io == nullptr) {
    av_free(buffer);
    return s.fail("create", "out of memory");
  }
  s.io->seekable = s.out.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;

  if (!s.openEncoder()) return false;
  const int header = avformat_write_header(s.format, nullptr);
  if (header < 0) return s.failWith("write", header);
  return true;
}


bool VideoWriter::addFrame(const uint8_t* frame, const platform::Dac& dac) {
  State& s = *state_;
  if (s.lanes.empty() || !s.error.empty()) return false;
  std::unique_lock<std::mutex> lock(s.mutex);
  Lane& lane = *s.lanes[static_cast<size_t>((s.nextPts / s.plan.run) % s.plan.lanes)];
  s.done.wait(lock, [&] { return lane.count < lane.ring.size() || lane.result < 0; });
  if (lane.result < 0) return s.failWith("write", lane.result);
  Lane::Frame& waiting = lane.ring[(lane.first + lane.count) % lane.ring.size()];
  std::memcpy(waiting.indices.data(), frame, kFrameBytes);
  dac.toRgb8(waiting.rgb);
  waiting.pts = s.nextPts++;
  ++lane.count;
  s.work.notify_all();
  return s.writeReady(lock, false);
}

bool VideoWriter::close() {
  State& s = *state_;
  if (s.lanes.empty() || !s.error.empty()) {
    abandon();
    return false;
  }
  bool ok = true;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    for (const std::unique_ptr<Lane>& lane : s.lanes) lane->ending = true;
    s.work.notify_all();
    for (;;) {
      ok = s.writeReady(lock, true);
      const bool ended = std::all_of(s.lanes.begin(), s.lanes.end(), [](const std::unique_ptr<Lane>& lane) {
        return lane->ended && lane->coded.empty();
      });
      if (!ok || ended) break;
      s.done.wait(lock);
    }
  }
  if (ok) {
    const int trailer = av_write_trailer(s.format);
    if (trailer < 0) ok = s.failWith("write", trailer);
  }
  if (ok) {
    avio_flush(s.io);
    if (s.io->error < 0) ok = s.failWith("write", s.io->error);
  }
  s.release();
  if (!ok) {
    s.out.abandon();
    return false;
  }
  if (!s.out.commit()) return s.fail("write", "");
  return true;
}

void VideoWriter::abandon() {
  state_->release();
  state_->out.abandon();
}

}  // namespace marshook::media
