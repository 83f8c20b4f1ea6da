// Everything hostile on the play field: the waves of a level (LoadEnemies), one enemy or
// boss part (CreateEnemy, CreateBoss), the enemies' step (damage, death, hit box, flight,
// fire), their shots and the glows under them, and the boss finale's timer branch.
//
// An enemy is found by the player's projectiles only through its slot of
// EnemyHitBoxTable; the projectile that hits leaves the slot in LastHitSlot and the
// damage in Player.LastHitDamage, and the enemy's own next step applies them.
#include <cmath>
#include <string>
#include <vector>

#include "game/Main.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Random.h"
#include "platform/core/SysUtils.h"

namespace game {

namespace {

// The boss kind of the level being played; 0 on a level without a boss.
int CurrentBossKind(const TMainForm& F) {
  const LevelRecord* r = FindLevel(F.CurrentMission, F.CurrentLevel);
  return r ? r->BossKind : 0;
}

// Slot numbers keep growing while bosses release enemies; one beyond the table has no
// place in it, and its enemy stays out of the table (and so out of the player's reach).
bool InTable(int Slot) { return Slot >= 1 && Slot <= EnemyHitBoxSlots; }

void SetSkip(TEnemyHitBoxTable& T, int Slot, std::uint8_t Skip) {
  if (InTable(Slot)) T.Skip[Slot] = Skip;
}

// The byte angle (0 right, 64 down) from point 1 towards point 2.
int ByteAngleTowards(double X1, double Y1, double X2, double Y2) { return Round32(CheckAngle(X1, Y1, X2, Y2) / 1.40625); }

double Cos(int Heading) { return CosByteAngle(static_cast<std::uint8_t>(Heading)); }
double Sin(int Heading) { return SinByteAngle(static_cast<std::uint8_t>(Heading)); }

// The path that a movement kind flies; 0 for the kinds that fly none.
int PathOf(int MovementKind) {
  switch (MovementKind) {
    case 2:
    case 9:
      return 1;
    case 4:
      return 2;
    case 3:
      return 3;
    case 6:
      return 4;
    case 7:
      return 5;
    case 10:
      return 6;
    case 11:
      return 7;
    case 5:
      return 8;
    default:
      return 0;
  }
}

constexpr int LastPathPoint = WayPathPoints - 1;  // 399

// A path position brought into 1..399: the start formulas give 0 or more than 399 for
// some counts of enemies. Point 0 is only a start place, so 0 flies on to point 1.
int WrapPathPosition(int P) {
  if (P < 1) return 1;
  return (P - 1) % LastPathPoint + 1;
}

// The ship's centre, which aimed shots and homing shots fly at; the bottom middle of the
// field when there is no ship.
void ShipCentre(const TMainForm& F, double& X, double& Y) {
  if (F.Ship) {
    X = F.Ship->X + F.Ship->Width / 2.0;
    Y = F.Ship->Y + F.Ship->Height / 2.0;
  } else {
    X = 400;
    Y = 600;
  }
}

// Score of a kill by difficulty: a tenth less on easy, a tenth more on hard.
std::int64_t ScoreOf(std::int32_t Points, std::int32_t Difficulty) {
  switch (Difficulty) {
    case 0:
      return Points - Round32(0.1 * Points);
    case 2:
      return Points + Round32(0.1 * Points);
    default:
      return Points;
  }
}

// One part of a boss, as LoadEnemies places it: type (1 weapon, 2 creator, 3 generator)
// and offset from the body.
struct TBossPart {
  int Type;
  double X, Y;
};

std::vector<TBossPart> BossPartsOf(int Mission) {
  switch (Mission) {
    case 1:
      return {{1, 18, 35}, {1, 702, 20}, {2, 115, 23}, {2, 612, 23}};
    case 3:
      return {{3, 40, 35}, {3, 126, 42}, {3, 243, 50}, {3, 495, 50}, {3, 613, 42}, {3, 697, 35}};
    case 5:
    case 10:
      return {{3, 37, -10}, {3, -10, 80}, {3, 60, 193}, {3, 310, -10}, {3, 345, 80}, {3, 270, 193}};
    default:
      return {};
  }
}

// Looping animation from frame 0 (a count of 0 leaves the picture still).
void Loop(TImageSprite* S, int FrameCount, double FrameSpeed) {
  if (FrameCount <= 0) return;
  S->FrameCount = FrameCount;
  S->FrameSpeed = FrameSpeed;
  S->FramePosition = 0;
  S->FrameLooped = true;
}

// A new enemy sprite on the field with its picture, its hidden health bar and its slot.
TEnemySprite* NewEnemy(TMainForm& F, const std::string& Picture, double X, double Y, int Z, int Slot) {
  auto* e = F.MakeSprite<TEnemySprite>(F.ModelsList, Picture, X, Y, Z);
  ++F.EnemiesAlive;
  e->HealthBar = F.MakeSprite<TFxSprite>(F.FxList, "showhealth", 0, 0, 35, false);
  e->ModelName = Picture;
  e->Slot = Slot;
  return e;
}

// The presentation columns of an enemy kind's or a boss kind's row: the animations of its
// shots, its explosion, its muzzle flash (16 frames at 0.025 for every kind) and its glows.
template <class Row>
void TakePresentation(TEnemySprite* E, const Row& K) {
  E->FireFrameCount = K.FireFrameCount;
  E->FireFrameSpeed = K.FireFrameSpeed;
  E->ExplosionName = K.ExplosionName;
  E->MuzzleFlashName = K.MuzzleFlashName;
  E->MuzzleFlashFrameCount = 16;
  E->MuzzleFlashFrameSpeed = 0.025;
  E->ShotName = K.ShotName;
  E->ShotAnimated = K.ShotAnimated;
  E->ShotFrameCount = K.ShotFrameCount;
  E->ShotFrameSpeed = K.ShotFrameSpeed;
  E->GlowName = K.GlowName;
  E->GlowFrameCount = K.GlowFrameCount;
  E->GlowFrameSpeed = K.GlowFrameSpeed;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The waves.

void TMainForm::LoadEnemies(int Level) {
  SpawnCount = 0;
  EnemiesAlive = 0;
  const LevelRecord* r = FindLevel(CurrentMission, Level);
  if (!r) return;
  if (r->BossKind != 0) {
    SpawnCount = 1;
    CreateBoss(10, 1, -25, -15, 0, 0);
    // The body cannot be hit while other enemies live.
    SetSkip(EnemyHitBoxTable, 1, 1);
    int part = 0;
    for (const TBossPart& p : BossPartsOf(CurrentMission)) {
      CreateBoss(12, ++SpawnCount, p.X, p.Y, p.Type, ++part);
      SetSkip(EnemyHitBoxTable, SpawnCount, 0);
    }
  }
  auto spawn = [&](int Kind, double X, double Y, int Row, int Column) {
    if (Kind == 0) return;
    CreateEnemy(20, Kind, X, Y, ++SpawnCount, 0, Row, Column, 1);
    SetSkip(EnemyHitBoxTable, SpawnCount, 0);
  };
  for (int row = 1; row <= CoarseRows; ++row)
    for (int column = 1; column <= CoarseColumns; ++column)
      spawn(r->CoarseGrid[row][column], 80 * column, 60 * row, row, column);
  for (int row = 1; row <= FineRows; ++row)
    for (int column = 1; column <= FineColumns; ++column)
      spawn(r->FineGrid[row][column], 58 * (column - 1) + 90, 50 * (row - 1) + 5, row, column);
}

// ---------------------------------------------------------------------------------------
// One enemy.

TEnemySprite* TMainForm::CreateEnemy(int Z, int Kind, double X, double Y, int Slot, int Dropped, int GridRow,
                                     int GridColumn, int Scored) {
  if (!EnemyKindTable.InRange(Kind)) return nullptr;
  const TEnemyKind& k = EnemyKindTable[Kind];
  TEnemySprite* e = NewEnemy(*this, std::string(k.ModelName), X, Y, Z, Slot);
  e->TurnPhase = 0;
  e->GridColumn = GridColumn;
  e->GridRow = GridRow;

  // The start on the path.
  // p = Step n, less Back from the Turn-th enemy on (n counts this one).
  const int n = EnemiesAlive;
  auto start = [n](int Step, int Turn, int Back) { return n >= Turn ? Step * n - Back : Step * n; };
  int p = 0;
  bool onPath = true;
  switch (k.MovementKind) {
    case 2:
    case 9:
      p = start(22, 15, 330);
      if (k.MovementKind == 2 && Dropped == 1) {
        if (e->X < 420) p = 62;
        else if (e->X > 420) p = 124;
        e->X -= e->Width / 2.0;
        e->SetZ(8);
        onPath = false;
      }
      break;
    case 3:
    case 4:
      p = start(15, 20, 300);
      break;
    case 6:
      p = start(20, 15, 300);
      break;
    case 7:
      p = start(40, 8, 320);
      if (Dropped == 1) {
        // Released by a boss: from the path's start place.
        p = 0;
        e->X -= e->Width / 2.0;
        e->SetZ(8);
      }
      break;
    case 10:
    case 11:
      p = start(30, 13, 390);
      break;
    case 12:
      onPath = false;
      e->X = 100 + Random(580);
      e->Y = Random(400);
      e->TargetX = 100 + Random(580);
      e->TargetY = Random(300);
      break;
    default:
      onPath = false;
      break;
  }
  if (const int path = PathOf(k.MovementKind); path != 0) {
    // The start formulas give 0, or a point beyond the last, for some counts of enemies:
    // the position wraps into 1..399 and the enemy starts on the point before it (point 0,
    // the path's start place, for position 1).
    p = WrapPathPosition(p);
    if (onPath) {
      e->X = WayPath[path].X[p - 1];
      e->Y = WayPath[path].Y[p - 1];
    }
    e->PathPosition = p;
  }

  e->HomeX = e->X;
  e->HomeY = e->Y;
  Loop(e, k.FrameCount, k.FrameSpeed);
  e->Kind = Kind;
  e->Points = Scored == 1 ? k.Points : 0;
  TakePresentation(e, k);
  e->KindName = Numbered("enemy", Kind);
  e->Speed = k.Speed;
  e->MovementKind = k.MovementKind;

  // Difficulty: energy, shot speed and a reload limit drawn per enemy.
  const std::int32_t E = k.Energy, R = k.ReloadLimit;
  const double S = k.ShotSpeed;
  switch (Player.Difficulty) {
    case 0:
      e->Energy = E - Round32(0.16 * E);
      e->ShotSpeed = S - 0.25 * S;
      e->ReloadLimit = R + Random(R - Round32(0.6 * R));
      break;
    case 2: {
      const std::int32_t fast = R - Round32(0.6 * R);
      e->Energy = E + Round32(0.16 * E);
      e->ShotSpeed = S + 0.2 * S;
      e->ReloadLimit = fast - Random(fast / 2);
      break;
    }
    default:
      e->Energy = E;
      e->ShotSpeed = S;
      e->ReloadLimit = R - Random(R / 2);
      break;
  }
  e->InitialEnergy = e->Energy;
  // A staggered first shot.
  e->ReloadCounter = Random(e->ReloadLimit) - 150;
  return e;
}

TEnemySprite* TMainForm::CreateBoss(int Z, int Slot, double X, double Y, int PartType, int Part) {
  const int b = CurrentBossKind(*this);
  if (!BossKindTable.InRange(b) || PartType < 0 || PartType > 3) return nullptr;
  const TBossKind& k = BossKindTable[b];
  const std::string body = Numbered("boss", b);

  if (PartType == 0) {
    TEnemySprite* e = NewEnemy(*this, body, X, Y, Z, Slot);
    e->IsBossPart = false;
    e->Kind = 0;
    e->ShotLaw = 5;
    e->HomeX = X;
    e->HomeY = Y;
    BossOriginX = X;
    BossOriginY = Y;
    Loop(e, k.FrameCount, k.FrameSpeed);
    e->Points = k.Points;
    TakePresentation(e, k);
    e->KindName = k.KindName;
    e->Energy = e->InitialEnergy = k.Energy;
    e->Speed = k.Speed;
    e->MovementKind = k.MovementKind;
    e->ShotSpeed = k.ShotSpeed;
    e->ReloadLimit = k.ReloadLimit;
    e->ReloadCounter = 0;
    return e;
  }

  static constexpr const char* PartNames[] = {"", "weapon1", "creator", "generator"};
  const std::string picture = body + PartNames[PartType];
  TEnemySprite* e = NewEnemy(*this, picture, BossOriginX + X, BossOriginY + Y, Z, Slot);
  e->IsBossPart = true;
  e->Kind = 0;
  e->ShotLaw = 6;
  e->PartOffsetX = X;
  e->PartOffsetY = Y;
  e->HomeX = e->X;
  e->HomeY = e->Y;
  e->KindName = picture;
  e->MovementKind = k.MovementKind;
  e->ExplosionName = "ExplosionFx2";
  e->MuzzleFlashName = "smokeshoot3";
  e->MuzzleFlashFrameCount = 16;
  e->MuzzleFlashFrameSpeed = 0.025;
  e->ShotName = "enemy4clip";
  e->ShotAnimated = 0;
  e->GlowName = "smoke0";
  e->ShotSpeed = 1.0;
  // The animation that replays at each shot.
  auto firing = [e](int Frames, double Speed) {
    Loop(e, Frames, Speed);
    e->FireFrameCount = Frames;
    e->FireFrameSpeed = Speed;
  };
  switch (b) {
    case 1:
      e->Energy = e->InitialEnergy = 200;
      e->Points = 50;
      e->ReloadCounter = 55 * (Part - 1);
      if (PartType == 1) {
        e->ReloadLimit = 160;
        firing(16, 1.0 / 35);
      } else if (PartType == 2) {
        e->ReloadLimit = 370;
      }
      break;
    case 2:
      e->Energy = e->InitialEnergy = 85;
      e->Points = 50;
      e->ReloadCounter = 55 * (Part - 1);
      if (PartType == 3) e->ReloadLimit = 200;
      break;
    default: {
      const bool mission5 = CurrentMission == 5;
      e->Points = mission5 ? 100 : 150;
      e->Energy = e->InitialEnergy = mission5 ? 50 : 1;
      if (PartType == 3) e->ReloadLimit = mission5 ? 200 : 150;
      firing(10, 0.02);
      break;
    }
  }
  return e;
}

// ---------------------------------------------------------------------------------------
// The enemy's step.

namespace {

void RandomPoint(const TEnemySprite& E, double& X, double& Y) {
  X = E.X + Random(E.Width);
  Y = E.Y + Random(E.Height);
}

std::string RandomMesh() { return Numbered("mesh", 1 + Random(2)); }

// The pan the explosions of an enemy are given (the Channels setting applies it).
int PanOf(const TEnemySprite& E) { return Trunc32(2.5 * E.X) - 1000; }

// The fire rule: the reload counter fills by m / 22 until it reaches the limit; then the
// gun fires (the caller does, and EnemyFire empties the counter).
bool Reloaded(TEnemySprite& E, double M) {
  if (E.ReloadLimit > E.ReloadCounter) {
    E.ReloadCounter += M / 22;
    return false;
  }
  return true;
}

void Fire(TEnemySprite& E, double M, int Mode) {
  if (Reloaded(E, M)) E.EnemyFire(Mode);
}

// A kind met for the first time goes into the encyclopedia and at once into the file.
void RecordSeenKind(TMainForm& F, int Kind) {
  TSeenEnemyKinds& seen = SeenEnemyKinds;
  for (int kind : seen.Kinds)
    if (kind == Kind) return;
  // The first empty entry: a list edited by hand may have gaps, which must not be
  // written over.
  int entry = 1;
  while (entry <= EnemyKindCount && seen.Kinds[entry] != 0) ++entry;
  if (entry > EnemyKindCount) return;
  seen.Kinds[entry] = Kind;
  ++seen.Count;
  WriteGameIni("eB", "e", EncodeSeenEnemyKinds(seen));
  if (F.IncomingMessage) F.IncomingMessage->Visible = true;
  F.PlayEffectPanned("message", -200);
}

// An enemy released by a boss part, below the top of the field; it scores nothing.
void ReleaseFromBoss(TMainForm& F, const TEnemySprite& E, int Slot, int Kind) {
  F.CreateEnemy(20, Kind, E.X + E.Width / 2.0, -100, Slot, 1, 0, 0, 0);
  SetSkip(F.EnemyHitBoxTable, Slot, 0);
}

// A dying generator of the third boss lets out five enemies around it.
void ReleaseFromGenerator(TMainForm& F, const TEnemySprite& E) {
  static constexpr int Mission5[] = {13, 13, 13, 10, 10};
  static constexpr int Mission10[] = {17, 17, 17, 17, 19};
  for (int kind : F.CurrentMission == 5 ? Mission5 : Mission10) {
    const double x = E.X + Random(100);
    const double y = E.Y + Random(100);
    F.CreateEnemy(20, kind, x, y, ++F.SpawnCount, 0, 0, 0, 1);
    SetSkip(F.EnemyHitBoxTable, F.SpawnCount, 0);
  }
}

// The end of every death, of a kill as of the boss finale: explosions, the slot, the
// count of enemies and the score.
void Die(TMainForm& F, TEnemySprite& E, bool BossLevel) {
  F.LastHitSlot = -1;
  if (E.HealthBar) E.HealthBar->Kill();
  E.HealthBar = nullptr;
  double px, py;
  if (BossLevel && E.IsBossPart && F.BossPartsLeft >= 0) {
    --F.BossPartsLeft;
    E.IsBossPart = false;
    for (int i = 0; i < 4; ++i) {
      RandomPoint(E, px, py);
      F.CreateExplosion(E.Z(), E.ExplosionName, PanOf(E), 1, 1, 250, RandomMesh(), py, px);
    }
    F.StartShake(22, 12);
  } else if (!BossLevel || F.BossPartsLeft >= 0) {
    RandomPoint(E, px, py);
    F.CreateExplosion(E.Z(), E.ExplosionName, PanOf(E), 1, 1, 0, RandomMesh(), py, px);
    if (Settings.Splinters > 0) F.CreateSplinters(E.Width, E.Height, 4, E.Y, E.X);
    F.StartShake(5, 6);
  }
  E.ReloadLimit = 0;
  E.ReloadCounter = 10;
  if (E.MovementKind == 8) E.EnemyFire(2);  // the mine bursts as it goes
  TEnemyHitBoxTable& table = F.EnemyHitBoxTable;
  if (InTable(E.Slot)) {
    table.X[E.Slot] = 0;
    table.Y[E.Slot] = 0;
    table.Width[E.Slot] = 0;
    table.Height[E.Slot] = 0;
    table.Skip[E.Slot] = 1;
  }
  E.Y += 1000;
  E.Kill();
  --F.EnemiesAlive;
  // The boss body becomes hittable once it is alone.
  if (F.EnemiesAlive == 1) table.Skip[1] = 0;
  Player.Score += ScoreOf(E.Points, Player.Difficulty);
  Player.LevelScore += E.Points;
  ++Player.Kills;
}

void FlyTowards(TEnemySprite& E, double TX, double TY, double M) {
  E.Heading = ByteAngleTowards(E.X, E.Y, TX, TY);
  E.X += Cos(E.Heading) * M / 100 * E.Speed;
  E.Y += Sin(E.Heading) * M / 100 * E.Speed;
}

// Towards point PathPosition; within 2 pixels of it on both axes, on to the next point,
// from the last back to point 1.
void FlyPath(TEnemySprite& E, int Path, double M) {
  if (E.PathPosition < 0 || E.PathPosition > LastPathPoint) E.PathPosition = WrapPathPosition(E.PathPosition);
  const double px = WayPath[Path].X[E.PathPosition];
  const double py = WayPath[Path].Y[E.PathPosition];
  FlyTowards(E, px, py, M);
  if (std::abs(E.Y - py) <= 2 && std::abs(E.X - px) <= 2)
    E.PathPosition = E.PathPosition >= LastPathPoint ? 1 : E.PathPosition + 1;
}

// The wandering of the mine and the first two bosses: a slow turn of the phase.
void Turn(TEnemySprite& E, double M, double XStep, double YStep) {
  E.TurnPhase += 0.1 * M;
  const int a = Trunc32(E.TurnPhase);
  E.X += Sin(a) * XStep;
  E.Y += Cos(a) * YStep;
}

// After a full turn of the phase, back to where it was made.
void TurnedHome(TEnemySprite& E) {
  if (E.TurnPhase < 255) return;
  E.TurnPhase = 0;
  E.X = E.HomeX;
  E.Y = E.HomeY;
}

void FollowBody(const TMainForm& F, TEnemySprite& E) {
  E.X = F.BossOriginX + E.PartOffsetX;
  E.Y = F.BossOriginY + E.PartOffsetY;
}

void FlyBoss(TMainForm& F, TEnemySprite& E, double M) {
  const std::string& name = E.KindName;
  if (name == "boss1" || name == "boss2") {
    Turn(E, M, name == "boss1" ? 0.15 * M : M / 7, 0.03 * M);
    F.BossOriginX = E.X;
    F.BossOriginY = E.Y;
    TurnedHome(E);
    if (name == "boss2" && Reloaded(E, M)) {
      // A release in place of a shot, with a long pause after every fourth.
      E.ReloadCounter = 0;
      if (++E.BurstCount > 3) {
        E.BurstCount = 0;
        E.ReloadCounter = -370;
      }
      if (F.EnemiesAlive < 16) ReleaseFromBoss(F, E, ++F.SpawnCount, 8);
    }
  } else if (name == "boss3") {
    FlyPath(E, 8, M);
    F.BossOriginX = E.X;
    F.BossOriginY = E.Y;
    Fire(E, M, 2);
  } else if (name == "boss1weapon1" || name == "boss1weapon2") {
    Fire(E, M, 2);
    FollowBody(F, E);
    Fire(E, M, 1);
  } else if (name == "boss2generator" || name == "boss3generator") {
    FollowBody(F, E);
  } else if (name == "boss1creator") {
    FollowBody(F, E);
    if (Reloaded(E, M)) {
      E.ReloadCounter = 0;
      // The slot number is used up even when the field is too full for a release.
      const int slot = ++F.SpawnCount;
      if (F.EnemiesAlive < 18) ReleaseFromBoss(F, E, slot, 2);
    }
  }
}

void Fly(TMainForm& F, TEnemySprite& E, double M) {
  switch (E.MovementKind) {
    case 1: {
      // The small formation kinds swing between the field's edges, faster as they thin out.
      if ((E.X < 80 && E.Speed < 0) || (E.X > 800 - E.Width && E.Speed > 0)) {
        E.Speed = -E.Speed;
        E.X += E.Speed / 25 * M;
      }
      const double swing = 32.0 / (2 * F.EnemiesAlive + 2);
      E.Speed = E.Speed < 0 ? -swing : swing;
      if (F.EnemiesAlive < 2) {
        // The last one chases the ship.
        if (F.Ship) {
          const std::int64_t own = Round(E.X / 10), ship = Round(F.Ship->X / 10);
          if (own > ship) E.X -= 0.2238806 * M;
          else if (own < ship) E.X += 0.2238806 * M;
        }
        E.ReloadLimit = 30;
        E.ShotSpeed = 20;
      } else {
        E.X += E.Speed / 40 * M;
      }
      Fire(E, M, 1);
      break;
    }
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
      FlyPath(E, PathOf(E.MovementKind), M);
      if (E.MovementKind == 7) {
        Fire(E, M, 2);
      } else if (E.MovementKind == 10) {
        if (Reloaded(E, M)) {
          E.EnemyFire(2);
          E.EnemyFire(1);
        }
      } else {
        Fire(E, M, 1);
      }
      break;
    case 8:
      Turn(E, M, M / 35, 0.02 * M);
      TurnedHome(E);
      break;
    case 12:
      if (std::abs(E.X - E.TargetX) >= 5 || std::abs(E.Y - E.TargetY) >= 5) {
        FlyTowards(E, E.TargetX, E.TargetY, M);
      } else {
        E.EnemyFire(1);
        E.TargetX = 100 + Random(580);
        E.TargetY = Random(300);
      }
      break;
    case 5:
      FlyBoss(F, E, M);
      break;
    default:
      break;
  }
}

}  // namespace

void TEnemySprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm& F = *MainForm;
  if (!F.DXDraw->CanDraw()) return;
  if (F.CurrentScreen == "mainmenu" || F.CurrentScreen == "gameover") {
    Kill();
    F.EnemiesAlive = 0;
    return;
  }
  if (F.CurrentScreen != "game") return;
  const bool bossLevel = CurrentBossKind(F) != 0;

  // The boss finale: once the last part is down, every enemy on the field explodes for
  // BossExplosionStep seconds and then dies.
  if (bossLevel && F.BossPartsLeft < 1) {
    if (!F.BossDying) {
      F.BossExplosionStep = 7;
      F.BossDying = true;
      F.ShipDestroyed = true;
    }
    if (F.BossExplosionStep < 1) {
      Die(F, *this, bossLevel);
      return;
    }
    if (F.BossExplosionDone != F.BossExplosionStep) {
      for (int i = 0; i < 20; ++i) {
        double px, py;
        RandomPoint(*this, px, py);
        F.CreateExplosion(Z(), ExplosionName, PanOf(*this), 3, 0, 250, RandomMesh(), py, px);
      }
      F.BossExplosionDone = F.BossExplosionStep;
      F.StartShake(50, 40);
    }
  }

  if (HealthBar && HealthBar->Visible) {
    HealthBar->X = X;
    HealthBar->Y = Y < 0 ? 0 : Y - HealthBar->Height;
    if (++HealthBarAge > 150) HealthBar->Visible = false;
  }

  // Damage. Only a slot of the table can have been hit.
  if (InTable(F.LastHitSlot) && Slot == F.LastHitSlot) {
    const std::int32_t d = Player.LastHitDamage;
    if (Energy - d >= 1) {
      Energy -= d;
      HealthBarAge = 0;
      F.LastHitSlot = -1;
      if (HealthBar) {
        HealthBar->Visible = true;
        HealthBar->Width = Round32(Width / static_cast<double>(InitialEnergy) * Energy / 2);
      }
    } else {
      if (!(MovementKind == 2 && bossLevel)) F.CreateBonus(Z(), 10, Y, X);
      if (!bossLevel && Kind >= 1 && Kind <= EnemyKindCount) RecordSeenKind(F, Kind);
      if (KindName == "boss3generator" && F.BossPartsLeft > 1) ReleaseFromGenerator(F, *this);
      Die(F, *this, bossLevel);
      return;
    }
  }

  if (InTable(Slot)) {
    TEnemyHitBoxTable& table = F.EnemyHitBoxTable;
    table.X[Slot] = X;
    table.Y[Slot] = Y;
    table.Width[Slot] = Width;
    table.Height[Slot] = Height;
  }

  Fly(F, *this, MoveCount);
}

// ---------------------------------------------------------------------------------------
// Fire and the shots.

namespace {

// One shot of E with its glow, centred on E's centre: an aimed shot leaves from E's
// bottom edge, a burst's shots from its middle.
TEnemyShoot* MakeShot(TMainForm& F, const TEnemySprite& E, bool Burst) {
  const double centreX = E.X + E.Width / 2;
  auto* s = F.MakeSprite<TEnemyShoot>(F.WeaponsList, E.ShotName, 0, 0, E.Z() - 1);
  s->X = centreX - s->Width / 2;
  s->Y = Burst ? E.Y + E.Height / 2.0 - s->Height / 2.0 : E.Y + E.Height;
  s->FlightLaw = E.ShotLaw != 0 ? E.ShotLaw : E.MovementKind;
  s->MuzzleFlashName = E.MuzzleFlashName;
  s->MuzzleFlashFrameCount = E.MuzzleFlashFrameCount;
  s->MuzzleFlashFrameSpeed = E.MuzzleFlashFrameSpeed;
  if (E.ShotAnimated == 1) Loop(s, E.ShotFrameCount, E.ShotFrameSpeed);
  s->ShotSpeed = E.ShotSpeed;
  auto* g = F.MakeSprite<TEnemyFxSprite>(F.FxList, E.GlowName, 0, s->Y, E.Z());
  g->X = centreX - g->Width / 2;
  Loop(g, E.GlowFrameCount, E.GlowFrameSpeed);
  s->Glow = g;
  return s;
}

}  // namespace

void TEnemySprite::EnemyFire(int Mode) {
  TMainForm& F = *MainForm;
  if (F.CurrentScreen != "game" || F.BossDying) return;
  ReloadCounter = 0;
  // Bursts: a longer pause after every few shots.
  auto pause = [this](int Every, double Counter) {
    if (++BurstCount >= Every) {
      BurstCount = 0;
      ReloadCounter = Counter;
    }
  };
  switch (MovementKind) {
    case 3:
      pause(2, -210);
      break;
    case 4:
      if (ModelName == "enemy11") pause(2, -200);
      break;
    case 5:
      pause(7, -120);
      break;
    case 9:
      pause(3, -300);
      break;
    case 11:
      pause(2, -250);
      break;
    default:
      break;
  }
  if (FireFrameCount != 0) {
    FramePosition = 0;
    FrameCount = FireFrameCount;
    FrameSpeed = FireFrameSpeed;
  }
  const double centreX = X + Width / 2;
  if (Mode == 1) {
    F.CreateShootFx(Z(), MuzzleFlashName, "", MuzzleFlashFrameSpeed, MuzzleFlashFrameCount, Y + Height, centreX);
    TEnemyShoot* s = MakeShot(F, *this, false);
    double sx, sy;
    ShipCentre(F, sx, sy);
    s->Heading = ByteAngleTowards(s->X, s->Y, sx, sy);
  } else if (Mode == 2) {
    for (int i = 1; i <= 8; ++i) {
      F.CreateShootFx(Z(), MuzzleFlashName, "", MuzzleFlashFrameSpeed, MuzzleFlashFrameCount, Y + Height, centreX);
      MakeShot(F, *this, true)->Heading = 32 * (i - 1);
    }
  }
}

void TEnemyShoot::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  TMainForm& F = *MainForm;
  if (!F.DXDraw->CanDraw()) return;
  const std::string& screen = F.CurrentScreen;
  auto killWithGlow = [this] {
    Kill();
    if (Glow) Glow->Kill();
  };
  if (screen == "mainmenu") {
    Kill();
    return;
  }
  if (screen == "newlevel" || screen == "levelcomplete") {
    killWithGlow();
    return;
  }
  if (screen != "game") return;
  ImageRectCheck = true;

