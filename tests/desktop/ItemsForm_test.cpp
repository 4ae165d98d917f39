// The Items dialog: type lists, docking the prototypes' editor windows, results and the values
// an add or an edit starts from.

#include "desktop/dialogs/ItemsForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "desktop/editors/EditorRegistry.h"
#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"
#include "kit/FakeContext.h"
#include "platform/Exception.h"

namespace {

struct TItemsForm : ::testing::Test {
  TFakeContext Platform;
  TKvEditorFactory Editors;
  // Holds the address of Editors, so Editors has to be declared, and therefore built, before it.
  TKvContext Context{Platform.Context, &Editors};
  TKvEvents EventTypes;
  TKvActions ActionTypes;
  std::unique_ptr<TForm_Items> Form;

  TItemsForm() {
    // The editor factory is filled before the types are registered, so it is ready whenever a type
    // asks for its window.
    RegisterEditors(Editors);
    RegisterEventTypes(EventTypes, Context);
    RegisterActionTypes(ActionTypes, Context);
    Form = std::make_unique<TForm_Items>(EventTypes, ActionTypes, Platform.Reporter);
  }
  ~TItemsForm() override {
    // The dialog goes first: on destruction it hands the docked editor back to its prototype,
    // which must still exist then. Only after that are the type lists freed.
    Form.reset();
    FreeActionList(ActionTypes);
    FreeEventList(EventTypes);
  }

  // Dereferences the lookup at once, so Caption must name a registered event type.
  TKvEventObject& Event(const char* Caption) { return *FindEventType(EventTypes, Caption); }

  // The editor window docked in the box, if any.
  QWidget* Docked() const {
    // Direct children only, so this finds the docked window itself and not the controls inside it.
    const QList<QWidget*> Children =
        Form->GroupBox_Config->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return Children.isEmpty() ? nullptr : Children.first();
  }
  QLineEdit* Field(const char* Name) const {
    // Searches only the window docked now. Countdown and On Time both have an "Edit_Hours", so the
    // same name gives a different field after Choose.
    QLineEdit* Edit = Docked() ? Docked()->findChild<QLineEdit*>(Name) : nullptr;
    EXPECT_NE(Edit, nullptr) << Name;
    return Edit;
  }
  // The user picks entry Index of the type list.
  void Choose(int Index) {
    Form->ComboBox_Items->setCurrentIndex(Index);
    // setCurrentIndex does not emit activated, which Qt keeps for picks by the user, so it is
    // emitted by hand.
    emit Form->ComboBox_Items->activated(Index);
  }
  // Shows the dialog modally; Act runs inside its loop once it is active and should end it.
  int RunModal(const std::function<void()>& Act) {
    bool Ran = false;
    // Queued before exec, which blocks, so the lambda runs inside the dialog's own loop. It can
    // capture locals by reference because they live until exec returns.
    QTimer::singleShot(0, Form.get(), [&] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
      Act();
      Ran = true;
      // If Act did not close the dialog, it is closed here with a failure noted; otherwise exec
      // would never return and the run would hang.
      if (Form->isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        Form->done(0);
      }
    });
    const int Result = Form->exec();
    EXPECT_TRUE(Ran);
    return Result;
  }
};

TEST_F(TItemsForm, SetupListsTheKindWithTheRememberedTypeShown) {
  Form->Setup(false, itEvents);
  // An assertion that stops the test, because the loop below uses the same index for the combo box
  // and for EventTypes.
  ASSERT_EQ(Form->ComboBox_Items->count(), static_cast<int>(EventTypes.size()));
  for (int I = 0; I < Form->ComboBox_Items->count(); ++I)
    EXPECT_EQ(Form->ComboBox_Items->itemText(I).toStdString(), EventTypes[I]->Caption);
  EXPECT_EQ(Form->GetSelectedIndex(), 0);
  EXPECT_EQ(Form->windowTitle(), "Add Event");
  EXPECT_EQ(Form->BitBtn_Save->text(), "Add");
  EXPECT_TRUE(Form->ComboBox_Items->isEnabled());
  EXPECT_EQ(Form->GetSelectedEvent(), EventTypes[0].get());
  EXPECT_EQ(Form->GetSelectedAction(), nullptr);
  ASSERT_NE(Docked(), nullptr);
  EXPECT_TRUE(EventTypes[0]->EditorVisible());

  // Switching kinds gives the event editor back and docks the first action's.
  Form->Setup(true, itActions);
  // Only one editor is docked at a time, so the event's window must be gone before the action's
  // takes the box.
  EXPECT_FALSE(EventTypes[0]->EditorVisible());
  EXPECT_TRUE(ActionTypes[0]->EditorVisible());
  EXPECT_EQ(Form->windowTitle(), "Edit Action");
  EXPECT_EQ(Form->BitBtn_Save->text(), "Save");
  EXPECT_FALSE(Form->ComboBox_Items->isEnabled());
  EXPECT_EQ(Form->GetSelectedAction(), ActionTypes[0].get());
  EXPECT_EQ(Form->GetSelectedEvent(), nullptr);
  Form->Setup(false, itActions);
  EXPECT_EQ(Form->windowTitle(), "Add Action");

  // None of these casts is a known kind. Each must raise with its number, as in "Unknown Items
  // Type = 3", and leave both the list and the box empty rather than still showing the actions set
  // up before.
  for (int Kind : {0, 3, 255}) {
    try {
      Form->Setup(false, static_cast<TKvItemsType>(Kind));
      ADD_FAILURE() << Kind;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "Unknown Items Type = " + std::to_string(Kind));
    }
    EXPECT_EQ(Form->ComboBox_Items->count(), 0);
    EXPECT_EQ(Docked(), nullptr);
  }
}

