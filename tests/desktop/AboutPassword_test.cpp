// The About dialog (its texts, the version line on the clipboard, the links, focus and keys)
// and the protection prompt (results, what it gives back, keys, freeing).

#include "desktop/dialogs/AboutForm.h"
#include "desktop/dialogs/PasswordForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/dialogs/ItemsForm.h"
#include "kit/FakeContext.h"

namespace {

class AboutFormTest : public ::testing::Test {
 public:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Form = std::make_unique<TForm_About>(Platform.Loop, Platform.Reporter);
    Form->OpenAddress = [this](const std::string& Address) {
      Opened.push_back(Address);
      return true;
    };
    Form->CenterForm = [this](QWidget& W) {
      ++Centred;
      W.move(30, 40);
    };
  }
  void TearDown() override {
    Form.reset();
    QLocale::setDefault(QLocale::system());
  }

  TFakeContext Platform;
  std::unique_ptr<TForm_About> Form;
  std::vector<std::string> Opened;
  int Centred = 0;
};

TEST_F(AboutFormTest, ShowsTheProgramsNameVersionDateAndContacts) {
  EXPECT_EQ(Form->windowTitle(), "About");
  EXPECT_EQ(Form->Label_Title->text(), "Korvane");
  EXPECT_EQ(Form->Label_Version->text(), "Version: 3.1");
  EXPECT_EQ(Form->Label_Date->text(), "Date: 8 June 2013");
  EXPECT_EQ(Form->Label_Author2->text(), "Author:");
  EXPECT_EQ(Form->Label_Author->text(), AboutAuthorName);
  EXPECT_EQ(Form->Label_Translator2->text(), "Translation:");
  EXPECT_EQ(Form->Label_Translator->text(), "---");
  for (QLabel* Caption :
       {Form->Label_Author2, Form->Label_Email2, Form->Label_Website2, Form->Label_Translator2})
    EXPECT_TRUE(Caption->font().bold());
  for (QLabel* Link : {Form->Label_Email, Form->Label_Website})
    EXPECT_EQ(Link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Form->Panel_Header->height(), 97);
  EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(Form->Image->pixmap().isNull());
  EXPECT_EQ(Form->Image->pixmap().size(), QSize(70, 70));

  // The date label uses the user's month names.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TForm_About German(Platform.Loop, Platform.Reporter);
  EXPECT_EQ(German.Label_Date->text(), "Date: 8 Juni 2013");
}

TEST_F(AboutFormTest, ARightClickOnTheHeaderCopiesTheVersionLine) {
  // The line's date keeps its fixed form whatever the user's language.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QClipboard* Clipboard = QGuiApplication::clipboard();
  const struct {
    const char* Name;
    QWidget* Where;
    Qt::MouseButton Button;
    QString Expected;
  } Clicks[] = {
      {"left click on the header", Form->Panel_Header, Qt::LeftButton, "untouched"},
      {"middle click on the header", Form->Panel_Header, Qt::MiddleButton, "untouched"},
      {"right click on the header", Form->Panel_Header, Qt::RightButton,
       "Korvane 3.1 (2013-06-08)"},
      {"right click on the title", Form->Label_Title, Qt::RightButton, "Korvane 3.1 (2013-06-08)"},
      {"right click below the header", Form->Label_Author, Qt::RightButton, "untouched"},
  };
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  for (const auto& C : Clicks) {
    SCOPED_TRACE(C.Name);
    Clipboard->setText("untouched");
    QTest::mouseClick(C.Where, C.Button);
    EXPECT_EQ(Clipboard->text(), C.Expected);
  }
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Platform.Reporter.Reports.empty());
  Form->hide();
}

TEST_F(AboutFormTest, TheLinksOpenMailAndTheWebSiteOnALeftClick) {
  Form->ShowMakerAddresses({"https://korvane.test/home", "help@korvane.test", "", ""});
  EXPECT_EQ(Form->Label_Email->text(), "help@korvane.test");
  EXPECT_EQ(Form->Label_Website->text(), "korvane.test");
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  QTest::mouseClick(Form->Label_Email, Qt::RightButton);
  QTest::mouseClick(Form->Label_Website, Qt::RightButton);
  EXPECT_TRUE(Opened.empty());
  QTest::mouseClick(Form->Label_Email, Qt::LeftButton);
  QTest::mouseClick(Form->Label_Website, Qt::LeftButton);
  EXPECT_EQ(Opened, (std::vector<std::string>{"mailto:help@korvane.test?subject=Korvane",
                                              "https://korvane.test/home"}));
  Form->hide();
}

TEST_F(AboutFormTest, ARowWhoseAddressTheBuildDoesNotNameIsHidden) {
  Form->ShowMakerAddresses({"", "", "", ""});
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  for (QLabel* Label :
       {Form->Label_Email2, Form->Label_Email, Form->Label_Website2, Form->Label_Website})
    EXPECT_FALSE(Label->isVisible()) << Label->objectName().toStdString();
  EXPECT_TRUE(Form->Label_Author->isVisible());
  Form->Label_EmailClick();
  Form->Label_WebsiteClick();
  EXPECT_TRUE(Opened.empty());
  Form->hide();
}

