/*
 * Tests the sound component against a headless audio backend: loading or initialising the device,
 * telling listeners about it, hooking the owning form, and making, playing, locking and restoring
 * buffers on that device. The fixture registers the dsound library, shows a form and creates the
 * component on it. Teardown frees the form, then registers the library again and frees the DirectX
 * libraries, so each test loads them anew. A wrapper device that refuses primary buffers is put in
 * place of the real one through library registration, to drive start-up failures. Listener
 * callbacks append "name:code" strings to one global vector, which each test compares with the
 * expected sequence.
 */
#include "framework/devices/DXSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "SoundFixtures.h"
#include "platform/core/Clock.h"
#include "platform/core/Library.h"
#include "platform/dsound/DSound.h"

using namespace framework;
using namespace platform;
using testing_support::MakeWave;
using testing_support::Peak;

namespace {

// What listeners heard, as "name:code".
std::vector<std::string> gHeard;

// Each listener passes its own TRecorder as Data, so the shared Notify can prefix its name; the
// code is printed as its integer value, giving entries like "A:1".
struct TRecorder {
  std::string Name;
  // Static so it can be handed over as a plain function pointer; Data must point to a TRecorder
  // that is still alive when the component notifies.
  static void Notify(void* Data, TCustomDXSound*, TDXSoundNotifyType Code) {
    gHeard.push_back(static_cast<TRecorder*>(Data)->Name + ":" + std::to_string(static_cast<int>(Code)));
  }
};

class DXSoundTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // gHeard is global and outlives each test, so it is emptied before every test.
    gHeard.clear();
    // Registered before any component exists; TearDown registers it again for tests that
    // unregister or replace dsound.dll.
    RegisterDSoundLibrary();
    Form = new TForm(Application);
    // Buffers without global focus are heard only while their form is in front.
    Form->Show();
    Application->ProcessMessages();
    // Owned by Form and freed with it, so no test deletes it except the listener test, which does
    // so to observe the notifications sent on destruction.
    Sound = new TDXSound(Form);
  }
  void TearDown() override {
    PlatformFixture::TearDown();  // frees the form and what it owns
    RegisterDSoundLibrary();
    // Dropping the loaded libraries makes the next test's first load read the registration afresh.
    FreeDirectXLibraries();
  }

  TForm* Form = nullptr;
  TDXSound* Sound = nullptr;
};

// ---------------------------------------------------------------------------------------
// A device whose primary buffer cannot be made: the real device behind a thin wrapper.
class TNoPrimaryDevice final : public IDirectSound {
 public:
  // Takes over one reference to Inner and starts its own count at one, as a freshly created COM
  // object does.
  explicit TNoPrimaryDevice(IDirectSound* Inner) : FInner(Inner) {}
  ULONG AddRef() override { return ++FRef; }
  // The new count is taken before any delete, so the return never reads a member of a deleted
  // object; the inner device is released once, when this wrapper goes away.
  ULONG Release() override {
    ULONG n = --FRef;
    if (n == 0) {
      FInner->Release();
      delete this;
    }
    return n;
  }
  // Only requests flagged as primary are refused, with a null buffer and DSERR_GENERIC; secondary
  // buffers go to the real device, so everything else behaves normally.
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer, void* UnkOuter) override {
    if (Desc && (Desc->dwFlags & DSBCAPS_PRIMARYBUFFER)) {
      *Buffer = nullptr;
      return DSERR_GENERIC;
    }
    return FInner->CreateSoundBuffer(Desc, Buffer, UnkOuter);
  }
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) override {
    return FInner->DuplicateSoundBuffer(Original, Duplicate);
  }
  HRESULT SetCooperativeLevel(HWND Window, DWORD Level) override { return FInner->SetCooperativeLevel(Window, Level); }
  HRESULT Compact() override { return FInner->Compact(); }
  HRESULT Initialize(const GUID* Device) override { return FInner->Initialize(Device); }

 private:
  // A private destructor means the wrapper can only go away through Release.
  ~TNoPrimaryDevice() override = default;
  IDirectSound* FInner;
  ULONG FRef = 1;
};

// Has the DirectSoundCreate signature so it can be registered as the dsound.dll export; if the
// real creation fails, its error is returned and Out is left untouched.
HRESULT CreateNoPrimaryDevice(const GUID* Device, IDirectSound** Out, void* UnkOuter) {
  IDirectSound* inner = nullptr;
  HRESULT hr = DirectSoundCreate(Device, &inner, UnkOuter);
  if (hr != DS_OK) return hr;
  *Out = new TNoPrimaryDevice(inner);
  return DS_OK;
}

