/*
 * Decodes a recording into memory: pictures as pixel words with their timestamps, and sound as
 * floats. DecodeVideo opens the container, picks the first video and the first audio stream, and
 * sends each packet to its stream's decoder. After every packet Drain collects the frames that are
 * ready and passes them to TakeVideo or TakeAudio, which append to the result. When the packets
 * run out, both decoders are flushed the same way. A Reader owns the FFmpeg objects throughout,
 * including the one frame and packet that are reused.
 */
#include "decoded_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {
// Its destructor makes early returns possible: FFmpeg's free functions accept null, so a Reader
// that is only partly filled is released correctly. Pass it by reference, because a copy would
// free the same objects twice.
struct Reader {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* colours = nullptr;
  // -1 means not found, and it matches no packet's stream index.
  int video_index = -1, audio_index = -1;
  ~Reader() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(colours);
  }
};

// The context is stored in the caller's Reader field as soon as it is allocated, so it is still
// freed if opening fails.
bool OpenDecoder(AVStream* stream, AVCodecContext*& context) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  context = avcodec_alloc_context3(codec);
  // Has to come before opening: the parameters carry setup data such as the H.264 parameter sets
  // that MP4 keeps outside the packets.
  avcodec_parameters_to_context(context, stream->codecpar);
  context->thread_count = 1;
  return avcodec_open2(context, codec, nullptr) >= 0;
}

void TakeVideo(Reader& r, DecodedVideo& out) {
  AVFrame* f = r.frame;
  // The cached call returns the old context while size and format stay the same and otherwise
  // replaces it, so the result must be stored back. Source and target sizes are equal, so only the
  // pixel format changes.
  r.colours = sws_getCachedContext(
      r.colours, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
      AV_PIX_FMT_BGR0, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  std::vector<uint32_t> pixels(static_cast<std::size_t>(f->width) * f->height);
  uint8_t* to[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
  // Rows are packed without padding, at 4 bytes a pixel: 1440 pixels make 5760 bytes.
  int stride[1] = {f->width * 4};
  sws_scale(r.colours, f->data, f->linesize, 0, f->height, to, stride);
  // BGR0 leaves the fourth byte undefined, so it is cleared to let pixels be compared as whole
  // words: 0xFF112233 becomes 0x00112233.
  for (uint32_t& p : pixels) p &= 0x00FFFFFF;
  out.Width = f->width;
  out.Height = f->height;
  // Pushed together with the picture, so one index serves both Pts and Frames.
  out.Pts.push_back(f->best_effort_timestamp);
  out.Frames.push_back(std::move(pixels));
}

void TakeAudio(Reader& r, DecodedVideo& out) {
  AVFrame* f = r.frame;
  out.SampleRate = f->sample_rate;
  for (int i = 0; i < f->nb_samples; ++i) {
    float v = 0;
    switch (f->format) {
      case AV_SAMPLE_FMT_FLTP:
      case AV_SAMPLE_FMT_FLT:
        // Planar data has a plane for each channel, so the index is i; packed data interleaves
        // them, so in stereo sample 3 sits at index 6.
        v = reinterpret_cast<const float*>(
            f->data[0])[i * (f->format == AV_SAMPLE_FMT_FLT ? f->ch_layout.nb_channels : 1)];
        break;
      case AV_SAMPLE_FMT_S16P:
      case AV_SAMPLE_FMT_S16:
        v = reinterpret_cast<const int16_t*>(f->data[0])[i] / 32768.0f;
        break;
      default:
        break;
    }
    out.Samples.push_back(v);
  }
}

bool Drain(Reader& r, AVCodecContext* context, DecodedVideo& out) {
  for (;;) {
    int rc = avcodec_receive_frame(context, r.frame);
    // Wanting more input and being fully flushed both count as success; one packet may yield no
    // frame or several.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    if (context == r.video) {
      TakeVideo(r, out);
    } else {
      TakeAudio(r, out);
    }
    av_frame_unref(r.frame);
  }
}
}  // namespace

bool DecodeVideo(const std::string& path, DecodedVideo& out, std::string& error) {
  av_log_set_level(AV_LOG_ERROR);
  out = DecodedVideo{};
  Reader r;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "min_delay", "1", 0);  // GIF: the stored delays, not a browser's
  int rc = avformat_open_input(&r.format, path.c_str(), nullptr, &options);
  // Freed before rc is checked, because FFmpeg leaves unused options in the dictionary whether or
  // not the open succeeds.
  av_dict_free(&options);
  if (rc < 0) {
    error = "cannot open " + path;
    return false;
  }
  avformat_find_stream_info(r.format, nullptr);
  out.Format = r.format->iformat->name;
  for (unsigned i = 0; i < r.format->nb_streams; ++i) {
    AVStream* s = r.format->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && r.video_index < 0) {
      r.video_index = static_cast<int>(i);
      if (!OpenDecoder(s, r.video)) return (error = "no video decoder"), false;
      out.VideoCodec = avcodec_get_name(s->codecpar->codec_id);
      // A numerator of 0 means the stream gives no ratio, so the codec parameters' ratio is used
      // instead.
      out.AspectNum = s->sample_aspect_ratio.num ? s->sample_aspect_ratio.num
                                                 : s->codecpar->sample_aspect_ratio.num;
      out.AspectDen = s->sample_aspect_ratio.num ? s->sample_aspect_ratio.den
                                                 : s->codecpar->sample_aspect_ratio.den;
      out.TimeBaseNum = s->time_base.num;
      out.TimeBaseDen = s->time_base.den;
    } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && r.audio_index < 0) {
      r.audio_index = static_cast<int>(i);
      if (!OpenDecoder(s, r.audio)) return (error = "no audio decoder"), false;
      out.AudioCodec = avcodec_get_name(s->codecpar->codec_id);
    }
  }
  // Only video is required; a file without sound leaves r.audio null and Samples empty.
  if (r.video_index < 0) return (error = "no video stream"), false;
  while (av_read_frame(r.format, r.packet) >= 0) {
    AVCodecContext* context = r.packet->stream_index == r.video_index   ? r.video
                              : r.packet->stream_index == r.audio_index ? r.audio
                                                                        : nullptr;
    if (context) {
      // Draining after each packet leaves room in the decoder for the next one.
      if (avcodec_send_packet(context, r.packet) < 0 || !Drain(r, context, out)) {
        av_packet_unref(r.packet);
        return (error = "a packet does not decode"), false;
      }
    }
    av_packet_unref(r.packet);
  }
  for (AVCodecContext* context : {r.video, r.audio}) {
    if (!context) continue;
    // A null packet starts the flush. Decoders hold frames back for reordering, and without this
    // the last ones would be lost.
    avcodec_send_packet(context, nullptr);
    if (!Drain(r, context, out)) return (error = "the decoder fails at the end"), false;
  }
  return true;
}
