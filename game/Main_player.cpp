// The player's ship and everything it fires: the ship's step on every play screen
// (steering, reloads, the confirm steps), the volleys (PlayerShoot), the projectiles and
// their hit scan, the weapon overlays, the hit boxes, PlayerHit, and the timer branches of
// the ship: banking, blinking, god mode and timed weapons, the death sequence, and the
// effects of the typed codes.
#include <algorithm>
#include <vector>

#include "game/Main.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Random.h"
#include "platform/core/SysUtils.h"

namespace game {

namespace {

// ---------------------------------------------------------------------------------------
// The volleys.

// One projectile of a volley: its picture and animation, what it does, and its muzzle
// flash (Y below the projectile's top: FlashDy, plus its height when FlashBelow).
struct TShotSpec {
  const char* Picture;
  int Dx;
  bool RandomDy;  // dy = Random(10), else 0
  int Frames;
  double FrameSpeed;
  int Damage;
  double Speed;
  int Direction;
  const char* Flash;
  double FlashSpeed;
  bool FlashBelow;
  int FlashDy;
  int FlashDx;
};

// Projectiles that leave together, then their one sound.
struct TShotGroup {
  std::vector<TShotSpec> Shots;
  const char* Sound;
};

struct TPrimaryVolley {
  std::vector<TShotGroup> Groups;
  std::int32_t ReloadLimit;  // after the volley
};

const TPrimaryVolley& PrimaryVolley(int Level) {
  static const TPrimaryVolley volleys[5] = {
      {{{{{"Clip1", 0, false, 5, 1.0 / 35, 2, 4.5, 0, "playersmoke1", 1.0 / 23, true, 10, 0}}, "weapon1"}}, 33},
      {{{{{"Clip2", -5, true, 6, 1.0 / 35, 1, 3.5, 0, "playersmoke2", 1.0 / 15, true, 10, -2},
          {"Clip2", 5, true, 6, 1.0 / 35, 1, 3.5, 0, "playersmoke2", 1.0 / 15, true, 10, -2}},
         "weapon2"}},
       20},
      {{{{{"Clip1", 0, false, 6, 1.0 / 35, 1, 6, 0, "playersmoke1", 1.0 / 23, true, 0, 0}}, "weapon1"},
        {{{"Clip2", -5, true, 6, 1.0 / 35, 1, 4, 0, "playersmoke2", 0.05, true, 10, 0},
          {"Clip2", 5, true, 6, 1.0 / 35, 1, 4, 0, "playersmoke2", 0.05, true, 10, 0}},
         "weapon2"}},
       22},
      {{{{{"Clip3", 0, false, 10, 0.1, 7, 5.4, -64, "playersmoke2", 1.0 / 22, true, 0, 0}}, "weapon1"},
        {{{"clip4", -10, true, 8, 0.05, 2, 3.5, -68, "playersmoke4", 1.0 / 3, true, 0, 0},
          {"clip4", 10, true, 8, 0.05, 2, 3.5, -60, "playersmoke4", 1.0 / 3, true, 0, 0}},
         "weapon3"}},
       34},
      {{{{{"Clip3", -10, false, 10, 0.1, 1, 3, 0, "playersmoke2", 1.0 / 3, true, 0, 0},
          {"Clip3", 10, false, 10, 0.1, 1, 3, 0, "playersmoke2", 1.0 / 3, true, 0, 0}},
         "weapon2"},
        {{{"Clip1", -5, false, 6, 0.1, 2, 4, -66, "playersmoke1", 1.0 / 3, true, 0, 0},
          {"Clip1", 5, false, 6, 0.1, 2, 4, -62, "playersmoke1", 1.0 / 3, true, 0, 0}},
         "weapon2"}},
       18},
  };
  return volleys[std::clamp(Level, 1, 5) - 1];
}

constexpr TShotSpec RocketShot = {"2Clip1", 0, false, 10, 0.04, 20, 0, 0, "playersmoke1", 1.0 / 15, false, 0, 0};
constexpr TShotSpec TimedAShot = {"3clip1", 0, false, 5, 1.0 / 15, 1, 8, 0, "playersmoke1", 1.0 / 15, false, 25, 0};
constexpr TShotSpec TimedBShot = {"3clip2", 0, false, 10, 0.05, 1, 7.5, -64, "playersmoke1", 1.0 / 15, false, 25, 0};
constexpr TShotSpec FragmentShot = {"2Clip2", 0, false, 20, 1.0 / 30, 5, 0.1, 0, "playersmoke1", 1.0 / 15, false, 0, 0};
constexpr int TimedBDirections[4] = {-64, -64, -66, -62};
constexpr int FragmentDirections[4] = {-16, -48, -80, -112};

// The weapons' pan: from the primary overlay's centre.
int ShotPan(const TMainForm& F) {
  const TPlayerWeaponSprite* o = F.PrimaryOverlay;
  return o ? Trunc32(2 * (o->X + Div(o->Width, 2))) - 800 : 0;
}

// A projectile as its shot entry describes it, placed by Position (which sees its size), and its muzzle flash
// riding the primary overlay.
template <class PlaceFn>
TWeaponSprite* Launch(TMainForm& F, const TShotSpec& S, int WeaponType, int Direction, double Speed,
                      PlaceFn Position) {
  const int z = F.Ship ? F.Ship->Z() - 1 : 14;
  auto* w = F.MakeSprite<TWeaponSprite>(F.WeaponsList, S.Picture, 0, 0, z);
  w->FrameCount = S.Frames;
  w->FrameSpeed = S.FrameSpeed;
  w->FrameLooped = true;
  w->FramePosition = 0;
  w->Damage = S.Damage;
  w->WeaponType = WeaponType;
  w->ShotSpeed = Speed;
  w->Direction = Direction;
  Position(*w);
  const double flashY = w->Y + (S.FlashBelow ? w->Height : 0) + S.FlashDy;
  F.CreateShootFx(w->Z() + 1, S.Flash, "player", S.FlashSpeed, 15, flashY, w->X + Div(w->Width, 2) + S.FlashDx);
  return w;
}

// A primary projectile, placed against the primary overlay.
void LaunchPrimary(TMainForm& F, const TShotSpec& S) {
  const TPlayerWeaponSprite* o = F.PrimaryOverlay;
  const int dy = S.RandomDy ? Random(10) : 0;
  Launch(F, S, 1, S.Direction, S.Speed, [&](TWeaponSprite& w) {
    w.X = (o ? o->X + Div(o->Width, 2) : 0) - Div(w.Width, 2) + S.Dx;
    w.Y = (o ? o->Y : 0) - w.Height - dy;
  });
}

// ---------------------------------------------------------------------------------------
// The companions: where the overlays, the flames and the fire effect ride on the ship.

void Place(TImageSprite* S, double X, double Y) {
  if (!S) return;
  S->X = X;
  S->Y = Y;
}

// The two engine flames by the ship's bank frame, DyFlame above the ship's bottom.
void PlaceFlames(TMainForm& F, int DyFlame) {
  const TPlayerSprite* s = F.Ship;
  // The bank position stays within 1..10 (the banking keeps it there); a frame 0 stands
  // level, as frame 1 does.
  const int r = std::clamp(Trunc32(s->FramePosition), 1, 10);
  if (TFxSprite* l = F.EngineFlames[1])
    Place(l, s->X - Div(l->Width, 2) - TMainForm::EngineFlameOffsets[r],
          s->Y + s->Height - Div(l->Height, 2) + DyFlame);
  if (TFxSprite* rt = F.EngineFlames[2])
    Place(rt, s->X + s->Width - TMainForm::EngineFlameOffsets[10 + r], s->Y + s->Height - Div(rt->Height, 2) + DyFlame);
}

void PlaceFireEffect(TMainForm& F, int Dy) {
  const TPlayerSprite* s = F.Ship;
  if (TFxSprite* e = F.FireEffect) Place(e, s->X + Div(s->Width, 2) - Div(e->Width, 2) + 1, s->Y + Dy);
}

// The primary overlay at rest on the ship (Dx: its shift from the centre).
void RestPrimaryOverlay(TMainForm& F, int Dx) {
  const TPlayerSprite* s = F.Ship;
  if (TPlayerWeaponSprite* o = F.PrimaryOverlay)
    Place(o, s->X + Div(s->Width, 2) - Div(o->Width, 2) + Dx, s->Y - o->Height + 18);
}

// "ready" and "levelcomplete": the ship flies in or out with everything on it.
void PlaceFlyingCompanions(TMainForm& F, int DyFlame, int DyEffect) {
  const TPlayerSprite* s = F.Ship;
  RestPrimaryOverlay(F, 0);
  Place(F.SecondaryOverlay, s->X - 14, s->Y + 8);
  Place(F.TimedOverlay, s->X - 14, s->Y - 2);
  PlaceFireEffect(F, DyEffect);
  PlaceFlames(F, DyFlame);
}

// "game": the riders the ship's own step places (the overlays place themselves).
void PlacePlayCompanions(TMainForm& F) {
  const TPlayerSprite* s = F.Ship;
  Place(F.TimedOverlay, s->X - 12, s->Y - 2);
  PlaceFlames(F, -25);
  PlaceFireEffect(F, 38);
}

// The ship and the five sprites that show and blink with it.
template <class Fn>
void ForShipParts(TMainForm& F, Fn Do) {
  for (TImageSprite* s : std::initializer_list<TImageSprite*>{F.Ship, F.PrimaryOverlay, F.SecondaryOverlay,
                                                               F.FireEffect, F.EngineFlames[1], F.EngineFlames[2]})
    if (s) Do(*s);
}

// ---------------------------------------------------------------------------------------
// The ship's step, screen by screen.

// The confirm of "levelcomplete" and "newlevel": a click, or the fire of the joystick or
// the keyboard once the one-second latch has passed; the ship gone and the doors shut.
bool LeaveConfirmed(TMainForm& F) {
  const TDXInput* in = F.DXInput;
  const bool latched = F.ConfirmLatch == -1;
  const bool pressed = F.ClickLatch || (latched && in->Joystick()->States().Contains(liButton1)) ||
                       (latched && in->States.Contains(liButton3));
  return pressed && F.Ship->Y >= 660 && F.Stvorka1 && F.Stvorka1->Y == 0;
}

void ReadyStep(TMainForm& F, double m) {
  TPlayerSprite* s = F.Ship;
  if (s->Y > 538) s->Y -= 0.25 * m;
  PlaceFlyingCompanions(F, -25, 42);
  const TDXInput* in = F.DXInput;
  const bool pressed = F.ClickLatch || in->Joystick()->States().Contains(liButton1) || in->States.Contains(liButton3);
  if (pressed && F.BrightnessFadeStep == 0 && s->Y <= 538 && F.Stvorka1 && F.Stvorka1->Y == -358) {
    F.ConfirmLatch = 0;
    F.ClickLatch = false;
    F.ShakeCount = 0;
    F.ShakeAmplitude = 0;
    F.CurrentScreen = "game";
  }
  F.ClickLatch = false;
}

void LevelCompleteStep(TMainForm& F, double m) {
  TPlayerSprite* s = F.Ship;
  if (s->Y < 660) s->Y += 0.25 * m;
  PlaceFlyingCompanions(F, -34, 55);
  if (!LeaveConfirmed(F)) return;
  F.ConfirmLatch = 0;
  F.ClickLatch = false;
  F.ShowCompleteLevel(0);
  F.EnterNewLevelBg();
}

void NewLevelStep(TMainForm& F) {
  if (F.BrightnessFadeStep != 0 || !LeaveConfirmed(F)) return;
  F.ConfirmLatch = 0;
  F.ClickLatch = false;
  F.AnimateStvorki("close");
  F.EnterNewLevel();
  if (!F.Ship) return;  // the level's entry may have left play
  F.PlaceRidersOutOfField();
  if (F.ReadyBanner) F.ReadyBanner->Visible = true;
  Player.LevelTime = 0;
  F.CurrentScreen = "ready";
  for (std::string& line : F.ResultLines) line.clear();
  if (F.Face) {
    F.SetPicture(F.Face, F.InterFaceList, "face_empty");
    F.Face->FrameLooped = true;
    F.Face->FrameSpeed = 0.02;
  }
  F.BrightnessFadeStep = 16;
}

void PrimaryFire(TMainForm& F) {
  const TPlayerSprite* s = F.Ship;
  if (TPlayerWeaponSprite* o = F.PrimaryOverlay) o->Y = s->Y - o->Height + 18 - 40.0 / Player.ReloadLimit;
  if (F.PrimaryReload >= Player.ReloadLimit) F.PlayerShoot(1, Player.PrimaryLevel, 0, 0, 0);
  if (Player.TimedWeaponCharge >= 25) {
    Player.TimedWeaponCharge = 0;
    F.PlayerShoot(3, Player.PrimaryLevel, 0, 0, 0);
  }
}

void SecondaryFire(TMainForm& F) {
  if (Player.SecondaryReload < Player.SecondaryReloadLimit) return;
  Player.SecondaryReload = 0;
  if (F.SecondaryOverlay) F.SecondaryOverlay->Y = F.Ship->Y + 40;
  F.PlayerShoot(2, Player.SecondaryKind, 0, 0, 0);
}

void GameStep(TMainForm& F, double m) {
  TPlayerSprite* s = F.Ship;
  if (Player.ReloadLimit > F.PrimaryReload) F.PrimaryReload += m / 10;
  if (Player.TimedWeaponCharge < 25) Player.TimedWeaponCharge += 0.1 * m;
  if (Player.SecondaryReloadLimit > Player.SecondaryReload) Player.SecondaryReload += 0.1 * m;

  if (!s->Visible && Player.Invulnerability <= 0) ForShipParts(F, [](TImageSprite& p) { p.Visible = true; });

  bool primary = false, secondary = false;
  const TDXInput* in = F.DXInput;
  const TJoystick* joy = in->Joystick();
  switch (Settings.Controls) {
    case 3: {
      const TLogicalInputs& js = joy->States();
      if (js.Contains(liRight) && s->X < 800 - s->Width) s->X += 0.5 * m;
      if (js.Contains(liLeft) && s->X > 100) s->X -= 0.5 * m;
      secondary = js.Contains(liButton2);
      primary = js.Contains(liButton1);
      break;
    }
    case 2:
      if (joy->X() == 0 && joy->Y() == 0) {
        F.ShipBankText.clear();
        if (in->States.Contains(liLeft) && s->X > 100) {
          s->X -= 0.5 * m;
          F.ShipBankText = "movingleft";
        }
        if (in->States.Contains(liRight) && s->X < 800 - s->Width) {
          s->X += 0.5 * m;
          F.ShipBankText = "movingright";
        }
        secondary = in->States.Contains(liButton4);
        primary = in->States.Contains(liButton3);
      }
      break;
    case 1:
      // The ship's X follows the pointer in the mouse handler.
      primary = in->States.Contains(liButton1) && !joy->States().Contains(liButton1);
      secondary = F.RightButtonHeld;
      break;
    default:
      break;  // 0: the ship is destroyed and steers no more
  }
  if (primary) {
    PrimaryFire(F);
  } else {
    RestPrimaryOverlay(F, 1);
    if (F.PrimaryOverlay) F.PrimaryOverlay->FrameLooped = false;
  }
  if (secondary) SecondaryFire(F);

  PlacePlayCompanions(F);
  s->Y = 600 - s->Height - 5;
  F.ClickLatch = false;
}

// The picture name of Sprite, compared as the archive stores it (case aside).
bool Named(const TImageSprite* Sprite, std::string_view Name) {
  return Sprite->Image && SameText(Sprite->Image->Name(), Name);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void TPlayerSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (!f || f->Ship != this) return;
  const std::string& screen = f->CurrentScreen;
  const double m = MoveCount;
  if (screen == "ready") ReadyStep(*f, m);
  else if (screen == "levelcomplete") LevelCompleteStep(*f, m);
  else if (screen == "newlevel") NewLevelStep(*f);
  else if (screen == "game") GameStep(*f, m);
}

void TPlayerSprite::CollideWith(TSprite*, bool&) {}

void TMainForm::PlaceRidersOutOfField() {
  if (!Ship) return;
  PlaceFlames(*this, -34);
  PlaceFireEffect(*this, 55);
  RestPrimaryOverlay(*this, -2);
  Place(SecondaryOverlay, Ship->X - 27, Ship->Y + 26);
}

void TMainForm::PlaceShipCompanions() {
  if (!Ship) return;
  PlacePlayCompanions(*this);
  if (PrimaryOverlay) PrimaryOverlay->X = Ship->X + Div(Ship->Width, 2) - Div(PrimaryOverlay->Width, 2);
  if (SecondaryOverlay) SecondaryOverlay->X = Ship->X - 14;
}

// ---------------------------------------------------------------------------------------
// The volleys.

void TMainForm::PlayerShoot(int WeaponType, int Level, double Y, double X, int Fragments) {
  if (CurrentScreen != "game" || ShipDestroyed) return;
  const int pan = ShotPan(*this);
  switch (WeaponType) {
    case 1: {
      const TPrimaryVolley& v = PrimaryVolley(Level);
      PrimaryReload = 0;
      if (PrimaryOverlay) {
        PrimaryOverlay->FrameLooped = true;
        PrimaryOverlay->FirstFrame = 0;
        PrimaryOverlay->FrameSpeed = 1.0 / Player.ReloadLimit;
      }
      for (const TShotGroup& g : v.Groups) {
        for (const TShotSpec& s : g.Shots) LaunchPrimary(*this, s);
        PlayEffectPanned(g.Sound, pan);
      }
      Player.ReloadLimit = v.ReloadLimit;
      break;
    }
    case 2: {
      if (Level != 1 || Player.Ammunition <= 0 || !SecondaryOverlay) return;
      const TPlayerWeaponSprite* o = SecondaryOverlay;
      for (int side = 0; side < 2; ++side) {
        Launch(*this, RocketShot, 2, 0, Player.RocketSpeed, [&](TWeaponSprite& w) {
          w.X = side == 0 ? o->X - Div(w.Width, 2) + 7 : o->X + o->Width - Div(w.Width, 2) - 3;
          w.Y = o->Y - Div(w.Height, 2);
        });
        PlayEffectPanned("rockets", pan);
      }
      --Player.Ammunition;
      SWeaponTextout();
      break;
    }
    case 3: {
      if (!Ship) return;
      const double y0 = SecondaryOverlay ? SecondaryOverlay->Y : Ship->Y;
      auto timed = [&](const TShotSpec& S, int Count, const int* Directions) {
        for (int i = 0; i < Count; ++i)
          Launch(*this, S, 3, Directions ? Directions[i] : 0, S.Speed, [&](TWeaponSprite& w) {
            w.X = i % 2 == 0 ? Ship->X : Ship->X + Ship->Width - w.Width;
            w.Y = y0 - Div(w.Height, 2);
          });
        PlayEffectPanned("b_weapon1", pan);
      };
      if (Player.TimedWeaponASeconds > 0) timed(TimedAShot, 2, nullptr);
      if (Player.TimedWeaponBSeconds > 0) timed(TimedBShot, 4, TimedBDirections);
      break;
    }
    case 0:
      if (Fragments != 1) return;
      for (int d : FragmentDirections)
        Launch(*this, FragmentShot, 0, d, FragmentShot.Speed, [&](TWeaponSprite& w) {
          w.X = X;
          w.Y = Y;
        });
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// The projectiles.

namespace {

// The impact flash of a projectile by its picture; other pictures make none.
struct TImpactFlash {
  const char* Shot;
  const char* Flash;
  int Frames;
};
constexpr TImpactFlash ImpactFlashes[] = {{"Clip1", "clipexplosion1", 20}, {"Clip2", "clipexplosion2", 20},
                                          {"Clip3", "clipexplosion3", 20}, {"3clip1", "clipexplosion1", 11},
                                          {"2Clip1", "clipexplosion4", 11}};

// The scan over the enemies' hit boxes. It goes on after a hit: a projectile that has hit
// still marks further boxes under its corner in the same step.
void HitScan(TMainForm& F, TWeaponSprite& W) {
  TEnemyHitBoxTable& t = F.EnemyHitBoxTable;
  for (int s = 1; s <= EnemyHitBoxScanBound; ++s) {
    if (t.Skip[s] || t.Width[s] == 0 || t.Height[s] == 0) continue;
    // The projectile's top-left corner strictly inside the box.
    if (!(t.X[s] < W.X && W.X < t.X[s] + t.Width[s] && t.Y[s] < W.Y && W.Y < t.Y[s] + t.Height[s])) continue;
    W.Kill();
    Player.LastHitDamage = W.Damage;
    F.LastHitSlot = s;
    // No other projectile scores on the box before its enemy's next step writes it again.
    t.Width[s] = 0;
    t.Height[s] = 0;
    if (W.WeaponType == 2) F.PlayerShoot(0, 0, W.Y, W.X, 1);
    for (const TImpactFlash& i : ImpactFlashes)
      if (Named(&W, i.Shot)) {
        F.CreateClipExplosion(30, i.Flash, 1.0 / 15, i.Frames, W.Y + Div(W.Height, 2), W.X + Div(W.Width, 2));
        break;
      }
  }
}

}  // namespace

void TWeaponSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (!f) return;
  const std::string& screen = f->CurrentScreen;
  if (screen == "mainmenu" || screen == "newlevel") {
    Kill();
    return;
  }
  if (screen != "game" && screen != "levelcomplete") return;
  const double m = MoveCount;
  auto angled = [this](double Factor) {
    const auto a = static_cast<std::uint8_t>(Direction);
    X += Factor * CosByteAngle(a) * ShotSpeed;
    Y += Factor * SinByteAngle(a) * ShotSpeed;
  };
  auto smoke = [this, f](const char* Picture) {
    f->CreatePixels("smoke", Picture, Y + Height - 5, X + Div(Width, 2) - 2.5);
  };
  switch (WeaponType) {
    case 0:
      ShotSpeed += 0.0125 * m;
      angled(m / 12);
      smoke("pixel_smoke3");
      break;
    case 1:
      // The weapon level of now: a change re-routes the projectiles in flight.
      if (Player.PrimaryLevel == 5) {
        if (Named(this, "Clip1")) angled(m / 12);
        else Y -= m / 4 * ShotSpeed;
      } else if (Player.PrimaryLevel == 4) {
        if (Named(this, "clip4")) angled(m / 10);
        else Y -= m / 8 * ShotSpeed;
      } else {
        Y -= m / 5 * ShotSpeed;
      }
      break;
    case 2:
      if (Settings.RocketSmoke) smoke("pixel_smoke3");
      ShotSpeed += 0.025 * m;
      Y -= m / 20 * ShotSpeed;
      break;
    case 3:
      if (Named(this, "3clip2")) angled(m / 12);
      else if (Named(this, "3clip1")) Y -= m / 12 * ShotSpeed;
      break;
    case 4:
      ShotSpeed += m / 920;
      angled(m);
      if (Settings.Splinters == 2) smoke("pixel_smoke2");
      break;
    default:
      break;
  }
  if (Y + Height < 0) Kill();
  HitScan(*f, *this);
}

void TPlayerWeaponSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (!f || !f->Ship || f->CurrentScreen != "game") return;
  const TPlayerSprite* s = f->Ship;
  if (this == f->PrimaryOverlay) {
    X = s->X + Div(s->Width, 2) - Div(Width, 2);
  } else if (this == f->SecondaryOverlay) {
    X = s->X - 14;
    // After a rocket volley it hangs at ship Y + 40 and climbs back 2 pixels a step.
    if (s->Y + 8 >= Y) Y = s->Y + 8;
    else Y -= 2;
  }
}

// ---------------------------------------------------------------------------------------
// The hit boxes and the hits.

void TPlayerSpriteCollision::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm* f = MainForm;
  if (!f || !f->Ship) return;
  static constexpr int Offsets[3][2] = {{16, 0}, {0, 26}, {8, 20}};
  for (int i = 1; i <= 3; ++i) {
    if (f->ShipCollisions[i] != this) continue;
    X = f->Ship->X + Offsets[i - 1][0];
    Y = f->Ship->Y + Offsets[i - 1][1];
    CollisionScan();
    return;
  }
}

void TPlayerSpriteCollision::CollideWith(TSprite* Other, bool& Done) {
  Done = false;
  TMainForm* f = MainForm;
  if (!f) return;
  if (auto* shot = dynamic_cast<TEnemyShoot*>(Other)) {
    if (Player.Invulnerability <= 0) f->PlayerHit(shot);
  } else if (auto* bonus = dynamic_cast<TBonusSprite*>(Other)) {
    f->PickUpBonus(bonus);
  }
}

void TMainForm::PlayerHit(TEnemyShoot* Shot) {
  if (!Shot) return;
  if (Player.GodModeSeconds < 1) AnimAteFace("face_hit", 40, 1.0 / 15, 0, false, 0);
  const double cx = Shot->X + Div(Shot->Width, 2), cy = Shot->Y + Div(Shot->Height, 2);
  const int pan = ExplosionPan(Shot->X);
  if (Player.GodModeSeconds > 0) {
    CreateExplosion(Shot->Z(), "ExplosionFx4", pan, 1, 1, 0, "mesh1", cy, cx);
  } else {
    Player.Invulnerability = 5;
    CreateExplosion(Shot->Z(), "ExplosionFx2", pan, 2, 1, 200, "mesh1", cy, cx);
    if (Player.Armour) {
      Player.Armour = false;
      const std::string ship = PictureName(Ship);
      if (ship == "player1left_armor") SetPicture(Ship, ModelsList, "player1left");
      else if (ship == "player1right_armor") SetPicture(Ship, ModelsList, "player1right");
    } else if (Player.PrimaryLevel < 2) {
      if (DeathCount < 0) DeathCount = 6;
      if (Ship)
        CreateExplosion(Ship->Z() + 1, "ExplosionFx2", ExplosionPan(Ship->X), 1, 1, 500, "mesh2", Ship->Y,
                        Ship->X);
      StartShake(44, 16);
      // No steering while the ship burns; the chosen scheme stays in SavedControls.
      Settings.Controls = 0;
      ShipDestroyed = true;
    } else {
      --Player.PrimaryLevel;
    }
    ShowPrimaryLevel();
  }
  // Below the field, where the shot's own step removes it.
  Shot->Y = 700;
}

// ---------------------------------------------------------------------------------------
// The ship's timer branches.

void TMainForm::ShipBankingStep() {
  if (!Ship) return;
  const char* left = "player1left";
  const char* right = "player1right";
  if (Player.Armour) {
    left = "player1left_armor";
    right = "player1right_armor";
  } else if (Player.GodModeSeconds > 0) {
    left = "player1left_god";
    right = "player1right_god";
  }
  const double dx = Ship->X - PreviousShipX;
  double& position = Ship->FramePosition;
  if (dx != 0) {
    // Towards the side it moves to: first back to level on the other side's picture, then
    // deeper into the bank on its own.
    const char* from = dx > 0 ? left : right;
    const char* to = dx > 0 ? right : left;
    const std::int32_t c = std::abs(dx) > 40 ? Trunc32(std::abs(dx) / 20 + 1) : 1;
    Ship->FrameCount = 10;
    const bool back = PictureName(Ship) == from && (dx > 0 ? position - c >= 1 : position - c > 1);
    if (back) {
      position -= c;
    } else {
      SetPicture(Ship, ModelsList, to);
      if (position + c < 10) position += c;
    }
    if (Ship->Image) {
      Ship->Width = Ship->Image->Width();
      Ship->Height = Ship->Image->Height();
    }
  }
  if (std::abs(dx) <= 1 && position > 1) position = Trunc(position - 0.5);
  PreviousShipX = Ship->X;
}

void TMainForm::BlinkStep() {
  if (!Ship) return;
  const bool show = !Ship->Visible;
  ForShipParts(*this, [show](TImageSprite& p) { p.Visible = show; });
}

void TMainForm::PlaySecondsStep() {
  if (Player.TimedWeaponASeconds > 0) {
    --Player.TimedWeaponASeconds;
    TWeaponTextout(1);
  }
  if (Player.TimedWeaponBSeconds > 0) {
    --Player.TimedWeaponBSeconds;
    TWeaponTextout(2);
  }
  if (Player.TimedWeaponASeconds <= 0 && Player.TimedWeaponBSeconds <= 0) {
    if (TimedIcon) TimedIcon->Visible = false;
    if (TimedOverlay) TimedOverlay->Visible = false;
  }
  if (Player.Invulnerability > 0) --Player.Invulnerability;
  if (Player.GodModeSeconds <= 0) {
    const std::string ship = PictureName(Ship);
    if (ship == "player1left_god") SetPicture(Ship, ModelsList, "player1left");
    else if (ship == "player1right_god") SetPicture(Ship, ModelsList, "player1right");
  } else {
    const std::int32_t s = --Player.GodModeSeconds;
    // Its lower edge stays at 456.
    if (GodIndicator) {
      GodIndicator->Height = 10 * s;
      GodIndicator->Y = 456 - 10 * s;
    }
  }
}

void TMainForm::DeathStep() {
  if (CurrentScreen != "game" || DeathCount < 0) return;
  if (DeathCount > 0) {
    --DeathCount;
    if (Ship) {
      for (int i = 0; i < 4; ++i) {
        const std::string picture = Numbered("ExplosionFx", Random(3) + 1);
        const double x = Ship->X + Random(Ship->Width);
        const double y = Ship->Y + Random(Ship->Height);
        CreateExplosion(Ship->Z() + 1, picture, ExplosionPan(Ship->X), 1, 1, 250, "mesh2", y, x);
      }
    }
  }
  if (DeathCount != 0) return;
  DeathCount = -10;
  ShakeCount = 0;
  ShakeAmplitude = 0;
  DXSpriteEngine->Engine()->X = 0;
  DXSpriteEngine->Engine()->Y = 0;
  Settings.Controls = Settings.SavedControls;
  ForShipParts(*this, [](TImageSprite& p) { p.Visible = false; });
  ShowGameOver(1);
}

void TMainForm::ApplyTypedCode(int Code) {
  switch (Code) {
    case tcArmour:
      PutOnArmour();
      break;
    case tcGodMode:
      StartGodMode();
      break;
    case tcTimedA:
      StartTimedWeapon(1, nullptr);
      break;
    case tcTimedB:
      StartTimedWeapon(2, nullptr);
      break;
    case tcPrimaryUp:
      if (Player.PrimaryLevel < 5) {
        ++Player.PrimaryLevel;
        ShowPrimaryLevel();
      }
      break;
    default:
      break;
  }
}

}  // namespace game
