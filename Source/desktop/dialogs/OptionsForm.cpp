#include "desktop/dialogs/OptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/MyModulesWidgets.h"
#include "desktop/dialogs/DialogButtons.h"
#include "desktop/editors/ActionEditorKit.h"
#include "desktop/editors/DigitsFilter.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "platform/Exception.h"
#include "platform/ExceptionReporter.h"
#include "system/MyModulesText.h"
#include "web/MyServer.h"

// -------------------------------------------------------------------------------------------
// The program's own host

bool TMainOptionsHost::MainFormVisible() const {
  return Globals.Form_Main && Globals.Form_Main->isVisible();
}

void TMainOptionsHost::CenterForm(QWidget& Form) const {
  if (Globals.Form_Main)
    Globals.Form_Main->CenterForm(Form);
}

void TMainOptionsHost::ApplyTablesFontSize(bool Increase) {
  if (Globals.Form_Main)
    Globals.Form_Main->ApplyTablesFontSize(Increase);
}

void TMainOptionsHost::TrayIconShow() {
  Globals.TrayIcon->Show();
}

void TMainOptionsHost::TrayIconHide() {
  Globals.TrayIcon->Hide();
}

void TMainOptionsHost::ServerRestart() {
  if (Globals.Server)
    Globals.Server->Restart(GetWebSettings());
}

void TMainOptionsHost::ServerStop() {
  if (Globals.Server)
    Globals.Server->Stop();
}

// -------------------------------------------------------------------------------------------

namespace {

constexpr int DesignWidth = 353;
constexpr int DesignHeight = 359;
constexpr int TabWidth = 85;
constexpr int AddressLength = 15;
constexpr int PortLength = 5;

const char* const HideTrayIconWarningText =
    "Once the Tray Icon is hidden, the only way to access the application is via the main "
    "window, and once the main window is minimized - application will become invisible to the "
    "user! The only way to close the application is to end its process from a system "
    "monitor.\r\rIf you enable this option, Tray Icon will always be hidden, even when you "
    "restart the application! If the main window will be hidden as well, the only way to get "
    "application's interface back is to end the process and delete the settings file "
    "korvane.ini in the settings folder (normally ~/.config/korvane); \"korvane /uninstall\" "
    "keeps it from starting when you log in.";

QString FromBytes(const std::string& S) {
  return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

std::string ToBytes(const QString& S) {
  const QByteArray Bytes = S.toUtf8();
  return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

// A text the user left as it was shown keeps its stored bytes, which need not be UTF-8.
std::string TextOrStored(const QString& Text, const std::string& Stored) {
  return Text == FromBytes(Stored) ? Stored : ToBytes(Text);
}

void InformationBox(QWidget* Parent, const QString& Text) {
  QString Shown = Text;
  Shown.replace("\r\n", "\n").replace('\r', '\n');
  QMessageBox Box(QMessageBox::Information, "Korvane", Shown, QMessageBox::Ok, Parent);
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
}

// Tabs of one width: the design's, or the widest caption's when a larger font needs more.
class TFixedTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int Index) const override {
    int Width = TabWidth;
    for (int I = 0; I < count(); ++I)
      Width = std::max(Width, QTabBar::tabSizeHint(I).width());
    return QSize(Width, QTabBar::tabSizeHint(Index).height());
  }
  QSize minimumTabSizeHint(int Index) const override { return tabSizeHint(Index); }
};

class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* Parent) : QTabWidget(Parent) {
    setTabBar(new TFixedTabBar(this));
    // A caption wider than its tab loses its end, not both ends.
    setElideMode(Qt::ElideRight);
  }
};