  const double m = MoveCount;
  double& v = ShotSpeed;
  auto angled = [&](double Factor) {
    X += Cos(Heading) * Factor * v;
    Y += Sin(Heading) * Factor * v;
  };
  auto homing = [&] {
    double sx, sy;
    ShipCentre(F, sx, sy);
    Heading = ByteAngleTowards(X, Y, sx, sy);
  };
  switch (FlightLaw) {
    case 1:
      Y += m / 50 * v;
      v += m / 100;
      break;
    case 2:
    case 9:
      Y += v * m / 5;
      break;
    case 3:
      v += m / 150;
      Y += m / 50 * v;
      break;
    case 4:
      v += m / 400;
      homing();
      Y += m / 10 * v;
      angled(m / 20);
      break;
    case 5:
      if (SameText(TMainForm::PictureName(this), "enemy8clip")) {
        v += m / 65;
        angled(m / 40);
      } else {
        // The homing bombs of the bosses.
        v += m / 400;
        homing();
        Y += m / 16 * v;
        angled(m / 40);
      }
      break;
    case 6:
    case 7:
    case 10:
    case 12:
      v += m / 100;
      angled(m / 100);
      break;
    case 8:
      v += m / 80;
      angled(m / 70);
      break;
    case 11:
      v += m / 100;
      Y += m / 45 * v;
      break;
    default:
      break;
  }
  if (Glow) Glow->Y = Y - Glow->Height + Glow->Height / 4;
  if (Y > 600 || X > 800 || X < 0 || Y < -100) killWithGlow();
}

void TEnemyFxSprite::Advance(int MoveCount) {
  TImageSprite::Advance(MoveCount);
  if (MainForm->CurrentScreen == "mainmenu") Kill();
}

// VideoTimer on "game" while the boss dies: an explosion's sound a second until the steps
// run out, then the brightness back to the setting.
void TMainForm::BossFinaleStep() {
  if (BossExplosionStep <= 0) {
    FlashLevel = Settings.Brightness;
    FlashFading = false;
    UpdateBrightness(Settings.Brightness);
  } else {
    --BossExplosionStep;
    PlayEffect("explosion3");
  }
}

}  // namespace game
