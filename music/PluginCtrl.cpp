#include "music/PluginCtrl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <thread>
#include <vector>

#include "music/RT_bass.h"
#include "platform/core/Clock.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Library.h"
#include "platform/core/Paths.h"
#include "platform/core/Windows.h"
#include "platform/toolkit/Forms.h"

namespace music {

using namespace platform;

namespace {

constexpr UINT WM_QUERYENDSESSION_ = 0x0011;
// The host's own messages: a write found no space (its box is shown on the interface
// thread); the ring was reset by an open or a flush (word parameter: its session).
constexpr UINT WM_NOSPACE = WM_APP + 1, WM_RINGRESET = WM_APP + 2;

// Who copies into or out of the ring now: one side at a time, taken in one atomic step.
enum TCopier : std::uint8_t { cpNone, cpReader, cpWriter };

struct TSlot {
  In_Module* Module = nullptr;
  TPluginInfo Info;
};

struct THost {
  TSlot Slots[MaxPluginNum];
  int Active = -1;
  std::atomic<bool> Ready{false};
  HWND Emulator = nullptr;
  HWND PlayerWindow = nullptr;
  Out_Module Out{};
  std::vector<char> Ring;
  // Each side moves only its own position: the writer W, the reader R.
  std::atomic<int> R{0}, W{0};
  std::atomic<std::int64_t> Written{0};
  std::atomic<int> TimeBase{0};
  // The open format. The record goes with the start notice; the interface thread asks the
  // times meanwhile, so their bytes per second are kept apart, atomically.
  TPluginFormat Format{16, 44100, 2};
  std::atomic<int> BytesPerSecond{16 / 8 * 44100 * 2};
  int Threshold = 0;
  std::atomic<TCopier> Copier{cpNone};
  std::atomic<bool> SeekPending{false}, StartPending{false}, EndReached{false}, ResumePending{false};
  std::atomic<HSTREAM> Stream{0};
  // Counts the ring's resets (an open, a flush, a close). A stream procedure that sees it
  // change stops waiting and takes nothing: what the ring holds is no more what it waited for.
  std::atomic<std::uint32_t> RingSession{0};
  // The ring session whose reset the interface thread has seen. The plug-in posts its end
  // notice on the thread that opens and flushes, after the reset's own notice: an end notice
  // handled while the two differ was posted before the last reset, or the output is closed.
  std::uint32_t SeenRingSession = 0;
  // The player's session (BeginPluginSession), and the one the output was opened in.
  std::atomic<std::uint32_t> PlayerSession{0}, OutputSession{0};
};

THost& Host() {
  static THost h;
  return h;
}

// A reset of the ring begins: waits end, stale notices are known.
std::uint32_t NewRingSession() { return ++Host().RingSession; }

// The library may be unbound (missing, refused, or released before the host stops): then
// its entry points are empty and the output module answers as if there were no stream.
bool LibraryBound() { return BASS_Handle != nullptr; }

// The stream starts playing and the player hears that the plug-in's output began.
void StartOutput() {
  THost& h = Host();
  if (h.Stream && LibraryBound()) BASS_StreamPlay(h.Stream, 0, 0);
  h.ResumePending = false;
  if (h.PlayerWindow)
    PostMessageA(h.PlayerWindow, WM_USER + 101, h.OutputSession, reinterpret_cast<LPARAM>(&h.Format));
}

// Waits on a thread that is not the window system's: the message queue is not shared across
// threads here, so the wait only sleeps.
void Nap(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

// One side takes the ring for its copy, waiting while the other copies.
void TakeRing(TCopier Side) {
  for (TCopier none = cpNone; !Host().Copier.compare_exchange_strong(none, Side); none = cpNone) Nap(20);
}
void ReleaseRing() { Host().Copier = cpNone; }

int MsOf(std::int64_t Bytes) {
  const int bps = Host().BytesPerSecond;
  if (bps <= 0) return Host().TimeBase;
  return Round32(static_cast<double>(Bytes) * 1000.0 / bps) + Host().TimeBase;
}

// The visualisation and DSP hooks of a loaded plug-in: nothing is shown or processed.
void NoSetInfo(int, int, int, int) {}
void NoSAVSAInit(int, int) {}
void NoSAVSADeInit() {}
void NoSAAddPCMData(void*, int, int, int) {}
int NoSAGetMode() { return 0; }
void NoSAAdd(void*, int, int) {}
void NoVSAAddPCMData(void*, int, int, int) {}
int NoVSAGetMode(int*, int*) { return 0; }
void NoVSAAdd(void*, int) {}
void NoVSASetInfo(int, int) {}
int NoDspIsActive() { return 0; }
int NoDspDoSamples(short*, int NumSamples, int, int, int) { return NumSamples; }

LRESULT EmulatorWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  THost& h = Host();
  switch (Msg) {
    case WM_QUERYENDSESSION_: return 1;
    case WM_RINGRESET:
      h.SeenRingSession = static_cast<std::uint32_t>(WParam);
      return 0;
    case WM_USER + 2:
      // The end of what the ring held before its last reset, or of a closed output: not this one's.
      if (h.SeenRingSession != h.RingSession) return 0;
      h.EndReached = true;
      // A file shorter than the start threshold ends before its output started: it plays now.
      if (h.Stream && h.StartPending.exchange(false)) StartOutput();
      if (h.PlayerWindow) PostMessageA(h.PlayerWindow, WM_USER + 2, 0, h.OutputSession);
      return 0;
    case WM_USER + 101:
      // Only for the stream that asked: one closed since is gone, another not yet due.
      if (h.Stream != 0 && static_cast<HSTREAM>(WParam) == h.Stream) StartOutput();
      return 0;
    case WM_USER + 103: h.Active = -1; return 0;
    case WM_NOSPACE: MessageBoxA(nullptr, "Write error : No Space", "Error", MB_OKCANCEL); return 0;
    default: return DefWindowProcA(Wnd, Msg, WParam, LParam);
  }
}

// The ring is reset or freed only once this has returned: the library's stop and free wait
// for it. Its waits end as soon as a reset begins, and it then takes nothing.
DWORD EmulatorStreamProc(HSTREAM, void* Buffer, DWORD Count, DWORD) {
  THost& h = Host();
  const std::uint32_t session = h.RingSession;
  const auto same = [&] { return h.RingSession == session; };
  const int count = static_cast<int>(std::min<DWORD>(Count, PluginRingSize));
  if (!h.EndReached) {
    for (int i = 0; i < 60 && RingBuffered(h.R, h.W) < count && !h.EndReached && same(); ++i) Nap(50);
    h.ResumePending = false;
  }
  TakeRing(cpReader);
  int n = 0;
  if (same()) {
    const int r = h.R.load();
    n = std::min(count, RingBuffered(r, h.W));
    const int first = std::min(n, PluginRingSize - r);
    std::memcpy(Buffer, h.Ring.data() + r, static_cast<std::size_t>(first));
    std::memcpy(static_cast<char*>(Buffer) + first, h.Ring.data(), static_cast<std::size_t>(n - first));
    h.R = (r + n) % PluginRingSize;
  }
  // Waiting for the writer after a resume: the reader is not busy meanwhile, or the writer
  // could never start. The wait ends as soon as the writer is at work or has written.
  ReleaseRing();
  if (h.ResumePending && same() && RingBuffered(h.R, h.W) < count) {
    const int w = h.W;
    for (int i = 0; i < 50 && h.Copier != cpWriter && h.W == w && same(); ++i) Nap(200);
    h.ResumePending = false;
  }
  return static_cast<DWORD>(n);
}

// --- the emulated output module ---------------------------------------------------------

void OutConfig(HWND Parent) { MessageBoxA(Parent, "No configuration is needed.", "Confirm", MB_OK); }
void OutAbout(HWND Parent) { MessageBoxA(Parent, "This is a Winamp output plug-in emulator using BASS", "Confirm", MB_OK); }

void OutInit() {
  THost& h = Host();
  if (!h.Emulator) h.Emulator = CreateWindowExA(0, "", 0, 0, 0, 0, 0, nullptr, EmulatorWindowProc);
  h.Ready = true;
}

void OutQuit() {
  THost& h = Host();
  h.Ready = false;
  if (h.Emulator) DestroyWindow(h.Emulator);
  h.Emulator = nullptr;
}

int OutOpen(int Rate, int Channels, int Bits, int, int) {
  THost& h = Host();
  int result = -1;
  if (!h.Ready || !LibraryBound()) return -1;
  // A format the ring cannot carry is refused rather than divided by.
  if (Rate > 0 && Rate <= 384000 && (Channels == 1 || Channels == 2) && (Bits == 8 || Bits == 16)) {
    DWORD flags = 0;
    if (Bits == 8) flags |= BASS_SAMPLE_8BITS;
    if (Channels == 1) flags |= BASS_SAMPLE_MONO;
    const HSTREAM s = BASS_StreamCreate(static_cast<DWORD>(Rate), flags, EmulatorStreamProc, 0);
    if (s != 0) {
      h.Stream = s;
      h.OutputSession = h.PlayerSession.load();
      h.Format = TPluginFormat{static_cast<std::uint16_t>(Bits), static_cast<std::uint32_t>(Rate),
                               static_cast<std::uint16_t>(Channels)};
      h.BytesPerSecond = Bits / 8 * Rate * Channels;
      h.Threshold = StartThreshold(Bits, Rate, Channels);
      h.TimeBase = 0;
      if (h.PlayerWindow) PostMessageA(h.PlayerWindow, WM_USER + 105, s, h.OutputSession);
      result = 0;
    }
  }
  // Posted before anything of this output: the plug-in's end notice follows it.
  if (h.Emulator) PostMessageA(h.Emulator, WM_RINGRESET, NewRingSession(), 0);
  h.R = 0;
  h.W = 0;
  h.Written = 0;
  h.SeekPending = h.EndReached = false;
  h.StartPending = true;
  return result;
}

void OutClose() {
  THost& h = Host();
  const HSTREAM s = h.Stream.exchange(0);
  h.EndReached = true;  // a reader still waiting for data stops waiting
  NewRingSession();
  // A closed output has played nothing: the next play does not start at the last seek's time.
  h.TimeBase = 0;
  h.Written = 0;
  if (s == 0 || !LibraryBound()) return;
  if (BASS_ChannelIsActive(s) == BASS_ACTIVE_PLAYING) BASS_ChannelStop(s);
  BASS_StreamFree(s);
}

int OutWrite(char* Buf, int Len) {
  THost& h = Host();
  TakeRing(cpWriter);
  int result = 1;
  const int w = h.W.load();
  if (Len >= 0 && Len < RingFree(h.R, w)) {
    const int first = std::min(Len, PluginRingSize - w);
    std::memcpy(h.Ring.data() + w, Buf, static_cast<std::size_t>(first));
    std::memcpy(h.Ring.data(), Buf + first, static_cast<std::size_t>(Len - first));
    h.W = (w + Len) % PluginRingSize;
    h.Written += Len;
    result = 0;
  }
  ReleaseRing();
  if (result != 0) {
    // This is the plug-in's thread: the box is the interface thread's to show.
    if (h.Emulator) PostMessageA(h.Emulator, WM_NOSPACE, 0, 0);
    return result;
  }
  if (h.StartPending && (RingFree(h.R, h.W) <= 8192 || RingBuffered(h.R, h.W) >= 2 * h.Threshold) &&
      h.StartPending.exchange(false) && h.Stream && h.Emulator)
    PostMessageA(h.Emulator, WM_USER + 101, h.Stream, reinterpret_cast<LPARAM>(&h.Format));
  return result;
}

int OutCanWrite() {
  THost& h = Host();
  return h.Copier == cpReader ? 0 : RingFree(h.R, h.W) - 1;
}

int OutIsPlaying() {
  return Host().Stream && LibraryBound() && BASS_ChannelIsActive(Host().Stream) == BASS_ACTIVE_PLAYING ? 1 : 0;
}

int OutPause(int Pause) {
  THost& h = Host();
  if (!LibraryBound()) return 0;
  const DWORD state = BASS_ChannelIsActive(h.Stream);
  if (Pause == 0) {
    h.ResumePending = true;
    if (state == BASS_ACTIVE_PAUSED) BASS_ChannelResume(h.Stream);
    else BASS_StreamPlay(h.Stream, -1, 0);
  } else if (state != BASS_ACTIVE_PAUSED) {
    BASS_ChannelPause(h.Stream);
  }
  return state == BASS_ACTIVE_PAUSED ? 1 : 0;
}

void OutSetVolume(int Volume) {
  int v = Round32(Volume * 100.0 / 255);
  if (v < 0) v = 99;
  if (LibraryBound()) BASS_SetGlobalVolumes(v, v, v);
}

void OutSetPan(int Pan) {
  if (LibraryBound()) BASS_ChannelSetAttributes(Host().Stream, -1, -1, Round32(Pan * 100.0 / 128));
}

void OutFlush(int Time) {
  THost& h = Host();
  const DWORD state = LibraryBound() ? BASS_ChannelIsActive(h.Stream) : BASS_ACTIVE_STOPPED;
  if (state == BASS_ACTIVE_PAUSED && !h.SeekPending) return;
  // A notice of what was written before (its end) is not this data's.
  if (h.Emulator) PostMessageA(h.Emulator, WM_RINGRESET, NewRingSession(), 0);
  while (h.Copier == cpReader) Nap(20);
  if (LibraryBound()) BASS_ChannelStop(h.Stream);
  if (state != BASS_ACTIVE_STOPPED && state != BASS_ACTIVE_PAUSED) h.StartPending = true;
  h.TimeBase = Time;
  h.R = 0;
  h.W = 0;
  h.Written = 0;
  h.SeekPending = false;
}

int OutGetOutputTime() {
  const HSTREAM s = Host().Stream;
  return MsOf(s && LibraryBound() ? std::max<std::int64_t>(BASS_ChannelGetPosition(s), 0) : 0);
}
int OutGetWrittenTime() { return MsOf(Host().Written); }

void SetupOutputModule() {
  THost& h = Host();
  h.Out = Out_Module{};
  h.Out.version = 16;
  h.Out.description = "BASS Winamp output plug-in emulator";
  h.Out.id = 65537;
  h.Out.hMainWindow = ApplicationWindow();
  h.Out.hDllInstance = nullptr;
  h.Out.Config = OutConfig;
  h.Out.About = OutAbout;
  h.Out.Init = OutInit;
  h.Out.Quit = OutQuit;
  h.Out.Open = OutOpen;
  h.Out.Close = OutClose;
  h.Out.Write = OutWrite;
  h.Out.CanWrite = OutCanWrite;
  h.Out.IsPlaying = OutIsPlaying;
  h.Out.Pause = OutPause;
  h.Out.SetVolume = OutSetVolume;
  h.Out.SetPan = OutSetPan;
  h.Out.Flush = OutFlush;
  h.Out.GetOutputTime = OutGetOutputTime;
  h.Out.GetWrittenTime = OutGetWrittenTime;
  h.Out.Init();
}

// A name of a file directly inside the Plugins folder: no path, and no leading '.'.
bool IsPlainFileName(const std::string& Name) {
  return !Name.empty() && Name[0] != '.' && Name.find('/') == std::string::npos && Name.find('\\') == std::string::npos;
}

std::string Upper(std::string S) {
  for (char& c : S) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return S;
}

bool PluginTakesExtension(const In_Module& Module, const std::string& Extension) {
  if (!Module.FileExtensions) return false;
  const std::string want = Upper(Extension.substr(0, 3));
  // Pairs of strings: an extension list ("a;b"), then its description; an empty one ends.
  for (const char* p = Module.FileExtensions; *p;) {
    if (Upper(p).find(want) != std::string::npos) return true;
    p += std::strlen(p) + 1;
    if (!*p) break;
    p += std::strlen(p) + 1;
  }
  return false;
}

std::string PluginFileTitle(In_Module& Module, const std::string& FileName, int& LengthMs) {
  // A zeroed buffer far larger than a plug-in should fill, of which 255 characters are kept:
  // a careless plug-in neither runs past it nor leaves a title without its end.
  std::vector<char> title(2048, 0);
  LengthMs = 0;
  if (Module.GetFileInfo) Module.GetFileInfo(FileName.c_str(), title.data(), &LengthMs);
  title[255] = 0;
  return title.data();
}

}  // namespace

bool StartPluginHost() {
  THost& h = Host();
  for (TSlot& s : h.Slots) s = TSlot{};
  h.Ready = false;
  h.Ring.assign(PluginRingSize, 0);
  SetupOutputModule();
  h.Active = -1;
  return h.Ready;
}

void StopPluginHost() {
  THost& h = Host();
  for (TSlot& s : h.Slots) {
    if (!s.Module) continue;
    s.Module->Quit();
    FreeLibrary(s.Info.DllHandle);
    s = TSlot{};
  }
  h.Active = -1;
  OutClose();
  if (h.Out.Quit) h.Out.Quit();
  h.Ring.clear();
  h.Ring.shrink_to_fit();
}

HWND ApplicationWindow() {
  if (!Application) return nullptr;
  return Application->MainForm() ? Application->MainForm()->Handle() : Application->Handle();
}

std::uint32_t BeginPluginSession() { return ++Host().PlayerSession; }

void SetPluginPlayerWindow(HWND Wnd) { Host().PlayerWindow = Wnd; }
HWND PluginEmulatorWindow() { return Host().Emulator; }
Out_Module* PluginOutputModule() { return &Host().Out; }
std::uint32_t PluginOutputStream() { return Host().Stream; }
int PluginBufferedBytes() { return RingBuffered(Host().R, Host().W); }
int PluginBufferedMs() { return MsOf(PluginBufferedBytes()) - Host().TimeBase; }

int FindPluginSlot(const std::string& Name) {
  const THost& h = Host();
  for (int i = 0; i < MaxPluginNum; ++i)
    if (h.Slots[i].Module && h.Slots[i].Info.Name == Name) return i;
  return -1;
}

int LoadInputPlugin(const std::string& Name) {
  THost& h = Host();
  if (!h.Ready) return plgNotReady;
  if (FindPluginSlot(Name) >= 0) return plgAlreadyLoaded;
  int slot = -1;
  for (int i = 0; i < MaxPluginNum && slot < 0; ++i)
    if (!h.Slots[i].Module) slot = i;
  if (slot < 0) return plgNoSlot;
  // Only a file directly inside the Plugins folder: a name with a path would reach elsewhere.
  if (!IsPlainFileName(Name)) return plgLoadFailed;
  const HMODULE lib = LoadLibraryA(ExeDir() + "Plugins/" + Name);
  if (!lib) return plgLoadFailed;
  auto get = reinterpret_cast<TGetInModule2>(GetProcAddress(lib, "winampGetInModule2"));
  In_Module* m = get ? get() : nullptr;
  if (!m) {
    FreeLibrary(lib);
    return plgNotValid;
  }
  m->hMainWindow = h.Emulator;
  m->hDllInstance = lib;
  m->outMod = &h.Out;
  m->Init();
  m->SetInfo = NoSetInfo;
  m->SAVSAInit = NoSAVSAInit;
  m->SAVSADeInit = NoSAVSADeInit;
  m->SAAddPCMData = NoSAAddPCMData;
  m->SAGetMode = NoSAGetMode;
  m->SAAdd = NoSAAdd;
  m->VSAAddPCMData = NoVSAAddPCMData;
  m->VSAGetMode = NoVSAGetMode;
  m->VSAAdd = NoVSAAdd;
  m->VSASetInfo = NoVSASetInfo;
  m->dsp_isactive = NoDspIsActive;
  m->dsp_dosamples = NoDspDoSamples;
  TSlot& s = h.Slots[slot];
  s.Module = m;
  s.Info.Name = Name;
  s.Info.Version = static_cast<std::uint32_t>(m->version);
  s.Info.Description = m->description ? m->description : "";
  s.Info.FileExtensions = m->FileExtensions ? m->FileExtensions : "";
  s.Info.Seekable = static_cast<std::uint32_t>(m->is_seekable);
  s.Info.DllHandle = lib;
  return plgLoaded;
}

int UnloadInputPlugin(const std::string& Name) {
  THost& h = Host();
  const int slot = FindPluginSlot(Name);
  if (slot < 0) return plgNotLoaded;
  if (slot == h.Active) return plgInUse;
  TSlot& s = h.Slots[slot];
  s.Module->Quit();
  if (!FreeLibrary(s.Info.DllHandle)) return plgFreeFailed;
  s = TSlot{};
  return plgUnloaded;
}

int LoadAllInputPlugins() {
  int loaded = 0;
  DIR* dir = ::opendir((ExeDir() + "Plugins").c_str());
  if (!dir) return 0;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names)
    if (IsPlainFileName(n) && LoadInputPlugin(n) == plgLoaded) ++loaded;
  return loaded;
}

