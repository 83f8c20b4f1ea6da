// The texts the frame draws over the sprites: on every screen, with the longest values each
// can show, every text lies whole on the 800 x 600 screen and inside the frame of the art it
// stands on. Each text is measured as drawn: the game tells of it while the canvas still
// holds its font, and the same text in that font is rendered on a wide scratch bitmap,
// where ink beyond the screen's edges is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include "GameFixture.h"
#include "game/TextFrames.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/CodePage.h"
#include "platform/gdi/Canvas.h"
#include "tests/support/CanvasFixture.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::GameFixture;
using testing_support::TCanvasFixture;

constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();

struct Box {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool Inside(const Box& Outer) const {
    return Left >= Outer.Left && Top >= Outer.Top && Right <= Outer.Right && Bottom <= Outer.Bottom;
  }
};

std::ostream& operator<<(std::ostream& S, const Box& B) {
  return S << "(" << B.Left << ", " << B.Top << ")-(" << B.Right << ", " << B.Bottom << ")";
}

// Measures texts on a black canvas wide enough for any of them, with room on every side.
class Scratch {
 public:
  static constexpr int W = 900, H = 120, OriginX = 100, OriginY = 40;

  // The pixels that Text in Font covers when drawn at (X, Y).
  static Box Ink(const TFont& Font, int X, int Y, const std::string& Text) {
    TCanvasFixture paper(W, H);
    paper.Canvas.Font().Assign(Font);
    paper.Canvas.Font().SetColor(clWhite);
    paper.Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    paper.Canvas.TextOut(OriginX, OriginY, Text);
    const std::vector<std::uint8_t> bits = paper.Snapshot();
    const int pitch = paper.Pitch();
    Box b{W, H, 0, 0};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const std::uint8_t* p = &bits[static_cast<std::size_t>(y) * pitch + 3 * x];
        if (p[0] | p[1] | p[2])
          b = {std::min(b.Left, x), std::min(b.Top, y), std::max(b.Right, x + 1), std::max(b.Bottom, y + 1)};
      }
    if (b.Empty()) return {};
    if (b.Left == 0 || b.Top == 0 || b.Right == W || b.Bottom == H)
      ADD_FAILURE() << "\"" << Text << "\" does not fit the scratch canvas: widen it";
    return {b.Left - OriginX + X, b.Top - OriginY + Y, b.Right - OriginX + X, b.Bottom - OriginY + Y};
  }
  // The letter (printable ASCII or Russian) that is widest in Font.
  static std::string WidestLetter(const TFont& Font) {
    TCanvasFixture paper(1, 1);
    paper.Canvas.Font().Assign(Font);
    std::string best;
    int width = -1;
    auto consider = [&](const std::string& Letter) {
      const int w = paper.Canvas.TextWidth(Letter);
      if (w > width) width = w, best = Letter;
    };
    for (char c = ' '; c <= '~'; ++c) consider(std::string(1, c));
    for (char32_t c = U'А'; c <= U'я'; ++c) {
      std::string letter;
      AppendUtf8(letter, c);
      consider(letter);
    }
    consider("Ё");
    consider("ё");
    return best;
  }
};

struct Drawn {
  std::string Text;
  int X;
  Box Ink;  // empty for a text with no visible pixels (blanks)
  std::string Font;
  int Size;
};

class OverlayTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_TRUE(Start());
    ToMainMenu();
    Form->OnTextDrawn = [this](TCanvas& C, int X, int Y, const std::string& Text) {
      Box ink = Scratch::Ink(C.Font(), X, Y, Text);
      // Over a solid brush the text's whole cell is painted.
      if (C.Brush().Style() != TBrushStyle::bsClear) {
        const SIZE cell = C.TextExtent(Text);
        const Box box{X, Y, X + static_cast<int>(cell.cx), Y + static_cast<int>(cell.cy)};
        ink = ink.Empty() ? box
                          : Box{std::min(ink.Left, box.Left), std::min(ink.Top, box.Top), std::max(ink.Right, box.Right),
                                std::max(ink.Bottom, box.Bottom)};
      }
      Texts.push_back({Text, X, ink, C.Font().Name(), C.Font().Size()});
    };
  }
  // The texts of one frame.
  const std::vector<Drawn>& DrawFrame() {
    Texts.clear();
    Frame();
    return Texts;
  }
  const Drawn* Find(const std::string& Text) const {
    for (const Drawn& d : Texts)
      if (d.Text == Text) return &d;
    return nullptr;
  }
  // Ten of the widest letter in the font of the record names (the name field's too).
  std::string WideName() {
    TopRanks[1] = TTopRank{"x", 1};
    Form->CurrentScreen = "topranks";
    DrawFrame();
    const Drawn* x = Find("x");
    if (!x) return {};
    TFont font;
    font.SetName(x->Font);
    font.SetSize(x->Size);
    std::string name;
    const std::string letter = Scratch::WidestLetter(font);
    for (int i = 0; i < 10; ++i) name += letter;
    return name;
  }
  // The room for texts inside a frame of the art, where its sprite stands.
  static Box On(const TImageSprite* Sprite, const TTextFrame& F) {
    const int x = static_cast<int>(Sprite->X), y = static_cast<int>(Sprite->Y), m = TextFrameMargin;
    return {x + F.X0 + m, y + F.Y0 + m, x + F.X1 - m, y + F.Y1 - m};
  }
  // The result screens type out their lines once the doors have closed (the 50 ms timer
  // runs only with the music library, which the fixture has not).
  void DoorsClosed() {
    Form->Stvorka1->Y = 0;
    Form->Stvorka2->Y = 278;
    Frame();
    Form->ResultStep = 0;
    for (int i = 0; i < 30; ++i) Form->Timer_statTimer(nullptr);
  }
  // The frame timer's rate: Frames frames within one second of the clock.
  void FrameRate(int Frames) {
    Frame(1000);  // ends the second being counted
    for (int i = 1; i < Frames; ++i) Frame(0);
    Frame(1000);
  }

  std::vector<Drawn> Texts;
};

// One screen with the longest values it can show, and the frames of the art its texts
// stand on (none: they stand free on the picture and need only the screen).
struct Case {
  std::string Name;
  std::function<void()> Show;
  std::function<std::vector<Box>(game::TMainForm&)> Frames;
  int Texts;  // drawn with ink, at least
  // Drawing other than one frame, for a text drawn outside the frames.
  std::function<void()> Draw = nullptr;
};

TEST_F(OverlayTest, EveryTextLiesOnTheScreenAndInsideItsFrame) {
  const Box screen{0, 0, 800, 600};
  auto none = [](TMainForm&) { return std::vector<Box>{}; };
  std::vector<Case> cases;
  for (int d = 0; d <= 2; ++d)
    cases.push_back({"victory, difficulty " + std::to_string(d),
                     [this, d] {
                       Player.Difficulty = d;
                       Player.Score = Largest;
                       Form->gotovictory();
                     },
                     [](TMainForm& F) { return std::vector<Box>{On(F.Background, VictoryFrame)}; }, 3});
  for (int kind = 1; kind <= EnemyKindCount; ++kind)
    cases.push_back({"book, kind " + std::to_string(kind),
                     [this, kind] {
                       SeenEnemyKinds.Kinds[1] = kind;
                       SeenEnemyKinds.Count = 1;
                       SeenEnemyKinds.SelectedBookEntry = 1;
                       Form->HideShowBook(1, 1);
                       Form->CurrentScreen = "book";
                     },
                     [](TMainForm& F) {
                       return std::vector<Box>{On(F.BookBackground, BookStatsFrame), On(F.BookBackground, BookLinesFrame)};
                     },
                     4});
  // Each result line shows its first 30 letters.
  auto largestCounters = [] {
    Player.BonusesTaken = Largest / 2;
    Player.BonusesMissed = Largest / 2;
    Player.Kills = Largest;
    Player.LevelScore = Largest;
    Player.Score = Largest;
  };
  auto onTheDoor = [](TMainForm& F) { return std::vector<Box>{On(F.Stvorka2, ResultsFrame)}; };
  for (int d = 0; d <= 2; ++d) {
    cases.push_back({"level complete, difficulty " + std::to_string(d),
                     [this, d, largestCounters] {
                       Player.Difficulty = d;
                       largestCounters();
                       Form->CurrentScreen = "levelcomplete";
                       DoorsClosed();
                     },
                     onTheDoor, 8});
    cases.push_back({"game over, difficulty " + std::to_string(d),
                     [this, d, largestCounters] {
                       Player.Difficulty = d;
                       largestCounters();
                       Form->ShowGameOver(1);
                       DoorsClosed();
                     },
                     onTheDoor, 8});
  }
  cases.push_back({"new level, longest times",
                   [this] {
                     Player.LevelTime = Largest;
                     Player.BestTimes[0] = Largest;
                     Player.BestTimes[1] = Largest;
                     Form->BestTimeSlot = 1;
                     Form->CurrentScreen = "newlevel";
                     DoorsClosed();
                   },
                   onTheDoor, 6});
  cases.push_back({"brightness 100",
                   [this] {
                     Settings.Brightness = 100;
                     Form->HideShowMainMenu(0);
                     Form->HideShowGraphicOptions(1);
                     Form->CurrentScreen = "graphicoptions";
                   },
                   [](TMainForm& F) { return std::vector<Box>{On(F.Background, MenuFrame)}; }, 2});
  cases.push_back({"menus' version line", [this] { Form->CurrentScreen = "mainmenu"; }, none, 1});
  // A game's score has at most 19 digits; one read from the settings file at most 11 characters.
  cases.push_back({"records, widest names and scores",
                   [this] {
                     const std::string name = WideName();
                     for (int i = 1; i <= TopRankCount; ++i) TopRanks[i] = TTopRank{name, Largest};
                     Form->HideShowMainMenu(0);
                     Form->HideShowTopRanks(1);
                     Form->CurrentScreen = "topranks";
                   },
                   [](TMainForm& F) { return std::vector<Box>{On(F.Background, RecordsFrame)}; }, 20});
  cases.push_back({"name entry, ten widest letters",
                   [this] {
                     const std::string name = WideName();
                     Form->GoToEnterName();
                     headless::InjectText(name, BackendWindowOf(Form->Handle()));
                     Frame();
                     ASSERT_EQ(Form->NameEntryText(), name);
                   },
                   [](TMainForm& F) { return std::vector<Box>{On(F.EnterName, NameFrame)}; }, 1});
  // Four digits: a frame clears and draws the whole back surface, ten thousand a second are
  // out of reach. The font's digits share one width.
  cases.push_back({"frame rate of four digits",
                   [this] {
                     Settings.ShowFrameRate = true;
                     Form->CurrentScreen = "game";
                     FrameRate(1000);
                   },
                   none, 1});
  cases.push_back({"display mode line", [] {}, none, 1, [this] { Form->DXDrawRestoreSurface(nullptr); }});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Show();
    Texts.clear();
    if (c.Draw) c.Draw();
    else Frame();
    const std::vector<Box> frames = c.Frames(*Form);
    int inked = 0;
    for (const Drawn& d : Texts) {
      if (d.Ink.Empty()) continue;
      ++inked;
      EXPECT_TRUE(d.Ink.Inside(screen)) << "\"" << d.Text << "\" " << d.Ink << " leaves the screen";
      if (frames.empty() || d.Text == VersionText) continue;
      const bool framed = std::any_of(frames.begin(), frames.end(), [&](const Box& f) { return d.Ink.Inside(f); });
      std::ostringstream room;
      for (const Box& f : frames) room << " " << f;
      EXPECT_TRUE(framed) << "\"" << d.Text << "\" " << d.Ink << " leaves its frame:" << room.str();
    }
    EXPECT_GE(inked, c.Texts);
    // The next screen's clocks and rolls start from a fresh record, not from the largest values.
    Player = TPlayer{};
  }
}

