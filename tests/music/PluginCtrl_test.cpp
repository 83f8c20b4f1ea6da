// The input plug-in host against the real music library (null output) and our own test
// plug-ins in bin/Plugins: in_testtone plays a generated tone from its own decode thread
// through the host's output module; in_noexport lacks the entry point; in_nomodule's entry
// point gives no module.
#include "music/PluginCtrl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "MusicFixtures.h"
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

// Counts the blocks that are not one run of the tone's consecutive frames: each block a
// stream procedure gives comes from one stretch of the ring, written in order.
std::atomic<int> BrokenBlocks{0};
void CheckRun(HDSP, DWORD, void* Buffer, DWORD Length, DWORD) {
  const auto* s = static_cast<const std::int16_t*>(Buffer);
  for (DWORD i = 0; i + 1 < Length / 2; i += 2) {
    // The tone's left sample steps by 37 through 20,000 values; the right one mirrors it.
    const bool step = i == 0 || ((s[i] - s[i - 2]) % 20000 + 20000) % 20000 == 37;
    if (!step || s[i + 1] != -s[i]) {
      ++BrokenBlocks;
      return;
    }
  }
}

// Everything the plug-in calls, it calls on its own thread.
template <class F>
void OnPluginThread(F Body) {
  std::thread t(Body);
  t.join();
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
                                            if (Msg >= platform::WM_USER) Seen.push_back({Msg, W});
                                            if (Msg == platform::WM_USER + 105 && OnStream) OnStream(static_cast<HSTREAM>(W));
                                            return platform::LRESULT(0);
                                          });
    std::lock_guard<std::mutex> l(CapturedLock);
    Captured.clear();
  }
  // The library goes first: once BASS_Free has returned no stream procedure runs, and the
  // host may free its ring. Then the plug-ins quit (their decode threads end) and the host
  // stops, before the library's entry points are cleared under them.
  void TearDown() override {
    if (BASS_Handle) BASS_Free();
    StopPluginHost();
    UnbindSoundLibrary();
    platform::ResetApplication();
    platform::headless::Reset();
  }
  bool Got(platform::UINT Msg) const {
    for (auto& m : Seen)
      if (m.first == Msg) return true;
    return false;
  }
  std::vector<platform::UINT> SeenMessages() const {
    std::vector<platform::UINT> out;
    for (auto& m : Seen) out.push_back(m.first);
    return out;
  }
  template <class F>
  bool PumpUntil(F Done, int Ms = 4000) {
    for (int waited = 0; waited < Ms; waited += 5) {
      platform::Application->ProcessMessages();
      if (Done()) return true;
      platform::Sleep(5);
    }
    return Done();
  }
  // The recorded state of a loaded plug-in, reset, with the system's posting function handed over.
  static testtone::TState* StateOf(int Slot) {
    TPluginInfo info;
    GetPluginInfo(Slot, info);
    auto use = reinterpret_cast<void (*)(decltype(&platform::PostMessageA))>(
        platform::GetProcAddress(info.DllHandle, "testtone_UsePoster"));
    use(&platform::PostMessageA);
    auto get = reinterpret_cast<testtone::TState* (*)()>(platform::GetProcAddress(info.DllHandle, "testtone_State"));
    get()->Reset();
    return get();
  }
  // Starts the host with in_testtone loaded and active; its recorded state.
  testtone::TState* StartWithTone() {
    EXPECT_TRUE(StartPluginHost());
    SetPluginPlayerWindow(PlayerWnd);
    EXPECT_EQ(LoadInputPlugin("in_testtone.so"), plgLoaded);
    const int slot = FindPluginSlot("in_testtone.so");
    EXPECT_EQ(SelectActivePlugin(slot), 0);
    Module = GetPluginModule(slot);
    return StateOf(slot);
  }
  // The library again, on its manual clock: its time passes only through the returned Advance.
  static void (*OnManualClock())(unsigned) {
    BASS_Free();
    setenv("ORB_MUSICLIB_MANUAL_CLOCK", "1", 1);
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    unsetenv("ORB_MUSICLIB_MANUAL_CLOCK");
    BASS_Start();
    auto advance = reinterpret_cast<void (*)(unsigned)>(platform::GetProcAddress(BASS_Handle, "ORB_MusicLibAdvance"));
    EXPECT_NE(advance, nullptr);
    return advance;
  }
  fs::path PluginsDir() const { return musictest::TPluginsFolder::Dir(); }
  fs::path CopyOfTone(const std::string& Name) { return Folder.CopyOfTone(Name); }
  // Every sample captured is the tone's, from its first frame on.
  static int WrongSamples(In_Module* M) {
    auto sample = reinterpret_cast<std::int16_t (*)(int, int)>(platform::GetProcAddress(M->hDllInstance, "testtone_Sample"));
    std::lock_guard<std::mutex> l(CapturedLock);
    int wrong = 0;
    for (std::size_t i = 0; i < Captured.size(); ++i)
      wrong += Captured[i] != sample(static_cast<int>(i / 2), static_cast<int>(i % 2));
    return wrong;
  }
  static std::size_t CapturedFrames() {
    std::lock_guard<std::mutex> l(CapturedLock);
    return Captured.size() / 2;
  }

  platform::HWND PlayerWnd = nullptr;
  std::vector<std::pair<platform::UINT, platform::WPARAM>> Seen;
  // Called with a new output stream as soon as it is named, before it can play.
  std::function<void(HSTREAM)> OnStream;
  // Every output stream made from now on is captured from its first sample.
  void CaptureNewStreams() {
    OnStream = [](HSTREAM S) { EXPECT_NE(BASS_ChannelSetDSP(S, Capture, 0), 0u); };
  }
  musictest::TPluginsFolder Folder;
  In_Module* Module = nullptr;
};