// ---------------------------------------------------------------------------------------
// Making the device

TEST_F(DXSoundTest, LoadedInitialisesWithTheDefaultDevice) {
  // Loaded both initialises the device and binds the component to the form that owns it; Finalize
  // closes the audio output again.
  Sound->Loaded();
  ASSERT_TRUE(Sound->Initialized());
  ASSERT_NE(Sound->DSound(), nullptr);
  ASSERT_NE(Sound->Primary(), nullptr);
  EXPECT_NE(Sound->Primary()->IBuffer(), nullptr);
  EXPECT_EQ(Sound->Form(), Form);
  EXPECT_TRUE(headless::AudioIsOpen());
  Sound->Finalize();
  EXPECT_FALSE(Sound->Initialized());
  EXPECT_EQ(Sound->DSound(), nullptr);
  EXPECT_FALSE(headless::AudioIsOpen());
}

// With no audio device, Loaded swallows the failure; only a direct Initialize raises it.
TEST_F(DXSoundTest, NoAudioDeviceRunsSilent) {
  headless::SetAudioAvailable(false);
  TRecorder a{"A"};
  Sound->AddListener(&TRecorder::Notify, &a);
  EXPECT_NO_THROW(Sound->Loaded());
  EXPECT_FALSE(Sound->Initialized());
  // Told of the start, then of the end of the attempt.
  EXPECT_EQ(gHeard, (std::vector<std::string>{"A:1", "A:3"}));
  try {
    Sound->Initialize();
    FAIL() << "no exception";
  } catch (const EDirectSoundError& e) {
    EXPECT_STREQ(e.what(), "DirectSound cannot be initialized");
  }

  // Its wave lists play nothing and raise nothing.
  auto* list = new TDXWaveList(Form);
  list->SetDXSound(Sound);
  auto* item = static_cast<TWaveCollectionItem*>(list->Items()->Add());
  MakeWave(*item->Wave(), 1000);
  EXPECT_NO_THROW(item->Play(false));
  EXPECT_NO_THROW(item->Stop());
  // The sound never initialised, so the item holds neither a pool nor a buffer.
  EXPECT_EQ(item->PoolCount(), 0);
  EXPECT_EQ(item->Buffer(), nullptr);
  Sound->RemoveListener(&TRecorder::Notify, &a);
}

// Unregistering and then dropping the loaded library makes the next load fail. The first catch
// proves the loader's error is not turned into the DirectSound kind, which Loaded would swallow.
TEST_F(DXSoundTest, MissingLibraryRaisesTheLoaderError) {
  UnregisterBuiltinLibrary("dsound.dll");
  FreeDirectXLibraries();
  try {
    Sound->Loaded();
    FAIL() << "no exception";
  } catch (const EDirectSoundError&) {
    FAIL() << "swallowed kind";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DSound.dll is not loaded");
  }
  EXPECT_FALSE(Sound->Initialized());
}

// The component's owner is a bare TComponent with no form above it; this error, unlike device
// failures, escapes Loaded.
TEST_F(DXSoundTest, FormNotFoundPropagatesFromLoaded) {
  TComponent holder(nullptr);
  auto* orphan = new TDXSound(&holder);
  try {
    orphan->Loaded();
    FAIL() << "no exception";
  } catch (const EDXSoundError& e) {
    EXPECT_STREQ(e.what(), "Form not found");
  }
  EXPECT_FALSE(orphan->Initialized());
}

TEST_F(DXSoundTest, PrimaryBufferFailureIsSwallowedByLoaded) {
  // The replacement takes effect only because FreeDirectXLibraries drops the library already
  // loaded.
  RegisterBuiltinLibrary("dsound.dll", {{"DirectSoundCreate", reinterpret_cast<void*>(&CreateNoPrimaryDevice)}});
  FreeDirectXLibraries();
  try {
    Sound->Initialize();
    FAIL() << "no exception";
  } catch (const EDXSoundError& e) {
    EXPECT_STREQ(e.what(), "Primary Buffer cannot be made");
  }
  EXPECT_FALSE(Sound->Initialized());
  // The failed start leaves no device behind and no audio open.
  EXPECT_EQ(Sound->DSound(), nullptr);
  EXPECT_FALSE(headless::AudioIsOpen());
  // Start-up goes on silent.
  EXPECT_NO_THROW(Sound->Loaded());
  EXPECT_FALSE(Sound->Initialized());
}

