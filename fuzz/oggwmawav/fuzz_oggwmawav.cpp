// Ogg Vorbis, WMA and WAV headers from arbitrary bytes: each reader finishes without a
// fault, and what it calls valid satisfies its own validity rules.
#include <cstdint>
#include <cstdlib>

#include "fuzz/id3/MusicFuzzChecks.h"
#include "music/OggVorbis.h"
#include "music/WAVfile.h"
#include "music/WMAfile.h"

using namespace music;
using namespace musicfuzz;

// The one stream s is handed to the three readers in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  platform::TBytesStream s(Data, static_cast<std::int64_t>(Size));

  TOggVorbis o;
  if (o.ReadFromStream(s)) {
    // A successful Ogg read must report the whole input as the file size and an ID3v2 size no
    // larger than the input.
    if (o.FileSize() != static_cast<std::int64_t>(Size) || o.ID3v2Size() > Size) std::abort();
  }
  CheckFinite(o.Duration());
  // A valid Ogg needs a nonzero sample rate, more than 0.1 s of duration and channel mode 1 or 2.
  if (o.Valid() && (o.SampleRate() == 0 || o.Duration() <= 0.1 || (o.ChannelModeID() != 1 && o.ChannelModeID() != 2)))
    std::abort();
  for (const std::string* t : {&o.Title(), &o.Artist(), &o.Album(), &o.Date(), &o.Genre(), &o.Comment(), &o.Vendor()})
    CheckUtf8(*t);

  TWMAfile w;
  const bool rw = w.ReadFromStream(s);
  // The WMA read's result and Valid must agree.
  if (rw != w.Valid()) std::abort();
  CheckFinite(w.Duration());
  if (w.Valid() && (w.SampleRate() < 8000 || w.SampleRate() > 96000 || w.BitRate() >= 320)) std::abort();
  for (const std::string* t : {&w.Title(), &w.Artist(), &w.Album(), &w.Year(), &w.Genre(), &w.Comment()})
    CheckUtf8(*t);

  TWAVfile v;
  // The WAV read must succeed exactly when the input has at least 44 bytes.
  if (v.ReadFromStream(s) != (Size >= 44)) std::abort();
  CheckFinite(v.Duration());
  // Duration is never negative, and it is 0 whenever the WAV is not valid.
  if (v.Duration() < 0 || (!v.Valid() && v.Duration() != 0)) std::abort();
  return 0;
}
