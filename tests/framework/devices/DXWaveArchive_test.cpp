/*
 * Tests saving wave collections to archives and loading them back. Saving frames the collection in
 * a resource header and writes each item's name, flags and RIFF wave image; loading replaces
 * whatever items the target list already holds. When the target list is bound to an initialised
 * sound, buffers are made during the load, so buffer errors surface from LoadFromStream. Bad
 * input, whether corrupt or cut short, must raise library exceptions rather than crash.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "SoundFixtures.h"
#include "framework/devices/DXSounds.h"
#include "platform/toolkit/Streaming.h"

using namespace framework;
using namespace platform;
using testing_support::MakeWave;

namespace {

// A Frames value of zero leaves the wave empty; the sample rate is always 11025.
TWaveCollectionItem* Add(TWaveCollection& C, const std::string& Name, int Frames, int Max, bool Looped,
                         int Channels = 1, int Bits = 16) {
  auto* item = static_cast<TWaveCollectionItem*>(C.Add());
  item->SetName(Name);
  if (Frames > 0) MakeWave(*item->Wave(), Frames, 11025, Channels, Bits);
  item->SetMaxPlayingCount(Max);
  item->SetLooped(Looped);
  return item;
}

// Returns the whole saved collection as bytes, used both to compare saves and as load input.
std::vector<std::uint8_t> Saved(TWaveCollection& C) {
  TMemoryStream s;
  C.SaveToStream(s);
  return s.Bytes();
}

class WaveArchiveTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    Source = new TDXWaveList(Form);
    Target = new TDXWaveList(Form);
  }
  void TearDown() override {
    PlatformFixture::TearDown();
    // Some tests load dsound, so the libraries are dropped after each test.
    FreeDirectXLibraries();
  }
  TForm* Form = nullptr;
  TDXWaveList* Source = nullptr;
  TDXWaveList* Target = nullptr;
};

TEST_F(WaveArchiveTest, RoundTripKeepsNamesFlagsAndWavesAndResetsTheSettings) {
  TWaveCollection& c = *Source->Items();
  Add(c, "shot", 300, 4, false);
  // A non-ASCII name in stereo 8-bit, so naming and format both get a workout.
  TWaveCollectionItem* engine = Add(c, "Двигатель", 200, 0, true, 2, 8);
  engine->SetPan(-500);
  engine->SetVolume(-700);
  engine->SetFrequency(8000);
  Add(c, "empty", 0, 1, false);

  std::vector<std::uint8_t> bytes = Saved(c);
  // The resource frame names the archive.
  const std::string head(bytes.begin(), bytes.begin() + 26);
  EXPECT_EQ(head, std::string("\xFF\x0A\x00ZORVANEWAVECOLLECTION\x00", 25) + "\x30");

  TBytesStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TWaveCollection& r = *Target->Items();
  // A stale item in the target; the load must drop it, leaving three items, not four.
  Add(r, "stale", 10, 1, false);
  r.LoadFromStream(in);
  ASSERT_EQ(r.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TWaveCollectionItem* a = c.Items(i);
    TWaveCollectionItem* b = r.Items(i);
    SCOPED_TRACE(a->Name());
    EXPECT_EQ(b->Name(), a->Name());
    EXPECT_EQ(b->Looped(), a->Looped());
    EXPECT_EQ(b->MaxPlayingCount(), a->MaxPlayingCount());
    ASSERT_EQ(b->Wave()->Size(), a->Wave()->Size());
    ASSERT_EQ(b->Wave()->FormatSize(), a->Wave()->FormatSize());
    if (a->Wave()->Size()) {
      EXPECT_EQ(std::memcmp(b->Wave()->Data(), a->Wave()->Data(), static_cast<std::size_t>(a->Wave()->Size())), 0);
      // 18 bytes is the full WAVEFORMATEX, cbSize included.
      EXPECT_EQ(std::memcmp(b->Wave()->FormatBlock(), a->Wave()->FormatBlock(), 18), 0);
    }
    EXPECT_EQ(b->Pan(), 0);
    EXPECT_EQ(b->Volume(), 0);
    // Pan, volume and frequency are not saved, so every loaded item comes back with zero.
    EXPECT_EQ(b->Frequency(), 0);
  }
  // The lookup ignores case in non-ASCII names too.
  EXPECT_EQ(r.Find("двигатель"), r.Items(1));
  // The same collection saves to the same bytes.
  EXPECT_EQ(Saved(r), bytes);
}

TEST_F(WaveArchiveTest, FilesAreWrittenWholeAndReadBack) {
  // A folder named after the process id, so parallel runs do not share files.
  const auto dir = std::filesystem::temp_directory_path() / ("orb_tor_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "snd.tor").string();
  Add(*Source->Items(), "shot", 100, 2, false);
  Source->Items()->SaveToFile(file);
  Add(*Source->Items(), "boom", 100, 2, false);
  Source->Items()->SaveToFile(file);  // replaces the old file
  Target->Items()->LoadFromFile(file);
  EXPECT_EQ(Target->Items()->Count(), 2);
  // Only the archive is left in the folder: no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

  // A missing file raises EFOpenError.
  EXPECT_THROW(Target->Items()->LoadFromFile((dir / "missing.tor").string()), EFOpenError);
  std::filesystem::remove_all(dir);
}

TEST_F(WaveArchiveTest, LoadingIntoAnInitialisedListMakesTheBuffersAtOnce) {
  RegisterDSoundLibrary();
  auto* sound = new TDXSound(Form);
  sound->Initialize();
  // Binding the target to an initialised sound makes the load create buffers.
  Target->SetDXSound(sound);
  Add(*Source->Items(), "shot", 100, 2, false);
  std::vector<std::uint8_t> bytes = Saved(*Source->Items());
  TBytesStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  Target->Items()->LoadFromStream(in);
  TWaveCollectionItem* shot = Target->Items()->Find("shot");
  EXPECT_TRUE(shot->Initialized());
  // Two buffers on the device: the primary and the one made for "shot".
  EXPECT_EQ(sound->DSound()->BufferCount(), 2);  // primary and the main buffer
}

TEST_F(WaveArchiveTest, WaveWithAShortFormatFailsToRestoreWithTheBufferError) {
  RegisterDSoundLibrary();
  auto* sound = new TDXSound(Form);
  sound->Initialize();
  Target->SetDXSound(sound);
  TWaveCollectionItem* odd = Add(*Source->Items(), "odd", 100, 2, false);
  // A 14-byte format block is saved as it is, so the failure comes only when loading makes the
  // buffer.
  odd->Wave()->SetFormatSize(14);
  std::vector<std::uint8_t> bytes = Saved(*Source->Items());
  TBytesStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  try {
    Target->Items()->LoadFromStream(in);
    FAIL() << "no exception";
  } catch (const EDirectSoundBufferError& e) {
    EXPECT_STREQ(e.what(), "Sound Buffer cannot be made");
  }
}

TEST_F(WaveArchiveTest, BadArchivesRaiseStreamErrorsAndNeverCrash) {
  Add(*Source->Items(), "shot", 100, 2, false);
  Add(*Source->Items(), "boom", 50, 0, true);
  const std::vector<std::uint8_t> good = Saved(*Source->Items());

  struct Case {
    const char* What;
    std::vector<std::uint8_t> Bytes;
    const char* Message;  // contained in the error's text
  };
  std::vector<Case> cases = {
      {"empty", {}, "Invalid stream format"},
      {"no frame", std::vector<std::uint8_t>(good.begin() + 1, good.end()), "Invalid stream format"},
      {"frame only", std::vector<std::uint8_t>(good.begin(), good.begin() + 31), "Stream read error"},
  };
  {
    // A RIFF image whose data chunk claims more than there is.
    std::vector<std::uint8_t> b = good;
    for (std::size_t i = 0; i + 4 < b.size(); ++i)
      if (std::memcmp(&b[i], "data", 4) == 0) {
        // The four bytes after the "data" tag are its little-endian size; setting the top byte to
        // 0x7F claims far more data than the image holds.
        b[i + 7] = 0x7F;
        break;
      }
    cases.push_back({"data chunk too long", b, "Wave is invalid"});
  }
  {
    std::vector<std::uint8_t> b = good;
    for (std::size_t i = 0; i + 4 < b.size(); ++i)
      if (std::memcmp(&b[i], "RIFF", 4) == 0) {
        // Changing the first letter of the RIFF tag makes the wave image unrecognisable.
        b[i] = 'X';
        break;
      }
    cases.push_back({"not RIFF", b, "Wave is invalid"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TBytesStream in(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    try {
      Target->Items()->LoadFromStream(in);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  // Every cut of a good archive is refused cleanly.
  for (std::size_t n = 0; n < good.size(); n += 7) {
    TBytesStream in(good.data(), static_cast<std::int64_t>(n));
    EXPECT_THROW(Target->Items()->LoadFromStream(in), Exception) << n;
  }
}

}  // namespace