TEST_F(TItemsForm, DockedEditorFillsTheBoxAndSwitchingKeepsEachTypesValues) {
  Form->Setup(false, itEvents);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  QWidget* Countdown = Docked();
  ASSERT_NE(Countdown, nullptr);
  Form->GroupBox_Config->layout()->activate();
  EXPECT_EQ(Countdown->geometry(), Form->GroupBox_Config->contentsRect());
  EXPECT_TRUE(Countdown->isVisible());

  Field("Edit_Hours")->setText("7");
  // Switching away is what stores the 7: the text is written to Countdown's settings as its window
  // leaves the box.
  Choose(1);
  EXPECT_EQ(Countdown->parentWidget(), nullptr);
  EXPECT_TRUE(Countdown->isHidden());
  EXPECT_EQ(Form->GetSelectedEvent(), &Event("On Time"));
  // The editor's values went to its own prototype as it was given back.
  EXPECT_EQ(Event("Countdown").GetConfigString(), "TIME=7:00:00;");

  Field("Edit_Hours")->setText("13");
  Choose(0);
  // The same window comes back; it is not built anew, so it still shows 7 while On Time keeps its
  // 13.
  EXPECT_EQ(Docked(), Countdown);
  EXPECT_EQ(Field("Edit_Hours")->text(), "7");
  Choose(1);
  EXPECT_EQ(Field("Edit_Hours")->text(), "13");
  Form->hide();
}

TEST_F(TItemsForm, AddStartsFromWhatTheEditorShowedLast) {
  Form->Setup(false, itEvents);
  Choose(1);
  Field("Edit_Hours")->setText("5");
  EXPECT_EQ(RunModal([&] { Form->BitBtn_Save->click(); }), mrOk);
  // The editor is already given back when exec returns, so the caller can read the chosen
  // prototype's settings straight away.
  EXPECT_EQ(Docked(), nullptr);
  TKvEventObject* Chosen = Form->GetSelectedEvent();
  ASSERT_EQ(Chosen, &Event("On Time"));
  EXPECT_EQ(Chosen->GetConfigString(), "TIME=5:00:00;");

  // The next add of the kind opens on that type, as it was left.
  Form->Setup(false, itEvents);
  // The selected type is remembered separately for events and actions: events reopen on index 1
  // while actions still start at 0.
  EXPECT_EQ(Form->GetSelectedIndex(), 1);
  EXPECT_EQ(Field("Edit_Hours")->text(), "5");
  // The other kind keeps its own remembered type.
  Form->Setup(false, itActions);
  EXPECT_EQ(Form->GetSelectedIndex(), 0);
}

TEST_F(TItemsForm, EveryWayOfCancellingGivesCancelAndStillKeepsTheValues) {
  struct TWay {
    const char* Name;
    std::function<void(TItemsForm&)> Cancel;
  };
  const TWay Ways[] = {
      {"Cancel button", [](TItemsForm& T) { T.Form->BitBtn_Cancel->click(); }},
      {"title-bar close", [](TItemsForm& T) { T.Form->close(); }},
      // The field's digit filter swallows Esc; the dialog sees it first.
      {"Esc in a docked editor field",
       [](TItemsForm& T) {
         QLineEdit* Edit = T.Field("Edit_Mins");
         Edit->setFocus();
         QTest::keyClick(Edit, Qt::Key_Escape);
       }},
      {"Esc in the type list",
       [](TItemsForm& T) {
         T.Form->ComboBox_Items->setFocus();
         QTest::keyClick(T.Form->ComboBox_Items, Qt::Key_Escape);
       }},
  };
  int Minutes = 10;
  for (const TWay& Way : Ways) {
    SCOPED_TRACE(Way.Name);
    Form->Setup(false, itEvents);
    Choose(0);
    // Each way gets its own value, 11 for the first and 14 for the last, so settings left by an
    // earlier way cannot pass for the current one. The first expects "TIME=0:11:00;".
    const std::string Value = std::to_string(++Minutes);
    Field("Edit_Mins")->setText(QString::fromStdString(Value));
    // Cancel shows only in the result code. The prototype still takes over what the editor held,
    // so a caller must look at the result before using the settings.
    EXPECT_EQ(RunModal([&] { Way.Cancel(*this); }), mrCancel);
    EXPECT_FALSE(Event("Countdown").EditorVisible());
    EXPECT_EQ(Event("Countdown").GetConfigString(), "TIME=0:" + Value + ":00;");
  }
  EXPECT_TRUE(Platform.Reporter.Reports.empty());
}

