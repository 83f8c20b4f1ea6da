// The player's ship and everything it fires: the ship's step on every play screen
// (steering, reloads, the confirm steps), the volleys (PlayerShoot), the projectiles and
// their hit scan, the weapon overlays, the hit boxes, PlayerHit, and the timer branches of
// the ship: banking, blinking, god mode and timed weapons, the death sequence, and the
// effects of the typed codes.
//
// STUBS, to be filled with play: every method below does nothing yet, and every step only
// runs the sprite's frame animation.
#include "game/Main.h"

namespace game {

void TMainForm::PlayerShoot(int, int, double, double, int) {}
void TMainForm::PlayerHit(TEnemyShoot*) {}
// ShowPauseMenu: the ship's companions at the places its own step gives them.
void TMainForm::PlaceShipCompanions() {}

void TPlayerSprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TPlayerSprite::CollideWith(TSprite*, bool&) {}
void TPlayerSpriteCollision::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TPlayerSpriteCollision::CollideWith(TSprite*, bool& Done) { Done = false; }
void TPlayerWeaponSprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TWeaponSprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }

// Timer1 on "game".
void TMainForm::ShipBankingStep() {}
// playerFX on "game" while Invulnerability >= 1.
void TMainForm::BlinkStep() {}
// VideoTimer on "game": timed weapons, invulnerability, god mode and its indicator.
void TMainForm::PlaySecondsStep() {}
// PlayerDeathTimer, every 550 ms on any screen.
void TMainForm::DeathStep() {}
// FormKeyDown on "game" and "pause": the effects (a) armour, (b) god mode, (c) timed
// weapon A, (d) timed weapon B and (e) a primary level (TTypedCode). The caller plays
// "bonus2".
void TMainForm::ApplyTypedCode(int) {}

}  // namespace game
