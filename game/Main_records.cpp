// The top ten: whether a final score enters the table (UpdateRecords(0), which opens the
// name entry), where it goes (UpdateRecords(1)), and clearing the table. The name entry of
// the records page: the field Edit1, hidden off the screen, whose text the page's overlay
// draws; Enter ends it.
#include "game/Main.h"
#include "platform/core/CodePage.h"

namespace game {

std::string RecordName(std::string_view Utf8) {
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < Utf8.size() && count < 10;) {
    const std::size_t start = i;
    const char32_t c = DecodeUtf8(Utf8, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD) continue;
    const std::string one(Utf8.substr(start, i - start));
    if (Utf8ToCp1251(one, TMissingChar::Drop).empty()) continue;  // no place in the code page
    out += one;
    ++count;
  }
  return out;
}

void TMainForm::UpdateRecords(int WithName) {
  const std::int64_t score = Player.Score;
  if (WithName == 0) {
    bool qualifies = score >= TopRanks[1].Score;
    for (int k = 2; k <= TopRankCount && !qualifies; ++k)
      qualifies = TopRanks[k].Score <= score && TopRanks[k - 1].Score > score;
    if (qualifies) GoToEnterName();
    else Player.Score = 0;
    return;
  }
  if (WithName != 1) return;
  int place = 0;
  if (score >= TopRanks[1].Score) {
    place = 1;
  } else {
    for (int k = 2; k <= TopRankCount && place == 0; ++k)
      if (TopRanks[k].Score <= score && score < TopRanks[k - 1].Score) place = k;
  }
  if (place == 0) return;
  for (int k = TopRankCount; k > place; --k) TopRanks[k] = TopRanks[k - 1];
  TopRanks[place] = TTopRank{Player.Name, score};
}

void TMainForm::ClearRecords() {
  for (TTopRank& r : TopRanks) r = TTopRank{};
  SaveIniFile(ShipDestroyed);
}

// ---------------------------------------------------------------------------------------
// The name entry.

void TMainForm::MakeNameField() {
  Edit1 = new TEdit(this);
  Edit1->SetName("Edit1");
  Edit1->SetParent(this);
  Edit1->SetBounds(-400, -100, 121, 21);
  Edit1->SetMaxLength(10);
  Edit1->SetVisible(false);
}

bool TMainForm::NameEntryOpen() const { return EnterName && EnterName->Visible; }

std::string TMainForm::NameEntryText() const { return Edit1 ? Edit1->Text() : std::string(); }

void TMainForm::GoToEnterName() {
  HideShowMainMenu(0);
  HideShowTopRanks(1);
  if (BackButton) BackButton->Y = 565;
  CurrentScreen = "topranks";
  Edit1->Clear();
  Edit1->SetVisible(true);
  Edit1->SetFocus();
  if (EnterName) EnterName->Visible = true;
}

void TMainForm::FinishNameEntry() {
  // Only what the table can hold: printable characters of the code page, 10 at most.
  Player.Name = RecordName(Edit1->Text());
  UpdateRecords(1);
  Edit1->SetVisible(false);
  Edit1->Clear();
  if (EnterName) EnterName->Visible = false;
  Player.Score = 0;
  Player.LevelScore = 0;
}

}  // namespace game
