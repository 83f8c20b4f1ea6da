// tordump: lists the sounds of a sound archive, in archive order.
//
//   tordump FILE.tor
//
// One line per sound: NAME RATEHz BITSbit CHANNELSch FRAMES max=N loop=0|1, FRAMES being
// samples per channel. A sound without a usable format block shows 0 for the first four.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/devices/DXSounds.h"
#include "tools/common/ToolSupport.h"

using namespace framework;
using namespace platform;

int main(int argc, char** argv) {
  if (argc != 2 || !tools::IsOperand(argv[1])) return tools::Usage("tordump FILE.tor");
  return tools::RunTool("tordump", [&] {
    TWaveCollection collection(nullptr);
    collection.LoadFromFile(argv[1]);
    for (int i = 0; i < collection.Count(); ++i) {
      TWaveCollectionItem* item = collection.Items(i);
      TWave* wave = item->Wave();
      WAVEFORMATEX f{};
      if (wave->FormatSize() >= static_cast<std::int32_t>(PCMWAVEFORMAT_SIZE))
        std::memcpy(&f, wave->FormatBlock(), PCMWAVEFORMAT_SIZE);
      const long long frames = f.nBlockAlign ? wave->Size() / f.nBlockAlign : 0;
      std::printf("%s %uHz %ubit %uch %lld max=%d loop=%d\n", item->Name().c_str(), f.nSamplesPerSec,
                  f.wBitsPerSample, f.nChannels, frames, item->MaxPlayingCount(), item->Looped() ? 1 : 0);
    }
  });
}
