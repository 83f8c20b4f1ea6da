/*
 * Loads the DirectX libraries named in a fixed table and keeps their entry points, and separately
 * caches libraries loaded by name on demand; unbinding frees both sets. TDXForm sets the
 * tool-window style on the application's window while any TDXForm lives. THashCollectionItem links
 * each item into one of 256 buckets of its collection by a hash of its name and keeps a cached
 * index in step with moves and deletions, so IndexOfName searches a single bucket. TCustomDXTimer
 * drives frames from Application->OnIdle, counts frames per second, and arms a window timer to end
 * idle waits when a tick draws nothing.
 */
#include "framework/display/DXClass.h"

#include <cmath>
#include <memory>

#include "platform/core/Clock.h"
#include "platform/core/CodePage.h"
#include "platform/core/DelphiMath.h"
#include "platform/toolkit/Streaming.h"

namespace framework {

// ---------------------------------------------------------------------------------------
// Library bindings

namespace {

// One library: its file name, the entry names looked up in it, and neutral names that take another
// entry's address.
struct TBindingTable {
  const char* FileName;
  std::vector<const char*> Entries;
  // Neutral names that copy another entry.
  std::vector<std::pair<const char*, const char*>> Aliases;
};

const std::vector<TBindingTable>& BindingTables() {
  static const std::vector<TBindingTable> tables = {
      {"DDraw.dll",
       {"DirectDrawEnumerateA", "DirectDrawEnumerateW", "DirectDrawEnumerateExA", "DirectDrawEnumerateExW",
        "DirectDrawCreate", "DirectDrawCreateEx", "DirectDrawCreateClipper"},
       {{"DirectDrawEnumerate", "DirectDrawEnumerateA"}, {"DirectDrawEnumerateEx", "DirectDrawEnumerateExA"}}},
      {"D3DXOF.DLL", {"DirectXFileCreate"}, {}},
      {"DSound.dll",
       {"DirectSoundCreate", "DirectSoundEnumerateW", "DirectSoundEnumerateA", "DirectSoundCaptureCreate",
        "DirectSoundCaptureEnumerateW", "DirectSoundCaptureEnumerateA"},
       {{"DirectSoundEnumerate", "DirectSoundEnumerateA"}, {"DirectSoundCaptureEnumerate", "DirectSoundCaptureEnumerateA"}}},
      {"DInput.dll",
       {"DirectInputCreateA", "DirectInputCreateW", "DirectInputCreateEx"},
       {{"DirectInputCreate", "DirectInputCreateA"}}},
      {"D3DRM.dll",
       {"D3DRMCreateColorRGB", "D3DRMCreateColorRGBA", "D3DRMColorGetRed", "D3DRMColorGetGreen", "D3DRMColorGetBlue",
        "D3DRMColorGetAlpha", "D3DRMVectorAdd", "D3DRMVectorSubtract", "D3DRMVectorReflect",
        "D3DRMVectorCrossProduct", "D3DRMVectorDotProduct", "D3DRMVectorNormalize", "D3DRMVectorModulus",
        "D3DRMVectorRotate", "D3DRMVectorScale", "D3DRMVectorRandom", "D3DRMQuaternionFromRotation",
        "D3DRMQuaternionMultiply", "D3DRMQuaternionSlerp", "D3DRMMatrixFromQuaternion",
        "D3DRMQuaternionFromMatrix", "Direct3DRMCreate"},
       {}},
  };
  return tables;
}

// Parallel to BindingTables: binding i belongs to table i and starts with the file name, no handle
// and no entries.
std::vector<TDirectXBinding>& Bindings() {
  static std::vector<TDirectXBinding> bindings = [] {
    std::vector<TDirectXBinding> v;
    for (auto& t : BindingTables()) v.push_back(TDirectXBinding{t.FileName, nullptr, {}});
    return v;
  }();
  return bindings;
}

// Set by BindDirectXLibraries and cleared by UnbindDirectXLibraries, so repeated binds do nothing
// until an unbind.
bool gBound = false;

// DirectXLibraryCache: lower-cased file name -> module handle (the entry's object).
std::unique_ptr<TStringList>& LibraryCache() {
  static std::unique_ptr<TStringList> cache;
  return cache;
}

}  // namespace

FARPROC TDirectXBinding::Entry(std::string_view Name) const {
  // Exact, case-sensitive match; an entry whose lookup failed is stored with nullptr, which gives
  // the same result as an unknown name.
  for (auto& [n, p] : Entries)
    if (n == Name) return p;
  return nullptr;
}

void BindDirectXLibraries() {
  if (gBound) return;
  gBound = true;
  // The input formats come before the library, as the input binding builds them first.
  c_dfDIKeyboard();
  c_dfDIJoystick2();
  auto& bindings = Bindings();
  const auto& tables = BindingTables();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    TDirectXBinding& b = bindings[i];
    // Cleared so binding again after an unbind does not append a second copy of every entry.
    b.Entries.clear();
    b.Handle = LoadLibraryA(tables[i].FileName);
    for (const char* e : tables[i].Entries) b.Entries.emplace_back(e, GetProcAddress(b.Handle, e));
    // Aliases are resolved after all named entries, since Entry searches the list just filled;
    // DirectDrawEnumerate takes DirectDrawEnumerateA's address, or nullptr when that lookup
    // failed.
    for (auto& [neutral, source] : tables[i].Aliases) b.Entries.emplace_back(neutral, b.Entry(source));
  }
}

