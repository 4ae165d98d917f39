// The alarm and message windows offscreen, on a desktop of two screens stacked one above the
// other, driven from inside their modal loops; their timers run on the fake loop.

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/dialogs/AlarmForm.h"
#include "desktop/dialogs/MessageForm.h"
#include "desktop/mainwindow/UiPort.h"
#include "engine/MyKvActionsAlarm.h"
#include "kit/FakeContext.h"
#include "kit/Files.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"
#include "platform/Clock.h"
#include "platform/QtMessageLoop.h"
#include "platform/Sound.h"

namespace {

// Runs Script once Window's modal loop has started; a window the script leaves open is a failure
// and is closed so that the test goes on.
int RunModal(QDialog& Window, const std::function<void()>& Script) {
  // A zero timer cannot fire until an event loop turns, so queuing it before exec() makes Script
  // run inside the modal loop with the window already shown. Script is copied into the lambda,
  // while Window is only referenced and serves as the timer's context object, so the call is
  // dropped if the window is destroyed first.
  QTimer::singleShot(0, &Window, [&Window, Script] {
    Script();
    if (Window.isVisible()) {
      ADD_FAILURE() << "the window is still open";
      Window.done(-1);
    }
  });
  return Window.exec();
}

// A close the window manager asks for (the title-bar button, Alt+F4).
void CloseFromWindowManager(QWidget& Window) {
  QCloseEvent Event;
  QSpontaneKeyEvent::setSpontaneous(&Event);
  // sendEvent delivers at once and leaves ownership with the caller, so the event can live on the
  // stack and the caller can check the window's state straight after.
  QApplication::sendEvent(&Window, &Event);
}

// Alt+Key as the user types it. A button's accelerator clicks it after a short animation, so
// this waits for the window to close, or a while when it stays open.
void Accelerator(QDialog& Window, Qt::Key Key) {
  // The key goes where a real key press would go, to the focused widget. The window itself is the
  // fallback when nothing has the focus.
  QWidget* Focus = QApplication::focusWidget();
  QTest::keyClick(Focus ? Focus : &Window, Key, Qt::AltModifier);
  // Waits at most 30 times 10 ms. qWait turns the real event loop, which the button's click
  // animation needs; advancing the fake loop would not move it. An accelerator that does nothing
  // costs the full 300 ms.
  for (int I = 0; I < 30 && Window.isVisible(); ++I)
    QTest::qWait(10);
}

// ---------------------------------------------------------------------------------------------
// Message window

class MessageWindow : public ::testing::Test {
 protected:
  // Form is built from F.Context, so F has to be declared before Form. Members are destroyed in
  // reverse order, which also lets the window go while its context still exists.
  MessageWindow() { Form = std::make_unique<TForm_Message>(F.Context); }

