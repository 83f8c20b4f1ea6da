// The music library's WMA add-on ("basswma.dll"): decodes unprotected WMA (versions 1 and
// 2) through FFmpeg's libavformat and libavcodec and hands the samples to the library as an
// ordinary stream channel, so that every channel call, sync, DSP and the spectrum work on
// it. The length comes from the container; a seek goes through the container's index and
// then decodes up to the exact frame. Protected files and the encoder calls fail with an
// error code. It exports every name a binder of the add-on looks for.
//
// FFmpeg is loaded at the first WMA file, not with the add-on: with all that it pulls in it
// takes tens of milliseconds, which every start of the game would pay for a format the game
// never plays. Without FFmpeg on the machine a WMA file fails to open (ERROR_NOTAVAIL).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/RegularFile.h"
#include "platform/musiclib/AddOn.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace musiclib;

// The library's own entry point, which this add-on shares.
extern "C" DWORD BASS_ChannelSetSync(DWORD Handle, DWORD Type, QWORD Param, SYNCPROC* Proc, DWORD User);

namespace {

// The FFmpeg functions the add-on calls, bound from libavformat and the libraries it needs.
#define ORB_FFMPEG_FUNCTIONS(X) X(av_find_input_format) X(avformat_open_input) X(avformat_find_stream_info) \
  X(avformat_close_input) X(av_find_best_stream) X(av_read_frame) X(av_seek_frame) X(avcodec_find_decoder) \
  X(avcodec_alloc_context3) X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_free_context) \
  X(avcodec_flush_buffers) X(avcodec_send_packet) X(avcodec_receive_frame) X(av_packet_alloc) \
  X(av_packet_free) X(av_packet_unref) X(av_frame_alloc) X(av_frame_free) X(av_rescale_q) \
  X(av_sample_fmt_is_planar) X(av_get_packed_sample_fmt) X(av_log_set_level)

struct TFfmpeg {
#define ORB_FFMPEG_POINTER(Name) decltype(&::Name) Name = nullptr;
  ORB_FFMPEG_FUNCTIONS(ORB_FFMPEG_POINTER)
#undef ORB_FFMPEG_POINTER
  bool Bound = false;
};

#define ORB_STRINGIFY2(X) #X
#define ORB_STRINGIFY(X) ORB_STRINGIFY2(X)

