#include "desktop/dialogs/DialogKeyPreview.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

TDialogKeyPreview::TDialogKeyPreview(QDialog& ADialog,
                                     std::function<bool(const QKeyEvent& Key)> AOnKey)
    : Dialog(ADialog), OnKey(std::move(AOnKey)) {}

TDialogKeyPreview::~TDialogKeyPreview() {
  SetActive(false);
}

void TDialogKeyPreview::SetActive(bool On) {
  if (On == Active)
    return;
  Active = On;
  if (On)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool TDialogKeyPreview::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && Watched->isWidgetType()) {
    auto* Receiver = static_cast<QWidget*>(Watched);
    QWidget* Focus = QApplication::focusWidget();
    const bool First = Focus ? Receiver == Focus : Receiver == &Dialog;
    if (First && Receiver->window() == &Dialog && Dialog.isVisible() &&
        OnKey(*static_cast<QKeyEvent*>(Event)))
      return true;
  }
  return QObject::eventFilter(Watched, Event);
}
