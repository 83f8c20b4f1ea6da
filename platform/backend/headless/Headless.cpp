/*
 * Runs the platform backend in memory, with no display, sound device or user. One process-wide
 * TState, reached through S(), holds every window, presented frame, queued event, message box and
 * audio setting. The operations in the anonymous namespace are published through HeadlessBackend.
 * The public functions after them let tests inject events, queue message-box answers, read frames
 * and pull audio from that same state. Poll hands events out in the order they were queued,
 * whether a test injected them or a user-action helper queued them.
 */
#include "platform/backend/headless/Headless.h"

#include <algorithm>
#include <map>

#include "platform/core/Clock.h"
#include "platform/core/Windows.h"

namespace platform::headless {
namespace {

struct TState {
  std::deque<TBackendEvent> Events;
  std::vector<TMessageBoxRecord> Boxes;
  // Box takes these from the front, so answers are used in the order they were queued.
  std::deque<int> Answers;
  // Keyed by id in a sorted map, so rbegin() is the highest id still present, which WindowOrLast
  // relies on.
  std::map<TBackendWindow, TWindowState> Windows;
  std::map<TBackendWindow, TFrame> Frames;
  // Frames presented without their pixels, made into Frames when read back.
  std::map<TBackendWindow, std::shared_ptr<const TDeferredFrame>> Deferred;
  // Ids start at 1, leaving 0 free to mean the last window made. They only count up, so none is
  // reused until Reset.
  TBackendWindow NextWindow = 1;
  bool AudioAvailable = true;
  bool AudioOpen = false;
  int AudioChannels = 2;
  TAudioFill Fill = nullptr;
  void* FillUser = nullptr;
  bool CursorShown = true;
};

TState& S() {
  // A function-local static, built at first use and shared by every function in this file.
  static TState s;
  return s;
}

bool Init() { return true; }
void Shutdown() {}

TBackendWindow CreateWin(const char* Title, int Width, int Height, unsigned Flags) {
  auto& s = S();
  TBackendWindow id = s.NextWindow++;
  // A new window starts hidden and not minimised, and a null Title is stored as empty.
  s.Windows[id] = TWindowState{id, Title ? Title : "", Width, Height, false, false, Flags};
  return id;
}

void DestroyWin(TBackendWindow W) { S().Windows.erase(W); }

void ShowWin(TBackendWindow W, bool Show) {
  auto it = S().Windows.find(W);
  if (it == S().Windows.end()) return;
  it->second.Visible = Show;
  // Showing a window also clears Minimized; hiding it leaves that flag as it was.
  if (Show) it->second.Minimized = false;
}

void SetTitle(TBackendWindow W, const char* Title) {
  auto it = S().Windows.find(W);
  if (it != S().Windows.end()) it->second.Title = Title ? Title : "";
}

void SetStyle(TBackendWindow W, unsigned Flags) {
  auto it = S().Windows.find(W);
  // The full-screen bit keeps its value from creation and every other bit is replaced. Example:
  // created with bwResizable|bwFullScreen, then SetStyle(bwBorderless) gives
  // bwBorderless|bwFullScreen.
  if (it != S().Windows.end()) it->second.Flags = (it->second.Flags & bwFullScreen) | (Flags & ~bwFullScreen);
}

void Minimize(TBackendWindow W) {
  auto it = S().Windows.find(W);
  if (it != S().Windows.end()) it->second.Minimized = true;
}

void Restore(TBackendWindow W) {
  auto it = S().Windows.find(W);
  if (it != S().Windows.end()) it->second.Minimized = false;
}

// Every id counts as focused, including ids that name no window.
bool HasFocus(TBackendWindow) { return true; }

void Queue(TBackendEventKind Kind, TBackendWindow Window) {
  TBackendEvent e;
  e.Kind = Kind;
  e.Window = Window;
  S().Events.push_back(e);
}

TBackendWindow WindowOrLast(TBackendWindow W) {
  // With no windows at all, 0 is returned unchanged.
  if (W == 0 && !S().Windows.empty()) return S().Windows.rbegin()->first;
  return W;
}

void Present(TBackendWindow W, const std::uint32_t* Pixels, int Width, int Height, int PitchBytes, bool) {
  // Null pixels or an empty size are ignored and do not add to Count.
  if (!Pixels || Width <= 0 || Height <= 0) return;
  // Dropping any pending deferred frame stops a later read from overwriting these pixels with an
  // older picture.
  S().Deferred.erase(W);
  TFrame& f = S().Frames[W];
  f.Width = Width;
  f.Height = Height;
  f.Pixels.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
  // PitchBytes is the source row stride in bytes, so padded rows are packed tightly. Example:
  // Width 3 with PitchBytes 16 copies 3 pixels from each 16-byte row.
  for (int y = 0; y < Height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(Pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * PitchBytes);
    std::copy(row, row + Width, f.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * Width);
  }
  ++f.Count;
}

void PresentDeferred(TBackendWindow W, std::shared_ptr<const TDeferredFrame> Frame, bool) {
  // Size and Count change at once, but Pixels keeps its old contents until Shown renders the
  // frame.
  if (!Frame || Frame->Width <= 0 || Frame->Height <= 0) return;
  TFrame& f = S().Frames[W];
  f.Width = Frame->Width;
  f.Height = Frame->Height;
  ++f.Count;
  // This replaces any earlier deferred frame, so only the latest one is ever rendered.
  S().Deferred[W] = std::move(Frame);
}

// The window's frame with its pixels made, if they were not yet.
TFrame* Shown(TBackendWindow W) {
  auto& s = S();
  auto it = s.Frames.find(W);
  if (it == s.Frames.end()) return nullptr;
  if (auto d = s.Deferred.find(W); d != s.Deferred.end()) {
    TFrame& f = it->second;
    f.Pixels.resize(static_cast<std::size_t>(f.Width) * static_cast<std::size_t>(f.Height));
    d->second->Pixels(f.Pixels.data());
    // Erasing the entry means the deferred frame is rendered once; later reads reuse those pixels.
    s.Deferred.erase(d);
  }
  return &it->second;
}

void SetFullScreen(TBackendWindow, bool) {}

bool Poll(TBackendEvent* E) {
  auto& q = S().Events;
  if (q.empty()) return false;
  *E = q.front();
  q.pop_front();
  return true;
}

// Nothing can arrive from outside: the wait only lets the (possibly manual) clock run
// on to the next timer.
void Wait(std::uint32_t TimeoutMs) {
  // A pending event ends the wait at once, so a caller is never delayed while work is waiting.
  if (!S().Events.empty() || TimeoutMs == 0xFFFFFFFFu) return;
  CurrentClock().Sleep(TimeoutMs);
}

int Box(const char* Text, const char* Caption, unsigned Flags) {
  auto& s = S();
  int result;
  if (!s.Answers.empty()) {
    result = s.Answers.front();
    s.Answers.pop_front();
  } else {
    // The low four bits of Flags select the button kind. A queued answer is used as it is,
    // whatever buttons the box has.
    unsigned kind = Flags & 0xF;
    result = (kind == MB_YESNO || kind == MB_YESNOCANCEL) ? IDYES : IDOK;
  }
  s.Boxes.push_back(TMessageBoxRecord{Text ? Text : "", Caption ? Caption : "", Flags, result});
  return result;
}

bool AudioOpen(int, int Channels, TAudioFill Fill, void* User) {
  auto& s = S();
  // Rate is ignored. Opening fails only after SetAudioAvailable(false), and a second open replaces
  // the fill callback.
  if (!s.AudioAvailable) return false;
  s.AudioOpen = true;
  s.AudioChannels = Channels;
  s.Fill = Fill;
  s.FillUser = User;
  return true;
}

void AudioClose() {
  auto& s = S();
  s.AudioOpen = false;
  s.Fill = nullptr;
  s.FillUser = nullptr;
}

// The fill callback runs only inside PullAudio on the caller's thread, so there is nothing to
// lock.
void AudioLock() {}
void AudioUnlock() {}

void ShowCursor(bool Show) { S().CursorShown = Show; }
bool ReadWin(TBackendWindow W, std::vector<std::uint32_t>& Pixels, int& Width, int& Height) {
  // Going through Shown makes a deferred frame's pixels before they are copied out.
  const TFrame* f = Shown(W);
  if (!f) return false;
  Pixels = f->Pixels;
  Width = f->Width;
  Height = f->Height;
  return true;
}

}  // namespace

void InjectEvent(const TBackendEvent& Event) { S().Events.push_back(Event); }

void InjectKey(int Scancode, bool Down, TBackendWindow Window) {
  TBackendEvent e;
  e.Kind = Down ? TBackendEventKind::KeyDown : TBackendEventKind::KeyUp;
  e.Scancode = Scancode;
  e.Window = Window;
  InjectEvent(e);
}

void InjectMouseMove(int X, int Y, TBackendWindow Window) {
  TBackendEvent e;
  e.Kind = TBackendEventKind::MouseMove;
  e.X = X;
  e.Y = Y;
  e.Window = Window;
  InjectEvent(e);
}

void InjectMouseButton(int Button, bool Down, int X, int Y, TBackendWindow Window) {
  TBackendEvent e;
  e.Kind = Down ? TBackendEventKind::MouseDown : TBackendEventKind::MouseUp;
  e.Button = Button;
  e.X = X;
  e.Y = Y;
  e.Window = Window;
  InjectEvent(e);
}

void InjectFocus(TBackendWindow Window, bool Gained) {
  Queue(Gained ? TBackendEventKind::FocusGained : TBackendEventKind::FocusLost, Window);
}

void MinimizeByUser(TBackendWindow Window) {
  // Minimized is queued before FocusLost, in that order.
  Window = WindowOrLast(Window);
  Minimize(Window);
  Queue(TBackendEventKind::Minimized, Window);
  Queue(TBackendEventKind::FocusLost, Window);
}

void RestoreByUser(TBackendWindow Window) {
  Window = WindowOrLast(Window);
  Restore(Window);
  Queue(TBackendEventKind::Restored, Window);
  Queue(TBackendEventKind::Exposed, Window);
  Queue(TBackendEventKind::FocusGained, Window);
}

void Expose(TBackendWindow Window) { Queue(TBackendEventKind::Exposed, WindowOrLast(Window)); }

void InjectText(std::string_view Utf8, TBackendWindow Window) {
  TBackendEvent e;
  e.Kind = TBackendEventKind::TextInput;
  e.Text = std::string(Utf8);
  e.Window = Window;
  InjectEvent(e);
}

const std::vector<TMessageBoxRecord>& MessageBoxes() { return S().Boxes; }
void ClearMessageBoxes() { S().Boxes.clear(); }
void QueueMessageBoxAnswer(int Result) { S().Answers.push_back(Result); }

std::vector<TWindowState> Windows() {
  std::vector<TWindowState> out;
  for (auto& [id, w] : S().Windows) out.push_back(w);
  return out;
}

const TFrame& LastFrame(TBackendWindow Window) {
  static const TFrame none;
  const TFrame* f = Shown(Window);
  // A window with no frame gets a shared static empty frame, not null.
  return f ? *f : none;
}

bool AudioIsOpen() { return S().AudioOpen; }

std::vector<std::int16_t> PullAudio(int Frames) {
  auto& s = S();
  // The buffer holds Frames times the channel count from the last open, and starts zeroed.
  // Example: 512 stereo frames give 1024 samples. A closed device returns silence, and Frames of 0
  // or less return an empty vector.
  std::vector<std::int16_t> out(static_cast<std::size_t>(Frames > 0 ? Frames : 0) * static_cast<std::size_t>(s.AudioChannels));
  if (s.AudioOpen && s.Fill && Frames > 0) s.Fill(s.FillUser, out.data(), Frames);
  return out;
}

void SetAudioAvailable(bool Available) { S().AudioAvailable = Available; }

bool CursorShown() { return S().CursorShown; }

// This also makes audio available again, shows the cursor and restarts window ids at 1.
void Reset() { S() = TState(); }

}  // namespace platform::headless

namespace platform {

// The entries must follow TBackendOps field order. Unlike a backend that shows frames at once,
// this one supplies PresentDeferred.
const TBackendOps HeadlessBackend = {
    "headless",
    headless::Init,
    headless::Shutdown,
    headless::CreateWin,
    headless::DestroyWin,
    headless::ShowWin,
    headless::SetTitle,
    headless::SetStyle,
    headless::Minimize,
    headless::Restore,
    headless::HasFocus,
    headless::Present,
    headless::PresentDeferred,
    headless::SetFullScreen,
    headless::Poll,
    headless::Wait,
    headless::Box,
    headless::AudioOpen,
    headless::AudioClose,
    headless::AudioLock,
    headless::AudioUnlock,
    headless::ShowCursor,
    headless::ReadWin,
};

}  // namespace platform