// FFmpeg, loaded once (and kept); nullptr when it cannot be.
const TFfmpeg* Ffmpeg() {
  static const TFfmpeg ffmpeg = [] {
    TFfmpeg f;
    void* lib = ::dlopen("libavformat.so." ORB_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return f;
    bool all = true;
#define ORB_FFMPEG_BIND(Name) all = all && (f.Name = reinterpret_cast<decltype(f.Name)>(::dlsym(lib, #Name)));
    ORB_FFMPEG_FUNCTIONS(ORB_FFMPEG_BIND)
#undef ORB_FFMPEG_BIND
    f.Bound = all;
    if (all) f.av_log_set_level(AV_LOG_QUIET);
    return f;
  }();
  return ffmpeg.Bound ? &ffmpeg : nullptr;
}

// FFmpeg, once a file has been opened through it.
const TFfmpeg& Av() { return *Ffmpeg(); }

DWORD Fail(int Code) {
  ORB_MusicLibSetError(Code);
  return 0;
}

// The header objects that mark protected content: content encryption and extended content
// encryption (identifiers as stored in the file).
constexpr std::uint8_t ContentEncryption[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB8, 0xC7, 0xB6};
constexpr std::uint8_t ExtendedContentEncryption[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                        0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
constexpr std::uint8_t HeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

std::uint64_t Le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Whether the file's header holds an encryption object. Only the header's own objects are
// walked, each by its stated size.
bool IsProtected(const char* Path) {
  std::FILE* f = platform::FOpenRegularFile(Path);
  if (!f) return false;
  std::uint8_t h[30];
  bool found = false;
  if (std::fread(h, 1, 30, f) == 30 && std::memcmp(h, HeaderObject, 16) == 0) {
    const std::uint64_t end = Le64(h + 16);
    std::uint64_t pos = 30;
    const std::uint32_t count = h[24] | h[25] << 8 | h[26] << 16 | static_cast<std::uint32_t>(h[27]) << 24;
    for (std::uint32_t i = 0; i < count && pos + 24 <= end && !found; ++i) {
      std::uint8_t o[24];
      if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(o, 1, 24, f) != 24) break;
      found = std::memcmp(o, ContentEncryption, 16) == 0 || std::memcmp(o, ExtendedContentEncryption, 16) == 0;
      const std::uint64_t size = Le64(o + 16);
      if (size < 24) break;
      pos += size;
    }
  }
  std::fclose(f);
  return found;
}

struct TWma {
  AVFormatContext* Fmt = nullptr;
  AVCodecContext* Codec = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  int Stream = -1;
  int Rate = 0, Chans = 0;
  std::int64_t StartPts = 0;
  std::vector<std::int16_t> Buffered;  // decoded, not yet read: interleaved
  std::size_t BufferedPos = 0;         // in samples
  std::int64_t SkipTo = 0;             // frames before this one are dropped (after a seek)
  std::int64_t NextFrame = 0;          // the frame after the last one decoded
  bool Drained = false;

  ~TWma() {
    Av().av_frame_free(&Frame);
    Av().av_packet_free(&Packet);
    Av().avcodec_free_context(&Codec);
    Av().avformat_close_input(&Fmt);
  }

  // The decoded frame's samples as interleaved 16-bit, dropping those before SkipTo.
  void TakeFrame() {
    if (Frame->ch_layout.nb_channels != Chans) return;  // not the stream's format: dropped
    std::int64_t first = NextFrame;
    if (Frame->best_effort_timestamp != AV_NOPTS_VALUE)
      first = Av().av_rescale_q(Frame->best_effort_timestamp - StartPts, Fmt->streams[Stream]->time_base, AVRational{1, Rate});
    const int n = Frame->nb_samples;
    const int skip = static_cast<int>(std::clamp<std::int64_t>(SkipTo - first, 0, n));
    const auto fmt = static_cast<AVSampleFormat>(Frame->format);
    const bool planar = Av().av_sample_fmt_is_planar(fmt);
    for (int i = skip; i < n; ++i)
      for (int c = 0; c < Chans; ++c) {
        const int plane = planar ? c : 0, index = planar ? i : i * Chans + c;
        float v = 0;
        switch (Av().av_get_packed_sample_fmt(fmt)) {
          case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(Frame->extended_data[plane])[index] * 32768.0f; break;
          case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const std::int16_t*>(Frame->extended_data[plane])[index]; break;
          case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const std::int32_t*>(Frame->extended_data[plane])[index] / 65536.0f; break;
          default: break;
        }
        Buffered.push_back(Clip16(v));
      }
    NextFrame = first + n;
    if (NextFrame > SkipTo) SkipTo = 0;
  }

  // Decodes until something is buffered or the file is done; false at the end.
  bool Decode() {
    while (BufferedPos >= Buffered.size()) {
      Buffered.clear();
      BufferedPos = 0;
      const int r = Av().avcodec_receive_frame(Codec, Frame);
      if (r == 0) {
        TakeFrame();
        continue;
      }
      if (r == AVERROR_EOF || Drained) return false;
      if (r != AVERROR(EAGAIN)) return false;
      const int got = Av().av_read_frame(Fmt, Packet);
      if (got < 0) {
        Drained = true;
        Av().avcodec_send_packet(Codec, nullptr);
        continue;
      }
      if (Packet->stream_index == Stream) Av().avcodec_send_packet(Codec, Packet);  // a damaged packet is skipped
      Av().av_packet_unref(Packet);
    }
    return true;
  }

  static long Read(void* Self, short* Out, long Frames) {
    auto* w = static_cast<TWma*>(Self);
    long done = 0;
    while (done < Frames && w->Decode()) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Frames - done) * w->Chans, w->Buffered.size() - w->BufferedPos);
      std::memcpy(Out + done * w->Chans, w->Buffered.data() + w->BufferedPos, n * sizeof(std::int16_t));
      w->BufferedPos += n;
      done += static_cast<long>(n / w->Chans);
    }
    return done;
  }
  static int Seek(void* Self, long long To) {
    auto* w = static_cast<TWma*>(Self);
    AVStream* st = w->Fmt->streams[w->Stream];
    const std::int64_t ts = Av().av_rescale_q(To, AVRational{1, w->Rate}, st->time_base) + w->StartPts;
    if (Av().av_seek_frame(w->Fmt, w->Stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        Av().av_seek_frame(w->Fmt, w->Stream, w->StartPts, AVSEEK_FLAG_BACKWARD) < 0)
      return 0;
    Av().avcodec_flush_buffers(w->Codec);
    w->Buffered.clear();
    w->BufferedPos = 0;
    w->Drained = false;
    w->SkipTo = To;
    w->NextFrame = To;
    return 1;
  }
  static void Close(void* Self) { delete static_cast<TWma*>(Self); }
};

