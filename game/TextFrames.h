// Where the art leaves room for the game's texts: the frames that mkdata draws behind
// them, in pixels of the picture that holds each. The overlays end their long lines by them,
// and a test checks every text the game draws against the frame it stands on.
#pragma once

namespace game {

struct TTextFrame {
  int X0, Y0, X1, Y1;
};

// A text keeps this far inside its frame's edge: the rim's stroke and a little air.
inline constexpr int TextFrameMargin = 6;

// "background": the main menu and the option pages (the brightness line).
inline constexpr TTextFrame MenuFrame{228, 165, 572, 432};
// "topranks": the ten records, a score of 19 digits too.
inline constexpr TTextFrame RecordsFrame{130, 128, 670, 512};
// "finish_bg": the victory lines.
inline constexpr TTextFrame VictoryFrame{196, 380, 792, 540};
// "bg": the encyclopedia's picture, its name, price, defence and attack beside it, and its
// description lines.
inline constexpr TTextFrame BookArtFrame{60, 87, 224, 297};
inline constexpr TTextFrame BookStatsFrame{230, 92, 590, 186};
inline constexpr TTextFrame BookLinesFrame{230, 290, 590, 468};
// "stvorka2": the result lines.
inline constexpr TTextFrame ResultsFrame{100, 52, 700, 268};
// "enter_name": the name being typed, ten wide letters.
inline constexpr TTextFrame NameFrame{60, 44, 340, 84};

}  // namespace game
