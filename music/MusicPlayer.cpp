// The music player: construction, opening, playback, lengths and positions, volumes, the
// message window and the error boxes. Effects, the flanger and the spectrum are in
// MusicPlayer_Effects.cpp.
#include "music/MusicPlayer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "music/MPEGaudio.h"
#include "music/OggVorbis.h"
#include "music/RT_BASSWMA.h"
#include "music/WAVfile.h"
#include "music/WMAfile.h"
#include "music/SharedMemoryLink.h"
#include "music/appexec.h"
#include "platform/core/Clock.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"

namespace music {

using namespace platform;

namespace {

constexpr float EQCenters[NumEQBands] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
constexpr float EQBandwidths[NumEQBands] = {4, 4, 4, 4, 5, 6, 5, 4, 3, 3};
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT_PTR EndSyncTimerID = 1;
constexpr UINT EndSyncPollMs = 10;

// The library calls the end sync on its own thread, and the window system's queue belongs
// to the UI thread. So the sync drops its note into this mailbox and the player's window
// turns it into WM_PLAYEND on the UI thread. The sync's 32-bit user value is the player's
// key here (a window handle does not fit in it); the note also names the channel that
// ended, so that a late note of a channel since closed is dropped.
struct TEndNote {
  DWORD User, Channel;
};
std::mutex EndSyncLock;
std::vector<TEndNote> PendingEndSyncs;
DWORD NextSyncUser = 1;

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
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(Round(Seconds * 1000.0), 0, 0xFFFFFFFFll));
}
std::uint32_t Size32(std::int64_t Size) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(Size, 0, 0xFFFFFFFFll)); }

}  // namespace

// Library thread: only leaves a note for the player's window.
void PlayEndSync(HSYNC, DWORD Channel, DWORD, DWORD User) {
  std::lock_guard<std::mutex> lock(EndSyncLock);
  PendingEndSyncs.push_back({User, Channel});
}

bool BassVersionAccepted(DWORD Version) {
  const DWORD major = Version & 0xFFFF, minor = Version >> 16;
  return major > 1 || (major == 1 && minor >= 8);
}

TMusicPlayer::TMusicPlayer(TComponent* AOwner) : TComponent(AOwner) {
  FVersion = "1.2";
  {
    std::lock_guard<std::mutex> lock(EndSyncLock);
    FSyncUser = NextSyncUser++;
  }
  const bool designing = HasState(csDesigning);
  if (!designing) {
    if (Application && Application->MainForm()) FAppHWND = Application->MainForm()->Handle();
    else if (Application) FAppHWND = Application->Handle();
    FMessageHandle = CreateWindowExA(0, "", 0, 0, 0, 0, 0, nullptr,
                                     [this](HWND W, UINT M, WPARAM Wp, LPARAM Lp) { return PlayerWindowProc(W, M, Wp, Lp); });
    SetTimer(FMessageHandle, EndSyncTimerID, EndSyncPollMs);
    FFFTTimer = new TTimer(nullptr);
    FFFTTimer->SetEnabled(false);
    FFFTTimer->SetInterval(33);
    FFFTTimer->SetOnTimer([this](TObject*) { FFTTimerTick(); });
  }
  for (int i = 0; i < NumEQBands; ++i) FEQParam[static_cast<std::size_t>(i)] = {EQCenters[i], EQBandwidths[i], 0.0f};

  FBassBound = BindSoundLibrary(ExeDir(), "bass.dll");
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
  FBassInfo[0] = BASS_INFO_SIZE;
  BASS_GetInfo(FBassInfo.data());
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
  FBASSDLLVer = IntToStr(static_cast<int>(version & 0xFFFF)) + "." + IntToStr(static_cast<int>(version >> 16));
  if (!designing) {
    FWmaBound = FPlayerReady && BindWmaLibrary(ExeDir(), "basswma.dll");
    FMPEG = std::make_unique<TMPEGaudio>();
    FVorbis = std::make_unique<TOggVorbis>();
    FWMA = std::make_unique<TWMAfile>();
    FWAV = std::make_unique<TWAVfile>();
    FAppExec = new TAppExec(this);
    FVisLink = new TSharedMemoryLink(this);
    FVisLink->ShareName = "SharedMemoryLink1";
    FVisLink->Size = 2312;
    FVisLink->TargetApplication = "VisOut";
    if (FVisLink->CreateMap()) FVisBlock = FVisLink->MapView();
  }
}

