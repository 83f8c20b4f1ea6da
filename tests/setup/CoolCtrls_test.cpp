#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/core/VirtualKeys.h"
#include "setup/CoolCtrls.h"

using namespace platform;
using namespace setup;

namespace {

class TrackBarTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    Form->SetBounds(0, 0, 400, 200);
    Bar = new TCoolTrackBar(Form);
    Bar->SetParent(Form);
    Bar->SetBounds(10, 10, 337, 40);
    Bar->OnChange = [this](TObject* Sender) {
      EXPECT_EQ(Sender, Bar);
      ++Changes;
    };
  }
  void ShowFocused() {
    Form->Show();
    Bar->SetFocus();
    Application->ProcessMessages();
  }
  void Press(UINT Vk) {
    headless::InjectKey(ScancodeOfVirtualKey(Vk), true);
    headless::InjectKey(ScancodeOfVirtualKey(Vk), false);
    Application->ProcessMessages();
  }
  // Mouse events in the bar's own coordinates.
  void Mouse(TBackendEventKind Kind, int X, int Y) {
    TBackendEvent e;
    e.Kind = Kind;
    e.Button = 1;
    e.X = Bar->Left + X;
    e.Y = Bar->Top + Y;
    headless::InjectEvent(e);
    Application->ProcessMessages();
  }
  int ThumbCentre() const {
    const TRect r = Bar->ThumbRect();
    return Bar->Orientation() == TTrackOrientation::toHorizontal ? r.Left + r.Width() / 2 : r.Top + r.Height() / 2;
  }
  TForm* Form = nullptr;
  TCoolTrackBar* Bar = nullptr;
  int Changes = 0;
};

TEST_F(TrackBarTest, PositionIsLimitedAndComparedBeforeItIsLimited) {
  Bar->SetMaxValue(100);
  Bar->SetPosition(150);
  EXPECT_EQ(Bar->Position(), 100);
  EXPECT_EQ(Changes, 1);
  Bar->SetPosition(100);
  EXPECT_EQ(Changes, 1);
  ShowFocused();
  // Right at the maximum does nothing; Page Down there still fires (the value differs
  // before it is limited), as the control always did.
  Press(VK_RIGHT);
  EXPECT_EQ(Changes, 1);
  Press(VK_NEXT);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Bar->Position(), 100);
  // The limits move the position without a change event.
  Bar->SetMaxValue(40);
  EXPECT_EQ(Bar->Position(), 40);
  Bar->SetMinValue(60);
  EXPECT_EQ(Bar->MinValue(), 40);
  EXPECT_EQ(Changes, 2);
}

TEST_F(TrackBarTest, KeysMoveThePositionByOneByAPageAndToTheEnds) {
  Bar->SetMaxValue(20);
  Bar->SetPageSize(5);
  Bar->SetPosition(10);
  ShowFocused();
  const std::pair<UINT, int> steps[] = {{VK_LEFT, 9},  {VK_UP, 8},    {VK_RIGHT, 9}, {VK_DOWN, 10}, {VK_PRIOR, 5},
                                        {VK_NEXT, 10}, {VK_HOME, 0},  {VK_LEFT, 0},  {VK_END, 20},  {VK_TAB, 20}};
  for (auto [key, position] : steps) {
    Press(key);
    EXPECT_EQ(Bar->Position(), position) << "key " << key;
  }
  Bar->SetEnabled(false);
  Bar->SetPosition(10);
  EXPECT_EQ(Bar->Thumb().PixelRGB(0, 0), 0x000000u);  // the pressed or disabled look
  Press(VK_LEFT);  // a disabled bar has lost the focus and takes no keys
  EXPECT_EQ(Bar->Position(), 10);
}

TEST_F(TrackBarTest, ThumbGeometryClicksAndDragging) {
  Bar->SetMaxValue(100);
  Bar->SetPageSize(10);
  Bar->SetPosition(50);
  ShowFocused();
  // Trunc(10 + Trunc(50 x 3.17)) = 168.
  EXPECT_EQ(ThumbCentre(), 168);
  EXPECT_EQ(Bar->ThumbRect(), Bounds(164, 10, 9, 20));
  // A click beside the thumb moves one step, not a page; one level with it nothing.
  Mouse(TBackendEventKind::MouseDown, 300, 20);
  Mouse(TBackendEventKind::MouseUp, 300, 20);
  EXPECT_EQ(Bar->Position(), 51);
  Mouse(TBackendEventKind::MouseDown, 20, 20);
  Mouse(TBackendEventKind::MouseUp, 20, 20);
  EXPECT_EQ(Bar->Position(), 50);
  // Dragging: the pressed look while the button is down, the thumb under the pointer.
  Mouse(TBackendEventKind::MouseDown, 168, 20);
  EXPECT_TRUE(Bar->Dragging());
  EXPECT_EQ(Bar->Thumb().PixelRGB(0, 0), 0x000000u);  // the lit edge turned dark
  Mouse(TBackendEventKind::MouseMove, 168 + 32, 20);
  EXPECT_EQ(Bar->Position(), 60);
  Mouse(TBackendEventKind::MouseMove, 2000, 20);
  EXPECT_EQ(Bar->Position(), 100);
  Mouse(TBackendEventKind::MouseUp, 2000, 20);
  EXPECT_FALSE(Bar->Dragging());
  EXPECT_EQ(Bar->Thumb().PixelRGB(0, 0), 0xFFFFFFu);
}

