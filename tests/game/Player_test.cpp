// The player's ship and its weapons: every volley of the table, rockets and timed weapons,
// the reload at any frame rate, steering by mouse, keys and joystick through the input
// component, the projectiles' flight and their hit scan over the enemies' hit boxes (strict
// corner, the scan going on after a hit, the scan bound), the overlays, the hit boxes that
// route shots and bonuses, PlayerHit in each of its cases, the death sequence, banking,
// blinking, the seconds of god mode and timed weapons, the typed codes' effects and the
// confirm steps of "ready", "levelcomplete" and "newlevel".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "PlayField.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/SysUtils.h"
#include "platform/core/VirtualKeys.h"
#include "platform/dinput/ScriptedJoystick.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::PlayFixture;

// These helpers reduce the live projectiles and flashes to sorted strings, so a whole volley
// compares as one value whatever order its sprites were made in. They also make bare projectiles,
// count the shown ship parts and hold keys through the headless backend.
class PlayerTest : public PlayFixture {
 protected:
  // Every live projectile as "picture damage speed direction type", sorted.
  std::vector<std::string> Shots() const {
    std::vector<std::string> out;
    // Each shot becomes text such as "Clip1 2 4.5 0 1": picture, damage 2, speed 4.5 (%g drops
    // trailing zeros), direction 0 and weapon type 1.
    for (TWeaponSprite* w : Live<TWeaponSprite>())
      out.push_back(Format("%s %d %g %d %d", TMainForm::PictureName(w).c_str(), w->Damage, w->ShotSpeed, w->Direction,
                           w->WeaponType));
    // Sorting removes the creation order, so two equal shots compare as duplicates.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> Flashes() const {
    std::vector<std::string> out;
    for (TShootFxSprite* s : Live<TShootFxSprite>()) out.push_back(TMainForm::PictureName(s));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The projectile is made at Z 14 with damage 3. The hit tests read that 3 back from
  // LastHitDamage. With the default Speed 0, a test can step a shot and see only its hit scan.
  TWeaponSprite* Projectile(const char* Picture, int Type, double X, double Y, double Speed = 0) {
    auto* w = Form->MakeSprite<TWeaponSprite>(Form->WeaponsList, Picture, X, Y, 14);
    w->WeaponType = Type;
    w->ShotSpeed = Speed;
    w->Damage = 3;
    return w;
  }
  // How many of the ship and the five sprites that blink with it are shown.
  int ShownShipParts() const {
    // The count runs from 0 to 6. The blink and death tests expect 0 when all six parts are hidden
    // and 6 when all show.
    int n = 0;
    for (const TImageSprite* s : {static_cast<const TImageSprite*>(Form->Ship),
                                  static_cast<const TImageSprite*>(Form->PrimaryOverlay),
                                  static_cast<const TImageSprite*>(Form->SecondaryOverlay),
                                  static_cast<const TImageSprite*>(Form->FireEffect),
                                  static_cast<const TImageSprite*>(Form->EngineFlames[1]),
                                  static_cast<const TImageSprite*>(Form->EngineFlames[2])})
      n += s->Visible;
    return n;
  }
  void Hold(unsigned VirtualKey, bool Down) {
    // The key goes in as a backend event on the form's window, so the input component reads it the
    // way it reads play. It stays down until it is sent again with Down false.
    headless::InjectKey(ScancodeOfVirtualKey(VirtualKey), Down, BackendWindowOf(Form->Handle()));
  }
};

// ---------------------------------------------------------------------------------------
// Volleys.

TEST_F(PlayerTest, EveryPrimaryLevelFiresItsVolley) {
  struct Case {
    int Level;
    std::vector<std::string> Shots, Flashes;
    std::map<std::string, int> Sounds;
    int ReloadAfter;
  };
  // Each row gives the level, its sorted shots, its flashes, its sound counts and the ReloadLimit
  // the volley leaves. For example, level 5 fires two angled Clip1 and two straight Clip3 and
  // plays weapon2 twice.
  const Case cases[] = {
      {1, {"Clip1 2 4.5 0 1"}, {"playersmoke1"}, {{"weapon1", 1}}, 33},
      {2, {"Clip2 1 3.5 0 1", "Clip2 1 3.5 0 1"}, {"playersmoke2", "playersmoke2"}, {{"weapon2", 1}}, 20},
      {3,
       {"Clip1 1 6 0 1", "Clip2 1 4 0 1", "Clip2 1 4 0 1"},
       {"playersmoke1", "playersmoke2", "playersmoke2"},
       {{"weapon1", 1}, {"weapon2", 1}},
       22},
      {4,
       {"Clip3 7 5.4 -64 1", "clip4 2 3.5 -60 1", "clip4 2 3.5 -68 1"},
       {"playersmoke2", "playersmoke4", "playersmoke4"},
       {{"weapon1", 1}, {"weapon3", 1}},
       34},
      {5,
       {"Clip1 2 4 -62 1", "Clip1 2 4 -66 1", "Clip3 1 3 0 1", "Clip3 1 3 0 1"},
       {"playersmoke1", "playersmoke1", "playersmoke2", "playersmoke2"},
       {{"weapon2", 2}},
       18},
  };
  ASSERT_TRUE(StartPlay());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Level);
    // Clearing the field between rows makes each row see only its own volley.
    for (TSprite* s : Live<TWeaponSprite>()) s->Kill();
    for (TSprite* s : Live<TShootFxSprite>()) s->Kill();
    Form->SoundLog.clear();
    Player.PrimaryLevel = c.Level;
    // Both counters start at 40, so the ReloadLimit checked afterwards is the one the level set,
    // and the overlay pace of 1/40 shows the limit from before.
    Player.ReloadLimit = 40;
    Form->PrimaryReload = 40;
    // Type 1 is the primary gun at this level. The last three arguments stay 0 here, while the
    // fragment call in a later test passes a point in them.
    Form->PlayerShoot(1, c.Level, 0, 0, 0);
    EXPECT_EQ(Shots(), c.Shots);
    EXPECT_EQ(Flashes(), c.Flashes);
    std::map<std::string, int> sounds;
    for (const std::string& s : Form->SoundLog) ++sounds[s];
    EXPECT_EQ(sounds, c.Sounds);
    EXPECT_EQ(Player.ReloadLimit, c.ReloadAfter);
    // A volley resets the reload counter to 0.
    EXPECT_EQ(Form->PrimaryReload, 0);
    // The overlay spins at the pace of the gun as it was before the volley.
    EXPECT_TRUE(Form->PrimaryOverlay->FrameLooped);
    EXPECT_DOUBLE_EQ(Form->PrimaryOverlay->FrameSpeed, 1.0 / 40);
  }
}