void UnbindDirectXLibraries() {
  // Entry names stay; only handles and addresses are cleared, then the on-demand cache is freed
  // too.
  for (auto& b : Bindings()) {
    if (b.Handle) FreeLibrary(b.Handle);
    b.Handle = nullptr;
    for (auto& e : b.Entries) e.second = nullptr;
  }
  gBound = false;
  FreeDirectXLibraries();
}

const TDirectXBinding& DirectXBinding(std::string_view FileName) {
  // Case-insensitive; a known library that is not bound still returns its binding, with a null
  // handle. Only a name outside the table throws.
  for (auto& b : Bindings())
    if (AnsiSameText(b.FileName, FileName)) return b;
  throw Exception(Format("%s is not loaded", std::string(FileName)));
}

FARPROC LoadDirectXLibrary(std::string_view LibName, std::string_view ProcName) {
  auto& cache = LibraryCache();
  if (!cache) cache = std::make_unique<TStringList>();
  // Keyed by the lower-cased name, so "DDraw.dll" and "ddraw.dll" share one handle; a failed load
  // is not cached, so the next call tries again.
  std::string key = AnsiLowerCase(LibName);
  int i = cache->IndexOf(key);
  HMODULE handle;
  if (i < 0) {
    handle = LoadLibraryA(LibName);
    if (!handle) throw Exception(Format("%s is not loaded", std::string(LibName)));
    cache->AddObject(key, handle);
  } else {
    handle = static_cast<HMODULE>(cache->Objects(i));
  }
  FARPROC p = GetProcAddress(handle, ProcName);
  // The message names the library even when only the entry is missing.
  if (!p) throw Exception(Format("%s is not loaded", std::string(LibName)));
  return p;
}

void FreeDirectXLibraries() {
  auto& cache = LibraryCache();
  if (!cache) return;
  // Each cached module is freed once, and the list is dropped; the next LoadDirectXLibrary builds
  // a new one.
  for (int i = 0; i < cache->Count(); ++i) FreeLibrary(static_cast<HMODULE>(cache->Objects(i)));
  cache.reset();
}

// ---------------------------------------------------------------------------------------
// TDirectX

void TDirectX::SetDXResult(HRESULT Value) {
  // The value is stored even on success; only a nonzero result calls Check.
  FDXResult = Value;
  if (Value != 0) Check();
}

// ---------------------------------------------------------------------------------------
// TDXForm