  TFakeContext F;
  std::unique_ptr<TForm_Message> Form;
};

TEST_F(MessageWindow, TimeLeftText) {
  // From 60 seconds up the text splits into minutes and a remainder, with no hours and no singular
  // forms: 90 is 1 * 60 + 30, and 3600 stays "60 mins". The last row is the largest 32-bit value,
  // 71582788 * 60 + 15.
  const std::pair<std::uint32_t, const char*> Cases[] = {
      {0, "0 seconds"},         {1, "1 seconds"},
      {59, "59 seconds"},       {60, "1 mins 0 secs"},
      {61, "1 mins 1 secs"},    {90, "1 mins 30 secs"},
      {3600, "60 mins 0 secs"}, {4294967295u, "71582788 mins 15 secs"},
  };
  for (const auto& [Secs, Text] : Cases)
    EXPECT_EQ(TForm_Message::TimeLeftText(Secs).toStdString(), Text) << Secs;
}

TEST_F(MessageWindow, CountsDownAndClosesItselfWithNoChoice) {
  // After the text and the seconds, the three flags disable Cancel, Restart and Exit, in that
  // order.
  Form->Setup("Lunch", 10, false, false, false);
  // At once, before the window is shown.
  EXPECT_EQ(Form->Label_TimeLeft->text(), "10 seconds");
  EXPECT_EQ(Form->ProgressBar->value(), 0);
  EXPECT_EQ(Form->ProgressBar->maximum(), 10);
  std::vector<std::string> Seen;
  RunModal(*Form, [&] {
    // Stops at nine steps because the tenth second closes the window. Label and bar are recorded
    // together to show that they move in step: after the first step 9 seconds are left and the bar
    // stands at 1.
    for (int I = 0; I < 9; ++I) {
      F.Loop.advance(1000);
      Seen.push_back(Form->Label_TimeLeft->text().toStdString() + " " +
                     std::to_string(Form->ProgressBar->value()));
    }
    // The nine steps plus 999 ms make 9999 ms, one short of the limit. The next single millisecond
    // has to close the window within the advance call itself.
    F.Loop.advance(999);
    EXPECT_TRUE(Form->isVisible()) << "closed early";
    F.Loop.advance(1);
    EXPECT_FALSE(Form->isVisible()) << "not closed after ten seconds";
  });
  EXPECT_EQ(Seen, (std::vector<std::string>{"9 seconds 1", "8 seconds 2", "7 seconds 3",
                                            "6 seconds 4", "5 seconds 5", "4 seconds 6",
                                            "3 seconds 7", "2 seconds 8", "1 seconds 9"}));
  // mcNone is how a caller tells a countdown that ran out from a button press, which sets one of
  // the other choices.
  EXPECT_EQ(Form->Choice, mcNone);
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(MessageWindow, WithoutACountdownItWaitsForAButton) {
  // Zero and negative seconds both mean no countdown: the label reads "0 seconds", yet that must
  // not count as time run out.
  for (const int Seconds : {0, -30}) {
    SCOPED_TRACE(Seconds);
    Form = std::make_unique<TForm_Message>(F.Context);
    Form->Setup("x", Seconds, false, false, false);
    EXPECT_EQ(Form->Label_TimeLeft->text(), "0 seconds");
    RunModal(*Form, [&] {
      F.Loop.advance(3'600'000);
      EXPECT_TRUE(Form->isVisible());
      EXPECT_EQ(Form->Label_TimeLeft->text(), "0 seconds");
      // An empty bar, not the busy indicator.
      EXPECT_EQ(Form->ProgressBar->value(), 0);
      // QProgressBar turns into a busy indicator when its minimum and maximum are both 0, so the
      // maximum must stay above 0 even though there is nothing to count.
      EXPECT_GT(Form->ProgressBar->maximum(), 0);
      QTest::mouseClick(Form->BB_Continue, Qt::LeftButton);
    });
    EXPECT_EQ(Form->Choice, mcOK);
  }
}

TEST_F(MessageWindow, ALongCountdownDoesNotOverflow) {
  // 3 000 000 s times 1000 does not fit 32 bits; the countdown must not end early.
  Form->Setup("x", 3'000'000, false, false, false);
  // 3 000 000 / 60 is 50000 minutes. In milliseconds the countdown is 3 000 000 000, above the
  // signed 32-bit maximum of 2 147 483 647. After one hour 2 996 400 seconds are left, which is
  // 49940 minutes.
  EXPECT_EQ(Form->Label_TimeLeft->text(), "50000 mins 0 secs");
  RunModal(*Form, [&] {
    F.Loop.advance(3'600'000);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->Label_TimeLeft->text(), "49940 mins 0 secs");
    QTest::mouseClick(Form->BB_Exit, Qt::LeftButton);
  });
  EXPECT_EQ(Form->Choice, mcExit);
}

TEST_F(MessageWindow, ButtonsAndKeysGiveTheirChoice) {
  // One row per way to leave the window. Name labels a failure, DisableCancel goes to Setup, and
  // Choice is what the form must hold once its modal loop has ended.
  struct TCase {
    const char* Name;
    bool DisableCancel;
    // Acts on the shown window; the window must have closed afterwards.
    std::function<void(TForm_Message&)> Act;
    TKvMessageChoice Choice;
  };
  const std::vector<TCase> Cases = {
      {"OK", false, [](TForm_Message& W) { QTest::mouseClick(W.BB_Continue, Qt::LeftButton); },
       mcOK},
      {"Cancel", false, [](TForm_Message& W) { QTest::mouseClick(W.BB_Cancel, Qt::LeftButton); },
       mcCancel},
      {"Restart", false, [](TForm_Message& W) { QTest::mouseClick(W.BB_Restart, Qt::LeftButton); },
       mcRestart},
      {"Exit", false, [](TForm_Message& W) { QTest::mouseClick(W.BB_Exit, Qt::LeftButton); },
       mcExit},
      // Enter is OK whichever button has the focus.
      {"Enter on Restart", false,
       [](TForm_Message& W) {
         // Push buttons in a QDialog are auto-default, so a focused one would normally take Enter
         // as its own click. Here that would restart instead of giving mcOK.
         W.BB_Restart->setFocus();
         QTest::keyClick(W.BB_Restart, Qt::Key_Return);
       },
       mcOK},
      {"keypad Enter on the text", false,
       [](TForm_Message& W) {
         W.Memo_Message->setFocus();
         // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so the window
         // has to handle both. This row also shows that the key works from the text field and not
         // just from a button.
         QTest::keyClick(W.Memo_Message, Qt::Key_Enter);
       },
       mcOK},
      {"Esc", false, [](TForm_Message& W) { QTest::keyClick(W.BB_Exit, Qt::Key_Escape); },
       mcCancel},
      // Esc does nothing while Cancel is disabled; the window stays until a button.
      {"Esc, Cancel disabled", true,
       [](TForm_Message& W) {
         QTest::keyClick(W.BB_Continue, Qt::Key_Escape);
         EXPECT_TRUE(W.isVisible());
         // The row still has to end the modal loop, and using Restart proves that the ignored Esc
         // left no mcCancel behind.
         QTest::mouseClick(W.BB_Restart, Qt::LeftButton);
       },
       mcRestart},
      {"Alt+R", false, [](TForm_Message& W) { Accelerator(W, Qt::Key_R); }, mcRestart},
      {"Alt+E", false, [](TForm_Message& W) { Accelerator(W, Qt::Key_E); }, mcExit},
      {"Alt+C", false, [](TForm_Message& W) { Accelerator(W, Qt::Key_C); }, mcCancel},
      // A bare letter is no accelerator: a stray key must not end the program.
      {"bare E", false,
       [](TForm_Message& W) {
         QTest::keyClick(W.BB_Continue, Qt::Key_E);
         EXPECT_TRUE(W.isVisible());
         QTest::keyClick(W.BB_Continue, Qt::Key_Return);
       },
       mcOK},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new form for each row, so that no choice, focus or countdown carries over from the row
    // before.
    Form = std::make_unique<TForm_Message>(F.Context);
    Form->Setup("x", 10, C.DisableCancel, false, false);
    RunModal(*Form, [&] {
      // Lets the events queued by showing the window be handled first, so that focus is settled
      // before a row moves it or sends keys to the focused widget.
      QApplication::processEvents();
      C.Act(*Form);
    });
    EXPECT_EQ(Form->Choice, C.Choice);
  }
}

TEST_F(MessageWindow, DisabledButtonsDoNothing) {
  struct TCase {
    bool Cancel, Restart, Exit;
  };
  // Each flag alone, then all three together. The single ones would expose flags that are swapped
  // on the way to the buttons.
  for (const TCase& C : {TCase{true, false, false}, TCase{false, true, false},
                         TCase{false, false, true}, TCase{true, true, true}}) {
    Form = std::make_unique<TForm_Message>(F.Context);
    Form->Setup("x", 10, C.Cancel, C.Restart, C.Exit);
    EXPECT_TRUE(Form->BB_Continue->isEnabled());
    EXPECT_EQ(Form->BB_Cancel->isEnabled(), !C.Cancel);
    EXPECT_EQ(Form->BB_Restart->isEnabled(), !C.Restart);
    EXPECT_EQ(Form->BB_Exit->isEnabled(), !C.Exit);
    RunModal(*Form, [&] {
      for (QPushButton* B : {Form->BB_Cancel, Form->BB_Restart, Form->BB_Exit})
        if (!B->isEnabled())
          QTest::mouseClick(B, Qt::LeftButton);
      for (const Qt::Key Accel : {Qt::Key_C, Qt::Key_R, Qt::Key_E}) {
        // Only accelerators of disabled buttons are tried, since one that works would close the
        // window before the checks below. With just Cancel disabled, Alt+C is sent while Alt+R and
        // Alt+E are skipped.
        const bool Enabled = (Accel == Qt::Key_C && !C.Cancel) ||
                             (Accel == Qt::Key_R && !C.Restart) || (Accel == Qt::Key_E && !C.Exit);
        if (!Enabled)
          Accelerator(*Form, Accel);
      }
      EXPECT_TRUE(Form->isVisible());
      EXPECT_EQ(Form->Choice, mcNone);
      // Setup has no flag for OK, so this button is a way out even when the other three are
      // disabled.
      QTest::mouseClick(Form->BB_Continue, Qt::LeftButton);
    });
    EXPECT_EQ(Form->Choice, mcOK);
  }
}

TEST_F(MessageWindow, TheWindowSystemCannotCloseIt) {
  for (const bool OnTop : {false, true}) {
    SCOPED_TRACE(OnTop);
    Form = std::make_unique<TForm_Message>(F.Context);
    // Tried with both settings because the stay-on-top hint shares the window flags with the
    // title-bar buttons: changing it must not bring the close, minimize or maximize button back.
    Form->SetStayOnTop(OnTop);
    Form->Setup("x", 10, false, false, false);
    EXPECT_EQ(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint), OnTop);
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    RunModal(*Form, [&] {
      // Three routes are refused in a row: a close() call, a close event sent directly, and the
      // Alt+F4 key press. None may hide the window or set a choice, while Cancel must still work
      // afterwards.
      Form->close();
      CloseFromWindowManager(*Form);
      QTest::keyClick(Form->BB_Continue, Qt::Key_F4, Qt::AltModifier);
      EXPECT_TRUE(Form->isVisible());
      EXPECT_EQ(Form->Choice, mcNone);
      QTest::mouseClick(Form->BB_Cancel, Qt::LeftButton);
    });
    EXPECT_EQ(Form->Choice, mcCancel);
  }
}

