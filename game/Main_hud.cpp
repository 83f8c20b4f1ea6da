// The heads-up display and the interface sprites: the pilot's face with its radio voices,
// the digit writers (a digit sprite shows d by standing on frame d), the shared moves of
// every interface sprite's step (the "ready" banner, the level banners, the door panels,
// the face's return to rest) and the volume rows of the sound page.
#include "game/Main.h"
#include "platform/core/Random.h"

namespace game {

namespace {

// Variants per voice group; the table's fifth entry of group 1 is never chosen.
constexpr int VoiceVariants[FaceAnimGroups + 1] = {0, 4, 3, 2, 1, 1, 2, 3, 3};

// Skips a null sprite, so the digit writers can still be called after KillPlaySprites has set the
// digit pointers to null.
void ShowDigit(TImageSprite* Digit, int Value) {
  if (Digit) Digit->FramePosition = Value;
}

// Expects a non-null Face; its only callers are in InterfaceStep, which test Face first.
// FramePosition and FrameLooped are left as they are, and InterfaceStep sets looping right after
// the call.
void FaceAtRest(TMainForm& F) {
  F.SetPicture(F.Face, F.InterFaceList, "face_empty");
  F.Face->FrameCount = 40;
  F.Face->FrameSpeed = 0.02;
  F.Face->FirstFrame = 0;
}

}  // namespace

// Values of 10 or more show the first two characters of their decimal text, so 42 shows 4 and 2
// and 123 shows 1 and 2. Smaller values, zero included, get a leading 0, so 7 shows 0 and 7.
void ShowTwoDigits(TImageSprite* First, TImageSprite* Second, std::int32_t Value) {
  if (Value >= 10) {
    const std::string text = std::to_string(Value);
    ShowDigit(First, text[0] - '0');
    ShowDigit(Second, text[1] - '0');
  } else {
    ShowDigit(First, 0);
    ShowDigit(Second, Value);
  }
}

void TMainForm::AnimAteFace(const std::string& Picture, int FrameCount, double FrameSpeed, int HoldTicks, bool Looped,
                            int Group) {
  // Group 0 plays exactly the picture, speed, length and hold the caller gives, with no voice.
  if (Group == 0) {
    if (Face) {
      SetPicture(Face, InterFaceList, Picture);
      Face->FrameSpeed = FrameSpeed;
      Face->FrameLooped = Looped;
      Face->FrameCount = FrameCount;
      Face->FramePosition = 0;
      Face->FirstFrame = 0;
    }
    FaceHoldCount = HoldTicks;
    return;
  }
  // A group outside 1..FaceAnimGroups leaves the face, the hold count and the sound untouched.
  if (Group < 1 || Group > FaceAnimGroups) return;
  // The variant counts from 1, both as the FaceAnimTable column and as the number at the end of
  // the voice name.
  const int variant = Random(VoiceVariants[Group]) + 1;
  const TFaceAnim& anim = FaceAnimTable[Group][variant];
  if (Face) {
    SetPicture(Face, InterFaceList, Picture);
    // Only face_speak and face_hit get a new speed; any other picture keeps the sprite's previous
    // FrameSpeed.
    if (Picture == "face_speak") Face->FrameSpeed = anim.FrameSpeed;
    else if (Picture == "face_hit") Face->FrameSpeed = FrameSpeed;
    Face->FrameLooped = Looped;
    Face->FrameCount = FrameCount;
    Face->FramePosition = 0;
    Face->FirstFrame = 0;
  }
  // InterfaceStep sends face_speak back to rest once FaceHoldCount is at or below 0. Pictures
  // other than these two leave the hold count as it was.
  if (Picture == "face_speak") FaceHoldCount = anim.FrameCount;
  else if (Picture == "face_hit") FaceHoldCount = HoldTicks;
  if (Settings.RadioVoxLevel > 0) {
    // The name is the group, then "b", then the variant: group 3, variant 2 gives "3b2".
    const std::string voice = Numbered(Numbered("", Group).append("b"), variant);
    const int channels = Settings.Channels;
    // Channels 1 pans to -300, 2 pans to +300 and 0 to the centre. Any other value passes no pan
    // at all.
    const int pan = channels == 1 ? -300 : channels == 2 ? 300 : 0;
    // The level maps linearly: 10 gives 0, 5 gives -1000 and 1 gives -1800.
    PlayWave(VoiceList, voice, Settings.RadioVoxLevel * 200 - 2000, channels >= 0 && channels <= 2 ? &pan : nullptr);
  }
}

void TMainForm::ScoresTextout(const std::string& Text) {
  // Writes at most seven characters into ScoreDigits[1..7], one digit frame each: "0001250" gives
  // frames 0,0,0,1,2,5,0. A shorter text leaves the remaining digits as they were.
  for (int i = 1; i <= 7 && i <= static_cast<int>(Text.size()); ++i) ShowDigit(ScoreDigits[i], Text[static_cast<std::size_t>(i - 1)] - '0');
}

void TMainForm::SWeaponTextout() {
  ShowTwoDigits(AmmoDigits[1], AmmoDigits[2], Player.Ammunition);
  // An empty secondary weapon switches its icon to the empty picture, while the digits still show
  // 00.
  if (Player.Ammunition <= 0) SetPicture(SecondaryIcon, InterFaceList, "secondary0");
}

void TMainForm::TWeaponTextout(int Kind) {
  // Kind 1 reads weapon A's seconds and kind 2 reads weapon B's; any other kind changes nothing.
  if (Kind != 1 && Kind != 2) return;
  const std::int32_t seconds = Kind == 1 ? Player.TimedWeaponASeconds : Player.TimedWeaponBSeconds;
  // The digits are shown first and hidden again below once the time is spent, so a weapon at 0
  // seconds leaves them hidden.
  for (TInterFaceSprite* d : TimedDigits)
    if (d) d->Visible = true;
  ShowTwoDigits(TimedDigits[1], TimedDigits[2], seconds);
  if (seconds <= 0)
    for (TInterFaceSprite* d : TimedDigits)
      if (d) d->Visible = false;
}

// ---------------------------------------------------------------------------------------
// The interface sprites' step.

void TInterFaceSprite::Advance(int MoveCount) {
  // Kept so that a wrap can be detected after the base class has moved the frame.
  const double before = FramePosition;
  TImageSpriteEx::Advance(MoveCount);
  if (!MainForm) return;
  // A step of a frame or more can carry the face past frame 39 and round to the start:
  // that counts as having reached it.
  const bool wrapped = this == MainForm->Face && FramePosition < before;
  // The shared moves run once per call, that is once for each interface sprite that advances.
  // Every speed in InterfaceStep is therefore per call, not per frame.
  MainForm->InterfaceStep(this, MoveCount, wrapped);
}

void TMainForm::InterfaceStep(TInterFaceSprite* Sprite, int MoveCount, bool FaceWrapped) {
  const std::string& s = CurrentScreen;
  const double m = MoveCount;
  if (ReadyBanner) {
    if (s == "ready") {
      // MoveCount 30 moves the banner 0.5 to the left per call, until it rests at 154.
      if (ReadyBanner->X > 154) ReadyBanner->X -= m / 60;
      else ReadyBanner->X = 154;
    } else if (s == "game") {
      // In play the banner drifts right at 0.02 per unit of MoveCount and is hidden once it
      // reaches 800.
      if (ReadyBanner->X < 800) {
        ReadyBanner->X += m * 0.02;
      } else {
        ReadyBanner->X = 800;
        ReadyBanner->Visible = false;
      }
    }
  }
  const bool results = s == "levelcomplete" || s == "gameover";
  // The level texts ride on the upper shutter at fixed offsets (mission +11, level +50, episode
  // +145), so they slide in and out with it.
  if ((results || s == "ready" || s == "newlevel") && Stvorka1) {
    if (NewLevelEpisode) NewLevelEpisode->Y = Stvorka1->Y + 145;
    if (NewLevelMission) NewLevelMission->Y = Stvorka1->Y + 11;
    if (NewLevelLevel) NewLevelLevel->Y = Stvorka1->Y + 50;
  }
  // On the result screens with ShutterState "open", the two panels close over the screen at
  // MoveCount/95 per call. The upper one stops at 0 and the lower one at 278. The game-over
  // buttons appear only once the upper panel has arrived.
  if (results && ShutterState == "open" && Stvorka1 && Stvorka2) {
    if (Stvorka1->Y < 0) Stvorka1->Y += m / 95;
    if (Stvorka1->Y >= 0) {
      Stvorka1->Y = 0;
      if (s == "gameover") {
        if (GameOverMainButton) GameOverMainButton->Visible = true;
        if (GameOverExitButton) GameOverExitButton->Visible = true;
      }
    }
    if (Stvorka2->Y > 278) Stvorka2->Y -= m / 95;
    if (Stvorka2->Y <= 278) Stvorka2->Y = 278;
  }
  // On "ready" with ShutterState "close", the panels part and hide at -358 and 600. These are the
  // rest positions CreateMainMenu and GoToMainMenu use, and the same -358 that the pause laptop
  // button requires.
  if (s == "ready" && ShutterState == "close" && Stvorka1 && Stvorka2) {
    if (Stvorka1->Y > -358) Stvorka1->Y -= m / 95;
    if (Stvorka1->Y <= -358) {
      Stvorka1->Y = -358;
      Stvorka1->Visible = false;
    }
    if (Stvorka2->Y < 600) Stvorka2->Y += m / 95;
    if (Stvorka2->Y >= 600) {
      Stvorka2->Y = 600;
      Stvorka2->Visible = false;
    }
  }
  if (Face && (s == "game" || s == "levelcomplete" || s == "ready" || s == "gameover" || s == "pause")) {
    const std::string face = PictureName(Face);
    // A one-shot face picture returns to rest when the advancing sprite is at frame 39 or more, or
    // when the face has wrapped. The frame tested belongs to whichever sprite is advancing.
    if (face != "face_empty" && face != "face_speak" && (Sprite->FramePosition >= 39 || FaceWrapped)) FaceAtRest(*this);
    // Looping is forced on at every call on these screens. A Looped=false from AnimAteFace
    // therefore lasts only until the next interface sprite's step.
    Face->FrameLooped = true;
    if (PictureName(Face) == "face_speak" && FaceHoldCount <= 0) {
      FaceAtRest(*this);
      Face->FrameLooped = true;
    }
  }
}

// ---------------------------------------------------------------------------------------
// The volume rows.

void TProgressSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  // Each progress sprite, the brightness buttons included, runs the rows' step on the sound page.
  // Repeated runs in one frame are harmless because take() consumes the single click latch.
  if (MainForm && MainForm->CurrentScreen == "soundoptions") MainForm->VolumeRowsStep();
}

