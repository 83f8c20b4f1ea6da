// The heads-up display's writers and the interface sprites' shared moves: the digits, the
// pilot's face (speaking with its voice, and back to rest after a hit whatever the frame's
// length), the doors closing over the result screens, and the "ready" banner.
#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::GameFixture;

class HudTest : public GameFixture {
 protected:
  // The HUD sprites that play would make.
  void MakeHud() {
    for (int i = 1; i <= 2; ++i) {
      Form->AmmoDigits[i] = Form->MakeInterfaceSprite(Form->InterFaceList, "scorefont", 11 * i, 134, 42, true);
      Form->TimedDigits[i] = Form->MakeInterfaceSprite(Form->InterFaceList, "scorefont", 11 * i + 5, 175, 42);
    }
    for (int i = 1; i <= 7; ++i)
      Form->ScoreDigits[i] = Form->MakeInterfaceSprite(Form->InterFaceList, "scorefont2", 10 * i - 7, 212, 41, true);
    Form->SecondaryIcon = Form->MakeInterfaceSprite(Form->InterFaceList, "secondary1", 3, 100, 41, true);
    Form->Face = Form->MakeInterfaceSprite(Form->InterFaceList, "face_empty", 10, 536, 41, true);
    Form->Face->FrameCount = 40;
    Form->Face->FrameSpeed = 0.02;
    Form->Face->FrameLooped = true;
  }
  static int At(const TImageSprite* S) { return static_cast<int>(S->FramePosition); }
};

TEST_F(HudTest, DigitWriters) {
  ASSERT_TRUE(Start());
  MakeHud();
  struct Case {
    int Ammunition, First, Second;
  };
  for (const Case c : {Case{7, 0, 7}, Case{42, 4, 2}, Case{99, 9, 9}, Case{10, 1, 0}}) {
    Player.Ammunition = c.Ammunition;
    Form->SWeaponTextout();
    EXPECT_EQ(At(Form->AmmoDigits[1]), c.First) << c.Ammunition;
    EXPECT_EQ(At(Form->AmmoDigits[2]), c.Second) << c.Ammunition;
  }
  EXPECT_EQ(TMainForm::PictureName(Form->SecondaryIcon), "secondary1");
  Player.Ammunition = 0;
  Form->SWeaponTextout();
  EXPECT_EQ(At(Form->AmmoDigits[1]), 0);
  EXPECT_EQ(At(Form->AmmoDigits[2]), 0);
  EXPECT_EQ(TMainForm::PictureName(Form->SecondaryIcon), "secondary0");

  Player.TimedWeaponASeconds = 15;
  Player.TimedWeaponBSeconds = 0;
  Form->TWeaponTextout(1);
  EXPECT_TRUE(Form->TimedDigits[1]->Visible);
  EXPECT_EQ(At(Form->TimedDigits[1]), 1);
  EXPECT_EQ(At(Form->TimedDigits[2]), 5);
  Form->TWeaponTextout(2);  // no seconds of B: nothing shows
  EXPECT_FALSE(Form->TimedDigits[1]->Visible);
  EXPECT_FALSE(Form->TimedDigits[2]->Visible);
  Form->TWeaponTextout(3);
  EXPECT_FALSE(Form->TimedDigits[1]->Visible);

  Form->ScoresTextout("0012345");
  const int expected[7] = {0, 0, 1, 2, 3, 4, 5};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(At(Form->ScoreDigits[i]), expected[i - 1]);
}

TEST_F(HudTest, TheFaceSpeaksWithAVoiceAndRestsAfterItsHold) {
  SetIni("Options", "Channels", "1");
  ASSERT_TRUE(Start());
  MakeHud();
  Form->CurrentScreen = "game";
  Form->AnimAteFace("face_speak", 40, 0.05, 4, true, 6);
  EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_speak");
  const bool first = Form->SoundLog.back() == "6b1";
  EXPECT_TRUE(first || Form->SoundLog.back() == "6b2") << Form->SoundLog.back();
  // The hold and the speed of the variant chosen (6b1: 7 ticks at 1/22; 6b2: 8 at 1/30).
  EXPECT_EQ(Form->FaceHoldCount, first ? 7 : 8);
  EXPECT_DOUBLE_EQ(Form->Face->FrameSpeed, first ? 1.0 / 22 : 1.0 / 30);
  EXPECT_EQ(Form->FindSound(Form->VoiceList, Form->SoundLog.back())->Pan(), -300);
  Wait(1500);  // 7 or 8 ticks of 200 ms
  EXPECT_EQ(Form->FaceHoldCount, 0);
  EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_empty");
  // Without radio voices the face still speaks, silently.
  Settings.RadioVoxLevel = 0;
  const std::size_t sounds = Form->SoundLog.size();
  Form->AnimAteFace("face_speak", 40, 0.05, 4, true, 1);
  EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_speak");
  EXPECT_EQ(Form->SoundLog.size(), sounds);
}

// A hit face runs at 1/15 frame a move-count unit and comes back to rest at frame 39,
// also when a long frame carries it past 39 and round to the start.
TEST_F(HudTest, AHitFaceComesBackToRest) {
  ASSERT_TRUE(Start());
  MakeHud();
  Form->CurrentScreen = "game";
  // At 32 ms a frame the face steps 2.13 frames: from 38.4 it would go round to 0.5.
  for (const int frameMs : {16, 32}) {
    Form->AnimAteFace("face_hit", 40, 1.0 / 15, 0, false, 0);
    ASSERT_EQ(TMainForm::PictureName(Form->Face), "face_hit");
    for (int t = 0; t < 400; t += frameMs) Frame(frameMs);
    EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_hit") << frameMs;
    for (int t = 0; t < 1000; t += frameMs) Frame(frameMs);
    EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_empty") << frameMs;
    EXPECT_DOUBLE_EQ(Form->Face->FrameSpeed, 0.02);
  }
}

TEST_F(HudTest, DoorsCloseOverGameOverAndShowItsButtons) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Form->Stvorka1->Visible = Form->Stvorka2->Visible = true;
  Form->ShutterState = "open";
  Form->CurrentScreen = "gameover";
  Frame();
  EXPECT_GT(Form->Stvorka1->Y, -358);
  EXPECT_LT(Form->Stvorka2->Y, 600);
  EXPECT_FALSE(Form->GameOverMainButton->Visible);
  Wait(3000);
  EXPECT_EQ(Form->Stvorka1->Y, 0);
  EXPECT_EQ(Form->Stvorka2->Y, 278);
  EXPECT_TRUE(Form->GameOverMainButton->Visible);
  EXPECT_TRUE(Form->GameOverExitButton->Visible);
  // The banners ride on the upper door.
  EXPECT_EQ(Form->NewLevelEpisode->Y, 145);
  EXPECT_EQ(Form->NewLevelMission->Y, 11);
  EXPECT_EQ(Form->NewLevelLevel->Y, 50);
}

TEST_F(HudTest, TheReadyBannerComesInAndGoes) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Form->ReadyBanner->Visible = true;
  Form->CurrentScreen = "ready";
  Wait(3000);
  EXPECT_EQ(Form->ReadyBanner->X, 154);
  Form->CurrentScreen = "game";
  Frame();
  EXPECT_GT(Form->ReadyBanner->X, 154);
  Wait(3000);
  EXPECT_EQ(Form->ReadyBanner->X, 800);
  EXPECT_FALSE(Form->ReadyBanner->Visible);
}

}  // namespace