TEST_F(PlayerTest, APrimaryShotLeavesTheOverlayAndItsFlashRidesWithTheShip) {
  ASSERT_TRUE(StartPlay());
  TPlayerWeaponSprite* o = Form->PrimaryOverlay;  // "primary1", 16 x 28
  o->X = 400;
  o->Y = 500;
  Form->PlayerShoot(1, 1, 0, 0, 0);
  const auto shots = Live<TWeaponSprite>("Clip1");  // 8 x 20
  ASSERT_EQ(shots.size(), 1u);
  // Clip1 is centred on the 16-wide overlay: 400 + 8 - 4 = 404. It starts its full height of 20
  // above the overlay's top, at 480.
  EXPECT_EQ(shots[0]->X, 400 + 8 - 4);
  EXPECT_EQ(shots[0]->Y, 500 - 20);
  EXPECT_EQ(shots[0]->Z(), Form->Ship->Z() - 1);
  const auto flashes = Live<TShootFxSprite>("playersmoke1");  // 24 x 24, centred under the shot
  ASSERT_EQ(flashes.size(), 1u);
  TShootFxSprite* f = flashes[0];
  EXPECT_EQ(f->X, 404 + 4 - 12);
  // The 24 x 24 flash is centred 10 below the shot's bottom: X 404 + 4 - 12 = 396, Y 480 + 20 + 10
  // - 12 = 498.
  EXPECT_EQ(f->Y, 480 + 20 + 10 - 12);
  EXPECT_EQ(f->Z(), shots[0]->Z() + 3);
  EXPECT_EQ(f->Owner, "player");
  // The overlay moves 30 to the right. On its next step the flash moves by the same 30 while its Y
  // stays, so it follows the overlay and not the shot.
  o->X += 30;
  Step(f);
  EXPECT_EQ(f->X, 404 + 4 - 12 + 30);
  EXPECT_EQ(f->Y, 480 + 20 + 10 - 12);
}

TEST_F(PlayerTest, RocketsTimedWeaponsAndFragments) {
  ASSERT_TRUE(StartPlay());
  TPlayerWeaponSprite* o = Form->SecondaryOverlay;  // "secondary1", 80 x 30
  o->X = 300;
  o->Y = 580;
  Player.Ammunition = 4;
  Form->PlayerShoot(2, 1, 0, 0, 0);
  // One volley gives two rockets of type 2, each with damage 20 and a starting speed of 0.5.
  EXPECT_EQ(Shots(), (std::vector<std::string>{"2Clip1 20 0.5 0 2", "2Clip1 20 0.5 0 2"}));
  const auto rockets = Live<TWeaponSprite>("2Clip1");  // 10 x 26
  // The 10-wide rockets hang off the ends of the 80-wide overlay: 300 - 5 + 7 = 302 on the left
  // and 300 + 80 - 5 - 3 = 372 on the right. Both start 13, half their height, above the overlay's
  // Y.
  EXPECT_EQ(rockets[0]->X, 300 - 5 + 7);
  EXPECT_EQ(rockets[1]->X, 300 + 80 - 5 - 3);
  EXPECT_EQ(rockets[0]->Y, 580 - 13);
  EXPECT_EQ(Played("rockets"), 2);
  EXPECT_EQ(Player.Ammunition, 3);  // one per volley of two
  // The ammo digit shows the 3 left.
  EXPECT_EQ(Form->AmmoDigits[2]->FramePosition, 3);

  // Another secondary kind, or an empty magazine, fires nothing.
  for (auto [kind, ammo] : {std::pair{0, 4}, std::pair{1, 0}}) {
    Player.Ammunition = ammo;
    Form->PlayerShoot(2, kind, 0, 0, 0);
  }
  EXPECT_EQ(Live<TWeaponSprite>().size(), 2u);

  // Both timed weapons in one call: two from A, four from B, at the ship's sides.
  for (TWeaponSprite* w : Live<TWeaponSprite>()) w->Kill();
  Player.TimedWeaponASeconds = 5;
  Player.TimedWeaponBSeconds = 5;
  // With both timers running, one type 3 call fires two straight shots from A and four angled
  // shots from B.
  Form->PlayerShoot(3, 1, 0, 0, 0);
  EXPECT_EQ(Shots(), (std::vector<std::string>{"3clip1 1 8 0 3", "3clip1 1 8 0 3", "3clip2 1 7.5 -62 3",
                                               "3clip2 1 7.5 -64 3", "3clip2 1 7.5 -64 3", "3clip2 1 7.5 -66 3"}));
  for (TWeaponSprite* w : Live<TWeaponSprite>()) {
    // Each timed shot is flush with either the ship's left edge or its right edge.
    EXPECT_TRUE(w->X == Form->Ship->X || w->X == Form->Ship->X + Form->Ship->Width - w->Width);
    // Their Y is the overlay's 580, the same as the rockets', less half the shot's height.
    EXPECT_EQ(w->Y, 580 - Div(w->Height, 2));
  }
  EXPECT_EQ(Played("b_weapon1"), 2);

  // The four fragments of a rocket hit, at the point given.
  for (TWeaponSprite* w : Live<TWeaponSprite>()) w->Kill();
  // Type 0 makes the fragments. The checks show the third argument lands in Y and the fourth in X.
  // The four directions are 32 apart, each with damage 5 and speed 0.1.
  Form->PlayerShoot(0, 0, 200.5, 300.25, 1);
  EXPECT_EQ(Shots(), (std::vector<std::string>{"2Clip2 5 0.1 -112 0", "2Clip2 5 0.1 -16 0", "2Clip2 5 0.1 -48 0",
                                               "2Clip2 5 0.1 -80 0"}));
  for (TWeaponSprite* w : Live<TWeaponSprite>()) {
    EXPECT_EQ(w->X, 300.25);
    EXPECT_EQ(w->Y, 200.5);
  }
}

TEST_F(PlayerTest, NothingFiresOffPlayOrOnceTheShipIsDestroyed) {
  ASSERT_TRUE(StartPlay());
  Player.Ammunition = 4;
  Player.TimedWeaponASeconds = 5;
  for (const char* screen : {"pause", "ready", "levelcomplete", "game"}) {
    Form->CurrentScreen = screen;
    // Every non-play screen has the ship intact, and "game" has it destroyed, so each pass has a
    // single reason to fire nothing.
    Form->ShipDestroyed = std::string(screen) == "game";
    // PrimaryReload 99 must come back unchanged, which shows a blocked call stops before the
    // reload reset.
    Form->PrimaryReload = 99;
    for (int type : {1, 2, 3}) Form->PlayerShoot(type, 1, 0, 0, 0);
    Form->PlayerShoot(0, 0, 100, 100, 1);
    EXPECT_TRUE(Live<TWeaponSprite>().empty()) << screen;
    EXPECT_EQ(Form->PrimaryReload, 99) << screen;
  }
}

