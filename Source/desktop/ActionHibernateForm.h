#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The editor of the Hibernate action: the wake-event and critical-suspend options.
class TForm_ActionHibernate : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionHibernate(QWidget* Parent = nullptr);

  QCheckBox* CB_DisableWakeEvent = nullptr;
  QCheckBox* CB_Force = nullptr;
  QLabel* Label_Hint = nullptr;
};