TEST_F(MessageWindow, TheTextIsPlainAndShowsNoCaret) {
  Form->Setup("<b>not bold</b>\r\n<img src=\"x\">\rthird", 5, false, false, false);
  // The tags come back as literal characters, which rules out rich text. Both "\r\n" and a lone
  // "\r" become a single line break, so the three parts make exactly three lines.
  EXPECT_EQ(Form->Memo_Message->toPlainText().toStdString(),
            "<b>not bold</b>\n<img src=\"x\">\nthird");
  EXPECT_TRUE(Form->Memo_Message->isReadOnly());
  RunModal(*Form, [&] {
    QApplication::processEvents();
    // QPlainTextEdit is a scroll area that receives mouse input through its viewport, so the click
    // is sent there. A caret width of 0 keeps the cursor invisible even after the click.
    QTest::mouseClick(Form->Memo_Message->viewport(), Qt::LeftButton);
    EXPECT_EQ(Form->Memo_Message->cursorWidth(), 0);
    // The text is the last stop of the tab order, and Tab leaves it again.
    Form->BB_Exit->setFocus();
    QTest::keyClick(Form->BB_Exit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->Memo_Message);
    EXPECT_EQ(Form->Memo_Message->cursorWidth(), 0);
    // From the text, Tab wraps round to OK, so the keyboard focus cannot get stuck in the text
    // field.
    QTest::keyClick(Form->Memo_Message, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->BB_Continue);
    QTest::keyClick(Form->Memo_Message, Qt::Key_Return);
  });
  EXPECT_EQ(Form->Choice, mcOK);
}

