#pragma once

#include <QObject>

#include <functional>

class QDialog;
class QKeyEvent;

// Lets a dialog see key presses before its controls, whichever has the focus, while it is
// shown: a docked editor's field that swallows a key does not keep it from the dialog. Qt
// offers an ignored key to each parent in turn; only the first delivery, to the focused control
// of this dialog, counts, and popups and message boxes over the dialog are left alone.
class TDialogKeyPreview : public QObject {
 public:
  // OnKey answers whether it took the key; it is asked only while the preview is on.
  TDialogKeyPreview(QDialog& Dialog, std::function<bool(const QKeyEvent& Key)> OnKey);
  ~TDialogKeyPreview() override;

  // On while the dialog is shown (from its show and hide events).
  void SetActive(bool On);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QDialog& Dialog;
  std::function<bool(const QKeyEvent& Key)> OnKey;
  bool Active = false;
};
