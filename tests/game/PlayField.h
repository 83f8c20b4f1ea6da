// A play field for the tests of the ship, its weapons and the effects: the game started on
// the headless backends, its doors made, a new game's field built (the ship on its row, one
// enemy counted so that the level goes on); the screen is "game". Helpers make enemy
// shots, bonuses and hit boxes, and count sprites by class and picture.
#pragma once

#include <string>
#include <vector>

#include "GameFixture.h"

namespace testing_support {

class PlayFixture : public GameFixture {
 protected:
  // Starts the game and builds the field; false when the start failed.
  bool StartPlay();
  // An enemy shot of the picture "enemy2clip" at (X, Y).
  game::TEnemyShoot* EnemyShot(double X, double Y);
  // A bonus of Kind at (X, Y), counted as alive.
  game::TBonusSprite* Bonus(int Kind, double X, double Y);
  // Slot S of the enemies' hit boxes: a box at (X, Y), W x H, not skipped.
  void HitBox(int S, double X, double Y, int W, int H);
  // The live (not killed) sprites of class T on the engine's root, optionally of one picture.
  template <class T>
  std::vector<T*> Live(const std::string& Picture = "") const {
    std::vector<T*> out;
    for (framework::TSprite* s : Form->DXSpriteEngine->Engine()->Children()) {
      auto* t = dynamic_cast<T*>(s);
      if (!t || s->Dead()) continue;
      if (!Picture.empty() && game::TMainForm::PictureName(dynamic_cast<framework::TImageSprite*>(s)) != Picture)
        continue;
      out.push_back(t);
    }
    return out;
  }
  // One step of Sprite's own move at move count M.
  static void Step(framework::TSprite* Sprite, int M = 16) { Sprite->Advance(M); }
};

}  // namespace testing_support
