/*
 * Tests the DXInput component's keyboard and mouse handling against a simulated DirectInput and a
 * headless window system. Scan codes map to virtual keys, and a key-assign table gives each
 * logical state three key slots. Devices are polled on Update, and the states of bound devices
 * merge into Input->States, where a consumed press stays consumed until its release edge. The
 * fixture shows a form in front before creating the component, because foreground access needs it.
 * TearDown checks that every shared DirectInput hold and every simulated object has been released.
 * Key tables and effect trees are stored through the component and form streams.
 */
#include "framework/devices/DXInput.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "PlatformFixture.h"
#include "platform/core/Library.h"
#include "platform/core/VirtualKeys.h"
#include "platform/dinput/DInput.h"
#include "platform/toolkit/Streaming.h"

using namespace framework;
using namespace platform;

namespace {

// Scan codes of the keys the tests press.
constexpr std::uint8_t kScanK = 0x25, kScanH = 0x23, kScanUp = 0xC8, kScanMinus = 0x0C, kScanApostrophe = 0x28,
                       kScanPeriod = 0x34, kScanZ = 0x2C;

class DXInputTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // Registered in every SetUp because one test unregisters the library; TearDown registers it
    // again for the same reason.
    RegisterDInputLibrary();
    Form = new TForm(Application);
    Form->Show();
    Application->ProcessMessages();
    // Foreground cooperative levels only acquire while the form is in front, so the tests need it
    // there from the start.
    ASSERT_EQ(GetForegroundWindow(), Form->Handle());
    Input = new TDXInput(Form);
  }
  void TearDown() override {
    PlatformFixture::TearDown();  // frees the form and the component with it
    // Freeing the form frees the component, which must have dropped its shared DirectInput hold
    // and every device object by now.
    EXPECT_EQ(SharedDirectInputHolders(), 0);
    EXPECT_EQ(DInputLiveObjects(), 0);
    RegisterDInputLibrary();
    FreeDirectXLibraries();
  }

  void Key(std::uint8_t ScanCode, bool Down) {
    // The scan code goes through the backend's own code, and the messages are processed so the
    // simulated device has seen the key before the next Update.
    headless::InjectKey(ScancodeOfScanCode(ScanCode), Down);
    Application->ProcessMessages();
  }
  void MouseTo(int X, int Y) {
    headless::InjectMouseMove(X, Y);
    Application->ProcessMessages();
  }
  void Focus(bool Gained) {
    headless::InjectFocus(BackendWindowOf(Form->Handle()), Gained);
    Application->ProcessMessages();
  }
  // The mouse on and bound, as the game's form has it.
  void BindMouse() {
    Input->Mouse()->SetBindInputStates(true);
    Input->Mouse()->SetEnabled(true);
    // Enabling alone only stores the flag; applying the cooperative levels brings the mouse up, as
    // the assertion checks.
    Input->ApplyCooperativeLevels();
    ASSERT_TRUE(Input->Mouse()->Initialized());
  }

  TForm* Form = nullptr;
  TDXInput* Input = nullptr;
};

// ---------------------------------------------------------------------------------------
// Scan codes and key tables

TEST(ScanCodeToVirtualKey, MapsTheListedKeys) {
  // Pairs of scan code and expected virtual key. The extended codes (156, 157, 184 and others)
  // give the same key as their base code, and anything outside 1..255 gives 0.
  struct Case {
    int Scan, Vk;
  } cases[] = {{1, 27},    {2, 49},    {10, 57},   {11, 48},   {14, 8},    {15, 9},    {16, 81},   {25, 80},
               {28, 13},   {156, 13},  {29, 17},   {157, 17},  {30, 65},   {38, 76},   {42, 16},   {54, 16},
               {44, 90},   {50, 77},   {56, 18},   {184, 18},  {57, 32},   {58, 20},   {59, 112},  {68, 121},
               {69, 144},  {70, 145},  {71, 103},  {72, 104},  {73, 105},  {74, 109},  {75, 100},  {77, 102},
               {78, 107},  {79, 97},   {82, 96},   {83, 110},  {87, 122},  {88, 123},  {181, 111}, {199, 36},
               {200, 38},  {201, 33},  {203, 37},  {205, 39},  {207, 35},  {208, 40},  {209, 34},  {210, 45},
               {211, 46},  {219, 91},  {220, 92},  {221, 93},
               // Character keys: the system's virtual keys, not character codes.
               {13, 187},  {26, 219},  {27, 221},  {39, 186},  {40, 222},  {43, 220},  {51, 188},  {52, 190},
               {53, 191},  {55, 106},
               // Unlisted codes give 0, among them minus (12) and the grave accent (41).
               {0, 0},     {12, 0},    {41, 0},    {84, 0},    {86, 0},    {89, 0},    {155, 0},   {222, 0},
               {255, 0},   {-1, 0},    {256, 0}};
  for (const Case& c : cases) EXPECT_EQ(ScanCodeToVirtualKey(c.Scan), c.Vk) << "scan code " << c.Scan;
}

