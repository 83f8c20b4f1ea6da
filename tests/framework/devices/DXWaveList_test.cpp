/*
 * Tests the wave list's items against a headless DirectSound device. Each item keeps a main buffer
 * that holds its samples and plays duplicates of it from a pool whose size is capped by its
 * maximum playing count, while a looped item plays its main buffer alone. The fixture shows a
 * form, loads a sound component on it and attaches a list. Each test then adds items through
 * AddItem, which fills a wave in memory and restores the item so its buffer exists before Play.
 * Mix pulls output frames from the headless mixer, which is how time passes for the buffers, and
 * Peak tells whether anything was heard.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "SoundFixtures.h"
#include "framework/devices/DXSounds.h"
#include "platform/core/Clock.h"
#include "platform/core/Library.h"
#include "platform/dsound/DSound.h"

using namespace framework;
using namespace platform;
using testing_support::MakeWave;
using testing_support::Peak;

namespace {

class WaveListTest : public testing_support::PlatformFixture {
 protected:
  // The DirectSound library is registered before the component loads, and the component has to
  // report itself initialised before any item can make a buffer on it.
  void SetUp() override {
    PlatformFixture::SetUp();
    RegisterDSoundLibrary();
    Form = new TForm(Application);
    // Buffers without global focus are heard only while their form is in front.
    Form->Show();
    Application->ProcessMessages();
    Sound = new TDXSound(Form);
    Sound->Loaded();
    ASSERT_TRUE(Sound->Initialized());
    List = new TDXWaveList(Form);
    // Attaching the list to the component is what lets items create buffers; items added
    // afterwards create theirs when AddItem calls Restore.
    List->SetDXSound(Sound);
  }
  // The base teardown runs first, so whatever it frees is gone before the DirectX libraries are
  // released.
  void TearDown() override {
    PlatformFixture::TearDown();
    FreeDirectXLibraries();
  }

  // Fills the item with a 22050 Hz 16-bit mono sine, so 22050 frames last one second and take
  // 44100 bytes. A MaxPlaying of 0 leaves the pool unlimited. Restore comes last so the main
  // buffer is made from the finished wave and settings.
  TWaveCollectionItem* AddItem(const std::string& Name, int Frames, int MaxPlaying = 0, bool Looped = false) {
    auto* item = static_cast<TWaveCollectionItem*>(List->Items()->Add());
    item->SetName(Name);
    MakeWave(*item->Wave(), Frames);
    item->SetMaxPlayingCount(MaxPlaying);
    item->SetLooped(Looped);
    item->Restore();
    return item;
  }
  // Output frames at 44.1 kHz.
  std::vector<std::int16_t> Mix(int Frames) { return headless::PullAudio(Frames); }

  TForm* Form = nullptr;
  TDXSound* Sound = nullptr;
  // Sound and List are both owned by Form.
  TDXWaveList* List = nullptr;
};

// ---------------------------------------------------------------------------------------
// The pool of playing copies

TEST_F(WaveListTest, FullPoolRestartsTheOldestCopyAndMovesItToTheEnd) {
  // Below the limit of two, each Play adds a copy; after the two mixes the first copy is 0.2 s
  // along and the second 0.1 s.
  TWaveCollectionItem* shot = AddItem("shot", 22050, 2);  // one second
  shot->Play();
  ASSERT_EQ(shot->PoolCount(), 1);
  TDirectSoundBuffer* first = shot->PoolBuffer(0);
  Mix(4410);
  shot->Play();
  ASSERT_EQ(shot->PoolCount(), 2);
  TDirectSoundBuffer* second = shot->PoolBuffer(1);
  Mix(4410);
  EXPECT_TRUE(first->Playing());
  EXPECT_TRUE(second->Playing());

  // The third Play finds the pool full, so it restarts the copy started first from position 0 and
  // moves it behind the other, keeping the pool ordered from oldest start to newest.
  shot->Play();
  ASSERT_EQ(shot->PoolCount(), 2);
  EXPECT_EQ(shot->PoolBuffer(0), second);
  EXPECT_EQ(shot->PoolBuffer(1), first);
  EXPECT_EQ(first->Position(), 0u);  // restarted
  EXPECT_GT(second->Position(), 0u);
  // The main buffer is only the source of the copies.
  EXPECT_FALSE(shot->Buffer()->Playing());
}

// A limit of 0 never caps the pool: five plays while every copy is busy make five copies.
TEST_F(WaveListTest, UnlimitedPoolGrowsWhileBusyAndReusesAFreeCopy) {
  TWaveCollectionItem* shot = AddItem("shot", 2205, 0);  // a tenth of a second
  for (int i = 0; i < 5; ++i) shot->Play();
  EXPECT_EQ(shot->PoolCount(), 5);
  EXPECT_GT(Peak(Mix(1000)), 10000);

  // 8820 output frames are 0.2 s, twice the length of this 0.1 s sound.
  Mix(8820);  // every copy has ended
  for (int i = 0; i < shot->PoolCount(); ++i) EXPECT_FALSE(shot->PoolBuffer(i)->Playing());
  TDirectSoundBuffer* first = shot->PoolBuffer(0);
  // A free copy is reused where it stands in the pool, unlike a restart in a full pool, which
  // moves the copy to the end.
  shot->Play();
  EXPECT_EQ(shot->PoolCount(), 5);
  EXPECT_EQ(shot->PoolBuffer(0), first);  // the first free copy, left where it is
  EXPECT_TRUE(first->Playing());
}

TEST_F(WaveListTest, MaxPlayingCountChangeFreesThePoolLoopedChangeStopsEverything) {
  TWaveCollectionItem* shot = AddItem("shot", 22050, 3);
  shot->Play();
  shot->Play();
  ASSERT_EQ(shot->PoolCount(), 2);
  // Setting the same count keeps the pool. A different count, here a negative one clamped to 0,
  // frees every copy, and the mix below shows they are silent.
  shot->SetMaxPlayingCount(3);  // no change
  EXPECT_EQ(shot->PoolCount(), 2);
  shot->SetMaxPlayingCount(-5);
  EXPECT_EQ(shot->MaxPlayingCount(), 0);
  EXPECT_EQ(shot->PoolCount(), 0);
  EXPECT_EQ(Peak(Mix(100)), 0);

  // With both the main buffer and a copy playing, SetLooped stops both.
  shot->Play();
  shot->Buffer()->Play(true);
  shot->SetLooped(true);
  EXPECT_FALSE(shot->Buffer()->Playing());
  EXPECT_FALSE(shot->PoolBuffer(0)->Playing());
  EXPECT_TRUE(shot->Looped());
}

// A looped item plays its main buffer with the looping flag and makes no copy. 1000 frames at
// 22050 Hz last about 45 ms, so 5000 output frames (about 113 ms) pass the end at least twice.
TEST_F(WaveListTest, LoopedPlayRestartsTheMainBufferOnly) {
  TWaveCollectionItem* engine = AddItem("engine", 1000, 4, true);
  engine->Play();
  EXPECT_EQ(engine->PoolCount(), 0);
  EXPECT_NE(engine->Buffer()->Status() & DSBSTATUS_LOOPING, 0u);
  Mix(5000);  // longer than the sound: it goes round
  EXPECT_TRUE(engine->Buffer()->Playing());
  engine->Stop();
  EXPECT_FALSE(engine->Buffer()->Playing());
}

// Pan, volume and frequency are set on the main buffer and carried into each copy when Play
// duplicates it. Later changes reach only the main buffer, so a copy already made keeps the values
// it started with.
TEST_F(WaveListTest, PanAndVolumeReachTheNextCopyButAPlayingCopyKeepsItsOwn) {
  TWaveCollectionItem* shot = AddItem("shot", 22050, 0);
  shot->SetPan(-2000);
  shot->SetVolume(-500);
  shot->SetFrequency(11025);
  EXPECT_EQ(shot->Buffer()->Pan(), -2000);
  shot->Play();
  TDirectSoundBuffer* copy = shot->PoolBuffer(0);
  EXPECT_EQ(copy->Pan(), -2000);
  EXPECT_EQ(copy->Volume(), -500);
  EXPECT_EQ(copy->Frequency(), 11025u);

  shot->SetPan(3000);
  shot->SetVolume(-100);
  EXPECT_EQ(copy->Pan(), -2000);
  EXPECT_EQ(copy->Volume(), -500);
  EXPECT_EQ(shot->Buffer()->Pan(), 3000);
  EXPECT_EQ(shot->Buffer()->Volume(), -100);
  shot->Play();
  EXPECT_EQ(shot->PoolBuffer(1)->Pan(), 3000);
}

// ---------------------------------------------------------------------------------------
// Mended faults

TEST_F(WaveListTest, FailedDuplicateLeavesNoCopyAndPlaysSilently) {
  // Once its main buffer is lost, Duplicate returns null. Play then adds nothing to the pool, and
  // neither Play nor Stop throws.
  TWaveCollectionItem* shot = AddItem("shot", 22050, 0);
  DSoundLoseBuffer(shot->Buffer()->IBuffer());  // the device will not copy a lost buffer
  EXPECT_EQ(shot->Duplicate(), nullptr);
  EXPECT_NO_THROW(shot->Play());
  EXPECT_NO_THROW(shot->Play());
  EXPECT_EQ(shot->PoolCount(), 0);
  EXPECT_NO_THROW(shot->Stop());
  EXPECT_EQ(Peak(Mix(500)), 0);
}

// Losing every buffer of the device makes the free copy's Play fail. The test expects exactly one
// OnRestore and both items' pools emptied, not only the one that was played, so no lost copy is
// reused.
TEST_F(WaveListTest, RestoreFreesThePoolsSoLostCopiesAreNotPlayedAgain) {
  TWaveCollectionItem* shot = AddItem("shot", 2205, 0);
  TWaveCollectionItem* boom = AddItem("boom", 2205, 0);
  int restores = 0;
  Sound->OnRestore = [&](TObject*) { ++restores; };
  shot->Play();
  boom->Play();
  Mix(8820);  // both copies have ended
  DSoundLoseBuffers(Sound->DSound()->IDSound());

  // The free copy is lost: its Play fails and restores; the pools start again.
  shot->Play();
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(shot->PoolCount(), 0);
  EXPECT_EQ(boom->PoolCount(), 0);
  EXPECT_EQ(Peak(Mix(200)), 0);

  // The next Play copies the refilled main buffer and is heard; no further restore.
  shot->Play();
  boom->Play();
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(shot->PoolCount(), 1);
  EXPECT_GT(Peak(Mix(1000)), 10000);
}

// An item added without samples and without Restore has no buffer, yet rejoining the list marks it
// initialised. Its pan and volume are kept on the item, and Play and Stop, looped or not, do
// nothing.
TEST_F(WaveListTest, ItemWithoutSamplesStoresSettingsAndPlaysNothing) {
  auto* silent = static_cast<TWaveCollectionItem*>(List->Items()->Add());
  silent->SetName("silent");
  List->SetDXSound(Sound);  // joins again: every item is marked initialised
  EXPECT_TRUE(silent->Initialized());
  EXPECT_EQ(silent->Buffer(), nullptr);
  EXPECT_NO_THROW(silent->SetPan(1200));
  EXPECT_NO_THROW(silent->SetVolume(-800));
  EXPECT_EQ(silent->Pan(), 1200);
  EXPECT_EQ(silent->Volume(), -800);
  EXPECT_NO_THROW(silent->Play());
  EXPECT_NO_THROW(silent->Stop());
  silent->SetLooped(true);
  EXPECT_NO_THROW(silent->Play());
  EXPECT_EQ(silent->PoolCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Kept quirks

TEST_F(WaveListTest, FindIgnoresCaseAndRaisesOnAMissingName) {
  // Find compares names without regard to case, Cyrillic letters included. A name that is only a
  // prefix of an item's name does not match, and the miss raises EWaveCollectionError quoting the
  // name.
  TWaveCollectionItem* shot = AddItem("Shot_Laser", 100);
  TWaveCollectionItem* voice = AddItem("Голос", 100);
  EXPECT_EQ(List->Items()->Find("shot_laser"), shot);
  EXPECT_EQ(List->Items()->Find("SHOT_LASER"), shot);
  EXPECT_EQ(List->Items()->Find("гОЛОС"), voice);
  try {
    List->Items()->Find("shot_lase");
    FAIL() << "no exception";
  } catch (const EWaveCollectionError& e) {
    EXPECT_STREQ(e.what(), "Wave 'shot_lase' not found");
  }
}

// A clock whose sleeps let the device play on.
class TPlayingClock : public IClock {
 public:
  std::uint32_t Now() override { return FNow; }
  // Advances the fake time and pulls the 44.1 kHz output frames for Ms milliseconds: 10 ms gives
  // 10 * 441 / 10 = 441 frames.
  void Sleep(std::uint32_t Ms) override {
    FNow += Ms;
    ++Sleeps;
    headless::PullAudio(static_cast<int>(Ms * 441 / 10));
  }
  // Counts Sleep calls, so a test can tell how many wait steps a blocking Play took.
  int Sleeps = 0;

 private:
  std::uint32_t FNow = 0;
};

// Play(true) waits by sleeping on the installed clock until its copy stops. Five seconds of sound
// taking 500 to 502 sleeps fits steps of 10 ms, with a little slack at the end, and no time limit
// cuts the wait short.
TEST_F(WaveListTest, PlayWithWaitSleepsUntilTheCopyHasPlayedHoweverLong) {
  TWaveCollectionItem* speech = AddItem("speech", 22050 * 5);  // five seconds
  TPlayingClock clock;
  {
    // The test clock is installed only inside this block.
    TScopedClock scoped(clock);
    speech->Play(true);
  }
  EXPECT_FALSE(speech->PoolBuffer(0)->Playing());
  EXPECT_GE(clock.Sleeps, 500);
  EXPECT_LE(clock.Sleeps, 502);
}

// ---------------------------------------------------------------------------------------
// Joining and leaving the sound component

TEST_F(WaveListTest, JoiningMakesTheBuffersLeavingFreesThem) {
  TWaveCollectionItem* shot = AddItem("shot", 1000);
  shot->Play();
  // The device counts its primary buffer too, so one item with one playing copy makes three.
  const int buffersWhileJoined = Sound->DSound()->BufferCount();
  EXPECT_EQ(buffersWhileJoined, 3);  // primary, main, one copy
  // Detaching frees the item's main buffer and its copies and leaves only the primary. Play on an
  // item without a buffer does nothing.
  List->SetDXSound(nullptr);
  EXPECT_FALSE(shot->Initialized());
  EXPECT_EQ(Sound->DSound()->BufferCount(), 1);
  EXPECT_EQ(shot->Buffer(), nullptr);
  EXPECT_NO_THROW(shot->Play());  // nothing to play on

  List->SetDXSound(Sound);
  EXPECT_TRUE(shot->Initialized());
  ASSERT_NE(shot->Buffer(), nullptr);
  EXPECT_NE(shot->Buffer()->IBuffer(), nullptr);

  // Finalising the component frees them too; initialising makes them again.
  Sound->Finalize();
  EXPECT_FALSE(shot->Initialized());
  Sound->Initialize();
  EXPECT_NE(shot->Buffer(), nullptr);
}

// Deleting the sound component clears the list's link to it and marks the items uninitialised.
TEST_F(WaveListTest, FreedSoundComponentLeavesTheListWithout) {
  delete Sound;
  EXPECT_EQ(List->DXSound(), nullptr);
  EXPECT_FALSE(List->Items()->Initialized());

  // A component freed by its owner after the list: the owner's notice clears it first.
  auto* later = new TDXSound(Form);
  later->Initialize();
  List->SetDXSound(later);
  Form->RemoveComponent(later);
  EXPECT_EQ(List->DXSound(), nullptr);
  EXPECT_EQ(later->ListenerCount(), 0);
  delete later;
}

// Assign copies the name, limit, looping flag, pan and wave, then rebuilds the target's buffer
// from them: 500 frames of 16-bit mono are 1000 bytes, which matches the new buffer's size.
TEST_F(WaveListTest, AssignCopiesTheItemAndRemakesItsBuffer) {
  TWaveCollectionItem* source = AddItem("source", 500, 7, true);
  source->SetPan(100);
  TWaveCollectionItem* target = AddItem("target", 100);
  target->Assign(source);
  EXPECT_EQ(target->Name(), "source");
  EXPECT_EQ(target->MaxPlayingCount(), 7);
  EXPECT_TRUE(target->Looped());
  EXPECT_EQ(target->Pan(), 100);
  EXPECT_EQ(target->Wave()->Size(), 1000);
  ASSERT_NE(target->Buffer(), nullptr);
  EXPECT_EQ(target->Buffer()->Caps().dwBufferBytes, 1000u);
  EXPECT_EQ(target->Buffer()->Pan(), 100);
}

}  // namespace