namespace {
int gDXFormCount = 0;
}

TDXForm::TDXForm(TComponent* AOwner) : TForm(AOwner) {
  // Each live form counts; the style is OR-ed in on every construction, which changes nothing
  // after the first.
  ++gDXFormCount;
  HWND app = Application->Handle();
  SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TOOLWINDOW));
}

TDXForm::~TDXForm() {
  // The count is compared before it drops, so only the last form (1 to 0) clears the style;
  // without an Application the count still drops.
  if (gDXFormCount-- == 1 && Application) {
    HWND app = Application->Handle();
    SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_TOOLWINDOW));
  }
}

int TDXForm::LiveCount() { return gDXFormCount; }

void TDXForm::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  Params.ExStyle |= WS_EX_APPWINDOW;
}

void TDXForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SYSCOMMAND && Message.WParam == SC_MINIMIZE) {
    // Straight to the window's default handling, past the form's own.
    DefaultHandler(Message);
    SetWindowState(TWindowState::wsMinimized);
    return;
  }
  TForm::WndProc(Message);
}

// ---------------------------------------------------------------------------------------
// TControlSubClass

TControlSubClass::TControlSubClass(TControl* Control, TSubClassCallback Callback, void* UserData)
    : FControl(Control), FCallback(Callback), FUserData(UserData) {
  // Registered under this object, so the destructor removes exactly this hook; the callback also
  // gets Next to pass the message on.
  FControl->AddWindowProcHook(this, [this](TMessage& Message, const TWndMethod& Next) {
    FCallback(FUserData, Message, Next);
  });
}

TControlSubClass::~TControlSubClass() { FControl->RemoveWindowProcHook(this); }

// ---------------------------------------------------------------------------------------
// Hash collection

int HashOfName(std::string_view Name) {
  // The fold and the character codes are those of the 8-bit code page.
  std::string s = Utf8ToCp1251(Name, TMissingChar::Question);
  for (char& c : s) c = static_cast<char>(Cp1251Lower(static_cast<std::uint8_t>(c)));
  int len = static_cast<int>(s.size());
  int h = len * 16;
  if (len >= 2) h += static_cast<std::uint8_t>(s[0]) + static_cast<std::uint8_t>(s[static_cast<std::size_t>(len - 2)]);
  return h & 255;
}

THashCollectionItem::THashCollectionItem(TCollection* Collection) : TCollectionItem(Collection) {
  // The index is cached here and later adjusted by the destructor and SetIndex rather than
  // computed again.
  FIndex = Index();
  AddHash();
}

THashCollectionItem::~THashCollectionItem() {
  if (TCollection* c = Collection()) {
    // Every later item moves down by one once this one is removed.
    for (int i = FIndex + 1; i < c->Count(); ++i) static_cast<THashCollectionItem*>(c->Items(i))->FIndex--;
  }
  DeleteHash();
}

THashCollection* THashCollectionItem::HashCollection() const { return static_cast<THashCollection*>(Collection()); }

void THashCollectionItem::AddHash() {
  THashCollection* c = HashCollection();
  // The hash is stored even without a collection, so DeleteHash later reads a valid bucket number.
  FHash = HashOfName(FName);
  if (!c) return;
  // Pushed at the bucket's head; a null FLeft marks the head.
  THashCollectionItem*& head = c->FHash[FHash];
  FLeft = nullptr;
  FRight = head;
  if (head) head->FLeft = this;
  head = this;
}

void THashCollectionItem::DeleteHash() {
  THashCollection* c = HashCollection();
  if (FLeft) {
    FLeft->FRight = FRight;
    if (FRight) FRight->FLeft = FLeft;
  } else {
    // The bucket is reset only while this item is still its head.
    if (c && c->FHash[FHash] == this) c->FHash[FHash] = FRight;
    if (FRight) FRight->FLeft = nullptr;
  }
  FLeft = nullptr;
  FRight = nullptr;
}

