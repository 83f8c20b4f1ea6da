// The input plug-in host against the real music library (null output) and our own test
// plug-ins in bin/Plugins: in_testtone plays a generated tone through the host's output
// module; in_noexport lacks the entry point; in_nomodule's entry point gives no module.
#include "music/PluginCtrl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "music/RT_bass.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Clock.h"
#include "platform/core/Library.h"
#include "platform/core/Paths.h"
#include "platform/core/Windows.h"
#include "platform/toolkit/Forms.h"
#include "plugin/TestTone.h"

using namespace music;
namespace fs = std::filesystem;

namespace {

std::mutex CapturedLock;
std::vector<std::int16_t> Captured;
void Capture(HDSP, DWORD, void* Buffer, DWORD Length, DWORD) {
  std::lock_guard<std::mutex> l(CapturedLock);
  auto* s = static_cast<std::int16_t*>(Buffer);
  Captured.insert(Captured.end(), s, s + Length / 2);
}

class PluginCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORB_MUSICLIB_NULL_OUTPUT", "1", 1);
    platform::InstallClock(nullptr);
    platform::headless::Reset();
    platform::ResetApplication();
    ASSERT_TRUE(BindSoundLibrary(platform::ExeDir(), "bass.dll"));
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    BASS_Start();
    PlayerWnd = platform::CreateWindowExA(0, "", 0, 0, 0, 0, 0, nullptr,
                                          [this](platform::HWND, platform::UINT Msg, platform::WPARAM W, platform::LPARAM) {
                                            Seen.push_back({Msg, W});
                                            return platform::LRESULT(0);
                                          });
    std::lock_guard<std::mutex> l(CapturedLock);
    Captured.clear();
  }
  void TearDown() override {
    StopPluginHost();
    for (const fs::path& p : Extra) fs::remove(p);
    BASS_Free();
    UnbindSoundLibrary();
    platform::ResetApplication();
    platform::headless::Reset();
  }
  bool Got(platform::UINT Msg) const {
    for (auto& m : Seen)
      if (m.first == Msg) return true;
    return false;
  }
  template <class F>
  bool PumpUntil(F Done, int Ms = 3000) {
    for (int waited = 0; waited < Ms; waited += 5) {
      platform::Application->ProcessMessages();
      if (Done()) return true;
      platform::Sleep(5);
    }
    return Done();
  }
  // Starts the host with in_testtone loaded and active; its recorded state.
  testtone::TState* StartWithTone() {
    EXPECT_TRUE(StartPluginHost());
    SetPluginPlayerWindow(PlayerWnd);
    EXPECT_EQ(LoadInputPlugin("in_testtone.so"), plgLoaded);
    const int slot = FindPluginSlot("in_testtone.so");
    EXPECT_EQ(SelectActivePlugin(slot), 0);
    TPluginInfo info;
    GetPluginInfo(slot, info);
    auto get = reinterpret_cast<testtone::TState* (*)()>(platform::GetProcAddress(info.DllHandle, "testtone_State"));
    Module = GetPluginModule(slot);
    *get() = testtone::TState{};
    return get();
  }
  fs::path PluginsDir() const { return fs::path(platform::ExeDir()) / "Plugins"; }

  platform::HWND PlayerWnd = nullptr;
  std::vector<std::pair<platform::UINT, platform::WPARAM>> Seen;
  std::vector<fs::path> Extra;
  In_Module* Module = nullptr;
};