TEST_F(PlayerTest, ASecondaryFireWithAnEmptyMagazineStillReloadsAndDropsTheOverlay) {
  ASSERT_TRUE(StartPlay());
  // Controls 1 is the mouse scheme. RightButtonHeld is the flag the ship's step reads for the
  // right button.
  Settings.Controls = 1;
  Form->RightButtonHeld = true;
  Player.Ammunition = 0;
  Player.SecondaryReload = 50;
  // The ship's step sees the held button and a reload of 50 and fires on an empty magazine. The
  // reload resets and the overlay drops to ship Y + 40, yet no rocket appears.
  Step(Form->Ship);
  EXPECT_EQ(Player.SecondaryReload, 0);
  EXPECT_EQ(Form->SecondaryOverlay->Y, Form->Ship->Y + 40);
  EXPECT_TRUE(Live<TWeaponSprite>().empty());
  // It climbs back two pixels a step to ship Y + 8.
  Form->RightButtonHeld = false;
  Step(Form->SecondaryOverlay);
  EXPECT_EQ(Form->SecondaryOverlay->Y, Form->Ship->Y + 38);
  // From +38, fifteen of these steps reach +8 and the last five leave it there, so +8 is where the
  // climb stops.
  for (int i = 0; i < 20; ++i) Step(Form->SecondaryOverlay);
  EXPECT_EQ(Form->SecondaryOverlay->Y, Form->Ship->Y + 8);
  EXPECT_EQ(Form->SecondaryOverlay->X, Form->Ship->X - 14);
}

// Holding fire at ReloadLimit 33 fires once per 330 move counts, whatever the frame rate.
TEST_F(PlayerTest, TheReloadPacesTheGunAtAnyFrameRate) {
  ASSERT_TRUE(StartPlay());
  Settings.Controls = 2;
  Hold(Settings.KeyPrimary, true);
  // Across 3300 of waiting, the count may be nine or ten, depending on where the frames fall
  // against the reload.
  for (int frameMs : {10, 16, 25}) {
    SCOPED_TRACE(frameMs);
    Player.ReloadLimit = 33;
    // At 0 the gun waits a full reload. The steering tests instead set it equal to the limit so
    // the next frame fires.
    Form->PrimaryReload = 0;
    const int before = Played("weapon1");
    Wait(3300, frameMs);
    EXPECT_GE(Played("weapon1") - before, 9);
    EXPECT_LE(Played("weapon1") - before, 10);
  }
  Hold(Settings.KeyPrimary, false);
  // One frame after the release lets the key-up take effect before the count is taken.
  Frame();
  const int before = Played("weapon1");
  Wait(1000);
  EXPECT_EQ(Played("weapon1"), before);
  // At rest the overlay sits on the ship and stops spinning.
  EXPECT_FALSE(Form->PrimaryOverlay->FrameLooped);
  // At rest the overlay's bottom sits 18 below the ship's top.
  EXPECT_EQ(Form->PrimaryOverlay->Y, Form->Ship->Y - Form->PrimaryOverlay->Height + 18);
}

// ---------------------------------------------------------------------------------------
// Steering.

TEST_F(PlayerTest, TheMouseAndTheKeysSteerWithinTheField) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  Settings.Controls = 1;
  // The mouse at (400, 300) puts the ship at X 415. It stays on its row at 600 - 56 - 5 = 539,
  // even though the mouse is at Y 300.
  MoveTo(400, 300);
  Frame();
  EXPECT_EQ(s->X, 415);
  EXPECT_EQ(s->Y, 600 - 56 - 5);
  // The left button fires the gun; the right one, held, the rockets.
  Player.ReloadLimit = 33;
  // Reload equal to the limit, and secondary reload 50, let both weapons fire in the next frame.
  Form->PrimaryReload = 33;
  Player.SecondaryReload = 50;
  const TBackendWindow w = BackendWindowOf(Form->Handle());
  headless::InjectMouseButton(1, true, 400, 300, w);
  headless::InjectMouseButton(3, true, 400, 300, w);
  Frame(16);
  EXPECT_EQ(Played("weapon1"), 1);
  EXPECT_EQ(Played("rockets"), 2);
  EXPECT_FALSE(Form->ClickLatch);  // play takes the click
  headless::InjectMouseButton(1, false, 400, 300, w);
  headless::InjectMouseButton(3, false, 400, 300, w);
  Frame(16);
  // Releasing the right button clears the flag the ship's step reads.
  EXPECT_FALSE(Form->RightButtonHeld);

  Settings.Controls = 2;
  s->X = 400;
  Hold(VK_LEFT, true);
  Frame(16);
  // A held key moves the ship 8 in a 16 ms frame: 400 to 392.
  EXPECT_EQ(s->X, 392);
  EXPECT_EQ(Form->ShipBankText, "movingleft");
  s->X = 100;
  Frame(16);
  EXPECT_EQ(s->X, 100);  // the left panel is no field
  Hold(VK_LEFT, false);
  Hold(VK_RIGHT, true);
  s->X = 800 - 52;
  Frame(16);
  // The 52-wide ship at 800 - 52 = 748 stays there, so the right edge holds it in place like the
  // left.
  EXPECT_EQ(s->X, 748);
  s->X = 600;
  Frame(16);
  // From 600 the right key moves it 8, to 608.
  EXPECT_EQ(s->X, 608);
  EXPECT_EQ(Form->ShipBankText, "movingright");
  Hold(VK_RIGHT, false);
  Frame(16);
  // With no key held, the bank text clears within one frame.
  EXPECT_EQ(Form->ShipBankText, "");
  // No scheme steers once the ship is destroyed (Controls 0).
  Settings.Controls = 0;
  Hold(VK_RIGHT, true);
  MoveTo(200, 300);
  Frame(16);
  // Neither the held key nor the mouse moved the ship.
  EXPECT_EQ(s->X, 608);
}

class JoystickPlayerTest : public PlayerTest {
 protected:
  // Each test gets a scripted joystick installed as the provider.
  void SetUp() override {
    PlayerTest::SetUp();
    Stick = Sticks.Attach("Pad", 2, 4);
    SetJoystickProvider(&Sticks);
  }
  void TearDown() override {
    PlayerTest::TearDown();
    // The provider is unset only after the base teardown, so tests of other fixtures start with no
    // stick.
    SetJoystickProvider(nullptr);
  }
  TScriptedJoystickProvider Sticks;
  std::uint32_t Stick = 0;
};

