// The Options dialog: every setting into the controls and back, the checks made by Save, the
// effects applied at once, the stored passwords, keys, placement and the address and port test.

#include "desktop/dialogs/OptionsForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "kit/FakeMessageLoop.h"
#include "kit/Files.h"
#include "kit/NullTray.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"
#include "platform/Exception.h"
#include "system/MyModulesNet.h"
#include "web/MyServer.h"

namespace fs = std::filesystem;

namespace {

// Records what the dialog asks of the program, in order.
class TFakeHost : public IOptionsHost {
 public:
  bool Visible = false;
  std::vector<std::string> Calls;
  // The web settings the server would have listened with.
  std::shared_ptr<const TWebSettings> RestartedWith;
  std::function<void()> OnRestart;

  bool MainFormVisible() const override { return Visible; }
  void CenterForm(QWidget& Form) const override {
    const_cast<TFakeHost*>(this)->Calls.push_back("center");
    Form.move(10, 20);
  }
  void ApplyTablesFontSize(bool Increase) override {
    Calls.push_back(Increase ? "font:larger" : "font:normal");
  }
  void TrayIconShow() override { Calls.push_back("tray:show"); }
  void TrayIconHide() override { Calls.push_back("tray:hide"); }
  void ServerRestart() override {
    Calls.push_back("server:restart");
    RestartedWith = GetWebSettings();
    if (OnRestart)
      OnRestart();
  }
  void ServerStop() override { Calls.push_back("server:stop"); }
};

// A listening TCP socket on 127.0.0.1 at a port of the system's choice.
struct TListener {
  int Fd = -1;
  std::uint16_t Port = 0;
  TListener() {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr);
    listen(Fd, 4);
    socklen_t Len = sizeof Addr;
    getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len);
    Port = ntohs(Addr.sin_port);
  }
  ~TListener() { close(Fd); }
};

class OptionsFormTest : public ::testing::Test {
 public:
  void SetUp() override {
    SetProgramFileName((Root / "bin" / "korvane").string());
    ResetSettingsToDefaults();
    PublishWebSettings();

    auto OwnHost = std::make_unique<TFakeHost>();
    Host = OwnHost.get();
    Form = std::make_unique<TForm_Options>(std::move(OwnHost), Reporter);
    Form->Warn = [this](QWidget*, const QString& Text) { Warnings.push_back(Text); };
    Form->Inform = [this](QWidget*, const QString& Text) { Informations.push_back(Text); };
    Form->Resolver = [](const std::string&) {
      return std::vector<std::string>{"192.168.7.20", "10.1.2.3"};
    };
  }
  void TearDown() override {
    Form.reset();
    SetProgramFileName("");
    ResetSettingsToDefaults();
    PublishWebSettings();
  }

  // Shows the dialog modally; Act runs inside its loop once it is active and should end it.
  int RunModal(const std::function<void()>& Act, std::function<int()> Show = {}) {
    bool Ran = false;
    QTimer::singleShot(0, Form.get(), [&] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
      Act();
      Ran = true;
      if (Form->isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        Form->done(0);
      }
    });
    const int Result = Show ? Show() : Form->exec();
    EXPECT_TRUE(Ran);
    return Result;
  }

  // The user types into a field: it gets the focus by a click, which empties password fields.
  // Each character comes as a key press with its text, whatever the keyboard.
  static void TypeInto(QLineEdit* Edit, const QString& Text) {
    QFocusEvent In(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(Edit, &In);
    for (const QChar C : Text) {
      QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(C));
      QCoreApplication::sendEvent(Edit, &Press);
    }
  }
  // The user clicks the box when it is not as wanted.
  static void SetBox(QCheckBox* Box, bool On) {
    if (Box->isChecked() != On)
      Box->click();
  }

  // Every text the dialog's fields show.
  std::vector<QString> ShownTexts() const {
    std::vector<QString> Texts;
    for (const QLineEdit* Edit : Form->findChildren<QLineEdit*>())
      Texts.push_back(Edit->text());
    for (const QComboBox* Combo : Form->findChildren<QComboBox*>())
      for (int I = 0; I < Combo->count(); ++I)
        Texts.push_back(Combo->itemText(I));
    return Texts;
  }

  TTempDir Temp;
  const fs::path Root = Temp.Path;
  TEnvScope Home{"HOME", (Root / "home").string()};
  TEnvScope ConfigHome{"XDG_CONFIG_HOME", (Root / "xdg").string()};
  TEnvScope ConfigDir{"KORVANE_CONFIG_DIR", (Root / "cfg").string()};
  TRecordingReporter Reporter;
  TFakeHost* Host = nullptr;
  std::unique_ptr<TForm_Options> Form;
  std::vector<QString> Warnings;
  std::vector<QString> Informations;
};