constexpr platform::UINT WmEnd = platform::WM_USER + 2, WmStarted = platform::WM_USER + 101,
                         WmStream = platform::WM_USER + 105, WmPluginFirst = platform::WM_USER + 109;

TEST_F(PluginCtrlTest, FindsPluginsAndSkipsEntriesThatAreNone) {
  Folder.HoldAlone();  // it loads whatever the folder holds
  EXPECT_EQ(LoadInputPlugin("in_testtone.so"), plgNotReady);
  ASSERT_TRUE(StartPluginHost());
  { std::FILE* f = std::fopen(Folder.Made("readme.txt").c_str(), "w"); std::fputs("not a library", f); std::fclose(f); }
  CopyOfTone(".hidden.so");
  const int open = platform::OpenLibraryCount();
  EXPECT_EQ(LoadAllInputPlugins(), 2);  // in_testtone and in_testwave
  EXPECT_EQ(platform::OpenLibraryCount(), open + 2);  // the refused ones were released
  struct Case { const char* Name; int Code; };
  for (const Case& c : {Case{"in_testtone.so", plgAlreadyLoaded}, Case{"in_noexport.so", plgNotValid},
                        Case{"in_nomodule.so", plgNotValid}, Case{"readme.txt", plgLoadFailed},
                        Case{"missing.so", plgLoadFailed}, Case{".hidden.so", plgLoadFailed}})
    EXPECT_EQ(LoadInputPlugin(c.Name), c.Code) << c.Name;
  EXPECT_EQ(platform::OpenLibraryCount(), open + 2);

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
  EXPECT_EQ(GetPluginModule(2), nullptr);
  EXPECT_EQ(GetPluginModule(8), nullptr);
  GetPluginInfo(-1, info);
  EXPECT_EQ(info.Name, "");
}

TEST_F(PluginCtrlTest, AnExtensionIsFoundByItsFirstThreeCharactersInTheList) {
  ASSERT_TRUE(StartPluginHost());
  ASSERT_EQ(LoadInputPlugin("in_testtone.so"), plgLoaded);
  // The list is "TTN;TT2": it contains "TTN", "TT2", "TT", "N;T" and, kept, the empty text.
  for (const char* ext : {"ttn", "TT2", "TTNX", "tt", "T", "N;T", ""}) EXPECT_EQ(FindPluginForExtension(ext), 0) << ext;
  // Descriptions are no extension lists.
  for (const char* ext : {"MP3", "Tes", "*.T", "TN2"}) EXPECT_EQ(FindPluginForExtension(ext), -1) << ext;
}

