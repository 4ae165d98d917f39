#include "desktop/editors/ActionCloseWindowsForm.h"

#include <QLabel>
#include <QVBoxLayout>

TForm_ActionCloseWindow::TForm_ActionCloseWindow(QWidget* Parent) : QWidget(Parent) {
  Label2 = new QLabel("Title of the window:", this);
  Label2->setObjectName("Label2");
  ComboBox_Title = new TDropDownComboBox(this);
  ComboBox_Title->setObjectName("ComboBox_Title");
  Label3 = new QLabel("Note: usage of the wildcards is allowed (*,?)", this);
  Label3->setObjectName("Label3");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(Label2);
  Column->addWidget(ComboBox_Title);
  Column->addWidget(Label3);
  Column->addStretch(1);

  connect(ComboBox_Title, &TDropDownComboBox::aboutToPopup, this,
          &TForm_ActionCloseWindow::ComboBox_TitleDropDown);
}

void TForm_ActionCloseWindow::ComboBox_TitleDropDown() {
  RefillKeepingText(ComboBox_Title, ListWindowTitles());
}
