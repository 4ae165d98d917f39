#pragma once

#include <QWidget>

class QLineEdit;
class UpDown;

// The editor of the Ping Stops event: the host, and how long it may stay silent.
class TForm_EventPingStops : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_EventPingStops(QWidget* Parent = nullptr);

  QLineEdit* HostEditor = nullptr;
  // Digits only, at most 4 typed.
  QLineEdit* SecondsEditor = nullptr;
  UpDown* SecondsUpDown = nullptr;
};
