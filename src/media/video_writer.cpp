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

// The palette as the scaler's pixels: 0xFFRRGGBB.
void paletteColours(const uint8_t (&rgb)[768], uint32_t (&colours)[256]) {
  for (int c = 0; c < 256; ++c) {
    colours[c] = 0xFF000000u | uint32_t{rgb[3 * c]} << 16 | uint32_t{rgb[3 * c + 1]} << 8 | rgb[3 * c + 2];
  }
}

// One of the lossless encoders that code frames side by side: a thread with
// an encoder of its own, handed one frame at a time. Every frame it codes is
// a key frame, so the frames of all lanes make one stream in frame order.
struct Lane {
  AVCodecContext* codec = nullptr;
  AVFrame* picture = nullptr;
  // The packets of the frame coded, reused from frame to frame.
  std::vector<AVPacket*> packets;
  int packetCount = 0;
  platform::SharpScaler scaler;
  bool allRows[kScreenHeight];
  std::vector<uint32_t> source = std::vector<uint32_t>(kFrameBytes);
  // The frame handed over: its palette indices and colours.
  std::vector<uint8_t> indices = std::vector<uint8_t>(kFrameBytes);
  uint32_t colours[256] = {};
  int64_t pts = 0;

  enum class Turn { kFree, kCoding, kCoded };
  std::mutex mutex;
  std::condition_variable changed;
  Turn turn = Turn::kFree;  // under the mutex, as is stopping
  bool stopping = false;
  int result = 0;  // the last frame's error from the library, or 0
  std::thread thread;

  Lane() {
    for (bool& row : allRows) row = true;
  }
  ~Lane() {
    stop();
    for (AVPacket*& packet : packets) av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
  }

  void start() { thread = std::thread([this] { run(); }); }

