// The sprite scene of dxdemo: a wrapping tile map scrolling down, and a few hundred
// animated sprites in groups that fly across it, some of them turned and blended, each
// killed when it leaves the surface and replaced by a new one. The pictures are drawn
// into bitmaps at start-up and held in an image list; nothing is read from disk.
//
// The scene is the same on every run (its own seed), so a frame of it can be compared
// with a stored one.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "framework/display/DIB.h"
#include "framework/display/DXSprite.h"
#include "platform/core/Random.h"

namespace dxdemo {

using namespace framework;

struct TRgb {
  int R, G, B;
};

// A 24-bit picture of W x H whose pixel (x, y) is Paint(x, y); black is the key colour.
template <class Paint>
TPictureCollectionItem* AddPicture(TDXImageList* List, const char* Name, int W, int H, int CellW, int CellH,
                                   Paint P) {
  TDIB dib;
  dib.SetSize(W, H, 24);
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = dib.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const TRgb c = P(x, y);
      row[3 * x] = static_cast<std::uint8_t>(c.B);
      row[3 * x + 1] = static_cast<std::uint8_t>(c.G);
      row[3 * x + 2] = static_cast<std::uint8_t>(c.R);
    }
  }
  auto* item = static_cast<TPictureCollectionItem*>(List->Items()->Add());
  item->SetName(Name);
  item->SetPatternWidth(CellW);
  item->SetPatternHeight(CellH);
  item->Picture()->SetGraphic(&dib);
  item->SetTransparentColor(clBlack);
  if (List->Items()->Initialized()) item->Restore();
  return item;
}

// A small hash for the pictures' texture.
inline int Noise(int X, int Y) {
  std::uint32_t h = static_cast<std::uint32_t>(X) * 374761393u + static_cast<std::uint32_t>(Y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h ^ (h >> 16)) & 31);
}

inline int Clamp255(int V) { return V < 0 ? 0 : V > 255 ? 255 : V; }

// A flyer: moves by its speed every move-count unit and dies off the surface.
template <class Base>
class TFlyer : public Base {
 public:
  explicit TFlyer(TSprite* AParent) : Base(AParent) {}
  void Advance(int MoveCount) override {
    Base::Advance(MoveCount);
    this->X += VX * MoveCount;
    this->Y += VY * MoveCount;
    if constexpr (std::is_same_v<Base, TImageSpriteEx>) {
      this->Angle = (this->Angle + Spin * MoveCount) & 255;
      Pulse += MoveCount;
      this->Alpha = 96 + (Pulse * 5) % 160;
    }
    const TRect& t = this->Engine()->TargetRect();
    const double ax = this->AbsoluteX(), ay = this->AbsoluteY();
    if (ax < -64 || ay < -64 || ax > t.Right + 64 || ay > t.Bottom + 64) this->Kill();
  }
  double VX = 0, VY = 0;
  int Spin = 0;
  int Pulse = 0;
};

class TSpriteScene {
 public:
  static constexpr int kGroups = 6;

  // The image list and the engine component are owned by Owner; both follow DX.
  TSpriteScene(TComponent* Owner, TCustomDXDraw* DX, int Flyers) : FTarget(Flyers) {
    platform::RandSeed = 20240607;
    Images = new TDXImageList(Owner);
    Images->SetDXDraw(DX);
    MakePictures();
    SpriteEngine = new TDXSpriteEngine(Owner);
    SpriteEngine->SetDXDraw(DX);
    TSpriteEngine* e = SpriteEngine->Engine();

    Map = new TBackgroundSprite(e);
    Map->Image = FTiles;
    Map->WrapAround = true;
    Map->SetZ(-10);
    Map->ResizeMap(16, 24);
    for (int r = 0; r < Map->MapHeight(); ++r)
      for (int c = 0; c < Map->MapWidth(); ++c) {
        // A river winding down the map between grass, with stones along its banks.
        const int river = 6 + (r % 12 < 6 ? r % 6 : 6 - r % 6);
        const int d = c - river;
        Map->SetCell(c, r, d >= 0 && d < 3 ? 1 : (d == -1 || d == 3) ? 2 : (Noise(c, r) < 3 ? 3 : 0));
      }
    // Groups drift slowly, so their flyers move relative to a moving parent.
    for (int g = 0; g < kGroups; ++g) {
      auto* group = new TSprite(e);
      group->SetZ(g);
      FGroups.push_back(group);
    }
  }

