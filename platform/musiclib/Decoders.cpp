// The music library's decoders: MPEG audio through libmpg123, Ogg Vorbis through
// libvorbisfile, PCM WAV read here, user streams and add-on sources.
#include "platform/musiclib/Decoders.h"

#include <mpg123.h>
#include <sys/types.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/RegularFile.h"

namespace musiclib {

namespace {

// Assembles a little-endian 32-bit value; the top byte is widened to DWORD before its shift so
// that it stays out of an int's sign bit. The bytes 0x10 0x27 0x00 0x00 give 10000.
DWORD Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24); }

// A file opened for the decoders, closed with them.
struct TFile {
  std::FILE* F = nullptr;
  std::int64_t Size = 0;
  ~TFile() {
    if (F) std::fclose(F);
  }
  // Finds Size by seeking to the end, then leaves the file at its start. On any failure F stays
  // set, and the destructor closes it.
  bool Open(const char* Path) {
    F = platform::FOpenRegularFile(Path);
    if (!F || ::fseeko(F, 0, SEEK_END) != 0) return false;
    Size = ::ftello(F);
    return Size >= 0 && ::fseeko(F, 0, SEEK_SET) == 0;
  }
  // Count bytes at Pos; fewer at the end of the file.
  std::size_t ReadAt(std::int64_t Pos, void* Buffer, std::size_t Count) {
    // Seeks before every read, so callers may read at any offset in any order. A negative Pos or a
    // failed seek reads nothing and returns 0.
    if (Pos < 0 || ::fseeko(F, static_cast<off_t>(Pos), SEEK_SET) != 0) return 0;
    return std::fread(Buffer, 1, Count, F);
  }
};

// ---- MPEG audio ----

// The output is always stereo at the file's first rate. Frames of another channel count are
// taken as they come; frames of another rate end the stream there. A handle whose read
// failed is never seeked again: a seek after a failure opens the file afresh.
struct TMp3Decoder final : TDecoder {
  int Fd = -1;  // libmpg123 reads through it, and from its start again at each reopening
  mpg123_handle* H = nullptr;
  bool Broken = false;

  // The handle is closed before the descriptor it reads through.
  ~TMp3Decoder() override {
    CloseHandle();
    if (Fd >= 0) ::close(Fd);
  }
  void CloseHandle() {
    if (!H) return;
    mpg123_close(H);
    mpg123_delete(H);
    H = nullptr;
  }
  bool OpenHandle() {
    static std::once_flag once;
    // mpg123_init runs once per process, however many decoders are opened.
    std::call_once(once, [] { mpg123_init(); });
    int err = 0;
    H = mpg123_new(nullptr, &err);
    if (!H) return false;
    // Every rate is allowed, so that a change of format is reported rather than printed.
    mpg123_param(H, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO, 0.0);
    mpg123_param(H, MPG123_RESYNC_LIMIT, 64 * 1024, 0.0);
    // Clears every accepted format. The loop below then accepts each supported rate, only as
    // stereo signed 16-bit, so every output frame is 4 bytes.
    mpg123_format_none(H);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) mpg123_format(H, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // Rewinds Fd, because a reopening after a failed read must decode from the file's start.
    if (::lseek(Fd, 0, SEEK_SET) != 0 || mpg123_open_fd(H, Fd) != MPG123_OK) return false;
    long rate = 0;
    int chans = 0, enc = 0;
    if (mpg123_getformat(H, &rate, &chans, &enc) != MPG123_OK || rate <= 0) return false;
    // TotalFrames is still -1 on the first opening (the TDecoder default), so this test applies
    // only to reopenings.
    if (TotalFrames >= 0 && rate != Rate) return false;  // reopened: the file is what it was
    Rate = static_cast<int>(rate);
    Chans = 2;
    // Scanning the whole file makes mpg123_length exact, which Open takes as the frame count.
    if (mpg123_scan(H) != MPG123_OK) return false;
    return true;
  }
  bool Open(const char* Path) {
    Fd = platform::OpenRegularFile(Path, O_RDONLY);
    if (Fd < 0 || !OpenHandle()) return false;
    const off_t len = mpg123_length(H);
    if (len <= 0) return false;
    TotalFrames = len;
    return true;
  }
  long Read(std::int16_t* Out, long Frames) override {
    if (Broken) return 0;
    // Sizes the request in bytes at 4 per stereo 16-bit frame: 1024 frames ask for 4096 bytes.
    const std::size_t want = static_cast<std::size_t>(Frames) * 4;
    std::size_t got = 0;
    // idle counts calls in a row that produced no bytes. After 64 of them the block ends short, so
    // a decoder that stalls cannot spin here forever.
    for (int idle = 0; got < want && idle < 64;) {
      std::size_t done = 0;
      const int r = mpg123_read(H, reinterpret_cast<unsigned char*>(Out) + got, want - got, &done);
      got += done;
      idle = done ? 0 : idle + 1;
      if (r == MPG123_OK) continue;
      // A format change at the same rate, such as mono frames that are forced to stereo, keeps
      // reading. Any other rate falls through and ends the block.
      if (r == MPG123_NEW_FORMAT) {
        long rate = 0;
        int chans = 0, enc = 0;
        if (mpg123_getformat(H, &rate, &chans, &enc) == MPG123_OK && rate == Rate) continue;
      }
      // MPG123_DONE is the plain end of the stream. Any other stop marks the handle broken, and
      // later reads return 0 until a Seek reopens the file.
      if (r != MPG123_DONE) Broken = true;
      break;
    }
    // Bytes that do not fill a whole 4-byte frame are left out of the count.
    return static_cast<long>(got / 4);
  }
  bool Seek(std::int64_t Frame) override {
    // If reopening fails, Broken stays set, so the next Seek closes the handle and tries again.
    if (Broken) {
      CloseHandle();
      if (!OpenHandle()) return false;
      Broken = false;
    }
    return mpg123_seek(H, static_cast<off_t>(Frame), SEEK_SET) >= 0;
  }
};