  void stop() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }

  // The frame in `indices` and `colours` is ready to be coded.
  void hand(int64_t framePts) {
    pts = framePts;
    {
      std::lock_guard<std::mutex> lock(mutex);
      turn = Turn::kCoding;
    }
    changed.notify_all();
  }

  // Waits for the frame handed last; true if there was one, with its
  // library result in `result` and its packets.
  bool collect() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return turn != Turn::kCoding; });
    const bool coded = turn == Turn::kCoded;
    turn = Turn::kFree;
    return coded;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || turn == Turn::kCoding; });
      if (stopping) return;
      lock.unlock();
      const int coded = code();
      lock.lock();
      result = coded;
      turn = Turn::kCoded;
      changed.notify_all();
    }
  }

  int code() {
    packetCount = 0;
    const int writable = av_frame_make_writable(picture);
    if (writable < 0) return writable;
    for (size_t i = 0; i < source.size(); ++i) source[i] = colours[indices[i]];
    scaler.scale(source.data(), allRows, picture->data[0], picture->linesize[0]);
    picture->pts = pts;
    const int sent = avcodec_send_frame(codec, picture);
    if (sent < 0) return sent;
    return receive();
  }

  // Takes every packet the encoder has ready.
  int receive() {
    for (;;) {
      if (packetCount == static_cast<int>(packets.size())) {
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr) return AVERROR(ENOMEM);
        packets.push_back(packet);
      }
      const int received = avcodec_receive_packet(codec, packets[static_cast<size_t>(packetCount)]);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return 0;
      if (received < 0) return received;
      ++packetCount;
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
  int64_t nextPts = 0;

  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;  // what the encoder is given
  AVPacket* packet = nullptr;
  // The lossy codecs' 4:2:0: straight from the palette at a whole-number
  // scale, or through swscale after the smooth stretch of --aspect-correct.
  std::optional<YuvPlanes> planes;
  SwsContext* convert = nullptr;
  AVFrame* stretched = nullptr;  // the stretch's output, swscale's input

  platform::SharpScaler scaler;
  platform::SharpLayout scalerLayout;
  bool allRows[kScreenHeight];
  std::vector<uint32_t> source = std::vector<uint32_t>(kFrameBytes);  // the frame in colours

  // The lossless video's encoders, frame n coded by lane n % lanes.size()
  // (then `codec` is lane 0's); empty for the other videos.
  std::vector<std::unique_ptr<Lane>> lanes;

  ~State() { release(); }

  bool fail(const char* what, const std::string& reason) {
    // The system's reason for a failed write says more than the library's.
    error = out.name() + ": cannot " + what + " " + (info != nullptr ? info->what : "video") + ": " +
            (out.reason().empty() ? reason : out.reason());
    return false;
  }
  bool failWith(const char* what, int code) { return fail(what, libraryReason(code)); }

  void release() {
    // Lane 0's encoder is also `codec`.
    if (!lanes.empty()) codec = nullptr;
    lanes.clear();
    planes.reset();
    sws_freeContext(convert);
    convert = nullptr;
    av_frame_free(&stretched);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
    if (format != nullptr) avformat_free_context(format);
    format = nullptr;
    stream = nullptr;
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  bool openEncoder();
  bool openLanes(const AVCodec* encoder);
  bool openConversion();
  bool drain(bool flush);
  bool writeCoded(AVPacket* coded);
  bool collect(Lane& lane);
  bool addLaneFrame(const uint8_t* frame, const uint8_t (&rgb)[768]);
  bool closeLanes();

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

bool VideoWriter::State::openEncoder() {
  const AVCodec* encoder = nullptr;
  for (const char* name : info->encoders) {
    if (name != nullptr && encoder == nullptr) encoder = avcodec_find_encoder_by_name(name);
  }
  if (encoder == nullptr) encoder = avcodec_find_encoder(info->codec);
  if (encoder == nullptr) return fail("create", std::string("no ") + avcodec_get_name(info->codec) + " encoder");
  if (settings.container == VideoContainer::kMkv) return openLanes(encoder);
  codec = avcodec_alloc_context3(encoder);
  if (codec == nullptr) return fail("create", "out of memory");

  describePicture(codec, width, height, settings.aspectCorrect);
  AVDictionary* options = nullptr;
  // 4:2:0 is what every player and browser decodes.
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->colorspace = AVCOL_SPC_BT709;
  codec->color_range = AVCOL_RANGE_MPEG;
  codec->gop_size = 4 * kFramesPerSecond;
  if (settings.container == VideoContainer::kMp4) {
    av_dict_set(&options, "preset", "medium", 0);
    av_dict_set(&options, "crf", "18", 0);
    // Each frame thread holds frames of its own, about 14 MB at 1280 x 800;
    // six keep the run under 200 MB, and a short lookahead costs nothing
    // in size on frames that change this little.
    codec->thread_count = threadsWithinMemory(std::min(encoderThreads(), 6), int64_t{width} * height * 3 / 2, 10);
    av_dict_set(&options, "rc-lookahead", "10", 0);
    av_dict_set(&options, "x264-params", "sync-lookahead=0", 0);
  } else {
    // Realtime with the screen-content tools: a third of good/4's processor
    // time for 0.4 dB and 17% more bytes at this crf (tools/record/video-figures).
    codec->bit_rate = 0;  // constant quality
    codec->thread_count = threadsWithinMemory(encoderThreads(), int64_t{width} * height * 3 / 2, 4);
    av_dict_set(&options, "crf", "24", 0);
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "7", 0);
    av_dict_set(&options, "tune-content", "screen", 0);
    av_dict_set(&options, "tile-columns", "2", 0);
    av_dict_set(&options, "row-mt", "1", 0);
  }
  if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(codec, encoder, &options);
  av_dict_free(&options);
  if (opened < 0) return failWith("create", opened);

  stream = avformat_new_stream(format, nullptr);
  if (stream == nullptr) return fail("create", "out of memory");
  stream->time_base = codec->time_base;
  stream->avg_frame_rate = codec->framerate;
  stream->r_frame_rate = codec->framerate;
  stream->sample_aspect_ratio = codec->sample_aspect_ratio;
  const int copied = avcodec_parameters_from_context(stream->codecpar, codec);
  if (copied < 0) return failWith("create", copied);

  picture = av_frame_alloc();
  packet = av_packet_alloc();
  if (picture == nullptr || packet == nullptr) return fail("create", "out of memory");
  picture->format = codec->pix_fmt;
  picture->width = width;
  picture->height = height;
  picture->sample_aspect_ratio = codec->sample_aspect_ratio;
  const int allocated = av_frame_get_buffer(picture, 0);
  if (allocated < 0) return failWith("create", allocated);

  return openConversion();
}

// The lossless video is coded by two encoders side by side, frames taking
// turns: one encoder's slices over threads left most cores waiting on the
// slices the model covers. Each encoder keeps a zeroed buffer of about 160
// bytes a pixel for the largest frame it could make (161 MB at 1280 x 800),
// so a lane costs memory: two coded the demo 1.85 times as fast as one, a
// third only 1.2 times faster again for 45% more memory. Every frame is a
// key frame, so that each stands alone (0.3% larger).
constexpr int kMostLanes = 2;
constexpr int64_t kLaneBytesPerPixel = 160;

bool VideoWriter::State::openLanes(const AVCodec* encoder) {
  const int count = threadsWithinMemory(kMostLanes, int64_t{width} * height * kLaneBytesPerPixel, 1);
  const int threads = std::max(1, encoderThreads() / count);
  for (int k = 0; k < count; ++k) {
    auto lane = std::make_unique<Lane>();
    AVCodecContext* c = avcodec_alloc_context3(encoder);
    lane->codec = c;
    if (c == nullptr) return fail("create", "out of memory");
    describePicture(c, width, height, settings.aspectCorrect);
    c->pix_fmt = AV_PIX_FMT_BGR0;
    c->colorspace = AVCOL_SPC_RGB;
    c->color_range = AVCOL_RANGE_JPEG;
    c->level = 3;
    c->gop_size = 1;
    // Slices are coded in parallel; 16 cost about 1% in size.
    c->slices = 16;
    c->thread_count = threads;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "slicecrc", "1", 0);
    const int opened = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) return failWith("create", opened);
    // The stream has one header: a lane whose encoder wrote another (none
    // does with the same settings) is not used.
    if (k > 0 && (c->extradata_size != lanes[0]->codec->extradata_size ||
                  (c->extradata_size > 0 &&
                   std::memcmp(c->extradata, lanes[0]->codec->extradata, static_cast<size_t>(c->extradata_size)) != 0))) {
      break;
    }
    lane->picture = av_frame_alloc();
    if (lane->picture == nullptr) return fail("create", "out of memory");
    lane->picture->format = c->pix_fmt;
    lane->picture->width = width;
    lane->picture->height = height;
    lane->picture->sample_aspect_ratio = c->sample_aspect_ratio;
    const int allocated = av_frame_get_buffer(lane->picture, 0);
    if (allocated < 0) return failWith("create", allocated);
    lane->scaler.setLayout(scalerLayout);
    lanes.push_back(std::move(lane));
  }
  codec = lanes[0]->codec;

  stream = avformat_new_stream(format, nullptr);
  if (stream == nullptr) return fail("create", "out of memory");
  stream->time_base = codec->time_base;
  stream->avg_frame_rate = codec->framerate;
  stream->r_frame_rate = codec->framerate;
  stream->sample_aspect_ratio = codec->sample_aspect_ratio;
  const int copied = avcodec_parameters_from_context(stream->codecpar, codec);
  if (copied < 0) return failWith("create", copied);
  for (const std::unique_ptr<Lane>& lane : lanes) lane->start();
  return true;
}

