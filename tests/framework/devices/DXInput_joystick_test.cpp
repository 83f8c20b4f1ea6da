#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "JoystickFixture.h"
#include "framework/devices/DXInput.h"

using namespace framework;
using namespace platform;

namespace {

class JoystickTest : public testing_support::JoystickFixture {};

// ---------------------------------------------------------------------------------------
// The multimedia path's arithmetic

TEST(JoystickScaling, MulDivRoundsHalfAwayFromZeroAndFailsAsMinusOne) {
  struct Case {
    std::int32_t A, B, C, R;
  } cases[] = {{1, 1, 2, 1},   {-1, 1, 2, -1},        {3, 1, 4, 1},           {1, 1, 3, 0},
               {5, 7, -2, -18}, {16385, 1000, 16384, 1000}, {7, 3, 0, -1},  {INT32_MAX, 2, 1, -1},
               {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.R) << c.A << "*" << c.B << "/" << c.C;
}

TEST(JoystickScaling, AxisFromMinimumMaximumDeadZoneAndRange) {
  struct Case {
    std::int64_t Pos, Min, Max;
    int Range, DeadZone, Out;
  } cases[] = {
      {32767, 0, 65535, 1000, 50, 0},       // the centre
      {32767 + 16383, 0, 65535, 1000, 50, 0},  // within the dead zone
      {32767 - 16383, 0, 65535, 1000, 50, 0},
      {65535, 0, 65535, 1000, 50, 1000},    // the extremes
      {0, 0, 65535, 1000, 50, -1000},
      {49151, 0, 65535, 1000, 50, 0},       // 16384 out: the first step rounds to 0
      {57343, 0, 65535, 1000, 50, 500},
      {65535, 0, 65535, 1000, 0, 1000},
      {40000, 0, 65535, 1000, 100, 0},      // all dead zone
      {5, 7, 7, 1000, 50, 0},               // no travel at all
      {65535, 0, 65535, 0, 50, 0},          // range 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleJoystickAxis(c.Pos, c.Min, c.Max, c.Range, c.DeadZone), c.Out) << "position " << c.Pos;
}

// ---------------------------------------------------------------------------------------
// Through DirectInput

TEST_F(JoystickTest, StickAndButtonsGiveTheLogicalStates) {
  std::uint32_t id = Sticks.Attach("Stick", 2, 4);
  Input->Initialize();
  ASSERT_TRUE(Joy()->Initialized());
  ASSERT_NE(Joy()->Device(), nullptr);
  EXPECT_EQ(Joy()->ButtonCount(), 4);
  // Range 1000 and dead zone 50 on X and Y.
  struct Case {
    std::int32_t X, Y;
    int OutX, OutY;
    TLogicalInputs States;
  } cases[] = {
      {0, 0, 0, 0, {}},
      {16000, -16000, 0, 0, {}},  // inside the dead zone
      {32767, 0, 1000, 0, {liRight}},
      {-32768, -32768, -1000, -1000, {liLeft, liUp}},
      {0, 24575, 0, 500, {liDown}},  // half way through the live part
  };
  for (const Case& c : cases) {
    Sticks.SetAxis(id, 0, c.X);
    Sticks.SetAxis(id, 1, c.Y);
    Input->Update();
    EXPECT_NEAR(Joy()->X(), c.OutX, 1) << c.X;
    EXPECT_NEAR(Joy()->Y(), c.OutY, 1) << c.Y;
    EXPECT_EQ(Joy()->States(), c.States) << c.X << ", " << c.Y;
  }
  // Button 1 is liButton1, not liButton3; the merged set gets the edge.
  Sticks.SetButton(id, 0, true);
  Sticks.SetButton(id, 3, true);
  Input->Update();
  EXPECT_EQ(Joy()->States(), (TLogicalInputs{liDown, liButton1, liButton4}));
  EXPECT_TRUE(Input->States.Contains(liButton1));
  Input->States.Exclude(liButton1);
  Input->Update();
  EXPECT_FALSE(Input->States.Contains(liButton1));
}

TEST_F(JoystickTest, OnlyTheFirst32ButtonsCount) {
  std::uint32_t id = Sticks.Attach("Many", 2, 64);
  Input->Initialize();
  Sticks.SetButton(id, 32, true);  // button 33
  Sticks.SetButton(id, 40, true);
  Input->Update();
  EXPECT_TRUE(Joy()->States().Empty());
  EXPECT_EQ(Joy()->JoyState().rgbButtons[32], 0x80);  // read, just not a state
  Sticks.SetButton(id, 31, true);
  Input->Update();
  EXPECT_EQ(Joy()->States(), (TLogicalInputs{liButton32}));
}

TEST_F(JoystickTest, IdCountsTheAttachedJoysticks) {
  std::uint32_t first = Sticks.Attach("First");
  Joy()->SetID(1);
  Input->Initialize();
  EXPECT_FALSE(Joy()->Initialized());  // one attached: there is no ID 1
  Input->Update();
  EXPECT_TRUE(Joy()->States().Empty());

  // With a second attached, ID 1 reads that one, not the first.
  std::uint32_t second = Sticks.Attach("Second");
  Input->Initialize();
  ASSERT_TRUE(Joy()->Initialized());
  Sticks.SetButton(first, 0, true);
  Input->Update();
  EXPECT_TRUE(Joy()->States().Empty());
  Sticks.SetButton(second, 1, true);
  Input->Update();
  EXPECT_EQ(Joy()->States(), (TLogicalInputs{liButton2}));
  // A negative ID switches the joystick off.
  Joy()->SetID(-1);
  EXPECT_FALSE(Joy()->Initialized());
}

TEST_F(JoystickTest, SettingsGoToTheDeviceAndRefusedOnesReadMinusOne) {
  std::uint32_t id = Sticks.Attach("Flat", 2, 2);
  Joy()->SetDeadZone(0, 150);
  EXPECT_EQ(Joy()->GetDeadZone(0), 100);
  Joy()->SetRange(4, -5);
  EXPECT_EQ(Joy()->GetRange(4), 0);
  Joy()->SetDeadZone(0, 20);
  Joy()->SetRange(4, 500);
  Input->Initialize();
  ASSERT_TRUE(Joy()->Initialized());
  EXPECT_EQ(Joy()->GetDeadZone(0), 20);
  EXPECT_EQ(Joy()->GetRange(4), 500);
  EXPECT_EQ(Joy()->GetDeadZone(8), -1);  // no Z axis
  EXPECT_EQ(Joy()->GetRange(8), -1);
  EXPECT_EQ(Joy()->GetDeadZone(48), -1);  // a button takes no dead zone
  EXPECT_EQ(Joy()->GetRange(32), -1);     // the hat never does
  EXPECT_EQ(Joy()->GetRange(271), 0);
  // The device scales with them: Y runs to 500, X has only a 20% dead zone.
  Sticks.SetAxis(id, 0, 9830);  // 30% out
  Sticks.SetAxis(id, 1, 32767);
  Input->Update();
  EXPECT_NEAR(Joy()->X(), 125, 1);
  EXPECT_EQ(Joy()->Y(), 500);
  // Changed while running, they reach the device at once.
  Joy()->SetRange(4, 100);
  Input->Update();
  EXPECT_EQ(Joy()->Y(), 100);
  DIPROPRANGE r{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 4, DIPH_BYOFFSET}, 0, 0};
  ASSERT_EQ(Joy()->Device()->GetProperty(DIPROP_RANGE, &r.diph), DI_OK);
  EXPECT_EQ(r.lMax, 100);
}

TEST_F(JoystickTest, CooperativeFlagsAndAutoCentring) {
  Sticks.Attach("Rumbler", 2, 4, 0, true);
  Input->Initialize();
  ASSERT_TRUE(Joy()->ForceFeedbackDevice());
  EXPECT_EQ(Joy()->GetCooperativeFlags(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  Joy()->SetForceFeedback(true);  // re-initialises
  EXPECT_EQ(Joy()->GetCooperativeFlags(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  Joy()->SetForceFeedback(false);
  Joy()->SetAutoCenter(false);
  EXPECT_EQ(Joy()->GetCooperativeFlags(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 7};
  ASSERT_EQ(Joy()->Device()->GetProperty(DIPROP_AUTOCENTER, &p.diph), DI_OK);
  EXPECT_EQ(p.dwData, DIPROPAUTOCENTER_OFF);
  Joy()->SetAutoCenter(true);
  Input->SetActiveOnly(false);
  EXPECT_EQ(Joy()->GetCooperativeFlags(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
}

TEST_F(JoystickTest, UnpluggedOrInTheBackgroundItReportsNothing) {
  std::uint32_t id = Sticks.Attach("Stick");
  Input->Initialize();
  Sticks.SetButton(id, 0, true);
  Input->Update();
  EXPECT_TRUE(Input->States.Contains(liButton1));
  Focus(false);
  Input->Update();
  EXPECT_TRUE(Joy()->States().Empty());
  EXPECT_FALSE(Input->States.Contains(liButton1));
  Focus(true);
  Input->Update();
  EXPECT_TRUE(Input->States.Contains(liButton1));
  Sticks.Detach(id);
  Input->Update();
  EXPECT_TRUE(Joy()->States().Empty());
  EXPECT_FALSE(Input->States.Contains(liButton1));
}

// A pad pulled out and pushed back in needs nothing from the game: the next read takes it
// back, and so does the window coming to the front.
TEST_F(JoystickTest, APadPluggedBackInReadsAgain) {
  std::uint32_t id = Sticks.Attach("Stick");
  Input->Initialize();
  Sticks.Detach(id);
  Input->Update();
  EXPECT_TRUE(Joy()->States().Empty());
  ASSERT_TRUE(Sticks.Reattach(id));
  Sticks.SetButton(id, 0, true);
  Input->Update();
  EXPECT_TRUE(Input->States.Contains(liButton1));

  Sticks.Detach(id);
  Input->Update();  // lost, and not to be had again yet
  Focus(false);
  ASSERT_TRUE(Sticks.Reattach(id));
  Focus(true);
  DIJOYSTATE2 s{};
  EXPECT_EQ(Joy()->Device()->GetDeviceState(sizeof s, &s), DI_OK);
}

// ---------------------------------------------------------------------------------------
// The multimedia fallback

TEST_F(JoystickTest, WithoutDirectInputTheMultimediaJoystickIsRead) {
  Sticks.Attach("First", 2, 2);
  std::uint32_t id = Sticks.Attach("Second", 3, 6, 1);
  WithoutDirectInput();
  Joy()->SetID(1);
  Input->Initialize();
  ASSERT_EQ(Input->DirectInput(), nullptr);
  ASSERT_TRUE(Joy()->Initialized());
  EXPECT_EQ(Joy()->Device(), nullptr);
  EXPECT_EQ(Joy()->JoyNumber(), 1);
  EXPECT_EQ(Joy()->ButtonCount(), 6);
  Input->Update();
  EXPECT_EQ(Joy()->X(), 0);  // at rest
  EXPECT_TRUE(Joy()->States().Empty());
  EXPECT_EQ(Joy()->JoyState().rgdwPOV[0], JOY_POVCENTERED);
  Sticks.SetAxis(id, 0, 32767);
  Sticks.SetAxis(id, 1, -32768);
  Sticks.SetAxis(id, 2, 16000);  // inside Z's dead zone
  Sticks.SetButton(id, 5, true);
  Sticks.SetPov(id, 0, 18000);
  Input->Update();
  EXPECT_EQ(Joy()->X(), 1000);
  EXPECT_EQ(Joy()->Y(), -1000);
  EXPECT_EQ(Joy()->JoyState().lZ, 0);
  EXPECT_EQ(Joy()->JoyState().rgdwPOV[0], 18000u);
  EXPECT_EQ(Joy()->States(), (TLogicalInputs{liRight, liUp, liButton6}));
  EXPECT_TRUE(Input->States.Contains(liButton6));
}

// A failed read is no input: the zero positions of an unread record would hold the stick
// up and to the left.
TEST_F(JoystickTest, AFailedMultimediaReadGivesNoInput) {
  std::uint32_t id = Sticks.Attach("Stick");
  WithoutDirectInput();
  Input->Initialize();
  ASSERT_EQ(Joy()->JoyNumber(), 0);
  Sticks.Detach(id);
  Input->Update();
  EXPECT_EQ(Joy()->X(), 0);
  EXPECT_EQ(Joy()->Y(), 0);
  EXPECT_TRUE(Joy()->States().Empty());
  EXPECT_TRUE(Input->States.Empty());
}

TEST_F(JoystickTest, WithoutAnyJoystickTheFallbackIsInitialisedAndIdle) {
  WithoutDirectInput();
  Input->Initialize();
  EXPECT_TRUE(Joy()->Initialized());
  EXPECT_EQ(Joy()->JoyNumber(), -1);
  Input->Update();
  EXPECT_TRUE(Joy()->States().Empty());
  // With DirectInput present a missing joystick is simply uninitialised.
  RegisterDInputLibrary();
  Input->SetUseDirectInput(false);
  Input->SetUseDirectInput(true);
  EXPECT_NE(Input->DirectInput(), nullptr);
  EXPECT_FALSE(Joy()->Initialized());
}

}  // namespace