TEST_F(PluginCtrlTest, FindsPluginsAndSkipsEntriesThatAreNone) {
  EXPECT_EQ(LoadInputPlugin("in_testtone.so"), plgNotReady);
  ASSERT_TRUE(StartPluginHost());
  Extra.push_back(PluginsDir() / "readme.txt");
  { std::FILE* f = std::fopen(Extra.back().c_str(), "w"); std::fputs("not a library", f); std::fclose(f); }
  const int open = platform::OpenLibraryCount();
  EXPECT_EQ(LoadAllInputPlugins(), 1);
  EXPECT_EQ(platform::OpenLibraryCount(), open + 1);  // the refused ones were released
  struct Case { const char* Name; int Code; };
  for (const Case& c : {Case{"in_testtone.so", plgAlreadyLoaded}, Case{"in_noexport.so", plgNotValid},
                        Case{"in_nomodule.so", plgNotValid}, Case{"readme.txt", plgLoadFailed},
                        Case{"missing.so", plgLoadFailed}})
    EXPECT_EQ(LoadInputPlugin(c.Name), c.Code) << c.Name;
  EXPECT_EQ(platform::OpenLibraryCount(), open + 1);

  const int slot = FindPluginSlot("in_testtone.so");
  ASSERT_EQ(slot, 0);
  TPluginInfo info;
  GetPluginInfo(slot, info);
  EXPECT_EQ(info.Name, "in_testtone.so");
  EXPECT_EQ(info.Version, 0x100u);
  EXPECT_EQ(info.Description, "Test tone player");
  EXPECT_EQ(info.FileExtensions, "TTN;TT2");
  EXPECT_EQ(info.Seekable, 1u);
  In_Module* m = GetPluginModule(slot);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->hMainWindow, PluginEmulatorWindow());
  EXPECT_EQ(m->hDllInstance, info.DllHandle);
  EXPECT_EQ(m->outMod, PluginOutputModule());
  EXPECT_EQ(m->dsp_dosamples(nullptr, 123, 16, 2, 44100), 123);
  EXPECT_EQ(m->SAGetMode(), 0);
  EXPECT_EQ(PluginOutputModule()->version, 16);
  EXPECT_STREQ(PluginOutputModule()->description, "BASS Winamp output plug-in emulator");
  EXPECT_EQ(PluginOutputModule()->id, 65537);
  for (const char* ext : {"ttn", "TT2"}) EXPECT_EQ(FindPluginForExtension(ext), slot) << ext;
  for (const char* ext : {"MP3", "TT", "Test tone (*.TTN)"}) EXPECT_EQ(FindPluginForExtension(ext), -1) << ext;
  std::string title = "x";
  int length = -1;
  EXPECT_EQ(FindPluginForFile("/music/a.ttn", "TTN", title, length), slot);
  EXPECT_EQ(title, "Test tone");
  EXPECT_EQ(length, 450);
  EXPECT_EQ(FindPluginForFile("/music/a.mp3", "MP3", title, length), -1);
  EXPECT_EQ(title, "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(GetPluginModule(1), nullptr);
  EXPECT_EQ(GetPluginModule(8), nullptr);
  GetPluginInfo(-1, info);
  EXPECT_EQ(info.Name, "");
}

