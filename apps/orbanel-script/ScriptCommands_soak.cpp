// The runner's soak command: long simulated play by a seeded random walk.
//
//   soak MINUTES MAXSPRITES
//
// For MINUTES of the manual clock it wanders the menus (every page, option changes, the
// records, the questions, now and then the program's own exit, after which the program is
// started again) and plays games with the autopilot (with or without god mode, any
// difficulty, any open mission), pausing, opening the encyclopedia and leaving games on
// the way. After every frame the sprite tree must hold at most MAXSPRITES sprites, and
// what the game records for the runner (the sounds, the frame's texts, the lookups) must
// keep within its bounds; the first frame over a bound fails the line and ends the walk.
//
// The walk prints its seed. ORB_SOAK_SEED=N replays seed N (else the seed is random), and
// ORB_SOAK_MINUTES=M plays M minutes in place of the script's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "apps/orbanel-script/ScriptRunner.h"
#include "game/DataManifest.h"
#include "platform/core/VirtualKeys.h"

namespace script {

namespace {

using namespace platform;
using framework::TSprite;
using game::TInterFaceSprite;
using game::TMainForm;

std::size_t SpriteCount(const TSprite* S) {
  std::size_t n = S->Children().size();
  for (const TSprite* c : S->Children()) n += SpriteCount(c);
  return n;
}

class TSoak {
 public:
  TSoak(TScriptRunner& R, const TScriptLine& L, unsigned Seed, long long Ms, std::size_t Bound)
      : FR(R), FL(L), FRandom(Seed), FEndMs(Ms), FBound(Bound) {}

  void Run() {
    while (FMs < FEndMs && !FFailed) {
      if (FR.Ended()) {
        ++FRestarts;
        if (!FR.Restart()) return Fail("soak: the game did not start again");
      }
      // A machine's pace: 60, 40 or 30 frames a second.
      static const int paces[] = {16, 25, 33};
      FR.SetFrameMs(paces[Pick(0, 2)]);
      Act(*FR.Form());
    }
    if (FFailed) return;
    std::printf("soak: %.1f simulated minutes, %d games, %d program runs, at most %zu sprites\n", FMs / 60000.0,
                FGames, FRestarts + 1, FMostSprites);
    FR.Pass();
  }

 private:
  // One frame, and the bound checked after it.
  void Frame() {
    FMs += FR.FrameMs();
    FR.Frame();
    if (!FR.Form() || FFailed) return;
    const std::size_t n = SpriteCount(FR.Form()->DXSpriteEngine->Engine());
    FMostSprites = std::max(FMostSprites, n);
    if (n > FBound)
      return Fail("soak: " + std::to_string(n) + " sprites on \"" + FR.Form()->CurrentScreen + "\" after " +
                  std::to_string(FMs / 1000) + " simulated seconds");
    const std::string records = RecordsOverBound(*FR.Form());
    if (!records.empty()) Fail("soak: " + records + " after " + std::to_string(FMs / 1000) + " simulated seconds");
  }

  // The game's records for the runner: the sound log within its window, the texts of one
  // frame, and no more lookups than the data has names. Empty when all hold.
  static std::string RecordsOverBound(const TMainForm& F) {
    static const std::size_t names = game::DataManifest().PictureCount() + game::DataManifest().SoundCount();
    if (F.SoundLog.size() > TMainForm::SoundLogWindow) return std::to_string(F.SoundLog.size()) + " sounds logged";
    if (F.FrameTexts.size() > MostFrameTexts) return std::to_string(F.FrameTexts.size()) + " texts of a frame";
    if (F.Lookups.size() > names) return std::to_string(F.Lookups.size()) + " lookups recorded";
    return {};
  }
  // More than any screen draws (the records page draws 20).
  static constexpr std::size_t MostFrameTexts = 64;

  void Frames(int Count) {
    for (int i = 0; i < Count && !FR.Ended() && !FFailed; ++i) Frame();
  }