In_Module* GetPluginModule(int Slot) {
  if (Slot < 0 || Slot >= MaxPluginNum) return nullptr;
  return Host().Slots[Slot].Module;
}

void GetPluginInfo(int Slot, TPluginInfo& Info) {
  Info = TPluginInfo{};
  if (GetPluginModule(Slot)) Info = Host().Slots[Slot].Info;
}

int SelectActivePlugin(int Slot) {
  if (Slot == -1) {
    Host().Active = -1;
    return 0;
  }
  if (!GetPluginModule(Slot)) return -1;
  Host().Active = Slot;
  return 0;
}

int ActivePluginSlot() { return Host().Active; }

int GetPluginOutputTime(bool FromOutputModule) {
  if (FromOutputModule) return OutGetOutputTime();
  In_Module* m = GetPluginModule(Host().Active);
  return m ? m->GetOutputTime() : 0;
}

void PluginSeekNotice() { Host().SeekPending = true; }

int FindPluginForExtension(const std::string& Extension) {
  for (int i = 0; i < MaxPluginNum; ++i)
    if (In_Module* m = GetPluginModule(i); m && PluginTakesExtension(*m, Extension)) return i;
  return -1;
}

int FindPluginForFile(const std::string& FileName, const std::string& Extension, std::string& Title, int& LengthMs) {
  Title.clear();
  LengthMs = 0;
  for (int i = 0; i < MaxPluginNum; ++i) {
    In_Module* m = GetPluginModule(i);
    if (!m || !PluginTakesExtension(*m, Extension)) continue;
    int length = 0;
    std::string title = PluginFileTitle(*m, FileName, length);
    if (length <= 0) continue;  // this plug-in does not know the file: ask the next
    Title = std::move(title);
    LengthMs = length;
    return i;
  }
  return -1;
}

HWND PluginPlayerWindow() { return Host().PlayerWindow; }

bool ConfigInputPlugin(const std::string& Name, HWND Parent) {
  In_Module* m = GetPluginModule(FindPluginSlot(Name));
  if (!m || !m->Config) return false;
  m->Config(Parent);
  return true;
}

bool AboutInputPlugin(const std::string& Name, HWND Parent) {
  In_Module* m = GetPluginModule(FindPluginSlot(Name));
  if (!m || !m->About) return false;
  m->About(Parent);
  return true;
}

void PostPluginFirst(bool Checked) {
  if (HWND w = PluginPlayerWindow()) PostMessageA(w, WM_USER + 109, 0, Checked ? 1 : 0);
}

}  // namespace music
