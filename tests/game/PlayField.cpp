#include "PlayField.h"

#include "game/Main.h"

namespace testing_support {

using namespace game;

bool PlayFixture::StartPlay() {
  if (!Start()) return false;
  TMainForm& f = *Form;
  f.CreateMainMenu();
  for (int i = 1; i <= 2; ++i) {
    f.EngineFlames[i] = f.MakeSprite<TFxSprite>(f.FxList, "playerthor1", 350, 0, 13);
    f.EngineFlames[i]->FrameCount = 6;
    f.EngineFlames[i]->FrameSpeed = 0.04545;
    f.EngineFlames[i]->FrameLooped = true;
  }
  f.FireEffect = f.MakeSprite<TFxSprite>(f.ImageList, "Player1fire_fx", 350, 0, 13);
  f.TimedOverlay = f.MakeSprite<TFxSprite>(f.ModelsList, "addon1", 0, 0, 12, false);
  f.Face = f.MakeInterfaceSprite(f.InterFaceList, "face_empty", 10, 536, 41, true);
  f.Face->FrameCount = 40;
  f.Face->FrameSpeed = 0.02;
  f.Face->FrameLooped = true;
  f.PrimaryIcon = f.MakeInterfaceSprite(f.InterFaceList, "primary1", 3, 40, 41, true);
  f.SecondaryIcon = f.MakeInterfaceSprite(f.InterFaceList, "secondary1", 3, 100, 41, true);
  for (int i = 1; i <= 2; ++i) {
    f.AmmoDigits[i] = f.MakeInterfaceSprite(f.InterFaceList, "scorefont", 11 * i, 134, 42, true);
    f.TimedDigits[i] = f.MakeInterfaceSprite(f.InterFaceList, "scorefont", 5 + 11 * i, 175, 42, false);
  }
  f.TimedIcon = f.MakeInterfaceSprite(f.BonusesList, "bonus5", 16, 154, 41, false);
  f.GodIndicator = f.MakeInterfaceSprite(f.InterFaceList, "godindicator", 25, 226, 41, true);
  f.GodIndicator->Height = 0;
  f.Ship = f.MakeSprite<TPlayerSprite>(f.ModelsList, "player1left", 350, 660, 15);
  f.Ship->FrameCount = 10;
  f.Ship->FramePosition = 1;
  for (int i = 1; i <= 3; ++i)
    f.ShipCollisions[i] =
        f.MakeSprite<TPlayerSpriteCollision>(f.ModelsList, Numbered("collision", i), 350, 0, 16, false);
  f.PrimaryOverlay = f.MakeSprite<TPlayerWeaponSprite>(f.WeaponsList, "primary1", 350, 0, 14);
  f.PrimaryOverlay->FrameCount = 10;
  f.PrimaryOverlay->FrameSpeed = 0.1;
  f.SecondaryOverlay = f.MakeSprite<TPlayerWeaponSprite>(f.WeaponsList, "secondary1", 350, 660 - 42, 14);
  f.SecondaryOverlay->FrameCount = 10;
  f.Ship->Y = 539;
  f.PreviousShipX = f.Ship->X;
  f.CurrentScreen = "game";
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
  t.Skip[S] = 0;
}

}  // namespace testing_support