  // One frame's work before drawing: new flyers, the move walk, the purge.
  void Step(int MoveCount = 1) {
    ++FFrame;
    for (int g = 0; g < kGroups; ++g) {
      FGroups[static_cast<std::size_t>(g)]->X = 20.0 * ((FFrame / 4 + g * 9) % 32 < 16 ? 1 : -1);
    }
    Map->Y += 2 * MoveCount;
    SpawnUpTo(FTarget);
    SpriteEngine->MoveTree(MoveCount);
    SpriteEngine->PurgeDead();
  }

  void Draw() { SpriteEngine->Draw(); }

  int Frame() const { return FFrame; }
  int Spawned() const { return FSpawned; }
  // Every sprite under the engine, and the flyers among them (sparks not counted).
  int Alive() const { return SpriteEngine->Engine()->SpriteCount(); }
  int Flyers() const {
    int n = 0;
    for (TSprite* g : FGroups) n += g->ChildCount();
    return n;
  }

  TDXImageList* Images = nullptr;
  TDXSpriteEngine* SpriteEngine = nullptr;
  TBackgroundSprite* Map = nullptr;

 private:
  void MakePictures() {
    // Four ground tiles of 32 x 32: grass, water, stone, flowers.
    FTiles = AddPicture(Images, "tiles", 128, 32, 32, 32, [](int x, int y) {
      const int k = x / 32, cx = x % 32, n = Noise(x, y);
      switch (k) {
        case 0:
          return TRgb{30 + n, 110 + n * 2, 40 + n};
        case 1:
          return TRgb{20, 60 + ((cx + y) % 8 < 2 ? 60 : 0) + n, 150 + n * 2};
        case 2:
          return TRgb{110 + n * 2, 100 + n * 2, 90 + n * 2};
        default: {
          const bool petal = (cx % 10 - 5) * (cx % 10 - 5) + (y % 10 - 5) * (y % 10 - 5) < 5;
          return petal ? TRgb{230, 200, 60} : TRgb{30 + n, 110 + n * 2, 40 + n};
        }
      }
    });
    // Eight frames of an orb of 24 x 24 whose highlight goes round.
    FOrb = AddPicture(Images, "orb", 192, 24, 24, 24, [](int x, int y) {
      const int f = x / 24, cx = x % 24 - 12, cy = y - 12;
      if (cx * cx + cy * cy >= 121) return TRgb{0, 0, 0};
      const int hx = ByteAngleX(f * 32, 6), hy = ByteAngleY(f * 32, 6);
      const int d = (cx - hx) * (cx - hx) + (cy - hy) * (cy - hy);
      const int glow = Clamp255(255 - d * 4);
      return TRgb{Clamp255(120 + glow), Clamp255(40 + glow / 2), Clamp255(160 + glow / 3)};
    });
    // Four frames of a spark of 12 x 12 that grows and shrinks.
    FSpark = AddPicture(Images, "spark", 48, 12, 12, 12, [](int x, int y) {
      const int f = x / 12, cx = x % 12 - 6, cy = y - 6;
      const int r = 2 + (f < 2 ? f : 4 - f) * 2;
      if (cx * cx + cy * cy > r * r && cx != 0 && cy != 0) return TRgb{0, 0, 0};
      return TRgb{255, Clamp255(255 - (cx * cx + cy * cy) * 8), 80};
    });
    // A ship of 32 x 32: one frame, turned by the renderer.
    FShip = AddPicture(Images, "ship", 32, 32, 0, 0, [](int x, int y) {
      const int cx = x - 16;
      const bool hull = y >= 4 && y < 28 && cx * cx * 6 < (y - 2) * (y - 2) * 2;
      const bool wing = y >= 18 && y < 24 && cx > -14 && cx < 14;
      if (!hull && !wing) return TRgb{0, 0, 0};
      return hull ? TRgb{200, 210, 230} : TRgb{60, 160, 220};
    });
  }