TEST_F(TrackBarTest, DragRoundsHalvesToEven) {
  Bar->SetBounds(10, 10, 60, 40);  // length 40 for 20 values: half a value a pixel
  Bar->SetMaxValue(20);
  ShowFocused();
  ASSERT_EQ(Bar->ThumbRect().Left, 6);
  Mouse(TBackendEventKind::MouseDown, 8, 20);
  Mouse(TBackendEventKind::MouseMove, 11, 20);  // (11 - 6 - 4) x 0.5 = 0.5: rounds to 0
  EXPECT_EQ(Bar->Position(), 0);
  Mouse(TBackendEventKind::MouseMove, 13, 20);  // 1.5 rounds to 2
  EXPECT_EQ(Bar->Position(), 2);
  EXPECT_EQ(Changes, 1);
}

TEST_F(TrackBarTest, ATallBarTurnsVertical) {
  Bar->SetBounds(10, 10, 40, 150);
  EXPECT_EQ(Bar->Orientation(), TTrackOrientation::toVertical);
  EXPECT_EQ(Bar->Thumb().Width(), 20);
  EXPECT_EQ(Bar->Thumb().Height(), 9);
  Bar->SetPosition(5);
  ShowFocused();
  EXPECT_EQ(ThumbCentre(), 10 + 65);
  Press(VK_DOWN);
  EXPECT_EQ(Bar->Position(), 6);
  Bar->SetBounds(10, 10, 150, 40);
  EXPECT_EQ(Bar->Orientation(), TTrackOrientation::toHorizontal);
  EXPECT_EQ(Bar->Thumb().Width(), 9);
}

// The bar used to divide by zero without a range or a length, to loop once per value, and
// to overflow Position plus a page.
TEST_F(TrackBarTest, EmptyAndHugeRangesAndShortBarsAreSafe) {
  Bar->SetMinValue(5);
  Bar->SetMaxValue(5);
  ShowFocused();
  EXPECT_EQ(ThumbCentre(), 10);  // at the margin
  // No range, no ticks: below the bar there is only the background.
  // (Between the focus rectangle's sides.)
  for (int x = 3; x < Bar->Width - 3; ++x) EXPECT_EQ(Bar->Canvas()->Pixels(x, 15 + 10 + 9), ColorToRGB(clBtnFace)) << x;
  Bar->Canvas()->Refresh();
  static_cast<TControlCanvas*>(Bar->Canvas())->FreeHandle();

  Bar->SetMinValue(INT_MIN);
  Bar->SetMaxValue(INT_MAX);
  Bar->SetPosition(INT_MAX - 1);
  Bar->SetPageSize(65535);
  Application->ProcessMessages();  // one tick per pixel, not four billion
  Press(VK_NEXT);
  EXPECT_EQ(Bar->Position(), INT_MAX);
  Bar->SetPosition(INT_MIN + 1);
  Press(VK_PRIOR);
  EXPECT_EQ(Bar->Position(), INT_MIN);

  // No length at all: dragging changes nothing.
  Bar->SetMinValue(0);
  Bar->SetMaxValue(10);
  Bar->SetBounds(10, 10, 20, 15);
  Bar->SetPosition(3);
  Application->ProcessMessages();
  const TRect t = Bar->ThumbRect();
  Mouse(TBackendEventKind::MouseDown, t.Left + 1, t.Top + 3);
  ASSERT_TRUE(Bar->Dragging());
  Mouse(TBackendEventKind::MouseMove, 500, 5);
  EXPECT_EQ(Bar->Position(), 3);
}

class LabelTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    Form->SetBounds(0, 0, 200, 100);
    Label = new TCoolLabel(Form);
    Label->SetParent(Form);
    Label->SetBounds(10, 10, 60, 20);
    Label->SetCaption("Звук");
    Label->Font().SetColor(clNavy);
  }
  // The pixels drawn inside the label (0x00RRGGBB); text is smoothed, so tests look at tints.
  std::vector<std::uint32_t> Pixels() {
    Form->Show();
    Application->ProcessMessages();
    const auto& f = headless::LastFrame(BackendWindowOf(Form->Handle()));
    std::vector<std::uint32_t> out;
    for (int y = Label->Top; y < Label->Top + Label->Height; ++y)
      for (int x = Label->Left; x < Label->Left + Label->Width; ++x)
        out.push_back(f.Pixels[static_cast<std::size_t>(y) * f.Width + x]);
    return out;
  }
  static int R(std::uint32_t P) { return static_cast<int>((P >> 16) & 0xFF); }
  static int G(std::uint32_t P) { return static_cast<int>((P >> 8) & 0xFF); }
  static int B(std::uint32_t P) { return static_cast<int>(P & 0xFF); }
  static bool Reddish(std::uint32_t P) { return R(P) > G(P) + 40 && R(P) > B(P) + 40; }
  static bool Bluish(std::uint32_t P) { return B(P) > R(P) + 40 && B(P) > G(P) + 40; }
  template <class F>
  static bool Any(const std::vector<std::uint32_t>& V, F Pred) {
    return std::any_of(V.begin(), V.end(), Pred);
  }
  TForm* Form = nullptr;
  TCoolLabel* Label = nullptr;
};