  // Frames until Done, for at most Ms.
  void Until(int Ms, const std::function<bool(const TMainForm&)>& Done) {
    for (int waited = 0; waited < Ms && FR.Form() && !FFailed && !Done(*FR.Form()); waited += FR.FrameMs()) Frame();
  }

  void Fail(const std::string& Message) {
    FFailed = true;
    FR.Fail(FL, Message);
  }

  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
  bool Chance(int Percent) { return Pick(1, 100) <= Percent; }

  template <class T>
  T* OneOf(const std::vector<T*>& Sprites) {
    return Sprites.empty() ? nullptr : Sprites[static_cast<std::size_t>(Pick(0, static_cast<int>(Sprites.size()) - 1))];
  }

  // A click at the centre of a sprite, then a pause of a player's pace.
  void ClickOn(const TSprite* S) {
    if (!S) return;
    FR.MouseMove(static_cast<int>(S->X) + S->Width / 2, static_cast<int>(S->Y) + S->Height / 2);
    Frame();
    FR.MouseButton(1, true);
    Frame();
    FR.MouseButton(1, false);
    Frames(Pick(1, 20));
  }

  void Key(unsigned VirtualKey) {
    FR.Key(VirtualKey, true);
    Frame();
    FR.Key(VirtualKey, false);
    Frames(Pick(1, 10));
  }

  // The program's exit question answered OK: the program ends and starts again.
  bool Leaving() { return Chance(25); }

  void Act(TMainForm& F) {
    const std::string screen = F.CurrentScreen;
    if (screen.rfind("intro", 0) == 0) {
      if (Chance(50)) Frames(Pick(10, 300));
      else Key(VK_ESCAPE);
    } else if (screen == "mainmenu") {
      Until(5000, [](const TMainForm& G) { return G.BrightnessFadeStep <= 0; });
      const int choice = Pick(1, 100);
      ClickOn(choice <= 50   ? F.NewGameButton
              : choice <= 60 ? F.TopRanksButton
              : choice <= 80 ? F.OptionsButton
              : choice <= 87 ? F.HelpButton
              : choice <= 94 ? F.CreditsButton
                             : F.ExitGameButton);
    } else if (screen == "options") {
      ClickOn(OneOf<TInterFaceSprite>({F.SoundOptionsButton, F.GraphicOptionsButton, F.ControlsOptionsButton, F.BackButton}));
    } else if (screen == "soundoptions") {
      if (Chance(25)) return ClickOn(F.BackButton);
      const game::TVolumeRow& row = F.VolumeRows[Pick(1, 3)];
      const int what = Pick(0, 11);
      ClickOn(what == 0 ? row.Minus : what == 11 ? row.Plus : row.Cells[what]);
    } else if (screen == "graphicoptions") {
      ClickOn(Chance(25) ? static_cast<TSprite*>(F.BackButton) : Chance(50) ? F.BrightnessMinus : F.BrightnessPlus);
    } else if (screen == "controlsoptions") {
      ClickOn(Chance(40) ? F.BackButton : F.ControlChoices[Pick(1, 3)]);
    } else if (screen == "credits") {
      Frames(Pick(10, 100));
      ClickOn(F.BackButton);
    } else if (screen == "topranks") {
      if (F.NameEntryOpen()) {
        static const char* const names[] = {"Ace", "Алёна Ёж", "Пилот", "x", "Zed 9", "Ёлка-2"};
        FR.Text(names[Pick(0, 5)]);
        Frame();
        return Key(VK_RETURN);
      }
      Frames(Pick(10, 100));
      ClickOn(Chance(10) ? F.ClearButton : F.BackButton);
    } else if (screen == "message") {
      ClickOn(F.PreviousScreen == "topranks" ? (Chance(30) ? F.AysOk : F.AysCancel) : Leaving() ? F.AysOk : F.AysCancel);
    } else if (screen == "difficulty") {
      ClickOn(OneOf<TInterFaceSprite>({F.EasyButton, F.NormalButton, F.HardButton, F.EasyButton, F.NormalButton,
                                       F.HardButton, F.BackButton}));
    } else if (screen == "chooseepisode") {
      ClickOn(Chance(10) ? F.BackButton
              : game::Player.Status >= 6 && Chance(50) ? F.ChooseEpisode2Button
                                                       : F.ChooseEpisode1Button);
    } else if (screen == "choosemission1" || screen == "choosemission2") {
      const int first = screen == "choosemission1" ? 1 : 6;
      const int open = std::clamp(game::Player.Status - first + 1, 1, 5);
      if (Chance(5)) return ClickOn(F.BackButton);
      ++FGames;
      FGameEndMs = FMs + Pick(20, 240) * 1000LL;
      SetAutopilot(FR, Chance(30) ? "god" : "on");
      ClickOn(F.MissionButtons[Pick(1, open)]);
    } else if (screen == "levelcomplete" || screen == "newlevel" || screen == "ready") {
      Frames(Pick(30, 120));
      FR.MouseButton(1, true);
      Frame();
      FR.MouseButton(1, false);
      Frame();
    } else if (screen == "game") {
      // A stretch of play, now and then a pause; a game is left from the pause menu once
      // it has run its time (unless the ship is lost first).
      Frames(Pick(60, 3000));
      if (FR.Form() && FR.Form()->CurrentScreen == "game" && (FMs > FGameEndMs || Chance(20))) Key(VK_ESCAPE);
    } else if (screen == "pause") {
      const int choice = FMs > FGameEndMs ? 90 : Pick(1, 100);
      if (choice <= 60) ClickOn(F.PauseMenuResume);
      else if (choice <= 80) ClickOn(F.PauseMenuLaptop);
      else if (choice <= 95) ClickOn(F.PauseMenuMain);
      else ClickOn(F.PauseMenuExit);
    } else if (screen == "book") {
      if (Chance(60)) ClickOn(F.BookButtons[Pick(1, game::EnemyKindCount)]);
      else ClickOn(F.BookClose);
    } else if (screen == "gameover") {
      Until(8000, [](const TMainForm& G) { return G.GameOverMainButton->Visible; });
      ClickOn(Chance(10) ? F.GameOverExitButton : F.GameOverMainButton);
    } else if (screen == "victory") {
      Frames(Pick(30, 300));
      ClickOn(F.Background);
    } else {
      Frames(Pick(1, 30));
    }
  }

