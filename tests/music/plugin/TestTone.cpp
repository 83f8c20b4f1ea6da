// A test input plug-in: "plays" any .TTN file as a generated 16-bit stereo tone of
// PlayMs, which its own decode thread writes through the host's output module as real
// plug-ins do; it reports the end of the file to its main window once everything is
// written, and records what the host asks of it.
//
// A plug-in posts its end notice with the system's posting function. Ours live in the
// program, so the test hands that function over (testtone_UsePoster) before playing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "TestTone.h"
#include "music/PluginCtrl.h"

#ifndef TESTTONE_EXTENSIONS
#define TESTTONE_EXTENSIONS "TTN;TT2\0Test tone (*.TTN)\0"
#endif

using music::In_Module;
using testtone::TState;

namespace {

constexpr int Rate = 44100, Chunk = 4400;  // bytes: 1,100 frames of 16-bit stereo
constexpr platform::UINT WM_WA_MPEG_EOF = 0x0400 + 2;  // the end notice to the main window
using TPoster = platform::BOOL (*)(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);

TState State;
[[maybe_unused]] In_Module Module{};
[[maybe_unused]] std::atomic<bool> Paused{false}, Quit{false};
[[maybe_unused]] std::atomic<int> SeekTo{-1};
[[maybe_unused]] std::thread Decoder;
[[maybe_unused]] std::thread::id Caller;
TPoster Poster = nullptr;

std::int16_t SampleAt(int Frame, int Channel) {
  const int v = (Frame * 37) % 20000 - 10000;
  return static_cast<std::int16_t>(Channel == 0 ? v : -v);
}

#if !defined(TESTTONE_NO_EXPORT) && !defined(TESTTONE_NO_MODULE)
void Nap(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

void Decode() {
  State.OpenResult = Module.outMod->Open(Rate, 2, 16, -1, -1);
  if (State.OpenResult < 0) return;
  const int total = Rate / 1000 * State.PlayMs + Rate % 1000 * State.PlayMs / 1000;  // frames
  int frame = 0;
  bool told = false;
  std::int16_t buf[Chunk / 2];
  while (!Quit) {
    if (const int ms = SeekTo.exchange(-1); ms >= 0) {
      Module.outMod->Flush(ms);
      frame = static_cast<int>(static_cast<long long>(ms) * Rate / 1000);
      told = false;
    }
    if (frame >= total) {
      if (!told && Poster) {
        ++State.EndNotices;
        Poster(Module.hMainWindow, WM_WA_MPEG_EOF, 0, 0);
      }
      told = true;
      Nap(2);
      continue;
    }
    const int bytes = std::min(Chunk, (total - frame) * 4);
    if (Module.outMod->CanWrite() < bytes) {
      Nap(2);
      continue;
    }
    for (int i = 0; i < bytes / 4; ++i) {
      buf[2 * i] = SampleAt(frame + i, 0);
      buf[2 * i + 1] = SampleAt(frame + i, 1);
    }
    if (std::this_thread::get_id() == Caller) State.WroteOnCallersThread = true;
    if (Module.outMod->Write(reinterpret_cast<char*>(buf), bytes) != 0) {
      ++State.Refused;
      Nap(2);
      continue;
    }
    State.WrittenBytes += bytes;
    frame += bytes / 4;
  }
}

void EndDecoding() {
  Quit = true;
  if (Decoder.joinable()) Decoder.join();
}

void Config(music::HWND Parent) {
  ++State.Configs;
  State.LastParent = reinterpret_cast<std::intptr_t>(Parent);
}
void About(music::HWND Parent) {
  ++State.Abouts;
  State.LastParent = reinterpret_cast<std::intptr_t>(Parent);
}
void Init() { ++State.Inits; }
void Quit_() {
  ++State.Quits;
  EndDecoding();
}
void GetFileInfo(const char* File, char* Title, int* Length) {
  // A file named "overlong.ttn" gets a title far past the 256 characters of the record.
  const bool overlong = File && std::strstr(File, "overlong");
  if (Title) std::strcpy(Title, overlong ? std::string(1500, 'T').c_str() : "Test tone");
  // A file named "unknown.ttn" is not this plug-in's: no length.
  if (Length) *Length = File && std::strstr(File, "unknown") ? 0 : State.PlayMs.load();
}
int InfoBox(const char*, music::HWND) { return 0; }
int IsOurFile(const char*) { return 0; }

int Play(const char*) {
  ++State.Plays;
  EndDecoding();
  Paused = false;
  Quit = false;
  SeekTo = -1;
  Caller = std::this_thread::get_id();
  Decoder = std::thread(Decode);
  return 0;
}
void Pause() { ++State.Pauses; Paused = true; Module.outMod->Pause(1); }
void UnPause() { ++State.UnPauses; Paused = false; Module.outMod->Pause(0); }
int IsPaused() { return Paused ? 1 : 0; }
void Stop() {
  ++State.Stops;
  EndDecoding();
  Module.outMod->Close();
}
int GetLength() { return State.PlayMs; }
int GetOutputTime() { return Module.outMod->GetOutputTime(); }
void SetOutputTime(int Ms) {
  State.SeekMs = Ms;
  SeekTo = Ms;
}
void SetVolume(int V) { Module.outMod->SetVolume(V); }
void SetPan(int P) { Module.outMod->SetPan(P); }
void EQSet(int, char*, int) {}
#endif

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TState* testtone_State() { return &State; }
__attribute__((visibility("default"))) std::int16_t testtone_Sample(int Frame, int Channel) {
  return SampleAt(Frame, Channel);
}
__attribute__((visibility("default"))) void testtone_UsePoster(TPoster P) { Poster = P; }

#ifndef TESTTONE_NO_EXPORT
__attribute__((visibility("default"))) In_Module* winampGetInModule2() {
#ifdef TESTTONE_NO_MODULE
  return nullptr;
#else
  Module = In_Module{};
  Module.version = 0x100;
  Module.description = "Test tone player";
  Module.FileExtensions = TESTTONE_EXTENSIONS;
  Module.is_seekable = 1;
  Module.UsesOutputPlug = 1;
  Module.Config = Config;
  Module.About = About;
  Module.Init = Init;
  Module.Quit = Quit_;
  Module.GetFileInfo = GetFileInfo;
  Module.InfoBox = InfoBox;
  Module.IsOurFile = IsOurFile;
  Module.Play = Play;
  Module.Pause = Pause;
  Module.UnPause = UnPause;
  Module.IsPaused = IsPaused;
  Module.Stop = Stop;
  Module.GetLength = GetLength;
  Module.GetOutputTime = GetOutputTime;
  Module.SetOutputTime = SetOutputTime;
  Module.SetVolume = SetVolume;
  Module.SetPan = SetPan;
  Module.EQSet = EQSet;
  return &Module;
#endif
}
#endif
}
