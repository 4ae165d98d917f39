#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The editor of the Sleep action: the wake-event and critical-suspend options.
class TForm_ActionSleep : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionSleep(QWidget* Parent = nullptr);

  QCheckBox* CB_DisableWakeEvent = nullptr;
  QCheckBox* CB_Force = nullptr;
  QLabel* Label_Hint = nullptr;
};
