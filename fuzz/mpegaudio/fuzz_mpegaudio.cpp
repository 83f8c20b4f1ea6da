// MPEG audio files from arbitrary bytes: the reader finishes without a fault; a frame it
// reports passes the header test and has a length; what it calls valid is in range.
#include <cstdint>
#include <cstdlib>

#include "fuzz/id3/MusicFuzzChecks.h"
#include "music/MPEGaudio.h"

using namespace music;
using namespace musicfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  platform::TBytesStream s(Data, static_cast<std::int64_t>(Size));
  TMPEGaudio a;
  const bool r = a.ReadFromStream(s);
  if (!r && a.Frame().Found) std::abort();
  if (a.Frame().Found) {
    if (!IsFrameHeader(a.Frame().Data) || a.Frame().Size == 0 || a.Frame().Position > MAX_MPEG_FRAME_LENGTH ||
        a.FileLength() != static_cast<std::int64_t>(Size))
      std::abort();
  }
  CheckFinite(a.Duration());
  if (a.Valid() && (a.BitRate() < 8 || a.BitRate() > 448 || a.Duration() < 0.1 || a.SampleRate() == 0)) std::abort();
  CheckUtf8(a.VendorID());
  CheckUtf8(a.VBR().VendorID);
  CheckUtf8(a.ChannelMode());
  CheckUtf8(a.ID3v2().Title());
  CheckUtf8(a.ID3v1().Title());
  return 0;
}
