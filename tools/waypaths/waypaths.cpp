// waypaths: makes game/data/waypaths.txt, the eight 400-point flight paths of the enemies.
//
// Each path is a smooth curve (centripetal Catmull-Rom) through a list of anchors. Some
// anchors are fixed points of the path (points 1, 99, 199, 299 and 399 must stand exactly
// there); the others shape the loops between them. Between two fixed points the curve is
// cut into equal lengths, so neighbouring points are evenly spaced. The output depends on
// nothing but this file: the same bytes on every run.
//
//   waypaths            writes the text to standard output
//   waypaths FILE       writes it to FILE
//   waypaths --help     the usage (exit 0); any other option is wrong usage (exit 2)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TPoint {
  double X, Y;
};

// An anchor of the curve; Index >= 0 pins it to that point of the path.
struct TAnchor {
  int Index;
  TPoint At;
};

struct TPathDesign {
  TPoint Start;  // point 0
  int MaxX;      // right edge of the path's area
  std::vector<TAnchor> Anchors;
};

constexpr int Points = 400;
constexpr int MinX = 100, MinY = 0, MaxY = 337;

// Anchors with Index -1 are shaping points only.
const TPathDesign kPaths[8] = {
    // 1: sweeps over the top, a wide loop on the right, a dive and back up.
    {{100, 25},
     730,
     {{1, {100, 25}},   {-1, {220, 110}}, {-1, {360, 60}},  {-1, {480, 130}}, {99, {614, 24}},
      {-1, {700, 120}}, {-1, {620, 230}}, {-1, {460, 240}}, {199, {336, 137}}, {-1, {250, 230}},
      {-1, {360, 310}}, {-1, {500, 300}}, {299, {552, 228}}, {-1, {650, 150}}, {-1, {560, 60}},
      {-1, {400, 40}},  {399, {241, 76}}}},
    // 2: down the left side, waves along the bottom, up the right side.
    {{398, 3},
     730,
     {{1, {398, 3}},    {-1, {300, 80}},  {-1, {150, 120}}, {-1, {240, 200}}, {99, {170, 288}},
      {-1, {280, 320}}, {-1, {400, 230}}, {-1, {480, 320}}, {199, {540, 297}}, {-1, {660, 300}},
      {-1, {720, 220}}, {-1, {600, 150}}, {299, {704, 114}}, {-1, {690, 30}}, {-1, {580, 60}},
      {-1, {500, 20}},  {399, {437, 0}}}},
    // 3: crosses the field from side to side, lower on each pass.
    {{100, 21},
     730,
     {{1, {100, 21}},   {-1, {300, 90}},  {-1, {500, 30}},  {99, {730, 71}},  {-1, {560, 160}},
      {-1, {330, 120}}, {199, {100, 186}}, {-1, {300, 260}}, {-1, {480, 320}}, {299, {661, 309}},
      {-1, {720, 230}}, {-1, {600, 150}}, {-1, {420, 130}}, {399, {291, 43}}}},
    // 4: an S through the middle, a hook on the right, a loop down the left.
    {{105, 0},
     730,
     {{1, {105, 0}},    {-1, {200, 120}}, {-1, {330, 60}},  {99, {485, 109}}, {-1, {560, 200}},
      {-1, {700, 150}}, {199, {628, 57}}, {-1, {500, 20}},  {-1, {420, 180}}, {299, {272, 232}},
      {-1, {130, 280}}, {-1, {120, 160}}, {399, {173, 73}}}},
    // 5: from the right corner down to the middle, two loops and a run back right.
    {{730, 35},
     730,
     {{1, {730, 35}},   {-1, {600, 150}}, {-1, {450, 120}}, {99, {328, 246}}, {-1, {200, 180}},
      {-1, {260, 80}},  {199, {336, 44}}, {-1, {460, 110}}, {-1, {380, 200}}, {-1, {230, 170}},
      {-1, {150, 90}},  {299, {198, 28}}, {-1, {280, 20}},  {-1, {420, 90}},  {-1, {540, 40}},
      {399, {654, 98}}}},
    // 6: quick loops over the left half.
    {{130, 43},
     730,
     {{1, {138, 44}},   {-1, {250, 150}}, {-1, {400, 130}}, {-1, {420, 40}},  {99, {311, 48}},
      {-1, {450, 150}}, {-1, {330, 250}}, {199, {175, 149}}, {-1, {120, 260}}, {-1, {330, 300}},
      {-1, {430, 200}}, {299, {232, 292}}, {-1, {110, 250}}, {-1, {200, 170}}, {399, {160, 90}}}},
    // 7: a fast run along the top, down the right, a swing along the bottom, home.
    {{100, 14},
     730,
     {{1, {100, 14}},   {-1, {260, 100}}, {-1, {450, 20}},  {99, {644, 28}},  {-1, {720, 150}},
      {-1, {600, 300}}, {199, {442, 214}}, {-1, {350, 300}}, {-1, {500, 330}}, {-1, {700, 280}},
      {299, {576, 221}}, {-1, {450, 120}}, {-1, {280, 180}}, {399, {132, 80}}}},
    // 8: the bosses' path: loops inside the left part of the field.
    {{100, 11},
     391,
     {{1, {100, 12}},   {-1, {250, 150}}, {-1, {380, 60}},  {-1, {300, 10}},  {99, {203, 45}},
      {-1, {120, 180}}, {-1, {250, 300}}, {-1, {380, 220}}, {199, {286, 108}}, {-1, {200, 30}},
      {-1, {120, 120}}, {-1, {180, 250}}, {-1, {330, 250}}, {-1, {380, 150}}, {299, {271, 52}},
      {-1, {200, 10}},  {-1, {110, 60}},  {-1, {150, 180}}, {-1, {300, 230}}, {-1, {250, 130}},
      {399, {100, 20}}}},
};

