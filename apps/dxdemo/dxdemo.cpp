// dxdemo: the display framework on its own. A display control on a form at 800 x 600 x 16
// that every frame moves and draws the sprite scene (a scrolling tile map and a few hundred
// animated, partly turned and blended sprites, see SpriteScene.h), draws a keyed picture
// over it, moves a picture across, draws one alpha-blended and one rotated picture through
// the renderer, writes a line of Cyrillic text with the surface's canvas, and presents.
//
//   dxdemo [--frames N] [--screenshot FILE.bmp] [--fullscreen]
//
// With --screenshot the last presented frame is written as a BMP after N frames (60 when
// N is not given). Without --frames the demo runs until its window is closed or Escape.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "apps/dxdemo/SpriteScene.h"
#include "framework/display/DXDraws.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/VirtualKeys.h"

using namespace framework;

namespace {

constexpr const char* kUsage = "usage: dxdemo [--frames N] [--screenshot FILE.bmp] [--fullscreen]\n";
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TOptions {
  long Frames = -1;
  std::string Screenshot;
  bool FullScreen = false;
};

bool ParseArgs(int argc, char** argv, TOptions& O) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      O.Frames = std::strtol(argv[++i], &end, 10);
      if (!end || *end || O.Frames < 1 || O.Frames > 1000000) return false;
    } else if (a == "--screenshot" && i + 1 < argc) {
      O.Screenshot = argv[++i];
    } else if (a == "--fullscreen") {
      O.FullScreen = true;
    } else {
      return false;
    }
  }
  if (!O.Screenshot.empty() && O.Frames < 0) O.Frames = 60;
  return true;
}

// A picture surface drawn with the canvas: Paint gets the canvas and the surface.
template <class Paint>
std::unique_ptr<TDirectDrawSurface> MakePicture(TDirectDraw* DD, int W, int H, Paint P) {
  auto s = std::make_unique<TDirectDrawSurface>(DD);
  s->SetSize(W, H);
  P(*s->Canvas(), *s);
  s->Canvas()->Release();
  return s;
}

class TDemo {
 public:
  TDemo(TDXDraw* DX, dxdemo::TSpriteScene* Scene) : FDX(DX), FScene(Scene) {}

  // The pictures live on the display's device: made at each restore, dropped at finalise.
  void Notify(TCustomDXDraw*, TDXDrawNotifyType Code) {
    if (Code == dxntRestore) MakePictures();
    if (Code == dxntFinalize) DropPictures();
  }

  void Frame(long N) {
    if (!FDX->CanDraw()) return;
    TDirectDrawSurface* back = FDX->Surface();
    // The game's frame order: move, purge, clear, draw.
    FScene->Step();
    back->Fill(back->ColorMatch(TColor(0x402010)));
    FScene->Draw();
    // Two stripes over the scene, to show the pictures pass over something.
    for (int i = 0; i < 2; ++i)
      back->StretchDraw(Bounds(0, 60 + i * 448, 800, 4), FStripe->ClientRect(), FStripe.get(), false);
    // The keyed picture, twice: once plain, once mirrored.
    back->Draw(40, 40, FBall->ClientRect(), FBall.get(), true);
    back->Draw(120, 40, TRect{64, 0, 0, 64}, FBall.get(), true);
    // The moving one wraps around the screen.
    const int x = static_cast<int>((N * 6) % 900) - 80;
    back->Draw(x, 200, FShip->ClientRect(), FShip.get(), true);
    back->DrawAlpha(Bounds(300, 320, 192, 128), FPanel->ClientRect(), FPanel.get(), false, 128);
    back->DrawRotate(620, 420, 128, 128, FShip->ClientRect(), FShip.get(), 0.5, 0.5, true,
                     static_cast<int>((N * 3) & 255));
    TDirectDrawSurfaceCanvas* c = back->Canvas();
    c->Brush().SetStyle(TBrushStyle::bsClear);
    c->Font().SetName("DejaVu Sans");
    c->Font().SetHeight(-28);
    c->Font().SetColor(clYellow);
    c->TextOut(24, 540, "Привет, пилот! Кадр " + std::to_string(N));
    c->Release();
    FDX->Flip();
  }

