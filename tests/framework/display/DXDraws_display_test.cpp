// The display control: mode choice, options, the traces of its life, presenting, lost
// surfaces and the mended faults.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "PlatformFixture.h"
#include "framework/display/DXDraws.h"
#include "platform/backend/headless/Headless.h"

using namespace framework;

namespace {

using Trace = std::vector<std::string>;

// Records each notification as the listener's name followed by the numeric code, so a whole
// sequence can be compared against one Trace. When OnCode is set, it runs after the entry is
// logged, which lets a test add, remove or throw from inside a notification.
struct Listener {
  Trace* Log;
  std::string Name;
  std::function<void(TDXDrawNotifyType)> OnCode;
  void Notify(TCustomDXDraw*, TDXDrawNotifyType Code) {
    Log->push_back(Name + std::to_string(static_cast<int>(Code)));
    if (OnCode) OnCode(Code);
  }
};

class DisplayTest : public testing_support::PlatformFixture {
 protected:
  // Every lifecycle handler appends its own name to the same Log the listeners write to, so the
  // traces below show handlers and listener codes interleaved in the order they fired.
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    DX = testing_support::MakeTestDisplay(Form, 800, 600);
    auto log = [this](const char* n) { return [this, n](TObject*) { Log.push_back(n); }; };
    DX->OnInitializing = log("initializing");
    DX->OnInitialize = log("initialize");
    DX->OnInitializeSurface = log("initsurface");
    DX->OnRestoreSurface = log("restore");
    DX->OnFinalize = log("finalize");
    DX->OnFinalizeSurface = log("finsurface");
  }
  void TearDown() override {
    PlatformFixture::TearDown();
    DDrawResetDisplay();
  }
  // The fixture owns each listener through unique_ptr, so its address stays valid while the
  // control holds it. Registering a listener sends it code 7 at once, as the first test's trace
  // shows.
  Listener* Add(const std::string& Name) {
    Listeners.push_back(std::make_unique<Listener>(Listener{&Log, Name, {}}));
    DX->AddListener<&Listener::Notify>(Listeners.back().get());
    return Listeners.back().get();
  }
  void Remove(Listener* L) { DX->RemoveListener<&Listener::Notify>(L); }
  // The game's settings: full screen at 800 x 600 x 16, flipping.
  void GameSettings() {
    DX->Display()->SetWidth(800);
    DX->Display()->SetHeight(600);
    DX->Display()->SetBitCount(16);
    // This set asks for full screen and flipping. OptionsInEffect shows which of these options the
    // control keeps in effect.
    DX->SetOptions({doFullScreen, doAllowReboot, doWaitVBlank, doAllowPalette256, doStretch, doCenter, doFlip,
                    doDirectX7Mode, doHardware, doSelectDriver, doZBuffer});
  }

  TForm* Form = nullptr;
  TDXDraw* DX = nullptr;
  Trace Log;
  std::vector<std::unique_ptr<Listener>> Listeners;
};

// Listener codes go out newest first (B before A), and 7 is sent again between 1 and 2. The
// handlers run after the listener rounds, so "initialize" follows code 2 and "initsurface" follows
// code 3.
TEST_F(DisplayTest, InitializeOnFirstShowInExactOrder) {
  Add("A");
  Add("B");
  EXPECT_EQ(Log, (Trace{"A7", "B7"}));
  Log.clear();
  Form->Show();
  ASSERT_TRUE(DX->Initialized());
  EXPECT_EQ(Log, (Trace{"initializing", "B1", "A1", "B7", "A7", "B2", "A2", "initialize", "B3", "A3", "initsurface",
                        "B6", "A6", "restore"}));
  EXPECT_TRUE(DX->CanDraw());
  EXPECT_EQ(DX->SurfaceWidth(), 800);
  // Windowed: the blit driver, in the display's 16-bit format.
  EXPECT_FALSE(DX->NowOptions().Contains(doFlip));
  EXPECT_EQ(DX->Surface()->BitCount(), 16);

  Log.clear();
  // Finalize reverses this: "finsurface" comes before the 5 codes and "finalize" before the 4
  // codes, still newest listener first. The surface is released, but SurfaceWidth keeps the last
  // size.
  DX->Finalize();
  EXPECT_EQ(Log, (Trace{"finsurface", "B5", "A5", "finalize", "B4", "A4"}));
  EXPECT_FALSE(DX->Initialized());
  EXPECT_EQ(DX->Surface(), nullptr);
  EXPECT_EQ(DX->SurfaceWidth(), 800);

  // Shown again: no second initialisation; an explicit one does.
  Log.clear();
  // Only the first show initialises. Hiding and showing again leaves the control down until
  // Initialize is called.
  Form->Hide();
  Form->Show();
  EXPECT_FALSE(DX->Initialized());
  DX->Initialize();
  EXPECT_TRUE(DX->Initialized());
}

