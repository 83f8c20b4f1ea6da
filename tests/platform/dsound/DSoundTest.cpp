// The device and its buffers through the headless backend: creation and its failures,
// refused values, status, position, lock and unlock, duplicates, lost buffers and restore,
// and buffers falling silent while the device's window is not in front.
#include "platform/dsound/DSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/backend/headless/Headless.h"
#include "platform/core/Library.h"
#include "platform/core/Windows.h"

using namespace platform;

namespace {

// Builds a PCM format whose derived fields agree: nBlockAlign is bytes per frame and
// nAvgBytesPerSec is rate times that, so Pcm(2, 16, 22050) gives 4 and 88200; cbSize stays 0 from
// the value-initialisation.
WAVEFORMATEX Pcm(int Channels, int Bits, DWORD Rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(Channels);
  f.wBitsPerSample = static_cast<WORD>(Bits);
  f.nSamplesPerSec = Rate;
  f.nBlockAlign = static_cast<WORD>(Channels * Bits / 8);
  f.nAvgBytesPerSec = Rate * f.nBlockAlign;
  return f;
}

// Only the pointer to Format is stored here, so the format must stay alive until CreateSoundBuffer
// is called; dwSize is the full record size unless a test overwrites it afterwards.
DSBUFFERDESC Desc(DWORD Flags, DWORD Bytes, WAVEFORMATEX* Format) {
  DSBUFFERDESC d{};
  d.dwSize = DSBUFFERDESC_SIZE;
  d.dwFlags = Flags;
  d.dwBufferBytes = Bytes;
  d.lpwfxFormat = Format;
  return d;
}

// Default flags for Make, so pan, frequency and volume calls succeed unless a test asks for fewer
// controls.
constexpr DWORD AllControls = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

// Every test starts from a reset headless backend and one device at the normal level, cooperating
// with the non-null handle value 1; TearDown releases the device and everything in Buffers, so a
// test that releases a listed buffer itself has to take it out of the list first.
class DSoundFixture : public testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    // Reset comes first: a device left holding the output would make this create fail with
    // DSERR_ALLOCATED, as the creation test expects.
    ASSERT_EQ(DirectSoundCreate(nullptr, &Device, nullptr), DS_OK);
    ASSERT_EQ(Device->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    // Buffers go before the device; the final check expects the last release of the device to have
    // closed the backend's audio output.
    for (auto* b : Buffers) b->Release();
    if (Device) Device->Release();
    EXPECT_FALSE(headless::AudioIsOpen());
  }