  static int ByteAngleX(int A, int R) { return static_cast<int>(CosByteAngle(static_cast<std::uint8_t>(A)) * R); }
  static int ByteAngleY(int A, int R) { return static_cast<int>(SinByteAngle(static_cast<std::uint8_t>(A)) * R); }

  void SpawnUpTo(int Count) {
    TSpriteEngine* e = SpriteEngine->Engine();
    const TRect& t = e->TargetRect();
    const int w = t.Right > 0 ? t.Right : 800, h = t.Bottom > 0 ? t.Bottom : 600;
    // A few a frame at most, so the swarm streams in.
    for (int made = 0; made < 12 && e->SpriteCount() < Count; ++made) {
      TSprite* group = FGroups[static_cast<std::size_t>(platform::Random(kGroups))];
      const int edge = platform::Random(4);
      const double speed = 1.0 + platform::Random(30) / 10.0;
      double x = 0, y = 0, vx = 0, vy = 0;
      switch (edge) {
        case 0:
          x = platform::Random(w), y = -40, vx = platform::Random(3) - 1, vy = speed;
          break;
        case 1:
          x = platform::Random(w), y = h + 20, vx = platform::Random(3) - 1, vy = -speed;
          break;
        case 2:
          x = -40, y = platform::Random(h), vx = speed, vy = platform::Random(3) - 1;
          break;
        default:
          x = w + 20, y = platform::Random(h), vx = -speed, vy = platform::Random(3) - 1;
          break;
      }
      x -= group->X;
      ++FSpawned;
      if (FSpawned % 5 == 0) {
        auto* s = new TFlyer<TImageSpriteEx>(group);
        s->Image = FShip;
        s->Width = 24 + platform::Random(24);
        s->Height = s->Width;
        s->Spin = platform::Random(7) - 3;
        s->Angle = platform::Random(256);
        Place(s, x, y, vx, vy);
      } else {
        auto* s = new TFlyer<TImageSprite>(group);
        s->Image = FOrb;
        s->FrameCount = 8;
        s->FrameLooped = true;
        s->FrameSpeed = 0.1 + platform::Random(4) / 10.0;
        s->FramePosition = platform::Random(8);
        s->Width = 24;
        s->Height = 24;
        s->SetZ(platform::Random(3));
        Place(s, x, y, vx, vy);
        if (FSpawned % 3 == 0) {
          // A spark trailing its orb: the tree's third level.
          auto* spark = new TFlyer<TImageSprite>(s);
          spark->Image = FSpark;
          spark->FrameCount = 4;
          spark->FrameLooped = true;
          spark->FrameSpeed = 0.25;
          spark->Width = 12;
          spark->Height = 12;
          spark->X = -vx * 14;
          spark->Y = -vy * 14;
        }
      }
    }
  }

  template <class S>
  static void Place(S* Sprite, double X, double Y, double VX, double VY) {
    Sprite->X = X;
    Sprite->Y = Y;
    Sprite->VX = VX;
    Sprite->VY = VY;
  }

  int FTarget;
  int FFrame = 0;
  int FSpawned = 0;
  std::vector<TSprite*> FGroups;
  TPictureCollectionItem* FTiles = nullptr;
  TPictureCollectionItem* FOrb = nullptr;
  TPictureCollectionItem* FSpark = nullptr;
  TPictureCollectionItem* FShip = nullptr;
};

}  // namespace dxdemo