  TScriptRunner& FR;
  const TScriptLine& FL;
  std::mt19937 FRandom;
  long long FMs = 0, FEndMs, FGameEndMs = 0;
  std::size_t FBound, FMostSprites = 0;
  int FGames = 0, FRestarts = 0;
  bool FFailed = false;
};

long EnvNumber(const char* Name, long Low, long High, long Default) {
  long v;
  const char* text = std::getenv(Name);
  return text && ScriptNumber(text, Low, High, v) ? v : Default;
}

void Soak(TScriptRunner& R, const TScriptLine& L) {
  const long minutes = EnvNumber("ORB_SOAK_MINUTES", 1, 100000, std::atol(L.Words[0].c_str()));
  const auto seed = static_cast<unsigned>(EnvNumber("ORB_SOAK_SEED", 0, 4294967295L, std::random_device{}()));
  std::printf("soak: seed %u (ORB_SOAK_SEED=%u replays it), %ld simulated minutes\n", seed, seed, minutes);
  std::fflush(stdout);
  TSoak(R, L, seed, minutes * 60000LL, static_cast<std::size_t>(std::atol(L.Words[1].c_str()))).Run();
}

void RegisterSoakCommand() {
  RegisterScriptCommand({"soak",
                         [](const TScriptLine& L) {
                           long v;
                           return L.Words.size() == 2 && ScriptNumber(L.Words[0], 1, 100000, v) &&
                                          ScriptNumber(L.Words[1], 1, 1000000, v)
                                      ? ""
                                      : "usage: soak MINUTES MAXSPRITES";
                         },
                         Soak, false});
}

const TScriptRegistrar Registered(RegisterSoakCommand);

}  // namespace

}  // namespace script