TEST_F(JoystickPlayerTest, TheJoystickSteersAndFiresAndHoldsTheKeysOff) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  Settings.Controls = 3;
  s->X = 400;
  Sticks.SetAxis(Stick, 0, 32767);
  Frame(16);
  // Full deflection moves the ship the same 8 per 16 ms frame as a key.
  EXPECT_EQ(s->X, 408);
  Sticks.SetAxis(Stick, 0, -32768);
  Frame(16);
  Frame(16);
  // Over the two frames of the full left pull, the ship goes from 408 back to 400 and on to 392.
  EXPECT_EQ(s->X, 392);
  Sticks.SetAxis(Stick, 0, 0);
  Player.ReloadLimit = 33;
  Form->PrimaryReload = 33;
  // Button 0 fires the gun and button 1 the rockets.
  Sticks.SetButton(Stick, 0, true);
  Frame(16);
  EXPECT_EQ(Played("weapon1"), 1);
  Sticks.SetButton(Stick, 0, false);
  Player.SecondaryReload = 50;
  Sticks.SetButton(Stick, 1, true);
  Frame(16);
  EXPECT_EQ(Played("rockets"), 2);
  Sticks.SetButton(Stick, 1, false);

  // The keys steer only while the stick stands centred.
  Settings.Controls = 2;
  Sticks.SetAxis(Stick, 1, 32767);
  Hold(VK_LEFT, true);
  Frame(16);
  // While axis 1 stands off centre, the held key leaves the ship at 392.
  EXPECT_EQ(s->X, 392);
  Sticks.SetAxis(Stick, 1, 0);
  Frame(16);
  // Once the stick is centred, the key moves the ship 8, to 384.
  EXPECT_EQ(s->X, 384);
  Hold(VK_LEFT, false);
}

TEST_F(PlayerTest, TheEngineFlamesHangByTheBankFrame) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  s->X = 400;
  // Frame positions 3.7, 9 and 0 give flame rows 3, 9 and 1. The fraction is dropped, and 0 is
  // taken as 1.
  for (auto [position, r] : {std::pair{3.7, 3}, std::pair{9.0, 9}, std::pair{0.0, 1}}) {
    s->FramePosition = position;
    Form->PlaceShipCompanions();
    const TFxSprite* l = Form->EngineFlames[1];  // 12 x 48
    const TFxSprite* rt = Form->EngineFlames[2];
    // The left flame takes EngineFlameOffsets[r] and the right flame the entry ten further on. 400
    // - 6 centres the 12-wide left flame on the ship's left edge, and 400 + 52 is the right edge.
    EXPECT_EQ(l->X, 400 - 6 - TMainForm::EngineFlameOffsets[static_cast<std::size_t>(r)]) << position;
    EXPECT_EQ(rt->X, 400 + 52 - TMainForm::EngineFlameOffsets[static_cast<std::size_t>(10 + r)]) << position;
    // Y is the ship's bottom, less half the flame's 48, less 25 more.
    EXPECT_EQ(l->Y, s->Y + 56 - 24 - 25);
  }
  // The fire effect sits at the ship's centre 426, less 12, plus 1.
  EXPECT_EQ(Form->FireEffect->X, 400 + 26 - 12 + 1);
  EXPECT_EQ(Form->FireEffect->Y, s->Y + 38);
  EXPECT_EQ(Form->TimedOverlay->X, 400 - 12);
  // The 16-wide primary overlay is centred: 400 + 26 - 8 = 418.
  EXPECT_EQ(Form->PrimaryOverlay->X, 400 + 26 - 8);
}

// ---------------------------------------------------------------------------------------
// Projectiles.

TEST_F(PlayerTest, AProjectileFliesByItsTypeAndThePrimaryLevelOfNow) {
  ASSERT_TRUE(StartPlay());
  Player.PrimaryLevel = 1;
  TWeaponSprite* straight = Projectile("Clip1", 1, 300, 300, 5);
  straight->Direction = -66;
  // At level 1 the shot flies straight up whatever its Direction says: 20 move counts at speed 5
  // climb 20.0 / 5 * 5 = 20.
  Step(straight, 20);
  EXPECT_EQ(straight->X, 300);
  EXPECT_EQ(straight->Y, 300 - 20.0 / 5 * 5);
  // Level 5 sends the same projectile on its angle.
  Player.PrimaryLevel = 5;
  // At level 5 the same shot takes Direction -66, which the angle functions read as 190, that is
  // -66 + 256. It moves on from Y 280.
  Step(straight, 12);
  EXPECT_NEAR(straight->X, 300 + CosByteAngle(190) * 5, 1e-9);
  EXPECT_NEAR(straight->Y, 280 + SinByteAngle(190) * 5, 1e-9);
  // Level 4: "clip4" on its angle, the others at an eighth.
  Player.PrimaryLevel = 4;
  TWeaponSprite* side = Projectile("clip4", 1, 300, 300, 2);
  side->Direction = -60;
  TWeaponSprite* middle = Projectile("Clip3", 1, 300, 300, 2);
  // At level 4, clip4 flies on 196 (-60 + 256). Clip3 flies straight, and 16 counts at an eighth
  // is 2, which times speed 2 climbs 4.
  Step(side, 10);
  Step(middle, 16);
  EXPECT_NEAR(side->X, 300 + CosByteAngle(196) * 2, 1e-9);
  EXPECT_EQ(middle->Y, 300 - 2 * 2);
  // A rocket speeds up; timed shots; the screen bomb's fragments.
  TWeaponSprite* rocket = Projectile("2Clip1", 2, 300, 300, 0.5);
  // The rocket's speed grows from 0.5 to 1.0 in 20 counts while it climbs 1.
  Step(rocket, 20);
  EXPECT_DOUBLE_EQ(rocket->ShotSpeed, 1.0);
  EXPECT_DOUBLE_EQ(rocket->Y, 299);
  EXPECT_EQ(Live<TPixelAnimationSprite>("pixel_smoke3").size(), 1u);  // RocketSmoke is on
  TWeaponSprite* timedA = Projectile("3clip1", 3, 300, 300, 8);
  // Timed shot A at speed 8 climbs 8 in 12 counts.
  Step(timedA, 12);
  EXPECT_EQ(timedA->Y, 292);
  TWeaponSprite* bomb = Projectile("bonus7splinter", 4, 300, 300, 0.01);
  bomb->Direction = -32;
  // The fragment's speed grows from 0.01 to 0.11 over 92 counts. Its X moves 92 counts at that new
  // speed along 224, that is -32 + 256.
  Step(bomb, 92);
  EXPECT_NEAR(bomb->ShotSpeed, 0.11, 1e-12);
  EXPECT_NEAR(bomb->X, 300 + 92 * CosByteAngle(224) * 0.11, 1e-9);
  EXPECT_EQ(Live<TPixelAnimationSprite>("pixel_smoke2").size(), 1u);  // Splinters is 2
}

