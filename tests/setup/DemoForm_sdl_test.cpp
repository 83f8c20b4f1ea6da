#include <gtest/gtest.h>

#include "DemoForm.h"
#include "SdlOffscreen.h"

using namespace platform;

namespace {

// The demonstration form in a real window: the same pixels reach the screen.
using DemoFormSdl = testing_support::SdlOffscreenFixture;

TEST_F(DemoFormSdl, ShowsTheReferencePicture) {
  EXPECT_EQ(testing_support::ComparePictures(testing_support::DemoReference(), testing_support::DemoFormShot(Clock)),
            "");
}

}  // namespace
