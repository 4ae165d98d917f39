#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class UpDown;

// The editor of the Message action: the text, the countdown as minutes and seconds, and the
// window's options.
class TForm_ActionMessage : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionMessage(QWidget* Parent = nullptr);

  QLabel* Label_Message = nullptr;
  // Enter inserts no line break (Ctrl+Enter does); Ctrl+A, with any other modifier, selects all.
  QPlainTextEdit* Memo_Message = nullptr;
  // Digits only, at most 4 typed; 0..9999.
  QLineEdit* Edit_Minutes = nullptr;
  UpDown* UD_Minutes = nullptr;
  // Digits only, at most 3 typed; 0..999.
  QLineEdit* Edit_Seconds = nullptr;
  UpDown* UD_Seconds = nullptr;
  QCheckBox* CB_DisableCancel = nullptr;
  QCheckBox* CB_DisableRestart = nullptr;
  QCheckBox* CB_DisableExit = nullptr;
  QCheckBox* CB_MinimizeAllWindows = nullptr;
  QCheckBox* CB_StayOnTop = nullptr;
};
