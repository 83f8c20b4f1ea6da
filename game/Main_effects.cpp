// The short-lived and decorative sprites of the play field and the bonus system:
// explosions, impact and muzzle flashes, splinters, smoke, bonuses and their effects,
// asteroids, scrolling background layers, CheckAngle, the level-complete test, and the
// screen shake's timer branch.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/Main.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Random.h"

namespace game {

double CheckAngle(double X1, double Y1, double X2, double Y2) {
  const double dx = X2 - X1, dy = Y2 - Y1;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d == 0) return 0;
  // Rounding can put |dy| a hair above d; the arc sine of that would be no number.
  const double s = std::clamp(std::abs(dy) / d, 0.0, 1.0);
  const double a = std::asin(s) * 180 / std::numbers::pi;
  if (X1 >= X2) return dy > 0 ? 180 - a : 180 + a;
  return dy > 0 ? a : -a;
}

namespace {

// Splinters, smoke and asteroids leave the field outside these bounds.
bool OffField(const TSprite& S) { return S.X > 850 || S.X < -50 || S.Y > 650 || S.Y < -50; }

void StartAnimation(TImageSprite& S, int Frames, double Speed, bool Looped) {
  S.FrameCount = Frames;
  S.FrameSpeed = Speed;
  S.FrameLooped = Looped;
  S.FramePosition = 0;
}

// A bonus drop rate of a table, none outside its levels.
std::int32_t Rate(const TLevelRates& Table, int Level) { return TLevelRates::InRange(Level) ? Table[Level] : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Explosions and flashes.

void TMainForm::CreateExplosion(int Z, const std::string& Picture, int Pan, int SoundNumber, int WithSound,
                                int FlashLevel, const std::string& MeshPicture, double Y, double X) {
  if (WithSound == 1) PlayEffectPanned(Numbered("explosion", SoundNumber), Pan);
  auto* blast = MakeSprite<TExplosionSprite>(ExplosionsList, Picture, 0, 0, Z);
  blast->X = X - Div(blast->Width, 2);
  blast->Y = Y - Div(blast->Height, 2);
  StartAnimation(*blast, 21, 0.025, false);
  // The mesh spreads wider than its picture, by a random margin.
  auto* mesh = MakeSprite<TExplosionSprite>(ExplosionsList, MeshPicture, 0, 0, Z + 1);
  mesh->Width += 100 + Random(100);
  mesh->Height += 100 + Random(100);
  mesh->X = X - Div(mesh->Width, 2);
  mesh->Y = Y - Div(mesh->Height, 2);
  StartAnimation(*mesh, 21, 0.02, false);
  if (FlashLevel > 0) {
    FlashFading = true;
    this->FlashLevel = FlashLevel;
  }
}

void TExplosionSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  // Only play ends an explosion; elsewhere it stands on its last (blank) frame.
  if (!f || f->CurrentScreen != "game" || FramePosition < 20) return;
  Kill();
  f->LevelCompleteTest();
}

void TMainForm::CreateClipExplosion(int Z, const std::string& Picture, double FrameSpeed, int FrameCount, double Y,
                                    double X) {
  auto* flash = MakeSprite<TClipExplosion>(WeaponsList, Picture, 0, 0, Z);
  flash->X = X - Div(flash->Width, 2);
  flash->Y = Y - flash->Height;  // its bottom at the point
  StartAnimation(*flash, FrameCount, FrameSpeed, false);
}

void TClipExplosion::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  if (FramePosition >= FrameCount - 1) Kill();
}

void TMainForm::CreateShootFx(int Z, const std::string& Picture, const std::string& Owner, double FrameSpeed,
                              int FrameCount, double Y, double X) {
  auto* fx = MakeSprite<TShootFxSprite>(FxList, Picture, 0, 0, Z + 2);
  fx->X = X - Div(fx->Width, 2);
  fx->Y = Y - Div(fx->Height, 2);
  StartAnimation(*fx, FrameCount, FrameSpeed, false);
  fx->Owner = Owner;
  fx->OffsetX = fx->X - (PrimaryOverlay ? PrimaryOverlay->X : 0);
}

