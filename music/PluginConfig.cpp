// The plug-in configuration dialog: its layout and the handlers of its buttons and check
// box, which turn the plug-in host's result codes into the dialog's messages.
#include "music/PluginConfig.h"

#include "music/PluginCtrl.h"

namespace music {

using namespace platform;

namespace {

// Creates the widget owned and parented by the form. The caption is set only when one is given, so
// the default empty caption leaves the widget's own.
template <class TWidget>
TWidget* Place(TForm* Form, int Left, int Top, int Width, int Height, const std::string& Caption = {}) {
  auto* w = new TWidget(Form);
  w->SetParent(Form);
  w->SetBounds(Left, Top, Width, Height);
  if (!Caption.empty()) w->SetCaption(Caption);
  return w;
}

TLabel* PlaceLabel(TForm* Form, int Left, int Top, const std::string& Caption) {
  auto* l = new TLabel(Form);
  l->SetParent(Form);
  l->SetLeft(Left);
  l->SetTop(Top);
  l->SetCaption(Caption);  // sized to its text
  return l;
}

}  // namespace

// Each click handler is a lambda that captures this, so the events run this form's member
// handlers.
TPluginConfigForm::TPluginConfigForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Plug-in Configuration");
  SetBounds(0, 0, 582, 338);

  Label2 = PlaceLabel(this, 24, 14, "Note : Plug-ins must reside in <program_directory>\\Plugins directory");
  Label4 = PlaceLabel(this, 24, 32, "Only Winamp 2 version is acceptable");
  Label5 = PlaceLabel(this, 24, 50, "Maximum 8 plug-ins can be loaded");
  PluginFirst = Place<TCheckBox>(this, 24, 74, 89, 17, "Plugin First");
  PluginFirst->OnClick = [this](TObject* Sender) { PluginFirstClick(Sender); };
  Label6 = PlaceLabel(this, 120, 76, "( if checked then Winamp plug-in is applied for the file types which can");
  Label7 = PlaceLabel(this, 120, 92, "be played by both BASS and Winamp plug-in )");
  btnClose = Place<TButton>(this, 480, 24, 75, 25, "Close");
  btnClose->OnClick = [this](TObject* Sender) { btnCloseClick(Sender); };

  Label1 = PlaceLabel(this, 16, 118, "Plug-ins");
  PluginList = Place<TListBox>(this, 16, 136, 121, 159);
  btnLoad = Place<TButton>(this, 41, 303, 75, 25, "Load");
  btnLoad->OnClick = [this](TObject* Sender) { btnLoadClick(Sender); };

  Label3 = PlaceLabel(this, 152, 118, "Loaded Plug-ins");
  PluginGrid = Place<TStringGrid>(this, 152, 136, 417, 158);
  PluginGrid->SetColCount(3);
  PluginGrid->SetRowCount(9);  // the heading and the host's 8 slots
  PluginGrid->SetFixedCols(0);
  PluginGrid->SetFixedRows(1);
  PluginGrid->SetDefaultRowHeight(16);  // all nine rows in sight
  PluginGrid->SetColWidths(0, 84);
  PluginGrid->SetColWidths(1, 173);
  PluginGrid->SetColWidths(2, 151);
  // Row selection and column sizing are added to the grid's existing options.
  PluginGrid->Options |= goRowSelect | goColSizing;
  btnUnload = Place<TButton>(this, 224, 303, 75, 25, "Unload");
  btnUnload->OnClick = [this](TObject* Sender) { btnUnloadClick(Sender); };
  btnAbout = Place<TButton>(this, 336, 303, 75, 25, "About");
  btnAbout->OnClick = [this](TObject* Sender) { btnAboutClick(Sender); };
  btnConfigure = Place<TButton>(this, 448, 303, 75, 25, "Configure");
  btnConfigure->OnClick = [this](TObject* Sender) { btnConfigureClick(Sender); };
}

// Without an Application, nothing is shown. Every message of this dialog goes through here.
void TPluginConfigForm::Confirm(const std::string& Text) {
  if (Application) Application->MessageBox(Text, "Confirm", MB_OK);
}

// SelectedPlugin reads the name back from column 0, so the name must stay in that column.
void TPluginConfigForm::PutRow(int Row, const TPluginInfo& Info) {
  PluginGrid->SetCells(0, Row, Info.Name);
  PluginGrid->SetCells(1, Row, Info.Description);
  PluginGrid->SetCells(2, Row, Info.FileExtensions);
}