// The check boxes and the settings they show; Inverted: the box shows the opposite.
struct TBoolRow {
  const char* Name;
  QCheckBox* TForm_Options::*Box;
  bool* Setting;
  bool Inverted;
};
const TBoolRow BoolRows[] = {
    {"AlwaysOnTop", &TForm_Options::CB_AlwaysOnTop, &AlwaysOnTop, false},
    {"StartEventsOnProgramLaunch", &TForm_Options::CheckBox_StartEventsOnProgramLaunch,
     &StartEventsOnProgramLaunch, false},
    {"MinimizeOnEventsStart", &TForm_Options::CheckBox_MinimizeOnEventsStart,
     &MinimizeOnEventsStart, false},
    {"MinimizeOnProgramLaunch", &TForm_Options::CheckBox_MinimizeOnProgramLaunch,
     &MinimizeOnProgramLaunch, false},
    {"MinimizeOnCloseClick", &TForm_Options::CheckBox_MinimizeOnCloseClick, &MinimizeOnCloseClick,
     false},
    {"StopOnSuspendAndRestartOnWakeUp", &TForm_Options::CB_StopOnSuspendAndRestartOnWakeUp,
     &StopOnSuspendAndRestartOnWakeUp, false},
    {"AppOnlyOneInstance", &TForm_Options::CB_AppOnlyOneInstance, &AppOnlyOneInstance, false},
    {"IncreaseTablesFontSize", &TForm_Options::CB_IncreaseTablesFontSize, &IncreaseTablesFontSize,
     false},
    {"ShowTrayMessages", &TForm_Options::CB_DisableTrayMessages, &ShowTrayMessages, true},
    {"HideTrayIcon", &TForm_Options::CB_HideTrayIcon, &HideTrayIcon, false},
    {"WebInterfaceEnabled", &TForm_Options::CB_WebInterfaceEnable, &WebInterfaceEnabled, false},
    {"WebInterfaceAllowCmdExec", &TForm_Options::CB_WebInterfaceAllowCmdExec,
     &WebInterfaceAllowCmdExec, false},
    {"ProtectionEnabled", &TForm_Options::CB_ProtectionEnable, &ProtectionEnabled, false},
};

