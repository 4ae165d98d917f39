#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The editor of the Play Sound action: the sound file, chosen, typed or dropped onto the window,
// and whether the run waits for it.
class TForm_ActionPlaySound : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionPlaySound(QWidget* Parent = nullptr);

  // The select button's dialog: the chosen file replaces the field.
  void SelectFile();
  // A file dropped onto the window: taken when it is a wave file, else a warning.
  void WMDropFiles(const QString& Path);

  QLabel* Label1 = nullptr;
  QLineEdit* Edit_File = nullptr;
  QToolButton* SB_Select = nullptr;
  QCheckBox* CheckBox_Wait = nullptr;

  TFilePicker PickFile = OpenFileDialog;
  TWarning Warn = WarningBox;

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};