// "'" must not act as the right arrow, nor "." as Delete: every mapped scan code yields the
// virtual key that the window system gives the same key.
TEST(ScanCodeToVirtualKey, AgreesWithTheWindowSystem) {
  int compared = 0;
  for (int sc = 1; sc < 256; ++sc) {
    int vk = ScanCodeToVirtualKey(sc);
    int backend = ScancodeOfScanCode(static_cast<std::uint8_t>(sc));
    // Codes that either side leaves unmapped are skipped, so only keys both sides know are
    // compared.
    if (!vk || !backend) continue;
    EXPECT_EQ(vk, KeyCodesOfScancode(backend).VirtualKey) << "scan code " << sc;
    ++compared;
  }
  // The comparison must have covered more than 90 keys, so an empty or shrunken table cannot pass.
  EXPECT_GT(compared, 90);
  // 39 and 46 are the keys the table gives scan codes 205 and 211; apostrophe (40) and period (52)
  // must not alias them.
  EXPECT_NE(ScanCodeToVirtualKey(kScanApostrophe), 39);
  EXPECT_NE(ScanCodeToVirtualKey(kScanPeriod), 46);
}

TEST(KeyAssigns, DefaultTableAndFlatElements) {
  TKeyAssignTable t;
  // A stray value far from the defaults, to show that building the default table clears the whole
  // table first.
  t.Element(100) = 5;
  BuildDefaultKeyAssigns(t);
  EXPECT_EQ(t[liUp], (TKeyAssign{75, 38, 104}));
  EXPECT_EQ(t[liDown], (TKeyAssign{74, 40, 98}));
  EXPECT_EQ(t[liLeft], (TKeyAssign{72, 37, 100}));
  EXPECT_EQ(t[liRight], (TKeyAssign{76, 39, 102}));
  // Slot 0 holds 90 and slot 1 holds 32; slot 2 stays 0, which never matches any key.
  EXPECT_EQ(t[liButton1], (TKeyAssign{90, 32, 0}));
  EXPECT_EQ(t[liButton2], (TKeyAssign{88, 13, 0}));
  EXPECT_EQ(t[liButton9], (TKeyAssign{113, 0, 0}));
  EXPECT_EQ(t.Element(100), 0);  // everything else is cleared
  // The setup program's four keys: first slots of left, right, button 3 and button 4.
  EXPECT_EQ(t.Element(6), 72);
  EXPECT_EQ(t.Element(9), 76);
  t.Element(18) = 17;
  t.Element(21) = 18;
  EXPECT_EQ(t[liButton3][0], 17);
  EXPECT_EQ(t[liButton4][0], 18);
  // Extra keys past the third are dropped, and a short list zeroes the unused slots.
  SetKeyAssign(t, liUp, {1, 2, 3, 4});
  EXPECT_EQ(t[liUp], (TKeyAssign{1, 2, 3}));
  SetKeyAssign(t, liUp, {9});
  EXPECT_EQ(t[liUp], (TKeyAssign{9, 0, 0}));
}

TEST(KeyAssigns, StoredAs432LittleEndianBytes) {
  TKeyAssignTable t;
  BuildDefaultKeyAssigns(t);
  t.Element(107) = -2;
  TMemoryStream s;
  WriteKeyAssignTable(s, t);
  // 108 elements of 4 bytes each, little-endian; the last is element 107, at bytes 428..431.
  ASSERT_EQ(s.Size(), 432);
  const std::uint8_t* b = s.Memory();
  EXPECT_EQ(b[0], 75);  // liUp, slot 0
  EXPECT_EQ(b[4], 38);
  EXPECT_EQ(b[6 * 4], 72);  // element 6
  // -2 is stored in two's complement: FE FF FF FF.
  EXPECT_EQ(b[107 * 4], 0xFE);
  EXPECT_EQ(b[107 * 4 + 3], 0xFF);
  TKeyAssignTable back;
  s.SetPosition(0);
  ReadKeyAssignTable(s, back);
  EXPECT_EQ(back, t);
  // A short block raises and leaves the table as it was.
  TMemoryStream shortBlock;
  shortBlock.WriteBuffer(b, 431);
  shortBlock.SetPosition(0);
  // One byte short raises before anything is stored, so back still equals t.
  EXPECT_THROW(ReadKeyAssignTable(shortBlock, back), EReadError);
  EXPECT_EQ(back, t);
}

