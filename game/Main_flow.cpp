// Game flow: starting a game, entering and completing levels, passing from mission to
// mission up to victory, losing, the level clocks and best times, the result lines, the
// door panels between the screens and the reset of the enemy hit-box table. Also the
// branches of the timers and keys that run on the flow's screens.
//
// STUBS, to be filled with play: every method below does nothing yet. The menus call
// NewGame and ShowCompleteLevel when a mission is chosen, and ShowGameOver(0) from the
// game-over screen; UpdateRecords and ClearRecords stand in Main_records.cpp.
#include "game/Main.h"

namespace game {

void TMainForm::NewGame(int) {}
void TMainForm::LoadLevel() {}
void TMainForm::LoadMusic() {}
void TMainForm::LoadEpisode() {}
void TMainForm::EnterNewLevelBg() {}
void TMainForm::EnterNewLevel() {}
void TMainForm::ShowCompleteLevel(int) {}
void TMainForm::ShowGameOver(int) {}
void TMainForm::TranslateTime(std::int64_t, int, std::string& Text) { Text.clear(); }
void TMainForm::UpdateTime() {}
void TMainForm::UpdateStroka(int, const TRangeArray<std::string, 1, 8>&) {}
void TMainForm::AnimateStvorki(const std::string&) {}
void TMainForm::ClearEnemyDestroyedMass() {}

// Timer1 on "ready".
void TMainForm::ReadyFadeStep() {}
// VideoTimer on "newlevel" and "levelcomplete".
void TMainForm::ConfirmLatchStep() {}
// VideoTimer on "game".
void TMainForm::PlayClocksStep() {}
// ScoreTimer, every 40 ms on any screen.
void TMainForm::ScoreRollStep() {}
// Timer_stat on "levelcomplete", "gameover" and "newlevel".
void TMainForm::ResultLinesStep() {}
// FormKeyDown: Escape (pause and back while enemies are alive) and F1 (the encyclopedia)
// on the play screens.
void TMainForm::PlayKeyDown(WORD) {}

}  // namespace game
