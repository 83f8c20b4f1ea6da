// The floor of the media framework: the DirectX libraries bound by name, the wrapper base
// that keeps result codes, the form base of the game's main form, the window-procedure
// hook, the named collection with 256 hash chains, byte-angle trigonometry and the frame
// timer that drives the frame loop from the application's idle event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Library.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinTypes.h"
#include "platform/dinput/DInputFormats.h"
#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Forms.h"

namespace framework {

using namespace platform;

// ---------------------------------------------------------------------------------------
// Library bindings made at start-up. An absent library leaves its handle 0 and every
// entry point null; the program starts all the same.
struct TDirectXBinding {
  const char* FileName;
  HMODULE Handle = nullptr;
  // Entry names in the order bound, with what GetProcAddress gave.
  std::vector<std::pair<std::string, FARPROC>> Entries;
  FARPROC Entry(std::string_view Name) const;
};

// Binds every library once (later calls do nothing); called at program start.
void BindDirectXLibraries();
// Frees the bound libraries and the run-time library cache (program close-down).
void UnbindDirectXLibraries();
// The binding of "DDraw.dll", "D3DXOF.DLL", "DSound.dll", "DInput.dll" or "D3DRM.dll".
const TDirectXBinding& DirectXBinding(std::string_view FileName);

// Loads a library once (cached by lower-cased name) and returns an entry point. Raises
// Exception "%s is not loaded" with the library's name when the library or the entry is
// missing.
FARPROC LoadDirectXLibrary(std::string_view LibName, std::string_view ProcName);
void FreeDirectXLibraries();

// ---------------------------------------------------------------------------------------
class EDirectXError : public Exception {
 public:
  using Exception::Exception;
};

// The base of every DirectX wrapper object: the result code of its last call.
class TDirectX : public TPersistent {
 public:
  std::string ClassName() const override { return "TDirectX"; }
  HRESULT DXResult() const { return FDXResult; }
  // Stores the code and, when it is not 0, calls Check.
  void SetDXResult(HRESULT Value);

 protected:
  virtual void Check() {}

 private:
  HRESULT FDXResult = 0;
};

// ---------------------------------------------------------------------------------------
// The form base of the game's main form. While any lives, the application's own window
// is a tool window (no taskbar button) and the form itself has the taskbar button.
class TDXForm : public TForm {
 public:
  explicit TDXForm(TComponent* AOwner);
  ~TDXForm() override;
  std::string ClassName() const override { return "TDXForm"; }
  static int LiveCount();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
};

// ---------------------------------------------------------------------------------------
// A window-procedure hook on a control: every message goes to Callback with the user
// data and the previous procedure, which the callback calls to pass the message on.
// Hooks on one control may be freed in any order.
using TSubClassCallback = void (*)(void* UserData, TMessage& Message, const TWndMethod& DefWindowProc);

class TControlSubClass {
 public:
  TControlSubClass(TControl* Control, TSubClassCallback Callback, void* UserData);
  ~TControlSubClass();
  TControlSubClass(const TControlSubClass&) = delete;
  TControlSubClass& operator=(const TControlSubClass&) = delete;
  TControl* Control() const { return FControl; }

 private:
  TControl* FControl;
  TSubClassCallback FCallback;
  void* FUserData;
};

// ---------------------------------------------------------------------------------------
// The named collection: items in collection order, and 256 chains of items by name hash,
// each chain newest first, so that of two equal names the one named last is found.
class THashCollection;

// The bucket of a name: with L its length in 8-bit characters, L*16, plus (when L >= 2)
// the codes of the first and the second-to-last character of the lower-cased name; and 255.
int HashOfName(std::string_view Name);

class THashCollectionItem : public TCollectionItem {
 public:
  explicit THashCollectionItem(TCollection* Collection);
  ~THashCollectionItem() override;
  std::string ClassName() const override { return "THashCollectionItem"; }