TEST_F(PlayerTest, AProjectileLivesOnThePlayScreensOnly) {
  ASSERT_TRUE(StartPlay());
  struct Case {
    const char* Screen;
    bool Killed, Moved;
  };
  // mainmenu and newlevel kill a projectile, pause and ready hold it still, and levelcomplete and
  // game let it fly.
  for (const Case& c : {Case{"mainmenu", true, false}, Case{"newlevel", true, false}, Case{"pause", false, false},
                        Case{"ready", false, false}, Case{"levelcomplete", false, true}, Case{"game", false, true}}) {
    Form->CurrentScreen = c.Screen;
    TWeaponSprite* w = Projectile("Clip1", 1, 300, 300, 5);
    Step(w);
    EXPECT_EQ(w->Dead(), c.Killed) << c.Screen;
    EXPECT_EQ(w->Y != 300, c.Moved) << c.Screen;
  }
  Form->CurrentScreen = "game";
  // At Y -19 its 20-pixel height still reaches the screen. At -20.5 its bottom is at -0.5, above
  // the top, and it dies.
  TWeaponSprite* top = Projectile("Clip1", 1, 300, -19, 0);  // 20 high: its bottom still shows
  Step(top);
  EXPECT_FALSE(top->Dead());
  top->Y = -20.5;
  Step(top);
  EXPECT_TRUE(top->Dead());
}

TEST_F(PlayerTest, TheHitTestTakesTheCornerStrictlyInsideTheBox) {
  ASSERT_TRUE(StartPlay());
  struct Case {
    double X, Y;
    bool Hit;
  };
  // The box spans 100 to 150 on both axes. A corner on 100 or 150 misses while 100.5 and 149.9
  // hit, so both bounds are strict.
  for (const Case& c : {Case{100, 120, false}, Case{100.5, 120, true}, Case{150, 120, false},
                        Case{149.9, 120, true}, Case{120, 100, false}, Case{120, 150, false},
                        Case{120, 149.5, true}}) {
    // The box is rewritten each case, because a hit closes it.
    HitBox(5, 100, 100, 50, 50);
    // -1 means no hit has been noted yet.
    Form->LastHitSlot = -1;
    TWeaponSprite* w = Projectile("Clip1", 1, c.X, c.Y);
    Step(w);
    EXPECT_EQ(w->Dead(), c.Hit) << c.X << "," << c.Y;
    EXPECT_EQ(Form->LastHitSlot, c.Hit ? 5 : -1) << c.X << "," << c.Y;
    // Misses are killed so they add no flash or later hit.
    if (!c.Hit) w->Kill();
  }
  // A hit: the damage and slot noted, the box closed until its enemy writes it again, and
  // the impact flash with its bottom at the projectile's centre.
  EXPECT_EQ(Player.LastHitDamage, 3);
  EXPECT_EQ(Form->EnemyHitBoxTable.Width[5], 0);
  EXPECT_EQ(Form->EnemyHitBoxTable.Height[5], 0);
  const auto flashes = Live<TClipExplosion>("clipexplosion1");
  // Three hit cases give three flashes.
  ASSERT_EQ(flashes.size(), 3u);
  // The 24-high flash has its bottom at the centre of the 20-high shot: 149.5 + 10 - 24 = 135.5.
  EXPECT_EQ(flashes.back()->Y, 149.5 + 10 - 24);
  EXPECT_EQ(flashes.back()->FrameCount, 20);
  EXPECT_EQ(flashes.back()->Z(), 30);
}

TEST_F(PlayerTest, TheScanGoesOnAfterAHitAndStopsAtSlot1000) {
  ASSERT_TRUE(StartPlay());
  // Slots 3 and 7 both cover (120, 120). Slot 2 is skipped, slot 4 has width 0 and slot 1001 lies
  // past the scan bound.
  HitBox(3, 100, 100, 50, 50);
  HitBox(7, 110, 110, 50, 50);
  HitBox(2, 100, 100, 50, 50);
  Form->EnemyHitBoxTable.Skip[2] = 1;
  HitBox(4, 100, 100, 0, 50);
  HitBox(1001, 100, 100, 50, 50);
  TWeaponSprite* w = Projectile("Clip2", 1, 120, 120);
  w->Damage = 7;
  // The second shot at (125, 125) steps after the first has closed 3 and 7.
  TWeaponSprite* second = Projectile("Clip2", 1, 125, 125);
  second->Damage = 1;
  Step(w);
  Step(second);
  // One projectile marked both boxes under its corner; the later slot is the one noted.
  EXPECT_TRUE(w->Dead());
  EXPECT_EQ(Form->LastHitSlot, 7);
  EXPECT_EQ(Form->EnemyHitBoxTable.Width[3], 0);
  EXPECT_EQ(Form->EnemyHitBoxTable.Width[7], 0);
  // There is one flash per box hit, so two.
  EXPECT_EQ(Live<TClipExplosion>("clipexplosion2").size(), 2u);
  // The second projectile found every box closed, skipped, empty or beyond the scan.
  EXPECT_FALSE(second->Dead());
  // LastHitDamage still holds the first projectile's 7, since the second hit nothing.
  EXPECT_EQ(Player.LastHitDamage, 7);
  EXPECT_EQ(Form->EnemyHitBoxTable.Width[2], 50);
  EXPECT_EQ(Form->EnemyHitBoxTable.Width[1001], 50);
}

TEST_F(PlayerTest, ARocketHitLeavesFourFragmentsThatHitToo) {
  ASSERT_TRUE(StartPlay());
  HitBox(9, 100, 100, 80, 80);
  TWeaponSprite* rocket = Projectile("2Clip1", 2, 140, 140, -0.4);  // still this step
  rocket->Damage = 20;
  // A rocket hit kills the rocket, records its 20 and leaves four fragments at its own point.
  Step(rocket, 16);
  EXPECT_TRUE(rocket->Dead());
  EXPECT_EQ(Player.LastHitDamage, 20);
  const auto flashes = Live<TClipExplosion>("clipexplosion4");
  ASSERT_EQ(flashes.size(), 1u);
  // A rocket's flash has 11 frames, against the clip's 20.
  EXPECT_EQ(flashes[0]->FrameCount, 11);
  const auto fragments = Live<TWeaponSprite>("2Clip2");
  ASSERT_EQ(fragments.size(), 4u);
  for (TWeaponSprite* f : fragments) {
    EXPECT_EQ(f->X, 140);
    EXPECT_EQ(f->Y, 140);
  }
  // The box comes back at the enemy's next step; a fragment hits it with its 5.
  HitBox(9, 100, 100, 80, 80);
  Step(fragments[0]);
  EXPECT_TRUE(fragments[0]->Dead());
  // The fragment's hit records its own damage, 5.
  EXPECT_EQ(Player.LastHitDamage, 5);
  EXPECT_EQ(Live<TPixelAnimationSprite>("pixel_smoke3").size(), 2u);  // the rocket's and the fragment's
}

// ---------------------------------------------------------------------------------------
// Hit boxes and hits.

