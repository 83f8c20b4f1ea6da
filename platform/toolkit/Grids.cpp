// The string grid: cells, selection, column sizing and drawing.
#include "platform/toolkit/Grids.h"

#include <algorithm>

#include "platform/core/VirtualKeys.h"

namespace platform {

namespace {
constexpr int kBorder = 2;  // the sunken edge round the cells
}

TStringGrid::TStringGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  // OnClick follows a cell chosen by the mouse.
  ControlStyle &= ~static_cast<unsigned>(csClickEvents);
  Width = 320;
  Height = 120;
  TabStop = true;
  // Asks the dialog manager to pass arrow keys on to KeyDown.
  FDialogCode = DLGC_WANTARROWS;
  SetColor(clWindow);
  // One width per column and a FColCount-wide row of empty strings per row; the count setters keep
  // both sizes equal to the counts.
  FColWidths.assign(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  FCells.assign(static_cast<std::size_t>(FRowCount), std::vector<std::string>(static_cast<std::size_t>(FColCount)));
}

// While FUpdating is nonzero, repaints wait. EndUpdate repaints once when the count reaches zero,
// and extra calls at zero do nothing.
void TStringGrid::Changed() {
  if (FUpdating == 0) Invalidate();
}

void TStringGrid::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0) Invalidate();
}

void TStringGrid::SetColCount(int Value) {
  // Keeps at least one column; new columns take FDefaultColWidth. Fixed columns are capped at
  // count-1 so one selectable column remains: 2 columns with 2 fixed leaves 1 fixed.
  Value = std::max(1, Value);
  FColCount = Value;
  FColWidths.resize(static_cast<std::size_t>(Value), FDefaultColWidth);
  for (auto& row : FCells) row.resize(static_cast<std::size_t>(Value));
  FFixedCols = std::min(FFixedCols, Value - 1);
  // Re-clamps the current cell into the new bounds.
  Select(FCol, FRow);
  Changed();
}

void TStringGrid::SetRowCount(int Value) {
  Value = std::max(1, Value);
  FRowCount = Value;
  // New rows get FColCount empty cells.
  FCells.resize(static_cast<std::size_t>(Value), std::vector<std::string>(static_cast<std::size_t>(FColCount)));
  FFixedRows = std::min(FFixedRows, Value - 1);
  Select(FCol, FRow);
  Changed();
}

void TStringGrid::SetFixedCols(int Value) {
  FFixedCols = std::clamp(Value, 0, FColCount - 1);
  Select(FCol, FRow);
  Changed();
}

void TStringGrid::SetFixedRows(int Value) {
  FFixedRows = std::clamp(Value, 0, FRowCount - 1);
  Select(FCol, FRow);
  Changed();
}

void TStringGrid::SetDefaultColWidth(int Value) {
  FDefaultColWidth = std::max(0, Value);
  // Resets every column, dropping widths set by SetColWidths or by dragging.
  std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
  Changed();
}

void TStringGrid::SetDefaultRowHeight(int Value) {
  FDefaultRowHeight = std::max(1, Value);
  // Row height changes VisibleRows, so the top row is clamped again.
  SetTopRow(FTopRow);
  Changed();
}

int TStringGrid::ColWidths(int Col) const {
  return Col >= 0 && Col < FColCount ? FColWidths[static_cast<std::size_t>(Col)] : 0;
}

void TStringGrid::SetColWidths(int Col, int Value) {
  if (Col < 0 || Col >= FColCount) return;
  FColWidths[static_cast<std::size_t>(Col)] = std::max(0, Value);
  Changed();
}

const std::string& TStringGrid::Cells(int Col, int Row) const {
  // Out-of-range reads return one shared empty string.
  static const std::string none;
  if (Col < 0 || Row < 0 || Col >= FColCount || Row >= FRowCount) return none;
  return FCells[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Col)];
}

void TStringGrid::SetCells(int Col, int Row, const std::string& Value) {
  if (Col < 0 || Row < 0 || Col >= FColCount || Row >= FRowCount) return;
  FCells[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Col)] = Value;
  Changed();
}

void TStringGrid::ClearRow(int Row) {
  if (Row < 0 || Row >= FRowCount) return;
  for (auto& c : FCells[static_cast<std::size_t>(Row)]) c.clear();
  Changed();
}

int TStringGrid::VisibleRows() const {
  // Each row takes its height plus a one-pixel line. With Height 120, 1 fixed row and height 24:
  // 120-4-25 = 91, and 91/25 = 3 rows. The result is never below 1.
  int h = Height - 2 * kBorder - FFixedRows * (FDefaultRowHeight + 1);
  return std::max(1, h / (FDefaultRowHeight + 1));
}

