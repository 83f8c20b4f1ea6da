// The music player: construction, opening, playback (through the library or a plug-in),
// lengths and positions, volumes, the message window and the error boxes. Effects, the
// flanger and the spectrum are in MusicPlayer_Effects.cpp.
#include "music/MusicPlayer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "music/MPEGaudio.h"
#include "music/OggVorbis.h"
#include "music/PluginConfig.h"
#include "music/PluginCtrl.h"
#include "music/RT_BASSWMA.h"
#include "music/SharedMemoryLink.h"
#include "music/WAVfile.h"
#include "music/WMAfile.h"
#include "music/appexec.h"
#include "platform/core/Clock.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"

namespace music {

using namespace platform;

namespace {

// Paired by index with EQBandwidths; the constructor copies each pair into FEQParam with a gain of
// 0, so both arrays must keep NumEQBands entries.
constexpr float EQCenters[NumEQBands] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
constexpr float EQBandwidths[NumEQBands] = {4, 4, 4, 4, 5, 6, 5, 4, 3, 3};
// PlayerWindowProc answers this message with 1, so the hidden window never holds up the end of a
// session.
constexpr UINT WM_QUERYENDSESSION = 0x0011;

// The end sync's 32-bit user value is the player's key here: a window handle does not fit
// in it. The sync posts to the key's window from the library's thread.
std::mutex EndSyncLock;
// Maps each player's key (FSyncUser) to its message window. PlayEndSync reads it on the library's
// thread while constructors and destructors write it on the UI thread, so every access takes
// EndSyncLock.
std::map<DWORD, HWND> EndSyncWindows;
// Keys start at 1 and grow with each non-designing player, so two live players never share one; a
// designing player keeps key 0, which is never registered.
DWORD NextSyncUser = 1;

// Returns the extension with its dot, upper-cased: "C:\Music\song.mp3" gives ".MP3", while
// "dir.v1/track" gives "" because the last dot lies before the last slash.
std::string UpperExt(const std::string& FileName) {
  const auto slash = FileName.find_last_of("/\\");
  const auto dot = FileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = FileName.substr(dot);
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return e;
}

// Seconds to milliseconds, rounded (ties to even) and saturated to the unsigned 32-bit range.
std::uint32_t Ms(double Seconds) {
  // A negative duration yields 0, and anything past 4294967295 ms stays at that maximum instead of
  // wrapping.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(Round(Seconds * 1000.0), 0, 0xFFFFFFFFll));
}
// Fits a 64-bit size into TStreamInfo's 32-bit field: a 5 GiB file reports 4294967295, a negative
// size reports 0.
std::uint32_t Size32(std::int64_t Size) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(Size, 0, 0xFFFFFFFFll)); }

}  // namespace

// Library thread: only posts the channel's end to the player's window.
void PlayEndSync(HSYNC, DWORD Channel, DWORD, DWORD User) {
  // The handle is copied under the lock and posted after it is released. A key already erased by
  // the player's destructor finds nothing and posts nothing.
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(EndSyncLock);
    auto it = EndSyncWindows.find(User);
    if (it != EndSyncWindows.end()) window = it->second;
  }
  // Posting, not sending, runs the handler later on the UI thread; the channel goes in WPARAM so
  // the window can drop the end of a channel that has since been replaced.
  if (window) PostMessageA(window, WM_PLAYEND, Channel, 0);
}

bool BassVersionAccepted(DWORD Version) {
  // Example: 0x00080001 splits into major 1, minor 8 and is accepted; 0x00070001 (1.7) is refused;
  // any major of 2 or more is accepted whatever its minor.
  const DWORD major = Version & 0xFFFF, minor = Version >> 16;
  return major > 1 || (major == 1 && minor >= 8);
}

// Each reader is made once; ReadStreamInfo reuses it for every file, so it holds the last file's
// results until the next read.
TMusicReaders::TMusicReaders()
    : MPEG(std::make_unique<TMPEGaudio>()),
      Vorbis(std::make_unique<TOggVorbis>()),
      WMA(std::make_unique<TWMAfile>()),
      WAV(std::make_unique<TWAVfile>()) {}
TMusicReaders::~TMusicReaders() = default;