// A group box whose caption is a check box lying over it. The check box enables the fields by
// hand, since a checkable QGroupBox would disable every child, and some stay usable. The box
// keeps its title, unpainted, so the style leaves room for the caption and draws the frame
// around it.
class TCheckGroupBox : public QGroupBox {
 public:
  TCheckGroupBox(const QString& Caption, QWidget* Parent) : QGroupBox(Caption, Parent) {
    CheckBox = new QCheckBox(Caption, this);
  }
  QCheckBox* CheckBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter Painter(this);
    QStyleOptionGroupBox Option;
    initStyleOption(&Option);
    Option.textColor = QColor(Qt::transparent);
    Option.palette.setColor(QPalette::WindowText, Qt::transparent);
    Painter.drawComplexControl(QStyle::CC_GroupBox, Option);
  }
  void resizeEvent(QResizeEvent* Event) override {
    QGroupBox::resizeEvent(Event);
    PlaceCaption();
  }
  void changeEvent(QEvent* Event) override {
    QGroupBox::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
      PlaceCaption();
  }

 private:
  void PlaceCaption() {
    QStyleOptionGroupBox Option;
    initStyleOption(&Option);
    const QRect Label =
        style()->subControlRect(QStyle::CC_GroupBox, &Option, QStyle::SC_GroupBoxLabel, this);
    const QSize Size = CheckBox->sizeHint();
    const int Top = std::max(0, Label.center().y() - Size.height() / 2);
    CheckBox->setGeometry(std::max(0, Label.x() - 2), Top, Size.width(), Size.height());
  }
};

// The address field's typing filter: digits, "." and Backspace, at most 15 characters. Keys
// that type no character pass; Ctrl+letter presses, which type control characters on the
// original platform, do not.
class TAddressKeyFilter : public QObject {
 public:
  explicit TAddressKeyFilter(QComboBox* Combo) : QObject(Combo), Combo(Combo) {
    Combo->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    Combo->setAttribute(Qt::WA_InputMethodEnabled, false);
    Combo->installEventFilter(this);
    Combo->lineEdit()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::KeyPress && !Passes(*static_cast<QKeyEvent*>(Event)))
      return true;
    return QObject::eventFilter(Watched, Event);
  }

 private:
  bool Passes(const QKeyEvent& Key) const {
    const int K = Key.key();
    if (K == Qt::Key_Backspace || K == Qt::Key_Tab || K == Qt::Key_Backtab || K == Qt::Key_Delete)
      return true;
    const Qt::KeyboardModifiers Mods = Key.modifiers();
    if ((Mods & Qt::ControlModifier) && !(Mods & Qt::AltModifier) && K >= Qt::Key_A &&
        K <= Qt::Key_Z)
      return false;
    const QString Text = Key.text();
    if (Text.isEmpty())
      return true;
    for (const QChar C : Text)
      if (!((C >= u'0' && C <= u'9') || C == u'.'))
        // Enter and Esc included: the dialog has seen them already.
        return false;
    const QLineEdit* Edit = Combo->lineEdit();
    return Edit->text().size() - Edit->selectedText().size() + Text.size() <= AddressLength;
  }

  QComboBox* Combo;
};

