// The game's sprite classes: every picture of the game is one of these, in the one sprite
// tree of the main form's engine. Each class overrides only the per-frame move step
// (Advance); the player's ship and its hit boxes also answer collisions.
//
// Where each class's step lives:
//   - TInterFaceSprite, TProgressSprite: Main_hud.cpp (doors, banners, the face, the
//     volume rows);
//   - TCursorImage: Main_menudriver.cpp (the menu driver);
//   - TEnemySprite, TEnemyShoot, TEnemyFxSprite: Main_enemies.cpp;
//   - TPlayerSprite, TPlayerSpriteCollision, TPlayerWeaponSprite, TWeaponSprite:
//     Main_player.cpp;
//   - TExplosionSprite, TClipExplosion, TShootFxSprite, TFxSprite, TPixelAnimationSprite,
//     TBonusSprite, TObjectSprite, TBackMapSprite: Main_effects.cpp.
// A sprite finds the game's state through the one main form (MainForm, Main.h).
#pragma once

#include <cstdint>
#include <string>

#include "framework/display/DXSprite.h"

namespace game {

using framework::TBackgroundSprite;
using framework::TImageSprite;
using framework::TImageSpriteEx;
using framework::TSprite;

// ---------------------------------------------------------------------------------------
// Menus and heads-up display.

// Every fixed picture of the menus, the pause panel, the doors, banners and the HUD. Its
// step also moves the shared sprites (doors, banners, "ready") and returns the pilot's
// face to rest, once per interface sprite in the tree.
class TInterFaceSprite : public TImageSpriteEx {
 public:
  explicit TInterFaceSprite(TSprite* AParent) : TImageSpriteEx(AParent) {}
  void Advance(int MoveCount) override;
};

// The volume rows of the sound page, their minus and plus and their cells, and the
// brightness pair. Its step drives the three rows on "soundoptions".
class TProgressSprite : public TImageSprite {
 public:
  explicit TProgressSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
};

// The mouse pointer. Its step is the menu driver.
class TCursorImage : public TImageSpriteEx {
 public:
  explicit TCursorImage(TSprite* AParent) : TImageSpriteEx(AParent) {}
  void Advance(int MoveCount) override;
};

// ---------------------------------------------------------------------------------------
// Enemies, bosses and their shots.

class TFxSprite;
class TEnemyFxSprite;

class TEnemySprite : public TImageSprite {
 public:
  explicit TEnemySprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
  // Mode 1 one aimed shot, Mode 2 an eight-way burst.
  void EnemyFire(int Mode);

