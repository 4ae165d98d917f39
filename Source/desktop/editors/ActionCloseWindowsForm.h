#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QLabel;

// The editor of the Close Window action: the title of the window, or a mask.
class TForm_ActionCloseWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionCloseWindow(QWidget* Parent = nullptr);

  // Before the list drops down: the titles of the open windows, the typed text kept.
  void ComboBox_TitleDropDown();

  QLabel* Label2 = nullptr;
  TDropDownComboBox* ComboBox_Title = nullptr;
  QLabel* Label3 = nullptr;

  TListProvider ListWindowTitles = SystemWindowTitles;
};