TEST_F(PlayerTest, TheHitBoxesTakeShotsUnlessInvulnerableAndABonusOnce) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  s->X = 400;
  // Each of the three boxes takes its place from the ship on its step and tests what lies under
  // it.
  auto stepBoxes = [&] {
    for (int i = 1; i <= 3; ++i) Step(Form->ShipCollisions[i]);
  };
  stepBoxes();
  // At ship X 400 the boxes sit at X 416 and 408, and the second at ship Y + 26.
  EXPECT_EQ(Form->ShipCollisions[1]->X, 416);
  EXPECT_EQ(Form->ShipCollisions[2]->Y, s->Y + 26);
  EXPECT_EQ(Form->ShipCollisions[3]->X, 408);
  Player.PrimaryLevel = 3;
  TEnemyShoot* shot = EnemyShot(420, s->Y + 5);
  stepBoxes();
  // The shot is moved to Y 700, off the field. The hit costs one primary level, 3 to 2, and sets
  // invulnerability to 5.
  EXPECT_EQ(shot->Y, 700);
  EXPECT_EQ(Player.Invulnerability, 5);
  EXPECT_EQ(Player.PrimaryLevel, 2);
  // While invulnerable shots pass through.
  TEnemyShoot* next = EnemyShot(420, s->Y + 5);
  stepBoxes();
  // The second shot stays where it was made.
  EXPECT_EQ(next->Y, s->Y + 5);
  EXPECT_EQ(Player.PrimaryLevel, 2);

  // A bonus under all three boxes is taken once.
  Bonus(1, 405, s->Y + 10);
  const std::int64_t score = Player.Score;
  stepBoxes();
  EXPECT_EQ(Player.BonusesTaken, 1);
  EXPECT_EQ(Form->BonusesAlive, 0);
  // Bonus kind 1 adds 50 to the score.
  EXPECT_EQ(Player.Score, score + 50);
  EXPECT_EQ(Played("bonus1"), 1);
}

TEST_F(PlayerTest, PlayerHitInEachOfItsCases) {
  struct Case {
    const char* Name;
    int God;
    bool Armour;
    int Level;
    int LevelAfter;
    bool Destroyed;
    const char* Face;
    const char* Explosion;
  };
  // In god mode a hit costs nothing and shows face_empty with the smaller explosion. Armour is
  // spent in place of a level. At level 1 a hit destroys the ship.
  const Case cases[] = {
      {"god mode", 5, false, 1, 1, false, "face_empty", "ExplosionFx4"},
      {"armour", 0, true, 3, 3, false, "face_hit", "ExplosionFx2"},
      {"a level lost", 0, false, 3, 2, false, "face_hit", "ExplosionFx2"},
      {"destroyed at level 1", 0, false, 1, 1, true, "face_hit", "ExplosionFx2"},
  };
  ASSERT_TRUE(StartPlay());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each row starts from the same state: no explosions or sounds, ship intact, DeathCount -10,
    // no shake or flash, the plain picture and keyboard controls.
    for (TSprite* s : Live<TExplosionSprite>()) s->Kill();
    Form->SoundLog.clear();
    Form->ShipDestroyed = false;
    Form->DeathCount = -10;
    Form->ShakeCount = Form->ShakeAmplitude = 0;
    Form->FlashLevel = 0;
    Form->SetPicture(Form->Ship, Form->ModelsList, "player1left");
    Form->AnimAteFace("face_empty", 40, 0.02, 0, true, 0);
    Player.Invulnerability = 0;
    Settings.Controls = 2;
    Settings.SavedControls = 2;
    Settings.Bumpiness = 1;
    Player.GodModeSeconds = c.God;
    Player.Armour = c.Armour;
    Player.PrimaryLevel = c.Level;
    // An armoured ship wears the armour picture. The hit strips it back to player1right.
    if (c.Armour) Form->SetPicture(Form->Ship, Form->ModelsList, "player1right_armor");
    TEnemyShoot* shot = EnemyShot(420, 300);
    Form->PlayerHit(shot);
    EXPECT_EQ(shot->Y, 700);
    EXPECT_EQ(TMainForm::PictureName(Form->Face), c.Face);
    EXPECT_EQ(Player.Invulnerability, c.God ? 0 : 5);
    EXPECT_EQ(Player.PrimaryLevel, c.LevelAfter);
    EXPECT_FALSE(Player.Armour);
    EXPECT_EQ(TMainForm::PictureName(Form->Ship), c.Armour ? "player1right" : "player1left");
    // A destroyed ship adds a second explosion of the same picture.
    EXPECT_EQ(Live<TExplosionSprite>(c.Explosion).size(), c.Destroyed ? 2u : 1u);
    EXPECT_EQ(Live<TExplosionSprite>("mesh1").size(), 1u);
    EXPECT_EQ(Played(c.God ? "explosion1" : "explosion2"), 1);
    if (!c.God) {
      EXPECT_EQ(TMainForm::PictureName(Form->PrimaryOverlay), Numbered("primary", c.LevelAfter));
      EXPECT_EQ(TMainForm::PictureName(Form->PrimaryIcon), Numbered("primary", c.LevelAfter));
    }
    EXPECT_EQ(Form->ShipDestroyed, c.Destroyed);
    // Destruction sets DeathCount to 6, the six burns of the death sequence. Otherwise it stays at
    // -10.
    EXPECT_EQ(Form->DeathCount, c.Destroyed ? 6 : -10);
    // Steering stops with the ship; the chosen scheme stays saved.
    EXPECT_EQ(Settings.Controls, c.Destroyed ? 0 : 2);
    EXPECT_EQ(Settings.SavedControls, 2);
    EXPECT_EQ(Form->ShakeCount, c.Destroyed ? 44 : 0);
    EXPECT_EQ(Form->ShakeAmplitude, c.Destroyed ? 16 : 0);
    // The flash is 500 on destruction, 200 on an ordinary hit and none in god mode.
    EXPECT_EQ(Form->FlashLevel, c.Destroyed ? 500 : c.God ? 0 : 200);
    EXPECT_EQ(Live<TExplosionSprite>("mesh2").size(), c.Destroyed ? 1u : 0u);
  }
}

TEST_F(PlayerTest, TheDeathSequenceBurnsSixTimesThenRestoresTheControls) {
  ASSERT_TRUE(StartPlay());
  Settings.Controls = 3;
  Settings.SavedControls = 3;
  Player.PrimaryLevel = 1;
  Form->EnemiesAlive = 0;  // the last enemy went with the ship: still no level complete
  Form->PlayerHit(EnemyShot(420, 300));
  EXPECT_EQ(Played("explosion1"), 1);  // the ship's own blast
  // Each 550 ms tick adds four explosion1 sounds, 24 over the six ticks.
  for (int tick = 1; tick <= 6; ++tick) {
    Wait(550);
    EXPECT_EQ(Played("explosion1"), 1 + 4 * tick) << tick;
  }
  // After the sixth burn the count is back to -10 and the screen is gameover. The saved controls 3
  // are restored, the shake and the engine's X offset are zero, and all six ship parts are hidden.
  EXPECT_EQ(Form->DeathCount, -10);
  EXPECT_EQ(Form->CurrentScreen, "gameover");
  EXPECT_EQ(Settings.Controls, 3);
  EXPECT_EQ(Form->ShakeCount, 0);
  EXPECT_EQ(Form->DXSpriteEngine->Engine()->X, 0);
  EXPECT_EQ(ShownShipParts(), 0);
  Wait(1100);
  // Another 1100 ms adds nothing: 1 + 24 = 25 stays.
  EXPECT_EQ(Played("explosion1"), 25);
}