TFileKind ReadStreamInfo(const std::string& FileName, TMusicReaders& Readers, TStreamInfo& Info) {
  Info = TStreamInfo{};
  Info.FileName = FileName;
  // Only the reader for the extension opens the file; each branch rejects the file through that
  // reader's Valid() before copying any field.
  const std::string ext = UpperExt(FileName);
  if (ext == ".WAV") {
    TWAVfile& r = *Readers.WAV;
    r.ReadFromFile(FileName);
    if (!r.Valid()) return fkNone;
    Info.FileSize = Size32(r.FileSize());
    Info.SampleRate = r.SampleRate();
    Info.Duration = Ms(r.Duration());
    Info.Channels = r.ChannelModeID();
    return fkWav;
  }
  if (ext == ".MP3") {
    TMPEGaudio& r = *Readers.MPEG;
    r.ReadFromFile(FileName);
    if (!r.Valid()) return fkNone;
    Info.FileSize = Size32(r.FileLength());
    Info.SampleRate = r.SampleRate();
    // The reader's bit rate is signed; a negative value is stored as 0.
    Info.BitRate = static_cast<std::uint32_t>(std::max(0, r.BitRate()));
    Info.Duration = Ms(r.Duration());
    // ID3v1 wins when both tags exist, and only it supplies GenreID; with an ID3v2 tag alone
    // GenreID stays 0.
    if (r.ID3v1().Exists()) {
      const TID3v1& t = r.ID3v1();
      Info.Title = t.Title();
      Info.Artist = t.Artist();
      Info.Album = t.Album();
      Info.Year = t.Year();
      Info.Comment = t.Comment();
      Info.Genre = t.Genre();
      Info.GenreID = t.GenreID();
      Info.Track = t.Track();
    } else if (r.ID3v2().Exists()) {
      const TID3v2& t = r.ID3v2();
      Info.Title = t.Title();
      Info.Artist = t.Artist();
      Info.Album = t.Album();
      Info.Year = t.Year();
      Info.Genre = t.Genre();
      Info.Track = t.Track();
      Info.Comment = t.Comment();
    }
    // Only "Mono" counts as one channel; stereo, joint stereo, dual channel and unknown modes all
    // count as two.
    Info.Channels = r.ChannelMode() == "Mono" ? 1 : 2;
    return fkMp3;
  }
  if (ext == ".OGG") {
    TOggVorbis& r = *Readers.Vorbis;
    r.ReadFromFile(FileName);
    if (!r.Valid()) return fkNone;
    Info.FileSize = Size32(r.FileSize());
    Info.SampleRate = r.SampleRate();
    Info.BitRate = static_cast<std::uint32_t>(std::max(0, r.BitRate()));
    Info.Duration = Ms(r.Duration());
    Info.Title = r.Title();
    Info.Artist = r.Artist();
    Info.Album = r.Album();
    Info.Year = r.Date();
    Info.Genre = r.Genre();
    Info.Channels = r.ChannelModeID();
    Info.Track = r.Track();
    Info.Comment = r.Comment();
    return fkOgg;
  }
  if (ext == ".WMA") {
    TWMAfile& r = *Readers.WMA;
    r.ReadFromFile(FileName);
    if (!r.Valid()) return fkNone;
    Info.FileSize = Size32(r.FileSize());
    Info.SampleRate = r.SampleRate();
    Info.BitRate = r.BitRate();
    Info.Duration = Ms(r.Duration());
    Info.Title = r.Title();  // the reader already gives UTF-8
    Info.Artist = r.Artist();
    Info.Album = r.Album();
    Info.Year = r.Year();
    Info.Genre = r.Genre();
    Info.Comment = r.Comment();
    Info.Channels = r.ChannelModeID();
    // The track number saturates to fit the 8-bit field: 300 becomes 255.
    Info.Track = static_cast<std::uint8_t>(std::min<std::uint32_t>(r.Track(), 255));
    return fkWma;
  }
  // Any other extension, or none, gives fkNone without opening the file.
  return fkNone;
}

