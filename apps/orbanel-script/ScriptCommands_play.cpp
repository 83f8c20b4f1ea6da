// The runner's play commands, for tests:
//
//   autopilot on|off|god   on "game" steer toward the enemies, dodge the enemy shots in
//                          sight and fire; off "game" press nothing. "god" also types the
//                          god-mode code whenever fewer than 3 seconds of it are left.
//   hit                    the ship is hit by a stand-in enemy shot (PlayerHit)
//   goto MISSION LEVEL     that level entered as the flow enters one after a confirm
//   next                   from a level's results on into the next level's play, by clicks
//   bonus KIND             a bonus of kind 1..8 dropped just above the ship
//   expect level MISSION LEVEL   the flow's mission and level
//   expect shipx MIN MAX         the ship's X within MIN..MAX
//   expect leveltime SECONDS     the level's clock
//   expect bossparts N           the boss parts still to destroy (0: the finale runs)
//
// The autopilot plays as a player would, through the controls of the scheme in use: the
// mouse, the keyboard's four keys or the joystick. It reads the field; it never moves the
// ship itself.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/orbanel-script/ScriptRunner.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/VirtualKeys.h"

namespace script {

namespace {

using namespace platform;
using framework::TSprite;
using game::TMainForm;

template <class S>
std::vector<S*> SpritesOf(const TMainForm& F) {
  std::vector<S*> out;
  for (TSprite* s : F.DXSpriteEngine->Engine()->Children())
    if (auto* c = dynamic_cast<S*>(s); c && !c->Dead()) out.push_back(c);
  return out;
}

// ---------------------------------------------------------------------------------------
// The autopilot.

class TAutopilot {
 public:
  enum class TMode { Off, On, God };
  explicit TAutopilot(TMode Mode) : FMode(Mode) {}

  void Step(TScriptRunner& R) {
    FClockMs += R.FrameMs();
    TMainForm* f = R.Form();
    if (!f) return;
    if (FMode == TMode::Off || f->CurrentScreen != "game" || !f->Ship) {
      ReleaseAll(R);
      FTyping.clear();
      return;
    }
    if (Typing(R, *f)) return;
    if (FMode == TMode::God && game::Player.GodModeSeconds < 3) {
      // The code must start an empty buffer: hold still (no new key goes down) until the
      // keys pressed so far are forgotten, then type it a key a frame.
      ReleaseSteering(R);
      if (f->TypedCodeBuffer.empty())
        for (char c : std::string(game::TypedCodeWords[game::tcGodMode]))
          FTyping.push_back(static_cast<unsigned char>(c));
      return;
    }
    const double target = TargetX(*f);
    const double x = f->Ship->X;
    const bool ammunition = game::Player.Ammunition > 0;
    switch (game::Settings.Controls) {
      case 1: {
        // The game maps the pointer's X on "game" to 0.7875 X + 100 and puts the ship there.
        const int mx = std::clamp(static_cast<int>(std::lround((target - 100) / 0.7875)), 0, 799);
        if (mx != R.MouseX()) R.MouseMove(mx, 500);
        Hold(R, FMouseLeft, true, [&](bool D) { R.MouseButton(1, D); });
        Hold(R, FMouseRight, ammunition, [&](bool D) { R.MouseButton(3, D); });
        break;
      }
      case 2: {
        const auto& s = game::Settings;
        Hold(R, FLeft, target < x - 4, [&](bool D) { R.Key(static_cast<unsigned>(s.KeyLeft), D); });
        Hold(R, FRight, target > x + 4, [&](bool D) { R.Key(static_cast<unsigned>(s.KeyRight), D); });
        Hold(R, FPrimary, true, [&](bool D) { R.Key(static_cast<unsigned>(s.KeyPrimary), D); });
        Hold(R, FSecondary, ammunition, [&](bool D) { R.Key(static_cast<unsigned>(s.KeySecondary), D); });
        break;
      }
      case 3: {
        const int axis = target < x - 4 ? -1000 : target > x + 4 ? 1000 : 0;
        if (axis != FAxis) {
          FAxis = axis;
          R.JoystickAxes(axis, 0);
        }
        Hold(R, FButton1, true, [&](bool D) { R.JoystickButton(1, D); });
        Hold(R, FButton2, ammunition, [&](bool D) { R.JoystickButton(2, D); });
        break;
      }
      default:
        ReleaseAll(R);  // the ship is destroyed: nothing steers
        break;
    }
  }