 private:
  void MakePictures() {
    TDirectDraw* dd = FDX->DDraw();
    FBall = MakePicture(dd, 64, 64, [](TCanvas& c, TDirectDrawSurface& s) {
      s.Fill(s.ColorMatch(clFuchsia));
      c.Brush().SetColor(clYellow);
      c.Pen().SetColor(clRed);
      c.Ellipse(4, 4, 60, 60);
      c.Brush().SetColor(clRed);
      c.Ellipse(8, 20, 24, 36);  // off-centre, so the mirrored copy shows
    });
    FBall->SetTransparentColor(FBall->ColorMatch(clFuchsia));
    FShip = MakePicture(dd, 80, 48, [](TCanvas& c, TDirectDrawSurface& s) {
      s.Fill(s.ColorMatch(clFuchsia));
      c.Brush().SetColor(clSilver);
      c.Pen().SetColor(clWhite);
      c.Rectangle(0, 16, 64, 32);
      c.Brush().SetColor(clAqua);
      c.Rectangle(48, 8, 80, 40);
    });
    FShip->SetTransparentColor(FShip->ColorMatch(clFuchsia));
    FPanel = MakePicture(dd, 64, 32, [](TCanvas& c, TDirectDrawSurface& s) {
      for (int x = 0; x < 64; ++x) {
        c.Pen().SetColor(TColor(RGB(static_cast<BYTE>(x * 4), 255 - static_cast<BYTE>(x * 4), 128)));
        c.MoveTo(x, 0);
        c.LineTo(x, 32);
      }
      (void)s;
    });
    FStripe = MakePicture(dd, 4, 1, [](TCanvas&, TDirectDrawSurface& s) { s.Fill(s.ColorMatch(clTeal)); });
  }
  void DropPictures() {
    FBall.reset();
    FShip.reset();
    FPanel.reset();
    FStripe.reset();
  }

  TDXDraw* FDX;
  dxdemo::TSpriteScene* FScene;
  std::unique_ptr<TDirectDrawSurface> FBall, FShip, FPanel, FStripe;
};

bool WriteScreenshot(const std::string& Path) {
  const TDDrawFrame& f = DDrawLastFrame();
  return SaveRgbPixelsToFile(Path, f.Width, f.Height, f.Pixels.data());
}

int NoWindow() {
  std::fprintf(stderr, "%s\n", platform::sdl::NoWindowMessage("dxdemo").c_str());
  return 1;
}

int Run(const TOptions& O) {
  platform::SelectBackend(&platform::SdlBackend);
  if (!platform::sdl::VideoAvailable()) return NoWindow();
  RegisterDDrawLibrary();
  AddFontResourceA(kFont);

  auto* form = new TForm(Application);
  form->SetCaption("dxdemo");
  Application->SetMainForm(form);
  auto* dx = new TDXDraw(form);
  dx->SetParent(form);
  dx->SetAutoSize(false);
  dx->Width = 800;
  dx->Height = 600;
  dx->SetSurfaceWidth(800);
  dx->SetSurfaceHeight(600);
  dx->Display()->SetWidth(800);
  dx->Display()->SetHeight(600);
  dx->Display()->SetBitCount(16);
  if (O.FullScreen) {
    dx->SetOptions({doFullScreen, doAllowReboot, doWaitVBlank, doAllowPalette256, doStretch, doCenter, doFlip});
  } else {
    dx->SetOptions({doWaitVBlank, doCenter});
  }
  dxdemo::TSpriteScene scene(form, dx, 300);
  TDemo demo(dx, &scene);
  dx->AddListener<&TDemo::Notify>(&demo);
  form->OnKeyDown = [](TObject*, WORD& Key, unsigned) {
    if (Key == VK_ESCAPE) Application->Terminate();
  };

  form->Show();
  if (!BackendWindowOf(form->Handle())) {
    dx->RemoveListener<&TDemo::Notify>(&demo);
    delete form;
    return NoWindow();
  }
  if (!dx->Initialized()) {
    std::fprintf(stderr, "dxdemo: the display did not start\n");
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now();
  for (long n = 0; O.Frames < 0 || n < O.Frames; ++n) {
    Application->ProcessMessages();
    if (Application->Terminated()) break;
    demo.Frame(n);
    // An unbounded run keeps to about 60 frames a second; a counted run goes flat out.
    if (O.Frames < 0) {
      next += std::chrono::milliseconds(16);
      std::this_thread::sleep_until(next);
    }
  }
  if (!O.Screenshot.empty() && !WriteScreenshot(O.Screenshot)) {
    std::fprintf(stderr, "dxdemo: no frame was presented\n");
    return 1;
  }
  dx->RemoveListener<&TDemo::Notify>(&demo);
  delete form;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseArgs(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return Run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dxdemo: %s\n", e.what());
    return 1;
  }
}
