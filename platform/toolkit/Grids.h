// The string grid: a table of text cells with fixed (heading) rows and columns, one
// selected cell or row, and columns that the mouse can size. No scroll bars: the rows
// scroll with the selection and the wheel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/Controls.h"

namespace platform {

enum TGridOption : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goColSizing = 1u << 5,
  goRowSelect = 1u << 6,
};
using TGridOptions = unsigned;

class TStringGrid : public TCustomControl {
 public:
  explicit TStringGrid(TComponent* AOwner);
  std::string ClassName() const override { return "TStringGrid"; }

  int ColCount() const { return FColCount; }
  void SetColCount(int Value);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int Value);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int Value);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int Value);
  // Sets every column's width / every row's height.
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int Value);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int Value);
  int ColWidths(int Col) const;
  void SetColWidths(int Col, int Value);
  TGridOptions Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

  // Empty outside the grid; writing outside it does nothing.
  const std::string& Cells(int Col, int Row) const;
  void SetCells(int Col, int Row, const std::string& Value);
  // Empties every cell of a row.
  void ClearRow(int Row);

  // The selected cell (always a non-fixed one, when the grid has any).
  int Col() const { return FCol; }
  void SetCol(int Value);
  int Row() const { return FRow; }
  void SetRow(int Value);
  // The first non-fixed row shown.
  int TopRow() const { return FTopRow; }
  void SetTopRow(int Value);
  // The cell under a point of the client area; false outside every cell.
  bool MouseToCell(int X, int Y, int& ACol, int& ARow);

  // While updating, changes do not repaint; the end repaints once.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();

  // Asked before the selection moves to a cell; CanSelect false keeps it where it is.
  std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;

 protected:
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Paint() override;

 private:
  void Changed();
  void Select(int ACol, int ARow);
  int ColLeft(int Col) const;
  int RowTop(int Row) const;  // -1 when the row is scrolled away
  int VisibleRows() const;
  int FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
  int FDefaultColWidth = 64, FDefaultRowHeight = 24;
  std::vector<int> FColWidths;
  std::vector<std::vector<std::string>> FCells;  // [row][col]
  int FCol = 1, FRow = 1, FTopRow = 1;
  int FUpdating = 0;
  int FSizingCol = -1;
};

}  // namespace platform