  // A 16-bit mono buffer at 44.1 kHz holding Samples.
  IDirectSoundBuffer* Make(const std::vector<std::int16_t>& Samples, DWORD Flags = AllControls, DWORD Rate = 44100) {
    // Mono 16-bit, so each sample is 2 bytes and the buffer is Samples.size() * 2 bytes: eight
    // samples make a 16-byte buffer.
    WAVEFORMATEX f = Pcm(1, 16, Rate);
    DSBUFFERDESC d = Desc(Flags, static_cast<DWORD>(Samples.size() * 2), &f);
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(Device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    // On failure the EXPECT above has already recorded it, and the caller gets nullptr.
    if (!b) return nullptr;
    // Listed before Write so TearDown releases it even when an assertion in Write returns early.
    Buffers.push_back(b);
    Write(b, 0, Samples);
    return b;
  }

  // Locks exactly the bytes of Samples from Offset; when that range runs past the end the lock
  // hands back a second part at the buffer's start, so the first n1 bytes go to p1 and the rest to
  // p2.
  static void Write(IDirectSoundBuffer* B, DWORD Offset, const std::vector<std::int16_t>& Samples) {
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(B->Lock(Offset, static_cast<DWORD>(Samples.size() * 2), &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, Samples.data(), n1);
    if (n2) std::memcpy(p2, reinterpret_cast<const std::uint8_t*>(Samples.data()) + n1, n2);
    ASSERT_EQ(B->Unlock(p1, n1, p2, n2), DS_OK);
  }

  // The duplicate joins Buffers so TearDown releases it once.
  IDirectSoundBuffer* Duplicate(IDirectSoundBuffer* Original) {
    IDirectSoundBuffer* d = nullptr;
    EXPECT_EQ(Device->DuplicateSoundBuffer(Original, &d), DS_OK);
    if (d) Buffers.push_back(d);
    return d;
  }

  // Left channel of the next Frames frames, through the backend's pull.
  static std::vector<std::int16_t> Left(int Frames) {
    // The headless output is interleaved stereo 16-bit, so taking every second value from index 0
    // keeps the left channel: Frames frames give Frames values.
    auto out = headless::PullAudio(Frames);
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    return left;
  }

  static DWORD Status(IDirectSoundBuffer* B) {
    // Starts nonzero, so a GetStatus that writes nothing does not pass for a stopped buffer.
    DWORD s = 0xFFFF;
    EXPECT_EQ(B->GetStatus(&s), DS_OK);
    return s;
  }

  static DWORD Position(IDirectSoundBuffer* B) {
    // Only the play cursor, in bytes, is returned; the write cursor is ignored.
    DWORD play = 0xFFFF, write = 0xFFFF;
    EXPECT_EQ(B->GetCurrentPosition(&play, &write), DS_OK);
    return play;
  }

  // The fixture's one reference; a test may release it and store a new device here, which TearDown
  // then releases.
  IDirectSound* Device = nullptr;
  // Each entry is released once in TearDown; the primary buffer can be listed twice, once per
  // create, and is then released twice.
  std::vector<IDirectSoundBuffer*> Buffers;
};

// The device cooperates with a shown top-level window, which is in front.
class DSoundFocusFixture : public DSoundFixture {
 protected:
  // The base SetUp leaves the device on handle 1; the window system is reset, a shown game window
  // becomes the foreground, and only then is the device moved to it, so each focus test starts
  // with every buffer heard.
  void SetUp() override {
    DSoundFixture::SetUp();
    ResetWindowSystem();
    Wnd = ShownWindow("game");
    ASSERT_EQ(GetForegroundWindow(), Wnd);
    ASSERT_EQ(Device->SetCooperativeLevel(Wnd, DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    // Base TearDown runs first, so buffers and device are released while the windows still exist.
    DSoundFixture::TearDown();
    ResetWindowSystem();
  }

  static HWND ShownWindow(const char* Title) {
    // With no parent the window is top-level; showing it makes it the foreground, taking the front
    // from any window shown before, which the second focus test relies on.
    HWND w = CreateWindowExA(0, Title, WS_OVERLAPPED, 0, 0, 320, 240, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    return w;
  }

  // The backend reports the window gaining or losing focus, and the message loop runs.
  static void Focus(HWND Window, bool Gained) {
    // The backend event reaches the device as window messages, so the change takes effect only
    // after the loop has dispatched them all.
    headless::InjectFocus(BackendWindowOf(Window), Gained);
    MSG m;
    while (PeekMessageA(m)) DispatchMessageA(m);
  }

  // A looping buffer holding Level throughout, playing.
  IDirectSoundBuffer* Constant(std::int16_t Level, DWORD Flags = 0) {
    // A thousand samples looped keep every pull non-empty; the extra flags are added to the full
    // controls.
    IDirectSoundBuffer* b = Make(std::vector<std::int16_t>(1000, Level), AllControls | Flags);
    if (b) {
      EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    return b;
  }

  // The output level: every buffer here is constant, so the last frame of a pull says it.
  static int Heard() { return Left(600).back(); }

  // The game window, in front after SetUp.
  HWND Wnd = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------

TEST(DSoundCreate, FailsWithoutAnAudioDeviceAndWhileTheOutputIsTaken) {
  headless::Reset();
  headless::SetAudioAvailable(false);
  // Set to a non-null value so the check below proves a failed create writes nullptr back.
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);

  headless::SetAudioAvailable(true);
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_TRUE(headless::AudioIsOpen());
  // While ds holds the output a second device cannot be made, and its out pointer is cleared.
  IDirectSound* second = nullptr;
  EXPECT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DSERR_ALLOCATED);
  EXPECT_EQ(second, nullptr);

  // These fail with their own errors, not DSERR_ALLOCATED, though ds still holds the output: a
  // non-null GUID names no driver here, an outer object is refused and a null out pointer is
  // invalid.
  GUID other{};
  other.Data1 = 7;
  EXPECT_EQ(DirectSoundCreate(&other, &second, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(DirectSoundCreate(nullptr, &second, ds), DSERR_NOAGGREGATION);
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);

  // The last release closes the output, so a new device can be made at once.
  EXPECT_EQ(ds->Release(), 0u);
  EXPECT_FALSE(headless::AudioIsOpen());
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  ds->Release();
}

TEST(DSoundCreate, TheBuiltinLibraryGivesTheEntryPoints) {
  headless::Reset();
  // Registration makes the name DSound.dll loadable through LoadLibraryA; the render and capture
  // entry points are then resolved by name.
  RegisterDSoundLibrary();
  HMODULE lib = LoadLibraryA("DSound.dll");
  ASSERT_NE(lib, nullptr);
  for (const char* name : {"DirectSoundCreate", "DirectSoundEnumerateW", "DirectSoundEnumerateA",
                           "DirectSoundCaptureCreate", "DirectSoundCaptureEnumerateW", "DirectSoundCaptureEnumerateA"})
    EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
  // Called through the resolved pointer, DirectSoundCreate gives a working device, released before
  // the library is freed.
  auto create = reinterpret_cast<TDirectSoundCreate>(GetProcAddress(lib, "DirectSoundCreate"));
  IDirectSound* ds = nullptr;
  ASSERT_EQ(create(nullptr, &ds, nullptr), DS_OK);
  ds->Release();
  FreeLibrary(lib);
}

TEST_F(DSoundFixture, CooperativeLevelIsCheckedAndGuardsThePrimaryFormat) {
  // Level 0, an unknown level value and a null window are all refused.
  EXPECT_EQ(Device->SetCooperativeLevel(reinterpret_cast<HWND>(1), 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(Device->SetCooperativeLevel(reinterpret_cast<HWND>(1), 5), DSERR_INVALIDPARAM);
  EXPECT_EQ(Device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);

  // A primary buffer is described with no bytes and no format; giving it bytes is refused in the
  // table test.
  DSBUFFERDESC d = Desc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(Device->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
  Buffers.push_back(primary);
  WAVEFORMATEX f = Pcm(2, 16, 22050);
  // Changing the primary format at the normal level fails; after moving to the exclusive level the
  // same format is accepted.
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(Device->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_EXCLUSIVE), DS_OK);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
}

TEST_F(DSoundFixture, PrimaryBufferIsOneObjectReportingTheOutput) {
  DSBUFFERDESC d = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, nullptr);
  IDirectSoundBuffer *a = nullptr, *b = nullptr;
  ASSERT_EQ(Device->CreateSoundBuffer(&d, &a, nullptr), DS_OK);
  Buffers.push_back(a);
  ASSERT_EQ(Device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  Buffers.push_back(b);
  // Both creates hand out the same object; it is listed twice so TearDown releases it twice.
  EXPECT_EQ(a, b);

  DWORD size = 0;
  // With a null format the call reports the size needed, here a full WAVEFORMATEX.
  ASSERT_EQ(a->GetFormat(nullptr, 0, &size), DS_OK);
  ASSERT_EQ(size, sizeof(WAVEFORMATEX));
  WAVEFORMATEX f{};
  ASSERT_EQ(a->GetFormat(&f, size, nullptr), DS_OK);
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.wBitsPerSample, 16);
  DSBCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(a->GetCaps(&caps), DS_OK);
  EXPECT_TRUE(caps.dwFlags & DSBCAPS_PRIMARYBUFFER);

  // The primary's volume is the master volume; it has no frequency and no memory to lock.
  auto* s = Make(std::vector<std::int16_t>(64, 10000));
  // Volume is in hundredths of a decibel: -2000 is -20 dB, a factor of 0.1, so the samples of
  // 10000 come out as 1000.
  ASSERT_EQ(a->SetVolume(-2000), DS_OK);
  ASSERT_EQ(s->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Left(2)[1], 1000);
  EXPECT_EQ(a->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
  void *p1, *p2;
  DWORD n1, n2;
  EXPECT_EQ(a->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIOLEVELNEEDED);
  // The primary only plays looping: a play without DSBPLAY_LOOPING is refused, and the looping one
  // reports playing and looping.
  EXPECT_EQ(a->Play(0, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(a), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST_F(DSoundFixture, BadDescriptionsAndFormatsAreRefused) {
  // Each case gives a format, flags, byte count and record size with the result expected; only the
  // named field differs from a valid buffer.
  struct Case {
    const char* What;
    WAVEFORMATEX Format;
    DWORD Flags, Bytes, Size;
    HRESULT Result;
  };
  WAVEFORMATEX good = Pcm(1, 16, 22050);
  WAVEFORMATEX badAlign = good;
  // Mono 16-bit frames are 2 bytes, so 4 contradicts the format.
  badAlign.nBlockAlign = 4;
  WAVEFORMATEX badTag = good;
  badTag.wFormatTag = 3;
  const Case cases[] = {
      {"float format", badTag, 0, 64, DSBUFFERDESC_SIZE, DSERR_BADFORMAT},
      {"three channels", Pcm(3, 16, 22050), 0, 64, DSBUFFERDESC_SIZE, DSERR_BADFORMAT},
      {"24 bits", Pcm(1, 24, 22050), 0, 64, DSBUFFERDESC_SIZE, DSERR_BADFORMAT},
      {"rate below 100", Pcm(1, 16, 99), 0, 64, DSBUFFERDESC_SIZE, DSERR_BADFORMAT},
      {"rate above 100000", Pcm(1, 16, 100001), 0, 64, DSBUFFERDESC_SIZE, DSERR_BADFORMAT},
      {"wrong block align", badAlign, 0, 64, DSBUFFERDESC_SIZE, DSERR_BADFORMAT},
      {"3 bytes", good, 0, 3, DSBUFFERDESC_SIZE, DSERR_INVALIDPARAM},
      {"too large", good, 0, DSBSIZE_MAX + 1, DSBUFFERDESC_SIZE, DSERR_INVALIDPARAM},
      {"bad record size", good, 0, 64, 24, DSERR_INVALIDPARAM},
      {"both focus flags", good, DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS, 64, DSBUFFERDESC_SIZE, DSERR_INVALIDPARAM},
      {"unknown flag", good, 0x00100000, 64, DSBUFFERDESC_SIZE, DSERR_INVALIDPARAM},
      {"primary with bytes", good, DSBCAPS_PRIMARYBUFFER, 64, DSBUFFERDESC_SIZE, DSERR_INVALIDPARAM},
      {"hardware voice", good, DSBCAPS_LOCHARDWARE, 64, DSBUFFERDESC_SIZE, DSERR_UNSUPPORTED},
      {"short record", good, AllControls, 64, DSBUFFERDESC1_SIZE, DS_OK},
      {"smallest", Pcm(2, 16, 100), DSBCAPS_STICKYFOCUS, 4, DSBUFFERDESC_SIZE, DS_OK},
  };
  // The last two cases are accepted: the short record size, and a 4-byte buffer holding one stereo
  // 16-bit frame at the lowest rate, 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WAVEFORMATEX f = c.Format;
    DSBUFFERDESC d = Desc(c.Flags, c.Bytes, &f);
    d.dwSize = c.Size;
    // Preset non-null, so each refusal is seen to clear the out pointer; successes are released
    // here, as they are not in Buffers.
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
    EXPECT_EQ(Device->CreateSoundBuffer(&d, &b, nullptr), c.Result);
    EXPECT_EQ(b != nullptr, c.Result == DS_OK);
    if (b) b->Release();
  }
  DSBUFFERDESC noFormat = Desc(0, 64, nullptr);
  IDirectSoundBuffer* b = nullptr;
  // A secondary buffer without a format, and a null description, are both refused.
  EXPECT_EQ(Device->CreateSoundBuffer(&noFormat, &b, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(Device->CreateSoundBuffer(nullptr, &b, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(DSoundFixture, SixteenByteFormatBlocksAreAccepted) {
  // Wave files often carry the 16-byte form without cbSize; it must not be read past.
  WAVEFORMATEX full = Pcm(1, 8, 11025);
  // The block is exactly PCMWAVEFORMAT_SIZE bytes, so reading cbSize from it would go past its
  // end.
  auto block = std::make_unique<std::uint8_t[]>(PCMWAVEFORMAT_SIZE);
  std::memcpy(block.get(), &full, PCMWAVEFORMAT_SIZE);
  DSBUFFERDESC d = Desc(AllControls, 100, reinterpret_cast<WAVEFORMATEX*>(block.get()));
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(Device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  Buffers.push_back(b);
  WAVEFORMATEX back{};
  ASSERT_EQ(b->GetFormat(&back, sizeof back, nullptr), DS_OK);
  EXPECT_EQ(back.nSamplesPerSec, 11025u);
  // The format read back is a full WAVEFORMATEX with cbSize 0.
  EXPECT_EQ(back.cbSize, 0);
  DSBCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(b->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwBufferBytes, 100u);
  EXPECT_EQ(caps.dwFlags & AllControls, AllControls);
  // A caps record of 24 bytes is refused.
  caps.dwSize = 24;
  EXPECT_EQ(b->GetCaps(&caps), DSERR_INVALIDPARAM);
}

TEST_F(DSoundFixture, OutOfRangeValuesAreRefusedAndTheOldValueKept) {
  auto* b = Make(std::vector<std::int16_t>(32, 0), AllControls, 22050);
  ASSERT_EQ(b->SetVolume(-1500), DS_OK);
  ASSERT_EQ(b->SetPan(700), DS_OK);
  ASSERT_EQ(b->SetFrequency(30000), DS_OK);
  // Volume runs from -10000 to 0, pan from -10000 to 10000 and frequency from 100 to 100000; every
  // refused call leaves the values set just before.
  for (LONG v : {1, -10001, 100000}) EXPECT_EQ(b->SetVolume(v), DSERR_INVALIDPARAM) << v;
  for (LONG p : {10001, -10001}) EXPECT_EQ(b->SetPan(p), DSERR_INVALIDPARAM) << p;
  for (DWORD f : {1u, 99u, 100001u, 0xFFFFFFFFu}) EXPECT_EQ(b->SetFrequency(f), DSERR_INVALIDPARAM) << f;
  LONG v = 0, p = 0;
  DWORD f = 0;
  EXPECT_EQ(b->GetVolume(&v), DS_OK);
  EXPECT_EQ(b->GetPan(&p), DS_OK);
  EXPECT_EQ(b->GetFrequency(&f), DS_OK);
  EXPECT_EQ(v, -1500);
  EXPECT_EQ(p, 700);
  EXPECT_EQ(f, 30000u);

  // The edges are accepted; frequency 0 means the buffer's own rate.
  for (LONG ok : {-10000, 0}) EXPECT_EQ(b->SetVolume(ok), DS_OK);
  for (LONG ok : {-10000, 10000, 0}) EXPECT_EQ(b->SetPan(ok), DS_OK);
  // Frequency 0 is accepted and read back as the buffer's own rate, 22050.
  for (DWORD ok : {100u, 100000u, 0u}) EXPECT_EQ(b->SetFrequency(ok), DS_OK);
  EXPECT_EQ(b->GetFrequency(&f), DS_OK);
  EXPECT_EQ(f, 22050u);
}

TEST_F(DSoundFixture, ControlsNotAskedForAreUnavailable) {
  // Only the volume control is asked for, so pan and frequency fail both ways while volume works.
  auto* b = Make(std::vector<std::int16_t>(32, 0), DSBCAPS_CTRLVOLUME);
  LONG p;
  DWORD f;
  EXPECT_EQ(b->SetPan(100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->GetPan(&p), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->GetFrequency(&f), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->SetVolume(-100), DS_OK);
}

TEST_F(DSoundFixture, SettingsReachTheOutput) {
  auto* b = Make(std::vector<std::int16_t>(64, 20000));
  ASSERT_EQ(b->SetVolume(-600), DS_OK);
  ASSERT_EQ(b->SetPan(-2000), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // -600 hundredths of a decibel is a factor of 10^-0.3, about 0.501, giving about 10024 on the
  // left; pan -2000 lowers the right by 20 dB more, a factor of 0.1, to about 1002.
  auto out = headless::PullAudio(2);
  EXPECT_NEAR(out[0], 20000 * std::pow(10.0, -0.3), 1);
  EXPECT_NEAR(out[1], 20000 * std::pow(10.0, -0.3) * 0.1, 1);
}

TEST_F(DSoundFixture, PlayOnceStopsAtTheEndWhileLoopedKeepsGoing) {
  // Eight mono 16-bit samples make 16 bytes, and a position in bytes is twice the frame.
  std::vector<std::int16_t> ramp = {1, 2, 3, 4, 5, 6, 7, 8};
  auto* once = Make(ramp);
  EXPECT_EQ(Status(once), 0u);
  ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Status(once), DSBSTATUS_PLAYING);
  EXPECT_EQ(Left(5), (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
  // After five frames the play cursor is at byte 10; the next pull plays 6, 7, 8 and then silence,
  // and the buffer stops with its position back at 0.
  EXPECT_EQ(Position(once), 10u);
  EXPECT_EQ(Left(5), (std::vector<std::int16_t>{6, 7, 8, 0, 0}));
  EXPECT_EQ(Status(once), 0u);
  EXPECT_EQ(Position(once), 0u);

  auto* looped = Make(ramp);
  ASSERT_EQ(looped->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(looped), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Looping wraps after the eighth frame, so ten frames end on 1, 2.
  EXPECT_EQ(Left(10), (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
  EXPECT_EQ(Status(looped), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

  // Stop keeps the position; Play goes on from it.
  ASSERT_EQ(looped->Stop(), DS_OK);
  EXPECT_EQ(Status(looped), 0u);
  EXPECT_EQ(Left(2), (std::vector<std::int16_t>{0, 0}));
  // Ten frames into eight leave frame 2, byte 4, kept across Stop.
  EXPECT_EQ(Position(looped), 4u);
  ASSERT_EQ(looped->SetCurrentPosition(13), DS_OK);  // rounds down to frame 6
  EXPECT_EQ(Position(looped), 12u);
  // 16 is the buffer size, past the last byte, so it is refused and the position stays 12.
  EXPECT_EQ(looped->SetCurrentPosition(16), DSERR_INVALIDPARAM);
  EXPECT_EQ(Position(looped), 12u);
  ASSERT_EQ(looped->Play(0, 0, 0), DS_OK);  // now once: ends after the last frame
  EXPECT_EQ(Left(4), (std::vector<std::int16_t>{7, 8, 0, 0}));

  // A nonzero first argument and an unknown flag value are refused, as is a null status pointer.
  EXPECT_EQ(once->Play(1, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(once->Play(0, 0, 2), DSERR_INVALIDPARAM);
  EXPECT_EQ(once->GetStatus(nullptr), DSERR_INVALIDPARAM);
}

TEST_F(DSoundFixture, FrequencyResamplesTheBuffer) {
  // At 22050 Hz against the 44100 Hz output each source frame spans two output frames, filled by
  // linear interpolation: positions 0, 0.5, 1, 1.5 give 0, 500, 1000, 1500.
  auto* b = Make({0, 1000, 2000, 3000}, AllControls, 22050);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Left(4), (std::vector<std::int16_t>{0, 500, 1000, 1500}));
  // At 88200 Hz the step is two source frames: frame 2 gives 2000, the next step reaches frame 4,
  // past the end, and the play-once buffer falls silent.
  ASSERT_EQ(b->SetFrequency(88200), DS_OK);
  EXPECT_EQ(Left(2), (std::vector<std::int16_t>{2000, 0}));
}

TEST_F(DSoundFixture, LockGivesTwoPartsAcrossTheEndAndCommitsAtUnlock) {
  // Six samples are 12 bytes: locking 8 bytes at offset 8 takes bytes 8 to 11 and wraps to bytes 0
  // to 3.
  auto* b = Make({1, 2, 3, 4, 5, 6});
  void *p1, *p2;
  DWORD n1, n2;
  ASSERT_EQ(b->Lock(8, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  // The locked bytes start as the buffer's own.
  EXPECT_EQ(std::memcmp(p1, std::vector<std::int16_t>{5, 6}.data(), 4), 0);
  EXPECT_EQ(std::memcmp(p2, std::vector<std::int16_t>{1, 2}.data(), 4), 0);
  std::int16_t first[2] = {50, 60}, second[2] = {10, 20};
  std::memcpy(p1, first, 4);
  std::memcpy(p2, second, 4);

  void *q1 = nullptr, *q2 = nullptr;
  DWORD m1, m2;
  // While the first lock is held, a second one fails with DSERR_INVALIDCALL.
  EXPECT_EQ(b->Lock(0, 4, &q1, &m1, &q2, &m2, 0), DSERR_INVALIDCALL);  // one lock at a time
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Left(1), (std::vector<std::int16_t>{1}));  // not written before Unlock
  // q1 is not a pointer the lock gave out, so this Unlock is refused; the real unlock succeeds
  // once and a repeat fails.
  EXPECT_EQ(b->Unlock(q1, 4, nullptr, 0), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DSERR_INVALIDCALL);
  // Play had reached frame 1; the committed buffer is 10, 20, 3, 4, 50, 60, so the rest plays 20
  // through 60 and then stops.
  EXPECT_EQ(Left(6), (std::vector<std::int16_t>{20, 3, 4, 50, 60, 0}));

  // Without a second pointer the lock stops at the end.
  ASSERT_EQ(b->Lock(8, 8, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(n1, 4u);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  // Offset 12 is the buffer size, 0 bytes is empty, and 13 bytes exceed the 12 there are.
  for (auto [offset, bytes] : {std::pair<DWORD, DWORD>{12, 4}, {0, 0}, {0, 13}})
    EXPECT_EQ(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM) << offset << "+" << bytes;
  // DSBLOCK_ENTIREBUFFER ignores the byte count and locks all 12 bytes, here split in two from
  // offset 4; unlocking with zero counts is accepted.
  ASSERT_EQ(b->Lock(4, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1 + n2, 12u);
  ASSERT_EQ(b->Unlock(p1, 0, p2, 0), DS_OK);
}

TEST_F(DSoundFixture, DuplicatesShareSamplesButKeepTheirOwnPositionAndSettings) {
  auto* a = Make({100, 200, 300, 400, 500, 600, 700, 800});
  // The duplicate copies the -2000 volume when made; changing its own volume afterwards does not
  // reach the original.
  ASSERT_EQ(a->SetVolume(-2000), DS_OK);
  auto* d = Duplicate(a);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d, a);
  LONG v = 0;
  ASSERT_EQ(d->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, -2000);  // starts with the original's settings
  ASSERT_EQ(d->SetVolume(0), DS_OK);
  ASSERT_EQ(a->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, -2000);

  // Samples written through the original reach the duplicate.
  Write(a, 0, {1000, 2000});
  // After Write the shared samples begin 1000, 2000, 300; d starts at byte 2, frame 1, so it plays
  // 2000, 300 while a stays stopped at 0.
  ASSERT_EQ(d->SetCurrentPosition(2), DS_OK);
  ASSERT_EQ(d->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Status(a), 0u);
  EXPECT_EQ(Left(2), (std::vector<std::int16_t>{2000, 300}));
  EXPECT_EQ(Position(a), 0u);

  // Both play at once, each from its own position.
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  // a's 1000 at volume -2000, a factor of 0.1, adds 100 to d's 400 from frame 3; one frame moves a
  // to byte 2 and d to byte 8.
  EXPECT_EQ(Left(1), (std::vector<std::int16_t>{400 + 100}));
  EXPECT_EQ(Position(a), 2u);
  EXPECT_EQ(Position(d), 8u);

  // The duplicate outlives its original and keeps the shared samples.
  Buffers.erase(std::find(Buffers.begin(), Buffers.end(), a));
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(Left(1), (std::vector<std::int16_t>{500}));

  DSBUFFERDESC pd = Desc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
  IDirectSoundBuffer *primary = nullptr, *none = reinterpret_cast<IDirectSoundBuffer*>(1);
  ASSERT_EQ(Device->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
  Buffers.push_back(primary);
  // The primary buffer cannot be duplicated and the out pointer is cleared; a null original is
  // refused.
  EXPECT_EQ(Device->DuplicateSoundBuffer(primary, &none), DSERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Device->DuplicateSoundBuffer(nullptr, &none), DSERR_INVALIDPARAM);
}

TEST_F(DSoundFixture, ReleasingAPlayingBufferSilencesIt) {
  auto* b = Make(std::vector<std::int16_t>(100, 700));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Left(1)[0], 700);
  // Cleared so TearDown does not release b a second time.
  Buffers.clear();
  EXPECT_EQ(b->Release(), 0u);
  // The last release of a looping buffer takes it out of the mix at once.
  EXPECT_EQ(Left(2), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(DSoundFixture, LostBuffersStopRefusePlayAndLockUntilRestored) {
  auto* a = Make({300, 300, 300, 300});
  auto* d = Duplicate(a);
  ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(d->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // DSoundLoseBuffers marks every buffer of the device lost, duplicates included, and the silence
  // below shows they left the mix.
  DSoundLoseBuffers(Device);

  for (IDirectSoundBuffer* b : {a, d}) {
    EXPECT_EQ(Status(b), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
  }
  EXPECT_EQ(Left(2), (std::vector<std::int16_t>{0, 0}));
  IDirectSoundBuffer* none = nullptr;
  // A lost buffer cannot be duplicated either.
  EXPECT_EQ(Device->DuplicateSoundBuffer(a, &none), DSERR_BUFFERLOST);

  // Restoring one buffer leaves the other lost; the samples must be written again.
  ASSERT_EQ(a->Restore(), DS_OK);
  EXPECT_EQ(Status(a), 0u);
  EXPECT_EQ(Status(d), DSBSTATUS_BUFFERLOST);
  ASSERT_EQ(a->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  // After Restore the samples read as silence while playing until written again; Write takes
  // effect on the next frame pulled.
  EXPECT_EQ(Left(1), (std::vector<std::int16_t>{0}));
  Write(a, 0, {900, 900, 900, 900});
  EXPECT_EQ(Left(1), (std::vector<std::int16_t>{900}));

  auto* single = Make({5, 5});
  // DSoundLoseBuffer marks one buffer only; a, played once over four frames and pulled for two, is
  // still playing.
  DSoundLoseBuffer(single);
  EXPECT_EQ(Status(single), DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(Status(a), DSBSTATUS_PLAYING);
}

// ---------------------------------------------------------------------------------------
// Focus

TEST_F(DSoundFocusFixture, BuffersWithoutFocusFlagsAreSilentWhileTheWindowIsNotInFront) {
  // Each buffer's level is a bit of its own, so the sum names the buffers heard.
  struct Case {
    DWORD Flags;
    bool Duplicate;  // play a duplicate of the buffer, not the buffer itself
    bool HeardInBackground;
    // Levels are 100 times distinct powers of two, so all five sum to 3100 and the three heard in
    // the background to 2200.
    std::int16_t Level;
  } cases[] = {
      {0, false, false, 100},
      {DSBCAPS_STICKYFOCUS, false, true, 200},
      {DSBCAPS_GLOBALFOCUS, false, true, 400},
      {0, true, false, 800},
      {DSBCAPS_GLOBALFOCUS, true, true, 1600},
  };
  int all = 0, background = 0;
  std::vector<IDirectSoundBuffer*> playing;
  for (const Case& c : cases) {
    IDirectSoundBuffer* b = Make(std::vector<std::int16_t>(1000, c.Level), AllControls | c.Flags);
    ASSERT_NE(b, nullptr);
    // The played duplicates are heard or silent by the flags of their originals, so a duplicate
    // carries its original's focus flags.
    if (c.Duplicate) b = Duplicate(b);  // the original stays stopped
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    playing.push_back(b);
    all += c.Level;
    if (c.HeardInBackground) background += c.Level;
  }
  EXPECT_EQ(Heard(), all);

  // Losing focus leaves no foreground window; only the sticky and global focus buffers stay heard.
  Focus(Wnd, false);
  ASSERT_EQ(GetForegroundWindow(), nullptr);
  const DWORD before = Position(playing[0]);
  // Two pulls of 600 frames are 1200 frames, more than the 1000 in each buffer, so every buffer
  // has looped.
  EXPECT_EQ(Heard(), background);
  EXPECT_EQ(Heard(), background);
  // The silent ones played on (and looped) in step with the ones heard.
  EXPECT_NE(Position(playing[0]), before);
  for (IDirectSoundBuffer* b : playing) {
    // All were started before any pull, so playing in step they share one position, compared here
    // with the global-focus buffer.
    EXPECT_EQ(Position(b), Position(playing[2]));
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  }

  Focus(Wnd, true);
  EXPECT_EQ(Heard(), all);
}

TEST_F(DSoundFocusFixture, TheLevelFollowsTheTopLevelWindowOfItsWindowFromTheStateItIsIn) {
  // The menu window is shown after the game window and takes the front, so the buffer on the game
  // window is silent.
  ASSERT_NE(Constant(500), nullptr);
  HWND menu = ShownWindow("menu");  // takes the front from the game window
  EXPECT_EQ(Heard(), 0);

  // Moving to a child of the window in front: heard at once.
  HWND view = CreateWindowExA(0, "view", WS_CHILD, 0, 0, 100, 100, menu, nullptr);
  // The level is taken from the top-level window's state when the cooperative level changes, with
  // no focus message needed.
  ASSERT_EQ(Device->SetCooperativeLevel(view, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(Heard(), 500);
  Focus(menu, false);
  EXPECT_EQ(Heard(), 0);
  // The game window no longer counts.
  Focus(Wnd, true);
  // Only menu, the top-level parent of view, decides now, so the game window coming to the front
  // leaves the buffer silent.
  EXPECT_EQ(Heard(), 0);
  Focus(menu, true);
  EXPECT_EQ(Heard(), 500);
}

TEST_F(DSoundFocusFixture, AReleasedDeviceIsNoLongerReachedByItsWindow) {
  // The fixture held the only reference and no buffer is listed yet; the new device takes its
  // place, and TearDown releases that one.
  ASSERT_EQ(Device->Release(), 0u);
  // The next device is most likely made where the old one was: a stale observer on the
  // game window would reach it.
  ASSERT_EQ(DirectSoundCreate(nullptr, &Device, nullptr), DS_OK);
  HWND menu = ShownWindow("menu");
  ASSERT_EQ(Device->SetCooperativeLevel(menu, DSSCL_NORMAL), DS_OK);
  ASSERT_NE(Constant(500), nullptr);
  EXPECT_EQ(Heard(), 500);
  // The game window gaining the front only takes it from menu, so the new device goes silent
  // rather than being made heard by that window.
  Focus(Wnd, true);
  EXPECT_EQ(Heard(), 0);
  Focus(menu, true);
  EXPECT_EQ(Heard(), 500);
}
