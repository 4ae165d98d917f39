#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The editor of the Sleep and Hibernate actions: the wake-event and critical-suspend options.
class TForm_ActionSuspend : public QWidget {
  Q_OBJECT

 public:
  QCheckBox* CB_DisableWakeEvent = nullptr;
  QCheckBox* CB_Force = nullptr;
  QLabel* Label_Hint = nullptr;

 protected:
  explicit TForm_ActionSuspend(QWidget* Parent);
};
