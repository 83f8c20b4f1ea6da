// The script's commands and expectations: the table the runner reads a script with.
//
//   frames N | wait MS | pace MS (frames of MS milliseconds from then on)
//   key VK [down|up] | type TEXT
//   move X Y | click [left|right] | button left|right down|up
//   joy X Y | joybutton N down|up
//   window lost|back|minimise|restore|expose (what the desktop does to the game's window)
//   quit | restart | shot FILE.bmp
//   expect [within MS] screen NAME | caption TEXT | sound NAME | music FILE | text TEXT | sprite NAME
//                      | sprites NAME COUNT (shown with that picture)
//                      | message TEXT | ini Section.Key=VALUE | ini Section.Key!=VALUE
//
// VK is a decimal virtual-key code or a key's name (ESCAPE, RETURN, F1, A, ...).
#include <algorithm>
#include <cstdlib>

#include "apps/orbanel-script/ScriptRunner.h"
#include "framework/display/DIB.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/core/VirtualKeys.h"
#include "platform/ddraw/DDraw.h"
#include "platform/toolkit/IniFiles.h"

namespace script {

namespace {

using namespace platform;
using framework::TImageSprite;
using framework::TSprite;

// A key by its decimal code or its name; 0 when neither.
unsigned VirtualKeyOf(std::string Name) {
  // Name is taken by value, so the upper-casing and prefix stripping below never touch the
  // caller's string.
  long code;
  // A decimal from 1 to 254 is used as the code itself, before any name lookup. So "7" gives code
  // 7 and not the key for the digit 7. "0" is outside that range and falls through to the
  // single-character case, giving 48.
  if (ScriptNumber(Name, 1, 254, code)) return static_cast<unsigned>(code);
  // Names are compared in upper case, so "esc", "Escape" and "ESC" all match the same entry.
  Name = UpperCase(Name);
  // A leading "VK_" is dropped, so "VK_RETURN" and "RETURN" both resolve through the table below.
  if (Name.rfind("VK_", 0) == 0) Name.erase(0, 3);
  // A single letter or digit is returned as its own character value, so "a" (upper-cased to "A")
  // gives 65.
  if (Name.size() == 1 && ((Name[0] >= 'A' && Name[0] <= 'Z') || (Name[0] >= '0' && Name[0] <= '9')))
    return static_cast<unsigned char>(Name[0]);
  // "F" followed by 1..12 counts up from VK_F1, so "F5" gives VK_F1 + 4. "F13" fails the range,
  // finds no table entry and ends with 0.
  if (Name.size() >= 2 && Name[0] == 'F' && ScriptNumber(Name.substr(1), 1, 12, code)) return VK_F1 + static_cast<unsigned>(code) - 1;
  // Several spellings share one code (ESC/ESCAPE, ENTER/RETURN, CTRL/CONTROL, BACK/BACKSPACE). The
  // list is scanned in order, so the first match wins.
  static const std::pair<const char*, unsigned> names[] = {
      {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},     {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},
      {"SPACE", VK_SPACE},   {"TAB", VK_TAB},        {"BACK", VK_BACK},     {"BACKSPACE", VK_BACK},
      {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},    {"UP", VK_UP},         {"DOWN", VK_DOWN},
      {"SHIFT", VK_SHIFT},   {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL}, {"DELETE", VK_DELETE}};
  for (const auto& [n, vk] : names)
    if (Name == n) return vk;
  // 0 means no key. The "key" command's check turns it into a "no key" message, so its run never
  // receives 0.
  return 0;
}

// The key that types a character, where it has one.
unsigned KeyOfCharacter(char32_t C) {
  // A lower-case letter maps to the same key as its upper-case form, so typing "a" presses the key
  // with code 65.
  if (C >= 'a' && C <= 'z') return static_cast<unsigned>(C - 'a' + 'A');
  // Upper-case letters and digits map to their own character values. No shift key is pressed for
  // capitals.
  if ((C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')) return static_cast<unsigned>(C);
  if (C == ' ') return VK_SPACE;
  // Punctuation and any non-ASCII character get no key; the "type" command then sends them as text
  // only.
  return 0;
}

// An empty result means the word count lies within Min..Max, which is how every check reports
// success. Args(L, 0, 0, "quit") rejects any word after the command.
std::string Args(const TScriptLine& L, std::size_t Min, std::size_t Max, const char* Usage) {
  return L.Words.size() < Min || L.Words.size() > Max ? std::string("usage: ") + Usage : std::string();
}

// Only "down" or "up" are accepted. On any other word Down is left as it was and false is
// returned, so callers set a default before calling.
bool DownUp(const std::string& Word, bool& Down) {
  if (Word == "down") Down = true;
  else if (Word == "up") Down = false;
  else return false;
  return true;
}

// Left gives 1 and right gives 3. The 0 for anything else doubles as false in the checks that
// reject unknown button words.
int MouseButtonOf(const std::string& Word) { return Word == "left" ? 1 : Word == "right" ? 3 : 0; }

// Writes the last frame the display layer presented. A false return makes the "shot" command fail
// its line.
bool WriteShot(const std::string& Path) {
  const TDDrawFrame& f = DDrawLastFrame();
  return framework::SaveRgbPixelsToFile(Path, f.Width, f.Height, f.Pixels.data());
}

// The centre of a sprite, for the pointer.
void PointAt(TScriptRunner& R, const TSprite* S) {
  // A null sprite leaves the pointer where it is. X and Y are truncated before half the size is
  // added: X 100.7 with Width 31 gives 100 + 15 = 115.
  if (S) R.MouseMove(static_cast<int>(S->X) + S->Width / 2, static_cast<int>(S->Y) + S->Height / 2);
}

// The press and the release are split by one frame, so the game sees the button down for a frame.
// The release is delivered with whatever frame the caller runs next.
void Click(TScriptRunner& R, int Button) {
  R.MouseButton(Button, true);
  R.Frame();
  R.MouseButton(Button, false);
}

// "quit": as a player leaves, through the screen's exit button and the question's OK.
void Quit(TScriptRunner& R, const TScriptLine& L) {
  // Each screen with an exit has its own button. Any other screen fails the line without sending
  // any input.
  game::TMainForm* f = R.Form();
  const std::string screen = f->CurrentScreen;
  game::TInterFaceSprite* exit = screen == "mainmenu" ? f->ExitGameButton
                                 : screen == "pause"  ? f->PauseMenuExit
                                 : screen == "gameover" ? f->GameOverExitButton
                                                        : nullptr;
  if (!exit) {
    R.Fail(L, "quit: the screen \"" + screen + "\" offers no exit");
    return;
  }
  // The main menu takes clicks once its fade-in is over; the game-over buttons once shown.
  R.FramesUntil(5000, [&] { return R.Form() && R.Form()->BrightnessFadeStep <= 0 && exit->Visible; });
  PointAt(R, exit);
  Click(R, 1);
  // The exit click must bring up the "message" screen, which holds the question; otherwise the
  // line fails before any OK click.
  if (!R.FramesUntil(1000, [&] { return R.Form() && R.Form()->CurrentScreen == "message"; })) {
    R.Fail(L, "quit: the exit question did not open");
    return;
  }
  // The pointer is moved onto the question's OK button, read from the form after the click in case
  // the form changed.
  PointAt(R, R.Form()->AysOk);
  Click(R, 1);
  // Passing requires the runner to report the game ended within the limit, not just that OK was
  // clicked.
  if (!R.FramesUntil(2000, [&] { return R.Ended(); })) {
    R.Fail(L, "quit: the game did not end");
    return;
  }
  R.Pass();
}

// The shown sprites under S whose picture is Name.
int SpritesShown(const TSprite* S, const std::string& Name) {
  // Counts depth-first over the whole tree below S, not S itself. Both image sprites and
  // background sprites match when their picture's name matches case-insensitively.
  int n = 0;
  for (TSprite* c : S->Children()) {
    // A hidden sprite is skipped together with all its children, because the recursion below is
    // never reached for it.
    if (!c->Visible) continue;
    if (auto* image = dynamic_cast<const TImageSprite*>(c); image && image->Image && SameText(image->Image->Name(), Name))
      ++n;
    else if (auto* map = dynamic_cast<const framework::TBackgroundSprite*>(c);
             map && map->Image && SameText(map->Image->Name(), Name))
      ++n;
    // Children of a matching sprite are counted too, so an orb carrying sparks of the same picture
    // adds them all.
    n += SpritesShown(c, Name);
  }
  return n;
}

// Backslashes become slashes so "music\a.mid" and "music/a.mid" compare equal. Case is handled by
// SameText at the call.
std::string NativeMusicName(std::string Name) {
  for (char& c : Name)
    if (c == '\\') c = '/';
  return Name;
}

using TCheck = std::function<std::string(const TScriptLine&)>;

// Check returns an empty string for a well-formed line, or the message to report. Run acts on the
// runner. AfterEnd is false unless given, and only "restart" and "shot" below set it.
TScriptCommand Command(std::string Name, TCheck Check, std::function<void(TScriptRunner&, const TScriptLine&)> Run,
                       bool AfterEnd = false) {
  TScriptCommand c;
  c.Name = std::move(Name);
  c.Check = std::move(Check);
  c.Run = std::move(Run);
  c.AfterEnd = AfterEnd;
  return c;
}

// Test returns whether the expectation holds and fills Found with what was seen instead. Settled
// is empty except for "sound", where it moves the runner's sound mark.
TScriptExpectation Expectation(std::string Name, TCheck Check,
                               std::function<bool(TScriptRunner&, const TScriptLine&, std::string&)> Test,
                               bool AfterEnd = false, std::function<void(TScriptRunner&)> Settled = {}) {
  TScriptExpectation e;
  e.Name = std::move(Name);
  e.Check = std::move(Check);
  e.Test = std::move(Test);
  e.AfterEnd = AfterEnd;
  e.Settled = std::move(Settled);
  return e;
}

// Each run lambda reads its words with atoi and without size checks. That relies on the paired
// check having accepted exactly that shape of line.
void RegisterCommands() {
  RegisterScriptCommand(Command("frames", [](const TScriptLine& L) {
                           long n;
                           // A single word in 0..10000000, so the atoi in the run lambda always
                           // fits an int.
                           return L.Words.size() == 1 && ScriptNumber(L.Words[0], 0, 10000000, n) ? "" : "usage: frames N";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) { R.Frames(std::atoi(L.Words[0].c_str())); }));
  RegisterScriptCommand(Command("wait", [](const TScriptLine& L) {
                           long n;
                           return L.Words.size() == 1 && ScriptNumber(L.Words[0], 0, 100000000, n) ? "" : "usage: wait MS";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           const int ms = std::atoi(L.Words[0].c_str());
                           // Milliseconds are rounded up to whole frames: 50 ms at 16 ms a frame
                           // gives (50 + 15) / 16 = 4 frames. "wait 0" gives no frame at all.
                           R.Frames((ms + R.FrameMs() - 1) / R.FrameMs());
                         }));
  RegisterScriptCommand(Command("pace", [](const TScriptLine& L) {
                           long n;
                           // The lower bound of 1 keeps FrameMs non-zero, which the division in
                           // "wait" depends on.
                           return L.Words.size() == 1 && ScriptNumber(L.Words[0], 1, 1000, n) ? "" : "usage: pace MS (1..1000)";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) { R.SetFrameMs(std::atoi(L.Words[0].c_str())); }));
  RegisterScriptCommand(Command("key", [](const TScriptLine& L) {
                           bool down;
                           // One or two words, and a second word must be down or up. The result of
                           // DownUp goes into a throwaway flag.
                           if (L.Words.empty() || L.Words.size() > 2 || (L.Words.size() == 2 && !DownUp(L.Words[1], down)))
                             return std::string("usage: key VK [down|up]");
                           // An unknown key name fails at check time, with the name quoted in the
                           // message.
                           return VirtualKeyOf(L.Words[0]) ? std::string() : "no key \"" + L.Words[0] + "\"";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           const unsigned vk = VirtualKeyOf(L.Words[0]);
                           bool down = true;
                           // With an explicit direction only that one edge is sent, and no frame
                           // runs, so "key A down" holds the key until a later "key A up".
                           if (L.Words.size() == 2) {
                             DownUp(L.Words[1], down);
                             R.Key(vk, down);
                             return;
                           }
                           // Without a direction the key is tapped: down, one frame, then up, with
                           // the release left for the next frame.
                           R.Key(vk, true);
                           R.Frame();
                           R.Key(vk, false);
                         }));
  RegisterScriptCommand(Command("type", [](const TScriptLine& L) { return L.Rest.empty() ? "usage: type TEXT" : ""; },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           // DecodeUtf8 moves i past one whole character, so start..i spans that
                           // character's UTF-8 bytes. Each character costs one frame: "Hi!" takes
                           // three, and "!" is sent as text with no key.
                           for (std::size_t i = 0; i < L.Rest.size();) {
                             const std::size_t start = i;
                             const unsigned vk = KeyOfCharacter(DecodeUtf8(L.Rest, i));
                             if (vk) R.Key(vk, true);
                             // The text goes out even when a key was pressed, so the game gets
                             // both the key event and the character.
                             R.Text(L.Rest.substr(start, i - start));
                             R.Frame();
                             if (vk) R.Key(vk, false);
                           }
                         }));
  RegisterScriptCommand(Command("move", [](const TScriptLine& L) {
                           long v;
                           // v is only a range check; both coordinates must lie within
                           // -10000..10000.
                           return L.Words.size() == 2 && ScriptNumber(L.Words[0], -10000, 10000, v) &&
                                          ScriptNumber(L.Words[1], -10000, 10000, v)
                                      ? ""
                                      : "usage: move X Y";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           R.MouseMove(std::atoi(L.Words[0].c_str()), std::atoi(L.Words[1].c_str()));
                         }));
  RegisterScriptCommand(Command("click", [](const TScriptLine& L) {
                           // No word means left. More than one word, or an unknown word, gives the
                           // usage message.
                           return L.Words.size() > 1 || (L.Words.size() == 1 && !MouseButtonOf(L.Words[0]))
                                      ? "usage: click [left|right]"
                                      : "";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           // Click runs one frame between press and release, as "key" does for a
                           // tap.
                           Click(R, L.Words.empty() ? 1 : MouseButtonOf(L.Words[0]));
                         }));
  RegisterScriptCommand(Command("button", [](const TScriptLine& L) {
                           bool down;
                           // Both words are required, unlike "click", so a press and its release
                           // can be placed frames apart.
                           return L.Words.size() == 2 && MouseButtonOf(L.Words[0]) && DownUp(L.Words[1], down)
                                      ? ""
                                      : "usage: button left|right down|up";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           bool down = true;
                           DownUp(L.Words[1], down);
                           R.MouseButton(MouseButtonOf(L.Words[0]), down);
                         }));
  RegisterScriptCommand(Command("joy", [](const TScriptLine& L) {
                           long v;
                           // Each axis must lie within -1000..1000, checked separately.
                           return L.Words.size() == 2 && ScriptNumber(L.Words[0], -1000, 1000, v) &&
                                          ScriptNumber(L.Words[1], -1000, 1000, v)
                                      ? ""
                                      : "usage: joy X Y (each -1000..1000)";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           R.JoystickAxes(std::atoi(L.Words[0].c_str()), std::atoi(L.Words[1].c_str()));
                         }));
  RegisterScriptCommand(Command("joybutton", [](const TScriptLine& L) {
                           long n;
                           bool down;
                           // Buttons are numbered 1..8 and need an explicit down or up.
                           return L.Words.size() == 2 && ScriptNumber(L.Words[0], 1, 8, n) && DownUp(L.Words[1], down)
                                      ? ""
                                      : "usage: joybutton N down|up (N 1..8)";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           bool down = true;
                           DownUp(L.Words[1], down);
                           R.JoystickButton(std::atoi(L.Words[0].c_str()), down);
                         }));
  RegisterScriptCommand(Command("window", [](const TScriptLine& L) {
                           // Exactly one of the five desktop events is accepted, matched
                           // case-sensitively.
                           static const char* const what[] = {"lost", "back", "minimise", "restore", "expose"};
                           const bool known = L.Words.size() == 1 && std::any_of(std::begin(what), std::end(what),
                                                                                  [&](const char* w) { return L.Words[0] == w; });
                           return known ? "" : "usage: window lost|back|minimise|restore|expose";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           // One frame runs right after the event so the game reacts before the
                           // next line.
                           R.WindowEvent(L.Words[0]);
                           R.Frame();
                         }));
  // Quit does its own waiting and reports pass or fail through the runner.
  RegisterScriptCommand(Command("quit", [](const TScriptLine& L) { return Args(L, 0, 0, "quit"); }, Quit));
  // "restart": the program run again over the settings file it left (after quit, or as a
  // killed process leaves it).
  RegisterScriptCommand(Command("restart", [](const TScriptLine& L) { return Args(L, 0, 0, "restart"); },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           // The only command here that reports a pass itself on success.
                           if (R.Restart()) R.Pass();
                           else R.Fail(L, "restart: the game did not start");
                         },
                         true));
  RegisterScriptCommand(Command("shot", [](const TScriptLine& L) {
                           // The name must be longer than ".bmp" and end in it, ignoring case:
                           // "a.BMP" is accepted, while ".bmp" alone is rejected.
                           return L.Words.size() == 1 && L.Words[0].size() > 4 &&
                                          LowerCase(L.Words[0].substr(L.Words[0].size() - 4)) == ".bmp"
                                      ? ""
                                      : "usage: shot FILE.bmp";
                         },
                         [](TScriptRunner& R, const TScriptLine& L) {
                           // The name is resolved through ScriptPath before writing. A failed
                           // write names the word as the script gave it.
                           if (!WriteShot(R.ScriptPath(L.Words[0]))) R.Fail(L, "shot: no frame to write to " + L.Words[0]);
                         },
                         true));

  // Expectations ---------------------------------------------------------------------------
  RegisterScriptExpectation(Expectation("screen", [](const TScriptLine& L) { return Args(L, 1, 1, "expect screen NAME"); },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               // Found carries the current screen name, quoted, for the failure
                               // report.
                               Found = "\"" + R.Form()->CurrentScreen + "\"";
                               return R.Form()->CurrentScreen == L.Words[0];
                             }));
  RegisterScriptExpectation(Expectation("caption", [](const TScriptLine& L) { return L.Rest.empty() ? "usage: expect caption TEXT" : ""; },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               // The caption is read from the form's window handle and must equal
                               // the whole rest of the line.
                               const std::string caption = GetWindowText(R.Form()->Handle());
                               Found = "\"" + caption + "\"";
                               return caption == L.Rest;
                             }));
  RegisterScriptExpectation(Expectation("sound", [](const TScriptLine& L) { return Args(L, 1, 1, "expect sound NAME"); },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               // The sounds since the mark that the game's window still holds.
                               const auto& log = R.Form()->SoundLog;
                               // SoundLog holds only the latest entries. first is the overall
                               // number of its oldest entry: with 250 sounds logged and 100 held,
                               // first is 150.
                               const std::size_t first = R.Form()->SoundsLogged - log.size();
                               // The scan starts at the later of the mark and the oldest held
                               // entry. With the mark at 120 and first at 150, the sounds
                               // 120..149, no longer held, are skipped.
                               for (std::size_t n = std::max(R.SoundMark, first); n < R.Form()->SoundsLogged; ++n) {
                                 const std::string& sound = log[n - first];
                                 if (SameText(sound, L.Words[0])) return true;
                                 // Every later sound that does not match is collected for the
                                 // report.
                                 Found += (Found.empty() ? "" : " ") + sound;
                               }
                               if (Found.empty()) Found = "no sound";
                               return false;
                             },
                             false,
                             [](TScriptRunner& R) {
                               // When it runs, the mark moves to the current count, so a later
                               // "expect sound" looks only at sounds logged after it.
                               if (R.Form()) R.SoundMark = R.Form()->SoundsLogged;
                             }));
  RegisterScriptExpectation(Expectation("music", [](const TScriptLine& L) { return Args(L, 1, 1, "expect music FILE"); },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               const music::TMusicPlayer* p = R.Form()->MusicPlayer;
                               // No player, or an empty file name, reads as "no music open".
                               const std::string open = p ? p->StreamInfo().FileName : std::string();
                               Found = open.empty() ? "no music open" : "\"" + open + "\"";
                               return !open.empty() && SameText(NativeMusicName(open), NativeMusicName(L.Words[0]));
                             }));
  RegisterScriptExpectation(Expectation("text", [](const TScriptLine& L) { return L.Rest.empty() ? "usage: expect text TEXT" : ""; },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               // Passes when any text drawn in the frame contains the line's text
                               // as a substring. Empty texts are left out of the report.
                               for (const std::string& t : R.Form()->FrameTexts) {
                                 if (t.find(L.Rest) != std::string::npos) return true;
                                 if (!t.empty()) Found += (Found.empty() ? "\"" : ", \"") + t + "\"";
                               }
                               if (Found.empty()) Found = "no text";
                               return false;
                             }));
  RegisterScriptExpectation(Expectation("sprite", [](const TScriptLine& L) { return Args(L, 1, 1, "expect sprite NAME"); },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               Found = "none shown";
                               // Counts from the engine's root, so any level of the sprite tree
                               // can match. The fixed Found is only shown on failure.
                               return SpritesShown(R.Form()->DXSpriteEngine->Engine(), L.Words[0]) > 0;
                             }));
  RegisterScriptExpectation(Expectation("sprites", [](const TScriptLine& L) {
                               long n;
                               return L.Words.size() == 2 && ScriptNumber(L.Words[1], 0, 100000, n)
                                          ? ""
                                          : "usage: expect sprites NAME COUNT";
                             },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               const int n = SpritesShown(R.Form()->DXSpriteEngine->Engine(), L.Words[0]);
                               Found = std::to_string(n);
                               // The count must match exactly, so "expect sprites orb 0" passes
                               // when no visible sprite uses that picture.
                               return n == std::atoi(L.Words[1].c_str());
                             }));
  RegisterScriptExpectation(Expectation("message", [](const TScriptLine& L) { return L.Rest.empty() ? "usage: expect message TEXT" : ""; },
                             [](TScriptRunner&, const TScriptLine& L, std::string& Found) {
                               // Searches every message box the headless backend recorded for the
                               // line's text as a substring.
                               for (const auto& box : headless::MessageBoxes()) {
                                 if (box.Text.find(L.Rest) != std::string::npos) return true;
                                 Found += (Found.empty() ? "\"" : ", \"") + box.Text + "\"";
                               }
                               if (Found.empty()) Found = "no message box";
                               return false;
                             },
                             true));
  RegisterScriptExpectation(Expectation("ini", [](const TScriptLine& L) {
                               const std::size_t dot = L.Rest.find('.'), eq = L.Rest.find('=');
                               // Needs a dot that is not first and an '=' at least two places
                               // after it. "a.=x" is rejected (eq 2 < 3), and so is "a=b.c", whose
                               // '=' comes before the dot.
                               return dot == std::string::npos || eq == std::string::npos || dot == 0 || eq < dot + 2
                                          ? "usage: expect ini Section.Key=VALUE"
                                          : "";
                             },
                             [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
                               const std::size_t dot = L.Rest.find('.'), eq = L.Rest.find('=');
                               // For "!=" the '!' is cut off the key. In "Sound.Volume!=0" the dot
                               // is at 5, '=' at 13 and end at 12, so the key is the 6 characters
                               // "Volume".
                               const std::size_t end = L.Rest[eq - 1] == '!' ? eq - 1 : eq;
                               const std::string section = L.Rest.substr(0, dot), key = L.Rest.substr(dot + 1, end - dot - 1);
                               // The settings file is read afresh from the program folder on each
                               // test, so writes the game made since the last frame are seen.
                               TMemIniFile ini(R.ProgramFolder() + "/game.INI");
                               // A missing key fails both forms, including "!=".
                               if (!ini.ValueExists(section, key)) {
                                 Found = "no such key";
                                 return false;
                               }
                               const std::string value = ini.ReadString(section, key, "");
                               Found = "\"" + value + "\"";
                               // "Key!=VALUE": any other value.
                               const bool other = L.Rest[eq - 1] == '!';
                               // The expected value is everything after '='. For "!=" the equality
                               // result is inverted, so any other present value passes.
                               return (value == L.Rest.substr(eq + 1)) != other;
                             },
                             true));
}

// Constructing this object hands RegisterCommands to the registrar, which is how the table above
// gets registered.
const TScriptRegistrar Registered(RegisterCommands);

}  // namespace

}  // namespace script