// Empties a password field when the user moves into it, so that a new password is typed from
// scratch. Not when the window itself comes back (after a message box, a switch of windows)
// or a popup closes: that is no move into the field, and would wipe what was typed.
class TEmptyOnEnter : public QObject {
 public:
  TEmptyOnEnter(QLineEdit* Edit, std::function<void()> OnEmptied)
      : QObject(Edit), OnEmptied(std::move(OnEmptied)) {
    Edit->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::FocusIn) {
      switch (static_cast<QFocusEvent*>(Event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::MouseFocusReason:
        case Qt::ShortcutFocusReason:
          static_cast<QLineEdit*>(Watched)->clear();
          OnEmptied();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> OnEmptied;
};

QCheckBox* MakeCheckBox(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* Box = new QCheckBox(Caption, Parent);
  Box->setObjectName(Name);
  return Box;
}

QLineEdit* MakeEdit(QWidget* Parent, const char* Name) {
  auto* Edit = new QLineEdit(Parent);
  Edit->setObjectName(Name);
  Edit->setAcceptDrops(false);
  return Edit;
}

QLineEdit* MakePasswordEdit(QWidget* Parent, const char* Name) {
  QLineEdit* Edit = MakeEdit(Parent, Name);
  Edit->setEchoMode(QLineEdit::Password);
  // Asterisks, as the placeholder shows them; styles differ in their own mask character.
  Edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  return Edit;
}

QFrame* MakeLine(QWidget* Parent) {
  auto* Line = new QFrame(Parent);
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);
  return Line;
}

// "Warning:" in bold, then the text wrapped beside it.
QHBoxLayout* MakeWarning(QWidget* Parent, const char* Text) {
  auto* Row = new QHBoxLayout;
  auto* Caption = new QLabel("Warning:", Parent);
  QFont Bold = Caption->font();
  Bold.setBold(true);
  Caption->setFont(Bold);
  Caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* Note = new QLabel(Text, Parent);
  Note->setTextFormat(Qt::PlainText);
  Note->setWordWrap(true);
  Note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Row->addWidget(Caption, 0, Qt::AlignTop);
  Row->addWidget(Note, 1);
  return Row;
}

// The warning glyph: a yellow triangle with an exclamation mark.
QIcon WarningGlyph() {
  QPixmap Image(16, 16);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath Triangle;
  Triangle.moveTo(8, 1.5);
  Triangle.lineTo(15, 14.5);
  Triangle.lineTo(1, 14.5);
  Triangle.closeSubpath();
  Painter.setPen(QPen(QColor(150, 110, 0), 1));
  Painter.setBrush(QColor(255, 204, 0));
  Painter.drawPath(Triangle);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Qt::black);
  Painter.drawRect(QRectF(7.2, 5.5, 1.6, 5));
  Painter.drawRect(QRectF(7.2, 11.5, 1.6, 1.6));
  return QIcon(Image);
}

}  // namespace

// -------------------------------------------------------------------------------------------

TForm_Options::TForm_Options(std::unique_ptr<IOptionsHost> AHost, IExceptionReporter& AReporter,
                             QWidget* Parent)
    : QDialog(Parent, (DialogWindowFlags & ~Qt::WindowType_Mask) | Qt::Tool),
      Warn(WarningBox),
      Inform(InformationBox),
      FHost(std::move(AHost)),
      Reporter(AReporter),
      FKeyPreview(*this, [this](const QKeyEvent& Key) {
        const bool Enter = Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter;
        if (!Enter && Key.key() != Qt::Key_Escape)
          return false;
        if (!Key.isAutoRepeat())
          RunGuarded(Reporter, [this, Enter] {
            if (Enter)
              BitBtn_SaveClick();
            else
              BitBtn_CancelClick();
          });
        return true;
      }) {
  setObjectName("Form_Options");
  setWindowTitle("Options");
  CreateControls();
  FitFixedSize(*this, QSize(DesignWidth, DesignHeight));
  // FormCreate: the first page; later showings keep the page shown last.
  PageControl->setCurrentIndex(0);
}

TForm_Options::~TForm_Options() {
  FKeyPreview.SetActive(false);
}