TEST_F(TItemsForm, EnterInAnEditorFieldDoesNotEndTheDialog) {
  Form->Setup(false, itEvents);
  const int Result = RunModal([&] {
    QLineEdit* Edit = Field("Edit_Hours");
    // QDialog normally answers Return and Enter by pressing its default button, so the focus is
    // put in the field to see that neither key gets that far.
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_Return);
    QTest::keyClick(Edit, Qt::Key_Enter);
    // Lets queued events run first, so a close that was only posted would show up in the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->isVisible());
    Form->BitBtn_Cancel->click();
  });
  EXPECT_EQ(Result, mrCancel);
}

TEST_F(TItemsForm, EditLoadsTheRowsSettingsAndLocksTheType) {
  // The dialog was last used for another event type.
  Form->Setup(false, itEvents);
  Choose(0);
  Field("Edit_Hours")->setText("3");
  // Ends this use without running a loop. Countdown stays the remembered type, with 3 hours in its
  // editor.
  Form->done(mrOk);

  TKvEventObject& OnTime = Event("On Time");
  OnTime.SetConfigString("TIME=21:45:00;");
  Form->Setup(true, itEvents);
  // Setup has just docked the remembered Countdown window, so loading must first give that back
  // and then dock On Time's. If the two were mixed up, Countdown would end with 21:45 instead of
  // its own 3:00.
  Form->LoadEvent(OnTime);
  EXPECT_EQ(Form->GetSelectedEvent(), &OnTime);
  EXPECT_FALSE(Form->ComboBox_Items->isEnabled());
  EXPECT_EQ(Field("Edit_Hours")->text(), "21");
  EXPECT_EQ(Field("Edit_Mins")->text(), "45");
  // The editor shown by Setup went back to its own prototype.
  EXPECT_EQ(Event("Countdown").GetConfigString(), "TIME=3:00:00;");

  Field("Edit_Mins")->setText("50");
  EXPECT_EQ(RunModal([&] { Form->BitBtn_Save->click(); }), mrOk);
  EXPECT_EQ(Form->GetSelectedEvent(), &OnTime);
  EXPECT_EQ(OnTime.GetConfigString(), "TIME=21:50:00;");
}

TEST_F(TItemsForm, LoadingTheOtherKindRaisesAndLoadsNothing) {
  TKvActionObject& Shutdown = *FindActionType(ActionTypes, "Shutdown");
  Form->Setup(true, itEvents);
  // Kept for comparison: a refused load must leave the docked window as it was, so the kind has to
  // be checked before anything is undocked.
  QWidget* Before = Docked();
  try {
    Form->LoadAction(Shutdown);
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Items Type must be set to Actions");
  }
  EXPECT_EQ(Docked(), Before);
  EXPECT_FALSE(Shutdown.EditorVisible());

  Form->Setup(true, itActions);
  try {
    Form->LoadEvent(Event("Countdown"));
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Items Type must be set to Events");
  }
  EXPECT_FALSE(Event("Countdown").EditorVisible());
}

TEST_F(TItemsForm, ATypeWithoutEditorShowsAnEmptyBox) {
  Form->Setup(false, itActions);
  // Captions are matched without regard to case; the entry found is "Lock Workstation".
  Form->SelectCaption("lock workstation");
  TKvActionObject* Lock = Form->GetSelectedAction();
  ASSERT_NE(Lock, nullptr);
  EXPECT_EQ(Lock->Caption, "Lock Workstation");
  EXPECT_EQ(Docked(), nullptr);
  // Saving must also work with nothing docked; the settings text is then empty.
  EXPECT_EQ(RunModal([&] { Form->BitBtn_Save->click(); }), mrOk);
  EXPECT_EQ(Form->GetSelectedAction()->GetConfigString(), "");

  // An unknown caption leaves the selection as it was.
  Form->Setup(false, itActions);
  Form->SelectCaption("No Such Type");
  EXPECT_EQ(Form->GetSelectedAction(), Lock);
}