// A listener added while the display runs is replayed 7, 2, 3 and 6, and only it receives them.
// Removing it sends it 5 and 4, so a late listener still sees a complete life.
TEST_F(DisplayTest, ListenersAddedAndRemovedWhileRunning) {
  Form->Show();
  Log.clear();
  Listener* late = Add("L");
  EXPECT_EQ(Log, (Trace{"L7", "L2", "L3", "L6"}));
  Log.clear();
  Remove(late);
  EXPECT_EQ(Log, (Trace{"L5", "L4"}));
  Log.clear();
  Remove(late);  // not there: nothing
  EXPECT_TRUE(Log.empty());
  // Added twice: one record.
  Listener* twice = Add("T");
  Add("T2");
  // Re-adding the same object keeps a single record. ListenerCount stays 2, and Restore sends code
  // 6 once to each listener before the restore handler.
  DX->AddListener<&Listener::Notify>(twice);
  EXPECT_EQ(DX->ListenerCount(), 2);
  Log.clear();
  DX->Restore();
  EXPECT_EQ(Log, (Trace{"T6", "T26", "restore"}));
}

// The first "A7" comes from Add, before Show. When A gets code 2 it adds N, which takes part in
// the rest of the walk and gets 3 and 6 ahead of A.
TEST_F(DisplayTest, ListenerDuringInitializeGetsNoRestoreUntilTheRestore) {
  Listener* a = Add("A");
  a->OnCode = [this](TDXDrawNotifyType c) {
    if (c == dxntInitialize) Add("N");
  };
  Form->Show();
  // N arrives during code 2: it is sent 7 and 2 but not 6, which the restore brings.
  EXPECT_EQ(Log, (Trace{"A7", "initializing", "A1", "A7", "A2", "N7", "N2", "initialize", "N3", "A3", "initsurface",
                        "N6", "A6", "restore"}));
}

TEST_F(DisplayTest, ListenerThatRemovesOthersDuringTheWalk) {
  Listener* a = Add("A");
  Listener* c = Add("C");
  Listener* b = Add("B");
  Form->Show();
  // The handler is installed after Show, so initialisation runs normally and only the restore
  // triggers the removals.
  b->OnCode = [&](TDXDrawNotifyType code) {
    if (code == dxntRestore) {
      Remove(a);
      Remove(c);
    }
  };
  Log.clear();
  DX->Restore();
  // B runs first and takes A and C away: neither is called again, nothing runs off the list.
  EXPECT_EQ(Log, (Trace{"B6", "A5", "A4", "C5", "C4", "restore"}));
  // Only B is still registered.
  EXPECT_EQ(DX->ListenerCount(), 1);
}

TEST_F(DisplayTest, ListenerFailingInRestoreLeavesTheControlUsable) {
  Listener* bad = Add("X");
  Form->Show();
  bad->OnCode = [](TDXDrawNotifyType code) {
    if (code == dxntRestore) throw std::runtime_error("listener failed");
  };
  // The exception reaches the caller, yet Busy is cleared and the control still draws. Flip still
  // adds one frame to the presented count.
  EXPECT_THROW(DX->Restore(), std::runtime_error);
  EXPECT_FALSE(DX->Busy());
  EXPECT_TRUE(DX->CanDraw());
  const int before = DDrawLastFrame().Count;
  DX->Flip();
  EXPECT_EQ(DDrawLastFrame().Count, before + 1);
}