// ---------------------------------------------------------------------------------------
// The component

TEST_F(DXInputTest, CreationNeedsAFormUpTheOwnerChain) {
  TComponent holder(nullptr);
  try {
    // An owner with no form anywhere up its chain is refused in the constructor.
    TDXInput bad(&holder);
    FAIL() << "no exception";
  } catch (const EDXInputError& e) {
    EXPECT_STREQ(e.what(), "Form not found");
  }
  // A form further up the chain is found.
  auto* middle = new TComponent(Form);
  // The form is found two owners up, through a plain component.
  TDXInput nested(middle);
  EXPECT_EQ(nested.Form(), Form);
  // Creation order and defaults.
  ASSERT_EQ(Input->Devices().size(), 3u);
  EXPECT_EQ(Input->Devices()[0], Input->Joystick());
  EXPECT_EQ(Input->Devices()[1], Input->Keyboard());
  EXPECT_EQ(Input->Devices()[2], Input->Mouse());
  EXPECT_TRUE(Input->ActiveOnly());
  EXPECT_TRUE(Input->UseDirectInput());
  EXPECT_FALSE(Input->Mouse()->Enabled());
  EXPECT_FALSE(Input->Mouse()->BindInputStates());
  EXPECT_TRUE(Input->Keyboard()->Enabled());
  EXPECT_FALSE(Input->Keyboard()->Initialized());  // nothing runs until Initialize
}

TEST_F(DXInputTest, HeldKeyAddsItsStateOnceAndAConsumedPressStaysConsumed) {
  Input->Initialize();
  ASSERT_NE(Input->Keyboard()->Device(), nullptr);
  Key(kScanK, true);
  Input->Update();
  // K is the default first key for up, which is bit 0 of the first byte.
  EXPECT_EQ(Input->States.Bytes[0], 0x01);  // up
  Input->States.Exclude(liUp);  // consumed
  // While K stays down, repeated Updates do not put the consumed state back; only the polled set
  // still shows it.
  for (int i = 0; i < 5; ++i) Input->Update();
  EXPECT_FALSE(Input->States.Contains(liUp));
  EXPECT_TRUE(Input->PolledStates().Contains(liUp));
  Key(kScanK, false);
  Input->Update();
  // Releasing and pressing again is a new edge, so up returns.
  Key(kScanK, true);
  Input->Update();
  EXPECT_TRUE(Input->States.Contains(liUp));
  // A state a user adds stays until that state's release edge.
  Input->States.Include(liButton5);
  Input->Update();
  EXPECT_TRUE(Input->States.Contains(liButton5));
  Key(kScanK, false);
  Input->Update();
  EXPECT_FALSE(Input->States.Contains(liUp));
  EXPECT_TRUE(Input->States.Contains(liButton5));
}

TEST_F(DXInputTest, EveryAssignedKeyOfAStateCountsAndMendedKeysDoNotAlias) {
  Input->Initialize();
  // Arrow up (an extended key) and the numeric pad's 8 both give up.
  Key(kScanUp, true);
  Input->Update();
  EXPECT_TRUE(Input->Keyboard()->States().Contains(liUp));
  Key(kScanUp, false);
  // "'" is not the right arrow; "." is not Delete.
  SetKeyAssign(Input->Keyboard()->KeyAssigns, liButton3, {46});
  Key(kScanApostrophe, true);
  Key(kScanPeriod, true);
  Input->Update();
  EXPECT_FALSE(Input->Keyboard()->States().Contains(liRight));
  EXPECT_FALSE(Input->Keyboard()->States().Contains(liButton3));
  // The keys themselves read as down under their own virtual keys: apostrophe as 222, period as
  // 190.
  EXPECT_TRUE(Input->Keyboard()->Keys(222));
  EXPECT_TRUE(Input->Keyboard()->Keys(190));
}