  void ReleaseAll(TScriptRunner& R) {
    ReleaseSteering(R);
    Hold(R, FMouseLeft, false, [&](bool D) { R.MouseButton(1, D); });
    Hold(R, FMouseRight, false, [&](bool D) { R.MouseButton(3, D); });
    const auto& s = game::Settings;
    Hold(R, FPrimary, false, [&](bool D) { R.Key(static_cast<unsigned>(s.KeyPrimary), D); });
    Hold(R, FSecondary, false, [&](bool D) { R.Key(static_cast<unsigned>(s.KeySecondary), D); });
    Hold(R, FButton1, false, [&](bool D) { R.JoystickButton(1, D); });
    Hold(R, FButton2, false, [&](bool D) { R.JoystickButton(2, D); });
    if (FTypedKey) {
      R.Key(FTypedKey, false);
      FTypedKey = 0;
    }
  }

 private:
  template <class Press>
  static void Hold(TScriptRunner&, bool& Held, bool Want, Press Do) {
    if (Held == Want) return;
    Held = Want;
    Do(Want);
  }

  void ReleaseSteering(TScriptRunner& R) {
    const auto& s = game::Settings;
    Hold(R, FLeft, false, [&](bool D) { R.Key(static_cast<unsigned>(s.KeyLeft), D); });
    Hold(R, FRight, false, [&](bool D) { R.Key(static_cast<unsigned>(s.KeyRight), D); });
    if (FAxis != 0) {
      FAxis = 0;
      R.JoystickAxes(0, 0);
    }
  }

  // One key of the code a frame: down, then up the next frame. True while typing.
  bool Typing(TScriptRunner& R, const TMainForm&) {
    if (FTypedKey) {
      R.Key(FTypedKey, false);
      FTypedKey = 0;
      return true;
    }
    if (FTyping.empty()) return false;
    FTypedKey = FTyping.front();
    FTyping.pop_front();
    R.Key(FTypedKey, true);
    return true;
  }

  // Where the ship's left edge should go; the enemies' places are kept for their pace.
  double TargetX(const TMainForm& F) {
    const std::vector<game::TEnemySprite*> enemies = SpritesOf<game::TEnemySprite>(F);
    const double x = ChooseX(F, enemies);
    FLastCentre.clear();
    for (const game::TEnemySprite* e : enemies) FLastCentre[e->Slot] = e->X + e->Width / 2.0;
    FLastCentreMs = FClockMs;
    return x;
  }

  // Aside from the shots coming at the ship (unless god mode makes them harmless), else
  // under the enemy it is after (boss parts first, then the nearest it can reach; it keeps
  // to one until that one is gone).
  double ChooseX(const TMainForm& F, const std::vector<game::TEnemySprite*>& Enemies) {
    const game::TPlayerSprite& ship = *F.Ship;
    const double w = ship.Width;
    // The pointer reaches 730 at most on the field.
    const double low = 100, high = game::Settings.Controls == 1 ? 729 : 800 - w;
    auto threats = [&](double X) {
      int n = 0;
      for (const game::TEnemyShoot* s : SpritesOf<game::TEnemyShoot>(F)) {
        if (!s->Visible || s->Y < 0 || s->Y + s->Height < ship.Y - 170 || s->Y > ship.Y + ship.Height) continue;
        if (s->X + s->Width + 14 > X && s->X - 14 < X + w) ++n;
      }
      return n;
    };
    // Shots pass harmlessly through a ship in god mode.
    const bool dodging = game::Player.GodModeSeconds <= 0;
    if (dodging && threats(ship.X) > 0) {
      double best = ship.X;
      int fewest = threats(ship.X);
      for (double dx : {-90.0, 90.0, -180.0, 180.0, -270.0, 270.0}) {
        const double x = std::clamp(ship.X + dx, low, high);
        const int n = threats(x);
        if (n < fewest) {
          fewest = n;
          best = x;
        }
      }
      return best;
    }
    // The ship's X that puts its guns under an enemy, and whether they then reach it.
    // Where an enemy will be when a projectile fired now reaches it: its pace since the
    // last frame, over the projectile's climb (about 0.8 pixels a millisecond).
    auto aimAt = [&](const game::TEnemySprite& E, bool& Reachable) {
      double centre = E.X + E.Width / 2.0;
      const auto last = FLastCentre.find(E.Slot);
      if (last != FLastCentre.end() && FClockMs > FLastCentreMs) {
        const double pace = (centre - last->second) / (FClockMs - FLastCentreMs);
        centre += std::clamp(pace * std::max(0.0, ship.Y - (E.Y + E.Height)) / 0.8, -200.0, 200.0);
      }
      const double x = std::clamp(centre - w / 2, low, high);
      Reachable = std::abs(x + w / 2 - centre) < E.Width / 2.0;
      return x;
    };
    const game::TEnemySprite* aim = nullptr;
    double best = 1e18;
    for (const game::TEnemySprite* e : Enemies) {
      const int slot = e->Slot;
      // Only what a projectile can hit: a slot in the scan that is not skipped.
      if (slot < 1 || slot > game::EnemyHitBoxScanBound || F.EnemyHitBoxTable.Skip[slot]) continue;
      bool reachable = false;
      const double x = aimAt(*e, reachable);
      double cost = std::abs(x - ship.X);
      if (!reachable) cost += 1e9;
      if (!e->IsBossPart) cost += 1e6;
      if (slot == FTargetSlot) cost -= 1e5;
      if (cost < best) {
        best = cost;
        aim = e;
      }
    }
    if (!aim) return ship.X;
    FTargetSlot = aim->Slot;
    bool reachable = false;
    const double x = aimAt(*aim, reachable);
    // Not back under a shot just dodged: wait where it is safe.
    return dodging && threats(x) > 0 ? ship.X : x;
  }