TEST_F(TItemsForm, ShowingCentresTheDialogThroughTheMainWindow) {
  int Calls = 0;
  // The dialog calls this hook with itself whenever it is shown, so two modal runs after a single
  // Setup give two calls.
  Form->CenterForm = [&](QWidget& Dialog) {
    ++Calls;
    EXPECT_EQ(&Dialog, Form.get());
  };
  Form->Setup(false, itEvents);
  RunModal([&] { Form->close(); });
  RunModal([&] { Form->close(); });
  EXPECT_EQ(Calls, 2);
}

TEST_F(TItemsForm, TheDialogNeverKeepsAnEditorWindow) {
  Form->Setup(false, itEvents);
  Form->show();
  // Turns null if the window is deleted, which would happen if it were still a child of the dialog
  // when that is destroyed.
  QPointer<QWidget> Editor = Docked();
  ASSERT_FALSE(Editor.isNull());
  Field("Edit_Hours")->setText("9");
  // Destroyed while an editor is docked and without being closed first. The fixture's destructor
  // later resets the pointer again, which does nothing on null.
  Form.reset();
  // The window still belongs to its prototype, with the values it showed.
  ASSERT_FALSE(Editor.isNull());
  EXPECT_EQ(Editor->parentWidget(), nullptr);
  EXPECT_EQ(Event("Countdown").GetConfigString(), "TIME=9:00:00;");
}

TEST_F(TItemsForm, TheSizeFitsTheLargestEditorShownAndNeverShrinks) {
  EXPECT_GE(Form->width(), 319);
  EXPECT_GE(Form->height(), 264);
  EXPECT_GE(Form->GroupBox_Config->width(), 289);
  EXPECT_GE(Form->GroupBox_Config->height(), 153);
  Form->Setup(false, itActions);
  // Moves on with each choice, so every size is compared with the one before it: a type with a
  // small editor, or none, must not shrink the dialog again.
  QSize Largest = Form->size();
  for (int I = 0; I < Form->ComboBox_Items->count(); ++I) {
    Choose(I);
    EXPECT_GE(Form->width(), Largest.width());
    EXPECT_GE(Form->height(), Largest.height());
    Largest = Form->size();
    if (QWidget* Editor = Docked()) {
      // Brings the layout up to date, so the editor's size is the one for the current type.
      Form->layout()->activate();
      EXPECT_GE(Editor->width(), Editor->minimumSizeHint().width()) << I;
      EXPECT_GE(Editor->height(), Editor->minimumSizeHint().height()) << I;
    }
  }
}

// Tab from the type list runs through the docked editor's controls, then Add or Save, then
// Cancel, and round again; for every type.
TEST_F(TItemsForm, TabRunsFromTheTypeListThroughTheEditorToTheButtons) {
  for (TKvItemsType Kind : {itEvents, itActions}) {
    Form->Setup(false, Kind);
    for (int I = 0; I < Form->ComboBox_Items->count(); ++I) {
      Choose(I);
      const std::string Type = Form->ComboBox_Items->currentText().toStdString();
      RunModal([&] {
        // Done inside the modal loop, because keyboard focus needs the dialog to be the active
        // window.
        Form->ComboBox_Items->setFocus(Qt::OtherFocusReason);
        std::vector<QWidget*> Visited{QApplication::focusWidget()};
        // The limit ends the walk if the tab chain never returns to the type list.
        for (int Step = 0; Step < 40; ++Step) {
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
          if (QApplication::focusWidget() == Form->ComboBox_Items)
            break;
          Visited.push_back(QApplication::focusWidget());
        }
        // The shortest round is the list, Save and Cancel. On failure this returns from the lambda
        // only, and RunModal then closes the dialog.
        ASSERT_GE(Visited.size(), 3u) << Type;
        EXPECT_EQ(Visited.front(), Form->ComboBox_Items) << Type;
        EXPECT_EQ(Visited[Visited.size() - 2], Form->BitBtn_Save) << Type;
        EXPECT_EQ(Visited.back(), Form->BitBtn_Cancel) << Type;
        QWidget* Editor = Docked();
        // Checks the stops between the list and the two buttons: with six visited, these are 1 to
        // 3. Writing V + 2 on the left avoids subtracting from an unsigned size.
        for (std::size_t V = 1; V + 2 < Visited.size(); ++V) {
          EXPECT_TRUE(Editor && Editor->isAncestorOf(Visited[V]))
              << Type << ": " << Visited[V]->objectName().toStdString();
        }
        // An editor with an edit field must add at least one stop; without this check, a Tab order
        // that skipped the editor entirely would pass.
        if (Editor && Editor->findChild<QLineEdit*>()) {
          EXPECT_GT(Visited.size(), 3u) << Type;
        }
        Form->BitBtn_Cancel->click();
      });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Created before the tests run, since the fixtures build widgets and Qt needs the application
  // object first. The platform has to be chosen before this line.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
