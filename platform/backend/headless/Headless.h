// The headless backend's controls for tests and the scripted runner: inject events, read
// what message boxes were shown (and choose their answers), pull audio by hand.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Backend.h"

namespace platform::headless {

void InjectEvent(const TBackendEvent& Event);
// Convenience forms; Window 0 means the active window.
void InjectKey(int Scancode, bool Down, TBackendWindow Window = 0);
void InjectMouseMove(int X, int Y, TBackendWindow Window = 0);
void InjectMouseButton(int Button, bool Down, int X, int Y, TBackendWindow Window = 0);
void InjectFocus(TBackendWindow Window, bool Gained);
// What a window manager does to a window, as the SDL backend reports it: the window is
// minimised and loses the focus; it is restored, uncovered and takes the focus; it is
// uncovered (exposed). Window 0 means the last window made.
void MinimizeByUser(TBackendWindow Window = 0);
void RestoreByUser(TBackendWindow Window = 0);
void Expose(TBackendWindow Window = 0);
// Typed text (UTF-8), as the input method would deliver it.
void InjectText(std::string_view Utf8, TBackendWindow Window = 0);

struct TMessageBoxRecord {
  std::string Text;
  std::string Caption;
  unsigned Flags;
  int Result;
};
// Every message box shown since the last Clear, in order.
const std::vector<TMessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();
// Answers for the next message boxes, in order; when none is queued a box answers with
// its first button (IDOK, or IDYES for the yes/no kinds).
void QueueMessageBoxAnswer(int Result);

struct TWindowState {
  TBackendWindow Id;
  std::string Title;
  int Width, Height;
  bool Visible;
  bool Minimized;
  unsigned Flags;  // TBackendWindowFlag: as created, then as last set
};
std::vector<TWindowState> Windows();

// The last frame presented to a window (empty when none), and how many were presented. A
// frame presented deferred gets its pixels here, at the first read; a reference kept from
// an earlier call shows them only after another call.
struct TFrame {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;  // 0x00RRGGBB, rows packed
  int Count = 0;
};
const TFrame& LastFrame(TBackendWindow Window);

// Audio: whether a device is open, and rendering Frames frames from it.
bool AudioIsOpen();
std::vector<std::int16_t> PullAudio(int Frames);
// Makes the next AudioOpen calls fail (a machine without a sound card).
void SetAudioAvailable(bool Available);

// Whether the system pointer is shown (ShowCursor).
bool CursorShown();

// Forgets every window, event, message box and the audio device.
void Reset();

}  // namespace platform::headless
