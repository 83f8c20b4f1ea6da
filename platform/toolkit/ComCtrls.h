// The page control: tabs along the top, one page shown at a time.
#pragma once

#include <vector>

#include "platform/toolkit/Controls.h"

namespace platform {

class TPageControl;

// A page: its caption is the tab's text; the controls on it show while it is active.
class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  std::string ClassName() const override { return "TTabSheet"; }

  TPageControl* PageControl() const { return FPageControl; }
  // Puts the page last into the control (nullptr takes it out).
  void SetPageControl(TPageControl* Value);
  int PageIndex() const;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
};

class TPageControl : public TCustomControl {
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  std::string ClassName() const override { return "TPageControl"; }

  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Pages(int Index) const { return FPages.at(static_cast<std::size_t>(Index)); }
  TTabSheet* ActivePage() const { return FActivePage; }
  // Shows the page (nullptr: none); fires nothing (as when set by the program).
  void SetActivePage(TTabSheet* Page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int Index);

  int TabHeight();
  // The tab under a point of the client area, or -1.
  int TabAtPos(TPoint Pos);
  // Where the pages lie.
  TRect DisplayRect();
  // After the user chose another page (click or arrow keys).
  TNotifyEvent OnChange;

 protected:
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Paint() override;

 private:
  friend class TTabSheet;
  std::vector<TRect> TabRects();
  void LayoutPages();
  void ChangeByUser(int Index);
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};

}  // namespace platform