// ---------------------------------------------------------------------------------------
// Listeners

TEST_F(DXSoundTest, ListenersHearNewestFirstAndNewcomersAreBroughtUpToDate) {
  // Expected order: each notification goes to listeners newest first; Initialize sends 1, then 2,
  // then 4, each round going through all three before the next code.
  TRecorder a{"A"}, b{"B"}, c{"C"}, d{"D"};
  Sound->AddListener(&TRecorder::Notify, &a);
  Sound->AddListener(&TRecorder::Notify, &b);
  Sound->AddListener(&TRecorder::Notify, &c);
  EXPECT_TRUE(gHeard.empty());  // nothing to tell yet

  Sound->Initialize();
  EXPECT_EQ(gHeard, (std::vector<std::string>{"C:1", "B:1", "A:1", "C:2", "B:2", "A:2", "C:4", "B:4", "A:4"}));

  gHeard.clear();
  // A listener joining after initialisation hears 2 and 4 only, never 1.
  Sound->AddListener(&TRecorder::Notify, &d);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"D:2", "D:4"}));

  // Adding an equal pair again moves it to the end: it leaves (3) and joins (2, 4).
  gHeard.clear();
  Sound->AddListener(&TRecorder::Notify, &a);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"A:3", "A:2", "A:4"}));
  // A, B, C and D: the repeated pair replaced its old entry instead of adding a second.
  EXPECT_EQ(Sound->ListenerCount(), 4);

  gHeard.clear();
  Sound->RemoveListener(&TRecorder::Notify, &b);
  Sound->RemoveListener(&TRecorder::Notify, &b);  // absent: ignored
  EXPECT_EQ(gHeard, (std::vector<std::string>{"B:3"}));

  gHeard.clear();
  // Order is A, D, C: newest first, now that A was moved to the end and B removed.
  Sound->Restore();
  EXPECT_EQ(gHeard, (std::vector<std::string>{"A:4", "D:4", "C:4"}));

  gHeard.clear();
  // Destruction first sends 3 to every remaining listener, then 0 to every listener.
  delete Sound;
  EXPECT_EQ(gHeard, (std::vector<std::string>{"A:3", "D:3", "C:3", "A:0", "D:0", "C:0"}));
}

// Before initialisation, joining, leaving, Finalize and Restore tell nobody anything.
TEST_F(DXSoundTest, UninitialisedComponentTellsNothingOnJoinOrLeave) {
  TRecorder a{"A"};
  Sound->AddListener(&TRecorder::Notify, &a);
  Sound->Finalize();
  Sound->Restore();
  Sound->RemoveListener(&TRecorder::Notify, &a);
  EXPECT_TRUE(gHeard.empty());
}

TEST_F(DXSoundTest, FinalizeFiresOnFinalizeOnlyAfterOnInitialize) {
  int initializing = 0, initialized = 0, finalized = 0, restored = 0;
  Sound->OnInitializing = [&](TObject*) { ++initializing; };
  Sound->OnInitialize = [&](TObject*) { ++initialized; };
  Sound->OnFinalize = [&](TObject*) { ++finalized; };
  Sound->OnRestore = [&](TObject*) { ++restored; };
  // Finalize before any Initialize fires nothing.
  Sound->Finalize();
  EXPECT_EQ(finalized, 0);

  Sound->Initialize();
  // One Initialize fires OnInitializing, OnInitialize and OnRestore once each.
  EXPECT_EQ((std::vector<int>{initializing, initialized, restored, finalized}), (std::vector<int>{1, 1, 1, 0}));
  Sound->Finalize();
  // The second Finalize is a no-op, so the count stays at one.
  Sound->Finalize();
  EXPECT_EQ(finalized, 1);

  // A failed start fires OnInitializing but never OnFinalize.
  headless::SetAudioAvailable(false);
  EXPECT_THROW(Sound->Initialize(), EDirectSoundError);
  EXPECT_EQ(initializing, 2);
  EXPECT_EQ(finalized, 1);
}

