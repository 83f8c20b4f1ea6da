// The short-lived and decorative sprites of the play field and the bonus system:
// explosions, impact and muzzle flashes, splinters, smoke, bonuses and their effects,
// asteroids, scrolling background layers, CheckAngle, the level-complete test, and the
// screen shake's timer branch.
//
// STUBS, to be filled with play: every method below does nothing yet, and every step only
// runs the sprite's frame animation.
#include "game/Main.h"

namespace game {

double CheckAngle(double, double, double, double) { return 0; }

void TMainForm::CreateExplosion(int, const std::string&, int, int, int, int, const std::string&, double, double) {}
void TMainForm::CreateClipExplosion(int, const std::string&, double, int, double, double) {}
void TMainForm::CreateShootFx(int, const std::string&, const std::string&, double, int, double, double) {}
void TMainForm::CreateSplinters(int, int, int, double, double) {}
void TMainForm::CreatePixels(const std::string&, const std::string&, double, double) {}
void TMainForm::CreateBonus(int, int, double, double) {}
int TMainForm::GenerateBonus(int, int) { return 0; }
void TMainForm::PickUpBonus(TBonusSprite*) {}
void TMainForm::LevelCompleteTest() {}

void TExplosionSprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TClipExplosion::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TShootFxSprite::Advance(int MoveCount) { TImageSpriteEx::Advance(MoveCount); }
void TFxSprite::Advance(int MoveCount) { TImageSpriteEx::Advance(MoveCount); }
void TPixelAnimationSprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TBonusSprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TObjectSprite::Advance(int MoveCount) { TImageSpriteEx::Advance(MoveCount); }
void TBackMapSprite::Advance(int MoveCount) { TBackgroundSprite::Advance(MoveCount); }

// PixelAnimationTimer (10 ms in practice): the shake on "game"; with no shake and no
// ShakeHold a moved root goes back to (0, 0).
void TMainForm::ShakeStep() {}

}  // namespace game
