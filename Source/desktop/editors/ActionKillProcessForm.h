#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QLabel;

// The editor of the Kill Process action: the executable name of the processes to end.
class TForm_ActionKillProcess : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionKillProcess(QWidget* Parent = nullptr);

  // Before the list drops down: the running processes afresh, the typed text kept.
  void ComboBox_TitleDropDown();

  QLabel* Label2 = nullptr;
  TDropDownComboBox* ComboBox_Title = nullptr;

  TListProvider ListProcesses = SystemProcessNames;
};
