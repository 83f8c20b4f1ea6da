// The standard controls of the forms toolkit. The text field keeps its text in UTF-8 and
// counts its limit and caret in characters; typed text reaches it as WM_CHAR (one Unicode
// code point each), the editing keys as key messages. Its model works whether or not the
// field is ever drawn (the game shows the text on its own surface).
#pragma once

#include <string>
#include <string_view>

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
  void WndProc(TMessage& Message) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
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

}  // namespace platform
