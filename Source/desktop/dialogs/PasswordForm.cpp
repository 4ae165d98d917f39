#include "desktop/dialogs/PasswordForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

#include "desktop/MyModulesWidgets.h"
#include "desktop/dialogs/ItemsForm.h"  // mrOk, mrCancel

namespace {

constexpr int DesignWidth = 273;
constexpr int DesignHeight = 121;

}  // namespace

TForm_Password::TForm_Password(QWidget* Parent) : QDialog(Parent, DialogWindowFlags) {
  // The dialog font is the application's, set at start-up, which this window takes too.
  setObjectName("Form_Password");
  setWindowTitle("Korvane Protection");

  Label1 = new QLabel("Enter the password:", this);
  Label1->setObjectName("Label1");
  Edit_Password = new QLineEdit(this);
  Edit_Password->setObjectName("Edit_Password");
  Edit_Password->setEchoMode(QLineEdit::Password);
  Edit_Password->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  Edit_Password->setAcceptDrops(false);
  Button_OK = new QPushButton("OK", this);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton("Cancel", this);
  Button_Cancel->setObjectName("Button_Cancel");
  Button_Cancel->setAutoDefault(false);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(Button_OK);
  Buttons->addWidget(Button_Cancel);
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(12, 12, 12, 12);
  Main->addWidget(Label1);
  Main->addWidget(Edit_Password);
  Main->addStretch(1);
  Main->addLayout(Buttons);

  connect(Button_OK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  FitFixedSize(*this, QSize(DesignWidth, DesignHeight));
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect Area = Screen->geometry();
    MoveFrameTo(*this, QPoint(Area.x() + (Area.width() - width()) / 2,
                              Area.y() + (Area.height() - height()) / 2));
  }
  Edit_Password->setFocus();
}

std::string TForm_Password::GetPassword() const {
  const QByteArray Bytes = Edit_Password->text().toUtf8();
  return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

void TForm_Password::reject() {
  done(mrCancel);
}

bool AskPassword(std::string& Password) {
  return AskPassword(Password, [](TForm_Password& Form) { return Form.exec(); });
}

bool AskPassword(std::string& Password, const TPasswordRunner& Run) {
  Password.clear();
  // Without an owner window: the prompt also comes while the main window is hidden.
  const auto Form = std::make_unique<TForm_Password>();
  if (Run(*Form) != mrOk)
    return false;
  Password = Form->GetPassword();
  return true;
}
