// The menu driver: the cursor's step. For the screen in CurrentScreen it tests the buttons
// of that screen against the pointer, swaps each between its plain and "_lighted" picture,
// plays the menu sounds and, on a click, performs the button's action.
//
// The screens are a table of blocks run in order. Each block compares CurrentScreen as it
// stands when the block's turn comes, so an action that changes the screen lets the
// blocks further down run for the new screen in the same step (with the click already
// taken). Every block ends by clearing the click latch, except "victory" (it takes only
// the click it acts on) and "soundoptions" (a click that hit nothing stays for the volume
// rows, whose sprites run their own steps in the same frame).
#include <functional>
#include <vector>

#include "game/Main.h"

namespace game {

namespace {

// RunButton treats Lit and Quiet alike apart from the two sounds. ClickOnly skips picture handling
// entirely, so the lit pictures of these buttons come from their actions or page code
// (ChooseControls, HideShowChooseMission).
enum class TButtonKind {
  Lit,        // lights up with "menu1", clicks with "menu2"
  Quiet,      // lights up, no sounds
  ClickOnly,  // keeps its picture, reacts to a click only
};

using TSpriteOf = std::function<TImageSprite*(TMainForm&)>;
using TNameOf = std::function<std::string(TMainForm&)>;
using TTest = std::function<bool(TMainForm&)>;
using TAction = std::function<void(TMainForm&)>;

// Every field is a function of the form, read during the step. Sprites made later, and book button
// names filled in by HideShowBook, are therefore picked up without rebuilding the table. List is a
// member pointer, so the image list too is looked up at each step.
struct TMenuButton {
  TSpriteOf Sprite;
  TNameOf Picture;     // the plain picture
  TNameOf LitPicture;  // empty: Picture + "_lighted"
  TButtonKind Kind = TButtonKind::Lit;
  TTest Enabled;  // empty: always
  TAction Action;
  TDXImageList* TMainForm::*List = &TMainForm::InterFaceList;
};

struct TMenuBlock {
  std::string Screen;
  // True leaves the latch set after the block, for a later reader in the same frame.
  bool KeepLatch = false;
  // A block whose test is false is skipped for that step, hover and clicks alike.
  TTest Runs;  // empty: whenever the screen matches
  std::vector<TMenuButton> Buttons;
};

template <class S>
TSpriteOf Field(S* TMainForm::*Member) {
  // The member is read at call time. A null member, whether not yet created or killed, makes
  // RunButton skip the button.
  return [Member](TMainForm& F) -> TImageSprite* { return F.*Member; };
}

TNameOf Name(std::string Text) {
  return [Text](TMainForm&) { return Text; };
}

// LitPicture and Enabled stay empty, so the lit picture is Picture + "_lighted" and the button is
// always enabled. List keeps its InterFaceList default.
TMenuButton Button(TSpriteOf Sprite, std::string Picture, TAction Action, TButtonKind Kind = TButtonKind::Lit) {
  TMenuButton b;
  b.Sprite = std::move(Sprite);
  b.Picture = Name(std::move(Picture));
  b.Kind = Kind;
  b.Action = std::move(Action);
  return b;
}

// The pointer over a sprite: every bound inclusive; visibility is not asked.
bool Under(const TMainForm& F, const TImageSprite& S) {
  return S.X <= F.PointerX && F.PointerX <= S.X + S.Width && S.Y <= F.PointerY && F.PointerY <= S.Y + S.Height;
}

void BackToMainMenu(TMainForm& F) {
  // BackButton goes back to its home row at Y 380, after pages that moved it to 400 or 532.
  F.HideShowMainMenu(1);
  if (F.BackButton) F.BackButton->Y = 380;
  F.CurrentScreen = "mainmenu";
}

void ChooseControls(TMainForm& F, int N) {
  const char* const names[3] = {"mouse", "keyboard", "joystick"};
  // All three pictures are reset before the chosen one is lit, so exactly one choice shows lit. N
  // must be 1..3.
  for (int n = 1; n <= 3; ++n) F.SetPicture(F.ControlChoices[n], F.InterFaceList, names[n - 1]);
  F.SetPicture(F.ControlChoices[N], F.InterFaceList, std::string(names[N - 1]) + "_lighted");
  Settings.Controls = N;
  Settings.SavedControls = N;  // the scheme the death sequence and the way back restore
  // Mouse input states stay bound for every scheme except 2.
  F.DXInput->Mouse()->SetBindInputStates(N != 2);
  F.PlayEffect("menu2");
}

void ChooseMission(TMainForm& F, int Mission, int Episode) {
  F.PlayEffect("menu2");
  F.HideShowChooseMission(0, Episode);
  if (F.BackButton) {
    F.BackButton->Visible = false;
    F.BackButton->Y = 380;
  }
  if (F.Background) F.Background->Visible = false;
  // Play objects are made once and reused until GoToMainMenu or gotovictory clear the flag.
  if (!F.GameObjectsCreated) {
    F.NewGame(1);
    F.GameObjectsCreated = true;
  }
  // The level is set to 0 before ShowCompleteLevel(1), which starts the mission's opening screen.
  F.CurrentMission = Mission;
  F.CurrentLevel = 0;
  F.ShowCompleteLevel(1);
}

void ChooseDifficulty(TMainForm& F, int Difficulty) {
  // Closing the box restores "mainmenu" from PreviousScreen, and the next lines overwrite it with
  // the episode page.
  F.ShowDKdifficulty(0);
  F.HideShowMainMenu(0);
  F.HideShowChooseEpisode(1);
  F.CurrentScreen = "chooseepisode";
  Player.Difficulty = Difficulty;
}

void ShowBookEntry(TMainForm& F, int Entry) {
  const int kind = SeenEnemyKinds.Kinds[Entry];
  // An entry whose stored kind is outside 1..EnemyKindCount is ignored, and the selection is not
  // moved.
  if (kind < 1 || kind > EnemyKindCount) return;
  // Remembered so that the pause laptop button reopens the book on the same entry.
  SeenEnemyKinds.SelectedBookEntry = Entry;
  F.SetPicture(F.BookArt, F.BookList, Numbered("art", kind));
  const TEnemyKind& k = EnemyKindTable[kind];
  F.SetPicture(F.BookModel, F.ModelsList, k.ModelName);
  if (!F.BookModel) return;
  F.BookModel->FrameLooped = true;
  F.BookModel->FrameCount = k.FrameCount;
  F.BookModel->FrameSpeed = k.FrameSpeed;
  F.BookModel->FramePosition = 0;
}

// The order of the blocks matters. A screen change made by an action lets later blocks run in the
// same step (mainmenu to options), while a change to an earlier block waits for the next step
// (options Back to mainmenu).
std::vector<TMenuBlock> MakeBlocks() {
  using F = TMainForm;
  std::vector<TMenuBlock> blocks;

  // "victory": any click leaves; only that click is taken.
  blocks.push_back({"victory", true, {}, {}});

  {
    TMenuBlock b{"book", false, {}, {}};
    TMenuButton close = Button(Field(&F::BookClose), "close", [](F& f) {
      f.HideShowBook(0, 0);
      // ShowPauseMenu sets "pause", whose block comes later, so the pause buttons already light up
      // in this step.
      f.ShowPauseMenu();
    }, TButtonKind::Quiet);
    close.List = &F::BookList;
    b.Buttons.push_back(close);
    // One button for each enemy kind. Their names come from the arrays HideShowBook fills.
    for (int n = 1; n <= EnemyKindCount; ++n) {
      TMenuButton e;
      e.Sprite = [n](F& f) -> TImageSprite* { return f.BookButtons[n]; };
      e.Picture = [n](F& f) { return f.BookButtonNames[n]; };
      e.LitPicture = [n](F& f) { return f.BookButtonLitNames[n]; };
      e.Kind = TButtonKind::Quiet;
      e.Action = [n](F& f) { ShowBookEntry(f, n); };
      e.List = &F::BookList;
      b.Buttons.push_back(e);
    }
    blocks.push_back(b);
  }

  blocks.push_back({"message", false, {}, {
      Button(Field(&F::AysOk), "ays_ok", [](F& f) {
        // The answer depends on where the box was opened. From main menu, pause or game over it
        // closes the program; from top ranks it clears the records and closes the box. From any
        // other screen OK does nothing.
        const std::string& p = f.PreviousScreen;
        if (p == "mainmenu" || p == "pause" || p == "gameover") {
          f.AbsoluteClose();
        } else if (p == "topranks") {
          f.ClearRecords();
          f.ShowDKmessage(0);
        }
      }),
      Button(Field(&F::AysCancel), "ays_cancel", [](F& f) { f.ShowDKmessage(0); }),
  }});

  // Dead while a fade is running. Escape on the intro sets the step to 6, so the buttons ignore
  // the pointer until the step is 0 or below; GoToMainMenu sets 0 directly.
  blocks.push_back({"mainmenu", false, [](F& f) { return f.BrightnessFadeStep <= 0; }, {
      Button(Field(&F::NewGameButton), "NewGameButton", [](F& f) {
        f.HideShowMainMenu(0);
        // ShowDKdifficulty saves "mainmenu" as PreviousScreen and switches to "difficulty", which
        // runs later in this same step.
        f.ShowDKdifficulty(1);
      }),
      Button(Field(&F::TopRanksButton), "TopRanksButton", [](F& f) {
        f.HideShowMainMenu(0);
        f.HideShowTopRanks(1);
        f.CurrentScreen = "topranks";
      }),
      Button(Field(&F::OptionsButton), "OptionsButton", [](F& f) {
        f.HideShowMainMenu(0);
        f.HideShowOptions(1);
        f.CurrentScreen = "options";
      }),
      Button(Field(&F::HelpButton), "HelpButton", [](F& f) {
        f.HideShowMainMenu(0);
        f.HideShowHelp(1);
        // Help shares the "credits" screen name, so its Back goes through the credits block.
        f.CurrentScreen = "credits";
      }),
      Button(Field(&F::CreditsButton), "CreditsButton", [](F& f) {
        f.HideShowMainMenu(0);
        f.HideShowCredits(1);
        f.CurrentScreen = "credits";
      }),
      Button(Field(&F::ExitGameButton), "ExitGameButton", [](F& f) { f.ShowDKmessage(1); }),
  }});

  blocks.push_back({"options", false, {}, {
      Button(Field(&F::SoundOptionsButton), "SoundOptionsButton", [](F& f) {
        f.HideShowOptions(0);
        f.HideShowSoundOptions(1);
        f.CurrentScreen = "soundoptions";
      }),
      Button(Field(&F::ControlsOptionsButton), "ControlsOptionsButton", [](F& f) {
        f.HideShowOptions(0);
        f.HideShowControlsOptions(1);
        f.CurrentScreen = "controlsoptions";
      }),
      Button(Field(&F::GraphicOptionsButton), "GraphicOptionsButton", [](F& f) {
        f.HideShowOptions(0);
        f.HideShowGraphicOptions(1);
        f.CurrentScreen = "graphicoptions";
      }),
      Button(Field(&F::BackButton), "BackButton", [](F& f) {
        f.HideShowOptions(0);
        f.HideShowMainMenu(1);
        f.CurrentScreen = "mainmenu";
      }),
  }});

  blocks.push_back({"graphicoptions", false, {}, {
      Button(Field(&F::BrightnessMinus), "minus", [](F& f) {
        // Brightness moves one step per click within 0..100, and UpdateBrightness runs even at the
        // ends.
        if (Settings.Brightness > 0) --Settings.Brightness;
        f.UpdateBrightness(Settings.Brightness);
      }),
      Button(Field(&F::BrightnessPlus), "plus", [](F& f) {
        if (Settings.Brightness < 100) ++Settings.Brightness;
        f.UpdateBrightness(Settings.Brightness);
      }),
      Button(Field(&F::BackButton), "BackButton", [](F& f) {
        f.HideShowGraphicOptions(0);
        f.HideShowOptions(1);
        f.CurrentScreen = "options";
      }),
  }});

  blocks.push_back({"soundoptions", true, {}, {
      Button(Field(&F::BackButton), "BackButton", [](F& f) {
        f.HideShowSoundOptions(0);
        f.HideShowOptions(1);
        f.CurrentScreen = "options";
      }),
  }});

  {
    // The choices are click-only, so hovering never relights them. Their lit picture marks the
    // scheme in use.
    TMenuBlock b{"controlsoptions", false, {}, {}};
    const char* const names[3] = {"mouse", "keyboard", "joystick"};
    for (int n = 1; n <= 3; ++n)
      b.Buttons.push_back(Button([n](F& f) -> TImageSprite* { return f.ControlChoices[n]; }, names[n - 1],
                                 [n](F& f) { ChooseControls(f, n); }, TButtonKind::ClickOnly));
    b.Buttons.push_back(Button(Field(&F::BackButton), "BackButton", [](F& f) {
      f.HideShowControlsOptions(0);
      f.HideShowOptions(1);
      f.CurrentScreen = "options";
    }));
    blocks.push_back(b);
  }

  {
    TMenuBlock b{"chooseepisode", false, {}, {}};
    b.Buttons.push_back(Button(Field(&F::ChooseEpisode1Button), "ChooseEpisode1Button", [](F& f) {
      f.HideShowChooseEpisode(0);
      f.HideShowChooseMission(1, 1);
      f.CurrentEpisode = 1;
      f.CurrentScreen = "choosemission1";
    }));
    TMenuButton two = Button(Field(&F::ChooseEpisode2Button), "ChooseEpisode2Button", [](F& f) {
      f.HideShowChooseEpisode(0);
      f.HideShowChooseMission(1, 2);
      f.CurrentEpisode = 2;
      f.CurrentScreen = "choosemission2";
    });
    // Episode 2 opens with mission 6, since its buttons map to missions 6..10.
    two.Enabled = [](F&) { return Player.Status >= 6; };
    b.Buttons.push_back(two);
    b.Buttons.push_back(Button(Field(&F::BackButton), "BackButton", [](F& f) {
      f.HideShowChooseEpisode(0);
      f.HideShowMainMenu(1);
      if (f.BackButton) {
        f.BackButton->Visible = false;
        f.BackButton->Y = 380;
      }
      f.CurrentScreen = "mainmenu";
    }));
    blocks.push_back(b);
  }

  for (int episode = 1; episode <= 2; ++episode) {
    TMenuBlock b{Numbered("choosemission", episode), false, {}, {}};
    for (int n = 1; n <= 5; ++n) {
      // Both episode pages drive the same five MissionButtons sprites; only the mission number
      // differs.
      const int mission = episode == 2 ? n + 5 : n;
      TMenuButton m = Button([n](F& f) -> TImageSprite* { return f.MissionButtons[n]; }, Numbered("mission", n),
                             [mission, episode](F& f) { ChooseMission(f, mission, episode); }, TButtonKind::ClickOnly);
      // A mission is enabled up to Player.Status, so Status 3 opens missions 1-3.
      m.Enabled = [mission](F&) { return mission <= Player.Status; };
      b.Buttons.push_back(m);
    }
    b.Buttons.push_back(Button(Field(&F::BackButton), "BackButton", [episode](F& f) {
      f.HideShowChooseMission(0, episode);
      f.HideShowChooseEpisode(1);
      f.CurrentScreen = "chooseepisode";
    }));
    blocks.push_back(b);
  }

  {
    TMenuBlock b{"topranks", false, {}, {}};
    // Back and clear are disabled while a name is being typed. Enter in FormKeyDown finishes the
    // entry.
    TTest entryClosed = [](F& f) { return !f.NameEntryOpen(); };
    TMenuButton back = Button(Field(&F::BackButton), "BackButton", [](F& f) {
      f.HideShowTopRanks(0);
      BackToMainMenu(f);
    });
    back.Enabled = entryClosed;
    TMenuButton clear = Button(Field(&F::ClearButton), "clear", [](F& f) { f.ShowDKmessage(1); });
    clear.Enabled = entryClosed;
    b.Buttons = {back, clear};
    blocks.push_back(b);
  }

  blocks.push_back({"credits", false, {}, {
      Button(Field(&F::BackButton), "BackButton", [](F& f) {
        f.HideShowCredits(0);
        BackToMainMenu(f);
      }),
  }});

  blocks.push_back({"difficulty", false, {}, {
      Button(Field(&F::EasyButton), "easy", [](F& f) { ChooseDifficulty(f, 0); }),
      Button(Field(&F::NormalButton), "normal", [](F& f) { ChooseDifficulty(f, 1); }),
      Button(Field(&F::HardButton), "hard", [](F& f) { ChooseDifficulty(f, 2); }),
      Button(Field(&F::BackButton), "BackButton", [](F& f) {
        // Closing the box restores "mainmenu" from PreviousScreen before the way back hides the
        // box's BackButton row.
        f.ShowDKdifficulty(0);
        BackToMainMenu(f);
      }),
  }});

  blocks.push_back({"gameover", false, {}, {
      Button(Field(&F::GameOverMainButton), "gameovermain", [](F& f) {
        f.ShowGameOver(0);
        f.GoToMainMenu();
      }),
      Button(Field(&F::GameOverExitButton), "gameoverexit", [](F& f) { f.ShowDKmessage(1); }),
  }});

  blocks.push_back({"pause", false, {}, {
      Button(Field(&F::PauseMenuLaptop), "pausemenulaptop", [](F& f) {
        f.HidePauseMenu();
        // The book opens only while the upper shutter rests fully open at -358. Otherwise the
        // pause menu is merely hidden and the screen stays "pause".
        if (f.Stvorka1 && f.Stvorka1->Y == -358) {
          f.ShakeCount = 0;
          f.ShakeAmplitude = 0;
          f.HideShowBook(1, SeenEnemyKinds.SelectedBookEntry);
          f.CurrentScreen = "book";
          if (f.IncomingMessage) f.IncomingMessage->Visible = false;
        }
      }, TButtonKind::Quiet),
      Button(Field(&F::PauseMenuResume), "pausemenuresume", [](F& f) {
        f.HidePauseMenu();
        f.CurrentScreen = "game";
      }, TButtonKind::Quiet),
      Button(Field(&F::PauseMenuMain), "pausemenumain", [](F& f) { f.GoToMainMenu(); }, TButtonKind::Quiet),
      Button(Field(&F::PauseMenuExit), "pausemenuexit", [](F& f) { f.ShowDKmessage(1); }, TButtonKind::Quiet),
  }});
  return blocks;
}

const std::vector<TMenuBlock>& MenuBlocks() {
  // Built once, on first use, and shared by every later step.
  static const std::vector<TMenuBlock> blocks = MakeBlocks();
  return blocks;
}

void RunButton(TMainForm& F, const TMenuButton& B) {
  TImageSprite* sprite = B.Sprite(F);
  // A missing or disabled button is skipped whole, so it keeps whatever picture it last had.
  if (!sprite || (B.Enabled && !B.Enabled(F))) return;
  const bool over = Under(F, *sprite);
  if (B.Kind == TButtonKind::ClickOnly) {
    // A click-only button just takes the click; it never changes its picture and plays no sound.
    if (over && F.ClickLatch) {
      F.ClickLatch = false;
      B.Action(F);
    }
    return;
  }
  TDXImageList* list = F.*B.List;
  const std::string plain = B.Picture(F);
  if (!over) {
    F.SetPicture(sprite, list, plain);
    return;
  }
  // "menu1" plays only in the step where the picture is still plain, so once on entering the
  // button rather than at every step of hovering.
  if (B.Kind == TButtonKind::Lit && TMainForm::PictureName(sprite) == plain) F.PlayEffect("menu1");
  F.SetPicture(sprite, list, B.LitPicture ? B.LitPicture(F) : plain + "_lighted");
  // The latch is cleared before the action, so any block further down that runs for a new screen
  // sees no click.
  if (F.ClickLatch) {
    F.ClickLatch = false;
    if (B.Kind == TButtonKind::Lit) F.PlayEffect("menu2");
    B.Action(F);
  }
}

}  // namespace

void TCursorImage::Advance(int) {
  TMainForm* f = MainForm;
  if (!f) return;
  for (const TMenuBlock& b : MenuBlocks()) {
    // Checked before every block, so nothing runs after an action such as AbsoluteClose has begun
    // closing the form.
    if (f->Closing()) return;
    if (f->CurrentScreen != b.Screen || (b.Runs && !b.Runs(*f))) continue;
    if (b.Screen == "victory") {
      // Any click anywhere leaves the victory picture for the main menu.
      if (f->ClickLatch) {
        f->ClickLatch = false;
        f->GoToMainMenu();
      }
      continue;
    }
    for (const TMenuButton& button : b.Buttons) RunButton(*f, button);
    // Also clears a click that hit no button, so it cannot act on a later screen.
    if (!b.KeepLatch) f->ClickLatch = false;
  }
}

}  // namespace game