bool VideoWriter::State::openConversion() {
  if (!settings.aspectCorrect) {
    planes.emplace(settings.scale);
    return true;
  }
  stretched = av_frame_alloc();
  if (stretched == nullptr) return fail("create", "out of memory");
  stretched->format = kScaledFormat;
  stretched->width = width;
  stretched->height = height;
  const int allocated = av_frame_get_buffer(stretched, 0);
  if (allocated < 0) return failWith("create", allocated);
  convert = sws_alloc_context();
  if (convert == nullptr) return fail("create", "out of memory");
  av_opt_set_int(convert, "srcw", width, 0);
  av_opt_set_int(convert, "srch", height, 0);
  av_opt_set_int(convert, "src_format", kScaledFormat, 0);
  av_opt_set_int(convert, "dstw", width, 0);
  av_opt_set_int(convert, "dsth", height, 0);
  av_opt_set_int(convert, "dst_format", codec->pix_fmt, 0);
  av_opt_set_int(convert, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
  av_opt_set_int(convert, "threads", encoderThreads(), 0);
  if (sws_init_context(convert, nullptr, nullptr) < 0) return fail("create", "cannot convert the colours");
  // Full-range screen colours into studio-range BT.709, as tagged.
  sws_setColorspaceDetails(convert, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709),
                           0, 0, 1 << 16, 1 << 16);
  return true;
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
  s.scaler.setLayout(layout);
  s.scalerLayout = layout;
  for (bool& row : s.allRows) row = true;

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

bool VideoWriter::State::writeCoded(AVPacket* coded) {
  if (coded->duration == 0) coded->duration = 1;
  av_packet_rescale_ts(coded, codec->time_base, stream->time_base);
  coded->stream_index = stream->index;
  const int written = av_interleaved_write_frame(format, coded);
  return written >= 0 || failWith("write", written);
}

bool VideoWriter::State::drain(bool flush) {
  for (;;) {
    const int received = avcodec_receive_packet(codec, packet);
    if (received == AVERROR(EAGAIN) || (flush && received == AVERROR_EOF)) return true;
    if (received < 0) return failWith("write", received);
    if (!writeCoded(packet)) return false;
  }
}

// Waits for the lane's last frame and writes it.
bool VideoWriter::State::collect(Lane& lane) {
  if (!lane.collect()) return true;
  if (lane.result < 0) return failWith("write", lane.result);
  for (int k = 0; k < lane.packetCount; ++k) {
    if (!writeCoded(lane.packets[static_cast<size_t>(k)])) return false;
  }
  return true;
}

// Frame n goes to lane n % lanes, once that lane's frame n - lanes is
// written: so the frames are written in order.
bool VideoWriter::State::addLaneFrame(const uint8_t* frame, const uint8_t (&rgb)[768]) {
  Lane& lane = *lanes[static_cast<size_t>(nextPts % static_cast<int64_t>(lanes.size()))];
  if (!collect(lane)) return false;
  std::memcpy(lane.indices.data(), frame, kFrameBytes);
  paletteColours(rgb, lane.colours);
  lane.hand(nextPts++);
  return true;
}

// The frames still being coded, oldest first, then whatever the encoders
// held back (a key-frame-only encoder holds nothing).
bool VideoWriter::State::closeLanes() {
  const auto count = static_cast<int64_t>(lanes.size());
  for (int64_t k = 0; k < count; ++k) {
    if (!collect(*lanes[static_cast<size_t>((nextPts + k) % count)])) return false;
  }
  for (const std::unique_ptr<Lane>& lane : lanes) {
    lane->stop();
    const int sent = avcodec_send_frame(lane->codec, nullptr);
    if (sent < 0) return failWith("write", sent);
    lane->packetCount = 0;
    const int received = lane->receive();
    if (received < 0) return failWith("write", received);
    for (int k = 0; k < lane->packetCount; ++k) {
      if (!writeCoded(lane->packets[static_cast<size_t>(k)])) return false;
    }
  }
  return true;
}

bool VideoWriter::addFrame(const uint8_t* frame, const platform::Dac& dac) {
  State& s = *state_;
  if (s.codec == nullptr || !s.error.empty()) return false;
  uint8_t rgb[768];
  dac.toRgb8(rgb);
  if (!s.lanes.empty()) return s.addLaneFrame(frame, rgb);

  // The encoder may still hold the last picture.
  const int writable = av_frame_make_writable(s.picture);
  if (writable < 0) return s.failWith("write", writable);
  if (s.planes) {
    s.planes->convert(frame, rgb, s.picture->data[0], s.picture->linesize[0], s.picture->data[1],
                      s.picture->linesize[1], s.picture->data[2], s.picture->linesize[2]);
  } else {
    // Stretched to square pixels in colours, then converted.
    uint32_t colours[256];
    paletteColours(rgb, colours);
    for (int i = 0; i < kFrameBytes; ++i) s.source[static_cast<size_t>(i)] = colours[frame[i]];
    s.scaler.scale(s.source.data(), s.allRows, s.stretched->data[0], s.stretched->linesize[0]);
    const int converted = sws_scale_frame(s.convert, s.picture, s.stretched);
    if (converted < 0) return s.failWith("write", converted);
  }
  s.picture->pts = s.nextPts++;
  const int sent = avcodec_send_frame(s.codec, s.picture);
  if (sent < 0) return s.failWith("write", sent);
  return s.drain(false);
}

bool VideoWriter::close() {
  State& s = *state_;
  if (s.codec == nullptr || !s.error.empty()) {
    abandon();
    return false;
  }
  bool ok;
  if (!s.lanes.empty()) {
    ok = s.closeLanes();
  } else {
    const int sent = avcodec_send_frame(s.codec, nullptr);
    ok = sent >= 0 ? s.drain(true) : s.failWith("write", sent);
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