void TPluginConfigForm::ClearPluginGrid() {
  PluginGrid->BeginUpdate();
  // The loop starts at FixedRows, so the heading row is kept.
  for (int row = PluginGrid->FixedRows(); row < PluginGrid->RowCount(); ++row) PluginGrid->ClearRow(row);
  PluginGrid->EndUpdate();
}

// Renumbers from row 1, skipping empty slots, so the k-th loaded slot lands in row k. Rows past
// the last one written are not cleared, so call ClearPluginGrid first, as the unload handler does.
void TPluginConfigForm::FillPluginGrid() {
  FPluginCount = 0;
  for (int slot = 0; slot < MaxPluginNum; ++slot) {
    if (!GetPluginModule(slot)) continue;
    TPluginInfo info;
    GetPluginInfo(slot, info);
    PutRow(++FPluginCount, info);
  }
}

void TPluginConfigForm::btnLoadClick(TObject*) {
  if (PluginList->Items().Count() == 0) {
    Confirm("No plug-in to load");
    return;
  }
  if (PluginList->ItemIndex() < 0) {
    Confirm("Select plug-in to load first");
    return;
  }
  const std::string name = PluginList->Items().Strings(PluginList->ItemIndex());
  switch (LoadInputPlugin(name)) {
    case plgLoaded: {
      TPluginInfo info;
      // The new row goes after the last filled row, whatever slot the plug-in took.
      GetPluginInfo(FindPluginSlot(name), info);
      PutRow(++FPluginCount, info);
      break;
    }
    case plgNotReady: Confirm("Load denied : Output plug-in is not ready"); break;
    case plgAlreadyLoaded: Confirm("Load denied : Already loaded before"); break;
    case plgNoSlot: Confirm("Load denied : No space to load"); break;
    case plgLoadFailed: Confirm("Load denied : Unknown Error"); break;
    case plgNotValid: Confirm("Load denied : Not valid Winamp 2 input plug-in"); break;
    default: break;
  }
}

// A selected heading row or an empty row both yield an empty name, and the "select first" box is
// shown.
bool TPluginConfigForm::SelectedPlugin(const char* NoneLoaded, const char* SelectFirst, std::string& Name) {
  if (FPluginCount == 0) {
    Confirm(NoneLoaded);
    return false;
  }
  const int row = PluginGrid->Row();
  Name = row < PluginGrid->FixedRows() ? std::string() : PluginGrid->Cells(0, row);
  if (Name.empty()) {
    Confirm(SelectFirst);
    return false;
  }
  return true;
}

void TPluginConfigForm::btnUnloadClick(TObject*) {
  std::string name;
  if (!SelectedPlugin("No plug-ins are loaded", "Select plug-in to unload first", name)) return;
  switch (UnloadInputPlugin(name)) {
    case plgUnloaded:
      // When the last filled row is unloaded, only that row is cleared. Otherwise the grid is
      // rebuilt so the rows close up: unloading row 2 of 3 leaves rows 1 and 2 filled.
      if (PluginGrid->Row() == FPluginCount) {
        PluginGrid->ClearRow(FPluginCount);
        --FPluginCount;
      } else {
        ClearPluginGrid();
        FillPluginGrid();
      }
      break;
    // On any failure the grid is left as it was.
    case plgFreeFailed: Confirm("Cannot unload : Unknown Error"); break;
    case plgNotLoaded: Confirm("Cannot unload : Plug-in is not loaded"); break;
    case plgInUse: Confirm("Cannot unload : Plug-in is in use"); break;
    default: break;
  }
}

void TPluginConfigForm::btnAboutClick(TObject*) {
  std::string name;
  if (SelectedPlugin("No plug-ins to query are loaded", "Select plug-in to query first", name))
    AboutInputPlugin(name, Handle());
}

void TPluginConfigForm::btnConfigureClick(TObject*) {
  std::string name;
  if (SelectedPlugin("No plug-ins to configure are loaded", "Select plug-in to configure first", name))
    ConfigInputPlugin(name, Handle());
}

void TPluginConfigForm::btnCloseClick(TObject*) { Close(); }

// Sends the check box's new state to the player window.
void TPluginConfigForm::PluginFirstClick(TObject*) { PostPluginFirst(PluginFirst->Checked()); }

}  // namespace music