TEST_F(MessageWindow, DesignedLayout) {
  EXPECT_EQ(Form->windowTitle(), "Message");
  // The design size at least; wider where the font makes the captions need it.
  EXPECT_GE(Form->width(), 313);
  EXPECT_GE(Form->height(), 231);
  // Equal minimum and maximum sizes mean that the user cannot resize the window, whatever size the
  // font led to.
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
  EXPECT_EQ(Form->Label_TimeLeftStatic->text(), "Time remaining:");
  EXPECT_EQ(Form->BB_Continue->text(), "&OK");
  EXPECT_EQ(Form->BB_Restart->text(), "&Restart events");
  EXPECT_EQ(Form->BB_Cancel->text(), "&Cancel actions");
  EXPECT_EQ(Form->BB_Exit->text(), "&Exit application");
  for (QLabel* L : {Form->Label_TimeLeftStatic, Form->Label_TimeLeft}) {
    EXPECT_TRUE(L->font().bold());
    EXPECT_EQ(L->font().pixelSize(), 13);
  }
  EXPECT_EQ(Form->font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  // Centred on the primary screen when shown.
  Form->Setup("x", 0, false, false, false);
  RunModal(*Form, [&] {
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Form->BB_Continue);
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Form->frameGeometry().center().x(), Screen.center().x());
    // Centres are whole pixels, so an odd and an even height can round to values one apart.
    EXPECT_NEAR(Form->frameGeometry().center().y(), Screen.center().y(), 1);
    Form->BB_ContinueClick();
  });
}