TMusicPlayer::TMusicPlayer(TComponent* AOwner) : TComponent(AOwner) {
  FVersion = "1.2";
  // A designing component gets no window, sync key, timer, readers or plug-in host, but the
  // library is still bound and initialized below.
  const bool designing = HasState(csDesigning);
  if (!designing) {
    FAppHWND = ApplicationWindow();
    FMessageHandle = CreateWindowExA(0, "", 0, 0, 0, 0, 0, nullptr,
                                     [this](HWND W, UINT M, WPARAM Wp, LPARAM Lp) { return PlayerWindowProc(W, M, Wp, Lp); });
    {
      // The key is registered before any channel can exist, so the first end sync already finds
      // this window.
      std::lock_guard<std::mutex> lock(EndSyncLock);
      FSyncUser = NextSyncUser++;
      EndSyncWindows[FSyncUser] = FMessageHandle;
    }
    SetPluginPlayerWindow(FMessageHandle);
    FFFTTimer = new TTimer(nullptr);
    FFFTTimer->SetEnabled(false);
    // 33 ms gives about 30 spectrum ticks per second; the timer stays off until playback enables
    // it.
    FFFTTimer->SetInterval(33);
    FFFTTimer->SetOnTimer([this](TObject*) { FFTTimerTick(); });
  }
  for (int i = 0; i < NumEQBands; ++i) FEQParam[static_cast<std::size_t>(i)] = {EQCenters[i], EQBandwidths[i], 0.0f};

  FBassBound = BindSoundLibrary(ExeDir(), "bass.dll");
  // Every early return leaves FPlayerReady false, so Open later refuses every file with "Player is
  // not ready !".
  if (!FBassBound) return;  // the game reports the missing library itself
  const DWORD version = BASS_GetVersion();
  if (!BassVersionAccepted(version)) {
    ShowPlayerError("BASS version is not 1.8 or higher");
    return;
  }
  if (!BASS_Init(-1, 44100, 0, FAppHWND)) {
    ShowPlayerError("Can't initialize device");
    return;
  }
  if (!BASS_Start()) return;
  FPlayerReady = true;
  FBassInfo.fill(0);
  // The first element carries the structure's size before BASS_GetInfo fills the rest.
  FBassInfo[0] = BASS_INFO_SIZE;
  BASS_GetInfo(FBassInfo.data());
  // With DirectSound below version 8 only the DX8 effects are turned off; the flanger runs as this
  // program's own DSP.
  if (FBassInfo[BASS_INFO_DSVER] < 8) {
    MessageBoxA(FAppHWND, "DirectX Ver 8 are not installed.\r\nSound effects except flanger are disabled.", "Warning",
                MB_OK | MB_ICONWARNING);
    FDX8EffectReady = false;
  } else {
    FDX8EffectReady = true;
  }
  FEQBands = NumEQBands;
  FEQGains.fill(0.0f);
  FEchoLevel = 16;
  FReverbLevel = 16;
  DWORD music = 0, sample = 0, stream = 0;
  BASS_GetGlobalVolumes(&music, &sample, &stream);
  FMusicVolume = static_cast<int>(music);
  FStreamVolume = static_cast<int>(stream);
  FPluginVolume = 255;
  // Low word first: 0x00080001 reads as "1.8".
  FBASSDLLVer = IntToStr(static_cast<int>(version & 0xFFFF)) + "." + IntToStr(static_cast<int>(version >> 16));
  if (!designing) {
    FWmaBound = FPlayerReady && BindWmaLibrary(ExeDir(), "basswma.dll");
    StartPluginHost();
    FReaders = std::make_unique<TMusicReaders>();
    FPluginConfig = new TPluginConfigForm(this);
    FAppExec = new TAppExec(this);
    FVisLink = new TSharedMemoryLink(this);
    FVisLink->ShareName = "SharedMemoryLink1";
    FVisLink->Size = 2312;
    FVisLink->TargetApplication = "VisOut";
    // FVisBlock stays null when the map cannot be made; the destructor unmaps only a non-null
    // view.
    if (FVisLink->CreateMap()) FVisBlock = FVisLink->MapView();
  }
}

TMusicPlayer::~TMusicPlayer() {
  // Playback stops before the library is freed, since stopping still calls into it.
  if (FChannelType == ckPlugin && FChannel != 0) {
    StopPlugin();
  } else if (FMode == plmPlaying) {
    Stop();
  }
  if (BASS_Handle) {
    BASS_Free();
    UnbindSoundLibrary();
  }
  if (BASSWMA_Handle) UnbindWmaLibrary();
  delete FFFTTimer;
  FFFTTimer = nullptr;
  FReaders.reset();
  // Only a non-designing player has a window, and only such a player started the plug-in host.
  if (FMessageHandle) {
    StopPluginHost();
    SetPluginPlayerWindow(nullptr);
  }
  if (FVisLink) {
    if (FVisBlock) FVisLink->UnmapView(FVisBlock);
    FVisLink->CloseMap();
    delete FVisLink;
    FVisLink = nullptr;
  }
  delete FPluginConfig;
  FPluginConfig = nullptr;
  delete FAppExec;
  FAppExec = nullptr;
  if (FMessageHandle) DestroyWindow(FMessageHandle);
  std::lock_guard<std::mutex> lock(EndSyncLock);
  EndSyncWindows.erase(FSyncUser);
}

