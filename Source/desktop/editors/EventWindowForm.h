#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class UpDown;

// The editor of the Window event: the title or mask, whether the window opens or closes, and how
// often to look.
class TForm_EventWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_EventWindow(QWidget* Parent = nullptr);

  // Before the list drops down: the titles of the windows now shown, the typed text kept.
  void ComboBox_TitlesDropDown();

  TDropDownComboBox* ComboBox_Titles = nullptr;
  QLabel* Label2 = nullptr;
  QRadioButton* RB_Opens = nullptr;
  QRadioButton* RB_Closes = nullptr;
  QLineEdit* SecondsEditor = nullptr;
  UpDown* SecondsUpDown = nullptr;

  TListProvider ListWindows = SystemWindowTitles;
};