TEST_F(AboutFormTest, EveryShowingCentresItAndAfterwardsNoControlKeepsTheFocus) {
  for (int Showing = 1; Showing <= 2; ++Showing) {
    SCOPED_TRACE(Showing);
    // The start-up font change reaches the title too; the showing sets its face again.
    Form->Label_Title->setFont(QFont("DejaVu Sans"));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    EXPECT_EQ(Centred, Showing);
    EXPECT_EQ(Form->pos(), QPoint(30, 40));
    EXPECT_EQ(Form->Label_Title->font().family(), "Times New Roman");
    EXPECT_EQ(Form->Label_Title->font().pixelSize(), 32);

    // Some control took the focus as the window came up; the posted message takes it away.
    Form->Label_Author->setFocusPolicy(Qt::StrongFocus);
    Form->Label_Author->setFocus();
    ASSERT_EQ(Form->focusWidget(), Form->Label_Author);
    EXPECT_EQ(Platform.Loop.PendingPosts(), 1u);
    Platform.Loop.runUntilIdle();
    EXPECT_EQ(Form->focusWidget(), nullptr);

    // Esc then reaches the dialog, which closes.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
  }
  // The dialog's window for posts goes with it.
  const HWND Handle = Form->Handle();
  EXPECT_TRUE(Platform.Loop.HasWindow(Handle));
  Form.reset();
  EXPECT_FALSE(Platform.Loop.HasWindow(Handle));
}

TEST_F(AboutFormTest, EscEndsTheModalShowing) {
  QTimer::singleShot(0, Form.get(), [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Platform.Loop.runUntilIdle();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form.get(),
                    Qt::Key_Escape);
  });
  Form->exec();
  EXPECT_FALSE(Form->isVisible());
}

// ---------------------------------------------------------------------------------------------

// Shows the prompt modally; Act runs inside its loop once it is active and should end it.
TPasswordRunner Modal(std::function<void(TForm_Password&)> Act, bool* Ran) {
  return [Act = std::move(Act), Ran](TForm_Password& Form) {
    QTimer::singleShot(0, &Form, [&Form, &Act, Ran] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
      Act(Form);
      *Ran = true;
      if (Form.isVisible()) {
        ADD_FAILURE() << "the prompt is still open";
        Form.done(0);
      }
    });
    return Form.exec();
  };
}

TEST(PasswordForm, OnlyOKGivesTheTypedTextBack) {
  const struct {
    const char* Name;
    QString Typed;
    std::function<void(TForm_Password&)> End;
    bool Result;
    std::string Password;
  } Cases[] = {
      // As typed: not trimmed, letter case kept.
      {"OK button", " Secret Pass ", [](TForm_Password& F) { F.Button_OK->click(); }, true,
       " Secret Pass "},
      {"Enter", "abc", [](TForm_Password& F) { QTest::keyClick(F.Edit_Password, Qt::Key_Return); },
       true, "abc"},
      {"OK with an empty field", "", [](TForm_Password& F) { F.Button_OK->click(); }, true, ""},
      {"Cancel button", "abc", [](TForm_Password& F) { F.Button_Cancel->click(); }, false, ""},
      {"Esc", "abc", [](TForm_Password& F) { QTest::keyClick(F.Edit_Password, Qt::Key_Escape); },
       false, ""},
      {"title-bar close", "abc", [](TForm_Password& F) { F.close(); }, false, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Password = "left from before";
    bool Ran = false;
    const bool Result =
        AskPassword(Password, Modal(
                                  [&](TForm_Password& F) {
                                    // The field has the focus from the start.
                                    EXPECT_EQ(QApplication::focusWidget(), F.Edit_Password);
                                    QTest::keyClicks(F.Edit_Password, C.Typed);
                                    C.End(F);
                                  },
                                  &Ran));
    EXPECT_TRUE(Ran);
    EXPECT_EQ(Result, C.Result);
    EXPECT_EQ(Password, C.Password);
  }
}

TEST(PasswordForm, TheFieldShowsOnlyAsterisksAndThePromptIsCentred) {
  TForm_Password Form;
  EXPECT_EQ(Form.windowTitle(), "Korvane Protection");
  EXPECT_EQ(Form.Label1->text(), "Enter the password:");
  EXPECT_EQ(Form.Edit_Password->echoMode(), QLineEdit::Password);
  QTest::keyClicks(Form.Edit_Password, "Top Secret");
  EXPECT_EQ(Form.Edit_Password->displayText(), QString(10, '*'));
  EXPECT_EQ(Form.GetPassword(), "Top Secret");
  EXPECT_TRUE(Form.Button_OK->isDefault());
  EXPECT_GE(Form.width(), 273);
  EXPECT_GE(Form.height(), 121);
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE((Form.geometry().center() - Screen.center()).manhattanLength(), 2);

  // Non-ASCII text comes back as UTF-8.
  Form.Edit_Password->setText(QString::fromUtf8("p\xC3\xA4ss"));
  EXPECT_EQ(Form.GetPassword(), "p\xC3\xA4ss");
}

TEST(PasswordForm, ThePromptIsFreedOnEveryPath) {
  QPointer<TForm_Password> Shown;
  std::string Password = "stale";
  // Showing raises.
  EXPECT_THROW(AskPassword(Password,
                           [&](TForm_Password& F) -> int {
                             Shown = &F;
                             throw std::runtime_error("cannot show");
                           }),
               std::runtime_error);
  EXPECT_TRUE(Shown.isNull());
  EXPECT_EQ(Password, "");
  // OK and Cancel.
  for (int Result : {mrOk, mrCancel, 0}) {
    EXPECT_EQ(AskPassword(Password,
                          [&](TForm_Password& F) {
                            Shown = &F;
                            return Result;
                          }),
              Result == mrOk);
    EXPECT_TRUE(Shown.isNull());
  }
  for (QWidget* W : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TForm_Password*>(W), nullptr);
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
