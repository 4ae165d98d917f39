#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "desktop/MakerAddresses.h"
#include "platform/MessageLoop.h"

class IExceptionReporter;
class QFrame;
class QLabel;

// The author row of the About dialog.
inline constexpr const char* AboutAuthorName = "zelbrin";

// The About dialog: name, version, build date and the maker's contact rows. A right click on
// the header copies a one-line version text; the mail address and the web site open on a
// click; a row whose address the build does not name is hidden. Made once and filled then;
// every showing centres it again. GUI thread only.
class TForm_About : public QDialog {
  Q_OBJECT

 public:
  // Loop carries the message the dialog posts to itself once shown.
  TForm_About(IMessageLoop& Loop, IExceptionReporter& Reporter, QWidget* Parent = nullptr);
  ~TForm_About() override;

  QFrame* Panel_Header = nullptr;
  QLabel* Image = nullptr;
  QLabel* Label_Title = nullptr;
  QLabel* Label_Version = nullptr;
  QLabel* Label_Date = nullptr;
  QLabel* Label_Author2 = nullptr;
  QLabel* Label_Author = nullptr;
  QLabel* Label_Email2 = nullptr;
  QLabel* Label_Email = nullptr;
  QLabel* Label_Website2 = nullptr;
  QLabel* Label_Website = nullptr;
  QLabel* Label_Translator2 = nullptr;
  QLabel* Label_Translator = nullptr;

  // Places the dialog whenever it is shown; the main window centres it over itself.
  std::function<void(QWidget& Form)> CenterForm;
  // Opens a mail or web address, warning when nothing takes it; replaceable by tests.
  std::function<bool(const std::string& Address)> OpenAddress;

  HWND Handle() const { return FHandle; }

  // The one-line version text the header's right click copies: "Korvane 3.1 (2013-06-08)".
  static std::string VersionLine();

  void FormCreate();
  // Fills the mail and web-site rows, hiding a row whose address is empty.
  void ShowMakerAddresses(const TMakerAddresses& Addresses);
  void FormShow();
  void WMAfterShow(TMessage& Message);
  void Panel_HeaderMouseUp(Qt::MouseButton Button);
  void Label_EmailClick();
  void Label_WebsiteClick();

 protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateControls();

  IMessageLoop& Loop;
  IExceptionReporter& Reporter;
  HWND FHandle = 0;
  TMakerAddresses Maker;
};