void TMusicPlayer::ShowPlayerError(const std::string& Text) {
  // The library's error code is asked for only when it is bound; otherwise the box shows 0.
  const DWORD code = BASS_Handle && BASS_ErrorGetCode ? BASS_ErrorGetCode() : 0;
  MessageBoxA(FAppHWND, Text + "\r\n(error code: " + IntToStr(static_cast<int>(code)) + ")", "Error", MB_OK | MB_ICONERROR);
}

// Route: 1 the library can play it, 0 both the library and a plug-in can, 2 only a plug-in, 3
// neither. A readable ".MP3" claimed by a plug-in ends as 0; a ".XM" the readers refuse but a
// plug-in claims ends as 2, with the plug-in's title and length.
bool TMusicPlayer::GetStreamInfo(const std::string& FileName, TStreamInfo& Info, int& PluginNum, std::uint8_t& Route) {
  Route = 3;
  PluginNum = -1;
  if (!FReaders) {
    Info = TStreamInfo{};
    Info.FileName = FileName;
    return false;
  }
  const TFileKind kind = ReadStreamInfo(FileName, *FReaders, Info);
  bool result = kind != fkNone;
  // A WMA file needs the WMA library bound; the other kinds only need the player ready.
  if (result && (kind == fkWma ? FWmaBound : FPlayerReady)) Route = 1;
  // The plug-ins: the first whose extension list holds the extension and that gives a
  // length. A name without an extension may go to any plug-in.
  const std::string ext = UpperExt(FileName);
  std::string title;
  int length = 0;
  // The extension goes without its dot: ".MP3" becomes "MP3", and an empty one stays empty.
  const int slot = FindPluginForFile(ResolvePath(FileName), ext.empty() ? ext : ext.substr(1), title, length);
  if (slot >= 0) {
    PluginNum = slot;
    // When the library can play the file the plug-in is only recorded, and the readers' properties
    // are kept.
    if (Route == 1) {
      Route = 0;
    } else {
      if (FPlayerReady) Route = 2;
      Info.Title = title;
      Info.Duration = static_cast<std::uint32_t>(length);
      result = true;
    }
  }
  return result;
}

bool TMusicPlayer::Open(const std::string& FileName) {
  if (!FPlayerReady) {
    MessageBoxA(FAppHWND, "Player is not ready !", "Confirm", MB_OK);
    return false;
  }
  TStreamInfo info;
  int pluginNum = -1;
  std::uint8_t route = 3;
  // A refused file leaves the current channel and its playback untouched.
  if (!GetStreamInfo(FileName, info, pluginNum, route)) {
    ShowPlayerError("Invalid stream file(" + FileName + ") !");
    return false;
  }
  // The previous channel is freed only once the new file has been accepted.
  if (FChannelType == ckStream || FChannelType == ckWmaStream) BASS_StreamFree(FChannel);
  else if (FChannelType == ckMusic) BASS_MusicFree(FChannel);
  else if (FChannelType == ckPlugin && FChannel != 0) StopPlugin();
  FChannel = 0;
  FPluginSession = 0;
  // The game writes its names with '\' and in any case; the library and the plug-ins take
  // native paths.
  const std::string path = ResolvePath(FileName);

  // A plug-in plays when it alone can, or when both can and FPluginFirst is set. Opening does not
  // start it; FChannel stays 0 until StartPlugin.
  if (route == 2 || (route == 0 && FPluginFirst)) {
    FChannelType = ckPlugin;
    FPluginNum = pluginNum;
    FActiveModule = GetPluginModule(pluginNum);
    SelectActivePlugin(pluginNum);
  } else {
    // Tried in order: stream, WMA stream, tracker music; the first non-zero handle decides the
    // channel kind.
    FChannel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    if (FChannel) FChannelType = ckStream;
    if (!FChannel && FWmaBound) {
      FChannel = BASS_WMA_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
      if (FChannel) FChannelType = ckWmaStream;
    }
    if (!FChannel) {
      FChannel = BASS_MusicLoad(FALSE, path.c_str(), 0, 0, BASS_MUSIC_FLAGS_PLAYER);
      if (FChannel) FChannelType = ckMusic;
    }
    if (!FChannel) {
      FChannelType = ckNone;
      ShowPlayerError("Can't play the file");
      return false;
    }
    if (BASS_ChannelGetFlags(FChannel) & BASS_SAMPLE_8BITS) {
      BASS_MusicFree(FChannel);
      BASS_StreamFree(FChannel);
      FChannelType = ckNone;
      FChannel = 0;
      ShowPlayerError("Sound card does not support 16-bit sources.");
      return false;
    }
  }
  // The old effect handles belonged to the freed channel; a plug-in gets its effects in
  // WM_PLUGIN_STARTPLAY once its output exists.
  ClearEffectHandles();
  if (FChannelType != ckPlugin) SetSoundEffects(FSoundEffects);
  FOpenedFile = FileName;
  FOpenedPath = path;
  FStreamInfo = info;
  FMode = plmOpened;
  return true;
}

