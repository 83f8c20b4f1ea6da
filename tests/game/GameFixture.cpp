/*
 * Builds one data folder per test program from the data manifest (flat single-colour picture
 * sheets, short tones and a copied font) and gives each test a fresh temporary program folder that
 * links to it and holds a default settings file. SetUp and TearDown bracket every test, and Start
 * must succeed before any helper that touches Form. Frame drives the manual clock, the optional
 * music clock, the message loop and the idle handler once. The input helpers inject headless
 * events and run a frame after each press and each release. Writing or removing a data file first
 * swaps the link for a private copy, so the shared folder stays untouched.
 */
#include "GameFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "framework/devices/DXSounds.h"
#include "framework/display/DXDraws_pictures.h"
#include "game/DataManifest.h"
#include "game/GameProgram.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Paths.h"
#include "platform/core/VirtualKeys.h"
#include "platform/ddraw/DDraw.h"
#include "platform/toolkit/IniFiles.h"
#include "tests/framework/devices/SoundFixtures.h"

namespace testing_support {

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Manifest paths use backslashes, so they are turned into slashes before joining: "a\\b.dat" under
// Dir becomes Dir/a/b.dat.
std::string NativeUnder(const fs::path& Dir, std::string Relative) {
  std::replace(Relative.begin(), Relative.end(), '\\', '/');
  return (Dir / Relative).string();
}

// Every archive of the manifest with flat pictures and short tones, and the font.
void MakeData(const fs::path& Dir) {
  for (const game::TManifestArchive& a : game::DataManifest().Archives) {
    const std::string path = NativeUnder(Dir, a.Path);
    fs::create_directories(fs::path(path).parent_path());
    if (a.Kind == game::TManifestArchiveKind::Pictures) {
      framework::TPictureCollection pictures(nullptr);
      int shade = 0;
      for (const game::TManifestPicture& p : a.Pictures) {
        framework::TDIB dib;
        dib.SetSize(p.CellWidth * p.Cells, p.CellHeight, 8);
        // Colour 1 everywhere, a different grey for each picture; never the black key.
        shade = shade % 200 + 40;
        const auto grey = static_cast<BYTE>(shade);
        dib.ColorTable[1] = RGBQUAD{grey, grey, grey, 0};
        dib.UpdatePalette();
        for (int y = 0; y < dib.Height(); ++y) std::fill_n(dib.ScanLine(y), dib.Width(), std::uint8_t{1});
        auto* item = static_cast<framework::TPictureCollectionItem*>(pictures.Add());
        item->SetName(p.Name);
        item->Picture()->SetGraphic(&dib);
        item->SetPatternWidth(p.CellWidth);
        item->SetPatternHeight(p.CellHeight);
        item->SetTransparent(!p.Opaque);
      }
      pictures.SaveToFile(path);
    } else {
      framework::TWaveCollection sounds(nullptr);
      for (const game::TManifestSound& s : a.Sounds) {
        framework::TWave wave;
        MakeWave(wave, 441);
        auto* item = static_cast<framework::TWaveCollectionItem*>(sounds.Add());
        item->SetName(s.Name);
        item->SetWave(&wave);
        item->SetLooped(s.Looped);
        item->SetMaxPlayingCount(s.MaxPlayingCount);
      }
      sounds.SaveToFile(path);
    }
  }
  fs::create_directories(Dir / "Fonts");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf", Dir / "Fonts" / "Ffxterm.ttf");
}

// If mkdtemp fails, Root stays empty: no data is made and the destructor removes nothing.
struct TSharedData {
  fs::path Root;
  TSharedData() {
    std::string pattern = (fs::temp_directory_path() / "orbanel-game-data-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      Root = pattern;
      MakeData(Root / "data");
    }
  }
  ~TSharedData() {
    std::error_code ec;
    if (!Root.empty()) fs::remove_all(Root, ec);
  }
};

// The function-local static builds the data on the first call only; every later test reuses it,
// and it is removed when the program exits.
const fs::path& SharedData() {
  static TSharedData data;
  return data.Root;
}

}  // namespace