TEST_F(PluginCtrlTest, FileInfoAsksEachPluginInTurnAndKeepsAShortTitle) {
  ASSERT_TRUE(StartPluginHost());
  ASSERT_EQ(LoadInputPlugin("in_testtone.so"), plgLoaded);
  CopyOfTone("in_second.so");
  ASSERT_EQ(LoadInputPlugin("in_second.so"), plgLoaded);
  testtone::TState* first = StateOf(0);
  testtone::TState* second = StateOf(1);
  std::string title = "x";
  int length = -1;
  EXPECT_EQ(FindPluginForFile("/music/a.ttn", "TTN", title, length), 0);
  EXPECT_EQ(title, "Test tone");
  EXPECT_EQ(length, 450);
  first->PlayMs = 0;  // the first does not know the file: the second is asked
  second->PlayMs = 300;
  EXPECT_EQ(FindPluginForFile("/music/a.ttn", "TTN", title, length), 1);
  EXPECT_EQ(length, 300);
  EXPECT_EQ(FindPluginForFile("/music/unknown.ttn", "TTN", title, length), -1);
  EXPECT_EQ(title, "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(FindPluginForFile("/music/a.mp3", "MP3", title, length), -1);
  // A plug-in that writes 1,500 characters of title neither overruns nor keeps them all.
  EXPECT_EQ(FindPluginForFile("/music/overlong.ttn", "TTN", title, length), 1);
  EXPECT_EQ(title, std::string(255, 'T'));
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
  for (int i = 1; i <= 8; ++i) CopyOfTone("in_copy" + std::to_string(i) + ".so");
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

TEST_F(PluginCtrlTest, ConfigurationEntryPointsReachThePluginAndThePlayer) {
  testtone::TState* st = StartWithTone();
  const platform::HWND parent = platform::CreateWindowExA(0, "Plug-in Configuration", 0, 0, 0, 0, 0, nullptr, nullptr);
  EXPECT_TRUE(ConfigInputPlugin("in_testtone.so", parent));
  EXPECT_EQ(st->Configs, 1);
  EXPECT_EQ(st->LastParent, reinterpret_cast<std::intptr_t>(parent));
  EXPECT_TRUE(AboutInputPlugin("in_testtone.so", nullptr));
  EXPECT_EQ(st->Abouts, 1);
  EXPECT_EQ(st->LastParent, 0);
  EXPECT_FALSE(ConfigInputPlugin("in_other.so", parent));  // not loaded: nothing happens
  EXPECT_FALSE(AboutInputPlugin("", parent));
  EXPECT_EQ(st->Configs, 1);
  EXPECT_EQ(PluginPlayerWindow(), PlayerWnd);
  PostPluginFirst(true);
  PostPluginFirst(false);
  platform::Application->ProcessMessages();
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[0].first, WmPluginFirst);
  // The output module's own boxes.
  PluginOutputModule()->Config(parent);
  PluginOutputModule()->About(parent);
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 2u);
  EXPECT_EQ(platform::headless::MessageBoxes()[0].Text, "No configuration is needed.");
  EXPECT_EQ(platform::headless::MessageBoxes()[1].Text, "This is a Winamp output plug-in emulator using BASS");
}

TEST_F(PluginCtrlTest, TheDecodeThreadsSamplesReachTheStreamWholeAndInOrder) {
  testtone::TState* st = StartWithTone();
  CaptureNewStreams();
  ASSERT_EQ(Module->Play("tone.ttn"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Got(WmStream); }));
  const HSTREAM s = PluginOutputStream();
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(PumpUntil([&] { return Got(WmEnd) && BASS_ChannelIsActive(s) == BASS_ACTIVE_STOPPED; }));
  EXPECT_EQ(st->OpenResult, 0);
  EXPECT_EQ(st->Refused, 0);
  EXPECT_FALSE(st->WroteOnCallersThread);  // written on the plug-in's own thread
  EXPECT_EQ(st->WrittenBytes, 44100 * 450 / 1000 * 4);
  EXPECT_EQ(PluginOutputModule()->GetWrittenTime(), 450);
  // The stream was made, then it began to play, then the file ended.
  EXPECT_EQ(SeenMessages(), (std::vector<platform::UINT>{WmStream, WmStarted, WmEnd}));
  EXPECT_EQ(Seen[0].second, platform::WPARAM(s));
  EXPECT_EQ(PluginBufferedBytes(), 0);
  EXPECT_EQ(CapturedFrames(), std::size_t(44100 * 450 / 1000));
  EXPECT_EQ(WrongSamples(Module), 0);
}