// Options holds what was asked; OptionsInEffect leaves out exclusive mode until the next
// initialisation, while the focus flags apply to each buffer made afterwards.
TEST_F(DXSoundTest, ExclusiveWaitsForTheNextInitialisationFocusReachesNewBuffersOnly) {
  Sound->Initialize();
  Sound->SetOptions(soExclusive | soGlobalFocus);
  EXPECT_EQ(Sound->Options(), soExclusive | soGlobalFocus);
  EXPECT_EQ(Sound->OptionsInEffect(), static_cast<TDXSoundOptions>(soGlobalFocus));

  {
    TWave wave;
    MakeWave(wave, 100);
    TDirectSoundBuffer global(Sound->DSound());
    global.LoadFromWave(&wave);
    EXPECT_EQ(global.Caps().dwFlags & (DSBCAPS_GLOBALFOCUS | DSBCAPS_STICKYFOCUS), DSBCAPS_GLOBALFOCUS);

    // Sticky wins over global.
    Sound->SetOptions(soGlobalFocus | soStickyFocus);
    TDirectSoundBuffer sticky(Sound->DSound());
    sticky.LoadFromWave(&wave);
    EXPECT_EQ(sticky.Caps().dwFlags & (DSBCAPS_GLOBALFOCUS | DSBCAPS_STICKYFOCUS), DSBCAPS_STICKYFOCUS);
    // A buffer made earlier keeps the flags it was made with.
    EXPECT_EQ(global.Caps().dwFlags & DSBCAPS_STICKYFOCUS, 0u);
  }
  Sound->SetOptions(soExclusive);
  Sound->Finalize();
  // After Finalize the stored options are already reported as in effect, and the next Initialize
  // keeps them.
  EXPECT_EQ(Sound->OptionsInEffect(), static_cast<TDXSoundOptions>(soExclusive));
  Sound->Initialize();
  EXPECT_EQ(Sound->OptionsInEffect(), static_cast<TDXSoundOptions>(soExclusive));
}

