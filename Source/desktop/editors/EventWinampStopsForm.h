#pragma once

#include <QWidget>

class QLineEdit;
class UpDown;

// The editor of the Winamp Stops event: how often the player is checked.
class TForm_EventWinampStops : public QWidget {
  Q_OBJECT

 public:
  TForm_EventWinampStops();

  QLineEdit* SecondsEditor = nullptr;
  UpDown* SecondsUpDown = nullptr;
};