TEST_F(PluginCtrlTest, AFileShorterThanTheStartThresholdStartsAtItsEndAndPlaysWhole) {
  testtone::TState* st = StartWithTone();
  st->PlayMs = 100;  // 17,640 bytes: far below the 70,560 that start the stream
  CaptureNewStreams();
  ASSERT_EQ(Module->Play("short.ttn"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Got(WmStream); }));
  const HSTREAM s = PluginOutputStream();
  ASSERT_TRUE(PumpUntil([&] { return Got(WmEnd) && BASS_ChannelIsActive(s) == BASS_ACTIVE_STOPPED; }));
  EXPECT_EQ(SeenMessages(), (std::vector<platform::UINT>{WmStream, WmStarted, WmEnd}));
  EXPECT_EQ(CapturedFrames(), std::size_t(4410));
  EXPECT_EQ(WrongSamples(Module), 0);
}

// On the library's manual clock, so that the output times checked depend on no real time.
TEST_F(PluginCtrlTest, PauseSeekAndStopReachThePlugin) {
  void (*advance)(unsigned) = OnManualClock();
  ASSERT_NE(advance, nullptr);
  testtone::TState* st = StartWithTone();
  st->PlayMs = 3000;
  ASSERT_EQ(Module->Play("tone.ttn"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Got(WmStarted); }));
  advance(300);
  EXPECT_EQ(PluginOutputModule()->GetOutputTime(), 300);
  const HSTREAM s = PluginOutputStream();
  EXPECT_EQ(PluginOutputModule()->IsPlaying(), 1);
  Module->Pause();
  EXPECT_EQ(st->Pauses, 1);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PAUSED);
  EXPECT_EQ(Module->IsPaused(), 1);
  // A flush while paused does nothing, unless a seek is pending. (The plug-in first fills
  // what the play before took from the ring: it writes 4,400 bytes at a time.)
  ASSERT_TRUE(PumpUntil([&] { return PluginOutputModule()->CanWrite() < 4400; }));
  const int written = PluginOutputModule()->GetWrittenTime();
  PluginOutputModule()->Flush(5000);
  EXPECT_EQ(PluginOutputModule()->GetWrittenTime(), written);
  PluginSeekNotice();
  Module->SetOutputTime(1000);
  EXPECT_EQ(st->SeekMs, 1000);
  ASSERT_TRUE(PumpUntil([&] { return PluginOutputModule()->GetWrittenTime() > 1000; }));
  // The stream dropped what it had played before the seek: the output time is the seek's.
  EXPECT_EQ(GetPluginOutputTime(true), 1000);
  EXPECT_EQ(GetPluginOutputTime(false), 1000);  // as the plug-in reports it
  Module->UnPause();
  EXPECT_EQ(st->UnPauses, 1);
  advance(200);
  EXPECT_EQ(GetPluginOutputTime(true), 1200);  // on from the seek's time
  Module->Stop();
  EXPECT_EQ(st->Stops, 1);
  EXPECT_EQ(PluginOutputStream(), 0u);
  EXPECT_EQ(PluginOutputModule()->IsPlaying(), 0);
  // A closed output starts over: the next play does not begin at the seek's time.
  EXPECT_EQ(PluginOutputModule()->GetOutputTime(), 0);
  EXPECT_EQ(PluginOutputModule()->GetWrittenTime(), 0);
}

