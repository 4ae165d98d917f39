#pragma once

#include <QWidget>

class QLineEdit;
class QRadioButton;
class UpDown;

// The editor of the CPU Usage event: direction, target load and how long it must hold.
class TForm_EventCPUUsage : public QWidget {
  Q_OBJECT

 public:
  TForm_EventCPUUsage();

  QRadioButton* RB_Below = nullptr;
  QRadioButton* RB_Above = nullptr;
  QLineEdit* UsageEditor = nullptr;
  UpDown* UsageUpDown = nullptr;
  QLineEdit* SecondsEditor = nullptr;
  UpDown* SecondsUpDown = nullptr;
};
