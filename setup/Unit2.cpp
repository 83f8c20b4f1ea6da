/*
 * Builds the exit prompt and routes its answers: Ask shows it over a disabled Dialog. Each button
 * sets FAnswered before Close, so FormClose, which only hides the form, can tell a button's answer
 * from a close by the window system. Save leaves only after Dialog saves, and not saving leaves at
 * once. A failed save or a window close enables Dialog again.
 */
#include "setup/Unit2.h"

#include "setup/Unit1.h"

namespace setup {

using namespace platform;

TForm2::TForm2(TComponent* AOwner) : TForm(AOwner) {
  SetName("Form2");
  SetCaption("");
  SetBorderStyle(TFormBorderStyle::bsSingle);
  SetBorderIcons(0);
  SetBounds(0, 0, 323, 71);
  SetColor(static_cast<TColor>(13487565));
  OnClose = [this](TObject* S, TCloseAction& Action) { FormClose(S, Action); };

  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetAutoSize(false);
  Label1->SetAlignment(TAlignment::taCenter);
  Label1->SetBounds(0, 10, 323, 16);
  Label1->SetCaption("Сохранить новые установки?");
  auto button = [this](int Left, const char* Caption, void (TForm2::*Click)(TObject*)) {
    auto* b = new TBitBtn(this);
    b->SetParent(this);
    b->SetBounds(Left, 36, 137, 25);
    b->SetCaption(Caption);
    b->OnClick = [this, Click](TObject* Sender) { (this->*Click)(Sender); };
    return b;
  };
  BitBtn1 = button(16, "Сохранить", &TForm2::BitBtn1Click);
  BitBtn2 = button(170, "Не сохранять", &TForm2::BitBtn2Click);
}

void TForm2::Ask() {
  // Reset on each showing, so that a later close by the window system counts as unanswered.
  FAnswered = false;
  Show();
  if (Dialog) Dialog->SetEnabled(false);
}

void TForm2::ReturnToDialog() {
  FAnswered = true;
  Close();
  if (Dialog) Dialog->SetEnabled(true);
}

void TForm2::BitBtn1Click(TObject*) {
  // A save that fails leaves the user in the dialog, with the settings still there.
  if (Dialog && !Dialog->SaveIniFileOrSay()) {
    ReturnToDialog();
    return;
  }
  FAnswered = true;
  Close();
  if (Dialog) Dialog->Leave();
}

void TForm2::BitBtn2Click(TObject*) {
  FAnswered = true;
  Close();
  if (Dialog) Dialog->Leave();
}

void TForm2::FormClose(TObject*, TCloseAction& Action) {
  // Hidden rather than freed, so Ask can show the same prompt again.
  Action = TCloseAction::caHide;
  if (FAnswered) return;
  // Closed by the window system: the question is put aside and the dialog comes back.
  FAnswered = true;
  if (Dialog) Dialog->SetEnabled(true);
}

}  // namespace setup
