/*
 * Keeps an edit field's text as UTF-8 bytes while the caret and the length count code points, so
 * each edit turns a character index into a byte offset by decoding from the start in Offset.
 * KeyDown moves the caret and deletes one character, and KeyPress inserts a typed character. Each
 * change to the text goes through Change, which sends CM_TEXTCHANGED and calls OnChange.
 */
#include "platform/toolkit/StdCtrls.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/VirtualKeys.h"

namespace platform {

namespace {

int CharCount(std::string_view S) {
  int n = 0;
  // Each pass decodes one code point and counts it, so the result is the number of code points
  // DecodeUtf8 finds, not the byte count.
  for (std::size_t i = 0; i < S.size(); ++n) DecodeUtf8(S, i);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  Width = 121;
  Height = 21;
  TabStop = true;
  SetColor(clWindow);
}

std::size_t TCustomEdit::Offset(int Index) const {
  std::size_t i = 0;
  // Stops at the text's end, so an Index past the last character gives the byte size: for "aж",
  // Offset(2) is 3.
  for (int n = 0; n < Index && i < FText.size(); ++n) DecodeUtf8(FText, i);
  return i;
}

int TCustomEdit::GetTextLen() const { return CharCount(FText); }

void TCustomEdit::SetText(std::string_view Value) {
  // The caret moves to the end even when the text is unchanged.
  FCaret = CharCount(Value);
  if (FText == Value) return;
  FText = std::string(Value);
  Change();
}

void TCustomEdit::SetMaxLength(int Value) { FMaxLength = std::max(0, Value); }

void TCustomEdit::SetSelStart(int Value) { FCaret = std::clamp(Value, 0, GetTextLen()); }

void TCustomEdit::Change() {
  Perform(CM_TEXTCHANGED);
  if (OnChange) OnChange(this);
}

void TCustomEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  const int length = GetTextLen();
  switch (Key) {
    case VK_LEFT: FCaret = std::max(0, FCaret - 1); break;
    case VK_RIGHT: FCaret = std::min(length, FCaret + 1); break;
    case VK_HOME: FCaret = 0; break;
    case VK_END: FCaret = length; break;
    case VK_BACK:
      if (ReadOnly || FCaret == 0) break;
      FText.erase(Offset(FCaret - 1), Offset(FCaret) - Offset(FCaret - 1));
      --FCaret;
      Change();
      break;
    case VK_DELETE:
      if (ReadOnly || FCaret >= length) break;
      FText.erase(Offset(FCaret), Offset(FCaret + 1) - Offset(FCaret));
      Change();
      break;
    default:
      break;
  }
}

void TCustomEdit::KeyPress(char32_t& Key) {
  TWinControl::KeyPress(Key);
  // Control characters below 0x20 and DEL insert nothing; backspace and delete are handled in
  // KeyDown.
  if (Key < 0x20 || Key == 0x7F || ReadOnly) return;
  // Typing at the limit is refused, though SetText can leave the text longer than the limit.
  if (FMaxLength > 0 && GetTextLen() >= FMaxLength) return;
  std::string ch;
  AppendUtf8(ch, Key);
  FText.insert(Offset(FCaret), ch);
  ++FCaret;
  Change();
}

void TCustomEdit::WndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::WndProc(Message);
}

}  // namespace platform
