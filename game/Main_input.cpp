// The keys and the mouse. The form sees every key first: the typed codes (the decimal
// virtual-key codes of the keys pressed, run together), Enter in the name field, Escape on
// the intro and, during play, Escape and F1. The display's mouse events move the cursor,
// set the click latch that the menu driver takes, and steer the ship with the mouse.
#include "game/Main.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/VirtualKeys.h"

namespace game {

// (a) armour, (b) god mode, (c) timed weapon A, (d) timed weapon B, (e) a primary level,
// (f) rockets, (g) every mission open.
const std::array<std::string_view, TypedCodeCount> TypedCodeWords = {
    "IRONHULL", "GODLIKE", "BLAZE", "CROSSFIRES", "POWERSURGE", "ROCKETSALVO", "UNLOCK"};

std::string TypedCodeOf(std::string_view Word) {
  std::string digits;
  // A letter's virtual-key code is its capital's character code.
  for (char c : Word) digits += std::to_string(static_cast<int>(c >= 'a' && c <= 'z' ? c - 32 : c));
  return digits;
}

void TMainForm::FormKeyDown(TObject*, WORD& Key, unsigned) {
  TypedCodeBuffer += std::to_string(Key);
  // Auto-repeat would grow the buffer without end; no code is longer than 22 digits.
  if (TypedCodeBuffer.size() > TypedCodeBufferLimit)
    TypedCodeBuffer.erase(0, TypedCodeBuffer.size() - TypedCodeBufferLimit);
  CodeTimeout = 4;
  MatchTypedCode();
  if (Key == VK_RETURN && CurrentScreen == "topranks" && NameEntryOpen()) FinishNameEntry();
  if (Key == VK_ESCAPE && (CurrentScreen == "intro3" || CurrentScreen == "intro4")) {
    CurrentScreen = "mainmenu";
    CreateMainMenu();
    BrightnessFadeLevel = -200;
    BrightnessFadeStep = 6;
    if (Settings.MusicLevel > 0) {
      OpenMusic(MenuMusic);
      if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
    }
  }
  if (Key == VK_ESCAPE || Key == VK_F1) PlayKeyDown(Key);
}

void TMainForm::MatchTypedCode() {
  for (int code = 0; code < TypedCodeCount; ++code) {
    if (TypedCodeBuffer != TypedCodeOf(TypedCodeWords[static_cast<std::size_t>(code)])) continue;
    TypedCodeBuffer.clear();
    CodeTimeout = -10;
    if (code == tcRockets) {
      Player.SecondaryKind = 1;
      Player.Ammunition = Player.Ammunition > 95 ? 99 : Player.Ammunition + 4;
      SetPicture(SecondaryIcon, InterFaceList, "secondary1");
      SWeaponTextout();
      PlayEffect("bonus2");
    } else if (code == tcAllMissions) {
      if (CurrentScreen == "mainmenu") {
        Player.Status = 10;
        PlayEffect("bonus2");
      }
    } else if (CurrentScreen == "game" || CurrentScreen == "pause") {
      ApplyTypedCode(code);
      PlayEffect("bonus2");
    }
    return;
  }
}

void TMainForm::DXDrawMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button == TMouseButton::mbLeft) ClickLatch = true;
  else if (Button == TMouseButton::mbRight) RightButtonHeld = true;
}

void TMainForm::DXDrawMouseUp(TObject*, TMouseButton, TShiftState, int, int) { RightButtonHeld = false; }

void TMainForm::DXDrawMouseMove(TObject*, TShiftState, int X, int Y) {
  PointerX = X;
  PointerY = Y;
  if (Cursor) {
    Cursor->X = X;
    Cursor->Y = Y;
  }
  if (PointerX < 100) PointerX = 100;
  if (PointerX > 730) PointerX = 730;
  if (CurrentScreen == "game") {
    PointerX = Trunc32(X * 0.7875 + 100);
    if (Settings.Controls == 1 && Ship) Ship->X = PointerX;
  }
}

}  // namespace game