void TForm_Options::CreateControls() {
  auto Guarded = [this](void (TForm_Options::*Handler)()) {
    return [this, Handler] { RunGuarded(Reporter, [this, Handler] { (this->*Handler)(); }); };
  };

  PageControl = new TPageControl(this);
  PageControl->setObjectName("PageControl");

  // General
  auto* General = new QWidget;
  General->setObjectName("TabSheet_General");
  CB_AlwaysOnTop = MakeCheckBox(General, "CB_AlwaysOnTop",
                                "Always on top of other windows (requires a restart)");
  CheckBox_AutoRun = MakeCheckBox(General, "CheckBox_AutoRun", "Start automatically when I log in");
  CB_IncreaseTablesFontSize = MakeCheckBox(General, "CB_IncreaseTablesFontSize",
                                           "Increase the font size of content in tables");
  CheckBox_MinimizeOnEventsStart = MakeCheckBox(General, "CheckBox_MinimizeOnEventsStart",
                                                "Minimize on start of event monitoring");
  CheckBox_MinimizeOnProgramLaunch = MakeCheckBox(General, "CheckBox_MinimizeOnProgramLaunch",
                                                  "Minimize when application launches");
  CheckBox_MinimizeOnCloseClick = MakeCheckBox(General, "CheckBox_MinimizeOnCloseClick",
                                               "Minimize when click the close button");
  auto* GeneralLayout = new QVBoxLayout(General);
  GeneralLayout->addWidget(CB_AlwaysOnTop);
  GeneralLayout->addWidget(CheckBox_AutoRun);
  GeneralLayout->addWidget(CB_IncreaseTablesFontSize);
  GeneralLayout->addWidget(MakeLine(General));
  GeneralLayout->addWidget(CheckBox_MinimizeOnEventsStart);
  GeneralLayout->addWidget(CheckBox_MinimizeOnProgramLaunch);
  GeneralLayout->addWidget(CheckBox_MinimizeOnCloseClick);
  GeneralLayout->addStretch(1);
  PageControl->addTab(General, "General");

  // Advanced
  auto* Advanced = new QWidget;
  Advanced->setObjectName("TabSheet_Advanced");
  CheckBox_StartEventsOnProgramLaunch =
      MakeCheckBox(Advanced, "CheckBox_StartEventsOnProgramLaunch",
                   "Start event monitoring when application launches");
  CB_StopOnSuspendAndRestartOnWakeUp =
      MakeCheckBox(Advanced, "CB_StopOnSuspendAndRestartOnWakeUp",
                   "Stop event monitoring when computer is going to hibernate/sleep,\n"
                   "resume when computer wakes up");
  CB_DisableTrayMessages = MakeCheckBox(Advanced, "CB_DisableTrayMessages",
                                        "Disable balloon notification messages at tray icon");
  CB_AppOnlyOneInstance =
      MakeCheckBox(Advanced, "CB_AppOnlyOneInstance",
                   "Allow only single instance of the application (needs restart)");
  CB_HideTrayIcon =
      MakeCheckBox(Advanced, "CB_HideTrayIcon", "Never show Tray Icon (for advanced users only)");
  SB_HideTrayIconWarning = new QToolButton(Advanced);
  SB_HideTrayIconWarning->setObjectName("SB_HideTrayIconWarning");
  SB_HideTrayIconWarning->setAutoRaise(true);
  SB_HideTrayIconWarning->setFocusPolicy(Qt::NoFocus);
  SB_HideTrayIconWarning->setIcon(WarningGlyph());
  SB_HideTrayIconWarning->setToolTip("Click to find out more...");
  auto* HideTrayRow = new QHBoxLayout;
  HideTrayRow->setSpacing(2);
  HideTrayRow->addWidget(SB_HideTrayIconWarning);
  HideTrayRow->addWidget(CB_HideTrayIcon, 1);
  auto* AdvancedLayout = new QVBoxLayout(Advanced);
  AdvancedLayout->addWidget(CheckBox_StartEventsOnProgramLaunch);
  AdvancedLayout->addWidget(CB_StopOnSuspendAndRestartOnWakeUp);
  AdvancedLayout->addWidget(MakeLine(Advanced));
  AdvancedLayout->addWidget(CB_DisableTrayMessages);
  AdvancedLayout->addWidget(CB_AppOnlyOneInstance);
  AdvancedLayout->addLayout(HideTrayRow);
  AdvancedLayout->addStretch(1);
  PageControl->addTab(Advanced, "Advanced");

  // Web Interface
  auto* Web = new QWidget;
  Web->setObjectName("TabSheet_WebInterface");
  auto* WebBox = new TCheckGroupBox("Enable", Web);
  WebBox->setObjectName("GroupBox_WebInterface");
  CB_WebInterfaceEnable = WebBox->CheckBox;
  CB_WebInterfaceEnable->setObjectName("CB_WebInterfaceEnable");
  auto* AddressCombo = new TDropDownComboBox(WebBox);
  ComboBox_WebInterfaceIP = AddressCombo;
  ComboBox_WebInterfaceIP->setObjectName("ComboBox_WebInterfaceIP");
  ComboBox_WebInterfaceIP->setEditText("127.0.0.1");
  new TAddressKeyFilter(ComboBox_WebInterfaceIP);
  Edit_WebInterfacePort = MakeEdit(WebBox, "Edit_WebInterfacePort");
  Edit_WebInterfacePort->setText("80");
  DigitsFilter::Install(Edit_WebInterfacePort, PortLength);
  SB_WebInterfaceCheck = new QToolButton(WebBox);
  SB_WebInterfaceCheck->setObjectName("SB_WebInterfaceCheck");
  SB_WebInterfaceCheck->setText("*");
  SB_WebInterfaceCheck->setAutoRaise(true);
  SB_WebInterfaceCheck->setFocusPolicy(Qt::NoFocus);
  SB_WebInterfaceCheck->setToolTip("Check if Port is not used");
  Edit_WebInterfaceUsername = MakeEdit(WebBox, "Edit_WebInterfaceUsername");
  Edit_WebInterfacePassword = MakePasswordEdit(WebBox, "Edit_WebInterfacePassword");
  CB_WebInterfaceAllowCmdExec =
      MakeCheckBox(WebBox, "CB_WebInterfaceAllowCmdExec", "Allow command line execution?");
  auto* WebGrid = new QGridLayout;
  WebGrid->setHorizontalSpacing(4);
  WebGrid->addWidget(new QLabel("Listen IP:", WebBox), 0, 0, 1, 2);
  WebGrid->addWidget(new QLabel("Listen Port:", WebBox), 0, 3, 1, 2);
  WebGrid->addWidget(ComboBox_WebInterfaceIP, 1, 0, 1, 2);
  WebGrid->addWidget(new QLabel(" : ", WebBox), 1, 2);
  WebGrid->addWidget(Edit_WebInterfacePort, 1, 3);
  WebGrid->addWidget(SB_WebInterfaceCheck, 1, 4);
  WebGrid->addWidget(new QLabel("Username:", WebBox), 2, 0);
  WebGrid->addWidget(Edit_WebInterfaceUsername, 2, 1, 1, 4);
  WebGrid->addWidget(new QLabel("Password:", WebBox), 3, 0);
  WebGrid->addWidget(Edit_WebInterfacePassword, 3, 1, 1, 4);
  WebGrid->addWidget(CB_WebInterfaceAllowCmdExec, 4, 0, 1, 5);
  WebGrid->setColumnStretch(1, 3);
  WebGrid->setColumnStretch(3, 1);
  auto* WebBoxLayout = new QVBoxLayout(WebBox);
  WebBoxLayout->addLayout(WebGrid);
  WebBoxLayout->addLayout(MakeWarning(WebBox,
                                      "Username and Password must NOT be empty, since it may "
                                      "expose your computer to threats!"));
  WebBoxLayout->addStretch(1);
  auto* WebLayout = new QVBoxLayout(Web);
  WebLayout->addWidget(WebBox);
  PageControl->addTab(Web, "Web Interface");

  // Protection
  auto* Protection = new QWidget;
  Protection->setObjectName("TabSheet_Protection");
  auto* ProtectionBox = new TCheckGroupBox("Enable", Protection);
  ProtectionBox->setObjectName("GroupBox_Protection");
  CB_ProtectionEnable = ProtectionBox->CheckBox;
  CB_ProtectionEnable->setObjectName("CB_ProtectionEnable");
  Edit_ProtectionPassword = MakePasswordEdit(ProtectionBox, "Edit_ProtectionPassword");
  Edit_ProtectionPasswordRepeat = MakePasswordEdit(ProtectionBox, "Edit_ProtectionPasswordRepeat");
  auto* ProtectionGrid = new QGridLayout;
  ProtectionGrid->addWidget(new QLabel("Password:", ProtectionBox), 0, 0);
  ProtectionGrid->addWidget(Edit_ProtectionPassword, 0, 1);
  ProtectionGrid->addWidget(new QLabel("Repeat:", ProtectionBox), 1, 0);
  ProtectionGrid->addWidget(Edit_ProtectionPasswordRepeat, 1, 1);
  ProtectionGrid->setColumnStretch(1, 1);
  auto* ProtectionBoxLayout = new QVBoxLayout(ProtectionBox);
  ProtectionBoxLayout->addLayout(ProtectionGrid);
  ProtectionBoxLayout->addLayout(MakeWarning(ProtectionBox,
                                             "Enabling this feature will allow control over "
                                             "the application only for users who know this "
                                             "password."));
  ProtectionBoxLayout->addStretch(1);
  auto* ProtectionLayout = new QVBoxLayout(Protection);
  ProtectionLayout->addWidget(ProtectionBox);
  PageControl->addTab(Protection, "Protection");

  const TSaveCancelRow Buttons = MakeSaveCancelRow(this);
  BitBtn_Save = Buttons.Save;
  BitBtn_Cancel = Buttons.Cancel;
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(6, 6, 6, 8);
  Main->addWidget(PageControl, 1);
  Main->addLayout(Buttons.Row);

  connect(BitBtn_Save, &QPushButton::clicked, this, Guarded(&TForm_Options::BitBtn_SaveClick));
  connect(BitBtn_Cancel, &QPushButton::clicked, this, Guarded(&TForm_Options::BitBtn_CancelClick));
  connect(CB_WebInterfaceEnable, &QCheckBox::clicked, this,
          Guarded(&TForm_Options::CB_WebInterfaceEnableClick));
  connect(CB_ProtectionEnable, &QCheckBox::clicked, this,
          Guarded(&TForm_Options::CB_ProtectionEnableClick));
  connect(AddressCombo, &TDropDownComboBox::aboutToPopup, this,
          Guarded(&TForm_Options::ComboBox_WebInterfaceIPDropDown));
  connect(SB_WebInterfaceCheck, &QToolButton::clicked, this,
          Guarded(&TForm_Options::SB_WebInterfaceCheckClick));
  connect(SB_HideTrayIconWarning, &QToolButton::clicked, this,
          Guarded(&TForm_Options::SB_HideTrayIconWarningClick));

  connect(Edit_WebInterfacePassword, &QLineEdit::textEdited, this,
          [this] { FWebPasswordEdited = true; });
  connect(Edit_ProtectionPassword, &QLineEdit::textEdited, this,
          [this] { FProtectionPasswordEdited = true; });
  new TEmptyOnEnter(Edit_WebInterfacePassword, [this] { FWebPasswordEdited = true; });
  new TEmptyOnEnter(Edit_ProtectionPassword, [this] { FProtectionPasswordEdited = true; });
  new TEmptyOnEnter(Edit_ProtectionPasswordRepeat, [] {});
}