TEST_F(PluginCtrlTest, StartThresholdAndAFullRingOnThePluginsThread) {
  struct Case { int Bits, Rate, Channels, Threshold; };
  for (const Case& c : {Case{16, 44100, 2, 35280}, Case{8, 22050, 1, 4410}, Case{16, 48000, 1, 19200}})
    EXPECT_EQ(StartThreshold(c.Bits, c.Rate, c.Channels), c.Threshold);
  ASSERT_TRUE(StartPluginHost());
  SetPluginPlayerWindow(PlayerWnd);
  Out_Module* out = PluginOutputModule();
  std::vector<char> data(PluginRingSize, 1);
  const auto onPluginThread = [](auto F) { OnPluginThread(F); };
  onPluginThread([&] { ASSERT_EQ(out->Open(44100, 2, 16, -1, -1), 0); });
  onPluginThread([&] { ASSERT_EQ(out->Write(data.data(), 70556), 0); });
  platform::Application->ProcessMessages();
  EXPECT_FALSE(Got(WmStarted));
  onPluginThread([&] { ASSERT_EQ(out->Write(data.data(), 4), 0); });  // 70,560 buffered: twice the threshold
  ASSERT_TRUE(PumpUntil([&] { return Got(WmStarted); }));
  out->Pause(1);
  const int free = out->CanWrite() + 1;
  EXPECT_EQ(free, PluginRingSize - PluginBufferedBytes());
  onPluginThread([&] { EXPECT_EQ(out->Write(data.data(), free), 1); });  // would fill the ring completely
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());  // not on the plug-in's thread
  platform::Application->ProcessMessages();
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(platform::headless::MessageBoxes()[0].Text, "Write error : No Space");
  EXPECT_EQ(platform::headless::MessageBoxes()[0].Caption, "Error");
  EXPECT_EQ(platform::headless::MessageBoxes()[0].Flags, platform::MB_OKCANCEL);
  EXPECT_EQ(out->CanWrite(), free - 1);  // the writer is not left busy
  onPluginThread([&] { EXPECT_EQ(out->Write(data.data(), free - 1), 0); });
  onPluginThread([&] { EXPECT_EQ(out->Open(0, 2, 16, -1, -1), -1); });  // a format the ring cannot carry
  EXPECT_EQ(PluginBufferedBytes(), 0);
}

// A write's start request still queued when its output is closed and the next one opened
// does not start the next one's stream before that has its own data.
TEST_F(PluginCtrlTest, AStartRequestOfAClosedOutputDoesNotStartTheNext) {
  ASSERT_TRUE(StartPluginHost());
  SetPluginPlayerWindow(PlayerWnd);
  Out_Module* out = PluginOutputModule();
  std::vector<char> data(70560, 1);
  OnPluginThread([&] {
    ASSERT_EQ(out->Open(44100, 2, 16, -1, -1), 0);
    ASSERT_EQ(out->Write(data.data(), 70560), 0);  // twice the threshold: the start is asked for
    out->Close();
    ASSERT_EQ(out->Open(44100, 2, 16, -1, -1), 0);
    ASSERT_EQ(out->Write(data.data(), 100), 0);
  });
  platform::Application->ProcessMessages();
  EXPECT_EQ(BASS_ChannelIsActive(PluginOutputStream()), BASS_ACTIVE_STOPPED);
  EXPECT_FALSE(Got(WmStarted));
}