  std::int32_t GridRow = 0, GridColumn = 0;  // the spawn cell; 0 for enemies made by bosses
  TFxSprite* HealthBar = nullptr;            // "showhealth", hidden until the first hit
  std::int32_t HealthBarAge = 0;             // steps since the last hit
  std::int32_t ShotLaw = 0;                  // 0: shots fly by MovementKind; 5 boss body, 6 boss part
  bool IsBossPart = false;
  std::int32_t Slot = 0;  // its EnemyHitBoxTable slot
  double TurnPhase = 0, TargetX = 0, TargetY = 0;
  double HomeX = 0, HomeY = 0;
  double PartOffsetX = 0, PartOffsetY = 0;  // a boss part's offset from BossOrigin
  std::int32_t Points = 0;
  std::int32_t Kind = 0;  // 1..19; 0 for boss sprites
  std::string ModelName;
  std::int32_t FireFrameCount = 0;
  double FireFrameSpeed = 0;
  std::string ExplosionName;
  std::string MuzzleFlashName;
  std::int32_t MuzzleFlashFrameCount = 0;
  double MuzzleFlashFrameSpeed = 0;
  std::string ShotName;
  std::uint8_t ShotAnimated = 0;
  std::int32_t ShotFrameCount = 0;
  double ShotFrameSpeed = 0;
  std::string GlowName;
  std::int32_t GlowFrameCount = 0;
  double GlowFrameSpeed = 0;
  std::string KindName;  // at most 30 characters
  std::int32_t Energy = 0, InitialEnergy = 0;
  double Speed = 0;
  std::int32_t MovementKind = 0;
  double ShotSpeed = 0;
  std::int32_t ReloadLimit = 0;
  double ReloadCounter = 0;
  std::int32_t BurstCount = 0;
  std::int32_t PathPosition = 0;  // 1..399
  std::int32_t Heading = 0;       // byte angle
};

class TEnemyShoot : public TImageSprite {
 public:
  explicit TEnemyShoot(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;

  TEnemyFxSprite* Glow = nullptr;
  std::int32_t FlightLaw = 0;
  std::string MuzzleFlashName;
  std::int32_t MuzzleFlashFrameCount = 0;
  double MuzzleFlashFrameSpeed = 0;
  double ShotSpeed = 0;
  std::int32_t Heading = 0;  // byte angle
};

// The glow under an enemy shot.
class TEnemyFxSprite : public TImageSprite {
 public:
  explicit TEnemyFxSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
};

// ---------------------------------------------------------------------------------------
// The player's ship and its weapons.

class TPlayerSprite : public TImageSprite {
 public:
  explicit TPlayerSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
  void CollideWith(TSprite* Other, bool& Done) override;
};

// One of the ship's three invisible hit boxes: routes enemy shots to PlayerHit and
// bonuses to PickUpBonus.
class TPlayerSpriteCollision : public TImageSprite {
 public:
  explicit TPlayerSpriteCollision(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
  void CollideWith(TSprite* Other, bool& Done) override;
};

// The primary and secondary weapon overlays riding on the ship.
class TPlayerWeaponSprite : public TImageSprite {
 public:
  explicit TPlayerWeaponSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
};

// A projectile of the player (and the screen bomb's fragments).
class TWeaponSprite : public TImageSprite {
 public:
  explicit TWeaponSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;

  std::int32_t Damage = 0;
  // 0 fragment of a rocket hit, 1 primary, 2 secondary rocket, 3 timed weapon, 4 fragment
  // of the screen bomb.
  std::int32_t WeaponType = 0;
  double ShotSpeed = 0;
  std::int32_t Direction = 0;  // byte angle
};

// ---------------------------------------------------------------------------------------
// Effects, bonuses and scenery.

class TExplosionSprite : public TImageSprite {
 public:
  explicit TExplosionSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
};

// The impact flash of a player projectile.
class TClipExplosion : public TImageSprite {
 public:
  explicit TClipExplosion(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;
};

// A muzzle flash.
class TShootFxSprite : public TImageSpriteEx {
 public:
  explicit TShootFxSprite(TSprite* AParent) : TImageSpriteEx(AParent) {}
  void Advance(int MoveCount) override;

  double OffsetX = 0;  // X offset from the primary weapon overlay
  std::string Owner;   // "player": rides sideways with the ship
};

// Engine flames, the ship's fire effect, health bars, splinters and other loose effects.
class TFxSprite : public TImageSpriteEx {
 public:
  explicit TFxSprite(TSprite* AParent) : TImageSpriteEx(AParent) {}
  void Advance(int MoveCount) override;

  std::int32_t Heading = 0;  // byte angle
  double FlySpeed = 0;
  std::string Tag;  // "splinter" for splinters
};

// A smoke particle.
class TPixelAnimationSprite : public TImageSprite {
 public:
  explicit TPixelAnimationSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;

  std::string Tag;  // the particle kind
};

class TBonusSprite : public TImageSprite {
 public:
  explicit TBonusSprite(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int MoveCount) override;

  std::int32_t BonusKind = 0;  // 1..8
  bool PickedUp = false;
};

// A drifting asteroid.
class TObjectSprite : public TImageSpriteEx {
 public:
  explicit TObjectSprite(TSprite* AParent) : TImageSpriteEx(AParent) {}
  void Advance(int MoveCount) override;

  double FlySpeed = 0;
  std::int32_t Level = 0;
  std::int32_t Heading = 0;  // byte angle
};

// A scrolling background layer.
class TBackMapSprite : public TBackgroundSprite {
 public:
  explicit TBackMapSprite(TSprite* AParent) : TBackgroundSprite(AParent) {}
  void Advance(int MoveCount) override;

  double ScrollSpeed = 0;
  std::string Tag;
  std::int32_t Level = 0;
};

}  // namespace game