TPoint Lerp(TPoint A, TPoint B, double T) { return {A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T}; }

double Distance(TPoint A, TPoint B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

// Point at T in [0, 1] on the centripetal Catmull-Rom span from P1 to P2.
TPoint CatmullRom(TPoint P0, TPoint P1, TPoint P2, TPoint P3, double T) {
  auto knot = [](double t, TPoint a, TPoint b) { return t + std::max(std::sqrt(Distance(a, b)), 1e-6); };
  double t0 = 0, t1 = knot(t0, P0, P1), t2 = knot(t1, P1, P2), t3 = knot(t2, P2, P3);
  double t = t1 + (t2 - t1) * T;
  TPoint a1 = Lerp(P0, P1, (t - t0) / (t1 - t0));
  TPoint a2 = Lerp(P1, P2, (t - t1) / (t2 - t1));
  TPoint a3 = Lerp(P2, P3, (t - t2) / (t3 - t2));
  TPoint b1 = Lerp(a1, a2, (t - t0) / (t2 - t0));
  TPoint b2 = Lerp(a2, a3, (t - t1) / (t3 - t1));
  return Lerp(b1, b2, (t - t1) / (t2 - t1));
}

// The curve from anchor From to anchor To as a fine polyline.
std::vector<TPoint> Trace(const std::vector<TAnchor>& A, std::size_t From, std::size_t To) {
  constexpr int Steps = 256;
  auto at = [&](long i) {
    // Past the ends the curve continues straight.
    long n = static_cast<long>(A.size());
    if (i < 0) return Lerp(A[0].At, A[1].At, -1.0);
    if (i >= n) return Lerp(A[static_cast<std::size_t>(n - 2)].At, A[static_cast<std::size_t>(n - 1)].At, 2.0);
    return A[static_cast<std::size_t>(i)].At;
  };
  std::vector<TPoint> line{A[From].At};
  for (std::size_t s = From; s < To; ++s) {
    long i = static_cast<long>(s);
    for (int k = 1; k <= Steps; ++k)
      line.push_back(CatmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), static_cast<double>(k) / Steps));
  }
  return line;
}

// Count + 1 points evenly spaced along Line, its ends included.
std::vector<TPoint> Resample(const std::vector<TPoint>& Line, int Count) {
  std::vector<double> length{0.0};
  for (std::size_t i = 1; i < Line.size(); ++i) length.push_back(length.back() + Distance(Line[i - 1], Line[i]));
  std::vector<TPoint> out;
  std::size_t seg = 1;
  for (int k = 0; k <= Count; ++k) {
    double want = length.back() * k / Count;
    while (seg + 1 < Line.size() && length[seg] < want) ++seg;
    double span = length[seg] - length[seg - 1];
    double t = span > 0 ? (want - length[seg - 1]) / span : 0.0;
    out.push_back(Lerp(Line[seg - 1], Line[seg], std::clamp(t, 0.0, 1.0)));
  }
  return out;
}

int Clamp(double V, int Lo, int Hi) { return std::clamp(static_cast<int>(std::lround(V)), Lo, Hi); }

std::string MakeText() {
  std::string out =
      "# The enemies' flight paths, made by tools/waypaths: edit that program, not this file.\n"
      "# \"path N\", then its 400 points, one a line: index X Y (play-field pixels).\n";
  char line[64];
  for (int n = 1; n <= 8; ++n) {
    const TPathDesign& d = kPaths[n - 1];
    std::vector<TPoint> pts(Points);
    pts[0] = d.Start;
    std::size_t prev = 0;
    for (std::size_t a = 1; a < d.Anchors.size(); ++a) {
      if (d.Anchors[a].Index < 0) continue;
      int from = d.Anchors[prev].Index, to = d.Anchors[a].Index;
      std::vector<TPoint> even = Resample(Trace(d.Anchors, prev, a), to - from);
      for (int k = 0; k <= to - from; ++k) pts[static_cast<std::size_t>(from + k)] = even[static_cast<std::size_t>(k)];
      prev = a;
    }
    std::snprintf(line, sizeof line, "path %d\n", n);
    out += line;
    for (int p = 0; p < Points; ++p) {
      std::snprintf(line, sizeof line, "%d %d %d\n", p, Clamp(pts[static_cast<std::size_t>(p)].X, MinX, d.MaxX),
                    Clamp(pts[static_cast<std::size_t>(p)].Y, MinY, MaxY));
      out += line;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  static const char* const usage = "usage: waypaths [FILE]\n";
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  // An operand that looks like an option is a mistake, never a file name to write.
  if (argc > 2 || (argc == 2 && (argv[1][0] == '-' || argv[1][0] == '\0'))) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string text = MakeText();
  if (argc == 1) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    std::fprintf(stderr, "waypaths: cannot write %s\n", argv[1]);
    if (f) std::fclose(f);
    return 1;
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