// On the library's manual clock: the test's "library thread" runs the pass in which the
// reader waits.
TEST_F(PluginCtrlTest, AReaderWaitingForTheWriterAfterAResumeDoesNotKeepItOut) {
  void (*advance)(unsigned) = OnManualClock();
  ASSERT_NE(advance, nullptr);
  ASSERT_TRUE(StartPluginHost());
  SetPluginPlayerWindow(PlayerWnd);
  Out_Module* out = PluginOutputModule();
  ASSERT_EQ(out->Open(44100, 2, 16, -1, -1), 0);
  platform::Application->ProcessMessages();
  platform::SendMessageA(PluginEmulatorWindow(), WmEnd, 0, 0);  // the file's end came already
  out->Pause(0);  // a resume of the stopped stream: it plays, and the reader waits for the writer
  std::atomic<bool> passEnded{false};
  std::thread library([&] {
    advance(10);
    passEnded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reader waits by now
  std::vector<char> data(4400, 1);
  bool wroteWhileItWaited = false;
  OnPluginThread([&] {
    EXPECT_EQ(out->Write(data.data(), 4400), 0);
    wroteWhileItWaited = !passEnded;
  });
  library.join();
  // The reader waits up to 10 s, but not while holding the writer out: the write went in
  // while it waited, and ended its wait.
  EXPECT_TRUE(wroteWhileItWaited);
}

// A read that waits for data when the ring is reset (a seek's flush, a close and the next
// open, the host's stop) takes nothing of what the ring holds after it, and never reads a
// freed ring: the reset waits for it.
TEST_F(PluginCtrlTest, AReadWaitingWhenTheRingIsResetTakesNothingOfWhatFollows) {
  void (*advance)(unsigned) = OnManualClock();
  ASSERT_NE(advance, nullptr);
  enum TReset { Seek, Reopen, HostStop };
  for (const TReset reset : {Seek, Reopen, HostStop}) {
    SCOPED_TRACE(reset);
    ASSERT_TRUE(StartPluginHost());
    SetPluginPlayerWindow(PlayerWnd);
    Out_Module* out = PluginOutputModule();
    std::vector<char> data(8800, 2);
    OnPluginThread([&] {
      ASSERT_EQ(out->Open(44100, 2, 16, -1, -1), 0);
      ASSERT_EQ(out->Write(data.data(), 100), 0);  // less than a read asks for
    });
    ASSERT_TRUE(BASS_StreamPlay(PluginOutputStream(), 0, 0));  // as the start notice does
    std::thread library([&] { advance(10); });  // its read waits for more
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (reset == HostStop) {
      StopPluginHost();
    } else {
      OnPluginThread([&] {
        if (reset == Seek) {
          out->Flush(1000);
        } else {
          out->Close();
          ASSERT_EQ(out->Open(44100, 2, 16, -1, -1), 0);
        }
        EXPECT_EQ(out->Write(data.data(), 8800), 0);
      });
    }
    library.join();
    if (reset != HostStop) {
      EXPECT_EQ(PluginBufferedBytes(), 8800);
    }
    StopPluginHost();
  }
}

// A seek-and-reopen storm. The library's thread reads the stream on the manual clock, ten
// times faster than real time, so that its reads often wait for the writer; the plug-in
// seeks and the file is opened again; the interface thread handles the notices at times or
// leaves them queued. Every block read is one stretch of the tone. Then the file is opened
// again, and the host stops, each while a read waits at the file's end: the next file is
// heard whole, and no read meets a freed ring (the thread sanitizer's stage runs this).
TEST_F(PluginCtrlTest, ASeekAndReopenStormReadsEveryBlockFromOneStretchOfTheRing) {
  void (*advance)(unsigned) = OnManualClock();
  ASSERT_NE(advance, nullptr);
  testtone::TState* st = StartWithTone();
  st->PlayMs = 600;
  BrokenBlocks = 0;
  struct TLibraryThread {
    std::atomic<bool> Quit{false};
    std::thread Thread;
    ~TLibraryThread() {
      Quit = true;
      if (Thread.joinable()) Thread.join();
    }
  } library;
  library.Thread = std::thread([&] {
    for (; !library.Quit; std::this_thread::sleep_for(std::chrono::milliseconds(1))) advance(10);
  });
  HSTREAM tapped = 0;
  const auto tap = [&] {
    const HSTREAM s = PluginOutputStream();
    if (s != 0 && s != tapped && BASS_ChannelSetDSP(s, CheckRun, 0) != 0) tapped = s;
  };
  std::mt19937 random(25);
  ASSERT_EQ(Module->Play("storm.ttn"), 0);
  for (int round = 0; round < 80; ++round) {
    switch (random() % 4) {
      case 0:
      case 1: Module->SetOutputTime(static_cast<int>(random() % 600)); break;  // its decode thread flushes
      case 2:
        Module->Stop();
        ASSERT_EQ(Module->Play("storm.ttn"), 0);
        break;
      default: break;  // the file may reach its end meanwhile
    }
    const bool pump = random() % 2 == 0;
    for (int ms = static_cast<int>(random() % 40); ms >= 0; ms -= 5) {
      if (pump) platform::Application->ProcessMessages();
      tap();
      platform::Sleep(5);
    }
  }
  EXPECT_NE(tapped, 0u);
  EXPECT_EQ(BrokenBlocks, 0);
  // Plays the file until its output has started, then handles no notice until the plug-in
  // has written it all and the library's read waits for more.
  const auto playUntilAReadWaitsAtTheEnd = [&] {
    Module->Stop();
    platform::Application->ProcessMessages();
    Seen.clear();
    const int ends = st->EndNotices;
    ASSERT_EQ(Module->Play("tone.ttn"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Got(WmStarted); }));
    // A pass of 10 ms asks for 441 frames at least: with less in the ring its read waits.
    for (int i = 0; i < 4000 && (st->EndNotices == ends || PluginBufferedBytes() >= 441 * 4); ++i) platform::Sleep(1);
  };
  playUntilAReadWaitsAtTheEnd();
  Module->Stop();
  Seen.clear();
  CaptureNewStreams();
  ASSERT_EQ(Module->Play("tone.ttn"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Got(WmStream); }));
  OnStream = nullptr;
  const HSTREAM s = PluginOutputStream();
  ASSERT_TRUE(PumpUntil([&] { return Got(WmEnd) && BASS_ChannelIsActive(s) == BASS_ACTIVE_STOPPED; }));
  EXPECT_EQ(CapturedFrames(), std::size_t(44100 * 600 / 1000));
  EXPECT_EQ(WrongSamples(Module), 0);
  playUntilAReadWaitsAtTheEnd();
  StopPluginHost();
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());  // no write found the ring full
}