TEST_F(PluginCtrlTest, NeverLoadsFromTheCurrentDirectoryOrOutsideThePluginsFolder) {
  ASSERT_TRUE(StartPluginHost());
  const fs::path dir = fs::temp_directory_path() / ("orb_plugin_cwd_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(PluginsDir() / "in_testtone.so", dir / "in_cwdonly.so", fs::copy_options::overwrite_existing);
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  for (const std::string& name : {std::string("in_cwdonly.so"), std::string("./in_cwdonly.so"),
                                  (dir / "in_cwdonly.so").string(), std::string("../Plugins/in_testtone.so"),
                                  std::string("..\\Plugins\\in_testtone.so"), std::string("")})
    EXPECT_EQ(LoadInputPlugin(name), plgLoadFailed) << name;
  fs::current_path(old);
  fs::remove_all(dir);
  EXPECT_EQ(FindPluginSlot("in_cwdonly.so"), -1);
}

TEST_F(PluginCtrlTest, SlotsSelectionAndUnload) {
  testtone::TState* st = StartWithTone();
  EXPECT_EQ(st->Inits, 0);  // reset after its Init
  for (int i = 1; i <= 8; ++i) {
    Extra.push_back(PluginsDir() / ("in_copy" + std::to_string(i) + ".so"));
    fs::copy_file(PluginsDir() / "in_testtone.so", Extra.back(), fs::copy_options::overwrite_existing);
  }
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(LoadInputPlugin("in_copy" + std::to_string(i) + ".so"), plgLoaded) << i;
  EXPECT_EQ(LoadInputPlugin("in_copy8.so"), plgNoSlot);
  EXPECT_EQ(UnloadInputPlugin("in_testtone.so"), plgInUse);
  EXPECT_EQ(UnloadInputPlugin("in_copy8.so"), plgNotLoaded);
  EXPECT_EQ(SelectActivePlugin(8), -1);
  EXPECT_EQ(ActivePluginSlot(), 0);
  EXPECT_EQ(UnloadInputPlugin("in_copy3.so"), plgUnloaded);
  EXPECT_EQ(SelectActivePlugin(3), -1);  // now free
  EXPECT_EQ(LoadInputPlugin("in_copy8.so"), plgLoaded);
  EXPECT_EQ(FindPluginSlot("in_copy8.so"), 3);  // the first free slot
  platform::PostMessageA(PluginEmulatorWindow(), platform::WM_USER + 103, 0, 0);
  platform::Application->ProcessMessages();
  EXPECT_EQ(ActivePluginSlot(), -1);
  EXPECT_EQ(GetPluginOutputTime(false), 0);
  // A second reference keeps the plug-in mapped so that its record can be read after the unload.
  const platform::HMODULE keep = platform::LoadLibraryA((PluginsDir() / "in_testtone.so").string());
  EXPECT_EQ(UnloadInputPlugin("in_testtone.so"), plgUnloaded);
  EXPECT_EQ(st->Quits, 1);
  EXPECT_EQ(FindPluginSlot("in_testtone.so"), -1);
  platform::FreeLibrary(keep);
}

TEST_F(PluginCtrlTest, TheRingCarriesThePluginsSamplesToTheStream) {
  testtone::TState* st = StartWithTone();
  auto sample = reinterpret_cast<std::int16_t (*)(int, int)>(
      platform::GetProcAddress(Module->hDllInstance, "testtone_Sample"));
  ASSERT_EQ(Module->Play("tone.ttn"), 0);
  EXPECT_EQ(st->OpenResult, 0);
  EXPECT_EQ(st->Refused, 0);
  EXPECT_EQ(st->WrittenBytes, 18 * 4400);
  const HSTREAM s = PluginOutputStream();
  ASSERT_NE(s, 0u);
  EXPECT_NE(BASS_ChannelSetDSP(s, Capture, 0), 0u);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);  // started by the window message
  EXPECT_EQ(PluginOutputModule()->GetWrittenTime(), 449);  // 79,200 bytes
  platform::PostMessageA(PluginEmulatorWindow(), platform::WM_USER + 2, 0, 0);  // the plug-in's end notice
  ASSERT_TRUE(PumpUntil([&] { return Got(platform::WM_USER + 101); }));
  ASSERT_TRUE(PumpUntil([&] { return BASS_ChannelIsActive(s) == BASS_ACTIVE_STOPPED; }));
  EXPECT_TRUE(Got(platform::WM_USER + 105));
  EXPECT_TRUE(Got(platform::WM_USER + 2));
  EXPECT_EQ(Seen[Seen.size() > 1 ? 1 : 0], std::make_pair(platform::UINT(platform::WM_USER + 105), platform::WPARAM(s)));
  EXPECT_EQ(PluginBufferedBytes(), 0);
  std::lock_guard<std::mutex> l(CapturedLock);
  ASSERT_EQ(Captured.size(), std::size_t(18 * 4400 / 2));
  int wrong = 0;
  for (std::size_t i = 0; i < Captured.size(); ++i)
    wrong += Captured[i] != sample(static_cast<int>(i / 2), static_cast<int>(i % 2));
  EXPECT_EQ(wrong, 0) << Captured[0] << " " << Captured[1] << " " << Captured[2] << " " << Captured[3] << " want "
                      << sample(0, 0) << " " << sample(0, 1) << " " << sample(1, 0) << " " << sample(1, 1);
}