void THashCollectionItem::SetName(const std::string& Value) {
  if (FName == Value) return;
  FName = Value;
  // DeleteHash must come first: it unlinks using the old FHash, which AddHash then overwrites for
  // the new name.
  DeleteHash();
  AddHash();
}

void THashCollectionItem::Assign(TPersistent* Source) {
  // Only the name is copied from another named item.
  if (auto* src = dynamic_cast<THashCollectionItem*>(Source)) {
    SetName(src->Name());
    return;
  }
  TCollectionItem::Assign(Source);
}

std::string THashCollectionItem::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

void THashCollectionItem::SetIndex(int Value) {
  if (FIndex == Value) return;
  int old = FIndex;
  TCollectionItem::SetIndex(Value);
  // Every item between the old and the new place has moved by one.
  TCollection* c = Collection();
  int lo = Min(old, Value), hi = Max(old, Value);
  // Only the span between the old and new place is renumbered, clamped to the collection; moving
  // item 5 to 2 renumbers items 2 through 5.
  for (int i = Max(lo, 0); i <= hi && i < c->Count(); ++i) static_cast<THashCollectionItem*>(c->Items(i))->FIndex = i;
}

THashCollection::THashCollection(TCollectionItemClass ItemClass) : TCollection(std::move(ItemClass)) {}

namespace {
// The published Name comes first in every named collection item's stream form.
const TClassRegistration kHashCollectionItemClass{[] {
  using T = THashCollectionItem;
  TClassInfo info;
  info.Name = "THashCollectionItem";
  info.Props = {props::String<T>("Name", &T::Name, &T::SetName)};
  return info;
}()};
}  // namespace

int THashCollection::IndexOfName(std::string_view Name) const {
  // The same hash as AddHash picks the bucket; AnsiCompareText then matches without regard to
  // case, and the cached index is returned.
  for (THashCollectionItem* item = FHash[HashOfName(Name)]; item; item = item->FRight)
    if (AnsiCompareText(item->FName, Name) == 0) return item->FIndex;
  return -1;
}

// ---------------------------------------------------------------------------------------
// Byte-angle table

namespace {
struct TCosTable {
  double Values[256];
  TCosTable() {
    // Computed in extended precision, stored as doubles.
    const long double pi = 3.14159265358979323846264338327950288L;
    // Entry i is the cosine of i/256 of a full turn: 64 gives about 0, 128 gives -1.
    for (int i = 0; i < 256; ++i) Values[i] = static_cast<double>(std::cos(static_cast<long double>(i) / 256 * 2 * pi));
  }
};
const TCosTable gCosTable;
}  // namespace

const double (&ByteAngleCosTable)[256] = gCosTable.Values;

// ---------------------------------------------------------------------------------------
// Frame timer

TCustomDXTimer::TCustomDXTimer(TComponent* AOwner) : TComponent(AOwner) {
  // Main-window messages reach AppProc, which watches activation.
  FHookToken = Application->HookMainWindow([this](TMessage& m) { return AppProc(m); });
}

TCustomDXTimer::~TCustomDXTimer() {
  // Stopping clears the idle handler and the waking timer before the hook is removed.
  Stop();
  if (Application) Application->UnhookMainWindow(FHookToken);
}

void TCustomDXTimer::DoActivate() {
  if (OnActivate) OnActivate(this);
}

void TCustomDXTimer::DoDeactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomDXTimer::DoTimer(int LagCount) {
  if (OnTimer) OnTimer(this, LagCount);
}

void TCustomDXTimer::SetInterval(std::int64_t Value) {
  if (Value == static_cast<std::int64_t>(FInterval)) return;
  // FInterval, at least 0, is the threshold; FInterval2, at least 1, is the divisor. Value 0 gives
  // a tick on every idle pass without dividing by zero.
  FInterval = static_cast<std::uint32_t>(Value < 0 ? 0 : Value);
  FInterval2 = static_cast<std::uint32_t>(Value < 1 ? 1 : Value);
}