// ---------------------------------------------------------------------------------------
// Timer branches.

TEST_F(PlayerTest, TheShipBanksTowardsItsMotionAndLevelsOutAtRest) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  // The helper moves the ship by Dx, runs one banking step and reports the picture and frame.
  auto move = [&](double Dx) {
    s->X += Dx;
    Form->ShipBankingStep();
    return Format("%s %g", TMainForm::PictureName(s).c_str(), s->FramePosition);
  };
  EXPECT_EQ(move(5), "player1right 2");  // from the level left picture straight over
  EXPECT_EQ(move(5), "player1right 3");
  EXPECT_EQ(move(100), "player1right 9");  // fast: six frames at once, at most 9
  EXPECT_EQ(move(5), "player1right 9");
  EXPECT_EQ(move(0.5), "player1right 8");  // at rest it levels out a frame a tick
  EXPECT_EQ(move(-5), "player1right 7");   // the other way: back to level first
  // Five leftward ticks from 7 bring the frame down to 2.
  for (int i = 0; i < 5; ++i) move(-5);
  EXPECT_EQ(s->FramePosition, 2);
  EXPECT_EQ(move(-5), "player1left 3");  // moving left it falls only while above 1
  EXPECT_EQ(move(0), "player1left 2");
  EXPECT_EQ(move(0), "player1left 1");
  EXPECT_EQ(move(0), "player1left 1");
  Player.Armour = true;
  // Armour and god mode pick the _armor and _god pictures at the same frames.
  EXPECT_EQ(move(5), "player1right_armor 2");
  Player.Armour = false;
  Player.GodModeSeconds = 3;
  EXPECT_EQ(move(-5), "player1left_god 3");
}

TEST_F(PlayerTest, TheShipBlinksWhileInvulnerableAndShowsAgainAfter) {
  ASSERT_TRUE(StartPlay());
  Player.Invulnerability = 2;
  // BlinkStep hides or shows all six parts together. The ship's own step leaves them hidden while
  // invulnerability lasts.
  Form->BlinkStep();
  EXPECT_EQ(ShownShipParts(), 0);
  Step(Form->Ship);
  EXPECT_EQ(ShownShipParts(), 0);  // still invulnerable: the blinking goes on
  Form->BlinkStep();
  EXPECT_EQ(ShownShipParts(), 6);
  Form->BlinkStep();
  Player.Invulnerability = 0;
  // With invulnerability 0, the ship's step shows all six again after a blink had hidden them.
  Step(Form->Ship);
  EXPECT_EQ(ShownShipParts(), 6);
}

TEST_F(PlayerTest, TheSecondsOfGodModeTimedWeaponsAndInvulnerability) {
  ASSERT_TRUE(StartPlay());
  Form->ApplyTypedCode(tcGodMode);
  // God mode starts with a 230-high indicator at Y 226, so its bottom is at 456.
  EXPECT_EQ(Form->GodIndicator->Height, 230);
  EXPECT_EQ(Form->GodIndicator->Y, 226);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left_god");
  Player.Invulnerability = 1;
  // Each second counts invulnerability down and takes 10 off the height while adding 10 to Y,
  // which keeps the bottom at 456.
  Form->PlaySecondsStep();
  EXPECT_EQ(Player.Invulnerability, 0);
  EXPECT_EQ(Form->GodIndicator->Height, 220);
  EXPECT_EQ(Form->GodIndicator->Y, 236);
  // After 21 more seconds, 1 second is left, shown by height 10 at Y 446.
  for (int i = 0; i < 21; ++i) Form->PlaySecondsStep();
  EXPECT_EQ(Player.GodModeSeconds, 1);
  EXPECT_EQ(Form->GodIndicator->Height, 10);
  EXPECT_EQ(Form->GodIndicator->Y, 446);
  // At 0 the indicator is empty, but the god picture stays for one more second.
  Form->PlaySecondsStep();
  EXPECT_EQ(Form->GodIndicator->Height, 0);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left_god");
  Form->PlaySecondsStep();
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left");

  Form->ApplyTypedCode(tcTimedB);
  EXPECT_EQ(Player.TimedWeaponBSeconds, 20);
  EXPECT_TRUE(Form->TimedOverlay->Visible);
  EXPECT_TRUE(Form->TimedIcon->Visible);
  Player.TimedWeaponBSeconds = 2;
  // From 2, one second shows 1 in digit 2 while digit 1 stays shown.
  Form->PlaySecondsStep();
  EXPECT_EQ(Form->TimedDigits[2]->FramePosition, 1);
  EXPECT_TRUE(Form->TimedDigits[1]->Visible);
  // The next second hides the digits, the overlay and the icon.
  Form->PlaySecondsStep();
  EXPECT_FALSE(Form->TimedDigits[1]->Visible);
  EXPECT_FALSE(Form->TimedOverlay->Visible);
  EXPECT_FALSE(Form->TimedIcon->Visible);
}

TEST_F(PlayerTest, TheTypedCodesInPlay) {
  ASSERT_TRUE(StartPlay());
  Player.GodModeSeconds = 9;
  // Armour ends god mode at once and empties its indicator.
  Form->ApplyTypedCode(tcArmour);
  EXPECT_TRUE(Player.Armour);
  EXPECT_EQ(Player.GodModeSeconds, 0);
  EXPECT_EQ(Form->GodIndicator->Height, 0);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left_armor");
  // God mode ends armour and sets 23 seconds.
  Form->ApplyTypedCode(tcGodMode);
  EXPECT_FALSE(Player.Armour);
  EXPECT_EQ(Player.GodModeSeconds, 23);
  Form->ApplyTypedCode(tcTimedA);
  EXPECT_EQ(Player.TimedWeaponASeconds, 20);
  EXPECT_EQ(Player.TimedWeaponBSeconds, 0);
  // The second writer (B's seconds, 0) hides the digits; the next second shows A's.
  EXPECT_FALSE(Form->TimedDigits[1]->Visible);
  Form->PlaySecondsStep();
  EXPECT_TRUE(Form->TimedDigits[1]->Visible);
  // After one second, A's 19 shows as 1 in digit 1 and 9 in digit 2.
  EXPECT_EQ(Form->TimedDigits[1]->FramePosition, 1);
  EXPECT_EQ(Form->TimedDigits[2]->FramePosition, 9);
  Player.PrimaryLevel = 4;
  Form->ApplyTypedCode(tcPrimaryUp);
  EXPECT_EQ(Player.PrimaryLevel, 5);
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryOverlay), "primary5");
  EXPECT_EQ(Form->PrimaryOverlay->Width, 40);  // the overlay takes its picture's size
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryIcon), "primary5");
  // Level 5 is the top, so another code leaves it there.
  Form->ApplyTypedCode(tcPrimaryUp);
  EXPECT_EQ(Player.PrimaryLevel, 5);
  // Typed on the pause screen, through the keys.
  Form->CurrentScreen = "pause";
  Wait(1100);
  // Typing IRONHULL letter by letter on pause gives armour and plays bonus2.
  for (char c : std::string("IRONHULL")) Key(static_cast<unsigned char>(c));
  EXPECT_TRUE(Player.Armour);
  EXPECT_EQ(Played("bonus2"), 1);
}