// Opens Path as WMA v1 or v2; nullptr with the error code set otherwise.
TWma* OpenWma(const char* Path, std::int64_t& TotalFrames) {
  if (!Ffmpeg()) {
    ORB_MusicLibSetError(ERROR_NOTAVAIL);
    return nullptr;
  }
  auto* w = new TWma;
  auto fail = [&](int Code) {
    delete w;
    ORB_MusicLibSetError(Code);
    return nullptr;
  };
  if (std::FILE* f = platform::FOpenRegularFile(Path)) {
    std::fclose(f);
  } else {
    return fail(ERROR_FILEOPEN);
  }
  const AVInputFormat* asf = Av().av_find_input_format("asf");
  if (!asf || Av().avformat_open_input(&w->Fmt, Path, asf, nullptr) < 0) return fail(ERROR_FILEFORM);
  if (Av().avformat_find_stream_info(w->Fmt, nullptr) < 0) return fail(ERROR_FILEFORM);
  w->Stream = Av().av_find_best_stream(w->Fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (w->Stream < 0) return fail(ERROR_FILEFORM);
  AVStream* st = w->Fmt->streams[w->Stream];
  const AVCodecID id = st->codecpar->codec_id;
  if (id != AV_CODEC_ID_WMAV1 && id != AV_CODEC_ID_WMAV2) return fail(ERROR_CODEC);
  const AVCodec* codec = Av().avcodec_find_decoder(id);
  w->Codec = codec ? Av().avcodec_alloc_context3(codec) : nullptr;
  if (!w->Codec || Av().avcodec_parameters_to_context(w->Codec, st->codecpar) < 0 || Av().avcodec_open2(w->Codec, codec, nullptr) < 0)
    return fail(ERROR_CODEC);
  w->Rate = w->Codec->sample_rate;
  w->Chans = w->Codec->ch_layout.nb_channels;
  if (w->Rate < 1000 || w->Rate > 384000 || (w->Chans != 1 && w->Chans != 2)) return fail(ERROR_FILEFORM);
  w->Packet = Av().av_packet_alloc();
  w->Frame = Av().av_frame_alloc();
  if (!w->Packet || !w->Frame) return fail(ERROR_MEM);
  w->StartPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    TotalFrames = Av().av_rescale_q(st->duration, st->time_base, AVRational{1, w->Rate});
  else if (w->Fmt->duration != AV_NOPTS_VALUE && w->Fmt->duration > 0)
    TotalFrames = Av().av_rescale_q(w->Fmt->duration, AV_TIME_BASE_Q, AVRational{1, w->Rate});
  else
    return fail(ERROR_FILEFORM);
  return w;
}

}  // namespace

EXPORT DWORD BASS_WMA_StreamCreateFile(BOOL Mem, const void* File, DWORD /*Offset*/, DWORD /*Length*/, DWORD /*Flags*/) {
  if (Mem || !File) return Fail(ERROR_NOTAVAIL);
  const char* path = static_cast<const char*>(File);
  if (IsProtected(path)) return Fail(ERROR_PROTECTED);
  std::int64_t total = 0;
  TWma* w = OpenWma(path, total);
  if (!w) return 0;
  const ORB_MusicLibSource source{w->Rate, w->Chans, total, w, &TWma::Read, &TWma::Seek, &TWma::Close};
  return ORB_MusicLibStreamCreateSource(&source);
}

// Syncs of a WMA channel are the library's own.
EXPORT DWORD BASS_WMA_ChannelSetSync(DWORD Handle, DWORD Type, QWORD Param, SYNCPROC* Proc, DWORD User) {
  return BASS_ChannelSetSync(Handle, Type, Param, Proc, User);
}

// Neither the reader object nor the encoder is offered.
#define ORB_WMA_UNAVAILABLE(Name) \
  EXPORT DWORD Name() { return Fail(ERROR_NOTAVAIL); }

ORB_WMA_UNAVAILABLE(BASS_WMA_GetIWMReader)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeGetRates)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeOpenFile)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeOpenNetwork)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeGetPort)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeSetNotify)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeGetClients)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeSetTag)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeWrite)
ORB_WMA_UNAVAILABLE(BASS_WMA_EncodeClose)
