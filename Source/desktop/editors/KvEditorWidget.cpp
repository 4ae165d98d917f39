#include "desktop/editors/KvEditorWidget.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include "desktop/editors/UpDown.h"
#include "platform/Exception.h"

namespace {

QString Q(const std::string& S) {
  return QString::fromUtf8(S.data(), qsizetype(S.size()));
}
std::string S(const QString& Q) {
  return Q.toUtf8().toStdString();
}

[[noreturn]] void WrongKind(const std::string& Control, const char* What) {
  throw Exception("Editor control '" + Control + "' has no " + What);
}

}  // namespace

KvEditorWidget::KvEditorWidget(std::unique_ptr<QWidget> Form)
    : Owned(std::move(Form)), Guard(Owned.get()) {}

KvEditorWidget::~KvEditorWidget() {
  if (!Guard) {
    (void)Owned.release();
  }
}

QWidget* KvEditorWidget::control(const std::string& Name) const {
  QWidget* W = Guard ? Guard->findChild<QWidget*>(Q(Name)) : nullptr;
  if (!W) {
    throw Exception("Editor control '" + Name + "' not found");
  }
  return W;
}

int KvEditorWidget::GetInt(const std::string& Control) const {
  QWidget* W = control(Control);
  if (auto* U = qobject_cast<UpDown*>(W)) {
    return U->position();
  }
  if (auto* Spin = qobject_cast<QSpinBox*>(W)) {
    return Spin->value();
  }
  if (auto* Slider = qobject_cast<QAbstractSlider*>(W)) {
    return Slider->value();
  }
  if (auto* Combo = qobject_cast<QComboBox*>(W)) {
    return Combo->currentIndex();
  }
  WrongKind(Control, "number");
}

void KvEditorWidget::SetInt(const std::string& Control, int Value) {
  QWidget* W = control(Control);
  if (auto* U = qobject_cast<UpDown*>(W)) {
    U->setPosition(Value);
  } else if (auto* Spin = qobject_cast<QSpinBox*>(W)) {
    Spin->setValue(Value);
  } else if (auto* Slider = qobject_cast<QAbstractSlider*>(W)) {
    Slider->setValue(Value);
  } else if (auto* Combo = qobject_cast<QComboBox*>(W)) {
    Combo->setCurrentIndex(Value >= 0 && Value < Combo->count() ? Value : -1);
  } else {
    WrongKind(Control, "number");
  }
}

std::string KvEditorWidget::GetText(const std::string& Control) const {
  QWidget* W = control(Control);
  if (auto* Edit = qobject_cast<QLineEdit*>(W)) {
    return S(Edit->text());
  }
  if (auto* Combo = qobject_cast<QComboBox*>(W)) {
    return S(Combo->currentText());
  }
  if (auto* Plain = qobject_cast<QPlainTextEdit*>(W)) {
    return S(Plain->toPlainText());
  }
  if (auto* Rich = qobject_cast<QTextEdit*>(W)) {
    return S(Rich->toPlainText());
  }
  if (auto* Label = qobject_cast<QLabel*>(W)) {
    return S(Label->text());
  }
  const QMetaProperty User = W->metaObject()->userProperty();
  if (User.isValid() && User.metaType().id() == QMetaType::QString) {
    return S(User.read(W).toString());
  }
  WrongKind(Control, "text");
}

void KvEditorWidget::SetText(const std::string& Control, const std::string& Value) {
  QWidget* W = control(Control);
  const QString T = Q(Value);
  if (auto* Edit = qobject_cast<QLineEdit*>(W)) {
    Edit->setText(T);
  } else if (auto* Combo = qobject_cast<QComboBox*>(W)) {
    if (Combo->isEditable()) {
      Combo->setEditText(T);
    } else {
      Combo->setCurrentIndex(Combo->findText(T, Qt::MatchExactly));
    }
  } else if (auto* Plain = qobject_cast<QPlainTextEdit*>(W)) {
    Plain->setPlainText(T);
  } else if (auto* Rich = qobject_cast<QTextEdit*>(W)) {
    Rich->setPlainText(T);
  } else if (auto* Label = qobject_cast<QLabel*>(W)) {
    // Settings texts are outside input: never rich text.
    Label->setTextFormat(Qt::PlainText);
    Label->setText(T);
  } else {
    const QMetaProperty User = W->metaObject()->userProperty();
    if (!User.isValid() || User.metaType().id() != QMetaType::QString || !User.isWritable()) {
      WrongKind(Control, "text");
    }
    User.write(W, T);
  }
}