// ---- Ogg Vorbis ----

// The stream is read between Base (past an ID3v2 tag) and End (where the run of Ogg pages
// stops): whatever follows the last page is never searched, however long it is.
struct TVorbisDecoder final : TDecoder {
  TFile File;
  // Pos is relative to Base, the offset libvorbisfile works in; End is an absolute file offset.
  std::int64_t Base = 0, End = 0, Pos = 0;
  OggVorbis_File Vf{};
  bool IsOpen = false;

  ~TVorbisDecoder() override {
    if (IsOpen) ov_clear(&Vf);
  }
  // The end of the run of pages that starts at Base: each page header names its length.
  std::int64_t EndOfPages() {
    // Each page is a 27-byte header, a segment table of h[26] lacing bytes, and a body as long as
    // their sum. A page with laces 255, 255 and 10 spans 27+3+520 = 550 bytes.
    std::int64_t p = Base;
    for (;;) {
      std::uint8_t h[27 + 255];
      // A short read or a missing capture pattern ends the run at p, the first byte that is not a
      // page.
      if (File.ReadAt(p, h, 27) != 27 || std::memcmp(h, "OggS", 4) != 0) return p;
      const int segments = h[26];
      // A truncated segment table makes the rest of the file count as stream.
      if (File.ReadAt(p + 27, h + 27, static_cast<std::size_t>(segments)) != static_cast<std::size_t>(segments))
        return File.Size;
      std::int64_t body = 0;
      for (int i = 0; i < segments; ++i) body += h[27 + i];
      p += 27 + segments + body;
      if (p >= File.Size) return File.Size;
    }
  }
  // Clamps every read to End, so bytes after the last page never reach libvorbisfile. It returns
  // whole items of Size bytes and nothing when Size is 0.
  static std::size_t ReadCb(void* Ptr, std::size_t Size, std::size_t N, void* Self) {
    auto* d = static_cast<TVorbisDecoder*>(Self);
    if (Size == 0) return 0;
    const std::int64_t left = std::max<std::int64_t>(0, d->End - d->Pos);
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(Size * N)));
    const std::size_t got = d->File.ReadAt(d->Base + d->Pos, Ptr, n);
    d->Pos += static_cast<std::int64_t>(got);
    return got / Size;
  }
  // Offsets live in the span from Base to End; any Whence other than SEEK_SET or SEEK_CUR counts
  // from that span's length. A target outside the span returns -1 and leaves Pos unchanged.
  static int SeekCb(void* Self, ogg_int64_t Offset, int Whence) {
    auto* d = static_cast<TVorbisDecoder*>(Self);
    const std::int64_t length = d->End - d->Base;
    const std::int64_t to = Whence == SEEK_SET ? Offset : Whence == SEEK_CUR ? d->Pos + Offset : length + Offset;
    if (to < 0 || to > length) return -1;
    d->Pos = to;
    return 0;
  }
  static long TellCb(void* Self) { return static_cast<long>(static_cast<TVorbisDecoder*>(Self)->Pos); }

  bool Open(const char* Path, std::int64_t At) {
    if (!File.Open(Path)) return false;
    Base = At;
    End = EndOfPages();
    if (End <= Base) return false;
    // No close callback is given: File is closed by its own destructor.
    const ov_callbacks cb{ReadCb, SeekCb, nullptr, TellCb};
    if (ov_open_callbacks(this, &Vf, nullptr, 0, cb) != 0) return false;
    // Set only once ov_open_callbacks has succeeded, so the destructor clears Vf in that case
    // only, including when a later check below fails.
    IsOpen = true;
    vorbis_info* vi = ov_info(&Vf, -1);
    if (!vi || vi->channels < 1 || vi->channels > 2 || vi->rate <= 0) return false;
    Rate = static_cast<int>(vi->rate);
    Chans = vi->channels;
    // The -1 argument asks for the total over all logical streams.
    const ogg_int64_t total = ov_pcm_total(&Vf, -1);
    if (total < 0) return false;
    TotalFrames = total;
    return true;
  }
  long Read(std::int16_t* Out, long Frames) override {
    const long want = Frames * Chans * 2;
    long got = 0;
    for (int holes = 0; got < want && holes < 64;) {
      int section = 0;
      // The arguments ask for little-endian (0), 16-bit words (2) and signed samples (1).
      const long r = ov_read(&Vf, reinterpret_cast<char*>(Out) + got, static_cast<int>(want - got), 0, 2, 1, &section);
      // An OV_HOLE marks a gap in the data. Up to 64 gaps are skipped before the block ends short.
      if (r == OV_HOLE) {
        ++holes;
        continue;
      }
      // 0 means the end of the stream and a negative value an error; either one ends the block.
      if (r <= 0) break;
      got += r;
    }
    return got / (Chans * 2);
  }
  bool Seek(std::int64_t Frame) override { return ov_pcm_seek(&Vf, Frame) == 0; }
};