TEST_F(DisplayTest, FailedPrimarySurface) {
  Add("A");
  Log.clear();
  // Creating the primary surface fails, so Initialize throws EDXDrawError out of Show.
  DDrawSetFailPrimary(true);
  try {
    Form->Show();
    FAIL() << "no exception";
  } catch (const EDXDrawError& e) {
    EXPECT_STREQ(e.what(), "Primary Surface cannot be made");
  }
  EXPECT_FALSE(DX->Initialized());
  EXPECT_FALSE(DX->Busy());
  // The failed start leaves no DirectDraw object behind. Once the failure is cleared, an explicit
  // Initialize succeeds on the same control.
  EXPECT_EQ(DX->DDraw(), nullptr);
  // The finalise events fire only for what was fired; codes 5 and 4 go out in every case.
  EXPECT_EQ(Log, (Trace{"initializing", "A1", "A5", "A4"}));
  DDrawSetFailPrimary(false);
  DX->Initialize();
  EXPECT_TRUE(DX->Initialized());
}

TEST_F(DisplayTest, NoFormNoInitialize) {
  // This control has no owner form. Initialize fails with "Form not found", yet
  // InitializeAttempted still records the try.
  TDXDraw lone(nullptr);
  try {
    lone.Initialize();
    FAIL();
  } catch (const EDXDrawError& e) {
    EXPECT_STREQ(e.what(), "Form not found");
  }
  EXPECT_TRUE(lone.InitializeAttempted());
}

TEST_F(DisplayTest, LostSurfacesAreRestoredOnDemand) {
  Add("A");
  Form->Show();
  DX->Surface()->Fill(0x1234);
  Log.clear();
  // The surfaces are marked lost. CanDraw notices, restores them, and sends code 6 and the restore
  // handler before returning true.
  DDrawLoseSurfaces();
  EXPECT_EQ(DX->Surface()->SurfaceInterface()->IsLost(), DDERR_SURFACELOST);
  EXPECT_TRUE(DX->CanDraw());
  EXPECT_EQ(Log, (Trace{"A6", "restore"}));
  EXPECT_EQ(DX->Surface()->SurfaceInterface()->IsLost(), DD_OK);
  // Restored surfaces are cleared; what the handlers did not draw again stays black.
  EXPECT_EQ(DX->Surface()->Pixels(10, 10), 0u);
}

// In windowed mode Flip copies the 16-bit back surface to the window, widening 5-6-5 values. So
// 0x001F (full blue) arrives as 0x0000FF and 0xF800 (full red) as 0xFF0000 in the 0xRRGGBB frame.
TEST_F(DisplayTest, BlitPresentShowsTheBackSurface) {
  Form->Show();
  DX->Surface()->Fill(0xF800);
  DX->Surface()->SetPixels(0, 0, 0x001F);
  DX->Flip();
  const auto& f = headless::LastFrame(BackendWindowOf(Form->Handle()));
  ASSERT_EQ(f.Width, 800);
  ASSERT_EQ(f.Height, 600);
  EXPECT_EQ(f.Pixels[0], 0x0000FFu);
  EXPECT_EQ(f.Pixels[1], 0xFF0000u);
  EXPECT_EQ(f.Pixels[800 * 600 - 1], 0xFF0000u);
}

