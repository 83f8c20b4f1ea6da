// The demonstration form: every widget of the forms layer and of the setup program's own
// controls on one dialog-sized form, in a fixed state (focus, selection, a hint showing).
// Drawn on a backend, it is compared pixel for pixel with reference/demo_form.png.
#pragma once

#include <memory>

#include "PlatformFixture.h"
#include "PngFile.h"
#include "platform/gdi/JPEGImage.h"
#include "platform/toolkit/Buttons.h"
#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/ExtCtrls.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/Grids.h"
#include "platform/toolkit/StdCtrls.h"
#include "setup/CoolCtrls.h"

namespace testing_support {

// Raw pointers into the built form, created with Application as owner, that DriveDemoForm needs:
// the field it types into and the button whose hint it waits for.
struct TDemoForm {
  platform::TForm* Form = nullptr;
  platform::TEdit* Edit = nullptr;
  platform::TButton* HintButton = nullptr;
};

// A picture for the image: a gradient with a band, compressed to JPEG.
inline std::unique_ptr<platform::TJPEGImage> DemoPicture() {
  // Red is x x 4 (up to 252) and green y x 5 (up to 235). Blue is 0xFF on rows 21 to 27, else
  // 0x40. Each channel stays below 256, so none spills into the next. JPEG is lossy, so the
  // reference depends on the encoder.
  platform::TBitmap b;
  b.SetSize(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      b.SetPixelRGB(x, y, (static_cast<std::uint32_t>(x * 4) << 16) | (static_cast<std::uint32_t>(y * 5) << 8) |
                              (y > 20 && y < 28 ? 0xFFu : 0x40u));
  auto jpg = std::make_unique<platform::TJPEGImage>();
  jpg->Assign(&b);
  return jpg;
}

// A 16 x 16 glyph: a green disc on the see-through olive of its bottom-left pixel.
inline void DemoGlyph(platform::TBitmap& b) {
  b.SetSize(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = x - 8, dy = y - 8;
      // Pixels within radius 6 of (8,8) (dx² + dy² < 36) form the disc: 0x00C000 on the upper-left
      // half where dx + dy < 0, 0x006000 on the rest. The bottom-left (0,15) gives 64 + 49 = 113,
      // outside the disc, so it is olive.
      b.SetPixelRGB(x, y, dx * dx + dy * dy < 36 ? (dx + dy < 0 ? 0x00C000u : 0x006000u) : 0x808000u);
    }
}

inline TDemoForm BuildDemoForm() {
  using namespace platform;
  using namespace setup;
  TDemoForm d;
  auto* f = new TForm(Application);
  d.Form = f;
  f->SetCaption("Demo");
  f->SetBounds(0, 0, 529, 445);
  f->KeyPreview = true;

  auto* pages = new TPageControl(f);
  pages->SetParent(f);
  pages->SetBounds(8, 8, 330, 200);
  const char* tabs[] = {"Основное", "Графика", "Звук"};
  TTabSheet* sheets[3];
  for (int i = 0; i < 3; ++i) {
    sheets[i] = new TTabSheet(f);
    sheets[i]->SetCaption(tabs[i]);
    sheets[i]->SetPageControl(pages);
  }
  // The second sheet is made active, so the controls placed on it are the ones drawn.
  pages->SetActivePage(sheets[1]);

  auto* bright = new TCoolLabel(f);
  bright->SetParent(sheets[1]);
  bright->SetBounds(8, 10, 80, 20);
  bright->SetCaption("Яркость");
  auto* bar = new TCoolTrackBar(f);
  bar->SetParent(sheets[1]);
  bar->SetBounds(100, 0, 200, 40);
  bar->SetMaxValue(100);
  bar->SetPosition(50);
  bar->SetBarColor(100);
  auto* smoke = new TCoolLabel(f);
  smoke->SetParent(sheets[1]);
  smoke->SetBounds(8, 54, 80, 20);
  smoke->SetCaption("Дым от ракет");
  smoke->SetBevelOuter(TBevelCut::bvLowered);
  smoke->SetShadowPos(TShadowPosition::spRightBottom);
  smoke->SetShadowColor(clGray);
  auto* onOff = new TBitBtn(f);
  onOff->SetParent(sheets[1]);
  onOff->SetBounds(110, 50, 90, 25);
  onOff->SetCaption("Вкл");
  auto* off = new TCoolLabel(f);
  off->SetParent(sheets[1]);
  off->SetBounds(8, 92, 80, 20);
  off->SetCaption("Осколки");
  off->SetEnabled(false);
  auto* vertical = new TCoolTrackBar(f);
  vertical->SetParent(sheets[1]);
  // 40 wide and 110 tall, so the bar turns vertical, as a taller-than-wide bar does in the track
  // bar tests.
  vertical->SetBounds(250, 50, 40, 110);
  vertical->SetTickMarks(TTickMark::tmBoth);
  vertical->SetPosition(3);
  vertical->SetBevelOuter(TBevelCut::bvRaised);

  auto* edit = new TEdit(f);
  edit->SetParent(f);
  edit->SetBounds(350, 30, 160, 21);
  edit->SetMaxLength(10);
  d.Edit = edit;
  auto* label = new TLabel(f);
  label->SetParent(f);
  label->SetBounds(350, 12, 100, 13);
  label->SetCaption("&Имя игрока:");
  auto* check = new TCheckBox(f);
  check->SetParent(f);
  check->SetBounds(350, 60, 160, 17);
  check->SetCaption("Plugin First");
  check->SetChecked(true);
  auto* list = new TListBox(f);
  list->SetParent(f);
  list->SetBounds(350, 84, 160, 70);
  for (const char* s : {"in_mp3.dll", "in_vorbis.dll", "in_wave.dll", "in_mod.dll", "in_cd.dll", "in_midi.dll"})
    list->Items().Add(s);
  // Selects the second item, "in_vorbis.dll".
  list->SetItemIndex(1);
  auto* image = new TImage(f);
  image->SetParent(f);
  image->SetBounds(350, 162, 160, 46);
  image->SetStretch(true);
  auto picture = DemoPicture();
  // picture is freed when this function returns. The image relies on Picture().SetGraphic keeping
  // its own copy, as pictures do in the bitmap test.
  image->Picture().SetGraphic(picture.get());

  auto* grid = new TStringGrid(f);
  grid->SetParent(f);
  grid->SetBounds(8, 216, 502, 120);
  grid->SetColCount(3);
  grid->SetRowCount(9);
  grid->SetFixedCols(0);
  // The three widths total 408, which fits within the 502-wide grid.
  grid->SetColWidths(0, 84);
  grid->SetColWidths(1, 173);
  grid->SetColWidths(2, 151);
  grid->SetDefaultRowHeight(18);
  grid->Options |= goRowSelect | goColSizing;
  const char* heads[] = {"Name", "Description", "Extensions"};
  for (int c = 0; c < 3; ++c) grid->SetCells(c, 0, heads[c]);
  grid->SetCells(0, 1, "in_mp3.dll");
  grid->SetCells(1, 1, "MPEG audio decoder");
  grid->SetCells(2, 1, "MP3;MP2;MP1");
  grid->SetCells(0, 2, "in_vorbis.dll");
  grid->SetCells(1, 2, "Ogg Vorbis decoder");
  grid->SetCells(2, 2, "OGG");
  // Selects row 2, the Ogg Vorbis row, and with goRowSelect the whole row.
  grid->SetRow(2);

  auto* save = new TBitBtn(f);
  save->SetParent(f);
  save->SetBounds(8, 350, 257, 25);
  save->SetCaption("Сохранить настройки и запустить игру");
  save->Default = true;
  // A local bitmap freed on return. The two buttons and the framed label are given it by pointer
  // and must keep their own copies.
  platform::TBitmap glyph;
  DemoGlyph(glyph);
  auto* withGlyph = new TBitBtn(f);
  withGlyph->SetParent(f);
  withGlyph->SetBounds(272, 350, 120, 25);
  withGlyph->SetCaption("Load");
  withGlyph->SetGlyph(&glyph);
  auto* disabled = new TBitBtn(f);
  disabled->SetParent(f);
  disabled->SetBounds(400, 350, 110, 25);
  disabled->SetCaption("Unload");
  disabled->SetGlyph(&glyph);
  disabled->SetEnabled(false);
  auto* plain = new TButton(f);
  plain->SetParent(f);
  plain->SetBounds(8, 390, 75, 25);
  plain->SetCaption("Выход");
  plain->Hint = "Reduce this options for capacity.";
  plain->ShowHint = true;
  d.HintButton = plain;
  auto* framed = new TCoolLabel(f);
  framed->SetParent(f);
  framed->SetBevelInner(TBevelCut::bvRaised);
  framed->SetBevelOuter(TBevelCut::bvLowered);
  // Setting a bevel offset turns AutoSize off, as the label tests show, so the 200 x 32 bounds set
  // next are not changed by the caption or glyph.
  framed->SetBevelsOffset(4);
  framed->SetBounds(100, 386, 200, 32);
  framed->SetLayout(TTextLayout::tlCenter);
  framed->SetAlignment(TAlignment::taCenter);
  framed->SetCaption("Громкость музыки");
  framed->SetGlyph(&glyph);
  framed->Font().SetColor(clNavy);
  return d;
}

// Shows the form, types a name into the field (which has the focus) and rests the pointer
// on the button with the hint until the hint shows. The input goes in as window messages,
// so that any backend can show the result.
inline void DriveDemoForm(TDemoForm& D, platform::TManualClock& Clock) {
  using namespace platform;
  // The field gets the focus, and a loop pass applies it before any character is posted to
  // GetFocus().
  D.Form->Show();
  D.Edit->SetFocus();
  Application->ProcessMessages();
  for (char32_t ch : {U'Ж', U'о', U'р', U'а'}) PostMessageA(GetFocus(), WM_CHAR, ch, 1);
  // A point 20 right and 10 down from the button's client origin, inside its 75 x 25 area.
  const TPoint at = D.HintButton->ClientOrigin();
  PostMessageA(D.Form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(at.X + 20, at.Y + 10));
  Application->ProcessMessages();
  // The hint shows only after the pause on the manual clock and one more loop pass, and both must
  // happen before the frame is read.
  Clock.Advance(Application->HintPause);
  Application->ProcessMessages();
}

// The reference PNG lives under the test source directory given by ORB_TEST_SOURCE_DIR.
inline std::string DemoReference() { return std::string(ORB_TEST_SOURCE_DIR) + "/reference/demo_form.png"; }

// Draws the demonstration form and reads back what its window shows.
inline TPngImage DemoFormShot(platform::TManualClock& Clock) {
  using namespace platform;
  auto demo = BuildDemoForm();
  DriveDemoForm(demo, Clock);
  // Checks that all four posted characters reached the field before the frame is read.
  EXPECT_EQ(demo.Edit->Text(), "Жора");
  TPngImage shot;
  // A failed read is recorded by EXPECT_TRUE, but the image is still returned, and the comparison
  // then reports it.
  EXPECT_TRUE(Backend().ReadFrame(BackendWindowOf(demo.Form->Handle()), shot.Pixels, shot.Width, shot.Height));
  return shot;
}

}  // namespace testing_support
