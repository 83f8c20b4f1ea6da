// The setup program's exit prompt: save the new settings or leave without them. While it
// shows, the dialog (TForm1, Unit1) is disabled; closing the prompt returns to the dialog.
#pragma once

#include "platform/toolkit/Buttons.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/StdCtrls.h"

namespace setup {

class TForm1;

class TForm2 : public platform::TForm {
 public:
  explicit TForm2(platform::TComponent* AOwner);
  std::string ClassName() const override { return "TForm2"; }

  platform::TLabel* Label1 = nullptr;
  platform::TBitBtn* BitBtn1 = nullptr;  // save
  platform::TBitBtn* BitBtn2 = nullptr;  // do not save

  // The dialog the prompt answers for; set by the program block.
  TForm1* Dialog = nullptr;

  // Shows the prompt over the disabled dialog.
  void Ask();
  void BitBtn1Click(platform::TObject* Sender);
  void BitBtn2Click(platform::TObject* Sender);
  void FormClose(platform::TObject* Sender, platform::TCloseAction& Action);

 private:
  // Hides the prompt and gives the dialog back.
  void ReturnToDialog();
  bool FAnswered = false;
};

}  // namespace setup
