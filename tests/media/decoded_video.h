/*
 * Decodes a single-stream video file into memory so that tests can compare its properties,
 * timestamps and pixels. The stream's description is copied first, then each packet is sent to the
 * decoder and the frames it yields are taken at once, and a last empty packet brings out those
 * still held back. Every exit after the file is opened goes through one cleanup step, and a
 * failure is reported as text in the result.
 */
#pragma once

// A video file read back whole with FFmpeg's libraries, every frame turned
// into bgr0 (for 4:2:0 streams through swscale, so only roughly).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace marshook::testing {

// The n-th timestamp belongs to the n-th frame. After an error in the middle, the frames decoded
// before it remain, so check `error` before trusting the count.
struct DecodedVideo {
  std::string error;  // empty when the whole file was read
  std::string container, codec, pixelFormat;
  int width = 0, height = 0;
  AVRational sampleAspect{0, 1};
  AVRational frameRate{0, 1};  // the stream's guess from its timestamps
  std::vector<int64_t> timestamps;  // of each frame, in the stream's time base
  AVRational timeBase{0, 1};
  std::vector<std::vector<uint32_t>> frames;  // width * height, native 0x00RRGGBB
};

inline DecodedVideo decodeVideo(const std::string& path) {
  DecodedVideo video;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    video.error = "cannot open";
    return video;
  }
  AVCodecContext* codec = nullptr;
  SwsContext* convert = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // Releases everything and hands back the result; null means success and leaves `error` empty.
  // The FFmpeg calls used here accept null pointers, so it can run before the codec or the
  // converter exists.
  auto finish = [&](const char* error) {
    if (error != nullptr) video.error = error;
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return video;
  };
  if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) return finish("no one stream");
  const AVStream* stream = format->streams[0];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  codec = avcodec_alloc_context3(decoder);
  // A missing decoder is looked for before the context is used, as allocating a context without
  // one is allowed and proves nothing.
  if (decoder == nullptr || codec == nullptr || avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
      avcodec_open2(codec, decoder, nullptr) < 0) {
    return finish("no decoder");
  }
  video.container = format->iformat->name;
  video.codec = decoder->name;
  video.pixelFormat = av_get_pix_fmt_name(codec->pix_fmt);
  video.width = codec->width;
  video.height = codec->height;
  video.sampleAspect = stream->sample_aspect_ratio;
  video.frameRate = stream->r_frame_rate;
  video.timeBase = stream->time_base;

  // Takes all the frames the decoder has ready. EAGAIN means it wants another packet and EOF that
  // it is drained; both are normal ends, and other negative codes are failures.
  auto take = [&]() -> bool {
    for (;;) {
      const int received = avcodec_receive_frame(codec, frame);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) return false;
      std::vector<uint32_t> pixels(static_cast<size_t>(frame->width) * frame->height);
      // Reuses the converter while size and format stay the same, and replaces it, freeing the old
      // one, when they change between frames.
      convert = sws_getCachedContext(convert, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr,
                                     nullptr);
      if (convert == nullptr) return false;
      // As the stream is tagged; swscale would take BT.601 otherwise.
      const int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
      // Source range follows the frame's tag, the output is full range, and brightness 0 with
      // contrast and saturation 1 << 16 (1.0 in 16.16) leaves the picture unadjusted.
      sws_setColorspaceDetails(convert, sws_getCoefficients(space), frame->color_range == AVCOL_RANGE_JPEG,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
      const int pitch[1] = {frame->width * 4};
      sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, pitch);
      // Clears the unused top byte, so that pixels compare equal to plain 0x00RRGGBB values.
      for (uint32_t& p : pixels) p &= 0xFFFFFFu;
      video.frames.push_back(std::move(pixels));
      video.timestamps.push_back(frame->best_effort_timestamp);
      av_frame_unref(frame);
    }
  };
  for (;;) {
    const int read = av_read_frame(format, packet);
    if (read == AVERROR_EOF) break;
    if (read < 0) return finish("read error");
    const int sent = avcodec_send_packet(codec, packet);
    // The decoder holds its own reference to the data it needs, so the packet can be released
    // before the result is checked.
    av_packet_unref(packet);
    if (sent < 0 || !take()) return finish("decode error");
  }
  // A null packet starts the draining; without it, frames the decoder holds back for reordering
  // would be lost.
  if (avcodec_send_packet(codec, nullptr) < 0 || !take()) return finish("decode error at the end");
  return finish(nullptr);
}

}  // namespace marshook::testing