// ---------------------------------------------------------------------------------------
// The confirm steps.

TEST_F(PlayerTest, TheShipFliesInOnReadyAndAConfirmStartsPlay) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  Form->CurrentScreen = "ready";
  s->Y = 660;
  Form->BrightnessFadeStep = 0;
  Form->ClickLatch = true;
  Step(s, 16);
  // From Y 660 the ship climbs 4 in a 16 ms step.
  EXPECT_EQ(s->Y, 656);
  EXPECT_EQ(Form->CurrentScreen, "ready");  // not yet in place
  EXPECT_FALSE(Form->ClickLatch);           // the click is gone anyway
  // The companions follow at ready's offsets: secondary +8, fire +42, flames at the ship's bottom
  // less 24 and 25.
  EXPECT_EQ(Form->SecondaryOverlay->Y, 656 + 8);
  EXPECT_EQ(Form->FireEffect->Y, 656 + 42);
  EXPECT_EQ(Form->EngineFlames[1]->Y, 656 + 56 - 24 - 25);
  s->Y = 538;
  Form->BrightnessFadeStep = 6;  // still fading in
  Form->DXInput->States.Include(liButton3);
  // At 538 the ship is in place, but the confirm waits while the fade runs.
  Step(s, 16);
  EXPECT_EQ(Form->CurrentScreen, "ready");
  Form->BrightnessFadeStep = 0;
  Form->ShakeCount = 5;
  // Once the fade ends, the confirm starts play and clears the latch and the shake.
  Step(s, 16);
  EXPECT_EQ(Form->CurrentScreen, "game");
  EXPECT_EQ(Form->ConfirmLatch, 0);
  EXPECT_EQ(Form->ShakeCount, 0);
}

TEST_F(PlayerTest, LeavingALevelWaitsForTheLatchUnlessClicked) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  Form->CurrentScreen = "levelcomplete";
  // With Stvorka1 at Y 0 a confirm can go through. The later case moves it to -100 to hold one
  // back.
  Form->Stvorka1->Y = 0;
  s->Y = 600;
  Step(s, 16);
  // On levelcomplete the ship descends 4 a step, with the fire at +55 and the flames 34 up from
  // the lower edge.
  EXPECT_EQ(s->Y, 604);
  EXPECT_EQ(Form->FireEffect->Y, 604 + 55);
  EXPECT_EQ(Form->EngineFlames[2]->Y, 604 + 56 - 24 - 34);
  s->Y = 660;
  Form->ConfirmLatch = 1;
  Form->DXInput->States.Include(liButton3);
  // The held button is refused while ConfirmLatch is 1.
  Step(s, 16);
  EXPECT_EQ(Form->ConfirmLatch, 1);  // the keys wait for the latch
  Form->ConfirmLatch = -1;
  // At -1 the latch lets the button through. It resets to 0 and the screen moves to newlevel.
  Step(s, 16);
  EXPECT_EQ(Form->ConfirmLatch, 0);
  EXPECT_EQ(Form->CurrentScreen, "newlevel");
  Form->CurrentScreen = "levelcomplete";
  Form->DXInput->States = TLogicalInputs{};
  Form->ConfirmLatch = 1;
  Form->ClickLatch = true;
  Form->Stvorka1->Y = -100;  // the doors still closing
  // With the inputs cleared, only the click remains. It is kept while Stvorka1 is off 0.
  Step(s, 16);
  EXPECT_EQ(Form->ConfirmLatch, 1);
  EXPECT_TRUE(Form->ClickLatch);  // kept until it can confirm
  Form->Stvorka1->Y = 0;
  // Once Stvorka1 is back at 0, the kept click confirms, both latches clear and the screen moves
  // to newlevel.
  Step(s, 16);
  EXPECT_EQ(Form->ConfirmLatch, 0);
  EXPECT_FALSE(Form->ClickLatch);
  EXPECT_EQ(Form->CurrentScreen, "newlevel");
}

TEST_F(PlayerTest, ConfirmingTheNewLevelGoesToReady) {
  ASSERT_TRUE(StartPlay());
  TPlayerSprite* s = Form->Ship;
  Form->CurrentScreen = "newlevel";
  Form->Stvorka1->Y = 0;
  s->Y = 660;
  s->X = 350;
  Player.LevelTime = 77;
  // This result line is set only so its reset can be seen.
  Form->ResultLines[3] = "Время уровня: 01:17";
  Form->SetPicture(Form->Face, Form->InterFaceList, "face_speak");
  Form->ClickLatch = true;
  Form->BrightnessFadeStep = 6;
  Step(s, 16);
  EXPECT_EQ(Form->CurrentScreen, "newlevel");  // not during a fade
  Form->BrightnessFadeStep = 0;
  // The confirm goes to ready with a fade from 16, clears the level time and result line, puts the
  // face back to empty and uses up the click.
  Step(s, 16);
  EXPECT_EQ(Form->CurrentScreen, "ready");
  EXPECT_EQ(Form->BrightnessFadeStep, 16);
  EXPECT_EQ(Player.LevelTime, 0);
  EXPECT_TRUE(Form->ReadyBanner->Visible);
  EXPECT_EQ(Form->ResultLines[3], "");
  EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_empty");
  EXPECT_FALSE(Form->ClickLatch);
  // The overlays are placed from ship X 350: primary 350 + 26 - 8 - 2 = 366, secondary 350 - 27 =
  // 323 at Y 660 + 26 = 686.
  EXPECT_EQ(Form->PrimaryOverlay->X, 350 + 26 - 8 - 2);
  EXPECT_EQ(Form->SecondaryOverlay->X, 350 - 27);
  EXPECT_EQ(Form->SecondaryOverlay->Y, 660 + 26);
}

}  // namespace
