// The machine behind the programs: a window, its events, message boxes and the audio
// device. One small table of operations per backend, chosen once at start-up:
//   - sdl: a real window, keyboard, mouse and sound through SDL2;
//   - headless: nothing on screen, events injected by tests, message boxes recorded,
//     audio pulled by hand.
// The headless backend is the default, so a test never needs a display or a sound card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using TBackendWindow = std::uint32_t;  // 0: none

enum class TBackendEventKind {
  KeyDown,
  KeyUp,
  MouseMove,
  MouseDown,
  MouseUp,
  MouseWheel,
  FocusGained,
  FocusLost,
  // What the desktop does to a window: minimised (iconified), restored from that (or
  // maximised), uncovered (shown or exposed: its picture must be made again), resized.
  Minimized,
  Restored,
  Exposed,
  Resized,
  CloseRequest,  // the user asked to close the window
  Quit,          // the session is ending
  TextInput,     // typed text, after the keyboard layout and input method: Text
};

struct TBackendEvent {
  TBackendEventKind Kind = TBackendEventKind::KeyDown;
  TBackendWindow Window = 0;
  int Scancode = 0;  // keys: USB HID usage (the values of SDL_Scancode)
  bool Repeat = false;
  int X = 0, Y = 0;  // mouse: position in the window's logical pixels; resized: the new size
  int Button = 0;    // 1 left, 2 middle, 3 right
  int Wheel = 0;     // +1 away from the user, -1 toward
  std::string Text;  // text input: UTF-8, one or more characters
};

// How a window is framed, from its window style: CreateWindow takes these and full
// screen, SetWindowStyle these alone. The icons are the caption's buttons the window asks
// for; a backend shows what its window system lets it.
enum TBackendWindowFlag : unsigned {
  bwFullScreen = 1u << 0,
  bwResizable = 1u << 1,
  bwBorderless = 1u << 2,
  bwSystemMenu = 1u << 3,
  bwMinimizeBox = 1u << 4,
  bwMaximizeBox = 1u << 5,
};

// Audio: interleaved signed 16-bit samples. The backend calls Fill from its own thread
// (sdl) or from PullAudio (headless); Fill must write Frames frames.
using TAudioFill = void (*)(void* User, std::int16_t* Out, int Frames);

// A frame handed over without its pixels, which are made only when a backend needs them: a
// backend that just keeps frames (headless) makes them when one is read back, so a frame
// that nobody reads costs no conversion. The picture is fixed when the frame is presented.
class TDeferredFrame {
 public:
  TDeferredFrame(int AWidth, int AHeight) : Width(AWidth), Height(AHeight) {}
  virtual ~TDeferredFrame() = default;
  // Writes the Width x Height pixels (0x00RRGGBB, rows packed).
  virtual void Pixels(std::uint32_t* Out) const = 0;
  const int Width, Height;
};

struct TBackendOps {
  const char* Name;
  bool (*Init)();
  void (*Shutdown)();

  // Windows. Flags: TBackendWindowFlag.
  TBackendWindow (*CreateWindow)(const char* Title, int Width, int Height, unsigned Flags);
  void (*DestroyWindow)(TBackendWindow Window);
  void (*ShowWindow)(TBackendWindow Window, bool Show);
  void (*SetWindowTitle)(TBackendWindow Window, const char* Title);
  // The frame's flags of a window that exists (full screen stays as it is).
  void (*SetWindowStyle)(TBackendWindow Window, unsigned Flags);
  void (*MinimizeWindow)(TBackendWindow Window);
  // Brings a minimised window back (nothing for one that is not minimised).
  void (*RestoreWindow)(TBackendWindow Window);
  // Whether the window keeps focus once shown with nothing taking it away (offscreen and
  // headless windows stay active).
  bool (*HasFocus)(TBackendWindow Window);

  // Shows a frame of 32-bit pixels (0x00RRGGBB) in the window, scaled to the window with
  // its aspect kept; Vsync waits for the display's refresh. The window goes on showing it,
  // also when it is uncovered, until the next frame.
  void (*Present)(TBackendWindow Window, const std::uint32_t* Pixels, int Width, int Height, int PitchBytes,
                  bool Vsync);
  // Present for a frame whose pixels are made when read back; nullptr where every frame is
  // shown at once (the caller then makes the pixels and calls Present).
  void (*PresentDeferred)(TBackendWindow Window, std::shared_ptr<const TDeferredFrame> Frame, bool Vsync);
  void (*SetFullScreen)(TBackendWindow Window, bool FullScreen);

  // Events: Poll takes the next pending one; Wait blocks until one is pending or the
  // timeout passes (0xFFFFFFFF: no timeout).
  bool (*PollEvent)(TBackendEvent* Event);
  void (*WaitEvent)(std::uint32_t TimeoutMs);

  // A modal message box. Flags and result as MessageBoxA (MB_*, ID*).
  int (*MessageBox)(const char* Text, const char* Caption, unsigned Flags);

  // Audio device: false when there is none (the program then runs silent).
  bool (*AudioOpen)(int Rate, int Channels, TAudioFill Fill, void* User);
  void (*AudioClose)();
  // Held while the mixer changes what Fill reads.
  void (*AudioLock)();
  void (*AudioUnlock)();

  // The system's mouse pointer over the program's windows.
  void (*ShowCursor)(bool Show);
  // What the window shows now, as 0x00RRGGBB rows of the last presented frame's size;
  // false when nothing was presented (or the display cannot be read back).
  bool (*ReadFrame)(TBackendWindow Window, std::vector<std::uint32_t>& Pixels, int& Width, int& Height);
};

const TBackendOps& Backend();
// Chooses the backend; the previous one is shut down. nullptr selects headless.
void SelectBackend(const TBackendOps* Ops);

extern const TBackendOps HeadlessBackend;

}  // namespace platform
