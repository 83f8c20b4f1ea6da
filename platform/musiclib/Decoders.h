// The music library's decoders: each yields interleaved 16-bit frames of its own channel
// count at its own rate. File decoders are chosen by the file's content (RIFF WAVE PCM,
// Ogg Vorbis, also behind an ID3v2 tag, else MPEG audio); user streams pull from the
// caller's procedure; add-on sources read through the add-on's procedures.
//
// A decoder is used by one thread at a time (the channel's decoder lock): opening, reading
// and seeking may take a while and run outside the library's lock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/musiclib/AddOn.h"
#include "platform/musiclib/MusicLibTypes.h"

namespace musiclib {

struct TDecoder {
  int Rate = 44100;
  int Chans = 2;
  std::int64_t TotalFrames = -1;  // -1: unknown (user streams)
  virtual ~TDecoder() = default;
  // Up to Frames frames into Out (Chans values each); fewer than asked only at the end.
  virtual long Read(std::int16_t* Out, long Frames) = 0;
  virtual bool Seek(std::int64_t Frame) = 0;
};

// The decoder of the file at Path, or nullptr with Error set (ERROR_FILEOPEN, ERROR_FILEFORM).
std::unique_ptr<TDecoder> OpenFileDecoder(const char* Path, int& Error);

// A user stream at Rate: STREAM_8BITS and STREAM_MONO in Flags; Proc is called with Handle
// and User for every block, and a block shorter than asked is its end.
std::unique_ptr<TDecoder> MakeUserDecoder(int Rate, DWORD Flags, STREAMPROC* Proc, DWORD User, DWORD Handle);

// A decoder over an add-on's source (which it then owns).
std::unique_ptr<TDecoder> MakeSourceDecoder(const ORB_MusicLibSource& Source);

}  // namespace musiclib
