#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QLineEdit;
class QRadioButton;
class UpDown;

// The editor of the Process event: the executable name, whether the process starts or stops, and
// how often to look.
class TForm_EventProcess : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_EventProcess(QWidget* Parent = nullptr);

  // Before the list drops down: the typed name and the old entries are dropped, then the running
  // processes are listed, one entry per process.
  void ProcessesListDropDown();

  TDropDownComboBox* ProcessesList = nullptr;
  QRadioButton* RB_Starts = nullptr;
  QRadioButton* RB_Stops = nullptr;
  QLineEdit* SecondsEditor = nullptr;
  UpDown* SecondsUpDown = nullptr;

  TListProvider ListProcesses = SystemProcessNames;
};
