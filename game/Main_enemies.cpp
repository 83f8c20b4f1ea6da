// Everything hostile on the play field: the waves of a level (LoadEnemies), one enemy or
// boss part (CreateEnemy, CreateBoss), the enemies' step (damage, death, hit box, flight,
// fire), their shots and the glows under them, and the boss finale's timer branch.
//
// STUBS, to be filled with play: every method below does nothing yet, and every step only
// runs the sprite's frame animation.
#include "game/Main.h"

namespace game {

void TMainForm::LoadEnemies(int) {}

TEnemySprite* TMainForm::CreateEnemy(int, int, double, double, int, int, int, int, int) { return nullptr; }

TEnemySprite* TMainForm::CreateBoss(int, int, double, double, int, int) { return nullptr; }

void TEnemySprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TEnemySprite::EnemyFire(int) {}
void TEnemyShoot::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }
void TEnemyFxSprite::Advance(int MoveCount) { TImageSprite::Advance(MoveCount); }

// VideoTimer on "game" while BossDying.
void TMainForm::BossFinaleStep() {}

}  // namespace game
