// A test input plug-in: "plays" any .TTN file as a generated 16-bit stereo tone, written
// through the host's output module on the caller's thread, and records what the host asks.
#include <cstdint>
#include <cstring>

#include "music/PluginCtrl.h"
#include "TestTone.h"

using music::In_Module;
using testtone::TState;

namespace {

constexpr int Rate = 44100, Chunk = 4400;  // 1,100 frames of 16-bit stereo

TState State;
[[maybe_unused]] In_Module Module{};
[[maybe_unused]] bool Paused = false;

std::int16_t SampleAt(int Frame, int Channel) {
  const int v = (Frame * 37) % 20000 - 10000;
  return static_cast<std::int16_t>(Channel == 0 ? v : -v);
}

#if !defined(TESTTONE_NO_EXPORT) && !defined(TESTTONE_NO_MODULE)
void Config(music::HWND) {}
void About(music::HWND) {}
void Init() { ++State.Inits; }
void Quit() { ++State.Quits; }
void GetFileInfo(const char*, char* Title, int* Length) {
  if (Title) std::strcpy(Title, "Test tone");
  if (Length) *Length = State.PlayMs;
}
int InfoBox(const char*, music::HWND) { return 0; }
int IsOurFile(const char*) { return 0; }

int Play(const char*) {
  ++State.Plays;
  Paused = false;
  State.OpenResult = Module.outMod->Open(Rate, 2, 16, -1, -1);
  if (State.OpenResult < 0) return 1;
  const int total = Rate * 4 / 1000 * State.PlayMs;
  std::int16_t buf[Chunk / 2];
  for (int done = 0; done < total; done += Chunk) {
    if (Module.outMod->CanWrite() < Chunk) break;
    for (int i = 0; i < Chunk / 4; ++i) {
      const int frame = done / 4 + i;
      buf[2 * i] = SampleAt(frame, 0);
      buf[2 * i + 1] = SampleAt(frame, 1);
    }
    if (Module.outMod->Write(reinterpret_cast<char*>(buf), Chunk) != 0) ++State.Refused;
    else State.WrittenBytes += Chunk;
  }
  return 0;
}
void Pause() { ++State.Pauses; Paused = true; Module.outMod->Pause(1); }
void UnPause() { ++State.UnPauses; Paused = false; Module.outMod->Pause(0); }
int IsPaused() { return Paused ? 1 : 0; }
void Stop() { ++State.Stops; Module.outMod->Close(); }
int GetLength() { return State.PlayMs; }
int GetOutputTime() { return Module.outMod->GetOutputTime(); }
void SetOutputTime(int Ms) { State.SeekMs = Ms; Module.outMod->Flush(Ms); }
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

#ifndef TESTTONE_NO_EXPORT
__attribute__((visibility("default"))) In_Module* winampGetInModule2() {
#ifdef TESTTONE_NO_MODULE
  return nullptr;
#else
  Module = In_Module{};
  Module.version = 0x100;
  Module.description = "Test tone player";
  Module.FileExtensions = "TTN;TT2\0Test tone (*.TTN)\0";
  Module.is_seekable = 1;
  Module.UsesOutputPlug = 1;
  Module.Config = Config;
  Module.About = About;
  Module.Init = Init;
  Module.Quit = Quit;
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