TEST_F(OptionsFormTest, EveryCheckBoxShowsItsSettingAndSaveWritesItBack) {
  // All on, all off, and every other one on, so that no two rows can be mixed up.
  for (int Pattern = 0; Pattern < 3; ++Pattern) {
    SCOPED_TRACE(Pattern);
    int Row = 0;
    for (const TBoolRow& R : BoolRows)
      *R.Setting = Pattern == 0 || (Pattern == 2 && Row++ % 2 == 0);
    Form->LoadSettings();
    for (const TBoolRow& R : BoolRows)
      EXPECT_EQ(((*Form).*R.Box)->isChecked(), *R.Setting != R.Inverted) << R.Name;

    // Every box flipped by the user, then saved.
    std::vector<bool> Wanted;
    for (const TBoolRow& R : BoolRows) {
      Wanted.push_back(!*R.Setting);
      ((*Form).*R.Box)->setChecked(!((*Form).*R.Box)->isChecked());
    }
    Form->BitBtn_SaveClick();
    std::size_t I = 0;
    for (const TBoolRow& R : BoolRows)
      EXPECT_EQ(*R.Setting, Wanted[I++]) << R.Name;
  }
  EXPECT_TRUE(Warnings.empty());
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(OptionsFormTest, TextsShowTheirSettingsAndThePortIsKeptInSixteenBits) {
  WebInterfaceIP = "192.168.1.5";
  WebInterfacePort = 8080;
  WebInterfaceUsername = "admin";
  Form->LoadSettings();
  EXPECT_EQ(Form->ComboBox_WebInterfaceIP->currentText(), "192.168.1.5");
  EXPECT_EQ(Form->Edit_WebInterfacePort->text(), "8080");
  EXPECT_EQ(Form->Edit_WebInterfaceUsername->text(), "admin");

  Form->ComboBox_WebInterfaceIP->setEditText("10.0.0.1");
  Form->Edit_WebInterfaceUsername->setText("Ünïcode user");
  Form->BitBtn_SaveClick();
  EXPECT_EQ(WebInterfaceIP, "10.0.0.1");
  EXPECT_EQ(WebInterfaceUsername, "Ünïcode user");

  const struct {
    const char* Typed;
    std::uint16_t Stored;
  } Ports[] = {{"70000", 4464}, {"", 80},     {"65535", 65535}, {"65536", 0},
               {"0", 0},        {"443", 443}, {"12a", 80}};
  for (const auto& P : Ports) {
    SCOPED_TRACE(P.Typed);
    Form->LoadSettings();
    Form->Edit_WebInterfacePort->setText(P.Typed);
    Form->BitBtn_SaveClick();
    EXPECT_EQ(WebInterfacePort, P.Stored);
    EXPECT_EQ(Form->Edit_WebInterfacePort->text(), QString::number(P.Stored));
  }

  // Texts longer than the fields' typing limits, and bytes that are no UTF-8, come back as
  // they were stored.
  WebInterfaceEnabled = false;
  WebInterfaceIP = "0001.0002.03.004";
  WebInterfaceUsername = "caf\xE9";
  Form->LoadSettings();
  EXPECT_EQ(Form->ComboBox_WebInterfaceIP->currentText(), "0001.0002.03.004");
  Form->BitBtn_SaveClick();
  EXPECT_EQ(WebInterfaceIP, "0001.0002.03.004");
  EXPECT_EQ(WebInterfaceUsername, "caf\xE9");
  EXPECT_TRUE(Warnings.empty());
}

TEST_F(OptionsFormTest, EveryWayOfCancellingChangesNothing) {
  struct TWay {
    const char* Name;
    std::function<void(OptionsFormTest&)> Cancel;
  };
  const TWay Ways[] = {
      {"Cancel button", [](OptionsFormTest& T) { T.Form->BitBtn_Cancel->click(); }},
      {"title-bar close", [](OptionsFormTest& T) { T.Form->close(); }},
      // The field's digit filter drops Esc; the dialog sees it first.
      {"Esc in the port field",
       [](OptionsFormTest& T) {
         T.Form->PageControl->setCurrentIndex(2);
         T.Form->Edit_WebInterfacePort->setFocus();
         QTest::keyClick(T.Form->Edit_WebInterfacePort, Qt::Key_Escape);
       }},
      {"Esc on a check box",
       [](OptionsFormTest& T) {
         T.Form->PageControl->setCurrentIndex(0);
         T.Form->CB_AlwaysOnTop->setFocus();
         QTest::keyClick(T.Form->CB_AlwaysOnTop, Qt::Key_Escape);
       }},
  };
  WebInterfacePassword = MD5Hex("old");
  std::vector<bool> Before;
  for (const TBoolRow& R : BoolRows)
    Before.push_back(*R.Setting);
  for (const TWay& Way : Ways) {
    SCOPED_TRACE(Way.Name);
    EXPECT_EQ(RunModal([&] {
                for (const TBoolRow& R : BoolRows)
                  ((*Form).*R.Box)->click();
                Form->PageControl->setCurrentIndex(2);
                Form->Edit_WebInterfacePort->setText("1234");
                TypeInto(Form->Edit_WebInterfacePassword, "new");
                Way.Cancel(*this);
              }),
              mrCancel);
    std::size_t I = 0;
    for (const TBoolRow& R : BoolRows)
      EXPECT_EQ(*R.Setting, Before[I++]) << R.Name;
    EXPECT_EQ(WebInterfacePort, 80);
    EXPECT_EQ(WebInterfacePassword, MD5Hex("old"));
    EXPECT_FALSE(IsAutorunEnabled());
    EXPECT_EQ(Host->Calls, std::vector<std::string>{}) << Way.Name;
    EXPECT_EQ(GetWebSettings()->Port, 80);
  }
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(OptionsFormTest, EnterInAnyFieldSaves) {
  const struct {
    const char* Name;
    int Page;
    std::function<QWidget*(TForm_Options&)> Field;
  } Fields[] = {
      {"user name", 2, [](TForm_Options& F) { return F.Edit_WebInterfaceUsername; }},
      {"port, whose filter drops Enter", 2,
       [](TForm_Options& F) { return F.Edit_WebInterfacePort; }},
      {"address", 2, [](TForm_Options& F) { return F.ComboBox_WebInterfaceIP; }},
      {"check box", 0, [](TForm_Options& F) { return F.CB_AlwaysOnTop; }},
      {"Cancel button", 0, [](TForm_Options& F) { return F.BitBtn_Cancel; }},
  };
  for (const auto& F : Fields) {
    SCOPED_TRACE(F.Name);
    AlwaysOnTop = false;
    Host->Calls.clear();
    EXPECT_EQ(RunModal([&] {
                Form->CB_AlwaysOnTop->setChecked(true);
                Form->PageControl->setCurrentIndex(F.Page);
                F.Field(*Form)->setFocus();
                QWidget* Focus = QApplication::focusWidget();
                ASSERT_NE(Focus, nullptr);
                QTest::keyClick(Focus, Qt::Key_Return);
              }),
              mrOk);
    EXPECT_TRUE(AlwaysOnTop);
    EXPECT_FALSE(Host->Calls.empty());
  }
}

TEST_F(OptionsFormTest, FailedChecksWarnAndKeepTheDialogOpenWithNothingApplied) {
  struct TCase {
    const char* Name;
    std::function<void(TForm_Options&)> Enter;
    const char* Warning;  // none: Save succeeds
  };
  const TCase Cases[] = {
      {"protection passwords differ",
       [](TForm_Options& F) {
         SetBox(F.CB_ProtectionEnable, true);
         TypeInto(F.Edit_ProtectionPassword, "abc");
         TypeInto(F.Edit_ProtectionPasswordRepeat, "abd");
       },
       "Protection passwords do not match!"},
      // The repeat field still shows the placeholder.
      {"first field retyped only",
       [](TForm_Options& F) {
         SetBox(F.CB_ProtectionEnable, true);
         TypeInto(F.Edit_ProtectionPassword, "abc");
       },
       "Protection passwords do not match!"},
      {"letter case counts",
       [](TForm_Options& F) {
         SetBox(F.CB_ProtectionEnable, true);
         TypeInto(F.Edit_ProtectionPassword, "abc");
         TypeInto(F.Edit_ProtectionPasswordRepeat, "ABC");
       },
       "Protection passwords do not match!"},
      {"address part above 255",
       [](TForm_Options& F) {
         SetBox(F.CB_WebInterfaceEnable, true);
         F.ComboBox_WebInterfaceIP->setEditText("256.1.1.1");
       },
       "Web Interface IP address is incorrect!"},
      {"three address parts",
       [](TForm_Options& F) {
         SetBox(F.CB_WebInterfaceEnable, true);
         F.ComboBox_WebInterfaceIP->setEditText("1.2.3");
       },
       "Web Interface IP address is incorrect!"},
      {"empty address",
       [](TForm_Options& F) {
         SetBox(F.CB_WebInterfaceEnable, true);
         F.ComboBox_WebInterfaceIP->setEditText("");
       },
       "Web Interface IP address is incorrect!"},
      // Both checks come second to their switch.
      {"protection off: the fields are not compared",
       [](TForm_Options& F) {
         SetBox(F.CB_ProtectionEnable, true);
         TypeInto(F.Edit_ProtectionPassword, "abc");
         SetBox(F.CB_ProtectionEnable, false);
       },
       nullptr},
      {"web interface off: any address is stored",
       [](TForm_Options& F) {
         SetBox(F.CB_WebInterfaceEnable, false);
         F.ComboBox_WebInterfaceIP->setEditText("256.1.1.1");
       },
       nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ResetSettingsToDefaults();
    SetAutorun(false);
    ProtectionPassword = MD5Hex("stored");
    Warnings.clear();
    Host->Calls.clear();
    bool StayedOpen = false;
    const int Result = RunModal([&] {
      C.Enter(*Form);
      Form->CB_AlwaysOnTop->setChecked(true);
      Form->CheckBox_AutoRun->setChecked(true);
      Form->BitBtn_Save->click();
      StayedOpen = Form->isVisible();
      if (StayedOpen)
        Form->BitBtn_Cancel->click();
    });
    if (C.Warning) {
      EXPECT_TRUE(StayedOpen);
      EXPECT_EQ(Result, mrCancel);
      EXPECT_EQ(Warnings, std::vector<QString>{C.Warning});
      EXPECT_FALSE(AlwaysOnTop);
      EXPECT_FALSE(IsAutorunEnabled());
      EXPECT_EQ(ProtectionPassword, MD5Hex("stored"));
      EXPECT_EQ(WebInterfaceIP, "127.0.0.1");
      EXPECT_TRUE(Host->Calls.empty());
    } else {
      EXPECT_FALSE(StayedOpen);
      EXPECT_EQ(Result, mrOk);
      EXPECT_TRUE(Warnings.empty());
      EXPECT_TRUE(AlwaysOnTop);
      EXPECT_TRUE(IsAutorunEnabled());
    }
  }
  // With protection off the first field still decides the stored password.
  EXPECT_EQ(WebInterfaceIP, "256.1.1.1");
  ResetSettingsToDefaults();
  ProtectionPassword = MD5Hex("stored");
  Form->LoadSettings();
  SetBox(Form->CB_ProtectionEnable, true);
  TypeInto(Form->Edit_ProtectionPassword, "abc");
  SetBox(Form->CB_ProtectionEnable, false);
  Form->BitBtn_SaveClick();
  EXPECT_EQ(ProtectionPassword, MD5Hex("abc"));
}

TEST_F(OptionsFormTest, PasswordsAreShownAsAsterisksAndStoredOnlyAsMD5Text) {
  const std::string WebDigest = MD5Hex("web secret");
  const std::string ProtectionDigest = MD5Hex("protect me");
  WebInterfacePassword = WebDigest;
  ProtectionPassword = ProtectionDigest;
  // Disabled fields take no typing.
  WebInterfaceEnabled = true;
  ProtectionEnabled = true;
  Form->LoadSettings();
  for (QLineEdit* Edit : {Form->Edit_WebInterfacePassword, Form->Edit_ProtectionPassword,
                          Form->Edit_ProtectionPasswordRepeat}) {
    EXPECT_EQ(Edit->text(), "**********") << Edit->objectName().toStdString();
    EXPECT_EQ(Edit->echoMode(), QLineEdit::Password);
  }
  for (const QString& Text : ShownTexts()) {
    EXPECT_FALSE(Text.contains(QString::fromStdString(WebDigest), Qt::CaseInsensitive));
    EXPECT_FALSE(Text.contains(QString::fromStdString(ProtectionDigest), Qt::CaseInsensitive));
  }
  // What the user types shows as asterisks whatever the style's own mask.
  TypeInto(Form->Edit_WebInterfacePassword, "pässwörd");
  EXPECT_EQ(Form->Edit_WebInterfacePassword->displayText(), QString(8, '*'));

  struct TCase {
    const char* Name;
    std::function<void(TForm_Options&)> Act;
    std::string Web;
    std::string Protection;
  };
  const TCase Cases[] = {
      {"untouched fields keep the stored passwords", [](TForm_Options&) {}, WebDigest,
       ProtectionDigest},
      {"typed passwords are stored as MD5 text of their UTF-8 bytes",
       [](TForm_Options& F) {
         TypeInto(F.Edit_WebInterfacePassword, "pässwörd");
         TypeInto(F.Edit_ProtectionPassword, "New One");
         TypeInto(F.Edit_ProtectionPasswordRepeat, "New One");
       },
       MD5Hex("p\xC3\xA4sswörd"), MD5Hex("New One")},
      {"a field emptied by moving into it removes the password",
       [](TForm_Options& F) {
         QFocusEvent In(QEvent::FocusIn, Qt::TabFocusReason);
         QCoreApplication::sendEvent(F.Edit_WebInterfacePassword, &In);
         EXPECT_TRUE(F.Edit_WebInterfacePassword->text().isEmpty());
       },
       "", ProtectionDigest},
      // Ten typed asterisks are a password of their own, not the placeholder.
      {"ten typed asterisks are a new password",
       [](TForm_Options& F) { TypeInto(F.Edit_WebInterfacePassword, "**********"); },
       MD5Hex("**********"), ProtectionDigest},
      // The window coming back (after a box, a switch of windows) is no move into the field.
      {"the window's return empties nothing",
       [](TForm_Options& F) {
         for (Qt::FocusReason Reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
           QFocusEvent In(QEvent::FocusIn, Reason);
           QCoreApplication::sendEvent(F.Edit_WebInterfacePassword, &In);
         }
         EXPECT_EQ(F.Edit_WebInterfacePassword->text(), "**********");
       },
       WebDigest, ProtectionDigest},
      {"the repeat field is only compared",
       [](TForm_Options& F) {
         TypeInto(F.Edit_ProtectionPasswordRepeat, "other");
         SetBox(F.CB_ProtectionEnable, false);
       },
       WebDigest, ProtectionDigest},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WebInterfacePassword = WebDigest;
    ProtectionPassword = ProtectionDigest;
    Form->LoadSettings();
    C.Act(*Form);
    Form->BitBtn_SaveClick();
    EXPECT_EQ(WebInterfacePassword, C.Web);
    EXPECT_EQ(ProtectionPassword, C.Protection);
    EXPECT_EQ(GetWebSettings()->Password, C.Web);
    EXPECT_TRUE(Warnings.empty());
  }

  // A second Save with the fields left alone keeps what the first one stored.
  Form->LoadSettings();
  TypeInto(Form->Edit_WebInterfacePassword, "first");
  Form->BitBtn_SaveClick();
  Form->BitBtn_SaveClick();
  EXPECT_EQ(WebInterfacePassword, MD5Hex("first"));

  // Without stored passwords the fields are empty.
  WebInterfacePassword.clear();
  ProtectionPassword.clear();
  Form->LoadSettings();
  EXPECT_TRUE(Form->Edit_WebInterfacePassword->text().isEmpty());
  EXPECT_TRUE(Form->Edit_ProtectionPassword->text().isEmpty());
  EXPECT_TRUE(Form->Edit_ProtectionPasswordRepeat->text().isEmpty());
}

TEST_F(OptionsFormTest, SaveAppliesTheEffectsInOrderWithTheNewWebSettingsPublished) {
  struct TCase {
    const char* Name;
    bool Web;
    bool HideTray;
    bool LargerFont;
    std::vector<std::string> Calls;
  };
  const TCase Cases[] = {
      {"web on", true, false, true, {"server:restart", "tray:show", "font:larger"}},
      {"web off, tray hidden", false, true, false, {"server:stop", "tray:hide", "font:normal"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Host->Calls.clear();
    Host->RestartedWith.reset();
    Form->LoadSettings();
    SetBox(Form->CB_WebInterfaceEnable, true);
    Form->ComboBox_WebInterfaceIP->setEditText("127.0.0.2");
    Form->Edit_WebInterfacePort->setText("8081");
    Form->Edit_WebInterfaceUsername->setText("me");
    TypeInto(Form->Edit_WebInterfacePassword, "pw");
    SetBox(Form->CB_WebInterfaceEnable, C.Web);
    Form->CB_WebInterfaceAllowCmdExec->setChecked(true);
    Form->CB_HideTrayIcon->setChecked(C.HideTray);
    Form->CB_IncreaseTablesFontSize->setChecked(C.LargerFont);
    Form->BitBtn_SaveClick();
    EXPECT_EQ(Host->Calls, C.Calls);
    const auto Published = GetWebSettings();
    EXPECT_EQ(Published->Enabled, C.Web);
    EXPECT_EQ(Published->IP, "127.0.0.2");
    EXPECT_EQ(Published->Port, 8081);
    EXPECT_EQ(Published->Username, "me");
    EXPECT_EQ(Published->Password, MD5Hex("pw"));
    EXPECT_TRUE(Published->AllowCmdExec);
    // The server listens with the settings just saved.
    if (C.Web) {
      ASSERT_TRUE(Host->RestartedWith);
      EXPECT_EQ(Host->RestartedWith->Port, 8081);
    }
    EXPECT_EQ(IncreaseTablesFontSize, C.LargerFont);
  }

  // The server restarts on every Save with the web interface on, changed or not.
  WebInterfaceEnabled = true;
  HideTrayIcon = false;
  Host->Calls.clear();
  Form->LoadSettings();
  Form->BitBtn_SaveClick();
  Form->LoadSettings();
  Form->BitBtn_SaveClick();
  EXPECT_EQ(Host->Calls, (std::vector<std::string>{"server:restart", "tray:show", "font:normal",
                                                   "server:restart", "tray:show", "font:normal"}));
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(OptionsFormTest, AutorunIsWrittenOnlyWhenTheChoiceChanged) {
  const fs::path Entry = GetAutorunFileName();
  Form->LoadSettings();
  EXPECT_FALSE(Form->CheckBox_AutoRun->isChecked());
  Form->CheckBox_AutoRun->setChecked(true);
  Form->BitBtn_SaveClick();
  EXPECT_TRUE(IsAutorunEnabled());
  EXPECT_EQ(Entry.parent_path(), Root / "xdg" / "autostart");

  // An entry of the user's own that already runs the program is left as it is.
  std::ofstream(Entry, std::ios::trunc)
      << "[Desktop Entry]\n# mine\nType=Application\nExec=" << GetProgramFileName() << "\n";
  Form->LoadSettings();
  EXPECT_TRUE(Form->CheckBox_AutoRun->isChecked());
  Form->BitBtn_SaveClick();
  EXPECT_NE(ReadFile(Entry).find("# mine"), std::string::npos);

  // The entry is read on every showing.
  fs::remove(Entry);
  Form->LoadSettings();
  EXPECT_FALSE(Form->CheckBox_AutoRun->isChecked());
  SetAutorun(true);
  Form->LoadSettings();
  Form->CheckBox_AutoRun->setChecked(false);
  Form->BitBtn_SaveClick();
  EXPECT_FALSE(fs::exists(Entry));
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(OptionsFormTest, AnErrorWhileApplyingEndsTheApplyThereAndKeepsTheDialogOpen) {
  // The server cannot listen: what came before is in effect, the tray and the font are not.
  Host->OnRestart = [] { throw Exception("Failed to Initialize the Server!"); };
  IncreaseTablesFontSize = true;
  int Result = RunModal([&] {
    Form->CB_WebInterfaceEnable->setChecked(true);
    Form->CB_AlwaysOnTop->setChecked(true);
    Form->CB_IncreaseTablesFontSize->setChecked(false);
    Form->BitBtn_Save->click();
    EXPECT_TRUE(Form->isVisible());
    Form->BitBtn_Cancel->click();
  });
  EXPECT_EQ(Result, mrCancel);
  EXPECT_EQ(Reporter.Reports, std::vector<std::string>{"Failed to Initialize the Server!"});
  EXPECT_EQ(Host->Calls, std::vector<std::string>{"server:restart"});
  EXPECT_TRUE(AlwaysOnTop);
  EXPECT_TRUE(WebInterfaceEnabled);
  EXPECT_TRUE(GetWebSettings()->Enabled);
  EXPECT_TRUE(IncreaseTablesFontSize);

  // The autorun entry cannot be written: nothing after it is applied.
  ResetSettingsToDefaults();
  Reporter.Reports.clear();
  Host->Calls.clear();
  SetProgramFileName((Root / "bin" / "kor=vane").string());
  Result = RunModal([&] {
    Form->CheckBox_AutoRun->setChecked(true);
    Form->CB_AlwaysOnTop->setChecked(true);
    Form->Edit_WebInterfacePort->setText("81");
    Form->BitBtn_Save->click();
    EXPECT_TRUE(Form->isVisible());
    Form->close();
  });
  EXPECT_EQ(Result, mrCancel);
  ASSERT_EQ(Reporter.Reports.size(), 1u);
  EXPECT_NE(Reporter.Reports[0].find("Cannot create file"), std::string::npos);
  EXPECT_FALSE(AlwaysOnTop);
  EXPECT_EQ(WebInterfacePort, 80);
  EXPECT_TRUE(Host->Calls.empty());
}

TEST_F(OptionsFormTest, FieldsFollowTheirSwitchesAndTheTestButtonStaysUsable) {
  for (bool On : {false, true}) {
    SCOPED_TRACE(On);
    WebInterfaceEnabled = On;
    ProtectionEnabled = On;
    Form->LoadSettings();
    for (QWidget* Field : std::initializer_list<QWidget*>{
             Form->ComboBox_WebInterfaceIP, Form->Edit_WebInterfacePort,
             Form->Edit_WebInterfaceUsername, Form->Edit_WebInterfacePassword,
             Form->CB_WebInterfaceAllowCmdExec, Form->Edit_ProtectionPassword,
             Form->Edit_ProtectionPasswordRepeat})
      EXPECT_EQ(Field->isEnabled(), On) << Field->objectName().toStdString();
    EXPECT_TRUE(Form->SB_WebInterfaceCheck->isEnabled());

    // A click on the switch changes them at once.
    Form->CB_WebInterfaceEnable->click();
    Form->CB_ProtectionEnable->click();
    EXPECT_EQ(Form->Edit_WebInterfacePort->isEnabled(), !On);
    EXPECT_EQ(Form->CB_WebInterfaceAllowCmdExec->isEnabled(), !On);
    EXPECT_EQ(Form->Edit_ProtectionPasswordRepeat->isEnabled(), !On);
  }
}

TEST_F(OptionsFormTest, AddressAndPortFieldsTakeOnlyTheirCharacters) {
  Form->PageControl->setCurrentIndex(2);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  WebInterfaceEnabled = true;
  Form->LoadSettings();
  QLineEdit* Address = Form->ComboBox_WebInterfaceIP->lineEdit();
  QLineEdit* Port = Form->Edit_WebInterfacePort;
  QGuiApplication::clipboard()->setText("123");
  const struct {
    const char* Name;
    QLineEdit* Edit;
    std::function<void(QWidget*)> Type;
    const char* Result;
  } Rows[] = {
      {"address: digits and dots", Address,
       [](QWidget* W) { QTest::keyClicks(W, "1a9 2.16-8,.0/.1x"); }, "192.168.0.1"},
      {"address: at most 15 characters", Address,
       [](QWidget* W) { QTest::keyClicks(W, "255.255.255.2555"); }, "255.255.255.255"},
      {"address: Backspace", Address,
       [](QWidget* W) {
         QTest::keyClicks(W, "10.0.0.12");
         QTest::keyClick(W, Qt::Key_Backspace);
       },
       "10.0.0.1"},
      {"address: no paste by Ctrl+V", Address,
       [](QWidget* W) { QTest::keyClick(W, Qt::Key_V, Qt::ControlModifier); }, ""},
      {"port: digits only, five of them", Port,
       [](QWidget* W) { QTest::keyClicks(W, "8.0-8a01234"); }, "80801"},
      {"port: no paste by Ctrl+V", Port,
       [](QWidget* W) { QTest::keyClick(W, Qt::Key_V, Qt::ControlModifier); }, ""},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    R.Edit->clear();
    R.Edit->setFocus();
    // Keys reach whichever widget has the focus: the combo or its edit.
    QWidget* Focus = QApplication::focusWidget();
    ASSERT_NE(Focus, nullptr);
    R.Type(Focus);
    EXPECT_EQ(R.Edit->text(), R.Result);
    EXPECT_TRUE(Form->isVisible());
  }
  Form->hide();
}

TEST_F(OptionsFormTest, TheAddressListIsRefilledOnDropDownKeepingTheTypedText) {
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  WebInterfaceEnabled = true;
  Form->LoadSettings();
  Form->ComboBox_WebInterfaceIP->setEditText("10.9.");
  Form->ComboBox_WebInterfaceIP->showPopup();
  Form->ComboBox_WebInterfaceIP->hidePopup();
  QStringList Items;
  for (int I = 0; I < Form->ComboBox_WebInterfaceIP->count(); ++I)
    Items << Form->ComboBox_WebInterfaceIP->itemText(I);
  EXPECT_EQ(Items, (QStringList{"0.0.0.0", "127.0.0.1", "192.168.7.20", "10.1.2.3"}));
  EXPECT_EQ(Form->ComboBox_WebInterfaceIP->currentText(), "10.9.");
  // A second drop-down does not pile the addresses up.
  Form->ComboBox_WebInterfaceIP->showPopup();
  Form->ComboBox_WebInterfaceIP->hidePopup();
  EXPECT_EQ(Form->ComboBox_WebInterfaceIP->count(), 4);
  Form->hide();
}

TEST_F(OptionsFormTest, TheAddressAndPortTest) {
  TListener Listening;
  std::uint16_t Closed = 0;
  {
    TListener Gone;
    Closed = Gone.Port;
  }
  struct TCase {
    const char* Name;
    QString Address;
    QString Port;
    std::vector<QString> Warned;
    std::vector<QString> Informed;
    std::vector<std::string> Reported;
  };
  const TCase Cases[] = {
      {"taken",
       "127.0.0.1",
       QString::number(Listening.Port),
       {"IP address and Port are taken by another application!"},
       {},
       {}},
      {"free",
       "127.0.0.1",
       QString::number(Closed),
       {},
       {"IP address and Port seem to be available."},
       {}},
      // The address the test connects to is the one the text names.
      {"leading zeros",
       "127.000.0.01",
       QString::number(Listening.Port),
       {"IP address and Port are taken by another application!"},
       {},
       {}},
      {"bad address", "1.2.3", "80", {"IP address is incorrect!"}, {}, {}},
      {"empty port", "127.0.0.1", "", {}, {}, {"'' is not a valid integer value"}},
      {"bad address, empty port", "1.2.3", "", {}, {}, {"'' is not a valid integer value"}},
  };
  // The test works with the web interface off.
  WebInterfaceEnabled = false;
  Form->LoadSettings();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Warnings.clear();
    Informations.clear();
    Reporter.Reports.clear();
    Form->ComboBox_WebInterfaceIP->setEditText(C.Address);
    Form->Edit_WebInterfacePort->setText(C.Port);
    Form->SB_WebInterfaceCheck->click();
    EXPECT_EQ(Warnings, C.Warned);
    EXPECT_EQ(Informations, C.Informed);
    EXPECT_EQ(Reporter.Reports, C.Reported);
  }
  EXPECT_TRUE(Host->Calls.empty());
}

TEST_F(OptionsFormTest, TheHideTrayIconWarning) {
  Form->SB_HideTrayIconWarning->click();
  ASSERT_EQ(Warnings.size(), 1u);
  const QString& Text = Warnings[0];
  EXPECT_TRUE(
      Text.startsWith("Once the Tray Icon is hidden, the only way to access the "
                      "application is via the main window"));
  // How to get the icon back on Linux, not through the Task Manager or the installation folder.
  EXPECT_TRUE(
      Text.contains("from a system monitor.\r\rIf you enable this option, Tray Icon will "
                    "always be hidden"));
  EXPECT_TRUE(Text.contains("the settings file korvane.ini in the settings folder"));
  EXPECT_TRUE(Text.contains("\"korvane /uninstall\""));
  EXPECT_FALSE(Text.contains("Task Manager"));
  EXPECT_FALSE(Text.contains("installation"));
  EXPECT_EQ(Form->CheckBox_AutoRun->text(), "Start automatically when I log in");
  EXPECT_EQ(Form->SB_HideTrayIconWarning->toolTip(), "Click to find out more...");
}

TEST_F(OptionsFormTest, OpensCentredOverAVisibleMainWindowOnThePageShownLast) {
  EXPECT_EQ(Form->windowTitle(), "Options");
  EXPECT_EQ(Form->PageControl->currentIndex(), 0);
  EXPECT_EQ(Form->PageControl->count(), 4);
  // Tabs of one width, the design's at least, each wide enough for its whole caption.
  const QTabBar* Tabs = Form->PageControl->tabBar();
  EXPECT_GE(Tabs->tabRect(0).width(), 85);
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(Tabs->tabRect(I).width(), Tabs->tabRect(0).width());
    EXPECT_GT(Tabs->tabRect(I).width(), Tabs->fontMetrics().horizontalAdvance(Tabs->tabText(I)));
  }
  EXPECT_GE(Form->width(), 353);
  EXPECT_GE(Form->height(), 359);

  // Centred over the visible main window, and the settings read anew on each showing.
  Host->Visible = true;
  MinimizeOnCloseClick = true;
  RunModal([&] {
    EXPECT_EQ(Form->pos(), QPoint(10, 20));
    EXPECT_TRUE(Form->CheckBox_MinimizeOnCloseClick->isChecked());
    Form->PageControl->setCurrentIndex(3);
    Form->BitBtn_Cancel->click();
  });
  EXPECT_EQ(Host->Calls, std::vector<std::string>{"center"});
  MinimizeOnCloseClick = false;
  Host->Visible = false;
  Host->Calls.clear();
  RunModal([&] {
    EXPECT_FALSE(Form->CheckBox_MinimizeOnCloseClick->isChecked());
    EXPECT_EQ(Form->PageControl->currentIndex(), 3);
    Form->BitBtn_Cancel->click();
  });
  EXPECT_TRUE(Host->Calls.empty());

  // The menus open it on a page of their choice, or keep the last one, and from the tray
  // next to the notification area.
  Host->Visible = true;
  RunModal(
      [&] {
        EXPECT_EQ(Form->PageControl->currentIndex(), 1);
        Form->BitBtn_Cancel->click();
      },
      [&] { return Form->Execute(1, false); });
  EXPECT_EQ(Host->Calls, std::vector<std::string>{"center"});
  Host->Visible = false;
  const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize Size = Form->OuterSize();
  QPoint Shown;
  RunModal(
      [&] {
        EXPECT_EQ(Form->PageControl->currentIndex(), 1);
        Shown = Form->pos();
        Form->BitBtn_Cancel->click();
      },
      [&] { return Form->Execute(-1, true); });
  EXPECT_EQ(Shown, QPoint(Area.right() + 1 - Size.width(), Area.bottom() + 1 - Size.height()));
}

TEST_F(OptionsFormTest, ShowAtPutsTheBottomLeftCornerThereAndKeepsTheDialogOnTheScreen) {
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  const int Right = Screen.width();
  const int Bottom = Screen.height();
  // Where the point is, and where the dialog's top-left corner goes, for its outer size.
  const struct {
    const char* Name;
    std::function<QPoint(QSize)> At;
    std::function<QPoint(QSize)> TopLeft;
  } Cases[] = {
      {"the work area's corner", [&](QSize S) { return QPoint(Right - S.width(), Bottom); },
       [&](QSize S) { return QPoint(Right - S.width(), Bottom - S.height()); }},
      {"too near the top: below the point", [](QSize) { return QPoint(100, 50); },
       [](QSize) { return QPoint(100, 50); }},
      {"too near the right edge: left of the point",
       [&](QSize) { return QPoint(Right - 10, Bottom); },
       [&](QSize S) { return QPoint(Right - 10 - S.width(), Bottom - S.height()); }},
      // Once shown, the size includes the frame.
      {"the work area's corner again", [&](QSize S) { return QPoint(Right - S.width(), Bottom); },
       [&](QSize S) { return QPoint(Right - S.width(), Bottom - S.height()); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QSize Size = Form->OuterSize();
    const QPoint At = C.At(Size);
    QPoint Shown;
    EXPECT_EQ(RunModal(
                  [&] {
                    Shown = Form->pos();
                    Form->BitBtn_Cancel->click();
                  },
                  [&] { return Form->ShowAt(At.x(), At.y()); }),
              mrCancel);
    EXPECT_EQ(Shown, C.TopLeft(Size));
  }
  EXPECT_TRUE(Host->Calls.empty());
}

TEST_F(OptionsFormTest, TheProgramsHostActsOnTheMainWindowTheTrayIconAndTheServer) {
  TFakeMessageLoop Loop(&Reporter);
  TKorvaneGlobalsOptions Options;
  Options.Loop = &Loop;
  Options.Clock = &Loop;
  Options.TrayBackend = std::make_unique<TNullTray>();
  Options.RegisterEditors = false;
  TKorvaneGlobals Globals(Reporter, std::move(Options));
  TMainOptionsHost Program(Globals);
  // Before the main window exists.
  EXPECT_FALSE(Program.MainFormVisible());
  QWidget Dialog;
  Program.CenterForm(Dialog);
  Program.ApplyTablesFontSize(true);

  Globals.Form_Main = std::make_unique<TForm_Main>(Globals);
  TForm_Main& Main = *Globals.Form_Main;
  EXPECT_FALSE(Program.MainFormVisible());
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  EXPECT_TRUE(Program.MainFormVisible());
  Dialog.resize(100, 80);
  Program.CenterForm(Dialog);
  EXPECT_LE((Dialog.geometry().center() - Main.GetCenter()).manhattanLength(), 2);

  Program.ApplyTablesFontSize(false);
  const qreal Normal = Main.findChild<QTreeWidget*>("LV_Events")->font().pointSizeF();
  Program.ApplyTablesFontSize(true);
  EXPECT_GT(Main.findChild<QTreeWidget*>("LV_Actions")->font().pointSizeF(), Normal);

  Program.TrayIconShow();
  EXPECT_TRUE(Globals.TrayIcon->Added());
  Program.TrayIconHide();
  EXPECT_FALSE(Globals.TrayIcon->Added());

  // The server listens with what was published last.
  WebInterfaceEnabled = true;
  WebInterfaceIP = "127.0.0.1";
  WebInterfacePort = 0;
  PublishWebSettings();
  Program.ServerRestart();
  EXPECT_NE(Globals.Server->BoundPort(), 0);
  Program.ServerStop();
  EXPECT_EQ(Globals.Server->BoundPort(), 0);
  Main.hide();
  Globals.DestroyWindows();
  EXPECT_TRUE(Reporter.Reports.empty());
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
