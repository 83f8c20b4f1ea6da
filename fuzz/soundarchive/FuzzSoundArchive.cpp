// Sound archives from arbitrary bytes, loaded into a wave list on a live (headless) sound
// device: the load either succeeds or raises one of the framework's errors; what loads
// saves to bytes that load and save again to the same bytes; every sound made from it
// plays through the mixer without reading outside its memory.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/devices/DXSounds.h"
#include "platform/backend/headless/Headless.h"
#include "platform/dsound/DSound.h"
#include "platform/toolkit/Forms.h"

using namespace framework;
using namespace platform;

namespace {

struct TWorld {
  TForm* Form;
  TDXSound* Sound;
  TDXWaveList* List;
  TWorld() {
    RegisterDSoundLibrary();
    Form = new TForm(Application);
    Sound = new TDXSound(Form);
    Sound->Initialize();
    if (!Sound->Initialized()) std::abort();
    List = new TDXWaveList(Form);
    List->SetDXSound(Sound);
  }
};

TWorld& World() {
  static TWorld world;
  return world;
}

std::vector<std::uint8_t> Save(TWaveCollection& C) {
  TMemoryStream s;
  C.SaveToStream(s);
  return s.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TWorld& w = World();
  TWaveCollection& items = *w.List->Items();
  try {
    TBytesStream in(Data, static_cast<std::int64_t>(Size));
    items.LoadFromStream(in);
  } catch (const Exception&) {
    items.Clear();
    return 0;
  }

  // Play every sound a little, once and looped, moved about.
  try {
    for (int i = 0; i < items.Count(); ++i) {
      TWaveCollectionItem* item = items.Items(i);
      item->SetFrequency(Size & 1 ? 100000 : 0);
      item->SetPan(static_cast<std::int32_t>(Size % 20001) - 10000);
      item->Play(false);
      item->SetLooped(!item->Looped());
      item->Play(false);
    }
  } catch (const Exception&) {
    // A buffer the device refuses: reported, never a crash.
  }
  headless::PullAudio(64);

  // A loaded archive saves to a fixed point after one save.
  std::vector<std::uint8_t> first = Save(items);
  TWaveCollection again(nullptr);
  TBytesStream back(first.data(), static_cast<std::int64_t>(first.size()));
  again.LoadFromStream(back);
  if (Save(again) != first) std::abort();
  items.Clear();
  return 0;
}