// The start directory is saved so TearDown can restore it. A failing ASSERT returns early and
// skips the steps after it.
void GameFixture::SetUp() {
  PlatformFixture::SetUp();
  FStartDir = GetCurrentDir();
  game::StartUnits();
  std::string pattern = (fs::temp_directory_path() / "orbanel-game-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  Folder = pattern;
  // A link makes each test's set-up cheap; PrivateData replaces it with a real copy only when a
  // test changes data.
  fs::create_directory_symlink(SharedData() / "data", fs::path(Folder) / "data");
  ASSERT_TRUE(game::WriteDefaultGameIni(IniPath()));
  SetProgramFolder(Folder);
}

void GameFixture::TearDown() {
  // Resetting Form to nullptr after the delete keeps Played and a second TearDown from touching a
  // freed form.
  delete Form;
  Form = nullptr;
  PlatformFixture::TearDown();
  DDrawResetDisplay();
  SetProgramFolder("");
  SetCurrentDir(FStartDir);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing during teardown.
  fs::remove_all(Folder, ec);
}

bool GameFixture::Start() {
  Form = game::CreateGame();
  if (!Form) return false;
  Form->Show();
  Application->ProcessMessages();
  // A form that did not start up is freed here, so Form is nullptr whenever Start returns false.
  if (!Form->StartedUp()) {
    delete Form;
    Form = nullptr;
    return false;
  }
  return true;
}

void GameFixture::Frame(int Ms) {
  Clock.Advance(static_cast<std::uint32_t>(Ms));
  if (MusicAdvance) MusicAdvance(static_cast<unsigned>(Ms));
  Application->ProcessMessages();
  // The idle handler runs at most once per frame and its done flag is ignored.
  if (!Application->Terminated() && Application->OnIdle) {
    bool done = false;
    Application->OnIdle(Application, done);
  }
}

void GameFixture::Wait(int Ms, int FrameMs) {
  // Runs ceil(Ms / FrameMs) frames: Wait(50) runs frames at t = 0, 16, 32 and 48, which is 64 ms
  // in all.
  for (int t = 0; t < Ms; t += FrameMs) Frame(FrameMs);
}

void GameFixture::ToMainMenu() {
  // 41 frames of 100 ms, then Escape, then 32 frames of 16 ms (512 ms).
  Wait(4100, 100);
  Key(VK_ESCAPE);
  Wait(500);
}

void GameFixture::MoveTo(int X, int Y) { headless::InjectMouseMove(X, Y, BackendWindowOf(Form->Handle())); }

void GameFixture::Click(int X, int Y) {
  const TBackendWindow w = BackendWindowOf(Form->Handle());
  headless::InjectMouseMove(X, Y, w);
  headless::InjectMouseButton(1, true, X, Y, w);
  Frame();
  headless::InjectMouseButton(1, false, X, Y, w);
  Frame();
}

void GameFixture::Key(unsigned VirtualKey) {
  const TBackendWindow w = BackendWindowOf(Form->Handle());
  headless::InjectKey(ScancodeOfVirtualKey(VirtualKey), true, w);
  Frame();
  headless::InjectKey(ScancodeOfVirtualKey(VirtualKey), false, w);
  Frame();
}

std::string GameFixture::IniPath() const { return Folder + "/game.INI"; }

void GameFixture::SetIni(const std::string& Section, const std::string& Key, const std::string& Value) {
  TMemIniFile ini(IniPath());
  ini.WriteString(Section, Key, Value);
  ASSERT_TRUE(ini.UpdateFile());
}

namespace {
// Only the first call in a test copies the data; later calls find a real directory and return it
// unchanged.
fs::path PrivateData(const std::string& Folder) {
  const fs::path data = fs::path(Folder) / "data";
  if (fs::is_symlink(data)) {
    fs::remove(data);
    fs::copy(SharedData() / "data", data, fs::copy_options::recursive);
  }
  return data;
}
}  // namespace

void GameFixture::RemoveDataFile(const std::string& Relative) { fs::remove(NativeUnder(PrivateData(Folder), Relative)); }

void GameFixture::WriteDataFile(const std::string& Relative, const std::string& Bytes) {
  const std::string path = NativeUnder(PrivateData(Folder), Relative);
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(WriteFileAtomically(path, Bytes));
}

std::vector<std::string> GameFixture::Messages() const {
  std::vector<std::string> out;
  for (const auto& box : headless::MessageBoxes()) out.push_back(box.Text);
  return out;
}

int GameFixture::Played(const std::string& Sound) const {
  if (!Form) return 0;
  // Counts the entries of SoundLog equal to Sound, so each start of that sound counts once.
  return static_cast<int>(std::count(Form->SoundLog.begin(), Form->SoundLog.end(), Sound));
}

}  // namespace testing_support