  TMode FMode;
  std::deque<unsigned> FTyping;
  unsigned FTypedKey = 0;
  bool FMouseLeft = false, FMouseRight = false;
  bool FLeft = false, FRight = false, FPrimary = false, FSecondary = false;
  bool FButton1 = false, FButton2 = false;
  int FAxis = 0;
  int FTargetSlot = 0;
  std::map<int, double> FLastCentre;  // the enemies' centres when last seen, by slot
  long long FLastCentreMs = 0, FClockMs = 0;
};

std::shared_ptr<TAutopilot>& Autopilot() {
  static std::shared_ptr<TAutopilot> pilot;
  return pilot;
}

// ---------------------------------------------------------------------------------------
// goto: the level as the flow enters it after the confirm of "newlevel".

bool OnPlayScreen(const std::string& S) {
  return S == "game" || S == "pause" || S == "book" || S == "ready" || S == "levelcomplete" || S == "newlevel";
}

// Everything hostile and every falling bonus off the field (a level is left only empty).
// What the game keeps of them (the bonuses' flags) is the game's own to reset.
void ClearField(TMainForm& F) {
  for (game::TEnemySprite* e : SpritesOf<game::TEnemySprite>(F)) {
    if (e->HealthBar) e->HealthBar->Kill();
    e->Kill();
  }
  for (game::TEnemyShoot* s : SpritesOf<game::TEnemyShoot>(F)) {
    if (s->Glow) s->Glow->Kill();
    s->Kill();
  }
  for (game::TBonusSprite* b : SpritesOf<game::TBonusSprite>(F)) b->Kill();
  F.EnemiesAlive = 0;
  F.BonusesAlive = 0;
}

// Clicks, a click every other frame, until each screen of Screens has come in turn; false
// (failed) when one does not come within 15 seconds.
bool ClickOnTo(TScriptRunner& R, const TScriptLine& L, const std::vector<std::string>& Screens) {
  for (const std::string& next : Screens) {
    for (int waited = 0; waited < 15000 && R.Form() && R.Form()->CurrentScreen != next; waited += 2 * R.FrameMs()) {
      R.MouseButton(1, true);
      R.Frame();
      R.MouseButton(1, false);
      R.Frame();
    }
    if (!R.Form() || R.Form()->CurrentScreen != next) {
      R.Fail(L, L.Command + ": the level did not reach \"" + next + "\"");
      return false;
    }
  }
  return true;
}

void Goto(TScriptRunner& R, const TScriptLine& L) {
  const int mission = std::atoi(L.Words[0].c_str()), level = std::atoi(L.Words[1].c_str());
  TMainForm* f = R.Form();
  // From the intro the way is the player's: Escape once the first picture shows.
  if (f->CurrentScreen.rfind("intro", 0) == 0) {
    R.FramesUntil(5000, [&] { return R.Form() && R.Form()->CurrentScreen == "intro3"; });
    R.Key(VK_ESCAPE, true);
    R.Frame();
    R.Key(VK_ESCAPE, false);
    R.Frame();
  }
  f = R.Form();
  if (!f || (f->CurrentScreen != "mainmenu" && !OnPlayScreen(f->CurrentScreen))) {
    R.Fail(L, "goto: not from the screen \"" + (f ? f->CurrentScreen : std::string("(ended)")) + "\"");
    return;
  }
  if (f->CurrentScreen == "mainmenu") {
    // As a mission's button leaves the menus.
    f->HideShowMainMenu(0);
    if (f->Background) f->Background->Visible = false;
  }
  if (!f->GameObjectsCreated) {
    f->NewGame(1);
    f->GameObjectsCreated = true;
  }
  f->HidePauseMenu();
  f->HideShowBook(0, 0);
  ClearField(*f);
  f->CurrentEpisode = mission < 6 ? 1 : 2;
  f->CurrentMission = mission;
  f->CurrentLevel = level - 1;
  f->BestTimeSlot = 0;  // no level was completed on the way
  // The level-complete confirm, then "newlevel" as its confirm finds it: the ship flown
  // out, the doors shut.
  f->ShowCompleteLevel(0);
  f->EnterNewLevelBg();
  f->AnimateStvorki("open");
  f->Stvorka1->Y = 0;
  f->Stvorka2->Y = 278;
  f->Ship->Y = 660;
  f->BrightnessFadeStep = 0;
  // The player's clicks: into "ready", then, once the ship is in and the doors are open,
  // into "game".
  if (ClickOnTo(R, L, {"ready", "game"})) R.Pass();
}

// "next": from a level's results on into the next level's play, as the player clicks
// through "levelcomplete", "newlevel" and "ready".
void Next(TScriptRunner& R, const TScriptLine& L) {
  const std::string screen = R.Form()->CurrentScreen;
  static const std::vector<std::string> way = {"levelcomplete", "newlevel", "ready", "game"};
  const auto at = std::find(way.begin(), way.end(), screen);
  if (at == way.end() || screen == "game") {
    R.Fail(L, "next: not from the screen \"" + screen + "\"");
    return;
  }
  if (ClickOnTo(R, L, std::vector<std::string>(at + 1, way.end()))) R.Pass();
}

// ---------------------------------------------------------------------------------------

bool NeedShip(TScriptRunner& R, const TScriptLine& L) {
  TMainForm* f = R.Form();
  if (f->Ship && f->CurrentScreen == "game") return true;
  R.Fail(L, L.Command + ": no ship in play (screen \"" + f->CurrentScreen + "\")");
  return false;
}

void Hit(TScriptRunner& R, const TScriptLine& L) {
  if (!NeedShip(R, L)) return;
  TMainForm* f = R.Form();
  const game::TPlayerSprite* ship = f->Ship;
  auto* shot = f->MakeSprite<game::TEnemyShoot>(f->WeaponsList, "enemy2clip", 0, 0, ship->Z() - 1);
  shot->X = ship->X + ship->Width / 2 - shot->Width / 2;
  shot->Y = ship->Y;
  f->PlayerHit(shot);
  R.Pass();
}

void Bonus(TScriptRunner& R, const TScriptLine& L) {
  if (!NeedShip(R, L)) return;
  TMainForm* f = R.Form();
  const int kind = std::atoi(L.Words[0].c_str());
  const game::TPlayerSprite* ship = f->Ship;
  f->BonusOnScreen[kind] = true;
  game::TBonusSprite* b = f->DropBonus(kind, ship->Z(), 10, 0, 0);
  b->X = ship->X + ship->Width / 2 - b->Width / 2;
  b->Y = ship->Y - b->Height;
  R.Pass();
}

void RegisterPlayCommands() {
  auto command = [](std::string Name, std::function<std::string(const TScriptLine&)> Check,
                    std::function<void(TScriptRunner&, const TScriptLine&)> Run) {
    RegisterScriptCommand({std::move(Name), std::move(Check), std::move(Run), false});
  };
  command(
      "autopilot",
      [](const TScriptLine& L) {
        return L.Words.size() == 1 && (L.Words[0] == "on" || L.Words[0] == "off" || L.Words[0] == "god")
                   ? ""
                   : "usage: autopilot on|off|god";
      },
      [](TScriptRunner& R, const TScriptLine& L) { SetAutopilot(R, L.Words[0]); });
  command(
      "hit", [](const TScriptLine& L) { return L.Words.empty() ? "" : "usage: hit"; }, Hit);
  command(
      "next", [](const TScriptLine& L) { return L.Words.empty() ? "" : "usage: next"; }, Next);
  command(
      "goto",
      [](const TScriptLine& L) {
        long v;
        return L.Words.size() == 2 && ScriptNumber(L.Words[0], 1, 10, v) && ScriptNumber(L.Words[1], 1, 10, v)
                   ? ""
                   : "usage: goto MISSION LEVEL (each 1..10)";
      },
      Goto);
  command(
      "bonus",
      [](const TScriptLine& L) {
        long v;
        return L.Words.size() == 1 && ScriptNumber(L.Words[0], 1, 8, v) ? "" : "usage: bonus KIND (1..8)";
      },
      Bonus);
  auto expectation = [](std::string Name, std::function<std::string(const TScriptLine&)> Check,
                        std::function<bool(TScriptRunner&, const TScriptLine&, std::string&)> Test) {
    RegisterScriptExpectation({std::move(Name), std::move(Check), std::move(Test), false, {}});
  };
  expectation(
      "level",
      [](const TScriptLine& L) {
        long v;
        return L.Words.size() == 2 && ScriptNumber(L.Words[0], 1, 11, v) && ScriptNumber(L.Words[1], 0, 10, v)
                   ? ""
                   : "usage: expect level MISSION LEVEL";
      },
      [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
        const TMainForm* f = R.Form();
        Found = "mission " + std::to_string(f->CurrentMission) + " level " + std::to_string(f->CurrentLevel);
        return f->CurrentMission == std::atoi(L.Words[0].c_str()) && f->CurrentLevel == std::atoi(L.Words[1].c_str());
      });
  expectation(
      "shipx",
      [](const TScriptLine& L) {
        long v;
        return L.Words.size() == 2 && ScriptNumber(L.Words[0], -1000, 2000, v) &&
                       ScriptNumber(L.Words[1], -1000, 2000, v)
                   ? ""
                   : "usage: expect shipx MIN MAX";
      },
      [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
        const TMainForm* f = R.Form();
        if (!f->Ship) {
          Found = "no ship";
          return false;
        }
        Found = std::to_string(f->Ship->X);
        return f->Ship->X >= std::atoi(L.Words[0].c_str()) && f->Ship->X <= std::atoi(L.Words[1].c_str());
      });
  expectation(
      "leveltime",
      [](const TScriptLine& L) {
        long v;
        return L.Words.size() == 1 && ScriptNumber(L.Words[0], 0, 1000000, v) ? "" : "usage: expect leveltime SECONDS";
      },
      [](TScriptRunner&, const TScriptLine& L, std::string& Found) {
        Found = std::to_string(game::Player.LevelTime);
        return game::Player.LevelTime == std::atoi(L.Words[0].c_str());
      });
  expectation(
      "bossparts",
      [](const TScriptLine& L) {
        long v;
        return L.Words.size() == 1 && ScriptNumber(L.Words[0], 0, 100, v) ? "" : "usage: expect bossparts N";
      },
      [](TScriptRunner& R, const TScriptLine& L, std::string& Found) {
        Found = std::to_string(R.Form()->BossPartsLeft);
        return R.Form()->BossPartsLeft == std::atoi(L.Words[0].c_str());
      });
}

const TScriptRegistrar Registered(RegisterPlayCommands);

}  // namespace

void SetAutopilot(TScriptRunner& R, const std::string& Mode) {
  if (Autopilot()) Autopilot()->ReleaseAll(R);
  Autopilot() = std::make_shared<TAutopilot>(Mode == "on"    ? TAutopilot::TMode::On
                                             : Mode == "god" ? TAutopilot::TMode::God
                                                             : TAutopilot::TMode::Off);
  std::shared_ptr<TAutopilot> pilot = Autopilot();
  R.BeforeFrame = [pilot](TScriptRunner& Runner) { pilot->Step(Runner); };
}

}  // namespace script