  void Assign(TPersistent* Source) override;
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  void SetIndex(int Value) override;
  // The cached position: always equal to Index().
  int CachedIndex() const { return FIndex; }

 protected:
  std::string GetDisplayName() const override;

 private:
  friend class THashCollection;
  THashCollection* HashCollection() const;
  void AddHash();
  void DeleteHash();

  int FHash = 0;
  int FIndex = 0;
  std::string FName;
  THashCollectionItem* FLeft = nullptr;   // previous in the chain
  THashCollectionItem* FRight = nullptr;  // next in the chain
};

class THashCollection : public TCollection {
 public:
  explicit THashCollection(TCollectionItemClass ItemClass);
  // The items go while the chains still exist: they unlink themselves from them.
  ~THashCollection() override { Clear(); }
  std::string ClassName() const override { return "THashCollection"; }
  int IndexOfName(std::string_view Name) const;

 private:
  friend class THashCollectionItem;
  THashCollectionItem* FHash[256] = {};
};

// ---------------------------------------------------------------------------------------
// Byte angles: 256 steps per turn.
extern const double (&ByteAngleCosTable)[256];
inline double CosByteAngle(std::uint8_t Angle) { return ByteAngleCosTable[Angle]; }
inline double SinByteAngle(std::uint8_t Angle) { return ByteAngleCosTable[(Angle + 192) & 255]; }

inline int Max(int A, int B) { return A > B ? A : B; }
inline int Min(int A, int B) { return A < B ? A : B; }
inline bool RectsOverlap(const TRect& R1, const TRect& R2) {
  return R1.Left < R2.Right && R2.Left < R1.Right && R1.Top < R2.Bottom && R2.Top < R1.Bottom;
}

// ---------------------------------------------------------------------------------------
// The frame timer. It ticks from the application's idle event; OnTimer gets the lag
// count, the milliseconds since the last tick divided by the interval (at least 1).
using TDXTimerEvent = std::function<void(TObject* Sender, int LagCount)>;

class TCustomDXTimer : public TComponent {
 public:
  explicit TCustomDXTimer(TComponent* AOwner);
  ~TCustomDXTimer() override;
  std::string ClassName() const override { return "TCustomDXTimer"; }

  bool ActiveOnly() const { return FActiveOnly; }
  void SetActiveOnly(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::int64_t Value);
  int FramesPerSecond() const { return FFrameRate; }
  void Loaded() override;
  // OnTimer's handler calls this when its tick can make no frame (nothing can be drawn:
  // the window is minimised, or inactive with its screen given back). That idle pass then
  // lets the application wait for the next message, input event or window timer, at most
  // one window-timer tick, instead of asking for the next pass at once.
  void NoFrame() { FNoFrame = true; }

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TDXTimerEvent OnTimer;

 protected:
  virtual void DoActivate();
  virtual void DoDeactivate();
  virtual void DoTimer(int LagCount);

 private:
  void Start();
  void Stop();
  void Resume();
  void Suspend();
  void AppIdle(TObject* Sender, bool& Done);
  bool AppProc(TMessage& Message);
  void SetWaking(bool Value);

  bool FActiveOnly = true;
  bool FEnabled = true;
  int FFrameRate = 0;
  bool FInitialized = false;
  std::uint32_t FInterval = 1000;
  std::uint32_t FInterval2 = 1000;  // the divisor: Interval, at least 1
  std::uint32_t FNowFrameRate = 0;
  std::uint32_t FOldTime = 0;
  std::uint32_t FOldTime2 = 0;
  int FHookToken = 0;
  bool FNoFrame = false;  // the current tick made no frame
  bool FWaking = false;   // the application window's timer that bounds an idle wait runs
};

class TDXTimer : public TCustomDXTimer {
 public:
  using TCustomDXTimer::TCustomDXTimer;
  std::string ClassName() const override { return "TDXTimer"; }
};

}  // namespace framework
