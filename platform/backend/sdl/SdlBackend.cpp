#include "platform/backend/sdl/SdlBackend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/backend/sdl/SdlJoystick.h"
#include "platform/core/CodePage.h"
#include "platform/core/Windows.h"

namespace platform {
namespace {

struct TSdlWindow {
  SDL_Window* Window = nullptr;
  // The frame the window shows: the last one presented, and until then the window's size
  // at its making. The pointer's positions are given in its pixels.
  int FrameW = 0, FrameH = 0;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;  // of the frame's size
  bool Vsync = false;
};

void FreeRenderer(TSdlWindow& w) {
  if (w.Texture) SDL_DestroyTexture(w.Texture);
  if (w.Renderer) SDL_DestroyRenderer(w.Renderer);
  w.Texture = nullptr;
  w.Renderer = nullptr;
}

struct TState {
  bool VideoUp = false;
  std::string VideoError;
  std::map<TBackendWindow, TSdlWindow> Windows;
  std::map<Uint32, TBackendWindow> BySdlId;
  TBackendWindow NextWindow = 1;
  SDL_AudioDeviceID Audio = 0;
  TAudioFill Fill = nullptr;
  void* FillUser = nullptr;
  int Channels = 2;
};

TState& S() {
  static TState s;
  return s;
}

// Holds back what the system libraries under SDL write to standard error while it lives
// (a Wayland client without XDG_RUNTIME_DIR, ALSA without a sound card): the programs
// report such failures once, in their own words.
class TQuietStderr {
 public:
  TQuietStderr() {
    std::fflush(stderr);
    FSaved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (FSaved >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~TQuietStderr() {
    if (FSaved < 0) return;
    std::fflush(stderr);
    ::dup2(FSaved, 2);
    ::close(FSaved);
  }
  TQuietStderr(const TQuietStderr&) = delete;
  TQuietStderr& operator=(const TQuietStderr&) = delete;

 private:
  int FSaved = -1;
};

// SDL falls back to drawing into memory when it finds no display; that counts as a window
// only when asked for by name (SDL_VIDEODRIVER), as the tests do.
bool InvisibleDriverUnasked() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  return !wanted || !std::strstr(wanted, driver);
}

// Starts the video subsystem; the reason of a failure is kept for the program's message.
bool EnsureVideo() {
  auto& s = S();
  if (s.VideoUp) return true;
  bool up;
  {
    TQuietStderr quiet;
    up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  }
  if (up && InvisibleDriverUnasked()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    s.VideoError = "no display found: DISPLAY or WAYLAND_DISPLAY names none that answers";
    return false;
  }
  if (!up) {
    s.VideoError = SDL_GetError();
    return false;
  }
  s.VideoUp = true;
  // SDL turns text input on with its video (there is no screen keyboard here): typed text
  // comes as text events, after the keyboard layout and any input method.
  return true;
}

bool Init() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  RegisterJoystickProvider("sdl", &sdl::JoystickProvider());
  return SDL_Init(0) == 0;
}

void Shutdown() {
  auto& s = S();
  if (s.Audio) SDL_CloseAudioDevice(s.Audio);
  for (auto& [id, w] : s.Windows) {
    FreeRenderer(w);
    SDL_DestroyWindow(w.Window);
  }
  s = TState();
  SDL_Quit();
}

// SDL2 sets a window's resizing and its border, nothing of its caption's buttons: the
// system menu, minimise and maximise icons stay the window manager's choice. (On X11 a
// window that cannot be resized gets a fixed size, and window managers then offer no
// maximise for it.)
TBackendWindow CreateWin(const char* Title, int Width, int Height, unsigned Flags) {
  if (!EnsureVideo()) return 0;
  Uint32 f = SDL_WINDOW_HIDDEN;
  if (Flags & bwResizable) f |= SDL_WINDOW_RESIZABLE;
  if (Flags & bwBorderless) f |= SDL_WINDOW_BORDERLESS;
  if (Flags & bwFullScreen) f |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow(Title ? Title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   Width > 0 ? Width : 1, Height > 0 ? Height : 1, f);
  if (!w) {
    S().VideoError = SDL_GetError();
    return 0;
  }
  auto& s = S();
  TBackendWindow id = s.NextWindow++;
  s.Windows[id] = TSdlWindow{w, std::max(Width, 1), std::max(Height, 1)};
  s.BySdlId[SDL_GetWindowID(w)] = id;
  return id;
}

void DestroyWin(TBackendWindow W) {
  auto& s = S();
  auto it = s.Windows.find(W);
  if (it == s.Windows.end()) return;
  s.BySdlId.erase(SDL_GetWindowID(it->second.Window));
  FreeRenderer(it->second);
  SDL_DestroyWindow(it->second.Window);
  s.Windows.erase(it);
}

SDL_Window* Win(TBackendWindow W) {
  auto it = S().Windows.find(W);
  return it == S().Windows.end() ? nullptr : it->second.Window;
}

void ShowWin(TBackendWindow W, bool Show) {
  if (SDL_Window* w = Win(W)) {
    if (Show) {
      SDL_ShowWindow(w);
      SDL_RaiseWindow(w);
    } else {
      SDL_HideWindow(w);
    }
  }
}

void SetTitle(TBackendWindow W, const char* Title) {
  if (SDL_Window* w = Win(W)) SDL_SetWindowTitle(w, Title ? Title : "");
}

void SetStyle(TBackendWindow W, unsigned Flags) {
  if (SDL_Window* w = Win(W)) {
    SDL_SetWindowResizable(w, (Flags & bwResizable) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowBordered(w, (Flags & bwBorderless) ? SDL_FALSE : SDL_TRUE);
  }
}

void Minimize(TBackendWindow W) {
  if (SDL_Window* w = Win(W)) SDL_MinimizeWindow(w);
}

void Restore(TBackendWindow W) {
  if (SDL_Window* w = Win(W)) SDL_RestoreWindow(w);
}

bool HasFocus(TBackendWindow W) {
  SDL_Window* w = Win(W);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS);
}

// Where a frame lies in a window (or on the renderer's output) of the given size: scaled
// to fill it with its aspect kept, centred between black bars.
SDL_Rect PictureRect(int Width, int Height, int FrameW, int FrameH) {
  const auto wide = static_cast<std::int64_t>(Width) * FrameH, tall = static_cast<std::int64_t>(Height) * FrameW;
  SDL_Rect r{0, 0, Width, Height};
  if (wide > tall) r.w = static_cast<int>((tall + FrameH / 2) / FrameH);
  else if (tall > wide) r.h = static_cast<int>((wide + FrameW / 2) / FrameW);
  r.x = (Width - r.w) / 2;
  r.y = (Height - r.h) / 2;
  return r;
}

// Shows the window's frame. The renderer is given no logical size: SDL would then scale the
// pointer's positions itself, and they are mapped to the frame here (ToFrame), once.
void Draw(TSdlWindow& w) {
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(w.Renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
  const SDL_Rect to = PictureRect(ow, oh, w.FrameW, w.FrameH);
  SDL_RenderClear(w.Renderer);
  SDL_RenderCopy(w.Renderer, w.Texture, nullptr, &to);
  SDL_RenderPresent(w.Renderer);
}

void Present(TBackendWindow W, const std::uint32_t* Pixels, int Width, int Height, int PitchBytes, bool Vsync) {
  auto it = S().Windows.find(W);
  if (it == S().Windows.end() || !Pixels || Width <= 0 || Height <= 0) return;
  TSdlWindow& w = it->second;
  if (w.Renderer && w.Vsync != Vsync) FreeRenderer(w);
  if (!w.Renderer) {
    Uint32 flags = Vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    w.Renderer = SDL_CreateRenderer(w.Window, -1, flags);
    if (!w.Renderer) w.Renderer = SDL_CreateRenderer(w.Window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.Renderer) return;
    w.Vsync = Vsync;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  }
  if (!w.Texture || w.FrameW != Width || w.FrameH != Height) {
    if (w.Texture) SDL_DestroyTexture(w.Texture);
    w.Texture = SDL_CreateTexture(w.Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (!w.Texture) return;
    w.FrameW = Width;
    w.FrameH = Height;
  }
  SDL_UpdateTexture(w.Texture, nullptr, Pixels, PitchBytes);
  Draw(w);
}

// An uncovered window shows its last frame again: the window system keeps no picture of
// it for us.
void Reshow(TBackendWindow W) {
  auto it = S().Windows.find(W);
  if (it != S().Windows.end() && it->second.Renderer && it->second.Texture) Draw(it->second);
}

void SetFullScreen(TBackendWindow W, bool FullScreen) {
  if (SDL_Window* w = Win(W)) SDL_SetWindowFullscreen(w, FullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Maps a position in a window to the pixel of its frame under it. A position over the
// bars beside a scaled frame counts as the frame's nearest edge, so the programs never see
// one outside their picture while the pointer is in the window (a full screen holds it
// there). Outside the window (a button held while the pointer left it) a position goes on
// beyond the frame's edge, as the window system reports a captured pointer.
void ToFrame(TBackendWindow W, int& X, int& Y) {
  auto it = S().Windows.find(W);
  if (it == S().Windows.end()) return;
  const TSdlWindow& w = it->second;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w.Window, &ww, &wh);
  if (ww <= 0 || wh <= 0) return;
  const bool inWindow = X >= 0 && X < ww && Y >= 0 && Y < wh;
  const SDL_Rect r = PictureRect(ww, wh, w.FrameW, w.FrameH);
  auto map = [inWindow](int V, int From, int Span, int Size) {
    const auto p = static_cast<int>(std::floor(static_cast<double>(V - From) * Size / Span));
    return inWindow ? std::clamp(p, 0, Size - 1) : p;
  };
  X = map(X, r.x, r.w, w.FrameW);
  Y = map(Y, r.y, r.h, w.FrameH);
}

bool Poll(TBackendEvent* E) {
  if (!S().VideoUp) return false;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    TBackendEvent e;
    auto window = [&](Uint32 id) {
      auto it = S().BySdlId.find(id);
      return it == S().BySdlId.end() ? TBackendWindow(0) : it->second;
    };
    switch (ev.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        e.Kind = ev.type == SDL_KEYDOWN ? TBackendEventKind::KeyDown : TBackendEventKind::KeyUp;
        e.Window = window(ev.key.windowID);
        e.Scancode = ev.key.keysym.scancode;
        e.Repeat = ev.key.repeat != 0;
        break;
      case SDL_MOUSEMOTION:
        e.Kind = TBackendEventKind::MouseMove;
        e.Window = window(ev.motion.windowID);
        e.X = ev.motion.x;
        e.Y = ev.motion.y;
        ToFrame(e.Window, e.X, e.Y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        e.Kind = ev.type == SDL_MOUSEBUTTONDOWN ? TBackendEventKind::MouseDown : TBackendEventKind::MouseUp;
        e.Window = window(ev.button.windowID);
        e.Button = ev.button.button == SDL_BUTTON_LEFT ? 1 : ev.button.button == SDL_BUTTON_MIDDLE ? 2 : 3;
        e.X = ev.button.x;
        e.Y = ev.button.y;
        ToFrame(e.Window, e.X, e.Y);
        break;
      case SDL_MOUSEWHEEL:
        e.Kind = TBackendEventKind::MouseWheel;
        e.Window = window(ev.wheel.windowID);
        e.Wheel = ev.wheel.y;
        e.X = ev.wheel.mouseX;
        e.Y = ev.wheel.mouseY;
        ToFrame(e.Window, e.X, e.Y);
        break;
      case SDL_WINDOWEVENT:
        e.Window = window(ev.window.windowID);
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: e.Kind = TBackendEventKind::FocusGained; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: e.Kind = TBackendEventKind::FocusLost; break;
          case SDL_WINDOWEVENT_CLOSE: e.Kind = TBackendEventKind::CloseRequest; break;
          case SDL_WINDOWEVENT_MINIMIZED: e.Kind = TBackendEventKind::Minimized; break;
          // A window maximised is no longer minimised; its frame is scaled to the new size.
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED: e.Kind = TBackendEventKind::Restored; break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_EXPOSED:
            Reshow(e.Window);
            e.Kind = TBackendEventKind::Exposed;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.Kind = TBackendEventKind::Resized;
            e.X = ev.window.data1;
            e.Y = ev.window.data2;
            break;
          default: continue;
        }
        break;
      case SDL_TEXTINPUT:
        e.Kind = TBackendEventKind::TextInput;
        e.Window = window(ev.text.windowID);
        e.Text = ev.text.text;
        break;
      case SDL_QUIT:
        e.Kind = TBackendEventKind::Quit;
        break;
      default:
        continue;
    }
    *E = e;
    return true;
  }
  return false;
}

void Wait(std::uint32_t TimeoutMs) {
  if (!S().VideoUp) {
    SDL_Delay(TimeoutMs == 0xFFFFFFFFu ? 10 : TimeoutMs);
    return;
  }
  SDL_WaitEventTimeout(nullptr, TimeoutMs == 0xFFFFFFFFu ? -1 : static_cast<int>(TimeoutMs));
}

// The characters of a line in a message box: about 60 fit an 800-wide screen in the box's
// font, with its margins.
constexpr std::size_t kBoxLineChars = 60;

int Box(const char* Text, const char* Caption, unsigned Flags) {
  unsigned kind = Flags & 0xF;
  SDL_MessageBoxButtonData ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"}};
  SDL_MessageBoxButtonData okCancel[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
                                         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Отмена"}};
  SDL_MessageBoxButtonData yesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Да"},
                                      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "Нет"}};
  SDL_MessageBoxButtonData yesNoCancel[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Да"},
                                            {0, IDNO, "Нет"},
                                            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Отмена"}};
  SDL_MessageBoxData data{};
  data.flags = (Flags & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
               : (Flags & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
  data.title = Caption ? Caption : "";
  const std::string lines = sdl::BreakLines(Text ? Text : "", kBoxLineChars);
  data.message = lines.c_str();
  int fallback = IDOK;
  if (kind == MB_OKCANCEL) data.buttons = okCancel, data.numbuttons = 2;
  else if (kind == MB_YESNO) data.buttons = yesNo, data.numbuttons = 2, fallback = IDYES;
  else if (kind == MB_YESNOCANCEL) data.buttons = yesNoCancel, data.numbuttons = 3, fallback = IDYES;
  else data.buttons = ok, data.numbuttons = 1;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
    // No way to ask (offscreen or dummy video): say it on the console, on one line as it
    // came, and take the default.
    std::fprintf(stderr, "%s: %s\n", data.title, Text ? Text : "");
    return fallback;
  }
  return pressed;
}

void AudioCallback(void* User, Uint8* Stream, int Len) {
  auto& s = *static_cast<TState*>(User);
  int frames = Len / (2 * s.Channels);
  if (s.Fill) s.Fill(s.FillUser, reinterpret_cast<std::int16_t*>(Stream), frames);
  else SDL_memset(Stream, 0, static_cast<std::size_t>(Len));
}

bool AudioOpen(int Rate, int Channels, TAudioFill Fill, void* User) {
  auto& s = S();
  if (s.Audio) return false;
  // Without a sound card the program runs silent, and says nothing of it.
  TQuietStderr quiet;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = Rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(Channels);
  want.samples = 1024;
  want.callback = AudioCallback;
  want.userdata = &s;
  s.Fill = Fill;
  s.FillUser = User;
  s.Channels = Channels;
  s.Audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!s.Audio) {
    s.Fill = nullptr;
    return false;
  }
  SDL_PauseAudioDevice(s.Audio, 0);
  return true;
}

void AudioClose() {
  auto& s = S();
  if (!s.Audio) return;
  SDL_CloseAudioDevice(s.Audio);
  s.Audio = 0;
  s.Fill = nullptr;
  s.FillUser = nullptr;
}

void AudioLock() {
  if (S().Audio) SDL_LockAudioDevice(S().Audio);
}

void AudioUnlock() {
  if (S().Audio) SDL_UnlockAudioDevice(S().Audio);
}

void ShowCursor(bool Show) {
  if (S().VideoUp) SDL_ShowCursor(Show ? SDL_ENABLE : SDL_DISABLE);
}

// Reads the renderer's picture back: what the window shows, at the frame's size (a scaled
// picture is sampled back to it).
bool ReadFrame(TBackendWindow W, std::vector<std::uint32_t>& Pixels, int& Width, int& Height) {
  auto it = S().Windows.find(W);
  if (it == S().Windows.end() || !it->second.Renderer || !it->second.Texture) return false;
  TSdlWindow& w = it->second;
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(w.Renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return false;
  const SDL_Rect shown = PictureRect(ow, oh, w.FrameW, w.FrameH);
  std::vector<std::uint32_t> read(static_cast<std::size_t>(shown.w) * static_cast<std::size_t>(shown.h));
  if (SDL_RenderReadPixels(w.Renderer, &shown, SDL_PIXELFORMAT_RGB888, read.data(), shown.w * 4) != 0) return false;
  Width = w.FrameW;
  Height = w.FrameH;
  Pixels.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
  // The pixel under the middle of each of the frame's.
  auto under = [](int I, int Shown, int Size) {
    return static_cast<std::size_t>((2 * I + 1) * static_cast<std::int64_t>(Shown) / (2 * Size));
  };
  for (int y = 0; y < Height; ++y) {
    const std::size_t row = under(y, shown.h, Height) * static_cast<std::size_t>(shown.w);
    for (int x = 0; x < Width; ++x)
      Pixels[static_cast<std::size_t>(y) * Width + x] = read[row + under(x, shown.w, Width)] & 0xFFFFFF;
  }
  return true;
}

}  // namespace

namespace sdl {
SDL_Window* WindowOf(TBackendWindow Window) { return Win(Window); }
bool VideoAvailable() { return EnsureVideo(); }
std::string WindowError() {
  const std::string& e = S().VideoError;
  return e.empty() ? std::string("no video device") : e;
}
std::string NoWindowMessage(const std::string& Program) {
  return Program + ": no window can be opened (" + WindowError() +
         "); run it in a graphical session, or without one under xvfb-run (xvfb-run -s \"-screen 0 800x600x24\" "
         "build/bin/" + Program + ")";
}
std::string BreakLines(std::string_view Text, std::size_t Width) {
  std::string out;
  out.reserve(Text.size() + Text.size() / std::max<std::size_t>(Width, 1));
  bool firstLine = true;
  for (std::string_view rest = Text;;) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!firstLine) out += '\n';
    firstLine = false;
    std::size_t used = 0;  // characters on the line being made
    bool firstWord = true;
    for (;;) {
      const std::size_t space = line.find(' ');
      std::string_view word = line.substr(0, space);
      std::size_t n = Utf8Length(word);
      if (!firstWord) {
        if (used + 1 + n <= Width) {
          out += ' ';
          ++used;
        } else {
          out += '\n';
          used = 0;
        }
      }
      firstWord = false;
      // A word longer than a line (a path) is cut into lines of whole characters; it
      // starts a line of its own, as any word that did not fit.
      while (Width > 0 && n > Width) {
        const std::size_t cut = Utf8Offset(word, Width);
        out.append(word.substr(0, cut));
        out += '\n';
        word.remove_prefix(cut);
        n -= Width;
      }
      out.append(word);
      used += n;
      if (space == std::string_view::npos) break;
      line.remove_prefix(space + 1);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}
}  // namespace sdl

const TBackendOps SdlBackend = {
    "sdl",
    Init,
    Shutdown,
    CreateWin,
    DestroyWin,
    ShowWin,
    SetTitle,
    SetStyle,
    Minimize,
    Restore,
    HasFocus,
    Present,
    nullptr,  // every frame is shown at once
    SetFullScreen,
    Poll,
    Wait,
    Box,
    AudioOpen,
    AudioClose,
    AudioLock,
    AudioUnlock,
    ShowCursor,
    ReadFrame,
};

}  // namespace platform