TEST_F(DXInputTest, CodesOfZeroOrAbove255NeverMatch) {
  Input->Initialize();
  // Codes 0, 331 and -1 are outside 1..255, so none can match. 331 does not wrap round to K's 75,
  // and the 0 from the unmapped minus key does not count as a press.
  SetKeyAssign(Input->Keyboard()->KeyAssigns, liButton5, {0, 256 + 75, -1});
  Key(kScanMinus, true);  // an unmapped scan code lands on byte 0
  Key(kScanK, true);
  Input->Update();
  EXPECT_TRUE(Input->Keyboard()->States().Contains(liUp));
  EXPECT_FALSE(Input->Keyboard()->States().Contains(liButton5));
  EXPECT_FALSE(Input->Keyboard()->Keys(0));
  EXPECT_FALSE(Input->Keyboard()->Keys(256 + 75));
}

TEST_F(DXInputTest, TwoBoundDevicesGiveOnePressAndReleaseOnlyWhenBothAreOff) {
  Input->Initialize();
  BindMouse();
  MouseTo(400, 300);
  Input->Update();
  Key(kScanH, true);
  // The mouse moves 10 left while H, the default first key for left, is held, so both devices
  // report left.
  MouseTo(390, 300);
  Input->Update();
  EXPECT_TRUE(Input->Keyboard()->States().Contains(liLeft));
  EXPECT_TRUE(Input->Mouse()->States().Contains(liLeft));
  EXPECT_TRUE(Input->States.Contains(liLeft));
  Key(kScanH, false);
  MouseTo(380, 300);
  Input->Update();
  // The key is up, but the mouse moved left again, so the merged state stays held.
  EXPECT_TRUE(Input->States.Contains(liLeft));  // the mouse still moves left
  // Mouse states come from motion since the last read, so an Update with no motion turns left off.
  Input->Update();  // no motion, no key
  EXPECT_FALSE(Input->States.Contains(liLeft));
}

TEST_F(DXInputTest, UnboundDeviceIsPolledButNeverChangesTheSet) {
  Input->Initialize();
  Input->Mouse()->SetEnabled(true);  // enabled, not bound
  Input->ApplyCooperativeLevels();
  MouseTo(10, 10);
  Input->Update();
  MouseTo(20, 5);
  headless::InjectMouseButton(1, true, 20, 5);
  Application->ProcessMessages();
  Input->Update();
  // Motion is relative to the last read: x 20 - 10 = 10 gives right, y 5 - 10 = -5 gives up, and
  // mouse button 1 gives liButton1.
  EXPECT_EQ(Input->Mouse()->States(), (TLogicalInputs{liRight, liUp, liButton1}));
  EXPECT_EQ(Input->Mouse()->X(), 10);
  EXPECT_EQ(Input->Mouse()->Y(), -5);
  // The mouse is enabled but not bound, so its states never reach the merged set.
  EXPECT_TRUE(Input->States.Empty());
}

TEST_F(DXInputTest, MouseStatesFromMotionAndThreeButtons) {
  Input->Initialize();
  BindMouse();
  MouseTo(100, 100);
  Input->Update();
  MouseTo(100, 120);
  // Buttons 3 and 2 give liButton3 and liButton2; the move of 20 down gives liDown.
  headless::InjectMouseButton(3, true, 100, 120);
  headless::InjectMouseButton(2, true, 100, 120);
  Application->ProcessMessages();
  Input->Update();
  EXPECT_EQ(Input->Mouse()->States(), (TLogicalInputs{liDown, liButton2, liButton3}));
}

TEST_F(DXInputTest, AnotherWindowInFrontReleasesEveryHeldState) {
  Input->Initialize();
  Key(kScanK, true);
  Key(kScanZ, true);
  Input->Update();
  // Up is bit 0 and button 1, held by Z, is bit 4: 0x01 | 0x10 = 0x11.
  EXPECT_EQ(Input->States.Bytes[0], 0x11);
  Focus(false);
  Input->Update();
  EXPECT_TRUE(Input->States.Empty());
  EXPECT_TRUE(Input->PolledStates().Empty());
  // Back in front: the devices are acquired again by the activation itself.
  Focus(true);
  BYTE keys[256];
  // A read that succeeds shows the keyboard is acquired again, with no Update in between.
  EXPECT_EQ(Input->Keyboard()->Device()->GetDeviceState(256, keys), DI_OK);
}