// -------------------------------------------------------------------------------------------

namespace {

// The check boxes that show one flag of the settings, as it is or inverted. The table font's
// box is not among them: its flag is stored with its effect, last of all.
struct TFlagBox {
  QCheckBox* TForm_Options::*Box;
  bool* Setting;
  bool Inverted = false;
};

const TFlagBox FlagBoxes[] = {
    {&TForm_Options::CB_AlwaysOnTop, &AlwaysOnTop},
    {&TForm_Options::CheckBox_StartEventsOnProgramLaunch, &StartEventsOnProgramLaunch},
    {&TForm_Options::CheckBox_MinimizeOnEventsStart, &MinimizeOnEventsStart},
    {&TForm_Options::CheckBox_MinimizeOnProgramLaunch, &MinimizeOnProgramLaunch},
    {&TForm_Options::CheckBox_MinimizeOnCloseClick, &MinimizeOnCloseClick},
    {&TForm_Options::CB_StopOnSuspendAndRestartOnWakeUp, &StopOnSuspendAndRestartOnWakeUp},
    {&TForm_Options::CB_AppOnlyOneInstance, &AppOnlyOneInstance},
    {&TForm_Options::CB_DisableTrayMessages, &ShowTrayMessages, true},
    {&TForm_Options::CB_HideTrayIcon, &HideTrayIcon},
    {&TForm_Options::CB_WebInterfaceEnable, &WebInterfaceEnabled},
    {&TForm_Options::CB_WebInterfaceAllowCmdExec, &WebInterfaceAllowCmdExec},
    {&TForm_Options::CB_ProtectionEnable, &ProtectionEnabled},
};

}  // namespace

