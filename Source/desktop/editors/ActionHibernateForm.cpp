#include "desktop/editors/ActionHibernateForm.h"

TForm_ActionHibernate::TForm_ActionHibernate(QWidget* Parent) : TForm_ActionSuspend(Parent) {}
