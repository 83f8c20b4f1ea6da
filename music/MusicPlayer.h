// The music player component: one channel at a time, opened from a file by its extension,
// played by the music library (RT_bass). The end of playback and new spectrum levels reach
// the owner as events, delivered through a hidden message window on the UI thread.
// No exception leaves the component: failures show a message box and leave it usable.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "music/RT_bass.h"
#include "platform/core/Windows.h"
#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Forms.h"

namespace music {

class TMPEGaudio;
class TOggVorbis;
class TWMAfile;
class TWAVfile;
class TSharedMemoryLink;
class TAppExec;
class TPluginConfigForm;
struct In_Module;

struct TStreamInfo {
  std::string FileName;
  std::uint32_t FileSize = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t BitRate = 0;
  std::uint32_t Duration = 0;  // ms
  std::uint16_t Channels = 0;
  std::string Title, Artist, Album, Year, Genre;
  std::uint8_t GenreID = 0;
  std::uint8_t Track = 0;
  std::string Comment;
};

constexpr int BAND_COUNT = 25;
using TBandOut = std::array<std::uint16_t, BAND_COUNT>;

using TNotifyPluginEvent = std::function<void(platform::TObject* Sender, std::uint16_t Channels, std::uint32_t SampleRate)>;
using TNotifyNewFFTDataEvent = std::function<void(platform::TObject* Sender, const TBandOut& BandOut)>;

// Messages of the player's window.
constexpr platform::UINT WM_PLUGIN_END = platform::WM_USER + 2;
constexpr platform::UINT WM_PLUGIN_STARTPLAY = platform::WM_USER + 101;
constexpr platform::UINT WM_PLUGIN_STREAM = platform::WM_USER + 105;
constexpr platform::UINT WM_PLAYEND = platform::WM_USER + 107;
constexpr platform::UINT WM_NEWFFTDATA = platform::WM_USER + 108;
constexpr platform::UINT WM_PLUGINFIRST = platform::WM_USER + 109;

enum TChannelKind : std::uint8_t { ckNone = 0, ckStream = 1, ckWmaStream = 2, ckMusic = 3, ckPlugin = 4 };
enum TPlayerMode : std::uint8_t { plmNone = 0, plmOpened = 1, plmStopped = 2, plmPlaying = 3, plmPaused = 4 };

// Effect flags.
constexpr std::uint8_t Flanger = 1, Equalizer = 2, Echo = 4, Reverb = 8;
constexpr int NumEQBands = 10;

// The four readers of file properties, reused for every file.
struct TMusicReaders {
  TMusicReaders();
  ~TMusicReaders();
  std::unique_ptr<TMPEGaudio> MPEG;
  std::unique_ptr<TOggVorbis> Vorbis;
  std::unique_ptr<TWMAfile> WMA;
  std::unique_ptr<TWAVfile> WAV;
};

enum TFileKind : std::uint8_t { fkNone, fkWav, fkMp3, fkOgg, fkWma };

// The properties and tags of a file by the reader of its extension (".WAV", ".MP3", ".OGG",
// ".WMA", any case); fkNone when the extension is none of them or the reader refuses the
// file. Info is cleared first and names FileName.
TFileKind ReadStreamInfo(const std::string& FileName, TMusicReaders& Readers, TStreamInfo& Info);

// The library's version test: major in the low 16 bits, minor in the high 16 bits; 1.8 or later.
bool BassVersionAccepted(DWORD Version);

// One band-level step of the spectrum display: rises to the target at once, falls by 2.
std::uint16_t NextBandLevel(std::uint16_t Level, std::uint16_t Target);

// The library's end sync (on the library's thread): posts WM_PLAYEND, naming Channel, to the
// message window of the player whose key is User.
void PlayEndSync(HSYNC Handle, DWORD Channel, DWORD Data, DWORD User);

// The flanger's process-wide state and its DSP procedure (16-bit stereo samples in place).
void ResetFlanger();
void FlangerDSP(HDSP Handle, DWORD Channel, void* Buffer, DWORD Length, DWORD User);

class TMusicPlayer : public platform::TComponent {
 public:
  explicit TMusicPlayer(platform::TComponent* AOwner);
  ~TMusicPlayer() override;
  std::string ClassName() const override { return "TMusicPlayer"; }

  bool Open(const std::string& FileName);
  void Play();
  void Stop();
  void Resume();
  std::uint32_t GetLength();
  std::uint32_t GetPosition();
  void SetPosition(std::uint32_t Ms);
  void SetVolume(int Value);
  void SetSoundEffects(std::uint8_t Flags);
  void CloseVisualLink();