TEST_F(DXInputTest, LostInputIsReacquiredAndReadOnce) {
  Input->Initialize();
  Key(kScanK, true);
  DInputLoseDevice(Input->Keyboard()->Device());
  // The Update re-acquires the lost keyboard and still reads K in the same call.
  Input->Update();
  EXPECT_TRUE(Input->States.Contains(liUp));
}

TEST_F(DXInputTest, CooperativeFlags) {
  EXPECT_EQ(Input->Keyboard()->GetCooperativeFlags(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  Input->SetActiveOnly(false);
  EXPECT_EQ(Input->Keyboard()->GetCooperativeFlags(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  Input->Joystick()->SetAutoCenter(false);
  // Auto-centring off makes the joystick ask for exclusive access.
  EXPECT_EQ(Input->Joystick()->GetCooperativeFlags(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  // Background access keeps reading while another window is in front.
  Input->Initialize();
  Focus(false);
  BYTE keys[256];
  Input->Update();
  // With background access the keyboard is still acquired after focus is lost, so the read
  // succeeds.
  EXPECT_EQ(Input->Keyboard()->Device()->GetDeviceState(256, keys), DI_OK);
}

TEST_F(DXInputTest, WithoutDirectInputTheKeyboardFallsBackAndTheMouseRefuses) {
  // Removing the built-in library and freeing the loaded one makes DirectInput unavailable to the
  // next Initialize.
  UnregisterBuiltinLibrary("dinput.dll");
  FreeDirectXLibraries();
  Input->Initialize();
  EXPECT_EQ(Input->DirectInput(), nullptr);
  EXPECT_TRUE(Input->Keyboard()->Initialized());
  // The keyboard works through the fallback path, with no DirectInput device behind it.
  EXPECT_EQ(Input->Keyboard()->Device(), nullptr);
  Key(kScanK, true);
  Input->Update();
  EXPECT_TRUE(Input->States.Contains(liUp));
  try {
    Input->Mouse()->SetEnabled(true);
    FAIL() << "no exception";
  } catch (const EDXInputError& e) {
    EXPECT_STREQ(e.what(), "DirectInput is required for mouse support");
  }
  // The same from Initialize: the devices before the mouse are initialised.
  EXPECT_THROW(Input->Initialize(), EDXInputError);
  EXPECT_TRUE(Input->Keyboard()->Initialized());
  EXPECT_FALSE(Input->Mouse()->Initialized());
}

TEST_F(DXInputTest, AMissingKeyboardDeviceLeavesTheKeyboardSilent) {
  // The keyboard device is missing only while Initialize runs, then available again, so the later
  // silence comes from that failed initialisation.
  DInputSetDeviceAvailable(GUID_SysKeyboard, false);
  Input->Initialize();
  DInputSetDeviceAvailable(GUID_SysKeyboard, true);
  EXPECT_FALSE(Input->Keyboard()->Initialized());
  Key(kScanK, true);
  Input->Update();
  EXPECT_TRUE(Input->States.Empty());  // no fallback with DirectInput present
}

TEST_F(DXInputTest, SharedDirectInputIsCountedPerHolder) {
  auto* second = new TDXInput(Form);
  Input->Initialize();
  second->Initialize();
  // Both components hold the same DirectInput object, counted once per holder.
  EXPECT_EQ(SharedDirectInputHolders(), 2);
  EXPECT_EQ(Input->DirectInput(), second->DirectInput());
  second->Initialize();  // releases its hold, then takes it again
  EXPECT_EQ(SharedDirectInputHolders(), 2);
  delete second;
  EXPECT_EQ(SharedDirectInputHolders(), 1);
  Input->Finalize();
  // The second Finalize releases nothing more; the count does not go below zero.
  Input->Finalize();
  EXPECT_EQ(SharedDirectInputHolders(), 0);
  EXPECT_EQ(DInputLiveObjects(), 0);
  IDirectInput* none = nullptr;
  // Releasing a null pointer leaves the count unchanged.
  ReleaseSharedDirectInput(none);
  EXPECT_EQ(SharedDirectInputHolders(), 0);
}

TEST_F(DXInputTest, JoystickReportsNoDevice) {
  Input->Initialize();
  EXPECT_FALSE(Input->Joystick()->Initialized());
  Input->Update();
  EXPECT_TRUE(Input->Joystick()->States().Empty());
  Input->Joystick()->SetID(-1);
  EXPECT_FALSE(Input->Joystick()->Initialized());
  // Settings are kept as the joystick will use them.
  TJoystick* j = Input->Joystick();
  // Defaults are dead zone 50 and range 1000. Values are clamped: dead zone to at most 100 and
  // range to at least 0. Offset 32 refuses a range and reads -1, while 271 reads 0.
  EXPECT_EQ(j->GetDeadZone(0), 50);
  EXPECT_EQ(j->GetRange(8), 1000);
  j->SetDeadZone(0, 150);
  EXPECT_EQ(j->GetDeadZone(0), 100);
  j->SetRange(4, -5);
  EXPECT_EQ(j->GetRange(4), 0);
  j->SetRange(32, 10);
  EXPECT_EQ(j->GetRange(32), -1);
  EXPECT_EQ(j->GetRange(271), 0);
  EXPECT_EQ(Input->Mouse()->Effects()->Count(), 0);
}

// After Loaded the component keeps its loading mark: the deferring setters only store
// their value until the next Initialize.
TEST_F(DXInputTest, AfterLoadedTheDeferredSettersWaitForTheNextInitialize) {
  // The loading mark is set by hand, so the component behaves as if it had been read from a
  // stream.
  Input->SetLoading(true);
  Input->SetUseDirectInput(false);
  Input->Loaded();
  EXPECT_TRUE(Input->HasState(csLoading));
  EXPECT_TRUE(Input->Keyboard()->Initialized());
  // The mouse needs DirectInput, which is off, so this call would raise if it initialised at once.
  Input->Mouse()->SetEnabled(true);  // would raise now if it initialised
  EXPECT_FALSE(Input->Mouse()->Initialized());
  Input->Keyboard()->SetEnabled(false);
  EXPECT_TRUE(Input->Keyboard()->Initialized());
  // This setter re-initialises at once and applies the stored flags: the mouse comes up and the
  // disabled keyboard goes down.
  Input->SetUseDirectInput(true);
  EXPECT_TRUE(Input->Mouse()->Initialized());
  EXPECT_FALSE(Input->Keyboard()->Initialized());
}

TEST_F(DXInputTest, WindowRecreationMovesTheDevicesToTheNewWindow) {
  Input->Initialize();
  BindMouse();
  // The form gets a new window handle; the devices must follow it, or the mouse would read nothing
  // after the show.
  Form->DestroyHandle();
  Form->Show();
  Application->ProcessMessages();
  ASSERT_EQ(GetForegroundWindow(), Form->Handle());
  MouseTo(50, 50);
  Input->Update();
  MouseTo(60, 50);
  Input->Update();
  // The move from 50 to 60 reads as 10, so the mouse is bound to the new window.
  EXPECT_EQ(Input->Mouse()->X(), 10);
}

// ---------------------------------------------------------------------------------------
// The stored key table

TEST_F(DXInputTest, KeyTableGoesThroughTheComponentStream) {
  Input->Keyboard()->KeyAssigns.Element(6) = 65;
  Input->Keyboard()->KeyAssigns.Element(107) = 123;
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteProperties(Input);
    w.WriteListEnd();
  }
  std::string bytes = s.AsString();
  EXPECT_NE(bytes.find("Keyboard.Assigns"), std::string::npos);
  // The older property name is accepted when reading but never written.
  EXPECT_EQ(bytes.find("Aissgns"), std::string::npos);  // read only

  auto* other = new TDXInput(Form);
  s.SetPosition(0);
  {
    TReader r(s);
    while (!r.EndOfList()) r.ReadProperty(other);
  }
  EXPECT_EQ(other->Keyboard()->KeyAssigns, Input->Keyboard()->KeyAssigns);

  // The old name fills the same table.
  TKeyAssignTable t;
  SetKeyAssign(t, liButton7, {7, 8, 9});
  TMemoryStream old;
  {
    TWriter w(old);
    w.WriteStr("Keyboard.Aissgns");
    // The binary property is written under the older name with the same 432-byte layout.
    w.WriteBinary([&](TStream& Block) { WriteKeyAssignTable(Block, t); });
    w.WriteListEnd();
  }
  old.SetPosition(0);
  {
    TReader r(old);
    while (!r.EndOfList()) r.ReadProperty(other);
  }
  EXPECT_EQ(other->Keyboard()->KeyAssigns, t);

  // A stored effect tree is read into the device's tree; a block that is not one is an error.
  auto* child = new TForceFeedbackEffect(Input->Mouse()->Effects());
  child->SetName("Kick");
  TMemoryStream effects;
  {
    TWriter w(effects);
    w.WriteStr("Mouse.Effects.Effects");
    w.WriteBinary([&](TStream& Block) { Input->Mouse()->Effects()->WriteEffects(Block); });
    // A property after the binary block is still read, so the effect block was consumed exactly.
    w.WriteStr("ActiveOnly");
    w.WriteBoolean(false);
    w.WriteListEnd();
  }
  effects.SetPosition(0);
  {
    TReader r(effects);
    while (!r.EndOfList()) r.ReadProperty(other);
  }
  EXPECT_FALSE(other->ActiveOnly());
  ASSERT_EQ(other->Mouse()->Effects()->Count(), 1);
  EXPECT_EQ(other->Mouse()->Effects()->Effects(0)->Name(), "Kick");

  TMemoryStream bogus;
  {
    TWriter w(bogus);
    w.WriteStr("Mouse.Effects.Effects");
    w.WriteBinary([](TStream& Block) { Block.WriteBuffer("TPF0", 4); });
    w.WriteListEnd();
  }
  bogus.SetPosition(0);
  TReader r(bogus);
  try {
    r.ReadProperty(other);
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    // A binary block without the resource frame makes the read fail with the stream-format
    // message.
    EXPECT_NE(std::string(e.what()).find("Invalid stream format"), std::string::npos) << e.what();
  }
}

// A form whose stream carries an input component, as the game's form resource does.
class TInputTestForm : public TForm {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TInputTestForm"; }
};

// The registration lets ReadComponent find the form class by its stored name.
const TClassRegistration kTestFormClass{[] {
  TClassInfo info;
  info.Name = "TInputTestForm";
  info.ParentName = "TComponent";
  return info;
}()};

// Also: the mouse's bound and enabled flags survive the round trip although they equal
// the class default (the mouse is constructed with both off).
TEST_F(DXInputTest, ComponentReadFromAFormIsInitialisedAndKeepsItsLoadingMark) {
  auto* source = new TInputTestForm(Application);
  source->SetName("InputForm");
  auto* stored = new TDXInput(source);
  stored->SetName("DXInput");
  // Initialised first so that enabling the mouse below brings it up with DirectInput present.
  stored->Initialize();
  stored->SetActiveOnly(false);
  stored->Mouse()->SetBindInputStates(true);
  stored->Mouse()->SetEnabled(true);
  stored->Keyboard()->KeyAssigns.Element(18) = 17;
  TMemoryStream s;
  WriteComponent(s, source);
  delete source;

  auto* target = new TInputTestForm(Application);
  s.SetPosition(0);
  ReadComponent(s, target);
  auto* input = dynamic_cast<TDXInput*>(target->FindComponent("DXInput"));
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->ActiveOnly());
  EXPECT_EQ(input->Keyboard()->KeyAssigns.Element(18), 17);
  // Enabled matches the class default, so the test relies on its being written and read anyway;
  // Mouse()->Initialized below shows that it was.
  EXPECT_TRUE(input->Mouse()->BindInputStates());
  // Loaded initialised everything, the mouse included.
  EXPECT_NE(input->DirectInput(), nullptr);
  EXPECT_TRUE(input->Keyboard()->Initialized());
  EXPECT_TRUE(input->Mouse()->Initialized());
  EXPECT_TRUE(input->HasState(csLoading));
  // The loading mark stays after Loaded, so this only stores the flag and the mouse stays up.
  input->Mouse()->SetEnabled(false);  // stored only
  EXPECT_TRUE(input->Mouse()->Initialized());
}

TEST_F(DXInputTest, ShortStoredKeyTableIsAReadError) {
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteStr("Keyboard.Assigns");
    w.WriteBinary([](TStream& Block) {
      // 100 zero bytes, far short of the 432 the table needs.
      std::uint8_t bytes[100] = {};
      Block.WriteBuffer(bytes, sizeof bytes);
    });
    w.WriteListEnd();
  }
  TKeyAssignTable before = Input->Keyboard()->KeyAssigns;
  s.SetPosition(0);
  TReader r(s);
  EXPECT_THROW(r.ReadProperty(Input), EReadError);
  // The failed read leaves the keyboard's table as it was.
  EXPECT_EQ(Input->Keyboard()->KeyAssigns, before);
}

}  // namespace
