#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class UpDown;

// The editor of the Battery Low event: the charge level and whether only battery power counts.
class TForm_EventBatteryLow : public QWidget {
  Q_OBJECT

 public:
  TForm_EventBatteryLow();

  QLineEdit* PercentageEditor = nullptr;
  UpDown* PercentageUpDown = nullptr;
  QCheckBox* CheckBox_OfflineOnly = nullptr;
};