// ---- PCM WAV: 8-bit unsigned, 16-, 24- and 32-bit signed, mono or stereo ----

struct TWavDecoder final : TDecoder {
  TFile File;
  std::int64_t DataStart = 0;
  int Bits = 16;
  std::int64_t Frame = 0;
  std::vector<std::uint8_t> Raw;

  // Stereo 24-bit gives 2*24/8 = 6 bytes per frame.
  int FrameBytes() const { return Chans * Bits / 8; }
  bool Open(const char* Path) {
    if (!File.Open(Path)) return false;
    std::uint8_t h[12];
    if (File.ReadAt(0, h, 12) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
      return false;
    std::int64_t pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= File.Size) {
      std::uint8_t c[8];
      if (File.ReadAt(pos, c, 8) != 8) return false;
      // size comes from the chunk header; left is what the file still holds after that header.
      const std::int64_t size = Le32(c + 4), left = File.Size - pos - 8;
      if (std::memcmp(c, "fmt ", 4) == 0) {
        std::uint8_t f[40] = {};
        if (size < 16 || left < 16) return false;
        // Reads at most 40 bytes, the extensible form's length, and never more than the chunk or
        // the file holds. f is zero-filled, so fields beyond n read as 0.
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>({size, left, 40}));
        if (File.ReadAt(pos + 8, f, n) != n) return false;
        int tag = f[0] | (f[1] << 8);
        // The extensible form names its sample format in the first two bytes of a GUID.
        if (tag == 0xFFFE && n >= 40) tag = f[24] | (f[25] << 8);
        Chans = f[2] | (f[3] << 8);
        Rate = static_cast<int>(Le32(f + 4));
        Bits = f[14] | (f[15] << 8);
        // Only PCM is accepted: tag 1, either directly or as the extensible form's sub-format.
        if (tag != 1 || Chans < 1 || Chans > 2 || Rate < 1000 || Rate > 384000 ||
            (Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32))
          return false;
        haveFmt = true;
      } else if (std::memcmp(c, "data", 4) == 0) {
        // A data chunk that comes before any fmt chunk is refused.
        if (!haveFmt) return false;
        DataStart = pos + 8;
        // A declared size larger than the file is cut to what remains. Size 0xFFFFFFFF with
        // 1,000,000 bytes left, in stereo 16-bit, gives 250,000 frames.
        TotalFrames = std::min(size, left) / FrameBytes();
        return true;
      }
      // Chunks are padded to an even length, so a 17-byte chunk advances pos by 8+17+1 = 26.
      pos += 8 + size + (size & 1);
    }
    return false;
  }
  long Read(std::int16_t* Out, long Frames) override {
    // Asks for no more than the frames left before TotalFrames.
    const std::int64_t n = std::min<std::int64_t>(Frames, TotalFrames - Frame);
    if (n <= 0) return 0;
    Raw.resize(static_cast<std::size_t>(n * FrameBytes()));
    const std::size_t got = File.ReadAt(DataStart + Frame * FrameBytes(), Raw.data(), Raw.size());
    const long frames = static_cast<long>(got / static_cast<std::size_t>(FrameBytes()));
    const int step = Bits / 8;
    // Keeps each little-endian sample's top two bytes, so 24-bit bytes 0x12 0x34 0x56 give 0x5634.
    // 8-bit samples are unsigned around 128: 0x80 gives 0 and 0xFF gives 0x7F00.
    for (long i = 0; i < frames * Chans; ++i) {
      const std::uint8_t* s = Raw.data() + static_cast<std::size_t>(i) * step;
      // The top 16 bits of each sample.
      Out[i] = Bits == 8 ? static_cast<std::int16_t>((s[0] - 128) << 8)
                         : static_cast<std::int16_t>(s[step - 2] | (s[step - 1] << 8));
    }
    // Advances only by the frames actually read, so a short read at the file's end keeps Frame
    // true.
    Frame += frames;
    return frames;
  }
  bool Seek(std::int64_t To) override {
    // Seeking to exactly TotalFrames is allowed; the next Read then returns 0.
    if (To < 0 || To > TotalFrames) return false;
    Frame = To;
    return true;
  }
};