void TShootFxSprite::Advance(int MoveCount) {
  TImageSpriteEx::Advance(MoveCount);
  TMainForm* f = MainForm;
  if ((f && f->CurrentScreen == "mainmenu") || FramePosition >= FrameCount - 1) {
    Kill();
    return;
  }
  // The ship's flashes ride sideways with it.
  if (f && Owner == "player" && f->PrimaryOverlay) X = f->PrimaryOverlay->X + OffsetX;
}

// ---------------------------------------------------------------------------------------
// Splinters and smoke.

void TMainForm::CreateSplinters(int Width, int Height, int Count, double Y, double X) {
  for (int i = 0; i < Count; ++i) {
    const std::string picture = Numbered("splinter", 1 + Random(8));
    const double x = X + Random(Width);
    const double y = Y + Random(Height);
    auto* s = MakeSprite<TFxSprite>(FxList, picture, x, y, 30);
    s->Heading = Random(256);
    s->FlySpeed = 5 + Random(3);
    s->Tag = "splinter";
  }
}

void TFxSprite::Advance(int MoveCount) {
  TImageSpriteEx::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (!f) return;
  if (f->CurrentScreen == "mainmenu") {
    // The ship's riders are flame sprites too: the form must not keep them once freed.
    for (TFxSprite** rider : {&f->EngineFlames[1], &f->EngineFlames[2], &f->FireEffect, &f->SniperOverlay,
                              &f->TimedOverlay})
      if (*rider == this) *rider = nullptr;
    Kill();
    return;
  }
  if (Tag != "splinter") return;
  const auto a = static_cast<std::uint8_t>(Heading);
  const double step = MoveCount / 8.0 * FlySpeed;
  X += CosByteAngle(a) * step;
  Y += SinByteAngle(a) * step;
  if (Settings.Splinters == 2) f->CreatePixels("smoke", "pixel_smoke3", Y + Height - 5, X + Div(Width, 2) - 2.5);
  if (OffField(*this)) Kill();
}

void TMainForm::CreatePixels(const std::string& Kind, const std::string& Picture, double Y, double X) {
  if (Kind != "smoke") return;
  auto* p = MakeSprite<TPixelAnimationSprite>(FxList, Picture, X, Y, 13);
  StartAnimation(*p, 50, 1.0 / 3, false);
  p->Tag = "smoke";
}

void TPixelAnimationSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (f && f->CurrentScreen != "mainmenu" && f->CurrentScreen != "game") {
    Kill();
    return;
  }
  if (Tag == "smoke") {
    // It rises and jitters.
    X += (Random(19) - 9) / 5.0;
    Y -= MoveCount / 10.0;
  }
  if (FramePosition >= 49) Kill();
}

// ---------------------------------------------------------------------------------------
// Bonuses.

int TMainForm::GenerateBonus(int Level, int WeaponLevel) {
  // Every drop re-seeds from the clock.
  Randomize();
  int result = 0, chosen = 0;
  auto roll = [] { return Random(100) + 1; };
  if (roll() <= 7) {
    result = 1;
    BonusOnScreen[1] = true;  // kind 1 is never held back by its flag
  }
  const std::int32_t upgrade = UpgradeRate.InRange(WeaponLevel) ? Rate(UpgradeRate[WeaponLevel], Level) : 0;
  // Kinds 2..8 in turn: the first whose roll passes (and whose bonus is not falling) wins.
  const struct {
    int Kind;
    std::int32_t Rate;
    bool Allowed;
  } kinds[] = {{2, upgrade, Player.PrimaryLevel < 5},
               {3, Rate(ArmourRate, Level), !Player.Armour},
               {4, Rate(RocketRate, Level), true},
               {5, Rate(TimedARate, Level), true},
               {6, Rate(GodRate, Level), Player.GodModeSeconds <= 0},
               {7, Rate(BombRate, Level), true},
               {8, Rate(TimedBRate, Level), true}};
  for (const auto& k : kinds) {
    const int r = roll();
    if (chosen == 0 && k.Allowed && r <= k.Rate && !BonusOnScreen[k.Kind]) {
      chosen = k.Kind;
      result = k.Kind;
      BonusOnScreen[k.Kind] = true;
    }
  }
  return result;
}