void TMainForm::VolumeFeedback(int Row, bool AfterPlus) {
  const std::int32_t level = VolumeLevel(Row);
  if (Row == 1) {
    if (MusicPlayer) {
      // The level scales by ten, so 0..10 becomes 0..100.
      MusicPlayer->SetVolume(level * 10);
      // Raising the music with no channel open starts the menu music; for example, going from 0 to
      // 1 makes it audible again.
      if (AfterPlus && MusicPlayer->ChannelKind() == music::ckNone) OpenMusic(MenuMusic);
    }
  } else if (level > 0) {
    if (Row == 2) PlayWave(DXWaveList, "weapon2", level * 200 - 2000);
    else PlayWave(VoiceList, "6b1", level * 200 - 2000);
  }
}

void TMainForm::VolumeRowsStep() {
  auto over = [this](const TImageSprite* S) {
    // Every bound is inclusive, and a null sprite never counts as under the pointer.
    return S && S->X <= PointerX && PointerX <= S->X + S->Width && S->Y <= PointerY && PointerY <= S->Y + S->Height;
  };
  auto take = [&](const TImageSprite* S) {
    // A control takes the click only while the pointer is over it, so one click acts on at most
    // one control.
    if (!over(S) || !ClickLatch) return false;
    ClickLatch = false;
    return true;
  };
  for (int r = 1; r <= 3; ++r) {
    TVolumeRow& row = VolumeRows[r];
    std::int32_t& level = VolumeLevel(r);
    for (int i = 1; i <= 10; ++i) {
      if (!take(row.Cells[i])) continue;
      // Clicking cell 4 sets the level to 4 and repaints cells 1-4 checked and 5-10 plain.
      level = i;
      VolumeFeedback(r, false);
      for (int c = 1; c <= 10; ++c) SetPicture(row.Cells[c], InterFaceList, c <= level ? "element_checked" : "element");
    }
    SetPicture(row.Minus, InterFaceList, over(row.Minus) ? "minus_lighted" : "minus");
    // take() runs before the level test, so a click on minus at level 0 is consumed without any
    // change.
    if (take(row.Minus) && level > 0) {
      --level;
      VolumeFeedback(r, false);
      // Lowering from 4 to 3 clears only cell 4. InRange guards the index at the row's ends.
      if (row.Cells.InRange(level + 1)) SetPicture(row.Cells[level + 1], InterFaceList, "element");
    }
    SetPicture(row.Plus, InterFaceList, over(row.Plus) ? "plus_lighted" : "plus");
    if (take(row.Plus) && level < 10) {
      ++level;
      VolumeFeedback(r, true);
      // Raising from 3 to 4 checks only cell 4, and the feedback may start the menu music.
      if (row.Cells.InRange(level)) SetPicture(row.Cells[level], InterFaceList, "element_checked");
    }
  }
}

}  // namespace game
