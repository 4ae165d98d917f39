#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "desktop/dialogs/DialogKeyPreview.h"
#include "desktop/dialogs/ItemsForm.h"  // mrOk, mrCancel
#include "system/MyModulesNet.h"

class IExceptionReporter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TKorvaneGlobals;

// What the Options dialog acts on besides the settings variables. GUI thread only.
class IOptionsHost {
 public:
  virtual ~IOptionsHost() = default;
  // True when the main window is shown; the dialog then opens centred over it.
  virtual bool MainFormVisible() const = 0;
  virtual void CenterForm(QWidget& Form) const = 0;
  virtual void ApplyTablesFontSize(bool Increase) = 0;
  virtual void TrayIconShow() = 0;
  virtual void TrayIconHide() = 0;
  // The web server, listening anew with the published web settings. May raise.
  virtual void ServerRestart() = 0;
  virtual void ServerStop() = 0;
};

// The program's own: the main window, the tray icon and the web server of the globals.
class TMainOptionsHost final : public IOptionsHost {
 public:
  explicit TMainOptionsHost(TKorvaneGlobals& Globals) : Globals(Globals) {}
  bool MainFormVisible() const override;
  void CenterForm(QWidget& Form) const override;
  void ApplyTablesFontSize(bool Increase) override;
  void TrayIconShow() override;
  void TrayIconHide() override;
  void ServerRestart() override;
  void ServerStop() override;

 private:
  TKorvaneGlobals& Globals;
};

// The modal dialog of the program's settings: four pages, Save and Cancel. It shows the
// settings variables whenever it opens and, on Save, checks the input, writes the controls back
// into the variables and applies at once what can be applied while the program runs. Made once
// and reused; it opens on the page shown last. Stored passwords are never shown: a field shows
// ten asterisks for one. GUI thread only.
class TForm_Options : public QDialog {
  Q_OBJECT

 public:
  TForm_Options(std::unique_ptr<IOptionsHost> Host, IExceptionReporter& Reporter,
                QWidget* Parent = nullptr);
  ~TForm_Options() override;

  // The text a password field shows for a stored password.
  static inline const QString PasswordPlaceholder = QStringLiteral("**********");

  QTabWidget* PageControl = nullptr;
  QPushButton* BitBtn_Save = nullptr;
  QPushButton* BitBtn_Cancel = nullptr;
  // General
  QCheckBox* CB_AlwaysOnTop = nullptr;
  QCheckBox* CheckBox_AutoRun = nullptr;
  QCheckBox* CB_IncreaseTablesFontSize = nullptr;
  QCheckBox* CheckBox_MinimizeOnEventsStart = nullptr;
  QCheckBox* CheckBox_MinimizeOnProgramLaunch = nullptr;
  QCheckBox* CheckBox_MinimizeOnCloseClick = nullptr;
  // Advanced
  QCheckBox* CheckBox_StartEventsOnProgramLaunch = nullptr;
  QCheckBox* CB_StopOnSuspendAndRestartOnWakeUp = nullptr;
  QCheckBox* CB_DisableTrayMessages = nullptr;
  QCheckBox* CB_AppOnlyOneInstance = nullptr;
  QCheckBox* CB_HideTrayIcon = nullptr;
  QToolButton* SB_HideTrayIconWarning = nullptr;
  // Web Interface
  QCheckBox* CB_WebInterfaceEnable = nullptr;
  QComboBox* ComboBox_WebInterfaceIP = nullptr;
  QLineEdit* Edit_WebInterfacePort = nullptr;
  QToolButton* SB_WebInterfaceCheck = nullptr;
  QLineEdit* Edit_WebInterfaceUsername = nullptr;
  QLineEdit* Edit_WebInterfacePassword = nullptr;
  QCheckBox* CB_WebInterfaceAllowCmdExec = nullptr;
  // Protection
  QCheckBox* CB_ProtectionEnable = nullptr;
  QLineEdit* Edit_ProtectionPassword = nullptr;
  QLineEdit* Edit_ProtectionPasswordRepeat = nullptr;

  // The message boxes, replaceable by tests; the texts are plain, CR breaks lines.
  std::function<void(QWidget* Parent, const QString& Text)> Warn;
  std::function<void(QWidget* Parent, const QString& Text)> Inform;
  // Gives the computer's addresses for the address list.
  TAddressResolver Resolver = ResolveHostAddresses;

  IOptionsHost& Host() const { return *FHost; }

  void LoadSettings();
  bool ValidateSettings();
  // Raises when writing the autorun entry or starting the web server fails; the steps before
  // are in effect then, the later ones not.
  void ApplySettings();
  // Shows the dialog modally with its bottom-left corner at (X, Y), kept on the screen; the
  // result is mrOk or mrCancel.
  int ShowAt(int X, int Y);
  // Shows the dialog modally on Page (0 General to 3 Protection; -1 keeps the page shown last):
  // centred over a visible main window, or when AtBottomRight with its bottom-right corner at
  // the work area's, next to the notification area. The result is mrOk or mrCancel.
  int Execute(int Page, bool AtBottomRight);
  // The outer size, which ShowAt's callers subtract: with the frame once the dialog has been
  // shown, else the client size.
  QSize OuterSize() const;

  void FormShow();
  void BitBtn_SaveClick();
  void BitBtn_CancelClick();
  void CB_WebInterfaceEnableClick();
  void CB_ProtectionEnableClick();
  void ComboBox_WebInterfaceIPDropDown();
  void SB_WebInterfaceCheckClick();
  void SB_HideTrayIconWarningClick();

  // Esc and the title-bar close.
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  void CreateControls();

  std::unique_ptr<IOptionsHost> FHost;
  IExceptionReporter& Reporter;
  // Enter saves and Esc cancels, whichever control has the focus.
  TDialogKeyPreview FKeyPreview;
  bool FShownOnce = false;
  // A password field stands for the stored password until the user changes it.
  bool FWebPasswordEdited = false;
  bool FProtectionPasswordEdited = false;
};