// The program's own loop and clock: the countdown ends by itself in real time.
TEST(MessageWindowQt, TheCountdownEndsOnTheProgramsLoop) {
  // The loop takes the reporter, and the context takes all three objects, so they are declared
  // before the form and outlive it.
  TRecordingReporter Reporter;
  TQtMessageLoop Loop(Reporter);
  TSystemClock Clock;
  TContext Platform{Loop, Clock, Reporter};
  TForm_Message Form(Platform);
  Form.Setup("x", 1, false, false, false);
  // Keeps the test from hanging: if the one-second countdown does not end the modal loop, this
  // fails the test after ten seconds and closes the window.
  QTimer Guard;
  Guard.setSingleShot(true);
  QObject::connect(&Guard, &QTimer::timeout, &Form, [&] {
    ADD_FAILURE() << "no time-out";
    Form.BB_ContinueClick();
  });
  Guard.start(10000);
  // exec() is called directly because RunModal would treat a window still open right after its
  // script as a failure, and here the window has to stay open until the countdown ends.
  Form.exec();
  EXPECT_EQ(Form.Choice, mcNone);
  EXPECT_TRUE(Reporter.Reports.empty());
}

// ---------------------------------------------------------------------------------------------
// Alarm window

class AlarmWindow : public ::testing::Test {
 protected:
  AlarmWindow() {
    // The window formats time and date by the default locale, so a fixed one is set before the
    // form exists. This is what makes the expected "09/12/2025" day first on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    F.Loop.SetNow(46000.5);  // 2025-12-09 12:00:00
    Form = MakeForm();
  }
  // The default locale is global to the process, so it is put back for the tests that follow.
  ~AlarmWindow() override { QLocale::setDefault(QLocale::c()); }
  std::unique_ptr<TForm_Alarm> MakeForm() {
    // The callbacks write to this fixture's Sound list instead of making a noise, so a form made
    // here must not outlive the fixture.
    return std::make_unique<TForm_Alarm>(F.Loop,
                                         TForm_Alarm::TSound{[this] { Sound.push_back("play"); },
                                                             [this] { Sound.push_back("stop"); }});
  }

  TFakeContext F;
  // Declared before Form and so destroyed after it: a window freed while it rings still calls
  // "stop", which has to find this list alive.
  std::vector<std::string> Sound;
  std::unique_ptr<TForm_Alarm> Form;
};

TEST_F(AlarmWindow, RingsAndShowsTheClockWhileShown) {
  EXPECT_EQ(Form->Label_Time->text(), "<Time>");
  EXPECT_TRUE(Sound.empty());
  EXPECT_FALSE(Form->Timer_DateTime->isActive());
  RunModal(*Form, [&] {
    EXPECT_EQ(Sound, std::vector<std::string>{"play"});
    EXPECT_TRUE(Form->Ringing());
    EXPECT_TRUE(Form->Timer_DateTime->isActive());
    EXPECT_EQ(Form->Timer_DateTime->interval(), 1000);
    EXPECT_EQ(Form->Label_Time->text(), "12:00:00");
    EXPECT_EQ(Form->Label_Date->text(), "09/12/2025");
    // Only the alternation matters, so the starting state is read rather than assumed.
    const bool First = Form->Flashed();
    // Each second the time runs on and the window blinks.
    std::vector<std::string> Times;
    std::vector<bool> Flashes;
    for (int I = 0; I < 3; ++I) {
      F.Loop.advance(1000);
      // advance moves the clock that the window reads, and the tick is then called by hand.
      // Flashed changes once per round; two ticks in a round would cancel out and make the window
      // look steady.
      Form->Timer_DateTimeTimer();
      Times.push_back(Form->Label_Time->text().toStdString());
      Flashes.push_back(Form->Flashed());
    }
    EXPECT_EQ(Times, (std::vector<std::string>{"12:00:01", "12:00:02", "12:00:03"}));
    EXPECT_EQ(Flashes, (std::vector<bool>{!First, First, !First}));
    // Times are in days, so one second is 1.0 / 86400. This value is the last second of day 46000,
    // and it is not an exact fraction, so it must still show as 23:59:59 and not a second less.
    F.Loop.SetNow(46001.0 - 1.0 / 86400);
    Form->Timer_DateTimeTimer();
    EXPECT_EQ(Form->Label_Time->text(), "23:59:59");
    // At exactly midnight the time starts again and the date label must move on in the same tick.
    F.Loop.SetNow(46001.0);
    Form->Timer_DateTimeTimer();
    EXPECT_EQ(Form->Label_Time->text(), "00:00:00");
    EXPECT_EQ(Form->Label_Date->text(), "10/12/2025");
    Form->BitBtn_CloseClick();
  });
  // A single "play" for the whole run: the ticks must not start the sound again.
  EXPECT_EQ(Sound, (std::vector<std::string>{"play", "stop"}));
  EXPECT_FALSE(Form->Timer_DateTime->isActive());
}