bool TMusicPlayer::StartChannel() {
  if (FChannelType == ckStream || FChannelType == ckWmaStream) return BASS_StreamPlay(FChannel, FALSE, 0) != 0;
  if (FChannelType == ckMusic) return BASS_MusicPlay(FChannel) != 0;
  if (FChannelType == ckPlugin) return StartPlugin();
  return false;
}

// The plug-in plays the file; it has started once its output time passes 200 ms. A file
// that ends before (a short one) has started too: its end is handled once the start is done.
bool TMusicPlayer::StartPlugin() {
  if (!FActiveModule) return false;
  FBusy = true;
  FPluginOutputStarted = false;
  FPluginEndPending = false;
  // A non-zero FChannel marks the plug-in play as live for Stop and the destructor;
  // WM_PLUGIN_STREAM later replaces it with the host's stream handle.
  FChannel = 1;
  FStarting = true;
  // The new session is taken before Play, so notices left from an earlier play fail
  // OfThisPluginPlay.
  FPluginSession = BeginPluginSession();
  FActiveModule->Play(FOpenedPath.c_str());
  SetVolume(FPluginVolume);
  bool started = false;
  // At most 60 rounds of 50 ms, about 3 seconds. Pumping messages lets WM_PLUGIN_END set
  // FPluginEndPending during the wait.
  for (int i = 0; i < 60 && !started; ++i) {
    started = GetPluginOutputTime(false) > 200 || FPluginEndPending;
    if (!started) {
      if (Application) Application->ProcessMessages();
      Sleep(50);
    }
  }
  FStarting = false;
  FBusy = false;
  // On false, Play returns before Started, so the mode stays as it was.
  return started;
}

void TMusicPlayer::Play() {
  if (FBusy || FChannelType == ckNone || FMode == plmPlaying) return;
  if (FMode == plmPaused) {
    Resume();
    return;
  }
  // From plmStopped a library channel is rewound to 0 first; a plug-in starts the file again
  // through StartPlugin anyway.
  if (FMode == plmStopped) {
    if (FChannelType != ckPlugin) SetPosition(0);
    PlayFromStopped();
    return;
  }
  if (!StartChannel()) return;
  // The end sync is set only on the start from plmOpened; a restart from plmStopped reuses the
  // same channel and sets none here.
  if (FChannelType == ckWmaStream) BASS_WMA_ChannelSetSync(FChannel, BASS_SYNC_END, 0, &PlayEndSync, FSyncUser);
  else if (IsLibraryChannel()) BASS_ChannelSetSync(FChannel, BASS_SYNC_END, 0, &PlayEndSync, FSyncUser);
  Started();
}

void TMusicPlayer::PlayFromStopped() {
  if (FMode != plmStopped || FBusy) return;
  if (!StartChannel()) return;
  Started();
}

void TMusicPlayer::Started() {
  // The mode must be plmPlaying before a pending end is handled, because PluginEnded's Stop does
  // nothing in any other mode.
  FMode = plmPlaying;
  // Plug-in channels enable the timer later, on WM_PLUGIN_STARTPLAY.
  if (IsLibraryChannel() && OnNewFFTData) FFFTTimer->SetEnabled(true);
  if (FPluginEndPending) {
    FPluginEndPending = false;
    PluginEnded();
  }
}