TEST_F(PluginCtrlTest, TheOutputModuleAnswersWithoutALibrary) {
  ASSERT_TRUE(StartPluginHost());
  BASS_Free();
  UnbindSoundLibrary();  // its entry points are cleared
  Out_Module* out = PluginOutputModule();
  EXPECT_EQ(out->Open(44100, 2, 16, -1, -1), -1);
  EXPECT_EQ(out->IsPlaying(), 0);
  EXPECT_EQ(out->Pause(1), 0);
  out->SetVolume(100);
  out->SetPan(10);
  out->Flush(500);
  EXPECT_EQ(out->GetOutputTime(), 500);
  out->Close();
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

TEST_F(PluginCtrlTest, TheOutputModuleHasTheApplicationsWindowAndRoundsHalvesToEven) {
  ASSERT_TRUE(StartPluginHost());
  EXPECT_EQ(PluginOutputModule()->hMainWindow, platform::Application->Handle());  // no main form yet
  StopPluginHost();
  platform::TForm* main = platform::Application->CreateForm<platform::TForm>();
  ASSERT_TRUE(StartPluginHost());
  Out_Module* out = PluginOutputModule();
  EXPECT_EQ(out->hMainWindow, main->Handle());
  ASSERT_EQ(out->Open(8000, 1, 16, -1, -1), 0);
  auto getAttributes = reinterpret_cast<BOOL (*)(DWORD, DWORD*, DWORD*, int*)>(BASS_ChannelGetAttributes);
  struct PanCase { int Pan, Expected; };
  for (const PanCase c : {PanCase{-128, -100}, PanCase{127, 99}, PanCase{16, 12}, PanCase{-16, -12},
                          PanCase{48, 38}, PanCase{80, 62}}) {
    out->SetPan(c.Pan);
    int pan = 0;
    ASSERT_TRUE(getAttributes(PluginOutputStream(), nullptr, nullptr, &pan));
    EXPECT_EQ(pan, c.Expected) << c.Pan;
  }
  // 8,000 Hz 16-bit mono: 16 bytes a millisecond. Written in all: 0.5, 1.5, 2.5, 3.5 ms.
  std::vector<char> data(16, 1);
  struct MsCase { int Bytes, Ms; };
  for (const MsCase c : {MsCase{8, 0}, MsCase{16, 2}, MsCase{16, 2}, MsCase{16, 4}}) {
    ASSERT_EQ(out->Write(data.data(), c.Bytes), 0);
    EXPECT_EQ(out->GetWrittenTime(), c.Ms);
  }
}

}  // namespace
