#include <gtest/gtest.h>

#include <cstdlib>

#include "DemoForm.h"
#include "PngFile.h"

using namespace platform;

namespace {

class DemoFormTest : public testing_support::PlatformFixture {};

// Every widget drawn as it should look; a look changes only on purpose (then the reference
// is made again with ORB_UPDATE_REFERENCE=1 and looked at).
TEST_F(DemoFormTest, DrawsEveryWidgetAsTheReferencePicture) {
  const auto shot = testing_support::DemoFormShot(Clock);
  if (std::getenv("ORB_UPDATE_REFERENCE")) {
    ASSERT_TRUE(testing_support::WritePng(testing_support::DemoReference(), shot));
  }
  EXPECT_EQ(testing_support::ComparePictures(testing_support::DemoReference(), shot), "");
}

}  // namespace