void TStringGrid::SetTopRow(int Value) {
  // The top row ranges over FFixedRows..RowCount-VisibleRows: 10 rows, 1 fixed and 3 visible allow
  // 1..7. An unchanged value causes no repaint.
  const int last = std::max(FFixedRows, FRowCount - VisibleRows());
  const int v = std::clamp(Value, FFixedRows, last);
  if (v == FTopRow) return;
  FTopRow = v;
  Changed();
}

void TStringGrid::Select(int ACol, int ARow) {
  // The selection never lands on a fixed cell.
  FCol = std::clamp(ACol, FFixedCols, FColCount - 1);
  FRow = std::clamp(ARow, FFixedRows, FRowCount - 1);
  // Scrolls just enough to show the row: with top 1 and 3 visible, row 6 sets top 4. Otherwise the
  // top is only re-clamped; callers follow with Changed.
  if (FRow < FTopRow) SetTopRow(FRow);
  else if (FRow >= FTopRow + VisibleRows()) SetTopRow(FRow - VisibleRows() + 1);
  else SetTopRow(FTopRow);
}

void TStringGrid::SetCol(int Value) {
  Select(Value, FRow);
  Changed();
}

void TStringGrid::SetRow(int Value) {
  Select(FCol, Value);
  Changed();
}

int TStringGrid::ColLeft(int Col) const {
  int x = kBorder;
  // Each column adds its width plus one line pixel, so ColLeft(FColCount) lies past the last line.
  for (int c = 0; c < Col && c < FColCount; ++c) x += FColWidths[static_cast<std::size_t>(c)] + 1;
  return x;
}

int TStringGrid::RowTop(int Row) const {
  // Fixed rows stay put whatever the scroll, and rows scrolled off give -1. With 1 fixed row, top
  // 4 and height 24, row 4 starts at 2+25 = 27.
  if (Row < FFixedRows) return kBorder + Row * (FDefaultRowHeight + 1);
  if (Row < FTopRow) return -1;
  return kBorder + (FFixedRows + Row - FTopRow) * (FDefaultRowHeight + 1);
}

bool TStringGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) {
  ACol = ARow = -1;
  for (int c = 0; c < FColCount; ++c) {
    const int l = ColLeft(c);
    // Each band includes the line pixel on its right, so bands do not overlap.
    if (X >= l && X < l + FColWidths[static_cast<std::size_t>(c)] + 1) ACol = c;
  }
  for (int r = 0; r < FRowCount; ++r) {
    const int t = RowTop(r);
    if (t >= 0 && Y >= t && Y < t + FDefaultRowHeight + 1) ARow = r;
  }
  // False, with -1 left in the missed coordinate, unless both a column and a row were hit.
  return ACol >= 0 && ARow >= 0;
}

void TStringGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  // On a heading, near a column's right edge: size that column.
  if ((Options & goColSizing) && FFixedRows > 0 && Y < RowTop(FFixedRows)) {
    for (int c = 0; c < FColCount; ++c) {
      const int right = ColLeft(c) + FColWidths[static_cast<std::size_t>(c)];
      // Within 2 pixels either side of the column's right line.
      if (X >= right - 2 && X <= right + 2) {
        // The drag goes on in MouseMove until MouseUp, and no cell is selected.
        FSizingCol = c;
        return;
      }
    }
  }
  int col, row;
  // Misses and fixed cells are ignored.
  if (!MouseToCell(X, Y, col, row) || col < FFixedCols || row < FFixedRows) return;
  bool can = true;
  // The handler may clear can to refuse the move.
  if (OnSelectCell) OnSelectCell(this, col, row, can);
  if (!can) return;
  Select(col, row);
  Changed();
  // Click fires only here, since csClickEvents was cleared.
  Click();
}

void TStringGrid::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  // The width becomes the distance from the column's left edge to the mouse, at least 1.
  if (FSizingCol >= 0) SetColWidths(FSizingCol, std::max(1, X - ColLeft(FSizingCol)));
}

void TStringGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Ends any column drag.
  FSizingCol = -1;
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TStringGrid::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  int col = FCol, row = FRow;
  switch (Key) {
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    // Page keys move by one screenful of rows.
    case VK_PRIOR: row -= VisibleRows(); break;
    case VK_NEXT: row += VisibleRows(); break;
    case VK_HOME: row = FFixedRows; break;
    case VK_END: row = FRowCount - 1; break;
    // With goRowSelect, left and right change nothing.
    case VK_LEFT: if (!(Options & goRowSelect)) --col; break;
    case VK_RIGHT: if (!(Options & goRowSelect)) ++col; break;
    default: return;
  }
  col = std::clamp(col, FFixedCols, FColCount - 1);
  row = std::clamp(row, FFixedRows, FRowCount - 1);
  // No OnSelectCell when the clamped cell is unchanged, e.g. Up on the first scrollable row.
  if (col == FCol && row == FRow) return;
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, col, row, can);
  if (!can) return;
  Select(col, row);
  Changed();
}

void TStringGrid::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEWHEEL:
      // The high word of WParam is the signed wheel delta, 120 per notch. Rolling away gives a
      // positive delta and scrolls up: 240 moves the top by -2. The message is not passed on.
      SetTopRow(FTopRow - static_cast<std::int16_t>(Message.WParam >> 16) / 120);
      return;
    case WM_SIZE:
      // A new height changes VisibleRows, so the top is re-clamped before the base handles the
      // message.
      SetTopRow(FTopRow);
      break;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

void TStringGrid::Paint() {
  TCanvas& c = *Canvas();
  TRect frame = ClientRect();
  // BF_ADJUST shrinks frame to inside the edge; the clip keeps the cells from painting over it.
  DrawEdge(c.Handle(), &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  IntersectClipRect(c.Handle(), frame.Left, frame.Top, frame.Right, frame.Bottom);
  c.Font().Assign(Font());
  const bool rowSelect = Options & goRowSelect;
  for (int r = 0; r < FRowCount; ++r) {
    const int top = RowTop(r);
    // Skips rows scrolled off; drawing stops at the first row below the frame and the first column
    // past its right edge.
    if (top < 0) continue;
    if (top >= frame.Bottom) break;
    for (int col = 0; col < FColCount; ++col) {
      const int left = ColLeft(col);
      if (left >= frame.Right) break;
      // The cell excludes its line pixel, which is drawn at cell.Right and cell.Bottom.
      const TRect cell = Rect(left, top, left + FColWidths[static_cast<std::size_t>(col)], top + FDefaultRowHeight);
      const bool fixed = r < FFixedRows || col < FFixedCols;
      // Fixed cells never highlight; with goRowSelect the whole current row does.
      const bool selected = !fixed && r == FRow && (rowSelect || col == FCol);
      c.Brush().SetStyle(TBrushStyle::bsSolid);
      c.Brush().SetColor(fixed ? clBtnFace : selected ? clHighlight : Color());
      c.FillRect(cell);
      // The lines right and below each cell.
      const bool vert = fixed ? (Options & goFixedVertLine) : (Options & goVertLine);
      const bool horz = fixed ? (Options & goFixedHorzLine) : (Options & goHorzLine);
      c.Pen().SetColor(fixed ? cl3DDkShadow : clBtnFace);
      if (vert) {
        c.MoveTo(cell.Right, cell.Top);
        c.LineTo(cell.Right, cell.Bottom + 1);
      }
      if (horz) {
        c.MoveTo(cell.Left, cell.Bottom);
        c.LineTo(cell.Right + 1, cell.Bottom);
      }
      if (fixed) {
        TRect edge = cell;
        DrawEdge(c.Handle(), &edge, BDR_RAISEDINNER, BF_RECT);
      }
      const std::string& text = FCells[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
      if (!text.empty()) {
        // Text is inset 2 pixels, and the clear brush keeps the cell's fill behind it.
        TRect t = Rect(cell.Left + 2, cell.Top + 2, cell.Right - 2, cell.Bottom);
        c.Font().SetColor(!Enabled() ? clGrayText : selected ? clHighlightText : Font().Color());
        c.Brush().SetStyle(TBrushStyle::bsClear);
        c.DrawText(text, t, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
      }
    }
  }
  // Drawn only while focused and with the current row on screen.
  if (Focused() && FRow >= FFixedRows && RowTop(FRow) >= 0) {
    const int top = RowTop(FRow);
    const int left = rowSelect ? ColLeft(FFixedCols) : ColLeft(FCol);
    // In row-select mode this spans from the first scrollable column to just before the last
    // column's line.
    const int right = rowSelect ? ColLeft(FColCount) - 1 : ColLeft(FCol) + FColWidths[static_cast<std::size_t>(FCol)];
    c.Brush().SetColor(clHighlight);
    c.DrawFocusRect(Rect(left, top, right, top + FDefaultRowHeight));
  }
}

}  // namespace platform
