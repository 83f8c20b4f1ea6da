// The game fixture set on the play field of a mission and level, for the tests of the
// enemies and their shots: the screen is "game", the random generator has a fixed seed,
// and sprites are stepped one by one (Step) or with the whole frame (Frame).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "platform/core/Random.h"

namespace testing_support {

class EnemyFixture : public GameFixture {
 protected:
  // Starts the game on "game" at that mission and level; false when it did not start.
  bool Play(int Mission, int Level, int Difficulty = 1) {
    if (!Start()) return false;
    Form->CurrentScreen = "game";
    Form->CurrentMission = Mission;
    Form->CurrentLevel = Level;
    game::Player.Difficulty = Difficulty;
    platform::RandSeed = 20240501;
    return true;
  }

  // The living sprites of class S on the engine's root, in creation order.
  template <class S>
  std::vector<S*> Living() const {
    std::vector<S*> out;
    for (framework::TSprite* s : Form->DXSpriteEngine->Engine()->Children())
      if (auto* t = dynamic_cast<S*>(s); t && !t->Dead()) out.push_back(t);
    return out;
  }
  std::vector<game::TEnemySprite*> Enemies() const { return Living<game::TEnemySprite>(); }
  std::vector<game::TEnemyShoot*> Shots() const { return Living<game::TEnemyShoot>(); }

  // One step of one sprite with move count M, as the frame would run it.
  static void Step(framework::TSprite* S, int M = 16) { S->Advance(M); }
  // A player's projectile's hit on E, taken at E's next step.
  void Hit(game::TEnemySprite* E, int Damage) {
    Form->LastHitSlot = E->Slot;
    game::Player.LastHitDamage = Damage;
    Step(E);
  }
  void Purge() { Form->DXSpriteEngine->PurgeDead(); }
  // Frees the enemies, their health bars, shots and glows, for another wave.
  void ClearField() {
    for (framework::TSprite* s : Form->DXSpriteEngine->Engine()->Children())
      if (dynamic_cast<game::TEnemySprite*>(s) || dynamic_cast<game::TEnemyShoot*>(s) ||
          dynamic_cast<game::TEnemyFxSprite*>(s) || dynamic_cast<game::TFxSprite*>(s))
        s->Kill();
    Purge();
    Form->EnemiesAlive = 0;
  }

  // A ship for the enemies to aim at and chase (its step only animates).
  game::TPlayerSprite* MakeShip(double X, double Y) {
    Form->Ship = Form->MakeSprite<game::TPlayerSprite>(Form->ModelsList, "player1left", X, Y, 15);
    return Form->Ship;
  }
};

}  // namespace testing_support