TMusicPlayer::~TMusicPlayer() {
  if (FChannelType == ckPlugin && FChannel != 0) {
    // No plug-in host in this build: a plug-in channel never exists.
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
  if (FVisLink) {
    if (FVisBlock) FVisLink->UnmapView(FVisBlock);
    FVisLink->CloseMap();
    delete FVisLink;
    FVisLink = nullptr;
  }
  delete FAppExec;
  FAppExec = nullptr;
  if (FMessageHandle) {
    KillTimer(FMessageHandle, EndSyncTimerID);
    DestroyWindow(FMessageHandle);
  }
  std::lock_guard<std::mutex> lock(EndSyncLock);
  std::erase_if(PendingEndSyncs, [&](const TEndNote& n) { return n.User == FSyncUser; });
}

void TMusicPlayer::ShowPlayerError(const std::string& Text) {
  const DWORD code = BASS_Handle && BASS_ErrorGetCode ? BASS_ErrorGetCode() : 0;
  MessageBoxA(FAppHWND, Text + "\r\n(error code: " + IntToStr(static_cast<int>(code)) + ")", "Error", MB_OK | MB_ICONERROR);
}

bool TMusicPlayer::GetStreamInfo(const std::string& FileName, TStreamInfo& Info, int& PluginNum, std::uint8_t& Route) {
  Info = TStreamInfo{};
  Info.FileName = FileName;
  Route = 3;
  PluginNum = -1;
  bool result = false;
  const std::string ext = UpperExt(FileName);
  if (ext == ".WAV" && FWAV) {
    FWAV->ReadFromFile(FileName);
    if (FWAV->Valid()) {
      Info.FileSize = Size32(FWAV->FileSize());
      Info.SampleRate = FWAV->SampleRate();
      Info.Duration = Ms(FWAV->Duration());
      Info.Channels = FWAV->ChannelModeID();
      if (FPlayerReady) Route = 1;
      result = true;
    }
  } else if (ext == ".MP3" && FMPEG) {
    FMPEG->ReadFromFile(FileName);
    if (FMPEG->Valid()) {
      Info.FileSize = Size32(FMPEG->FileLength());
      Info.SampleRate = FMPEG->SampleRate();
      Info.BitRate = static_cast<std::uint32_t>(std::max(0, FMPEG->BitRate()));
      Info.Duration = Ms(FMPEG->Duration());
      if (FMPEG->ID3v1().Exists()) {
        const TID3v1& t = FMPEG->ID3v1();
        Info.Title = t.Title();
        Info.Artist = t.Artist();
        Info.Album = t.Album();
        Info.Year = t.Year();
        Info.Comment = t.Comment();
        Info.Genre = t.Genre();
        Info.GenreID = t.GenreID();
        Info.Track = t.Track();
      } else if (FMPEG->ID3v2().Exists()) {
        const TID3v2& t = FMPEG->ID3v2();
        Info.Title = t.Title();
        Info.Artist = t.Artist();
        Info.Album = t.Album();
        Info.Year = t.Year();
        Info.Genre = t.Genre();
        Info.Track = t.Track();
        Info.Comment = t.Comment();
      }
      Info.Channels = FMPEG->ChannelMode() == "Mono" ? 1 : 2;
      if (FPlayerReady) Route = 1;
      result = true;
    }
  } else if (ext == ".OGG" && FVorbis) {
    FVorbis->ReadFromFile(FileName);
    if (FVorbis->Valid()) {
      Info.FileSize = Size32(FVorbis->FileSize());
      Info.SampleRate = FVorbis->SampleRate();
      Info.BitRate = static_cast<std::uint32_t>(std::max(0, FVorbis->BitRate()));
      Info.Duration = Ms(FVorbis->Duration());
      Info.Title = FVorbis->Title();
      Info.Artist = FVorbis->Artist();
      Info.Album = FVorbis->Album();
      Info.Year = FVorbis->Date();
      Info.Genre = FVorbis->Genre();
      Info.Channels = FVorbis->ChannelModeID();
      Info.Track = FVorbis->Track();
      Info.Comment = FVorbis->Comment();
      if (FPlayerReady) Route = 1;
      result = true;
    }
  } else if (ext == ".WMA" && FWMA) {
    FWMA->ReadFromFile(FileName);
    if (FWMA->Valid()) {
      Info.FileSize = Size32(FWMA->FileSize());
      Info.SampleRate = FWMA->SampleRate();
      Info.BitRate = FWMA->BitRate();
      Info.Duration = Ms(FWMA->Duration());
      Info.Title = FWMA->Title();  // the reader already gives UTF-8
      Info.Artist = FWMA->Artist();
      Info.Album = FWMA->Album();
      Info.Year = FWMA->Year();
      Info.Genre = FWMA->Genre();
      Info.Comment = FWMA->Comment();
      Info.Channels = FWMA->ChannelModeID();
      Info.Track = static_cast<std::uint8_t>(std::min<std::uint32_t>(FWMA->Track(), 255));
      if (FWmaBound) Route = 1;
      result = true;
    }
  }
  // The plug-ins: the first whose extension list holds this extension and that gives a length.
  if (ext.size() > 1) {
    std::string title;
    int length = 0;
    const int slot = plugin_seam::FindPluginFor(FileName, ext.substr(1, 3), title, length);
    if (slot >= 0 && length > 0) {
      PluginNum = slot;
      if (Route == 1) {
        Route = 0;
      } else {
        if (FPlayerReady) Route = 2;
        Info.Title = title;
        Info.Duration = static_cast<std::uint32_t>(length);
        result = true;
      }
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
  if (!GetStreamInfo(FileName, info, pluginNum, route)) {
    ShowPlayerError("Invalid stream file(" + FileName + ") !");
    return false;
  }
  if (FChannelType == ckStream || FChannelType == ckWmaStream) BASS_StreamFree(FChannel);
  else if (FChannelType == ckMusic) BASS_MusicFree(FChannel);
  FChannel = 0;

  if (route == 2 || (route == 0 && FPluginFirst)) {
    // Reached only with a plug-in host; this build's seam never offers one.
    FChannelType = ckPlugin;
    FPluginNum = pluginNum;
  } else {
    // The game writes its names with '\' and in any case; the library takes native paths.
    const std::string path = ResolvePath(FileName);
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
  ClearEffectHandles();
  if (FChannelType != ckPlugin) SetSoundEffects(FSoundEffects);
  FOpenedFile = FileName;
  FStreamInfo = info;
  FMode = plmOpened;
  return true;
}

bool TMusicPlayer::StartChannel() {
  if (FChannelType == ckStream || FChannelType == ckWmaStream) return BASS_StreamPlay(FChannel, FALSE, 0) != 0;
  if (FChannelType == ckMusic) return BASS_MusicPlay(FChannel) != 0;
  return false;  // plug-in: no host in this build
}

void TMusicPlayer::Play() {
  if (FBusy || FChannelType == ckNone || FMode == plmPlaying) return;
  if (FMode == plmPaused) {
    Resume();
    return;
  }
  if (FMode == plmStopped) {
    if (FChannelType != ckPlugin) SetPosition(0);
    PlayFromStopped();
    return;
  }
  if (!StartChannel()) return;
  if (FChannelType == ckWmaStream) BASS_WMA_ChannelSetSync(FChannel, BASS_SYNC_END, 0, &PlayEndSync, FSyncUser);
  else if (IsLibraryChannel()) BASS_ChannelSetSync(FChannel, BASS_SYNC_END, 0, &PlayEndSync, FSyncUser);
  FMode = plmPlaying;
  if (IsLibraryChannel() && OnNewFFTData) FFFTTimer->SetEnabled(true);
}

void TMusicPlayer::PlayFromStopped() {
  if (FMode != plmStopped || FBusy) return;
  if (!StartChannel()) return;
  FMode = plmPlaying;
  if (IsLibraryChannel() && OnNewFFTData) FFFTTimer->SetEnabled(true);
}

void TMusicPlayer::Stop() {
  if (FMode != plmPlaying) return;
  if (FChannelType == ckPlugin) {
    if (FChannel != 0) {
      FChannel = 0;
      ClearEffectHandles();
    }
  } else {
    BASS_ChannelStop(FChannel);
  }
  FMode = plmStopped;
}

void TMusicPlayer::Resume() {
  if (FMode != plmPaused) return;
  if (FChannelType != ckPlugin) BASS_ChannelResume(FChannel);
  FMode = plmPlaying;
  if (OnNewFFTData && (IsLibraryChannel() || FPluginOutputStarted)) FFFTTimer->SetEnabled(true);
}

std::uint32_t TMusicPlayer::GetLength() {
  if (FChannelType == ckNone) return 0;
  if (FChannelType == ckPlugin) return FStreamInfo.Duration;
  std::int64_t bytes = 0;
  if (FChannelType == ckMusic) bytes = BASS_MusicGetLength(FChannel, -1);
  else bytes = BASS_StreamGetLength(FChannel);
  if (bytes < 0) bytes = 0;
  return Ms(BASS_ChannelBytes2Seconds(FChannel, static_cast<QWORD>(bytes)));
}

std::uint32_t TMusicPlayer::GetPosition() {
  if (FChannelType == ckNone || FChannelType == ckMusic) return 0;
  if (FChannelType == ckPlugin) return 0;  // no plug-in host in this build
  std::int64_t bytes = BASS_ChannelGetPosition(FChannel);
  if (bytes < 0) bytes = 0;
  return Ms(BASS_ChannelBytes2Seconds(FChannel, static_cast<QWORD>(bytes)));
}

void TMusicPlayer::SetPosition(std::uint32_t MsPos) {
  if (FChannelType == ckNone || MsPos > FStreamInfo.Duration || FBusy) return;
  if (FChannelType == ckStream || FChannelType == ckWmaStream) {
    const QWORD bytes = BASS_ChannelSeconds2Bytes(FChannel, static_cast<float>(MsPos / 1000.0));
    BASS_ChannelSetPosition(FChannel, bytes);
  }
}

void TMusicPlayer::SetVolume(int Value) {
  if (Value > 100) Value = 100;
  if (Value < -1) Value = 0;
  if (FChannelType == ckPlugin) {
    FPluginVolume = Value;
  } else if (FChannelType == ckMusic) {
    if (BASS_Handle) BASS_SetGlobalVolumes(Value, -1, -1);
    FMusicVolume = Value;
  } else {
    if (BASS_Handle) BASS_SetGlobalVolumes(-1, -1, Value);
    FStreamVolume = Value;
  }
}

void TMusicPlayer::CloseVisualLink() {
  if (FVisLink && FindWindowA("TApplication", "VisOut")) FVisLink->Notify(20, 0);
}

void TMusicPlayer::DrainEndSyncs() {
  std::vector<DWORD> ended;
  {
    std::lock_guard<std::mutex> lock(EndSyncLock);
    std::erase_if(PendingEndSyncs, [&](const TEndNote& n) {
      if (n.User != FSyncUser) return false;
      ended.push_back(n.Channel);
      return true;
    });
  }
  for (DWORD channel : ended) PostMessageA(FMessageHandle, WM_PLAYEND, channel, 0);
}

LRESULT TMusicPlayer::PlayerWindowProc(HWND, UINT Msg, WPARAM W, LPARAM L) {
  try {
    switch (Msg) {
      case WM_QUERYENDSESSION:
        return 1;
      case WM_TIMER:
        if (W == EndSyncTimerID) DrainEndSyncs();
        return 0;
      case WM_PLUGIN_STREAM:
        FChannel = static_cast<DWORD>(W);
        return 0;
      case WM_PLAYEND:
        // The end of a channel closed since (the notice came late) is not this channel's.
        if (static_cast<DWORD>(W) != FChannel) return 0;
        FMode = plmStopped;
        if (OnPlayEnd) OnPlayEnd(this);
        return 0;
      case WM_NEWFFTDATA:
        if (OnNewFFTData) OnNewFFTData(this, FBandOut);
        return 0;
      case WM_PLUGINFIRST:
        FPluginFirst = L != 0;
        return 0;
      default:
        return 0;  // plug-in messages need the host, which this build does not have
    }
  } catch (...) {
    return 0;  // an owner's handler must not unwind through the message loop
  }
}

namespace plugin_seam {
int FindPluginFor(const std::string&, const std::string&, std::string&, int&) { return -1; }
}  // namespace plugin_seam

}  // namespace music
