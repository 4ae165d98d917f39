#include "desktop/editors/ActionMessageForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/ActionEditorKit.h"
#include "desktop/editors/UpDown.h"

namespace {

// A multi-line edit that leaves plain Enter to the window around it, as an edit that does not
// want returns.
class TMessageMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  // Its few lines, not a scroll area's large default: the window grows to its size hint.
  QSize sizeHint() const override { return QSize(minimumSizeHint().width(), minimumHeight()); }

 protected:
  void keyPressEvent(QKeyEvent* Event) override {
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
      if (Ctrl) {
        insertPlainText("\n");
        Event->accept();
      } else {
        Event->ignore();
      }
      return;
    }
    if (Ctrl && Event->key() == Qt::Key_A) {
      selectAll();
      Event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(Event);
  }
};

QCheckBox* MakeCheckBox(QWidget* Parent, const char* Name, const char* Caption) {
  auto* B = new QCheckBox(Caption, Parent);
  B->setObjectName(Name);
  return B;
}

}  // namespace

TForm_ActionMessage::TForm_ActionMessage(QWidget* Parent) : QWidget(Parent) {
  Label_Message = new QLabel("Message:", this);
  Label_Message->setObjectName("Label_Message");
  Memo_Message = new TMessageMemo(this);
  Memo_Message->setObjectName("Memo_Message");
  Memo_Message->setTabChangesFocus(true);
  const TUpDownField Minutes = MakeUpDownField(this, "Edit_Minutes", "UD_Minutes", 0, 9999, 0, 4);
  Edit_Minutes = Minutes.Edit;
  UD_Minutes = Minutes.Stepper;
  const TUpDownField Seconds = MakeUpDownField(this, "Edit_Seconds", "UD_Seconds", 0, 999, 10, 3);
  Edit_Seconds = Seconds.Edit;
  UD_Seconds = Seconds.Stepper;
  CB_DisableCancel = MakeCheckBox(this, "CB_DisableCancel", "Disable \"Cancel\" button");
  CB_DisableRestart = MakeCheckBox(this, "CB_DisableRestart", "Disable \"Restart\" button");
  CB_DisableExit = MakeCheckBox(this, "CB_DisableExit", "Disable \"Exit\" button");
  CB_MinimizeAllWindows = MakeCheckBox(this, "CB_MinimizeAllWindows", "Minimize All");
  CB_StayOnTop = MakeCheckBox(this, "CB_StayOnTop", "Always on top");

  Edit_Minutes->setFixedWidth(DesignPixels(*Edit_Minutes, 44));
  Edit_Seconds->setFixedWidth(DesignPixels(*Edit_Seconds, 36));
  // A few lines high.
  Memo_Message->setMinimumHeight(Memo_Message->fontMetrics().lineSpacing() * 3 + 12);

  auto* Column = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  Top->setSpacing(2);
  Top->addWidget(Label_Message);
  Top->addStretch(1);
  Top->addWidget(Edit_Minutes);
  Top->addWidget(UD_Minutes);
  Top->addSpacing(3);
  Top->addWidget(new QLabel("mins", this));
  Top->addSpacing(8);
  Top->addWidget(Edit_Seconds);
  Top->addWidget(UD_Seconds);
  Top->addSpacing(3);
  Top->addWidget(new QLabel("secs", this));
  Column->addLayout(Top);
  Column->addWidget(Memo_Message, 1);
  auto* Options = new QGridLayout;
  Options->addWidget(CB_DisableCancel, 0, 0);
  Options->addWidget(CB_DisableRestart, 1, 0);
  Options->addWidget(CB_DisableExit, 2, 0);
  Options->addWidget(CB_MinimizeAllWindows, 0, 1);
  Options->addWidget(CB_StayOnTop, 1, 1);
  Column->addLayout(Options);

  // The fields in the order the user works through them: text first, then the time.
  setTabOrder(Memo_Message, Edit_Minutes);
  setTabOrder(Edit_Minutes, UD_Minutes);
  setTabOrder(UD_Minutes, Edit_Seconds);
  setTabOrder(Edit_Seconds, UD_Seconds);
  setTabOrder(UD_Seconds, CB_DisableCancel);
  RefuseDropsInFields(this);
}