void TMusicPlayer::Stop() {
  // Only a playing channel stops; a paused one stays paused.
  if (FMode != plmPlaying) return;
  if (FChannelType == ckPlugin) {
    if (FChannel != 0) {
      StopPlugin();
      FChannel = 0;
      ClearEffectHandles();
    }
  } else {
    // A library channel keeps its handle, so Play from plmStopped can rewind and restart it.
    BASS_ChannelStop(FChannel);
  }
  FMode = plmStopped;
}

// The plug-in stops playing; what it or the host still has queued for that play is dropped.
void TMusicPlayer::StopPlugin() {
  if (FActiveModule) FActiveModule->Stop();
  // Session 0 makes OfThisPluginPlay reject every notice until the next StartPlugin.
  FPluginSession = 0;
}

void TMusicPlayer::Resume() {
  if (FMode != plmPaused) return;
  if (FChannelType == ckPlugin) {
    if (FActiveModule) FActiveModule->UnPause();
  } else {
    BASS_ChannelResume(FChannel);
  }
  FMode = plmPlaying;
  // For a plug-in the timer resumes only once its output has started.
  if (OnNewFFTData && (IsLibraryChannel() || FPluginOutputStarted)) FFFTTimer->SetEnabled(true);
}

std::uint32_t TMusicPlayer::GetLength() {
  if (FChannelType == ckNone) return 0;
  if (FChannelType == ckPlugin) return FStreamInfo.Duration;
  std::int64_t bytes = 0;
  if (FChannelType == ckMusic) bytes = BASS_MusicGetLength(FChannel, -1);
  else bytes = BASS_StreamGetLength(FChannel);
  // An error return from the library is treated as a length of 0.
  if (bytes < 0) bytes = 0;
  return Ms(BASS_ChannelBytes2Seconds(FChannel, static_cast<QWORD>(bytes)));
}

std::uint32_t TMusicPlayer::GetPosition() {
  // Tracker music always reports position 0.
  if (FChannelType == ckNone || FChannelType == ckMusic) return 0;
  if (FChannelType == ckPlugin) {
    if (FMode == plmOpened) return 0;
    return static_cast<std::uint32_t>(std::max(0, GetPluginOutputTime(FPluginOutputStarted)));
  }
  std::int64_t bytes = BASS_ChannelGetPosition(FChannel);
  if (bytes < 0) bytes = 0;
  return Ms(BASS_ChannelBytes2Seconds(FChannel, static_cast<QWORD>(bytes)));
}

void TMusicPlayer::SetPosition(std::uint32_t MsPos) {
  // Positions past FStreamInfo.Duration are ignored for every kind: with a duration of 180000,
  // SetPosition(200000) does nothing. Tracker music is never moved here.
  if (FChannelType == ckNone || MsPos > FStreamInfo.Duration || FBusy) return;
  if (FChannelType == ckStream || FChannelType == ckWmaStream) {
    // 1500 ms becomes 1.5 s, then the channel's byte offset for it.
    const QWORD bytes = BASS_ChannelSeconds2Bytes(FChannel, static_cast<float>(MsPos / 1000.0));
    BASS_ChannelSetPosition(FChannel, bytes);
  } else if (FChannelType == ckPlugin && FMode == plmPlaying && FPluginOutputStarted && FActiveModule) {
    // The new output's start (WM_PLUGIN_STARTPLAY) clears the busy flag.
    FBusy = true;
    PluginSeekNotice();
    FActiveModule->SetOutputTime(static_cast<int>(std::min<std::uint32_t>(MsPos, 0x7FFFFFFF)));
    // At most 51 rounds of 40 ms, about 2 seconds; the loop also stops if the play ends meanwhile,
    // and the flag is cleared below on a timeout too.
    for (int i = 0; i < 51 && FMode == plmPlaying; ++i) {
      if (!FBusy) {
        if (OnNewFFTData) FFFTTimer->SetEnabled(true);
        break;
      }
      if (Application) Application->ProcessMessages();
      Sleep(40);
    }
    FBusy = false;
  }
}