// A line keeps its place where it fits; one that does not moves left just so far that it
// ends at its frame's (or the screen's) edge.
TEST_F(OverlayTest, ALongLineMovesLeftOnlyAsFarAsItMust) {
  const int victoryRight = VictoryFrame.X1 - TextFrameMargin;
  struct Line {
    std::string Text;
    int X, Right;  // its place, and the edge it must not pass
    bool Fits;
  };
  const std::vector<Line> lines = {
      {"Уровень сложности: Легкий", 400, victoryRight, true},
      {"Уровень сложности: Трудный", 400, victoryRight, true},
      {"Уровень сложности: Нормальный", 400, victoryRight, false},
      {"Очки: 9223372036854775807", 400, victoryRight, true},
      {"(Кликните левой кнопкой мыши для выхода)", 400, victoryRight, false},
      {"FPS:60", 720, 800, true},
      {"FPS:1000", 720, 800, false},
  };
  std::vector<Drawn> seen;
  auto keep = [&] {
    const std::vector<Drawn>& texts = DrawFrame();
    seen.insert(seen.end(), texts.begin(), texts.end());
  };
  Player.Score = Largest;
  Form->gotovictory();
  for (int d = 0; d <= 2; ++d) {
    Player.Difficulty = d;
    keep();
  }
  Settings.ShowFrameRate = true;
  Form->CurrentScreen = "game";
  FrameRate(60);
  keep();
  FrameRate(1000);
  keep();
  Texts = seen;
  for (const Line& l : lines) {
    SCOPED_TRACE(l.Text);
    const Drawn* d = Find(l.Text);
    ASSERT_NE(d, nullptr);
    EXPECT_LE(d->Ink.Right, l.Right);
    if (l.Fits) EXPECT_EQ(d->X, l.X);
    else EXPECT_GE(d->Ink.Right, l.Right - 2) << d->X;  // no further than the edge asks
  }
}

}  // namespace