// ---- user streams and add-on sources ----

struct TUserDecoder final : TDecoder {
  STREAMPROC* Proc = nullptr;
  DWORD User = 0, Handle = 0;
  bool Eight = false;
  std::vector<std::uint8_t> Raw;
  long Read(std::int16_t* Out, long Frames) override {
    const int sampleBytes = Eight ? 1 : 2;
    // Sizes the request in bytes: 512 stereo 16-bit frames ask Proc for 2048.
    const DWORD bytes = static_cast<DWORD>(Frames * Chans * sampleBytes);
    Raw.assign(bytes, 0);
    // A return above the size asked is cut back to it.
    const DWORD got = std::min(Proc(Handle, Raw.data(), bytes, User), bytes);
    const long frames = static_cast<long>(got / static_cast<DWORD>(Chans * sampleBytes));
    for (long i = 0; i < frames * Chans; ++i)
      Out[i] = Eight ? static_cast<std::int16_t>((Raw[i] - 128) << 8) : static_cast<std::int16_t>(Raw[2 * i] | (Raw[2 * i + 1] << 8));
    return frames;
  }
  // User streams cannot seek; every request fails.
  bool Seek(std::int64_t) override { return false; }
};

struct TSourceDecoder final : TDecoder {
  ORB_MusicLibSource Source{};
  std::int64_t Frame = 0;
  ~TSourceDecoder() override {
    if (Source.Close) Source.Close(Source.State);
  }
  long Read(std::int16_t* Out, long Frames) override {
    // Caps reads at TotalFrames, so the stream ends there even if the add-on could give more.
    const long n = static_cast<long>(std::min<std::int64_t>(Frames, TotalFrames - Frame));
    if (n <= 0) return 0;
    // Keeps the add-on's count between 0 and n; a negative result counts as 0 frames.
    const long got = std::clamp(Source.Read(Source.State, Out, n), 0L, n);
    Frame += got;
    return got;
  }
  bool Seek(std::int64_t To) override {
    // Frame moves only when the add-on reports success.
    if (To < 0 || To > TotalFrames || !Source.Seek(Source.State, To)) return false;
    Frame = To;
    return true;
  }
};

