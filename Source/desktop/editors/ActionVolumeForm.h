#pragma once

#include <QWidget>

class QRadioButton;

// The editor of the Volume action: mute or unmute.
class TForm_ActionVolume : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionVolume(QWidget* Parent = nullptr);

  QRadioButton* RadioButton_Mute = nullptr;
  QRadioButton* RadioButton_UnMute = nullptr;
};