TEST_F(DisplayTest, FullScreenFlipWithGammaAndInactiveForm) {
  // GameSettings asks for full screen with flip, so the control switches the display to 800 x 600
  // x 16 and presents by flipping with vertical-blank wait.
  GameSettings();
  Form->Show();
  ASSERT_TRUE(DX->Initialized());
  EXPECT_TRUE(DX->NowOptions().Contains(doFlip));
  EXPECT_EQ(DDrawCurrentMode(), (TDDrawMode{800, 600, 16}));
  IDirectDrawGammaControl* gamma = DX->PrimarySurface()->GammaControl();
  ASSERT_NE(gamma, nullptr);
  DDGAMMARAMP ramp;
  ASSERT_EQ(gamma->GetGammaRamp(0, &ramp), DD_OK);
  // Each entry of all three ramps becomes half of the red entry, so full white 0xFFFF is presented
  // as 0x7F7F7F.
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(ramp.red[i] / 2);
  ASSERT_EQ(gamma->SetGammaRamp(0, &ramp), DD_OK);
  DX->Surface()->Fill(0xFFFF);
  DX->Flip();
  EXPECT_EQ(DDrawLastFrame().Pixels[0], 0x7F7F7Fu);
  EXPECT_TRUE(DDrawLastFrame().Vsync);

  // Another form takes the focus: Flip presents nothing and reports success.
  auto* other = new TForm(Application);
  other->Show();
  ASSERT_FALSE(Form->Active());
  const int before = DDrawLastFrame().Count;
  // DXResult is set to a failure first, to show that Flip resets it to DD_OK even though it
  // presents nothing.
  DX->PrimarySurface()->SetDXResult(DDERR_GENERIC);
  DX->Flip();
  EXPECT_EQ(DDrawLastFrame().Count, before);
  EXPECT_EQ(DX->PrimarySurface()->DXResult(), DD_OK);

  // Resizing a flip chain changes nothing and sends nothing.
  Add("A");
  Log.clear();
  DX->ResizeSurface(640, 480);
  EXPECT_EQ(DX->SurfaceWidth(), 800);
  EXPECT_TRUE(Log.empty());
}

TEST_F(DisplayTest, FinalizeOnWindowDestroy) {
  Form->Show();
  Log.clear();
  // Destroying the window handle finalises the control. Only the handlers log, because no listener
  // is registered here.
  Form->DestroyHandle();
  EXPECT_FALSE(DX->Initialized());
  EXPECT_EQ(Log, (Trace{"finsurface", "finalize"}));
}

TEST_F(DisplayTest, BlitResizeRebuildsTheBackSurface) {
  // With AutoSize the back surface follows the control's bounds.
  DX->SetAutoSize(true);
  Form->Show();
  Add("A");
  Log.clear();
  // Resizing a blit surface releases it and builds a new one. The listener gets 5 before
  // "finsurface", 3 before "initsurface", and then 7.
  DX->SetBounds(0, 0, 320, 200);
  EXPECT_EQ(DX->Surface()->Width(), 320);
  EXPECT_EQ(DX->Surface()->Height(), 200);
  EXPECT_EQ(Log, (Trace{"A5", "finsurface", "A3", "initsurface", "A7"}));
}