// The size of an ID3v2 tag at the start of the file (0 when there is none).
std::int64_t Id3v2Size(const std::uint8_t* h, std::size_t Got) {
  if (Got < 10 || std::memcmp(h, "ID3", 3) != 0) return 0;
  // The size field is four 7-bit bytes; the header's 10 bytes are added, plus 10 more when flag
  // 0x10 announces a footer. Size bytes 00 00 02 01 give 2*128+1 = 257, so the tag spans 267
  // bytes.
  return ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F)) + ((h[5] & 0x10) ? 20 : 10);
}

}  // namespace

std::unique_ptr<TDecoder> OpenFileDecoder(const char* Path, int& Error) {
  TFile probe;
  if (!probe.Open(Path)) {
    Error = ERROR_FILEOPEN;
    return nullptr;
  }
  std::uint8_t h[10] = {};
  const std::size_t got = probe.ReadAt(0, h, sizeof h);
  // Ogg is recognised at the file's start or right after an ID3v2 tag.
  std::int64_t oggAt = got >= 4 && std::memcmp(h, "OggS", 4) == 0 ? 0 : -1;
  if (const std::int64_t tag = Id3v2Size(h, got)) {
    std::uint8_t m[4] = {};
    if (probe.ReadAt(tag, m, 4) == 4 && std::memcmp(m, "OggS", 4) == 0) oggAt = tag;
  }
  std::unique_ptr<TDecoder> dec;
  // RIFF is tested first, then Ogg. Everything else goes to the MPEG decoder, so an unknown format
  // fails there.
  if (got >= 4 && std::memcmp(h, "RIFF", 4) == 0) {
    auto d = std::make_unique<TWavDecoder>();
    if (d->Open(Path)) dec = std::move(d);
  } else if (oggAt >= 0) {
    auto d = std::make_unique<TVorbisDecoder>();
    if (d->Open(Path, oggAt)) dec = std::move(d);
  } else {
    auto d = std::make_unique<TMp3Decoder>();
    if (d->Open(Path)) dec = std::move(d);
  }
  // A file that opened but would not decode is reported as a format error.
  if (!dec) Error = ERROR_FILEFORM;
  return dec;
}

std::unique_ptr<TDecoder> MakeUserDecoder(int Rate, DWORD Flags, STREAMPROC* Proc, DWORD User, DWORD Handle) {
  auto d = std::make_unique<TUserDecoder>();
  d->Rate = Rate;
  d->Chans = (Flags & STREAM_MONO) ? 1 : 2;
  d->Eight = (Flags & STREAM_8BITS) != 0;
  d->Proc = Proc;
  d->User = User;
  d->Handle = Handle;
  return d;
}

std::unique_ptr<TDecoder> MakeSourceDecoder(const ORB_MusicLibSource& Source) {
  auto d = std::make_unique<TSourceDecoder>();
  d->Source = Source;
  d->Rate = Source.Rate;
  d->Chans = Source.Chans;
  // A negative length becomes 0, so reads end at once.
  d->TotalFrames = std::max<long long>(Source.TotalFrames, 0);
  return d;
}

}  // namespace musiclib
