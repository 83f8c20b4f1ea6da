/*
 * Builds the field that the ship and weapon tests start from, and places the objects they aim at.
 * StartPlay starts the game, begins a new one, puts the ship on its row and counts one enemy. The
 * later helpers use Form, so StartPlay must succeed first.
 */
#include "PlayField.h"

#include "game/Main.h"

namespace testing_support {

using namespace game;

bool PlayFixture::StartPlay() {
  if (!Start()) return false;
  TMainForm& f = *Form;
  f.CreateMainMenu();
  Settings.MusicLevel = 0;
  f.NewGame(1);
  // In play, on its row; an enemy stands, so the level goes on.
  f.Ship->Y = 539;
  f.PreviousShipX = f.Ship->X;
  f.EnemiesAlive = 1;
  return true;
}

TEnemyShoot* PlayFixture::EnemyShot(double X, double Y) {
  auto* s = Form->MakeSprite<TEnemyShoot>(Form->WeaponsList, "enemy2clip", X, Y, 19);
  s->ImageRectCheck = true;
  return s;
}

TBonusSprite* PlayFixture::Bonus(int Kind, double X, double Y) {
  auto* b = Form->MakeSprite<TBonusSprite>(Form->BonusesList, Numbered("bonus", Kind), X, Y, 20);
  b->BonusKind = Kind;
  Form->BonusOnScreen[Kind] = true;
  ++Form->BonusesAlive;
  return b;
}

void PlayFixture::HitBox(int S, double X, double Y, int W, int H) {
  TEnemyHitBoxTable& t = Form->EnemyHitBoxTable;
  t.X[S] = X;
  t.Y[S] = Y;
  t.Width[S] = W;
  t.Height[S] = H;
  // Skip 0 lets the hit scan test this slot. The scan test shows that a slot with Skip 1 is passed
  // over.
  t.Skip[S] = 0;
}

}  // namespace testing_support
