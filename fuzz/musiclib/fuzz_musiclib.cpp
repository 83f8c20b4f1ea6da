// The music library's own decoders over arbitrary bytes: a file stream (RIFF WAVE chunks,
// Ogg Vorbis, MPEG audio, WMA through the add-on) is opened, played, sought to its middle,
// played again and rewound; the same bytes feed a user stream, which is played, stopped and
// played again. Nothing may fault, leak or hang; a position never passes the length. The
// library runs on its manual clock, so every decode happens on this thread.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/musiclib/MusicLibTypes.h"

using namespace musiclib;

extern "C" {
BOOL BASS_Init(int Device, DWORD Freq, DWORD Flags, void* Win);
DWORD BASS_StreamCreateFile(BOOL Mem, const void* File, DWORD Offset, DWORD Length, DWORD Flags);
DWORD BASS_StreamCreate(DWORD Freq, DWORD Flags, STREAMPROC* Proc, DWORD User);
void BASS_StreamFree(DWORD Handle);
BOOL BASS_StreamPlay(DWORD Handle, BOOL Flush, DWORD Flags);
BOOL BASS_ChannelStop(DWORD Handle);
QWORD BASS_StreamGetLength(DWORD Handle);
QWORD BASS_ChannelGetPosition(DWORD Handle);
BOOL BASS_ChannelSetPosition(DWORD Handle, QWORD Pos);
DWORD BASS_ChannelGetData(DWORD Handle, void* Buffer, DWORD Length);
DWORD BASS_WMA_StreamCreateFile(BOOL Mem, const void* File, DWORD Offset, DWORD Length, DWORD Flags);
void ORB_MusicLibAdvance(unsigned Milliseconds);
}

namespace {

const std::uint8_t* Input = nullptr;
std::size_t InputSize = 0, InputPos = 0;

// The input again and again, as 8-bit mono samples: a stream that ends after three passes.
DWORD FromInput(DWORD, void* Buffer, DWORD Length, DWORD) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  DWORD n = 0;
  for (; n < Length && InputSize > 0 && InputPos < 3 * InputSize; ++n, ++InputPos) out[n] = Input[InputPos % InputSize];
  return n;
}

void PlayFor(DWORD Handle, unsigned Ms) {
  BASS_StreamPlay(Handle, 0, 0);
  ORB_MusicLibAdvance(Ms);
  const QWORD length = BASS_StreamGetLength(Handle);
  if (length != QWORD(-1) && BASS_ChannelGetPosition(Handle) > length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool ready = [] {
    setenv("ORB_MUSICLIB_MANUAL_CLOCK", "1", 1);
    return BASS_Init(0, 44100, 0, nullptr) != 0;
  }();
  if (!ready) std::abort();
  static const std::string path = "/tmp/fuzz_musiclib_" + std::to_string(getpid()) + ".bin";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(Data, 1, Size, f);
    std::fclose(f);
  }
  DWORD h = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  if (!h) h = BASS_WMA_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  if (h) {
    PlayFor(h, 120);
    const QWORD length = BASS_StreamGetLength(h);
    BASS_ChannelSetPosition(h, length / 2 & ~QWORD(3));
    PlayFor(h, 120);
    float spectrum[513];
    BASS_ChannelGetData(h, spectrum, DATA_FFT);
    BASS_ChannelSetPosition(h, 0);
    PlayFor(h, 30);
    BASS_StreamFree(h);
  }
  Input = Data;
  InputSize = Size;
  InputPos = 0;
  const DWORD user = BASS_StreamCreate(22050, STREAM_8BITS | STREAM_MONO, FromInput, 0);
  PlayFor(user, 50);
  BASS_ChannelStop(user);
  PlayFor(user, 50);
  BASS_StreamFree(user);
  return 0;
}