TEST_F(LabelTest, ShadowOfSizeZeroHidesUnderTheText) {
  Label->SetShadowColor(clRed);
  Label->SetShadowSize(0);
  const auto under = Pixels();
  EXPECT_TRUE(Any(under, Bluish));
  EXPECT_FALSE(Any(under, Reddish));
  Label->SetShadowSize(1);
  EXPECT_TRUE(Any(Pixels(), Reddish));
}

TEST_F(LabelTest, DisabledTextIsEngravedWhateverTheShadow) {
  Label->SetShadowColor(clRed);
  Label->SetShadowPos(TShadowPosition::spLeftBottom);
  Label->SetEnabled(false);
  const auto pixels = Pixels();
  // Greys only: lighter (the highlight) and darker (the shadow) than the face.
  EXPECT_FALSE(Any(pixels, [](std::uint32_t p) { return R(p) != G(p) || G(p) != B(p); }));
  EXPECT_TRUE(Any(pixels, [](std::uint32_t p) { return R(p) > 0xE0; }));
  EXPECT_TRUE(Any(pixels, [](std::uint32_t p) { return R(p) < 0x98; }));
}

TEST_F(LabelTest, WritersAndAutomaticSizing) {
  Label->SetSimpleView(true);
  Label->SetShadowPos(TShadowPosition::spRightTop);
  EXPECT_FALSE(Label->SimpleView());
  const int narrow = Label->Width;
  Label->SetCaption("Громкость эффектов");
  EXPECT_GT(Label->Width, narrow);
  // A glyph adds its cell and two pixels, and the height is at least the glyph's.
  TBitmap glyph;
  glyph.SetSize(72, 24);  // three cells
  const int before = Label->Width;
  Label->SetGlyph(&glyph);
  EXPECT_EQ(Label->NumGlyphs(), 3);
  EXPECT_EQ(Label->Width, before + 24 + 2);
  EXPECT_EQ(Label->Height, 24);
  Label->SetNumGlyphs(4);
  EXPECT_EQ(Label->NumGlyphs(), 2);
  // Right-aligned: the right edge stays where it was.
  Label->SetAlignment(TAlignment::taRightJustify);
  const int right = Label->Left + Label->Width;
  Label->SetCaption("Каналы");
  EXPECT_EQ(Label->Left + Label->Width, right);
  Label->SetBevelsOffset(3);
  EXPECT_FALSE(Label->AutoSize());
}

TEST(CoolUtils, WallpaperFromTheImagesOrItsOwnAndBothTilingModes) {
  TForm form(nullptr);
  auto* images = new TCoolImages(&form);
  TBitmap red, blue;
  red.SetSize(3, 2);
  red.Canvas()->Brush().SetColor(clRed);
  red.Canvas()->FillRect(Rect(0, 0, 3, 2));
  blue.SetSize(4, 4);
  blue.Canvas()->Brush().SetColor(clBlue);
  blue.Canvas()->FillRect(Rect(0, 0, 4, 4));
  blue.SetPixelRGB(1, 1, 0x00FF00);
  images->Add(&red);
  auto* label = new TCoolLabel(&form);
  label->SetParent(&form);
  label->SetWallpaper(&blue);
  label->SetCoolImages(images);
  EXPECT_EQ(label->Wallpaper().PixelRGB(1, 1), 0x00FF00u);
  label->SetIdWallpaper(5);  // outside the list: the own wallpaper
  EXPECT_EQ(label->Wallpaper().Width(), 4);
  delete images;  // the reference goes with it
  EXPECT_EQ(label->CoolImages(), nullptr);

  // Tiled copies start at the rectangle; one copy takes the same place of the bitmap.
  TBitmap target;
  target.SetSize(10, 6);
  DrawWallpaper(target.DC(), &blue, Rect(1, 1, 10, 6), SRCCOPY, true);
  EXPECT_EQ(target.PixelRGB(2, 2), 0x00FF00u);
  EXPECT_EQ(target.PixelRGB(6, 2), 0x00FF00u);
  EXPECT_EQ(target.PixelRGB(0, 0), 0u);
  target.Canvas()->Brush().SetColor(clBlack);
  target.Canvas()->FillRect(Rect(0, 0, 10, 6));
  DrawWallpaper(target.DC(), &blue, Rect(1, 1, 10, 6), SRCCOPY, false);
  EXPECT_EQ(target.PixelRGB(1, 1), 0x00FF00u);
  EXPECT_EQ(target.PixelRGB(5, 5), 0u);  // beyond the bitmap: nothing copied
}

}  // namespace