  // Properties.
  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string&) {}
  const std::string& BASSDLLVer() const { return FBASSDLLVer; }
  void SetBASSDLLVer(const std::string&) {}
  bool DX8EffectReady() const { return FDX8EffectReady; }
  void SetDX8EffectReady(bool) {}
  bool PluginFirst() const { return FPluginFirst; }
  void SetPluginFirst(bool Value) { FPluginFirst = Value; }
  bool PlayerReady() const { return FPlayerReady; }
  const TStreamInfo& StreamInfo() const { return FStreamInfo; }
  bool WmaReady() const { return FWmaBound; }
  TPlayerMode Mode() const { return static_cast<TPlayerMode>(FMode); }
  TChannelKind ChannelKind() const { return static_cast<TChannelKind>(FChannelType); }
  DWORD Channel() const { return FChannel; }
  std::uint8_t SoundEffects() const { return FSoundEffects; }
  const TBandOut& BandOut() const { return FBandOut; }
  platform::HWND MessageWindow() const { return FMessageHandle; }
  TSharedMemoryLink* VisualLink() const { return FVisLink; }
  // The plug-in configuration dialog: made with the player, never shown by the game.
  TPluginConfigForm* PluginConfigForm() const { return FPluginConfig; }
  void* VisualBlock() const { return FVisBlock; }
  int StreamVolume() const { return FStreamVolume; }
  int MusicVolume() const { return FMusicVolume; }
  // The FFT timer (for tests and for the owner's display).
  bool FFTTimerEnabled() const { return FFFTTimer && FFFTTimer->Enabled(); }

  platform::TNotifyEvent OnPlayEnd;
  TNotifyPluginEvent OnPluginStartPlay;
  TNotifyNewFFTDataEvent OnNewFFTData;

  // One tick of the spectrum timer (public so a display can drive it by hand).
  void FFTTimerTick();

 private:
  bool GetStreamInfo(const std::string& FileName, TStreamInfo& Info, int& PluginNum, std::uint8_t& Route);
  bool StartChannel();
  bool StartPlugin();
  void Started();
  void PluginEnded();
  void PlayFromStopped();
  void ShowPlayerError(const std::string& Text);
  platform::LRESULT PlayerWindowProc(platform::HWND Wnd, platform::UINT Msg, platform::WPARAM W, platform::LPARAM L);
  void ClearEffectHandles();
  void RemoveFX(HFX& Fx);
  bool IsLibraryChannel() const { return FChannelType == ckStream || FChannelType == ckWmaStream || FChannelType == ckMusic; }
  // A notice of the host names the plug-in play it belongs to: only the current one's count.
  bool OfThisPluginPlay(std::uint32_t Session) const {
    return FChannelType == ckPlugin && FPluginSession != 0 && Session == FPluginSession;
  }
  void StopPlugin();

  platform::HWND FAppHWND = nullptr;
  platform::TTimer* FFFTTimer = nullptr;
  std::uint8_t FChannelType = ckNone;
  DWORD FChannel = 0;
  platform::HWND FMessageHandle = nullptr;
  bool FBusy = false;
  bool FPluginOutputStarted = false;
  bool FBassBound = false;
  std::array<DWORD, BASS_INFO_SIZE / 4> FBassInfo{};
  std::array<BASS_FXPARAMEQ, NumEQBands> FEQParam{};
  BASS_FXECHO FEchoParam{};
  BASS_FXREVERB FReverbParam{};
  std::uint8_t FSoundEffects = 0;
  HDSP FFlangerHandle = 0;
  std::array<HFX, NumEQBands> FEQHandle{};
  HFX FEchoHandle = 0, FReverbHandle = 0;
  TBandOut FBandOut{};
  std::unique_ptr<TMusicReaders> FReaders;
  In_Module* FActiveModule = nullptr;  // the plug-in that plays the open file (the host's)
  std::uint32_t FPluginSession = 0;    // the plug-in play whose notices count (0: none)
  bool FStarting = false;              // a plug-in's start wait is running
  bool FPluginEndPending = false;      // its end came during that wait
  bool FPlayerReady = false;
  bool FWmaBound = false;
  int FPluginNum = -1;
  bool FPluginFirst = false;
  std::string FVersion, FBASSDLLVer;
  std::string FOpenedFile;
  std::string FOpenedPath;  // the same as a native path
  TStreamInfo FStreamInfo;
  int FMusicVolume = 0, FStreamVolume = 0, FPluginVolume = 255;
  bool FDX8EffectReady = false;
  std::uint16_t FEchoLevel = 16, FReverbLevel = 16;
  std::array<float, NumEQBands> FEQGains{};
  std::uint16_t FEQBands = NumEQBands;
  std::uint8_t FMode = plmNone;
  std::array<float, 513> FSpectrum{};
  TSharedMemoryLink* FVisLink = nullptr;
  void* FVisBlock = nullptr;
  TAppExec* FAppExec = nullptr;
  TPluginConfigForm* FPluginConfig = nullptr;
  DWORD FSyncUser = 0;  // this player's key for its end syncs
};

}  // namespace music