bool KvEditorWidget::GetChecked(const std::string& Control) const {
  auto* B = qobject_cast<QAbstractButton*>(control(Control));
  if (!B) {
    WrongKind(Control, "check state");
  }
  return B->isChecked();
}

void KvEditorWidget::SetChecked(const std::string& Control, bool Value) {
  auto* B = qobject_cast<QAbstractButton*>(control(Control));
  if (!B) {
    WrongKind(Control, "check state");
  }
  if (Value || !B->isChecked()) {
    B->setChecked(Value);
    return;
  }
  // The checked button of an exclusive set refuses to be cleared: lift the exclusion meanwhile.
  QButtonGroup* Group = B->group();
  const bool GroupExclusive = Group && Group->exclusive();
  const bool AutoExclusive = B->autoExclusive();
  if (GroupExclusive) {
    Group->setExclusive(false);
  }
  B->setAutoExclusive(false);
  B->setChecked(false);
  B->setAutoExclusive(AutoExclusive);
  if (GroupExclusive) {
    Group->setExclusive(true);
  }
}

std::vector<std::string> KvEditorWidget::GetItems(const std::string& Control) const {
  auto* Combo = qobject_cast<QComboBox*>(control(Control));
  if (!Combo) {
    WrongKind(Control, "list");
  }
  std::vector<std::string> Items;
  Items.reserve(std::size_t(Combo->count()));
  for (int I = 0; I < Combo->count(); ++I) {
    Items.push_back(S(Combo->itemText(I)));
  }
  return Items;
}

void KvEditorWidget::SetItems(const std::string& Control, const std::vector<std::string>& Items) {
  auto* Combo = qobject_cast<QComboBox*>(control(Control));
  if (!Combo) {
    WrongKind(Control, "list");
  }
  // Filling an empty combo makes its first entry current, which would replace typed text.
  const QString Typed = Combo->currentText();
  const QSignalBlocker Block(Combo);
  Combo->clear();
  for (const std::string& Item : Items) {
    Combo->addItem(Q(Item));
  }
  if (Combo->isEditable()) {
    Combo->setEditText(Typed);
  } else {
    Combo->setCurrentIndex(-1);
  }
}

void KvEditorWidget::Dock(void* HostBox) {
  auto* Box = static_cast<QWidget*>(HostBox);
  QWidget* Form = Guard.data();
  if (!Form || !Box) {
    return;
  }
  QLayout* Layout = Box->layout();
  if (!Layout) {
    Layout = new QVBoxLayout(Box);
    Layout->setContentsMargins(0, 0, 0, 0);
  }
  ApplyDialogFontFamily(Form);
  Form->setParent(Box);
  Layout->addWidget(Form);
  Form->show();
}

void KvEditorWidget::Undock() {
  QWidget* Form = Guard.data();
  if (!Form) {
    return;
  }
  Form->hide();
  if (QWidget* Box = Form->parentWidget()) {
    if (QLayout* Layout = Box->layout()) {
      Layout->removeWidget(Form);
    }
  }
  Form->setParent(nullptr);
}

bool KvEditorWidget::IsVisible() const {
  return Guard && !Guard->isHidden();
}

void ApplyDialogFontFamily(QWidget* Window) {
  const QString Family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  auto Apply = [&Family](QWidget* W) {
    QFont F = W->font();
    F.setFamily(Family);
    W->setFont(F);
  };
  Apply(Window);
  for (QWidget* Child : Window->findChildren<QWidget*>()) {
    if (Child->testAttribute(Qt::WA_SetFont)) {
      Apply(Child);
    }
  }
}
