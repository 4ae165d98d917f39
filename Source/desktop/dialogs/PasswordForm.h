#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The protection prompt: one masked field, OK and Cancel. Exists only during one AskPassword.
class TForm_Password : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_Password(QWidget* Parent = nullptr);

  QLabel* Label1 = nullptr;
  QLineEdit* Edit_Password = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // The text as typed: not trimmed, letter case kept.
  std::string GetPassword() const;

  // Esc and the title-bar close.
  void reject() override;
};

// Shows the prompt modally and returns its result (mrOk, mrCancel); replaceable by tests.
using TPasswordRunner = std::function<int(TForm_Password& Form)>;

// Asks for the protection password. True only for OK, with the typed text in Password; every
// other end leaves Password empty. The prompt is freed on every path, also when showing it
// raises.
bool AskPassword(std::string& Password);
bool AskPassword(std::string& Password, const TPasswordRunner& Run);
