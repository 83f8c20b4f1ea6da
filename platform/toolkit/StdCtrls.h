// The standard controls of the forms toolkit: label, button, check box, list box and the
// text field. The text field keeps its text in UTF-8 and
// counts its limit and caret in characters; typed text reaches it as WM_CHAR (one Unicode
// code point each), the editing keys as key messages. Its model works whether or not the
// field is ever drawn (the game shows the text on its own surface).
#pragma once

#include <string>
#include <string_view>

#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Controls.h"

namespace platform {

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomEdit"; }

  const std::string& Text() const { return FText; }
  // Replaces the text and puts the caret at its end. Not cut to MaxLength: the limit is
  // the user's, as typing goes.
  void SetText(std::string_view Value);
  void Clear() { SetText({}); }
  // The text's length in characters.
  int GetTextLen() const;

  // Most characters the user may type (0: no limit).
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  // The caret: characters before it.
  int SelStart() const { return FCaret; }
  void SetSelStart(int Value);
  bool ReadOnly = false;

  TNotifyEvent OnChange;

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
  void PaintWindow(HDC DC) override;
  virtual void Change();

 private:
  // Byte offset of the character at Index.
  std::size_t Offset(int Index) const;
  std::string FText;
  int FMaxLength = 0;
  int FCaret = 0;
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
  std::string ClassName() const override { return "TEdit"; }
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

// A text on the form, drawn by its parent; it can be clicked.
class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomLabel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  // The label takes the size of its text (on every change of text, font or wrapping).
  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // Without its own background the parent shows through.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // "&" marks the next character as the accelerator (drawn underlined); "&&" is "&".
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);

  void Loaded() override;

 protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;
  // Draws (or, with DT_CALCRECT, measures into Rect) the caption by Flags.
  virtual void DoDrawText(TRect& Rect, UINT Flags);
  // Takes the text's size when AutoSize.
  virtual void AdjustBounds();
  // The text flags of the alignment and wrapping.
  UINT TextFlags() const;
  // Runs Draw with the canvas on a device context: while painting the one being painted,
  // else one for measuring.
  void WithCanvas(const std::function<void()>& Draw);

 private:
  TAlignment FAlignment = TAlignment::taLeftJustify;
  TTextLayout FLayout = TTextLayout::tlTop;
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  bool FPainting = false;
};

class TLabel : public TCustomLabel {
 public:
  using TCustomLabel::TCustomLabel;
  std::string ClassName() const override { return "TLabel"; }
};

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

// A push button: clicked by the mouse (released over it), by Space, and by Enter while it
// has the focus or is the default button; Escape clicks the cancel button.
class TButton : public TCustomControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }

  bool Default = false;
  bool Cancel = false;
  // Given to the form (ending a modal form) when clicked.
  int ModalResult = mrNone;
  void Click() override;
  bool Down() const { return FDown; }

 protected:
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void Paint() override;
  // The face's content (caption) inside R, which the frame left.
  virtual void PaintContent(TRect R, bool Pressed);
  bool ShowsDefault() const;

 private:
  void SetDown(bool Value);
  bool FDown = false;      // drawn pressed
  bool FTracking = false;  // the left button went down on us
  bool FSpace = false;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A box with a caption beside it; a click or Space toggles it.
class TCheckBox : public TCustomControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCheckBox"; }

  bool Checked() const { return FState == TCheckBoxState::cbChecked; }
  // Fires OnClick when it changes, as a click does.
  void SetChecked(bool Value);
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState Value);
  // The box on the left of the caption (taRightJustify) or on its right (taLeftJustify).
  TAlignment Alignment = TAlignment::taRightJustify;
  void Click() override;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void Paint() override;

 private:
  TCheckBoxState FState = TCheckBoxState::cbUnchecked;
  bool FToggling = false;
};

// A sunken list of strings, one selected (ItemIndex, -1: none). Clicks and the arrow,
// Home, End and page keys select, and fire OnClick.
class TListBox : public TCustomControl {
 public:
  explicit TListBox(TComponent* AOwner);
  std::string ClassName() const override { return "TListBox"; }

  TStringList& Items() { return FItems; }
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  // Each item's height (0: the font's line height and 2 pixels).
  int ItemHeight() const;
  void SetItemHeight(int Value);
  // The first item shown.
  int TopIndex() const { return FTopIndex; }
  void SetTopIndex(int Value);
  // The item at a point of the client area, or -1.
  int ItemAtPos(TPoint Pos) const;
  int VisibleItems() const;

 protected:
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Paint() override;

 private:
  void Select(int Index);
  TStringList FItems;
  int FItemHeight = 0;
  int FItemIndex = -1;
  int FTopIndex = 0;
};

}  // namespace platform
