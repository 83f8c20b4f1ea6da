// The plug-in configuration dialog: loads the input plug-in chosen in its list into the
// plug-in host, shows the loaded ones in a grid, unloads them, opens a plug-in's own
// configuration and about boxes, and tells the player whether plug-ins come first. The
// player creates and frees it; the game never shows it, so it never opens a window there.
#pragma once

#include <string>

#include "platform/toolkit/Forms.h"
#include "platform/toolkit/Grids.h"
#include "platform/toolkit/StdCtrls.h"

namespace music {

struct TPluginInfo;

class TPluginConfigForm : public platform::TForm {
 public:
  explicit TPluginConfigForm(platform::TComponent* AOwner);
  std::string ClassName() const override { return "TPluginConfigForm"; }

  // The plug-ins' file names to choose from (whoever shows the dialog fills it).
  platform::TListBox* PluginList = nullptr;
  // The loaded plug-ins: name, description and extensions, one per row under the heading row.
  platform::TStringGrid* PluginGrid = nullptr;
  platform::TButton* btnLoad = nullptr;
  platform::TButton* btnUnload = nullptr;
  platform::TButton* btnAbout = nullptr;
  platform::TButton* btnConfigure = nullptr;
  platform::TButton* btnClose = nullptr;
  platform::TCheckBox* PluginFirst = nullptr;
  platform::TLabel* Label1 = nullptr;
  platform::TLabel* Label2 = nullptr;
  platform::TLabel* Label3 = nullptr;
  platform::TLabel* Label4 = nullptr;
  platform::TLabel* Label5 = nullptr;
  platform::TLabel* Label6 = nullptr;
  platform::TLabel* Label7 = nullptr;

  // Empties every row under the heading, redrawing once.
  void ClearPluginGrid();
  // Writes every loaded plug-in into the rows from the first on, in slot order.
  void FillPluginGrid();
  // The rows filled with a plug-in.
  int FilledRows() const { return FPluginCount; }

  void btnLoadClick(platform::TObject* Sender);
  void btnUnloadClick(platform::TObject* Sender);
  void btnAboutClick(platform::TObject* Sender);
  void btnConfigureClick(platform::TObject* Sender);
  void btnCloseClick(platform::TObject* Sender);
  void PluginFirstClick(platform::TObject* Sender);

 private:
  void Confirm(const std::string& Text);
  void PutRow(int Row, const TPluginInfo& Info);
  // The plug-in named in the selected row; false (and the matching box shown) when none is
  // loaded or the row names none.
  bool SelectedPlugin(const char* NoneLoaded, const char* SelectFirst, std::string& Name);
  int FPluginCount = 0;
};

}  // namespace music
