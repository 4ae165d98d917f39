#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QRadioButton;
class QToolButton;

// The editor of the Screen Saver action: the system's screen saver or a screen-saver program of
// the user's choice, which Configure starts for its own settings.
class TForm_ActionScreenSaver : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionScreenSaver(QWidget* Parent = nullptr);

  // The enabling rule: the combo and both buttons only for a custom screen saver, Configure
  // only for an existing file.
  void RB_ScreenSaverTypeChange();
  // Configure is enabled exactly when the combo's text names an existing file.
  void CB_ScreenSaversChange();
  // Before the list drops down: the system's screen savers, the typed text kept.
  void CB_ScreenSaversDropDown();
  // Starts the chosen program with no arguments, which opens its settings; silent on failure.
  void SB_ConfigureClick();
  // The browse button's dialog: the chosen file replaces the combo's text.
  void SelectFile();
  // A file dropped onto the window: taken when it is a screen-saver program, else a warning.
  void WMDropFiles(const QString& Path);

  QRadioButton* RB_UseSystem = nullptr;
  QRadioButton* RB_UseCustom = nullptr;
  TDropDownComboBox* CB_ScreenSavers = nullptr;
  QToolButton* SB_Browse = nullptr;
  QToolButton* SB_Configure = nullptr;

  TListProvider ListScreenSavers = SystemScreenSaverFiles;
  TProgramStarter StartProgram = StartProgramDetached;
  TFilePicker PickFile = OpenFileDialog;
  TWarning Warn = WarningBox;

 protected:
  void showEvent(QShowEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};
