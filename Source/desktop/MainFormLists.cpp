// The main window's project lists and item commands.
//
// Until the lists are built the project stays empty: the logic is ALL, no rows
// are handed out or taken in, and the "[default]" preset is neither read nor
// written.

#include "desktop/MainForm.h"

void TForm_Main::SetupProjectLists() {}

TKvLogic TForm_Main::GetLogic() const { return lgAll; }

void TForm_Main::SetLogic(TKvLogic /*Logic*/) {}

void TForm_Main::GetEvents(TKvEvents &Events) const { Events.clear(); }

void TForm_Main::GetActions(TKvActions &Actions) const { Actions.clear(); }

void TForm_Main::SetEvents(const TKvEvents & /*Events*/) {}

void TForm_Main::SetActions(const TKvActions & /*Actions*/) {}

void TForm_Main::LoadDefaultPreset() {}

void TForm_Main::SaveDefaultPreset() {}