void TForm_Options::LoadSettings() {
  CheckBox_AutoRun->setChecked(IsAutorunEnabled());
  for (const TFlagBox& F : FlagBoxes)
    (this->*F.Box)->setChecked(*F.Setting != F.Inverted);
  CB_IncreaseTablesFontSize->setChecked(IncreaseTablesFontSize);

  ComboBox_WebInterfaceIP->setEditText(FromBytes(WebInterfaceIP));
  Edit_WebInterfacePort->setText(QString::number(WebInterfacePort));
  Edit_WebInterfaceUsername->setText(FromBytes(WebInterfaceUsername));

  Edit_WebInterfacePassword->setText(WebInterfacePassword.empty() ? QString()
                                                                  : PasswordPlaceholder);
  const QString Protection = ProtectionPassword.empty() ? QString() : PasswordPlaceholder;
  Edit_ProtectionPassword->setText(Protection);
  Edit_ProtectionPasswordRepeat->setText(Protection);
  FWebPasswordEdited = false;
  FProtectionPasswordEdited = false;

  CB_WebInterfaceEnableClick();
  CB_ProtectionEnableClick();
}

bool TForm_Options::ValidateSettings() {
  if (CB_ProtectionEnable->isChecked() &&
      Edit_ProtectionPassword->text() != Edit_ProtectionPasswordRepeat->text()) {
    Warn(this, "Protection passwords do not match!");
    return false;
  }
  if (!CB_WebInterfaceEnable->isChecked())
    return true;
  if (IsIPAddressInvalid(ToBytes(ComboBox_WebInterfaceIP->currentText()))) {
    Warn(this, "Web Interface IP address is incorrect!");
    return false;
  }
  return true;
}