TEST_F(PluginCtrlTest, PauseSeekAndStopReachThePlugin) {
  testtone::TState* st = StartWithTone();
  ASSERT_EQ(Module->Play("tone.ttn"), 0);
  const HSTREAM s = PluginOutputStream();
  ASSERT_TRUE(PumpUntil([&] { return BASS_ChannelIsActive(s) == BASS_ACTIVE_PLAYING; }));
  EXPECT_EQ(PluginOutputModule()->IsPlaying(), 1);
  Module->Pause();
  EXPECT_EQ(st->Pauses, 1);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PAUSED);
  EXPECT_EQ(Module->IsPaused(), 1);
  // A flush while paused does nothing, unless a seek is pending.
  const int buffered = PluginBufferedBytes();
  PluginOutputModule()->Flush(5000);
  EXPECT_EQ(PluginBufferedBytes(), buffered);
  PluginSeekNotice();
  Module->SetOutputTime(1000);
  EXPECT_EQ(st->SeekMs, 1000);
  EXPECT_EQ(PluginBufferedBytes(), 0);
  EXPECT_EQ(PluginOutputModule()->GetWrittenTime(), 1000);
  EXPECT_EQ(GetPluginOutputTime(true), PluginOutputModule()->GetOutputTime());
  Module->UnPause();
  EXPECT_EQ(st->UnPauses, 1);
  Module->Stop();
  EXPECT_EQ(st->Stops, 1);
  EXPECT_EQ(PluginOutputStream(), 0u);
  EXPECT_EQ(PluginOutputModule()->IsPlaying(), 0);
}

TEST_F(PluginCtrlTest, StartThresholdAndAFullRing) {
  struct Case { int Bits, Rate, Channels, Threshold; };
  for (const Case& c : {Case{16, 44100, 2, 35280}, Case{8, 22050, 1, 4410}, Case{16, 48000, 1, 19200}})
    EXPECT_EQ(StartThreshold(c.Bits, c.Rate, c.Channels), c.Threshold);
  ASSERT_TRUE(StartPluginHost());
  SetPluginPlayerWindow(PlayerWnd);
  Out_Module* out = PluginOutputModule();
  ASSERT_EQ(out->Open(44100, 2, 16, -1, -1), 0);
  std::vector<char> data(PluginRingSize, 1);
  ASSERT_EQ(out->Write(data.data(), 70556), 0);
  platform::Application->ProcessMessages();
  EXPECT_FALSE(Got(platform::WM_USER + 101));
  ASSERT_EQ(out->Write(data.data(), 4), 0);  // 70,560 buffered: twice the threshold
  platform::Application->ProcessMessages();
  EXPECT_TRUE(Got(platform::WM_USER + 101));
  out->Pause(1);
  const int free = out->CanWrite() + 1;
  EXPECT_EQ(free, PluginRingSize - PluginBufferedBytes());
  EXPECT_EQ(out->Write(data.data(), free), 1);  // would fill the ring completely
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(platform::headless::MessageBoxes()[0].Text, "Write error : No Space");
  EXPECT_EQ(platform::headless::MessageBoxes()[0].Caption, "Error");
  EXPECT_EQ(platform::headless::MessageBoxes()[0].Flags, platform::MB_OKCANCEL);
  EXPECT_EQ(out->Write(data.data(), free - 1), 0);
  EXPECT_EQ(out->Open(0, 2, 16, -1, -1), -1);  // a format the ring cannot carry
  EXPECT_EQ(PluginBufferedBytes(), 0);
}

TEST_F(PluginCtrlTest, VolumeOfTheOutputModule) {
  ASSERT_TRUE(StartPluginHost());
  struct Case { int Volume; DWORD Expected; };
  for (const Case& c : {Case{255, 100}, Case{0, 0}, Case{128, 50}, Case{-255, 99}}) {
    PluginOutputModule()->SetVolume(c.Volume);
    DWORD m = 0, sm = 0, st = 0;
    BASS_GetGlobalVolumes(&m, &sm, &st);
    EXPECT_EQ(m, c.Expected) << c.Volume;
    EXPECT_EQ(st, c.Expected) << c.Volume;
  }
}

}  // namespace