void TMainForm::CreateBonus(int Z, int FrameCount, double Y, double X) {
  const int kind = GenerateBonus(CurrentLevel, Player.PrimaryLevel);
  if (kind != 0) DropBonus(kind, Z, FrameCount, Y, X);
}

TBonusSprite* TMainForm::DropBonus(int Kind, int Z, int FrameCount, double Y, double X) {
  auto* b = MakeSprite<TBonusSprite>(BonusesList, Numbered("bonus", Kind), X, Y, Z);
  b->PickedUp = false;
  b->BonusKind = Kind;
  ++BonusesAlive;
  if (FrameCount <= 0) return b;
  switch (Kind) {
    case 1:
      StartAnimation(*b, 20, 0.02, true);
      break;
    case 2:
    case 7:
      StartAnimation(*b, 20, 1.0 / 60, true);
      break;
    case 3:
    case 6:
      StartAnimation(*b, 20, 1.0 / 65, true);
      break;
    case 4:
      StartAnimation(*b, 20, 0.025, true);
      break;
    default:
      StartAnimation(*b, FrameCount, 0.02, true);
      break;
  }
  return b;
}

void TBonusSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (!f || PickedUp) return;
  const std::string& screen = f->CurrentScreen;
  if (screen == "mainmenu") {
    Kill();
  } else if (screen == "game") {
    Y += MoveCount / 9.0;
    if (Y <= 600) return;
    ++Player.BonusesMissed;
    f->BonusOnScreen[BonusKind] = false;
    Kill();
    --f->BonusesAlive;
    f->LevelCompleteTest();
  } else if (screen == "newlevel") {
    Kill();
    f->BonusOnScreen[BonusKind] = false;
  }
}

void TMainForm::ShowPrimaryLevel() {
  const std::string picture = Numbered("primary", Player.PrimaryLevel);
  if (PrimaryOverlay) {
    SetPicture(PrimaryOverlay, WeaponsList, picture);
    if (PrimaryOverlay->Image) {
      PrimaryOverlay->Width = PrimaryOverlay->Image->Width();
      PrimaryOverlay->Height = PrimaryOverlay->Image->Height();
    }
  }
  SetPicture(PrimaryIcon, InterFaceList, picture);
}

void TMainForm::PutOnArmour() {
  Player.Armour = true;
  Player.GodModeSeconds = 0;
  if (GodIndicator) GodIndicator->Height = 0;
  SetPicture(Ship, ModelsList, "player1left_armor");
}

void TMainForm::StartGodMode() {
  Player.GodModeSeconds = 23;
  if (GodIndicator) {
    GodIndicator->Height = 230;
    GodIndicator->Y = 226;
  }
  Player.Armour = false;
  SetPicture(Ship, ModelsList, "player1left_god");
}

void TMainForm::StartTimedWeapon(int Kind, const char* Icon) {
  Player.TimedWeaponASeconds = Kind == 1 ? 20 : 0;
  Player.TimedWeaponBSeconds = Kind == 2 ? 20 : 0;
  if (TimedOverlay) TimedOverlay->Visible = true;
  if (TimedIcon) {
    if (Icon) SetPicture(TimedIcon, BonusesList, Icon);
    TimedIcon->Visible = true;
  }
  TWeaponTextout(1);
  TWeaponTextout(2);
}

void TMainForm::StartShake(int Count, int Amplitude) {
  if (Settings.Bumpiness != 1) return;
  ShakeCount = Count;
  ShakeAmplitude = Amplitude;
}