// Each case installs a mode list and requests 800 x 600 x 16 in full screen. Want is the mode the
// control must set. FixedBitCount, FixedRatio and FixedSize decide which substitutes are allowed,
// as the comments in the table describe.
TEST_F(DisplayTest, DisplayModeChoice) {
  struct Case {
    std::vector<TDDrawMode> Modes;
    bool FixedBitCount, FixedRatio, FixedSize;
    TDDrawMode Want;  // {0,0,0}: no mode fits
  };
  const Case cases[] = {
      // listed: set directly
      {{{1024, 768, 16}, {800, 600, 16}, {640, 480, 16}}, true, true, false, {800, 600, 16}},
      // 4:3 before anything else
      {{{1280, 1024, 16}, {1024, 768, 16}, {640, 480, 16}, {1280, 720, 16}}, true, true, false, {1024, 768, 16}},
      // no 4:3 mode fits: the smallest fitting one
      {{{1280, 1024, 16}, {1280, 720, 16}, {640, 480, 16}}, true, true, false, {1280, 720, 16}},
      // any depth above 8 will do; the requested one where the size lists it
      {{{1024, 768, 32}, {1280, 1024, 16}}, false, true, false, {1024, 768, 32}},
      {{{1024, 768, 32}, {1024, 768, 16}, {1024, 768, 8}}, false, true, false, {1024, 768, 16}},
      // fixed depth, only 32 bits
      {{{800, 600, 32}, {1024, 768, 32}}, true, true, false, {0, 0, 0}},
      // fixed size
      {{{1024, 768, 16}}, true, true, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The second argument is the desktop mode, which the display must return to once the form is
    // deleted.
    DDrawSetDisplayModes(c.Modes, {640, 480, 16});
    auto* form = new TForm(Application);
    auto* dx = new TDXDraw(form);
    dx->SetParent(form);
    dx->SetOptions({doFullScreen});
    dx->Display()->SetWidth(800);
    dx->Display()->SetHeight(600);
    dx->Display()->SetBitCount(16);
    dx->Display()->FixedBitCount = c.FixedBitCount;
    dx->Display()->FixedRatio = c.FixedRatio;
    dx->Display()->FixedSize = c.FixedSize;
    if (c.Want.Width == 0) {
      try {
        form->Show();
        ADD_FAILURE() << "no exception";
      } catch (const EDXDrawError& e) {
        EXPECT_STREQ(e.what(), "Display mode cannot be changed (800x600 16bit)");
      }
    } else {
      form->Show();
      EXPECT_EQ(DDrawCurrentMode(), c.Want);
      EXPECT_EQ(dx->Display()->Width(), c.Want.Width);
      EXPECT_EQ(dx->Display()->BitCount(), c.Want.BitCount);
    }
    // Deleting the form destroys the control with it, and the next line checks that the desktop
    // mode is back.
    delete form;
    EXPECT_EQ(DDrawCurrentMode(), (TDDrawMode{640, 480, 16}));  // the desktop comes back
  }
}

TEST_F(DisplayTest, ModesAreSortedAndBitCountsChecked) {
  // The modes are given unsorted. The display lists them by width, height and then depth:
  // 640x480x16, 640x480x32, 1024x768x8, 1024x768x16.
  DDrawSetDisplayModes({{1024, 768, 8}, {640, 480, 32}, {1024, 768, 16}, {640, 480, 16}});
  TDXDrawDisplay* d = DX->Display();
  ASSERT_EQ(d->GetModeCount(), 4);
  EXPECT_EQ(d->GetMode(0)->BitCount(), 16);
  EXPECT_EQ(d->GetMode(1)->BitCount(), 32);
  EXPECT_EQ(d->GetMode(2)->BitCount(), 8);
  EXPECT_EQ(d->IndexOfMode(1024, 768, 16), 3);
  EXPECT_EQ(d->IndexOfMode(800, 600, 16), -1);
  try {
    d->SetBitCount(15);
    FAIL();
  } catch (const EDirectDrawError& e) {
    EXPECT_STREQ(e.what(), "Display requires 8, 16, 24 or 32 bits");
  }
  // A negative width is stored as 0, not rejected.
  d->SetWidth(-5);
  EXPECT_EQ(d->Width(), 0);
}

// Options returns exactly what was set, while NowOptions returns what is in effect. In these
// cases, windowed mode drops options such as doAllowReboot and doSelectDriver, doFlip is dropped
// without doFullScreen or with doSystemMemory, and doHardware never stays.
TEST_F(DisplayTest, OptionsInEffect) {
  struct Case {
    TDXDrawOptions Set, Want;
  };
  const Case cases[] = {
      {{doAllowReboot, doWaitVBlank, doCenter, doDirectX7Mode, doHardware, doSelectDriver}, {doWaitVBlank, doCenter}},
      {{doFullScreen, doAllowReboot, doWaitVBlank, doAllowPalette256, doStretch, doCenter, doFlip, doDirectX7Mode,
        doHardware, doSelectDriver, doZBuffer},
       {doFullScreen, doAllowReboot, doWaitVBlank, doAllowPalette256, doStretch, doCenter, doFlip}},
      {{doFullScreen, doFlip, doSystemMemory, doNoWindowChange}, {doFullScreen, doSystemMemory, doNoWindowChange}},
      {{doFlip, doNoWindowChange, doAllowPalette256}, {}},
      {{do3D, doDirectX7Mode, doRetainedMode, doHardware, doZBuffer}, {do3D, doDirectX7Mode, doZBuffer}},
      {{do3D, doRetainedMode, doSelectDriver}, {do3D, doRetainedMode, doSelectDriver}},
  };
  for (const Case& c : cases) {
    DX->SetOptions(c.Set);
    EXPECT_EQ(DX->Options(), c.Set);
    EXPECT_EQ(DX->NowOptions().Bits(), c.Want.Bits()) << c.Set.Bits();
  }
  // While initialised only the presentation options follow.
  GameSettings();
  Form->Show();
  // While initialised, only doWaitVBlank, doStretch and doCenter follow the new set. doStretch is
  // added and the other two drop, while doFullScreen, doAllowReboot, doAllowPalette256 and doFlip
  // stay as they were at initialisation.
  DX->SetOptions({doFullScreen, doStretch});
  EXPECT_EQ(DX->NowOptions().Bits(),
            TDXDrawOptions({doFullScreen, doAllowReboot, doAllowPalette256, doStretch, doFlip}).Bits());
}

TEST_F(DisplayTest, DriverIdentifierIsTaggedNotProbed) {
  GameSettings();
  {
    // The control keeps its own copy of the identifier, so flipping a bit of temp afterwards
    // leaves DriverGuid unchanged.
    GUID temp = GUID_SoftwareDisplay;
    DX->SetDriverGuid(temp);
    temp.Data1 ^= 1;
  }
  EXPECT_EQ(*DX->DriverGuid().Pointer(), GUID_SoftwareDisplay);
  Form->Show();
  EXPECT_TRUE(DX->Initialized());
  DX->Finalize();
  // A pseudo-identifier is handed on as it is, never read.
  DX->SetDriverPseudoGuid(2);
  // With this pseudo-identifier Initialize still succeeds.
  EXPECT_EQ(DX->DriverGuid().Pointer(), DDCREATE_EMULATIONONLY);
  DX->Initialize();
  EXPECT_TRUE(DX->Initialized());
  // A driver the display does not have.
  DX->SetDriverGuid(GUID{7, 7, 7, {7}});
  try {
    DX->Initialize();
    FAIL();
  } catch (const EDirectDrawError& e) {
    EXPECT_STREQ(e.what(), "DirectDraw cannot be initialized");
  }
  // Passing nullptr clears the identifier back to a null pointer.
  DX->SetDriverGuid(nullptr);
  EXPECT_EQ(DX->DriverGuid().Pointer(), nullptr);
}

TEST_F(DisplayTest, PaletteOfAnEightBitDisplay) {
  DX->Display()->SetBitCount(8);
  DX->SetOptions({doFullScreen, doAllowPalette256});
  DX->ColorTable[100] = RGBQUAD{0, 0, 255, 0};  // red
  DX->ColorTable[0] = RGBQUAD{255, 0, 0, 0};    // blue, kept only with doAllowPalette256
  Form->Show();
  ASSERT_EQ(DX->Surface()->BitCount(), 8);
  // UpdatePalette hands ColorTable to the 8-bit display, so pixel values 100 and 0 are presented
  // as 0xFF0000 and 0x0000FF.
  DX->UpdatePalette();
  DX->Surface()->SetPixels(0, 0, 100);
  DX->Surface()->SetPixels(1, 0, 0);
  DX->Flip();
  EXPECT_EQ(DDrawLastFrame().Pixels[0], 0xFF0000u);
  EXPECT_EQ(DDrawLastFrame().Pixels[1], 0x0000FFu);
}

}  // namespace
