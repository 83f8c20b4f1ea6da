// ID3v1 and ID3v2 tags from arbitrary bytes: both readers finish without a fault, keep
// their sizes within the input and hand on well-formed UTF-8.
#include <cstdint>
#include <cstdlib>

#include "fuzz/id3/MusicFuzzChecks.h"
#include "music/ID3v1.h"
#include "music/ID3v2.h"

using namespace music;
using musicfuzz::CheckUtf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  platform::TBytesStream s(Data, static_cast<std::int64_t>(Size));

  TID3v1 v1;
  const bool r1 = v1.ReadFromStream(s);
  if (r1 != (Size >= 128) || (v1.Exists() && !r1)) std::abort();
  for (const std::string* t : {&v1.Title(), &v1.Artist(), &v1.Album(), &v1.Year(), &v1.Comment()}) {
    CheckUtf8(*t);
    if (t->size() > 90) std::abort();  // 30 code-page characters of at most 3 bytes
  }
  CheckUtf8(v1.Genre());

  TID3v2 v2;
  const bool r2 = v2.ReadFromStream(s);
  if (r2 != (Size >= 10) || v2.Size() > Size) std::abort();
  for (const std::string* t : {&v2.Title(), &v2.Artist(), &v2.Album(), &v2.TrackString(), &v2.Year(), &v2.Genre(),
                               &v2.Comment(), &v2.Composer(), &v2.Encoder(), &v2.Copyright(), &v2.Language(),
                               &v2.Link()}) {
    CheckUtf8(*t);
    if (t->size() > 500 * 3) std::abort();
  }
  return 0;
}