TEST_F(AlarmWindow, EveryWayOfClosingStopsTheSound) {
  struct TCase {
    const char* Name;
    std::function<void(TForm_Alarm&)> Close;
  };
  const std::vector<TCase> Cases = {
      {"Close button", [](TForm_Alarm& W) { QTest::mouseClick(W.BitBtn_Close, Qt::LeftButton); }},
      {"Esc", [](TForm_Alarm& W) { QTest::keyClick(W.BitBtn_Close, Qt::Key_Escape); }},
      {"Enter on Close", [](TForm_Alarm& W) { QTest::keyClick(W.BitBtn_Close, Qt::Key_Return); }},
      {"title-bar close", [](TForm_Alarm& W) { W.close(); }},
      {"window manager (Alt+F4)", [](TForm_Alarm& W) { CloseFromWindowManager(W); }},
      {"reject", [](TForm_Alarm& W) { W.reject(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Sound.clear();
    // The assignment destroys the previous window after Sound was cleared. A window that is
    // already closed must not stop the sound a second time, or the list would start with a stray
    // "stop".
    Form = MakeForm();
    RunModal(*Form, [&] {
      QApplication::processEvents();
      C.Close(*Form);
    });
    EXPECT_EQ(Sound, (std::vector<std::string>{"play", "stop"}));
    EXPECT_FALSE(Form->Ringing());
    EXPECT_FALSE(Form->Timer_DateTime->isActive());
  }
}

TEST_F(AlarmWindow, FreedWhileShownStopsTheSound) {
  // The program ending inside the modal loop frees the window without hiding it first.
  Form->show();
  EXPECT_EQ(Sound, std::vector<std::string>{"play"});
  // Qt's base destructor can no longer reach overrides in the derived window, so the form's own
  // destruction has to stop the sound.
  Form.reset();
  EXPECT_EQ(Sound, (std::vector<std::string>{"play", "stop"}));
}

TEST_F(AlarmWindow, LayoutFontsAndPlace) {
  EXPECT_EQ(Form->windowTitle(), "Alarm");
  EXPECT_EQ(Form->size(), QSize(337, 312));
  EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Form->windowType(), Qt::Tool);
  EXPECT_EQ(Form->BitBtn_Close->text(), "Close");
  EXPECT_EQ(Form->BitBtn_Close->size(), QSize(97, 25));
  // An assertion, because the size and alpha checks below mean nothing on a null pixmap.
  ASSERT_FALSE(Form->Image_Animation->pixmap().isNull());
  EXPECT_EQ(Form->Image_Animation->pixmap().size(), QSize(170, 150));
  EXPECT_TRUE(Form->Image_Animation->pixmap().hasAlpha());
  // The labels keep their own face; the rest of the window takes the dialog font.
  EXPECT_EQ(Form->Label_Time->font().family(), "Verdana");
  EXPECT_EQ(Form->Label_Time->font().pixelSize(), 27);
  EXPECT_EQ(Form->Label_Date->font().family(), "Verdana");
  EXPECT_EQ(Form->Label_Date->font().pixelSize(), 21);
  EXPECT_EQ(Form->BitBtn_Close->font().family(),
            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());

  // Two screens stacked: centred on the primary's width, halfway down both.
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  // The numbers below rest on the screens that main() sets up, so a different desktop ends the
  // test here instead of giving misleading positions.
  ASSERT_EQ(QGuiApplication::primaryScreen()->virtualGeometry(), QRect(0, 0, 1280, 2048));
  RunModal(*Form, [&] {
    const QRect Outer = Form->frameGeometry();
    EXPECT_EQ(Outer.x(), (1280 - Outer.width()) / 2);
    // If the frame added nothing to the 337 by 312 window, it would sit at x = 471 and y = 868,
    // reaching across the edge between the screens at 1024.
    EXPECT_EQ(Outer.y(), (2048 - Outer.height()) / 2);
    Form->reject();
  });
}

TEST(AlarmTimeFormat, TheTimeZoneIsLeftOut) {
  struct TCase {
    QLocale Locale;
    const char* Time;  // 13:05:09
  };
  const TCase Cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "13:05:09"},
      {QLocale(QLocale::German, QLocale::Germany), "13:05:09"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "1:05:09 PM"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Locale.name().toStdString());
    // TimeFormat takes no locale and works from the default one, so the default is changed before
    // each call.
    QLocale::setDefault(C.Locale);
    // In QLocale's format strings "t" stands for the time zone. The rest of the locale's format
    // must survive, including the AM/PM marker of the United States row.
    EXPECT_FALSE(TForm_Alarm::TimeFormat().contains(u't'));
    const QString Shown = QLocale().toString(QTime(13, 5, 9), TForm_Alarm::TimeFormat());
    EXPECT_EQ(Shown.toStdString(), QString::fromUtf8(C.Time).toStdString());
  }
  QLocale::setDefault(QLocale::c());
}

