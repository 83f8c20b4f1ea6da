// Shapes as values, so a model is a list of parts that can be moved, scaled and shaded.
#pragma once

#include <vector>

#include "tools/mkdata/Raster.h"

namespace mkdata {

struct Shape {
  enum Kind { Poly, Ellipse, Capsule, Box } K = Poly;
  std::vector<V2> Points;  // Poly
  V2 C, A, B;              // Ellipse/Box centre; Capsule ends
  float Rx = 0, Ry = 0, Width = 0, Round = 0;

  static Shape Polygon(std::vector<V2> P) {
    Shape s;
    s.K = Poly;
    s.Points = std::move(P);
    return s;
  }
  // Right half given, mirrored about Cx.
  static Shape Sym(const std::vector<V2>& Half, float Cx) { return Polygon(MirrorX(Half, Cx)); }
  // The mirror image of an outline about Cx (for pieces off the axis, drawn in pairs).
  static Shape Mirrored(const std::vector<V2>& P, float Cx) {
    std::vector<V2> m;
    for (auto it = P.rbegin(); it != P.rend(); ++it) m.push_back(V2{2 * Cx - it->X, it->Y});
    return Polygon(std::move(m));
  }
  static Shape Ell(V2 C, float Rx, float Ry) {
    Shape s;
    s.K = Ellipse;
    s.C = C, s.Rx = Rx, s.Ry = Ry;
    return s;
  }
  static Shape Cap(V2 A, V2 B, float W) {
    Shape s;
    s.K = Capsule;
    s.A = A, s.B = B, s.Width = W;
    return s;
  }
  static Shape Rect(V2 C, float Hw, float Hh, float Round = 0) {
    Shape s;
    s.K = Box;
    s.C = C, s.Rx = Hw, s.Ry = Hh, s.Round = Round;
    return s;
  }
  float Sd(V2 P) const {
    switch (K) {
      case Poly: return SdPolygon(P, Points);
      case Ellipse: return SdEllipse(P, C, Rx, Ry);
      case Capsule: return SdSegment(P, A, B, Width);
      case Box: return SdBox(P, C, Rx, Ry, Round);
    }
    return 1e9f;
  }
  void Bounds(float& X0, float& Y0, float& X1, float& Y1) const {
    switch (K) {
      case Poly:
        X0 = Y0 = 1e9f, X1 = Y1 = -1e9f;
        for (const V2& v : Points) X0 = std::min(X0, v.X), Y0 = std::min(Y0, v.Y), X1 = std::max(X1, v.X), Y1 = std::max(Y1, v.Y);
        return;
      case Ellipse:
      case Box: X0 = C.X - Rx, X1 = C.X + Rx, Y0 = C.Y - Ry, Y1 = C.Y + Ry; return;
      case Capsule:
        X0 = std::min(A.X, B.X) - Width, X1 = std::max(A.X, B.X) + Width;
        Y0 = std::min(A.Y, B.Y) - Width, Y1 = std::max(A.Y, B.Y) + Width;
        return;
    }
  }
  // Scaled by K about the origin, then moved by (Dx, Dy).
  Shape Placed(float K, float Dx, float Dy) const {
    Shape s = *this;
    auto f = [&](V2 v) { return V2{v.X * K + Dx, v.Y * K + Dy}; };
    for (V2& v : s.Points) v = f(v);
    s.C = f(C), s.A = f(A), s.B = f(B);
    s.Rx *= K, s.Ry *= K, s.Width *= K, s.Round *= K;
    return s;
  }
};

inline void Shade(Raster& R, const Shape& S, const Material& M, float Roll = 0, float Cx = 0, std::uint32_t Seed = 7,
                  float Alpha = 1) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  S.Bounds(x0, y0, x1, y1);
  ShadePart(R, x0, y0, x1, y1, [&](V2 p) { return S.Sd(p); }, M, Roll, Cx, Seed, Alpha);
}

}  // namespace mkdata
