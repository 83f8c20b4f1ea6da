// The input plug-in host: loads input plug-ins from the "Plugins" folder beside the program
// (shared objects exporting winampGetInModule2), acts as their output module, and carries the
// samples they decode through a lock-free ring into a user stream of the music library.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/WinTypes.h"

namespace music {

using platform::HMODULE;
using platform::HWND;

// The published output-module record (version 16). Members are used as published.
struct Out_Module {
  int version;
  const char* description;
  std::intptr_t id;
  HWND hMainWindow;
  HMODULE hDllInstance;
  void (*Config)(HWND hwndParent);
  void (*About)(HWND hwndParent);
  void (*Init)();
  void (*Quit)();
  int (*Open)(int samplerate, int numchannels, int bitspersamp, int bufferlenms, int prebufferms);
  void (*Close)();
  int (*Write)(char* buf, int len);
  int (*CanWrite)();
  int (*IsPlaying)();
  int (*Pause)(int pause);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  void (*Flush)(int t);
  int (*GetOutputTime)();
  int (*GetWrittenTime)();
};

// The published input-module record (version 0x100). The host fills the window, instance,
// output module and the visualisation/DSP hooks; the plug-in fills the rest.
struct In_Module {
  int version;
  const char* description;
  HWND hMainWindow;
  HMODULE hDllInstance;
  const char* FileExtensions;  // "ext;ext\0Description\0...\0"
  int is_seekable;
  int UsesOutputPlug;
  void (*Config)(HWND hwndParent);
  void (*About)(HWND hwndParent);
  void (*Init)();
  void (*Quit)();
  void (*GetFileInfo)(const char* file, char* title, int* length_in_ms);
  int (*InfoBox)(const char* file, HWND hwndParent);
  int (*IsOurFile)(const char* fn);
  int (*Play)(const char* fn);
  void (*Pause)();
  void (*UnPause)();
  int (*IsPaused)();
  void (*Stop)();
  int (*GetLength)();
  int (*GetOutputTime)();
  void (*SetOutputTime)(int time_in_ms);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  void (*SAVSAInit)(int maxlatency_in_ms, int srate);
  void (*SAVSADeInit)();
  void (*SAAddPCMData)(void* PCMData, int nch, int bps, int timestamp);
  int (*SAGetMode)();
  void (*SAAdd)(void* data, int timestamp, int csa);
  void (*VSAAddPCMData)(void* PCMData, int nch, int bps, int timestamp);
  int (*VSAGetMode)(int* specNch, int* waveNch);
  void (*VSAAdd)(void* data, int timestamp);
  void (*VSASetInfo)(int nch, int srate);
  int (*dsp_isactive)();
  int (*dsp_dosamples)(short* samples, int numsamples, int bps, int nch, int srate);
  void (*EQSet)(int on, char data[10], int preamp);
  void (*SetInfo)(int bitrate, int srate, int stereo, int synched);
  Out_Module* outMod;
};

using TGetInModule2 = In_Module* (*)();

struct TPluginInfo {
  std::string Name;
  std::uint32_t Version = 0;
  std::string Description;
  std::string FileExtensions;
  std::uint32_t Seekable = 0;
  HMODULE DllHandle = nullptr;
};

// The format record handed to the player with the start notice (WM_USER+101).
#pragma pack(push, 1)
struct TPluginFormat {
  std::uint16_t BitsPerSample;
  std::uint32_t SampleRate;
  std::uint16_t Channels;
};
#pragma pack(pop)

constexpr int MaxPluginNum = 8;
constexpr int PluginRingSize = 88200;

// Result codes of LoadInputPlugin / UnloadInputPlugin.
constexpr int plgLoaded = 0, plgNotReady = 1, plgAlreadyLoaded = 2, plgNoSlot = 3, plgLoadFailed = 4,
              plgNotValid = 5;
constexpr int plgUnloaded = 0, plgFreeFailed = 6, plgNotLoaded = 7, plgInUse = 8;

bool StartPluginHost();
void StopPluginHost();
// The application's main window (its main form's, or the application's own while there is
// none): the owner of the player's boxes and the output module's main window.
HWND ApplicationWindow();
// Each play of a plug-in by the player is a session of its own. What the host posts to the
// player's window names the session the output was opened in: WM_USER+105 and WM_USER+2 in
// the long parameter, WM_USER+101 in the word parameter. A notice still queued when the
// player has moved on names an earlier session, and the player drops it.
std::uint32_t BeginPluginSession();
// The player's message window: the host posts the plug-in events to it.
void SetPluginPlayerWindow(HWND Wnd);
// The host's own window (each plug-in's main window).
HWND PluginEmulatorWindow();
int LoadInputPlugin(const std::string& Name);
int UnloadInputPlugin(const std::string& Name);
// Loads every plug-in in the "Plugins" folder; entries that are no plug-in are skipped.
// Returns the number loaded.
int LoadAllInputPlugins();
int FindPluginSlot(const std::string& Name);
In_Module* GetPluginModule(int Slot);
void GetPluginInfo(int Slot, TPluginInfo& Info);
int SelectActivePlugin(int Slot);
int ActivePluginSlot();
int GetPluginOutputTime(bool FromOutputModule);
void PluginSeekNotice();
// The first slot whose plug-in takes Extension (no dot, any case): one of its extension
// lists, upper-cased, contains the extension's first three characters. An empty extension
// is in every list.
int FindPluginForExtension(const std::string& Extension);
// For the player: the first slot whose plug-in takes Extension and gives FileName a positive
// length, with that title and length; -1 when none does.
int FindPluginForFile(const std::string& FileName, const std::string& Extension, std::string& Title, int& LengthMs);
// What the configuration dialog asks of the host: the named plug-in's configuration and
// about boxes with the dialog's window as parent (false when no such plug-in is loaded),
// and the player's "plug-in first" choice, posted to the player's window.
bool ConfigInputPlugin(const std::string& Name, HWND Parent);
bool AboutInputPlugin(const std::string& Name, HWND Parent);
void PostPluginFirst(bool Checked);
HWND PluginPlayerWindow();
// The emulated output module (valid after StartPluginHost).
Out_Module* PluginOutputModule();
// The output stream's handle (0 = none) and the ring's buffered bytes, for the player and tests.
std::uint32_t PluginOutputStream();
int PluginBufferedBytes();
// The ring's buffered bytes as playing time, in ms, in the open format.
int PluginBufferedMs();

// Ring arithmetic.
inline int RingFree(int R, int W) { return W < R ? R - W : R + PluginRingSize - W; }
inline int RingBuffered(int R, int W) { return W < R ? PluginRingSize + W - R : W - R; }
inline int StartThreshold(int Bits, int Rate, int Channels) { return Bits / 8 * Rate * Channels * 2 / 10; }

}  // namespace music