void TForm_Options::ApplySettings() {
  // Autorun: the entry is written only when the choice changed.
  if (CheckBox_AutoRun->isChecked() != IsAutorunEnabled())
    SetAutorun(CheckBox_AutoRun->isChecked());

  for (const TFlagBox& F : FlagBoxes)
    *F.Setting = (this->*F.Box)->isChecked() != F.Inverted;

  WebInterfaceIP = TextOrStored(ComboBox_WebInterfaceIP->currentText(), WebInterfaceIP);
  const std::optional<std::int32_t> Port = ReadWholeNumber(ToBytes(Edit_WebInterfacePort->text()));
  // Kept in 16 bits: a larger number wraps, as the setting's type does.
  WebInterfacePort = Port ? static_cast<std::uint16_t>(*Port) : SettingDefault(WebInterfacePort);
  Edit_WebInterfacePort->setText(QString::number(WebInterfacePort));
  WebInterfaceUsername = TextOrStored(Edit_WebInterfaceUsername->text(), WebInterfaceUsername);

  // A field the user did not touch stands for the stored password; anything typed, ten
  // asterisks included, is the new one, and an emptied field removes it.
  if (FWebPasswordEdited) {
    const QString Text = Edit_WebInterfacePassword->text();
    WebInterfacePassword = Text.isEmpty() ? std::string() : MD5Hex(ToBytes(Text));
  }
  if (FProtectionPasswordEdited) {
    const QString Text = Edit_ProtectionPassword->text();
    ProtectionPassword = Text.isEmpty() ? std::string() : MD5Hex(ToBytes(Text));
  }
  // A later Save with untouched fields keeps what has just been stored.
  FWebPasswordEdited = false;
  FProtectionPasswordEdited = false;
  // The web server's threads read the settings only from the snapshot.
  PublishWebSettings();

  if (WebInterfaceEnabled)
    FHost->ServerRestart();
  else
    FHost->ServerStop();

  if (HideTrayIcon)
    FHost->TrayIconHide();
  else
    FHost->TrayIconShow();

  IncreaseTablesFontSize = CB_IncreaseTablesFontSize->isChecked();
  FHost->ApplyTablesFontSize(IncreaseTablesFontSize);
}

