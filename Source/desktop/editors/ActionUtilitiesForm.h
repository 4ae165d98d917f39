#pragma once

#include <QWidget>

class QLineEdit;
class QRadioButton;
class UpDown;

// The editor of the Utilities action: close the program, restart the events or pause. A new
// window has none of the three chosen.
class TForm_ActionUtilities : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionUtilities(QWidget* Parent = nullptr);

  QRadioButton* RB_CloseApplication = nullptr;
  QRadioButton* RB_RestartEvents = nullptr;
  QRadioButton* RB_Pause = nullptr;
  // Digits only, no length limit; 0..9999.
  QLineEdit* Edit_PauseSeconds = nullptr;
  UpDown* UD_PauseSeconds = nullptr;
};