// ---------------------------------------------------------------------------------------------
// The UI port and the actions through it

class UiPortTest : public ::testing::Test {
 protected:
  UiPortTest() {
    // Minimizing, showing and sound all write to one list, so a test can check their order and not
    // just that they happened.
    Port.MinimizeAll = [this] { Order.push_back("minimize"); };
    Port.AlarmSound = {[this] { Order.push_back("play"); }, [this] { Order.push_back("stop"); }};
  }

  TFakeContext F;
  TDesktopUiPort Port{F.Context};
  // The action context holds a pointer to Port, which is therefore declared first and outlives it.
  TKvContext Ctx{F.Context, nullptr, &Port};
  std::vector<std::string> Order;
};

TEST_F(UiPortTest, TheMessageActionThroughTheRealWindow) {
  struct TCase {
    const char* Settings;
    // A pointer to member lets the table name a button before any window exists. It is applied to
    // the real form with Message.*(C.Button) once that form is shown.
    QPushButton* TForm_Message::*Button;  // none: the countdown runs out
    TKvActionResult Outcome;
    std::vector<std::string> Order;
  };
  // A countdown that runs out gives the same outcome as OK, arContinue. Where minimizing is asked
  // for, it has to come before the window appears, or the message would be minimized too.
  const TCase Cases[] = {
      {"TEXT=Hi;SECONDS=5;MINIMIZEALLWINDOWS=True;", nullptr, arContinue, {"minimize", "shown"}},
      {"TEXT=Hi;SECONDS=5;", &TForm_Message::BB_Continue, arContinue, {"shown"}},
      {"TEXT=Hi;SECONDS=5;STAYONTOP=True;", &TForm_Message::BB_Cancel, arCancel, {"shown"}},
      {"TEXT=Hi;SECONDS=5;MINIMIZEALLWINDOWS=True;",
       &TForm_Message::BB_Restart,
       arRestart,
       {"minimize", "shown"}},
      {"TEXT=Hi;SECONDS=5;", &TForm_Message::BB_Exit, arExit, {"shown"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Settings);
    Order.clear();
    TKvActionMessage Action(Ctx);
    Action.SetConfigString(C.Settings);
    // The port calls this before the window's modal loop starts, so the click is queued with a
    // zero timer and runs inside that loop. The lambda refers to this round's Action and C, so it
    // is good for this Execute only and the next round replaces it.
    Port.OnShowing = [&](QDialog& Window) {
      Order.push_back("shown");
      // A cast to a reference throws std::bad_cast if the port shows some other kind of window.
      auto& Message = dynamic_cast<TForm_Message&>(Window);
      EXPECT_EQ(Message.windowFlags().testFlag(Qt::WindowStaysOnTopHint), Action.StayOnTop);
      EXPECT_EQ(Message.Memo_Message->toPlainText(), "Hi");
      EXPECT_EQ(Message.Label_TimeLeft->text(), "5 seconds");
      QTimer::singleShot(0, &Message, [&] {
        if (C.Button)
          QTest::mouseClick(Message.*(C.Button), Qt::LeftButton);
        else
          F.Loop.advance(5000);
        if (Message.isVisible()) {
          ADD_FAILURE() << "still open";
          Message.BB_ContinueClick();
        }
      });
    };
    TKvActionResult Outcome = arContinue;
    Action.Execute(Outcome);
    EXPECT_EQ(Outcome, C.Outcome);
    EXPECT_EQ(Order, C.Order);
  }
}

TEST_F(UiPortTest, DisabledButtonsReachTheWindow) {
  TKvActionMessage Action(Ctx);
  Action.SetConfigString("TEXT=x;DISABLECANCEL=True;DISABLEEXIT=True;");
  // The expectations sit inside the hook, so without this flag the test would pass even if no
  // window came up.
  bool Checked = false;
  Port.OnShowing = [&](QDialog& Window) {
    auto& Message = dynamic_cast<TForm_Message&>(Window);
    EXPECT_FALSE(Message.BB_Cancel->isEnabled());
    EXPECT_TRUE(Message.BB_Restart->isEnabled());
    EXPECT_FALSE(Message.BB_Exit->isEnabled());
    // The settings give no SECONDS, which must mean no countdown.
    EXPECT_EQ(Message.Seconds(), 0);
    Checked = true;
    QTimer::singleShot(0, &Message, [&] { Message.BB_ContinueClick(); });
  };
  RunAction(Action);
  EXPECT_TRUE(Checked);
}

TEST_F(UiPortTest, AFailedMinimizeShowsNoWindow) {
  Port.MinimizeAll = [] { throw std::runtime_error("no display"); };
  Port.OnShowing = [&](QDialog&) { ADD_FAILURE() << "a window was shown"; };
  TKvActionMessage Action(Ctx);  // minimises by default
  TKvActionResult Outcome = arContinue;
  // The error has to pass through Execute to the caller and leave the outcome as it was.
  EXPECT_THROW(Action.Execute(Outcome), std::runtime_error);
  EXPECT_EQ(Outcome, arContinue);
  // Looks at every top-level widget as well, which catches a window shown without going through
  // OnShowing.
  for (QWidget* W : QApplication::topLevelWidgets())
    EXPECT_FALSE(W->isVisible()) << W->metaObject()->className();
}

TEST_F(UiPortTest, TheAlarmActionRingsUntilClosed) {
  TKvActionAlarm Action(Ctx);
  Port.OnShowing = [&](QDialog& Window) {
    Order.push_back("shown");
    QTimer::singleShot(0, &Window, [&] {
      auto& Alarm = dynamic_cast<TForm_Alarm&>(Window);
      EXPECT_TRUE(Alarm.isVisible());
      QTest::mouseClick(Alarm.BitBtn_Close, Qt::LeftButton);
    });
  };
  TKvActionResult Outcome = arContinue;
  Action.Execute(Outcome);
  EXPECT_EQ(Outcome, arContinue);
  // OnShowing comes before the window is actually visible, and the sound starts only with the
  // showing itself, hence "shown" ahead of "play".
  EXPECT_EQ(Order, (std::vector<std::string>{"shown", "play", "stop"}));
}

// The sound routines with a recording platform in place of the sound server.
class TRecordingSound : public ISoundPlatform {
 public:
  // Keeps a reference to the caller's list, which must therefore outlive this object.
  explicit TRecordingSound(std::vector<std::string>& Calls) : Calls(Calls) {}
  bool PlayFile(const std::string& FileName, bool) override {
    Calls.push_back("file " + FileName);
    return true;
  }
  bool PlayImage(std::shared_ptr<const std::string> Image, bool Wait, bool Loop) override {
    // Spells out the arguments in the recorded text: a filled image with Loop but not Wait gives
    // "wave loop", and a null or empty one would add " (none)".
    Calls.push_back(std::string("wave") + (Image && !Image->empty() ? "" : " (none)") +
                    (Wait ? " wait" : "") + (Loop ? " loop" : ""));
    return true;
  }
  bool StopSound() override {
    Calls.push_back("stop");
    return true;
  }
  TMuteChange SetMute(bool) override { return TMuteChange::Failed; }

 private:
  std::vector<std::string>& Calls;
};

TEST(UiPortSound, TheAlarmLoopsTheProgramsWaveUntilClosed) {
  std::vector<std::string> Calls;
  // The sound platform is shared by the whole process, so the one in use is kept here and put back
  // before Calls goes out of scope.
  auto Previous = SetSoundPlatform(std::make_unique<TRecordingSound>(Calls));
  TFakeContext F;
  // AlarmSound is left as the port sets it up, unlike in the fixture above, so the alarm goes
  // through the real sound routines down to the recorder.
  TDesktopUiPort Port(F.Context);
  Port.OnShowing = [&](QDialog& Window) {
    QTimer::singleShot(0, &Window, [&] {
      EXPECT_EQ(Calls, std::vector<std::string>{"wave loop"});
      Window.close();
    });
  };
  // Returns only once the window has closed, so both calls are in the list by the check at the
  // end.
  Port.ShowAlarm();
  SetSoundPlatform(std::move(Previous));
  EXPECT_EQ(Calls, (std::vector<std::string>{"wave loop", "stop"}));
}

}  // namespace

int main(int argc, char** argv) {
  // Two screens, the second below the first, for the alarm window's placement.
  const TTempDir Dir;
  const std::filesystem::path Config = Dir.Path / "screens.json";
  WriteFile(Config, R"({"screens": [
    {"name": "top", "x": 0, "y": 0, "width": 1280, "height": 1024},
    {"name": "bottom", "x": 0, "y": 1024, "width": 1280, "height": 1024}]})");
  // Qt picks and configures its platform plugin while QApplication is constructed, so the variable
  // has to be set and the file written before that.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + Config.string()).c_str());
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
