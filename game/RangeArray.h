// A fixed array indexed over [Lo, Hi], as the game's tables are numbered (missions, levels
// and kinds from 1, path points from 0). An index outside the range throws rather than
// reading a neighbouring table.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

namespace game {

template <class T, int Lo, int Hi>
struct TRangeArray {
  static_assert(Hi >= Lo);
  static constexpr int Low = Lo;
  static constexpr int High = Hi;
  static constexpr int Count = Hi - Lo + 1;

  std::array<T, Count> Items{};

  static constexpr bool InRange(int Index) { return Index >= Lo && Index <= Hi; }
  constexpr T& operator[](int Index) { return Items[Slot(Index)]; }
  constexpr const T& operator[](int Index) const { return Items[Slot(Index)]; }
  constexpr auto begin() { return Items.begin(); }
  constexpr auto end() { return Items.end(); }
  constexpr auto begin() const { return Items.begin(); }
  constexpr auto end() const { return Items.end(); }
  friend constexpr bool operator==(const TRangeArray&, const TRangeArray&) = default;

 private:
  static constexpr std::size_t Slot(int Index) {
    if (!InRange(Index)) throw std::out_of_range("table index out of range");
    return static_cast<std::size_t>(Index - Lo);
  }
};

}  // namespace game
