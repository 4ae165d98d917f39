/*
 * Builds a column of two radio buttons with Mute chosen at first. They share one parent, so Qt
 * keeps them exclusive without a button group.
 */
#include "desktop/editors/ActionVolumeForm.h"

#include <QRadioButton>
#include <QVBoxLayout>

TForm_ActionVolume::TForm_ActionVolume(QWidget* Parent) : QWidget(Parent) {
  RadioButton_Mute = new QRadioButton("Mute", this);
  RadioButton_Mute->setObjectName("RadioButton_Mute");
  RadioButton_Mute->setChecked(true);
  RadioButton_UnMute = new QRadioButton("Unmute", this);
  RadioButton_UnMute->setObjectName("RadioButton_UnMute");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(RadioButton_Mute);
  Column->addWidget(RadioButton_UnMute);
  Column->addStretch(1);
}
