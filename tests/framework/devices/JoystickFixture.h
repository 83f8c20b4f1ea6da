// An input component on a shown form, with joysticks supplied by a scripted provider.
#pragma once

#include <gtest/gtest.h>

#include "PlatformFixture.h"
#include "framework/devices/DXInput.h"
#include "platform/core/Library.h"
#include "platform/dinput/DInput.h"
#include "platform/dinput/ScriptedJoystick.h"

namespace testing_support {

class JoystickFixture : public PlatformFixture {
 protected:
  // The scripted provider is installed before DirectInput is registered. The form must hold the
  // foreground, as asserted, before the input component is made on it.
  void SetUp() override {
    PlatformFixture::SetUp();
    platform::SetJoystickProvider(&Sticks);
    platform::RegisterDInputLibrary();
    Form = new platform::TForm(platform::Application);
    Form->Show();
    platform::Application->ProcessMessages();
    ASSERT_EQ(platform::GetForegroundWindow(), Form->Handle());
    Input = new framework::TDXInput(Form);
  }
  // After the base teardown, no shared DirectInput holder or live object may remain. The library
  // is registered again so that a test that called WithoutDirectInput leaves it in place for the
  // next one.
  void TearDown() override {
    PlatformFixture::TearDown();  // frees the form and the component with it
    EXPECT_EQ(framework::SharedDirectInputHolders(), 0);
    EXPECT_EQ(platform::DInputLiveObjects(), 0);
    platform::SetJoystickProvider(nullptr);
    platform::RegisterDInputLibrary();
    framework::FreeDirectXLibraries();
  }

  // Removes the built-in DirectInput library and frees loaded libraries, so the next load finds
  // none.
  void WithoutDirectInput() {
    platform::UnregisterBuiltinLibrary("dinput.dll");
    framework::FreeDirectXLibraries();
  }
  // Processes messages after injecting the focus change, so components see it before the call
  // returns.
  void Focus(bool Gained) {
    platform::headless::InjectFocus(platform::BackendWindowOf(Form->Handle()), Gained);
    platform::Application->ProcessMessages();
  }
  framework::TJoystick* Joy() const { return Input->Joystick(); }

  platform::TScriptedJoystickProvider Sticks;
  platform::TForm* Form = nullptr;
  framework::TDXInput* Input = nullptr;
};

}  // namespace testing_support