void TMusicPlayer::SetVolume(int Value) {
  // FPluginVolume starts at 255, which this clamp turns into 100 at the first plug-in start.
  if (Value > 100) Value = 100;
  if (Value < -1) Value = 0;
  if (FChannelType == ckPlugin) {
    // The 0..100 value is scaled to 0..255: 50 gives 127.5, which rounds to 128.
    if (FActiveModule) FActiveModule->SetVolume(static_cast<int>(Round(Value * 255 / 100.0)));
    FPluginVolume = Value;
  } else if (FChannelType == ckMusic) {
    // -1 leaves the other global volumes as they are.
    if (BASS_Handle) BASS_SetGlobalVolumes(Value, -1, -1);
    FMusicVolume = Value;
  } else {
    if (BASS_Handle) BASS_SetGlobalVolumes(-1, -1, Value);
    FStreamVolume = Value;
  }
}

void TMusicPlayer::CloseVisualLink() {
  // The notice goes only while a window of class "TApplication" titled "VisOut" exists.
  if (FVisLink && FindWindowA("TApplication", "VisOut")) FVisLink->Notify(20, 0);
}

// The plug-in's file ended: what is still buffered plays out (at most its own time and a
// second more), then the plug-in stops and the owner hears of the end.
void TMusicPlayer::PluginEnded() {
  if (FPluginOutputStarted && BASS_Handle) {
    // With 800 ms buffered the wait lasts at most 1800 ms; unsigned subtraction keeps the elapsed
    // time right across a timeGetTime wrap.
    const std::uint32_t bound = static_cast<std::uint32_t>(PluginBufferedMs()) + 1000;
    const std::uint32_t start = timeGetTime();
    while (BASS_ChannelIsActive(FChannel) == BASS_ACTIVE_PLAYING && timeGetTime() - start < bound) {
      if (Application) Application->ProcessMessages();
      Sleep(50);
    }
  }
  // Stop runs first, so the owner's OnPlayEnd sees plmStopped.
  Stop();
  if (OnPlayEnd) OnPlayEnd(this);
}

LRESULT TMusicPlayer::PlayerWindowProc(HWND, UINT Msg, WPARAM W, LPARAM L) {
  try {
    switch (Msg) {
      case WM_QUERYENDSESSION:
        return 1;
      case WM_PLUGIN_END:
        // The host puts the session in LPARAM here and in WM_PLUGIN_STREAM, but in WPARAM for
        // WM_PLUGIN_STARTPLAY.
        if (!OfThisPluginPlay(static_cast<std::uint32_t>(L))) return 0;
        FBusy = false;
        if (FStarting) {
          FPluginEndPending = true;  // the start wait ends, and then the end is handled
          return 0;
        }
        PluginEnded();
        return 0;
      case WM_PLUGIN_STARTPLAY: {
        if (!OfThisPluginPlay(static_cast<std::uint32_t>(W))) return 0;
        FBusy = false;
        FPluginOutputStarted = true;
        // Without a format pointer the reader's channel count and sample rate stay.
        if (const auto* format = reinterpret_cast<const TPluginFormat*>(L)) {
          FStreamInfo.Channels = format->Channels;
          FStreamInfo.SampleRate = format->SampleRate;
        }
        if (OnPluginStartPlay) OnPluginStartPlay(this, FStreamInfo.Channels, FStreamInfo.SampleRate);
        if (OnNewFFTData && FFFTTimer) FFFTTimer->SetEnabled(true);
        SetSoundEffects(FSoundEffects);
        return 0;
      }
      case WM_PLUGIN_STREAM:
        // The host's stream handle becomes FChannel, so effects, the activity check in PluginEnded
        // and WM_PLAYEND matching all use it.
        if (OfThisPluginPlay(static_cast<std::uint32_t>(L))) FChannel = static_cast<DWORD>(W);
        return 0;
      case WM_PLAYEND:
        // The end of a channel closed since (the notice came late) is not this channel's.
        if (static_cast<DWORD>(W) != FChannel) return 0;
        // The handle is kept, so a later Play can rewind and restart the channel.
        FMode = plmStopped;
        if (OnPlayEnd) OnPlayEnd(this);
        return 0;
      case WM_NEWFFTDATA:
        // Hands the owner the current FBandOut levels.
        if (OnNewFFTData) OnNewFFTData(this, FBandOut);
        return 0;
      case WM_PLUGINFIRST:
        // Sets the same flag as SetPluginFirst, read by the next Open.
        FPluginFirst = L != 0;
        return 0;
      default:
        return 0;
    }
  } catch (...) {
    return 0;  // an owner's handler must not unwind through the message loop
  }
}

}  // namespace music