QSize TForm_Options::OuterSize() const {
  return FShownOnce ? frameGeometry().size() : size();
}

int TForm_Options::ShowAt(int X, int Y) {
  const QSize Size = OuterSize();
  int Top = Y - Size.height();
  if (Top < 0)
    Top = Y;
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect Area = Screen->geometry();
    if (X + Size.width() > Area.x() + Area.width())
      X -= Size.width();
    if (Top + Size.height() > Area.y() + Area.height())
      Top -= Size.height();
  }
  MoveFrameTo(*this, QPoint(X, Top));
  return exec();
}

int TForm_Options::Execute(int Page, bool AtBottomRight) {
  if (Page >= 0 && Page < PageControl->count())
    PageControl->setCurrentIndex(Page);
  if (AtBottomRight) {
    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
      const QRect Area = Screen->availableGeometry();
      return ShowAt(Area.right() + 1 - OuterSize().width(), Area.bottom() + 1);
    }
  }
  return exec();
}

void TForm_Options::FormShow() {
  if (FHost->MainFormVisible())
    FHost->CenterForm(*this);
  LoadSettings();
}

void TForm_Options::BitBtn_SaveClick() {
  if (!ValidateSettings())
    return;
  ApplySettings();
  done(mrOk);
}

void TForm_Options::BitBtn_CancelClick() {
  done(mrCancel);
}

void TForm_Options::reject() {
  done(mrCancel);
}

void TForm_Options::CB_WebInterfaceEnableClick() {
  const bool On = CB_WebInterfaceEnable->isChecked();
  for (QWidget* Field : std::initializer_list<QWidget*>{
           ComboBox_WebInterfaceIP, Edit_WebInterfacePort, Edit_WebInterfaceUsername,
           Edit_WebInterfacePassword, CB_WebInterfaceAllowCmdExec})
    Field->setEnabled(On);
}

void TForm_Options::CB_ProtectionEnableClick() {
  const bool On = CB_ProtectionEnable->isChecked();
  Edit_ProtectionPassword->setEnabled(On);
  Edit_ProtectionPasswordRepeat->setEnabled(On);
}

void TForm_Options::ComboBox_WebInterfaceIPDropDown() {
  std::vector<std::string> List;
  GetLocalIPAddresses(List, Resolver);
  RefillKeepingText(ComboBox_WebInterfaceIP, List);
}

void TForm_Options::SB_WebInterfaceCheckClick() {
  const QString PortText = Edit_WebInterfacePort->text();
  const std::optional<std::int32_t> Port = ReadWholeNumber(ToBytes(PortText));
  if (!Port)
    throw Exception("'" + ToBytes(PortText) + "' is not a valid integer value");
  const std::optional<std::string> Address =
      CanonicalIPv4(ToBytes(ComboBox_WebInterfaceIP->currentText()));
  if (!Address) {
    Warn(this, "IP address is incorrect!");
    return;
  }
  if (IsTcpPortInUse(*Address, static_cast<std::uint16_t>(*Port)))
    Warn(this, "IP address and Port are taken by another application!");
  else
    Inform(this, "IP address and Port seem to be available.");
}

void TForm_Options::SB_HideTrayIconWarningClick() {
  Warn(this, HideTrayIconWarningText);
}

// -------------------------------------------------------------------------------------------

void TForm_Options::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A restore from minimised is not a new showing.
  if (Event->spontaneous())
    return;
  FShownOnce = true;
  FKeyPreview.SetActive(true);
  RunGuarded(Reporter, [this] { FormShow(); });
}

void TForm_Options::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  if (!Event->spontaneous())
    FKeyPreview.SetActive(false);
}