void TCustomDXTimer::Loaded() {
  TComponent::Loaded();
  if (!HasState(csDesigning) && FEnabled) Start();
}

void TCustomDXTimer::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // While loading, only the flag changes; Loaded starts the timer afterwards.
  if (ComponentState() & (csLoading | csReading)) return;
  if (FEnabled) Start();
  else Stop();
}

void TCustomDXTimer::SetActiveOnly(bool Value) {
  if (FActiveOnly == Value) return;
  FActiveOnly = Value;
  // Suspends at once only when running and the application is already inactive.
  if (FActiveOnly && FInitialized && !Application->Active()) Suspend();
}

void TCustomDXTimer::Start() {
  Stop();
  if (!FActiveOnly || Application->Active()) Resume();
  // Marked initialized even when left suspended, so activation can resume it later.
  FInitialized = true;
}

void TCustomDXTimer::Stop() {
  if (!FInitialized) return;
  SetWaking(false);
  // Clears OnIdle whatever handler it currently holds.
  if (Application) Application->OnIdle = nullptr;
  FInitialized = false;
}

void TCustomDXTimer::Resume() {
  // Both baselines restart, so time spent suspended counts neither as lag nor against the frame
  // rate.
  FOldTime = timeGetTime();
  FOldTime2 = FOldTime;
  Application->OnIdle = [this](TObject* Sender, bool& Done) { AppIdle(Sender, Done); };
}

void TCustomDXTimer::Suspend() {
  SetWaking(false);
  Application->OnIdle = nullptr;
}

// While ticks make no frame the application waits between idle passes; a window timer of
// the application's window ends each wait within one tick, whatever other timers run.
void TCustomDXTimer::SetWaking(bool Value) {
  if (FWaking == Value || !Application) return;
  FWaking = Value;
  // The object's address is the timer id, so each timer instance owns its own window timer.
  const auto id = reinterpret_cast<UINT_PTR>(this);
  if (Value) SetTimer(Application->Handle(), id, USER_TIMER_MINIMUM);
  else KillTimer(Application->Handle(), id);
}

void TCustomDXTimer::AppIdle(TObject*, bool& Done) {
  Done = false;
  std::uint32_t t = timeGetTime();
  // Unsigned subtraction still gives the right elapsed time across a timeGetTime wraparound.
  std::uint32_t elapsed = t - FOldTime;
  if (elapsed < FInterval) return;
  FOldTime = t;
  // With FInterval 16, 50 ms elapsed gives lag 3; with FInterval 0 and 0 ms elapsed, the clamp
  // below gives 1.
  std::uint32_t lag = elapsed / FInterval2;
  if (lag < 1) lag = 1;
  ++FNowFrameRate;
  int span = Max(static_cast<std::int32_t>(t - FOldTime2), 1);
  if (span >= 1000) {
    // For example, 61 ticks over 1016 ms gives Round(60.04) = 60.
    FFrameRate = static_cast<int>(Round(static_cast<double>(FNowFrameRate) * 1000 / span));
    FNowFrameRate = 0;
    FOldTime2 = t;
  }
  // A stall gives one large lag count, as the loop has always reported it.
  FNoFrame = false;
  DoTimer(static_cast<int>(lag > 0x7FFFFFFFu ? 0x7FFFFFFFu : lag));
  // With nothing to draw the loop would only spin: the application waits instead.
  Done = FNoFrame;
  // The waking timer runs only while ticks make no frame, and is killed as soon as one does.
  SetWaking(FNoFrame);
}

bool TCustomDXTimer::AppProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_ACTIVATE:
      DoActivate();
      // Resumes or suspends only a started ActiveOnly timer; returning false lets the message go
      // on to other handlers.
      if (FInitialized && FActiveOnly) Resume();
      break;
    case CM_DEACTIVATE:
      DoDeactivate();
      if (FInitialized && FActiveOnly) Suspend();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace framework