void TMainForm::PickUpBonus(TBonusSprite* Bonus) {
  // Two hit boxes can touch one bonus in the same frame: it counts once.
  if (!Bonus || Bonus->PickedUp) return;
  Bonus->PickedUp = true;
  Bonus->Kill();
  --BonusesAlive;
  ++Player.BonusesTaken;
  const int kind = Bonus->BonusKind;
  if (BonusOnScreen.InRange(kind)) BonusOnScreen[kind] = false;
  bool applied = true;
  switch (kind) {
    case 1:
      Player.Score += 50;
      Player.LevelScore += 50;
      break;
    case 2:
      applied = Player.PrimaryLevel <= 4;
      if (applied) {
        ++Player.PrimaryLevel;
        ShowPrimaryLevel();
      }
      break;
    case 3:
      PutOnArmour();
      break;
    case 4:
      Player.SecondaryKind = 1;
      Player.Ammunition = Player.Ammunition >= 96 ? 99 : Player.Ammunition + 4;
      SetPicture(SecondaryIcon, InterFaceList, "secondary1");
      SWeaponTextout();
      break;
    case 5:
      StartTimedWeapon(1, "bonus5");
      break;
    case 6:
      StartGodMode();
      break;
    case 7: {
      // The screen bomb: a blast, and eight fragments fanning upward that hit like shots.
      CreateExplosion(Bonus->Z(), "ExplosionFx2", ExplosionPan(Bonus->X), 3, 1, 250, "mesh2", Bonus->Y,
                      Bonus->X);
      StartShake(14, 20);
      for (int direction : {-96, -88, -80, -72, -56, -48, -40, -32}) {
        auto* w = MakeSprite<TWeaponSprite>(BonusesList, "bonus7splinter", Bonus->X, Bonus->Y, Bonus->Z());
        w->Damage = 50;
        w->WeaponType = 4;
        w->ShotSpeed = 0.01;
        w->Direction = direction;
      }
      break;
    }
    case 8:
      StartTimedWeapon(2, "bonus8");
      break;
    default:
      applied = false;
      break;
  }
  if (applied && PictureName(Face) == "face_empty") AnimAteFace("face_speak", 40, 0.05, 4, true, kind);
  LevelCompleteTest();
  PlayEffect(Numbered("bonus", kind));
}

void TMainForm::LevelCompleteTest() {
  // A ship that burns loses, even when its last shot took the last enemy: the level ends
  // with the game over rather than carrying the death sequence into the next level.
  if (DeathCount >= 0) return;
  if (EnemiesAlive <= 0 && BonusesAlive <= 0 && DisplayedScore >= Player.Score && CurrentMission <= 10 &&
      CurrentLevel <= 10 && CurrentScreen != "gameover")
    ShowCompleteLevel(1);
}

// ---------------------------------------------------------------------------------------
// Scenery.

void TObjectSprite::Advance(int MoveCount) {
  TMainForm* f = MainForm;
  if (f && !f->DXDraw->CanDraw()) return;
  TImageSpriteEx::Advance(MoveCount);
  if (!f) return;
  const std::string& screen = f->CurrentScreen;
  if (screen == "mainmenu" || screen == "newlevel") {
    Kill();
    return;
  }
  if (screen != "game") return;
  const auto a = static_cast<std::uint8_t>(Heading);
  X += CosByteAngle(a) * MoveCount / 10;
  Y += SinByteAngle(a) * MoveCount / 10;
  if (X >= 800) {
    // Back in from the left, somewhere else.
    Y = Random(600 - Width);
    X = -Random(600) - 200;
  }
}

void TBackMapSprite::Advance(int MoveCount) {
  TBackgroundSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (!f) return;
  const std::string& screen = f->CurrentScreen;
  if (screen == "mainmenu" || screen == "topranks" || screen == "newlevel") {
    Kill();
  } else if (screen == "game") {
    // The pause's background goes when play resumes.
    if (Tag == "pausebg") Kill();
    Y += MoveCount / 10.0 * ScrollSpeed;
  } else if (screen == "ready") {
    Y += MoveCount / 3.0 * ScrollSpeed;  // the fast scroll while the ship flies in
  }
}

// ---------------------------------------------------------------------------------------
// The screen shake.

void TMainForm::ShakeStep() {
  TSpriteEngine* root = DXSpriteEngine->Engine();
  if (CurrentScreen == "game" && ShakeCount > 0) {
    root->X = -Random(ShakeAmplitude);
    root->Y = -Random(ShakeAmplitude);
    if (--ShakeCount == 0) {
      root->X = 0;
      root->Y = 0;
      ShakeAmplitude = 0;
    }
  } else if (ShakeCount <= 0 && !ShakeHold && (root->X != 0 || root->Y != 0)) {
    root->X = 0;
    root->Y = 0;
  }
}

}  // namespace game
