#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The editor of the Run Program action: the command line, typed, chosen or dropped onto the
// window, and whether the run waits for the program to end.
class TForm_ActionRunProgram : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionRunProgram(QWidget* Parent = nullptr);

  // The select button's dialog: the chosen path replaces the whole command, as it is.
  void SelectFile();
  // A file dropped onto the window replaces the whole command, quoted so that it splits back
  // whole (a quote inside the path doubled).
  void WMDropFiles(const QString& Path);

  QLabel* Label1 = nullptr;
  QLineEdit* Edit_Command = nullptr;
  QToolButton* SpeedButton_Select = nullptr;
  QCheckBox* CheckBox_Wait = nullptr;
  QLabel* Label2 = nullptr;

  TFilePicker PickFile = OpenFileDialog;

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};
