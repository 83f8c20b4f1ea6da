// The SDL2 backend: real windows, keyboard, mouse, message boxes and the audio device.
// It works under SDL's offscreen and dummy video drivers and under Xvfb; without an
// audio device the programs run silent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Backend.h"

struct SDL_Window;

namespace platform {

extern const TBackendOps SdlBackend;

namespace sdl {
// The SDL window behind a backend window (for the display to present into).
SDL_Window* WindowOf(TBackendWindow Window);
// Whether windows can be shown: a display answers (or SDL_VIDEODRIVER asks for one that
// draws into memory). When not, WindowError says why.
bool VideoAvailable();
// Why the last window could not be made (SDL's own words), for the program's message.
std::string WindowError();
// The one line a program says when no window can be opened: why, and how to run it
// without a display ("Program: no window can be opened (...); ... build/bin/Program").
std::string NoWindowMessage(const std::string& Program);
// A message box's text broken into lines of at most Width characters (UTF-8 code
// points): at spaces, a word longer than a line split, the text's own line ends kept. The
// desktop's box is as wide as its longest line.
std::string BreakLines(std::string_view Text, std::size_t Width);
}  // namespace sdl

}  // namespace platform