TEST_F(DXSoundTest, DeviceFreesTheBuffersStillMadeOnIt) {
  Sound->Initialize();
  TDirectSound* device = Sound->DSound();
  // The device counts its own primary buffer, which sits at index 0.
  EXPECT_EQ(device->BufferCount(), 1);  // the primary buffer
  auto* extra = new TDirectSoundBuffer(device);
  EXPECT_EQ(device->BufferCount(), 2);
  EXPECT_EQ(device->Buffers(1), extra);
  // The device frees extra along with itself, so the test never deletes it.
  Sound->Finalize();  // frees extra with the device
  EXPECT_EQ(Sound->DSound(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Buffers

TEST_F(DXSoundTest, BufferLoadsPlaysAndLocksOnceAtATime) {
  Sound->Initialize();
  TWave wave;
  MakeWave(wave, 2000);
  TDirectSoundBuffer buffer(Sound->DSound());
  buffer.Assign(&wave);
  ASSERT_NE(buffer.IBuffer(), nullptr);
  // 2000 frames come out as 4000 bytes, two bytes per frame in MakeWave's default format.
  EXPECT_EQ(buffer.Caps().dwBufferBytes, 4000u);
  EXPECT_EQ(buffer.Caps().dwFlags & 0xE0u, 0xE0u);
  ASSERT_NE(buffer.Format(), nullptr);
  EXPECT_EQ(buffer.Format()->nSamplesPerSec, 22050u);

  void *p1, *p2;
  DWORD n1, n2;
  ASSERT_TRUE(buffer.Lock(0, 4000, p1, n1, p2, n2));
  EXPECT_EQ(std::memcmp(p1, wave.Data(), 4000), 0);  // the samples were copied in
  // A second lock is refused while the first is held; Unlock allows the next one.
  EXPECT_FALSE(buffer.Lock(0, 4, p1, n1, p2, n2));
  buffer.Unlock();
  EXPECT_TRUE(buffer.Lock(0, 4, p1, n1, p2, n2));
  buffer.Unlock();

  EXPECT_FALSE(buffer.Playing());
  EXPECT_TRUE(buffer.Play(false));
  EXPECT_TRUE(buffer.Playing());
  EXPECT_EQ(buffer.Status() & DSBSTATUS_LOOPING, 0u);
  // Pulling 200 units from the headless mixer shows the samples reached the output.
  EXPECT_GT(Peak(headless::PullAudio(200)), 1000);
  buffer.Stop();
  EXPECT_FALSE(buffer.Playing());
  EXPECT_TRUE(buffer.Play(true));
  EXPECT_NE(buffer.Status() & DSBSTATUS_LOOPING, 0u);

  // Refused values leave the result code and nothing else.
  buffer.SetVolume(-1000);
  // 5 is refused with DSERR_INVALIDPARAM; the stored volume stays at -1000.
  buffer.SetVolume(5);
  EXPECT_EQ(buffer.DXResult(), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer.Volume(), -1000);
  buffer.SetPan(-300);
  buffer.SetFrequency(11025);
  EXPECT_EQ(buffer.Pan(), -300);
  EXPECT_EQ(buffer.Frequency(), 11025u);
}

TEST_F(DXSoundTest, BufferWithoutInterfaceRaisesAndShortFormatsNeverReachTheDevice) {
  Sound->Initialize();
  TDirectSoundBuffer buffer(Sound->DSound());
  void *p1, *p2;
  DWORD n1, n2;
  // With no interface, Lock returns false and Unlock does nothing, but Play, Stop and Status
  // raise.
  EXPECT_FALSE(buffer.Lock(0, 4, p1, n1, p2, n2));
  EXPECT_NO_THROW(buffer.Unlock());
  try {
    buffer.Play(false);
    FAIL() << "no exception";
  } catch (const EDirectSoundBufferError& e) {
    EXPECT_STREQ(e.what(), "IDirectSoundBuffer not made");
  }
  EXPECT_THROW(buffer.Stop(), EDirectSoundBufferError);
  EXPECT_THROW(buffer.Status(), EDirectSoundBufferError);

  // A 14-byte format block (no bits-per-sample field) is refused before the device would
  // read 16 bytes from it.
  std::vector<std::uint8_t> shortFormat(14, 0);
  // Sets the low byte of the format tag to 1 (PCM), leaving the rest of the block zero.
  shortFormat[0] = 1;
  std::uint8_t samples[8] = {};
  try {
    buffer.LoadData(reinterpret_cast<WAVEFORMATEX*>(shortFormat.data()), 14, samples, 8);
    FAIL() << "no exception";
  } catch (const EDirectSoundBufferError& e) {
    EXPECT_STREQ(e.what(), "Sound Buffer cannot be made");
  }
  EXPECT_EQ(buffer.IBuffer(), nullptr);

  // A format the device refuses.
  TWave wave;
  // Twelve bits per sample, which the device refuses.
  MakeWave(wave, 10, 22050, 1, 12);
  EXPECT_THROW(buffer.LoadFromWave(&wave), EDirectSoundBufferError);

  // Assigning a buffer without an interface releases ours; nil does too.
  MakeWave(wave, 10);
  buffer.LoadFromWave(&wave);
  TDirectSoundBuffer empty(Sound->DSound());
  buffer.Assign(&empty);
  EXPECT_EQ(buffer.IBuffer(), nullptr);
  buffer.LoadFromWave(&wave);
  buffer.Assign(nullptr);
  EXPECT_EQ(buffer.IBuffer(), nullptr);
}

// A lost buffer makes a failing call start one restore through OnRestore.
TEST_F(DXSoundTest, LostBufferRestoresOnceAndNotAgainFromWithinTheRestore) {
  Sound->Initialize();
  TWave wave;
  MakeWave(wave, 500);
  TDirectSoundBuffer buffer(Sound->DSound());
  buffer.LoadFromWave(&wave);
  int restores = 0;
  bool innerPlay = true;
  Sound->OnRestore = [&](TObject*) {
    ++restores;
    // Still lost while restoring: this failure must not start another restore.
    innerPlay = buffer.Play(false);
  };
  // Marks the headless buffer lost, so the next Play fails with DSERR_BUFFERLOST.
  DSoundLoseBuffer(buffer.IBuffer());
  EXPECT_FALSE(buffer.Play(false));
  EXPECT_EQ(buffer.DXResult(), DSERR_BUFFERLOST);
  EXPECT_EQ(restores, 1);
  // The Play inside the handler also failed but did not start a second restore.
  EXPECT_FALSE(innerPlay);

  // Other failures restore nothing.
  buffer.SetVolume(1);
  EXPECT_EQ(restores, 1);
}

// ---------------------------------------------------------------------------------------
// Window hook

TEST_F(DXSoundTest, HooksItsFormWhileInitialised) {
  // Initialize adds one window-procedure hook to the form and Finalize removes it.
  const int before = Form->WindowProcHookCount();
  Sound->Initialize();
  EXPECT_EQ(Form->WindowProcHookCount(), before + 1);
  // A new window: the hook stays on the form and messages still flow.
  Form->DestroyHandle();
  EXPECT_NE(Form->Handle(), nullptr);
  // Messages still reach the form through the hook after its window is recreated.
  Form->Perform(WM_NULL);
  Sound->Finalize();
  EXPECT_EQ(Form->WindowProcHookCount(), before);
}

}  // namespace
