// RIFF WAVE loading from arbitrary bytes: the load either succeeds or raises one of the
// stream errors; a wave that loads saves and reloads to the same bytes, and plays through
// the sound device without reading outside its memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/devices/Wave.h"
#include "platform/dsound/DSound.h"

using namespace framework;
using namespace platform;

namespace {

IDirectSound* Device() {
  static IDirectSound* device = [] {
    IDirectSound* d = nullptr;
    if (DirectSoundCreate(nullptr, &d, nullptr) != DS_OK) std::abort();
    return d;
  }();
  return device;
}

void Play(TWave& W) {
  // The device reads 16 bytes of a PCM format block; shorter blocks never reach it.
  if (W.FormatSize() < static_cast<std::int32_t>(PCMWAVEFORMAT_SIZE) || W.Size() == 0) return;
  DSBUFFERDESC desc{};
  desc.dwSize = DSBUFFERDESC_SIZE;
  desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  desc.dwBufferBytes = static_cast<DWORD>(W.Size());
  desc.lpwfxFormat = W.Format();
  IDirectSoundBuffer* b = nullptr;
  if (Device()->CreateSoundBuffer(&desc, &b, nullptr) != DS_OK) return;
  void *p1, *p2;
  DWORD n1, n2;
  if (b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0) == DS_OK) {
    std::memcpy(p1, W.Data(), n1);
    if (n2) std::memcpy(p2, W.Data() + n1, n2);
    b->Unlock(p1, n1, p2, n2);
  }
  b->SetFrequency(W.Data()[0] & 1 ? 100000 : 0);
  b->Play(0, 0, DSBPLAY_LOOPING);
  std::int16_t out[2 * 256];
  DSoundRender(Device(), out, 256);
  b->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TWave w;
  try {
    TBytesStream in(Data, static_cast<std::int64_t>(Size));
    w.ReadWaveData(in);
  } catch (const EWaveStreamError&) {
    return 0;
  } catch (const EStreamError&) {
    return 0;
  }
  TMemoryStream saved;
  w.SaveToStream(saved);
  if (saved.Size() != 0) {
    TWave back;
    saved.SetPosition(0);
    back.LoadFromStream(saved);
    if (back.Size() != w.Size() || back.FormatSize() != w.FormatSize() ||
        std::memcmp(back.Data(), w.Data(), static_cast<std::size_t>(w.Size())) != 0 ||
        std::memcmp(back.FormatBlock(), w.FormatBlock(), static_cast<std::size_t>(w.FormatSize())) != 0)
      std::abort();
  }
  Play(w);
  return 0;
}
